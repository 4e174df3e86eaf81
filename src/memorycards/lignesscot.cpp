// SPDX-License-Identifier: GPL-3.0-or-later
#include "memorycards/lignesscot.h"

#include <cstdio>

#include "language/lexer.h"
#include "model/statuts.h"

namespace {

// Upper-case digits, zero-padded to at least `chiffres`. Example: Hexa(0xB0, 4) gives "00B0".
std::string Hexa(std::uint32_t v, int chiffres) {
    char tampon[16];
    std::snprintf(tampon, sizeof tampon, "%0*X", chiffres, v);
    return tampon;
}

std::string HexaOctets(std::span<const OCTET> octets) {
    std::string s;
    s.reserve(octets.size() * 2);
    for (OCTET o : octets) s += Hexa(o, 2);
    return s;
}

// Example: table 3 gives ", T3".
std::string Sortie(int table) {
    return ", T" + std::to_string(table);
}

// Code points of a UTF-8 text: the dialogs count characters, not bytes.
std::size_t Caracteres(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

// Hexadecimal digits of a typed byte string: blanks ignored, an optional leading "#".
// False on any other character or when no digit is given.
bool ChiffresHexa(std::string_view texte, std::string& chiffres) {
    chiffres.clear();
    bool debut = true;
    for (char c : texte) {
        if (c == ' ' || c == '\t') continue;
        if (c == '#' && debut) {
            debut = false;
            continue;
        }
        debut = false;
        const bool hexa = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        if (!hexa) return false;
        chiffres += static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c);
    }
    return !chiffres.empty();
}

// The data bytes of an order that takes exactly n of them, typed or from the input table.
std::int32_t DonneesFixes(const CHAMPS_SCOT& c, std::size_t n, std::int32_t erreur,
                          std::string& hexa) {
    if (c.TABLE_ENTREE) {
        if (c.TABLE_ENTREE->size() < n) return erreur;
        hexa = HexaOctets(std::span(*c.TABLE_ENTREE).first(n));
        return 0;
    }
    if (!ChiffresHexa(c.DONNEES, hexa) || hexa.size() != 2 * n) return erreur;
    return 0;
}

std::int32_t Adresse(const std::string& texte, std::uint32_t& a) {
    return LitNombreScot(texte, 0xFFFF, a) ? 0 : ST_SCOT_ADRESSE;
}

std::int32_t Presentation(int ins, const CHAMPS_SCOT& c, std::string& ligne) {
    std::uint32_t lg = 0;
    // LG must be even and between 4 and 254.
    if (!LitNombreScot(c.LG, 0xFFFFFFFF, lg) || lg % 2 != 0 || lg < 4 || lg > 254) {
        return ST_SCOT_LONGUEUR;
    }
    std::string donnees;
    if (c.TABLE_ENTREE) {
        if (c.TABLE_ENTREE->size() < lg) return ST_SCOT_CLE_CARACTERES;
        donnees = HexaOctets(std::span(*c.TABLE_ENTREE).first(lg));
    } else {
        // Typed data is refused at 256 characters or more, counted as characters and not bytes,
        // and must then hold exactly 2 × LG digits.
        if (Caracteres(c.DONNEES) >= 256 || !ChiffresHexa(c.DONNEES, donnees)) {
            return ST_SCOT_CLE_CARACTERES;
        }
        if (donnees.size() != 2 * lg) return ST_SCOT_CLE_LONGUEUR;
    }
    // Example: INS 0x20, LG 4, data "12345678" gives "CMD #BC2000000412345678".
    ligne = "CMD #BC" + Hexa(static_cast<std::uint32_t>(ins), 2) + "0000" + Hexa(lg, 2) + donnees;
    return 0;
}

std::int32_t Construit(ORDRE_SCOT ordre, const CHAMPS_SCOT& c, std::string& ligne) {
    std::uint32_t a = 0;
    std::int32_t st = 0;
    switch (ordre) {
        case ORDRE_SCOT::LECTURE: {
            if ((st = Adresse(c.ADRESSE, a)) != 0) return st;
            std::uint32_t lg = 0;
            if (!LitNombreScot(c.LG, 255, lg)) return ST_SCOT_LONGUEUR;
            // Example: address #100, LG 16, table 2 gives "CMD #BCB0010010, T2".
            ligne = "CMD #BCB0" + Hexa(a, 4) + Hexa(lg, 2) + Sortie(c.TABLE_SORTIE);
            return 0;
        }
        case ORDRE_SCOT::ECRITURE: {
            if ((st = Adresse(c.ADRESSE, a)) != 0) return st;
            std::uint32_t v = 0;
            if (!LitNombreScot(c.DONNEES, 0xFFFFFFFF, v)) return ST_SCOT_NOMBRE;
            // The value always goes out as 4 bytes (8 digits), whatever was typed.
            ligne = "CMD #BCD0" + Hexa(a, 4) + "04" + Hexa(v, 8);
            return 0;
        }
        case ORDRE_SCOT::PRESENTATION_2:
        case ORDRE_SCOT::PRESENTATION_1A:
        case ORDRE_SCOT::PRESENTATION_1B:
            return Presentation(OrdrePresentation(ordre), c, ligne);
        case ORDRE_SCOT::VALIDATION_LECTURE:
            ligne = "CMD #BC40000000";
            return 0;
        case ORDRE_SCOT::VALIDATION_ECRITURE:
            if ((st = Adresse(c.ADRESSE, a)) != 0) return st;
            ligne = "CMD #BC70" + Hexa(a, 4) + "00";
            return 0;
        case ORDRE_SCOT::CALCUL: {
            std::string donnees;
            // The data is checked before the address, so bad data is reported first.
            if ((st = DonneesFixes(c, 6, ST_SCOT_CALCUL_DONNEES, donnees)) != 0) return st;
            if ((st = Adresse(c.ADRESSE, a)) != 0) return st;
            ligne = "CMD #BC80000008" + donnees + Hexa(a, 4);
            return 0;
        }
        case ORDRE_SCOT::LECTURE_RESULTAT:
            ligne = "CMD #BCC0000008" + Sortie(c.TABLE_SORTIE);
            return 0;
        case ORDRE_SCOT::VERROUS:
            // The two-byte lock value; see ValeurVerrous.
            ligne = "CMD #BC50000002" + Hexa(ValeurVerrous(c.LU, c.LC, c.LF, c.IV), 4);
            return 0;
        case ORDRE_SCOT::RECHERCHE: {
            if ((st = Adresse(c.ADRESSE, a)) != 0) return st;
            std::string suite = "00";
            if (c.AVEC_VALEUR) {
                std::uint32_t v = 0;
                if (!LitNombreScot(c.DONNEES, 0xFFFF, v)) return ST_SCOT_NOMBRE;
                suite = "02" + Hexa(v, 4);
            }
            // Uses A8 when NON_VIERGE, otherwise A0. A value adds "02" and 4 digits; without one
            // the line ends in "00".
            ligne = std::string("CMD #BC") + (c.NON_VIERGE ? "A8" : "A0") + Hexa(a, 4) + suite;
            return 0;
        }
        case ORDRE_SCOT::EFFACEMENT: {
            std::uint32_t fin = 0;
            if ((st = Adresse(c.ADRESSE, a)) != 0) return st;
            if ((st = Adresse(c.ADRESSE_FIN, fin)) != 0) return st;
            // The start address must be strictly below the end address.
            if (a >= fin) return ST_SCOT_EFFACEMENT_BORNES;
            ligne = "CMD #BC0E" + Hexa(a, 4) + "02" + Hexa(fin, 4);
            return 0;
        }
        case ORDRE_SCOT::ALEA:
            ligne = "CMD #BCC4000008" + Sortie(c.TABLE_SORTIE);
            return 0;
        case ORDRE_SCOT::CHANGEMENT_PIN: {
            // An order of its own: a write at some address would not change the code.
            std::string donnees;
            if ((st = DonneesFixes(c, 4, ST_SCOT_CODE_PORTEUR, donnees)) != 0) return st;
            ligne = "CMD #BCD2000004" + donnees;
            return 0;
        }
    }
    // Only reached for a value outside the ORDRE_SCOT enumerators.
    return ST_SCOT_NOMBRE;
}

}  // namespace

