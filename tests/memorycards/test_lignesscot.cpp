// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "memorycards/lignesscot.h"

namespace {

// 1024 bytes, each holding its index modulo 256: entry 255 is 0xFF and entry 256 wraps to 0.
std::vector<OCTET> TableCroissante() {
    std::vector<OCTET> t(1024);
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<OCTET>(i);
    return t;
}

// One row of the table: the order, a function that fills a default CHAMPS_SCOT, the expected
// status and, on success, the expected line.
struct CasLigne {
    const char* nom;
    ORDRE_SCOT ordre;
    std::function<void(CHAMPS_SCOT&)> champs;
    std::int32_t status;
    const char* ligne;  // expected when status is 0
};

// A failing row is reported by the first rule it breaks. A 256-character key text is a character
// error whatever LG says, and a key of 122 bytes is refused for the line length rather than cut.
TEST(LignesScot, ChampsVersLigneOuMessage) {
    using O = ORDRE_SCOT;
    // Each line is "CMD #BC" followed by the order and its fields in hex. In the first row,
    // address #0800 and length 16 become 0800 and 10, and ", T3" names the output table; a decimal
    // 2048 gives the same 0800. In the lock rows the first byte starts at FF and each chosen lock
    // clears bits, so LC alone gives BF and all four give 07.
    const CasLigne cas[] = {
        // Read.
        {"read #0800, 16 bytes into T3", O::LECTURE,
         [](CHAMPS_SCOT& c) { c.ADRESSE = "#0800"; c.LG = "16"; c.TABLE_SORTIE = 3; }, 0,
         "CMD #BCB0080010, T3"},
        {"read, decimal address", O::LECTURE,
         [](CHAMPS_SCOT& c) { c.ADRESSE = " 2048 "; c.LG = "#FF"; }, 0, "CMD #BCB00800FF, T1"},
        {"read 256 bytes", O::LECTURE, [](CHAMPS_SCOT& c) { c.ADRESSE = "0"; c.LG = "256"; },
         ST_SCOT_LONGUEUR, ""},
        {"read without length", O::LECTURE, [](CHAMPS_SCOT& c) { c.ADRESSE = "0"; },
         ST_SCOT_LONGUEUR, ""},
        {"read, address above 16 bits", O::LECTURE,
         [](CHAMPS_SCOT& c) { c.ADRESSE = "#10000"; c.LG = "4"; }, ST_SCOT_ADRESSE, ""},
        {"read, address with a letter", O::LECTURE,
         [](CHAMPS_SCOT& c) { c.ADRESSE = "12x"; c.LG = "4"; }, ST_SCOT_ADRESSE, ""},
        {"read, empty address", O::LECTURE, [](CHAMPS_SCOT& c) { c.LG = "4"; }, ST_SCOT_ADRESSE,
         ""},
        // Write.
        {"write a hexadecimal word", O::ECRITURE,
         [](CHAMPS_SCOT& c) { c.ADRESSE = "#0400"; c.DONNEES = "#1234ABCD"; }, 0,
         "CMD #BCD00400041234ABCD"},
        {"write a decimal word", O::ECRITURE,
         [](CHAMPS_SCOT& c) { c.ADRESSE = "#0400"; c.DONNEES = "255"; }, 0,
         "CMD #BCD0040004000000FF"},
        {"write, data not a number", O::ECRITURE,
         [](CHAMPS_SCOT& c) { c.ADRESSE = "#0400"; c.DONNEES = "12G"; }, ST_SCOT_NOMBRE, ""},
        {"write, data above 32 bits", O::ECRITURE,
         [](CHAMPS_SCOT& c) { c.ADRESSE = "#0400"; c.DONNEES = "4294967296"; }, ST_SCOT_NOMBRE,
         ""},
        // Key presentations.
        {"key 2 with 4 typed bytes", O::PRESENTATION_2,
         [](CHAMPS_SCOT& c) { c.LG = "#04"; c.DONNEES = "#04 8D 3F FF"; }, 0,
         "CMD #BC20000004048D3FFF"},
        {"key 1A from T2", O::PRESENTATION_1A,
         [](CHAMPS_SCOT& c) { c.LG = "8"; c.TABLE_ENTREE = TableCroissante(); }, 0,
         "CMD #BC100000080001020304050607"},
        {"key 1B lower-case digits", O::PRESENTATION_1B,
         [](CHAMPS_SCOT& c) { c.LG = "4"; c.DONNEES = "a1b2c3d4"; }, 0,
         "CMD #BC30000004A1B2C3D4"},
        {"LG 5", O::PRESENTATION_2, [](CHAMPS_SCOT& c) { c.LG = "5"; c.DONNEES = "0011223344"; },
         ST_SCOT_LONGUEUR, ""},
        {"LG 2", O::PRESENTATION_2, [](CHAMPS_SCOT& c) { c.LG = "2"; c.DONNEES = "0011"; },
         ST_SCOT_LONGUEUR, ""},
        {"LG 256", O::PRESENTATION_2, [](CHAMPS_SCOT& c) { c.LG = "256"; c.DONNEES = "00"; },
         ST_SCOT_LONGUEUR, ""},
        {"key with a non-hexadecimal character", O::PRESENTATION_2,
         [](CHAMPS_SCOT& c) { c.LG = "4"; c.DONNEES = "0011223G"; }, ST_SCOT_CLE_CARACTERES, ""},
        {"key with a second #", O::PRESENTATION_2,
         [](CHAMPS_SCOT& c) { c.LG = "4"; c.DONNEES = "#0011#2233"; }, ST_SCOT_CLE_CARACTERES,
         ""},
        {"empty key", O::PRESENTATION_2, [](CHAMPS_SCOT& c) { c.LG = "4"; },
         ST_SCOT_CLE_CARACTERES, ""},
        {"key text of 256 characters", O::PRESENTATION_2,
         [](CHAMPS_SCOT& c) { c.LG = "128"; c.DONNEES = std::string(256, 'A'); },
         ST_SCOT_CLE_CARACTERES, ""},
        {"key one digit short", O::PRESENTATION_2,
         [](CHAMPS_SCOT& c) { c.LG = "4"; c.DONNEES = "0011223"; }, ST_SCOT_CLE_LONGUEUR, ""},
        // 120 bytes still fit the command box, 122 do not: refused, never cut.
        {"key of 120 bytes", O::PRESENTATION_1A,
         [](CHAMPS_SCOT& c) { c.LG = "120"; c.DONNEES = std::string(240, 'E'); }, 0, nullptr},
        {"key of 122 bytes", O::PRESENTATION_1A,
         [](CHAMPS_SCOT& c) { c.LG = "122"; c.DONNEES = std::string(244, 'E'); },
         ST_SCOT_LIGNE_TROP_LONGUE, ""},
        {"key of 254 bytes from a table", O::PRESENTATION_1A,
         [](CHAMPS_SCOT& c) { c.LG = "254"; c.TABLE_ENTREE = TableCroissante(); },
         ST_SCOT_LIGNE_TROP_LONGUE, ""},
        // Validations.
        {"validation for reading", O::VALIDATION_LECTURE, [](CHAMPS_SCOT&) {}, 0,
         "CMD #BC40000000"},
        {"validation of a written word", O::VALIDATION_ECRITURE,
         [](CHAMPS_SCOT& c) { c.ADRESSE = "#0A08"; }, 0, "CMD #BC700A0800"},
        {"validation, bad address", O::VALIDATION_ECRITURE,
         [](CHAMPS_SCOT& c) { c.ADRESSE = "-1"; }, ST_SCOT_ADRESSE, ""},
        // Computation: six bytes then the address.
        {"computation with typed data", O::CALCUL,
         [](CHAMPS_SCOT& c) { c.ADRESSE = "#0400"; c.DONNEES = "112233445566"; }, 0,
         "CMD #BC800000081122334455660400"},
        {"computation from a table", O::CALCUL,
         [](CHAMPS_SCOT& c) { c.ADRESSE = "#0400"; c.TABLE_ENTREE = TableCroissante(); }, 0,
         "CMD #BC800000080001020304050400"},
        {"computation with 5 bytes", O::CALCUL,
         [](CHAMPS_SCOT& c) { c.ADRESSE = "#0400"; c.DONNEES = "1122334455"; },
         ST_SCOT_CALCUL_DONNEES, ""},
        {"computation, bad address", O::CALCUL,
         [](CHAMPS_SCOT& c) { c.ADRESSE = "#"; c.DONNEES = "112233445566"; }, ST_SCOT_ADRESSE,
         ""},
        // Results.
        {"read result into T7", O::LECTURE_RESULTAT, [](CHAMPS_SCOT& c) { c.TABLE_SORTIE = 7; },
         0, "CMD #BCC0000008, T7"},
        {"random number into T0", O::ALEA, [](CHAMPS_SCOT& c) { c.TABLE_SORTIE = 0; }, 0,
         "CMD #BCC4000008, T0"},
        // Locks.
        {"locks: LC only", O::VERROUS, [](CHAMPS_SCOT& c) { c.LC = true; }, 0,
         "CMD #BC50000002BFFF"},
        {"locks: none", O::VERROUS, [](CHAMPS_SCOT&) {}, 0, "CMD #BC50000002FFFF"},
        {"locks: LU and IV", O::VERROUS, [](CHAMPS_SCOT& c) { c.LU = c.IV = true; }, 0,
         "CMD #BC5000000267FF"},
        {"locks: all", O::VERROUS, [](CHAMPS_SCOT& c) { c.LU = c.LC = c.LF = c.IV = true; }, 0,
         "CMD #BC5000000207FF"},
        // Search.
        {"search an erased word", O::RECHERCHE, [](CHAMPS_SCOT& c) { c.ADRESSE = "#0800"; }, 0,
         "CMD #BCA0080000"},
        {"search a written word", O::RECHERCHE,
         [](CHAMPS_SCOT& c) { c.ADRESSE = "#0800"; c.NON_VIERGE = true; }, 0, "CMD #BCA8080000"},
        {"search a value", O::RECHERCHE,
         [](CHAMPS_SCOT& c) { c.ADRESSE = "#0800"; c.AVEC_VALEUR = true; c.DONNEES = "#1234"; },
         0, "CMD #BCA00800021234"},
        {"search a value above 16 bits", O::RECHERCHE,
         [](CHAMPS_SCOT& c) { c.ADRESSE = "#0800"; c.AVEC_VALEUR = true; c.DONNEES = "65536"; },
         ST_SCOT_NOMBRE, ""},
        {"value ignored without the option", O::RECHERCHE,
         [](CHAMPS_SCOT& c) { c.ADRESSE = "#0800"; c.DONNEES = "junk"; }, 0, "CMD #BCA0080000"},
        // Erase.
        {"erase #0800 to #0900", O::EFFACEMENT,
         [](CHAMPS_SCOT& c) { c.ADRESSE = "#0800"; c.ADRESSE_FIN = "#0900"; }, 0,
         "CMD #BC0E0800020900"},
        {"erase from #0900 to #0800", O::EFFACEMENT,
         [](CHAMPS_SCOT& c) { c.ADRESSE = "#0900"; c.ADRESSE_FIN = "#0800"; },
         ST_SCOT_EFFACEMENT_BORNES, ""},
        {"erase of nothing", O::EFFACEMENT,
         [](CHAMPS_SCOT& c) { c.ADRESSE = "#0800"; c.ADRESSE_FIN = "2048"; },
         ST_SCOT_EFFACEMENT_BORNES, ""},
        {"erase, bad end", O::EFFACEMENT,
         [](CHAMPS_SCOT& c) { c.ADRESSE = "#0800"; c.ADRESSE_FIN = "x"; }, ST_SCOT_ADRESSE, ""},
        // Holder code change: its own order.
        {"holder code change", O::CHANGEMENT_PIN, [](CHAMPS_SCOT& c) { c.DONNEES = "#048D3FFF"; },
         0, "CMD #BCD2000004048D3FFF"},
        {"holder code change from a table", O::CHANGEMENT_PIN,
         [](CHAMPS_SCOT& c) { c.TABLE_ENTREE = TableCroissante(); }, 0,
         "CMD #BCD200000400010203"},
        {"holder code of 3 bytes", O::CHANGEMENT_PIN, [](CHAMPS_SCOT& c) { c.DONNEES = "048D3F"; },
         ST_SCOT_CODE_PORTEUR, ""},
        {"holder code in decimal", O::CHANGEMENT_PIN, [](CHAMPS_SCOT& c) { c.DONNEES = "1234"; },
         ST_SCOT_CODE_PORTEUR, ""},
    };
    for (const CasLigne& c : cas) {
        SCOPED_TRACE(c.nom);
        CHAMPS_SCOT champs;
        c.champs(champs);
        // ligne starts non-empty, so each failing row proves that ConstruitLigneScot clears it. A
        // row with a null line checks only the status and the length.
        std::string ligne = "not cleared";
        const std::int32_t st = ConstruitLigneScot(c.ordre, champs, ligne);
        EXPECT_EQ(st, c.status);
        if (c.status != 0) {
            EXPECT_EQ(ligne, "");
        } else if (c.ligne != nullptr) {
            EXPECT_EQ(ligne, c.ligne);
        }
        // Every result, failing or not, must fit within LONGUEUR_MAX_LIGNE_COMMANDE.
        EXPECT_LE(ligne.size(), LONGUEUR_MAX_LIGNE_COMMANDE);
    }
}

TEST(LignesScot, LaPresentationLaPlusLongueQuiTientEstEntiere) {
    CHAMPS_SCOT c;
    // 120 bytes is 0x78 in the LG field. "CMD #BC10000078" is 15 characters, and the 240 digits
    // bring the line to 255; a 122-byte key would need 259.
    c.LG = "120";
    c.DONNEES = std::string(240, 'E');
    std::string ligne;
    ASSERT_EQ(ConstruitLigneScot(ORDRE_SCOT::PRESENTATION_1A, c, ligne), 0);
    EXPECT_EQ(ligne, "CMD #BC10000078" + std::string(240, 'E'));
    EXPECT_EQ(ligne.size(), 255u);
}

// A holder code change is sent under its own order D2, and the text D02000 must appear nowhere in
// the line.
TEST(LignesScot, ChangementDeCodeJamaisUneEcritureD0) {
    CHAMPS_SCOT c;
    c.DONNEES = "#048D3FFF";
    std::string ligne;
    ASSERT_EQ(ConstruitLigneScot(ORDRE_SCOT::CHANGEMENT_PIN, c, ligne), 0);
    // rfind from position 0 checks only for a prefix.
    EXPECT_EQ(ligne.rfind("CMD #BCD2", 0), 0u);
    EXPECT_EQ(ligne.find("D02000"), std::string::npos);
}

// Exactly four decimal digits, with surrounding spaces allowed, are packed as BCD, shifted left 14
// bits, and get their 14 low bits set. For 1234, 0x1234 << 14 = 0x048D0000, which becomes
// 0x048D3FFF. A 16-bit value shifted 14 places ends at bit 29, so bits 31 and 30 stay clear.
TEST(LignesScot, CodePorteurEnDCB) {
    struct {
        const char* saisie;
        std::int32_t status;
        std::uint32_t valeur;
    } const cas[] = {
        {"1234", 0, 0x048D3FFF},
        {"0000", 0, 0x00003FFF},
        {"9999", 0, 0x26667FFF},
        {" 4321 ", 0, 0x10C87FFF},
        {"123", ST_SCOT_PIN, 0},
        {"12345", ST_SCOT_PIN, 0},
        {"12a4", ST_SCOT_PIN, 0},
        {"", ST_SCOT_PIN, 0},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.saisie);
        // Sentinel value: a rejected entry must leave the output untouched.
        std::uint32_t v = 0xDEADBEEF;
        EXPECT_EQ(CodePIN(c.saisie, v), c.status);
        if (c.status == 0) {
            EXPECT_EQ(v, c.valeur);
            // Bits 31 and 30 clear, 13 to 0 set.
            EXPECT_EQ(v & 0xC0000000u, 0u);
            EXPECT_EQ(v & 0x3FFFu, 0x3FFFu);
        } else {
            EXPECT_EQ(v, 0xDEADBEEFu);  // nothing changed
        }
    }
    // The data text is '#' followed by eight upper-case hex digits.
    EXPECT_EQ(TexteDonneesPIN(0x048D3FFF), "#048D3FFF");
}

// A leading '#' means hexadecimal, and spaces may follow it ("# 12" is 0x12). Without '#' the
// number is decimal. Spaces around the number are accepted but not inside it. Empty text, values
// above max and values beyond 32 bits are all rejected.
TEST(LignesScot, NombresCommeLeLexer) {
    struct {
        const char* texte;
        std::uint32_t max;
        bool ok;
        std::uint32_t valeur;
    } const cas[] = {
        {"#FFFF", 0xFFFF, true, 0xFFFF},
        {"# 12", 0xFFFF, true, 0x12},
        {"65535", 0xFFFF, true, 65535},
        {"65536", 0xFFFF, false, 0},
        {"#123456789", 0xFFFFFFFF, false, 0},
        {"99999999999", 0xFFFFFFFF, false, 0},
        {"12 34", 0xFFFF, false, 0},
        {"", 0xFFFF, false, 0},
        {"  7  ", 0xFFFF, true, 7},
    };
    // v is compared only on success, because nothing is promised about it after a failure.
    for (const auto& c : cas) {
        SCOPED_TRACE(c.texte);
        std::uint32_t v = 0;
        EXPECT_EQ(LitNombreScot(c.texte, c.max, v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.valeur);
        }
    }
}

}  // namespace
