// SPDX-License-Identifier: GPL-3.0-or-later
// The forty user variables, global to all contexts.
#pragma once

#include <array>
#include <cstdint>

#include "model/types.h"

struct VARIABLES_UTILISATEUR {
    std::array<std::array<OCTET, 1024>, 10> T{};
    std::array<std::int32_t, 10> I{};
    std::array<MOT16, 10> W{};
    std::array<OCTET, 10> O{};
};

VARIABLES_UTILISATEUR& Variables();
// T bytes 0xFF, I 0, W 0xFFFF, O 0xFF.
void InitVariables();
