// SPDX-License-Identifier: GPL-3.0-or-later
// Little-endian fields of the binary files (configuration record, catalogues, .SIM images).
#pragma once

#include <cstdint>

#include "model/types.h"

inline std::uint16_t Lit16LE(const OCTET* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t Lit32LE(const OCTET* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline void Ecrit16LE(OCTET* p, std::uint32_t v) {
    p[0] = static_cast<OCTET>(v);
    p[1] = static_cast<OCTET>(v >> 8);
}

inline void Ecrit32LE(OCTET* p, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) p[k] = static_cast<OCTET>(v >> (8 * k));
}
