// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "language/editiontableaux.h"
#include "language/variables.h"

namespace {

class EditionTableaux : public ::testing::Test {
  protected:
    void SetUp() override {
        // The variables are reset first, so T0 starts as all FF, as later checks rely on.
        InitVariables();
        ChargeTableau(e_, 0);
    }
    void Tape(const char32_t* texte) {
        // Every character typed through this helper must be accepted.
        for (; *texte != 0; ++texte) EXPECT_TRUE(CaractereTableau(e_, *texte));
    }
    EDITION_TABLEAU e_;
};

TEST_F(EditionTableaux, DeuxQuartetsFontUnOctet) {
    Tape(U"A5");
    EXPECT_EQ(e_.COPIE[0], 0xA5);
    EXPECT_TRUE(e_.vb_Modif);
    EXPECT_EQ(TexteCellule(e_, 1, 1), "A");
    EXPECT_EQ(TexteCellule(e_, 1, 2), "5");
    // Bytes that cannot be printed show a middle dot in the character column (0xA5, 0x7F and 0x80
    // here), while 0x4F shows 'O'.
    EXPECT_EQ(TexteCellule(e_, 1, PREMIER_CARACTERE), "\u00B7");
    // The cursor went over the separator to the next byte.
    EXPECT_EQ(e_.COLONNE, 4);
    // Lower case digits count; the variable itself is untouched until saved.
    Tape(U"4f");
    EXPECT_EQ(e_.COPIE[1], 0x4F);
    EXPECT_EQ(TexteCellule(e_, 1, PREMIER_CARACTERE + 1), "O");
    EXPECT_EQ(Variables().T[0][0], 0xFF);
    SauveTableau(e_);
    EXPECT_EQ(Variables().T[0][0], 0xA5);
    EXPECT_EQ(Variables().T[0][1], 0x4F);
    EXPECT_EQ(Variables().T[0][2], 0xFF);
    EXPECT_FALSE(e_.vb_Modif);
}

TEST_F(EditionTableaux, ModeCaractere) {
    // `PREMIER_CARACTERE` + 3 is byte 3, and choosing a character column switches on character
    // mode.
    ASSERT_TRUE(SelectionneCellule(e_, 1, PREMIER_CARACTERE + 3));
    EXPECT_TRUE(e_.vb_AsciiMode);
    Tape(U"A");
    EXPECT_EQ(e_.COPIE[3], 0x41);
    EXPECT_EQ(TexteCellule(e_, 1, 10), "4");
    EXPECT_EQ(TexteCellule(e_, 1, 11), "1");
    EXPECT_EQ(e_.COLONNE, PREMIER_CARACTERE + 4);
    // A character a byte cannot hold is ignored, and so is a control key.
    EXPECT_FALSE(CaractereTableau(e_, U'\u20AC'));
    EXPECT_FALSE(CaractereTableau(e_, U'\t'));
    EXPECT_EQ(e_.COPIE[4], 0xFF);
    EXPECT_TRUE(CaractereTableau(e_, U'\u00E9'));
    EXPECT_EQ(e_.COPIE[4], 0xE9);
    // After the last character of a row: the first of the next one.
    e_.COLONNE = DERNIER_CARACTERE;
    Tape(U"z");
    EXPECT_EQ(e_.COPIE[15], 'z');
    EXPECT_EQ(e_.LIGNE, 2);
    EXPECT_EQ(e_.COLONNE, PREMIER_CARACTERE);
    // On the last row the cursor stays.
    ASSERT_TRUE(SelectionneCellule(e_, 64, DERNIER_CARACTERE));
    Tape(U"!");
    EXPECT_EQ(e_.COPIE[1023], '!');
    EXPECT_EQ(e_.LIGNE, 64);
    EXPECT_EQ(e_.COLONNE, DERNIER_CARACTERE);
}

TEST_F(EditionTableaux, HorsDesQuartetsRienNeChange) {
    // A non-digit in the nibble columns passes to the grid.
    EXPECT_FALSE(CaractereTableau(e_, U'G'));
    EXPECT_FALSE(e_.vb_Modif);
    // Offsets, separators, the gap and the header cannot be selected.
    for (int col : {0, 3, 48}) EXPECT_FALSE(SelectionneCellule(e_, 1, col));
    EXPECT_FALSE(SelectionneCellule(e_, 0, 1));
    EXPECT_EQ(e_.LIGNE, 1);
    EXPECT_EQ(e_.COLONNE, 1);
}

TEST_F(EditionTableaux, Deplacements) {
    // Page keys move 16 rows and are held to 1..64: 20 goes to 36, 60 to 64 and 5 to 1. Tab from
    // either nibble of a byte goes to the next byte's high nibble, so 46 on row 3 goes to row 4,
    // column 1.
    struct {
        const char* nom;
        bool ascii;
        int ligne, colonne;
        TOUCHE_TABLEAU touche;
        int ligneAttendue, colonneAttendue;
    } const cas[] = {
        {"Page Down au rang 60", false, 60, 7, TOUCHE_TABLEAU::PageBas, 64, 7},
        {"Page Up au rang 5", false, 5, 7, TOUCHE_TABLEAU::PageHaut, 1, 7},
        {"Page Down au rang 20", false, 20, 7, TOUCHE_TABLEAU::PageBas, 36, 7},
        {"Tab d'un quartet haut", false, 1, 1, TOUCHE_TABLEAU::Tab, 1, 4},
        {"Tab d'un quartet bas", false, 1, 2, TOUCHE_TABLEAU::Tab, 1, 4},
        {"Tab sur le dernier octet", false, 3, 46, TOUCHE_TABLEAU::Tab, 4, 1},
        {"Tab en caractères", true, 1, 50, TOUCHE_TABLEAU::Tab, 1, 51},
        {"droite par-dessus le séparateur", false, 1, 2, TOUCHE_TABLEAU::Droite, 1, 4},
        {"gauche par-dessus le séparateur", false, 1, 4, TOUCHE_TABLEAU::Gauche, 1, 2},
        {"droite en fin de rang", false, 2, 47, TOUCHE_TABLEAU::Droite, 3, 1},
        {"droite en fin de grille", false, 64, 47, TOUCHE_TABLEAU::Droite, 64, 47},
        {"gauche en début de rang", false, 2, 1, TOUCHE_TABLEAU::Gauche, 1, 47},
        {"gauche en début de grille", false, 1, 1, TOUCHE_TABLEAU::Gauche, 1, 1},
        {"gauche en début de rang, caractères", true, 2, 49, TOUCHE_TABLEAU::Gauche, 1, 64},
        {"End", false, 9, 4, TOUCHE_TABLEAU::Fin, 9, 47},
        {"Home", false, 9, 40, TOUCHE_TABLEAU::Debut, 9, 1},
        {"End en caractères", true, 9, 50, TOUCHE_TABLEAU::Fin, 9, 64},
        {"haut au rang 1", false, 1, 5, TOUCHE_TABLEAU::Haut, 1, 5},
        {"bas au rang 64", false, 64, 5, TOUCHE_TABLEAU::Bas, 64, 5},
        {"bas", true, 10, 55, TOUCHE_TABLEAU::Bas, 11, 55},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        ASSERT_TRUE(SelectionneCellule(e_, c.ligne, c.colonne));
        EXPECT_EQ(e_.vb_AsciiMode, c.ascii);
        ToucheTableau(e_, c.touche);
        EXPECT_EQ(e_.LIGNE, c.ligneAttendue);
        EXPECT_EQ(e_.COLONNE, c.colonneAttendue);
    }
}

TEST_F(EditionTableaux, DernierQuartetPasseAuRangSuivant) {
    ASSERT_TRUE(SelectionneCellule(e_, 1, 47));
    Tape(U"0");
    // Column 47 is the low nibble of byte 15: typing '0' into FF gives F0, then the cursor goes to
    // row 2, column 1.
    EXPECT_EQ(e_.COPIE[15], 0xF0);
    EXPECT_EQ(e_.LIGNE, 2);
    EXPECT_EQ(e_.COLONNE, 1);
    ASSERT_TRUE(SelectionneCellule(e_, 64, 47));
    Tape(U"1");
    EXPECT_EQ(e_.COPIE[1023], 0xF1);
    EXPECT_EQ(e_.LIGNE, 64);
    EXPECT_EQ(e_.COLONNE, 47);
}

TEST_F(EditionTableaux, CellulesEtChargement) {
    // Bytes 16 to 18 are the first three of row 2, shown in character columns 49 to 51.
    Variables().T[7][16] = 0x20;
    Variables().T[7][17] = 0x7F;
    Variables().T[7][18] = 0x80;
    ChargeTableau(e_, 7);
    EXPECT_EQ(e_.TABLE, 7);
    EXPECT_EQ(TexteCellule(e_, 0, 0), "");
    EXPECT_EQ(TexteCellule(e_, 0, 1), "0");
    EXPECT_EQ(TexteCellule(e_, 0, 46), "F");
    EXPECT_EQ(TexteCellule(e_, 0, 64), "F");
    EXPECT_EQ(TexteCellule(e_, 1, 0), "   0");
    // The offset column is the byte offset in decimal, padded to 4: row 64 starts at 63 * 16 =
    // 1008.
    EXPECT_EQ(TexteCellule(e_, 64, 0), "1008");
    EXPECT_EQ(TexteCellule(e_, 2, 49), " ");
    EXPECT_EQ(TexteCellule(e_, 2, 50), "\u00B7");
    EXPECT_EQ(TexteCellule(e_, 2, 51), "\u00B7");
    EXPECT_EQ(TexteCellule(e_, 2, 3), "");
    EXPECT_EQ(TexteCellule(e_, 2, 48), "");
    // A table outside 0..9 shows T0.
    ChargeTableau(e_, 12);
    EXPECT_EQ(e_.TABLE, 0);
    EXPECT_EQ(OctetCellule(64, 64), 1023);
    // Row 2 starts at byte 16, and column 4 is byte 1 of the row, so the cell is byte 17.
    EXPECT_EQ(OctetCellule(2, 4), 17);
}

}  // namespace
