// SPDX-License-Identifier: GPL-3.0-or-later
#include "language/editiontableaux.h"

#include <algorithm>
#include <mutex>

#include "language/variables.h"
#include "model/verrou.h"

namespace {

// Digits for the header and for the nibble cells.
constexpr char CHIFFRES[] = "0123456789ABCDEF";
// Row 64. Rows 1..64 at 16 bytes each make the 1024 bytes of TAILLE_TABLEAU.
constexpr int DERNIERE_LIGNE = LIGNES_GRILLE - 1;

// -1 for anything but a hexadecimal digit; upper and lower case are both accepted.
int ValeurChiffre(char32_t c) {
    if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
    if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A') + 10;
    if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a') + 10;
    return -1;
}

// After a movement: the cursor back inside the grid, in the columns of its mode.
void Borne(EDITION_TABLEAU& e) {
    const int premier = e.vb_AsciiMode ? PREMIER_CARACTERE : 1;
    const int dernier = e.vb_AsciiMode ? DERNIER_CARACTERE : DERNIER_QUARTET;
    // The row is clamped first, so PageBas from row 60 stops at row 64.
    e.LIGNE = std::clamp(e.LIGNE, 1, DERNIERE_LIGNE);
    // Going past the last column moves to the first column of the next row. On row 64 the cursor
    // stays on the last column.
    if (e.COLONNE > dernier) {
        if (e.LIGNE < DERNIERE_LIGNE) {
            ++e.LIGNE;
            e.COLONNE = premier;
        } else {
            e.COLONNE = dernier;
        }
    } else if (e.COLONNE < premier) {
        if (e.LIGNE > 1) {
            --e.LIGNE;
            e.COLONNE = dernier;
        } else {
            e.COLONNE = premier;
        }
    }
}

// Next or previous nibble column, over the separators.
int QuartetVoisin(int colonne, int pas) {
    int c = colonne + pas;
    // Separators are the multiples of 3: right from column 2 lands on 4. Column 48 is beyond
    // DERNIER_QUARTET, so it is left for Borne to wrap.
    if (c >= 1 && c <= DERNIER_QUARTET && c % 3 == 0) c += pas;
    return c;
}

}  // namespace

void ChargeTableau(EDITION_TABLEAU& e, int index) {
    // An index outside 0..9 loads T0, so TABLE is always a valid index afterwards.
    e.TABLE = index >= 0 && index <= 9 ? index : 0;
    {
        // The lock covers only the copy, not the cursor reset.
        std::lock_guard<std::recursive_mutex> verrou(VerrouInterpreteur());
        e.COPIE = Variables().T[static_cast<std::size_t>(e.TABLE)];
    }
    e.vb_Modif = false;
    e.vb_AsciiMode = false;
    e.LIGNE = 1;
    e.COLONNE = 1;
}

void SauveTableau(EDITION_TABLEAU& e) {
    std::lock_guard<std::recursive_mutex> verrou(VerrouInterpreteur());
    // The whole copy is written, changed bytes or not.
    Variables().T[static_cast<std::size_t>(e.TABLE)] = e.COPIE;
    e.vb_Modif = false;
}

bool EstColonneQuartet(int colonne) {
    // Nibble columns are 1..47 without the multiples of 3: 1, 2, 4, 5, ..., 46, 47.
    return colonne >= 1 && colonne <= DERNIER_QUARTET && colonne % 3 != 0;
}

bool EstColonneCaractere(int colonne) {
    return colonne >= PREMIER_CARACTERE && colonne <= DERNIER_CARACTERE;
}

int OctetCellule(int ligne, int colonne) {
    if (ligne < 1 || ligne > DERNIERE_LIGNE) return -1;
    const int base = 16 * (ligne - 1);
    // Row 3, column 7 gives 32 + 2 = 34. Row 3, column 52 gives 32 + 3 = 35.
    if (EstColonneQuartet(colonne)) return base + (colonne - 1) / 3;
    if (EstColonneCaractere(colonne)) return base + colonne - PREMIER_CARACTERE;
    return -1;
}

