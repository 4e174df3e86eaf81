// SPDX-License-Identifier: GPL-3.0-or-later
// Expressions over typed values, variable recognition, assignment and display.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "language/lexer.h"

// What a name designates (RecVariable).
enum class GENRE_VAR : OCTET {
    CLA, CTX, ADRLEC, ATR, ME1, ME2, SW1, SW2, IAD, CARTE, CARD,
    CONSTANTE,  // a card type name; INDEX is its ordinal
    O, I, T, W  // user variables; INDEX is 0..9
};

// Where an expression runs: the context of the line and whether it executes or is only
// analysed (in analysis no value is computed).
struct ENV_EVAL {
    int CTX = 1;
    bool EXEC = true;
};

bool RecVariable(const std::u16string& NOM, GENRE_VAR& GENRE, int& INDEX, std::int32_t& STATUS);

// TAMPON must hold 1024 bytes.
bool Evalue(LECTYPE& L, const ENV_EVAL& E, bool OCTETS, std::int32_t& VALEUR, std::int32_t& STATUS,
            int& LONG, int LONGMAX, OCTET* TAMPON);
bool ExprEntier(LECTYPE& L, const ENV_EVAL& E, std::int32_t& VALEUR, std::int32_t& STATUS);
bool ExprOctets(LECTYPE& L, const ENV_EVAL& E, OCTET* TAMPON, int LONGMAX, std::int32_t& STATUS,
                int& LONG);
// Optional subscript of a T variable; without "[" the whole range 0..1023.
bool Indice(LECTYPE& L, const ENV_EVAL& E, GENRE_VAR GENRE, int& A, int& B, std::int32_t& STATUS);
// The same, letting a reversed range B < A through as an empty one (FILL fills nothing then).
bool Indice(LECTYPE& L, const ENV_EVAL& E, GENRE_VAR GENRE, int& A, int& B, std::int32_t& STATUS,
            bool VIDE_ADMIS);

// The assignment-or-display line of a variable, the lexer placed after its name.
void LigneVariable(LECTYPE& L, const ENV_EVAL& E, const std::u16string& NOM, GENRE_VAR GENRE,
                   int INDEX, std::int32_t& STATUS);

// Display lines of a name (without the "*-- " prefix); A..B is the range shown of a T variable.
void LignesAffichage(const ENV_EVAL& E, const std::string& NOM, GENRE_VAR GENRE, int INDEX, int A,
                     int B, std::vector<std::string>& lignes);

// Display lines of T[A..B] (without the "*-- " prefix).
void DumpOctets(const std::string& NOM, const OCTET* T, int A, int B,
                std::vector<std::string>& lignes);
