// SPDX-License-Identifier: GPL-3.0-or-later
// SHA-1 (FIPS 180) for the signature of bank card identity data.
#pragma once

#include <array>
#include <cstdint>
#include <span>

using EMPREINTE_SHA1 = std::array<std::uint8_t, 20>;

EMPREINTE_SHA1 CalculeSHA1(std::span<const std::uint8_t> donnees);
