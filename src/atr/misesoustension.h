// SPDX-License-Identifier: GPL-3.0-or-later
// Power-up, reset, power-down and card type commands.
#pragma once

#include <cstdint>

#include "language/lexer.h"

// The lexer is placed after the keyword. IO receives a reader failure.
void CommandeMST(int CTX, LECTYPE& L, bool EXEC, std::int32_t& STATUS, std::int32_t& IO);
void CommandeMHT(int CTX, LECTYPE& L, bool EXEC, std::int32_t& STATUS, std::int32_t& IO);
void CommandeCARTE(int CTX, LECTYPE& L, bool EXEC, std::int32_t& STATUS);
