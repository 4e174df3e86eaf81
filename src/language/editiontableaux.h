// SPDX-License-Identifier: GPL-3.0-or-later
// The tables editor without its window: a working copy of one T variable, the cursor of the
// hexadecimal and character grid, and keyboard editing.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/types.h"

// The grid: row 0 is the header, rows 1..64 hold 16 bytes each. Column 0 is the offset;
// byte i of a row has its nibbles in columns 3i+1 and 3i+2 and a separator in 3i+3; column
// 48 is a gap and columns 49..64 show the bytes as characters.
inline constexpr int LIGNES_GRILLE = 65;
inline constexpr int COLONNES_GRILLE = 65;
inline constexpr int DERNIER_QUARTET = 47;
inline constexpr int PREMIER_CARACTERE = 49;
inline constexpr int DERNIER_CARACTERE = 64;
inline constexpr int TAILLE_TABLEAU = 1024;

enum class TOUCHE_TABLEAU { Tab, PageHaut, PageBas, Fin, Debut, Gauche, Droite, Haut, Bas };

struct EDITION_TABLEAU {
    int TABLE = 0;                              // the T variable shown
    std::array<OCTET, TAILLE_TABLEAU> COPIE{};  // the working copy
    bool vb_Modif = false;                      // the copy differs from the variable
    bool vb_AsciiMode = false;                  // the cursor is in the character columns
    int LIGNE = 1;
    int COLONNE = 1;
};

// Selects table `index` (0 outside 0..9) and loads its copy; the cursor on row 1, column 1.
void ChargeTableau(EDITION_TABLEAU& e, int index);
// Writes the copy to its variable under the interpreter lock; the copy is then unchanged.
void SauveTableau(EDITION_TABLEAU& e);

bool EstColonneQuartet(int colonne);
bool EstColonneCaractere(int colonne);
// The byte under a cell, or -1 for the header, offsets, separators and the gap.
int OctetCellule(int ligne, int colonne);
// The text of a cell as the grid shows it.
std::string TexteCellule(const EDITION_TABLEAU& e, int ligne, int colonne);

// Selection by the mouse: only nibble and character cells; the mode follows. False when the
// cell cannot be selected.
bool SelectionneCellule(EDITION_TABLEAU& e, int ligne, int colonne);
// A movement key; the cursor stays inside the grid.
void ToucheTableau(EDITION_TABLEAU& e, TOUCHE_TABLEAU t);
// A typed character: a hexadecimal digit in the nibble columns, any character up to 0xFF in
// the character columns. False when the key is not for the editor (it goes to the grid).
bool CaractereTableau(EDITION_TABLEAU& e, char32_t c);