std::string TexteCellule(const EDITION_TABLEAU& e, int ligne, int colonne) {
    if (ligne < 0 || ligne > DERNIERE_LIGNE || colonne < 0 || colonne > DERNIER_CARACTERE)
        return {};
    if (ligne == 0) {
        // The header shows a byte's digit only above its high nibble column.
        if (EstColonneQuartet(colonne) && (colonne - 1) % 3 == 0) {
            return std::string(1, CHIFFRES[(colonne - 1) / 3]);
        }
        if (EstColonneCaractere(colonne)) {
            return std::string(1, CHIFFRES[colonne - PREMIER_CARACTERE]);
        }
        return {};
    }
    if (colonne == 0) {
        std::string s = std::to_string(16 * (ligne - 1));
        // The offset is right-aligned in four places: row 64 gives "1008".
        return std::string(4 - std::min<std::size_t>(4, s.size()), ' ') + s;
    }
    const int i = OctetCellule(ligne, colonne);
    if (i < 0) return {};
    const OCTET o = e.COPIE[static_cast<std::size_t>(i)];
    if (EstColonneQuartet(colonne)) {
        // The first column of a pair shows the high nibble.
        return std::string(1, CHIFFRES[(colonne - 1) % 3 == 0 ? o >> 4 : o & 0xF]);
    }
    // Bytes that are not printable ASCII show as a middle dot.
    if (o < 0x20 || o >= 0x7F) return "\u00B7";
    return std::string(1, static_cast<char>(o));
}

bool SelectionneCellule(EDITION_TABLEAU& e, int ligne, int colonne) {
    // The header row, column 0, separators and the gap are refused, and the cursor does not move.
    if (ligne < 1 || ligne > DERNIERE_LIGNE) return false;
    if (EstColonneQuartet(colonne)) {
        e.vb_AsciiMode = false;
    } else if (EstColonneCaractere(colonne)) {
        e.vb_AsciiMode = true;
    } else {
        return false;
    }
    e.LIGNE = ligne;
    e.COLONNE = colonne;
    return true;
}

void ToucheTableau(EDITION_TABLEAU& e, TOUCHE_TABLEAU t) {
    const bool ascii = e.vb_AsciiMode;
    switch (t) {
        case TOUCHE_TABLEAU::Tab:
            // To the next byte: its high nibble, or its character.
            e.COLONNE = ascii ? e.COLONNE + 1 : 3 * ((e.COLONNE - 1) / 3 + 1) + 1;
            break;
        case TOUCHE_TABLEAU::PageHaut:
            // Sixteen rows, clamped at row 1 by Borne.
            e.LIGNE -= 16;
            break;
        case TOUCHE_TABLEAU::PageBas:
            e.LIGNE += 16;
            break;
        case TOUCHE_TABLEAU::Fin:
            e.COLONNE = ascii ? DERNIER_CARACTERE : DERNIER_QUARTET;
            break;
        case TOUCHE_TABLEAU::Debut:
            e.COLONNE = ascii ? PREMIER_CARACTERE : 1;
            break;
        case TOUCHE_TABLEAU::Gauche:
            e.COLONNE = ascii ? e.COLONNE - 1 : QuartetVoisin(e.COLONNE, -1);
            break;
        case TOUCHE_TABLEAU::Droite:
            e.COLONNE = ascii ? e.COLONNE + 1 : QuartetVoisin(e.COLONNE, 1);
            break;
        case TOUCHE_TABLEAU::Haut:
            --e.LIGNE;
            break;
        case TOUCHE_TABLEAU::Bas:
            ++e.LIGNE;
            break;
    }
    Borne(e);
}

bool CaractereTableau(EDITION_TABLEAU& e, char32_t c) {
    const int i = OctetCellule(e.LIGNE, e.COLONNE);
    if (i < 0) return false;
    OCTET& o = e.COPIE[static_cast<std::size_t>(i)];
    if (e.vb_AsciiMode) {
        // A byte holds codes up to 0xFF only; control keys are not characters.
        if (c > 0xFF || c < 0x20 || c == 0x7F) return false;
        o = static_cast<OCTET>(c);
        e.vb_Modif = true;
        ++e.COLONNE;
        Borne(e);
        return true;
    }
    const int v = ValeurChiffre(c);
    if (v < 0) return false;
    // The first column of a pair replaces the high nibble: 0x3C with 'A' typed there becomes 0xAC.
    if ((e.COLONNE - 1) % 3 == 0) {
        o = static_cast<OCTET>((o & 0x0F) | (v << 4));
    } else {
        o = static_cast<OCTET>((o & 0xF0) | v);
    }
    e.vb_Modif = true;
    // The cursor steps over the separator. After the last nibble of a row, Borne wraps it to the
    // next row.
    e.COLONNE = QuartetVoisin(e.COLONNE, 1);
    Borne(e);
    return true;
}
