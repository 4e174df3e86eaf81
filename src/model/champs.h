// SPDX-License-Identifier: GPL-3.0-or-later
// Number fields of the dialogs: decimal digits, or "#" and hexadecimal digits, read with the
// command lexer; nothing else may stand on the field.
#pragma once

#include <cstdint>
#include <string_view>

// False for an empty field, letters, trailing text or a value above 0xFFFFFFFF.
bool LitNombreChamp(std::string_view texte, std::uint32_t& valeur);
// The same, false as well above `maximum`.
bool LitNombreChamp(std::string_view texte, std::uint32_t maximum, std::uint32_t& valeur);