// The INS byte of each presentation order; any other order gives 0.
int OrdrePresentation(ORDRE_SCOT ordre) {
    switch (ordre) {
        case ORDRE_SCOT::PRESENTATION_1A:
            return 0x10;
        case ORDRE_SCOT::PRESENTATION_2:
            return 0x20;
        case ORDRE_SCOT::PRESENTATION_1B:
            return 0x30;
        default:
            return 0;
    }
}

std::int32_t ConstruitLigneScot(ORDRE_SCOT ordre, const CHAMPS_SCOT& champs, std::string& ligne) {
    // The line is cleared first, so any failure leaves it empty. The output table (0 to 9) is
    // checked for every order, even those that write no table.
    ligne.clear();
    if (champs.TABLE_SORTIE < 0 || champs.TABLE_SORTIE > 9) return ST_VARIABLE_T_RESULTAT;
    std::string l;
    const std::int32_t st = Construit(ordre, champs, l);
    if (st != 0) return st;
    if (l.size() > LONGUEUR_MAX_LIGNE_COMMANDE) return ST_SCOT_LIGNE_TROP_LONGUE;
    ligne = std::move(l);
    return 0;
}

// Accepts leading and trailing blanks, then either "#" and hex digits or decimal digits. Decimal
// parsing stops with false as soon as the value passes 32 bits. Example: "300" with max 255 fails.
bool LitNombreScot(std::string_view texte, std::uint32_t max, std::uint32_t& valeur) {
    LECTYPE L;
    InitLexUtf8(L, texte);
    SauteBlancs(L);
    std::uint64_t v = 0;
    if (L.T == CARACTERE && L.CH == u'#') {
        std::uint32_t h = 0;
        if (!LireHexa32(L, h)) return false;
        v = h;
    } else {
        if (L.T != CARACTERE || !EstChiffre(L.CH)) return false;
        while (L.T == CARACTERE && EstChiffre(L.CH)) {
            v = v * 10 + static_cast<std::uint64_t>(L.CH - u'0');
            if (v > 0xFFFFFFFFu) return false;
            LireCar(L);
        }
    }
    SauteBlancs(L);
    if (L.T != FINLIGNE || v > max) return false;
    valeur = static_cast<std::uint32_t>(v);
    return true;
}

