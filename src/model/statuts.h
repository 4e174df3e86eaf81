// SPDX-License-Identifier: GPL-3.0-or-later
// Status numbers the project adds to the catalogue.
#pragma once

#include <cstdint>

// A word or character the line does not expect here.
inline constexpr std::int32_t ST_MOT_INATTENDU = 236;

// The function exists in the command language but its module is not in this build.
inline constexpr std::int32_t ST_NON_DISPONIBLE = 1200;

// Start and end lines of a macro file run or analysed ("*-- " text file-name). They have
// their own numbers: the numbers a run would otherwise share are card statuses.
inline constexpr std::int32_t MSG_DEBUT_MACRO = 1201;
inline constexpr std::int32_t MSG_FIN_MACRO = 1202;

// The text shown for status -1: the reader (or the context) did not answer in time.
inline constexpr std::int32_t MSG_PAS_DE_REPONSE = 1280;

// The answer to reset owes a TCK but ends right after its historical bytes.
inline constexpr std::int32_t MSG_TCK_ABSENT = 1310;

// The per-user folder or the configuration file cannot be created.
inline constexpr std::int32_t ST_CONFIGURATION_IMPOSSIBLE = 1312;
// The configuration could not be saved at shutdown.
inline constexpr std::int32_t ST_CONFIGURATION_NON_SAUVEE = 427;
