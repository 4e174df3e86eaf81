// SPDX-License-Identifier: GPL-3.0-or-later
// Character-level lexer shared by every parser: a line, a position and recognisers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/types.h"

enum TYPLEX : OCTET { CARACTERE = 0, FINLIGNE = 1 };

struct LECTYPE {
    std::int32_t INDEX = 1;  // position (from 1) of the character after the current one
    char16_t CH = 0;         // current character, upper-cased
    char16_t CL = 0;         // current character as typed
    TYPLEX T = FINLIGNE;
    std::u16string BUFFER;
};

void InitLex(LECTYPE& L);
// Sets BUFFER from a UTF-8 line, then InitLex.
void InitLexUtf8(LECTYPE& L, std::string_view ligne);
void LireCar(LECTYPE& L);
void SauteBlancs(LECTYPE& L);
bool LireMot(LECTYPE& L, std::u16string_view K);
bool LireIdent(LECTYPE& L, std::u16string& S);
bool LireChaine(LECTYPE& L, char16_t D, std::u16string& S);
bool LireHexa32(LECTYPE& L, std::uint32_t& V);
bool LireHexa16(LECTYPE& L, MOT16& W);
bool LireEntier(LECTYPE& L, std::uint32_t& V);
bool LireEntier(LECTYPE& L, std::int32_t& V);
bool LireDecimal16(LECTYPE& L, MOT16& W);
bool LireMot16(LECTYPE& L, MOT16& W);
bool LireOctetHexa(LECTYPE& L, OCTET& B);
// BUF is indexed from 1 and must hold at least 1024 bytes after index 0 (1025 in all).
bool LireOctets(LECTYPE& L, int OFS, int& N, OCTET* BUF);
bool CompareMotif(LECTYPE& L, OCTET V);

// Character classes.
bool EstBlanc(char16_t c);
bool EstChiffre(char16_t c);
bool EstLettre(char16_t c);
bool EstChiffreHexa(char16_t ch);  // tested on CH
int ValeurHexa(char16_t c);