// Trims blanks and tabs at both ends, then needs exactly 4 decimal digits, encoded as in
// EncodePIN. Example: " 1234 " gives 0x048D3FFF.
std::int32_t CodePIN(std::string_view chiffres, std::uint32_t& valeur) {
    while (!chiffres.empty() && (chiffres.front() == ' ' || chiffres.front() == '\t'))
        chiffres.remove_prefix(1);
    while (!chiffres.empty() && (chiffres.back() == ' ' || chiffres.back() == '\t'))
        chiffres.remove_suffix(1);
    if (chiffres.size() != 4) return ST_SCOT_PIN;
    std::uint32_t v = 0x3FFF;
    for (std::size_t i = 0; i < 4; ++i) {
        const char c = chiffres[i];
        if (c < '0' || c > '9') return ST_SCOT_PIN;
        v |= static_cast<std::uint32_t>(c - '0') << (26 - 4 * i);
    }
    valeur = v;
    return 0;
}

// Example: 0x048D3FFF gives "#048D3FFF".
std::string TexteDonneesPIN(std::uint32_t valeur) {
    return "#" + Hexa(valeur, 8);
}

// Starts from 0xFFFF, and each lock clears its bits: LU 0x8000, LC 0x4000, LF 0x2000, IV 0x1800.
// Example: LU with IV gives 0x67FF.
MOT16 ValeurVerrous(bool LU, bool LC, bool LF, bool IV) {
    std::uint32_t v = 0xFFFF;
    if (LU) v &= ~0x8000u;
    if (LC) v &= ~0x4000u;
    if (LF) v &= ~0x2000u;
    if (IV) v &= ~0x1800u;
    return static_cast<MOT16>(v);
}
