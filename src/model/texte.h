// SPDX-License-Identifier: GPL-3.0-or-later
// Text helpers: UTF-8 / UTF-16 conversions, hexadecimal forms, text file reading.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

std::string Utf16VersUtf8(std::u16string_view s);
// Invalid UTF-8 bytes are taken as Windows-1252 characters.
std::u16string Utf8VersUtf16(std::string_view s);
// True when the bytes are well-formed UTF-8.
bool EstUtf8Valide(std::string_view s);
// Windows-1252 to UTF-16.
std::u16string Cp1252VersUtf16(std::string_view s);
// UTF-16 to Windows-1252 ('?' for what the code page lacks).
std::string Utf16VersCp1252(std::u16string_view s);

// Upper-case hexadecimal of a byte / word.
std::string Hex2(unsigned v);
std::string Hex4(unsigned v);
// Bytes as "hh" pairs, optionally separated.
std::string HexOctets(const std::uint8_t* o, std::size_t n, std::string_view separateur = "");

// Reads a text file as lines (UTF-8, or Windows-1252 when not valid UTF-8; CRLF or LF).
// False when the file cannot be read.
bool LitFichierTexte(const std::string& chemin, std::vector<std::string>& lignes);

// File name without its folder.
std::string NomSansDossier(const std::string& chemin);
