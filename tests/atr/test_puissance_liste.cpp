// SPDX-License-Identifier: GPL-3.0-or-later
// The typing of cards from SmartCardList.txt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "atr/puissance.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "cardaccess/lecteur.h"
#include "model/contextes.h"
#include "support/fixtures.h"

namespace {

class ListeCartes : public ::testing::Test {
  protected:
    // Each test starts from the default configuration in English, with the catalogue opened from
    // the build folder. The user folder is the temporary folder, so SmartCardList.txt is read from
    // whatever the test writes there.
    void SetUp() override {
        *ConfigurationModifiable() = CONFIGURATION{};
        ConfigurationModifiable()->LANGUE = "EN";
        DefinitDossierProgramme(DossierProgrammeBuild());
        OuvrirCatalogueGeneral(DossierProgramme(), Configuration().LANGUE);
        DefinitDossierUtilisateur(d_.Chemin());
        OuvrirContexte(1);
    }
    // Undoes SetUp in reverse order and empties the user folder path, so that no later test reads
    // this temporary folder.
    void TearDown() override {
        FermerContexte(1);
        FermerCatalogueGeneral();
        DefinitDossierUtilisateur("");
    }
    // Lays the answer out as ChercheTypeCarte reads it: length at byte 0, bytes from 1. For
    // example, {3B, 01} gives 02 3B 01 00…. The fill clears bytes left by a longer earlier case,
    // and CARTE is reset to XXX so that a failed lookup shows as XXX.
    void Atr(const std::vector<OCTET>& atr) {
        PCONTEXTE_CARTE c = Contexte(1);
        c->OCTET_MST.fill(0);
        c->OCTET_MST[0] = static_cast<OCTET>(atr.size());
        std::copy(atr.begin(), atr.end(), c->OCTET_MST.begin() + 1);
        c->CARTE = XXX;
    }
    DossierTemporaire d_;
};

TEST_F(ListeCartes, MotifsAvecEnsemblesEtPlages) {
    // The first pattern uses a comma set (3B or 3F), ".." for any byte and a range on the low
    // digit. The second has no blanks and a range on the high digit: 3B 6E 00 00 90 matches
    // through 9, and A0 does not.
    d_.Ecrit("SmartCardList.txt",
             "ATR = 3[B,F] .. 0[0..3]\nTYPE = EMV\nFINATR\n"
             "ATR=3B6E0000[8..9]0\nTYPE = SIM\nFINATR\n");
    struct CAS {
        std::vector<OCTET> atr;
        bool trouve;
        TYP_CARTE type;
    };
    const std::vector<CAS> cas = {
        {{0x3B, 0x11, 0x02}, true, EMV},
        {{0x3F, 0xFF, 0x00}, true, EMV},
        {{0x3F, 0x00, 0x03}, true, EMV},
        {{0x3B, 0x11, 0x04}, false, XXX},
        {{0x3A, 0x11, 0x02}, false, XXX},
        {{0x3B, 0x11, 0x02, 0x00}, false, XXX},  // one byte more than the pattern
        {{0x3B, 0x11}, false, XXX},              // one byte fewer
        {{0x3B, 0x6E, 0x00, 0x00, 0x90}, true, SIM},
        {{0x3B, 0x6E, 0x00, 0x00, 0xA0}, false, XXX},
    };
    for (const CAS& c : cas) {
        Atr(c.atr);
        // Preset to -1 so that the test sees the status being written; the line number is not
        // checked here.
        std::int32_t ligne = -1, statut = -1;
        EXPECT_EQ(ChercheTypeCarte(1, ligne, statut), c.trouve) << int(c.atr.back());
        EXPECT_EQ(statut, 0);
        EXPECT_EQ(Contexte(1)->CARTE, c.type);
    }
}

TEST_F(ListeCartes, DescriptionDeLEntree) {
    // The first entry has another answer. In the matching entry, blank and "*" lines are skipped
    // and TYPE is read in lower case. The search stops at the first match, so neither the INFO
    // after FINATR nor the third entry with the same answer is read.
    d_.Ecrit("SmartCardList.txt",
             "* a comment outside any entry\n"
             "ATR = 3B 00\nTYPE = M4\nINFO = other card\nFINATR\n"
             "ATR = 3B 01\n"
             "\n"
             "   * a comment inside\n"
             "INFO =  Carte  de test\n"
             "TYPE = calypso\n"
             "INFO=\n"
             "FINATR\n"
             "INFO = after FINATR\n"
             "ATR = 3B 01\nTYPE = SIM\nFINATR\n");
    Atr({0x3B, 0x01});
    std::int32_t ligne = 0, statut = 0;
    EXPECT_TRUE(ChercheTypeCarte(1, ligne, statut));
    EXPECT_EQ(statut, 0);
    EXPECT_EQ(Contexte(1)->CARTE, CALYPSO);
    // The text after "=", leading blank included.
    EXPECT_EQ(Contexte(1)->Emetteur, (std::vector<std::string>{"  Carte  de test", ""}));

    // An entry without TYPE types the card ISO 7816-4.
    d_.Ecrit("SmartCardList.txt", "ATR = 3B 01\nINFO = x\n");
    EXPECT_TRUE(ChercheTypeCarte(1, ligne, statut));
    EXPECT_EQ(Contexte(1)->CARTE, ISO78164);
    EXPECT_EQ(Contexte(1)->Emetteur, std::vector<std::string>{" x"});
}

// With 22 INFO lines, 21 are kept and the truncation message becomes the 22nd element. Reading
// stops there, so TYPE = SIM is never reached and no error is raised.
TEST_F(ListeCartes, VingtEtUniemeLigneInfo) {
    std::string s = "ATR = 3B 01\n";
    for (int i = 1; i <= 22; ++i) s += "INFO = ligne " + std::to_string(i) + "\n";
    s += "TYPE = SIM\nFINATR\n";
    d_.Ecrit("SmartCardList.txt", s);
    Atr({0x3B, 0x01});
    std::int32_t ligne = 0, statut = 0;
    EXPECT_TRUE(ChercheTypeCarte(1, ligne, statut));
    const auto& e = Contexte(1)->Emetteur;
    ASSERT_EQ(e.size(), 22u);
    EXPECT_EQ(e[20], " ligne 21");
    EXPECT_EQ(e[21], Message(MSG_INFO_TRONQUEES));
    EXPECT_EQ(Contexte(1)->CARTE, ISO78164);  // the TYPE line after them is not read
    EXPECT_EQ(statut, 0);
}

TEST_F(ListeCartes, ErreursDeSyntaxe) {
    struct CAS {
        const char* texte;
        bool trouve;
        std::int32_t statut, ligne;
        TYP_CARTE type;
    };
    const std::vector<CAS> cas = {
        {"ATR = 3B 01\nTYPE = FOO\nFINATR\n", true, 31, 2, ISO78164},
        {"ATR = 3B 01\nTYPE = SIM\nTYPE\n", true, 27, 3, SIM},  // TYPE without "="
        {"ATR = 3B 01\nTYPE =\n", true, 31, 2, ISO78164},
        {"ATR = 3B 01\nINFO x\n", true, 27, 2, ISO78164},
        {"ATR = 3B 01\nTYPE = EMV\n3B 01\n", true, 236, 3, EMV},
        {"ATR = 3B 01\nTYPE = EMV\nNOTE = x\n", true, 236, 3, EMV},
        {"\n\nATR 3B 01\nATR = 3B 01\n", false, 27, 3, XXX},
    };
    for (const CAS& c : cas) {
        d_.Ecrit("SmartCardList.txt", c.texte);
        Atr({0x3B, 0x01});
        std::int32_t ligne = 0, statut = 0;
        EXPECT_EQ(ChercheTypeCarte(1, ligne, statut), c.trouve) << c.texte;
        EXPECT_EQ(statut, c.statut) << c.texte;
        EXPECT_EQ(ligne, c.ligne) << c.texte;
        EXPECT_EQ(Contexte(1)->CARTE, c.type) << c.texte;
    }
}

// With no SmartCardList.txt, the lookup fails without error: both outputs are reset to 0 and the
// previous descriptions are cleared.
TEST_F(ListeCartes, FichierAbsent) {
    Atr({0x3B, 0x01});
    Contexte(1)->Emetteur = {"old"};
    std::int32_t ligne = 5, statut = 5;
    EXPECT_FALSE(ChercheTypeCarte(1, ligne, statut));
    EXPECT_EQ(statut, 0);
    EXPECT_EQ(ligne, 0);
    EXPECT_TRUE(Contexte(1)->Emetteur.empty());
}

// The list delivered with the program types each sample card.
TEST_F(ListeCartes, ListeLivree) {
    // Uses the list delivered in data/ref. Each case also requires a non-empty description.
    DefinitDossierUtilisateur(DossierSources() + "data/ref/");
    struct CAS {
        std::vector<OCTET> atr;
        TYP_CARTE type;
    };
    const std::vector<CAS> cas = {
        {{0x3F, 0xE9, 0x25, 0x08, 0x01, 0x80, 0x12, 0x02, 0x50, 0x31, 0xD8, 0x82, 0x90, 0x00},
         ISO78164},
        {{0x3B, 0x6E, 0x00, 0x00, 0x80, 0x31, 0x80, 0x66, 0xB0, 0x84, 0x12, 0x01, 0x6E, 0x01, 0x83,
          0x00, 0x90, 0x00},
         EMV},
        {{0x3F, 0x65, 0x25, 0x08, 0x21, 0x04, 0x6C, 0x90, 0x40}, B4B0},
        {{0x3F, 0x65, 0x35, 0x00, 0x03, 0x09, 0x00, 0x90, 0x00}, M9},
    };
    for (const CAS& c : cas) {
        Atr(c.atr);
        std::int32_t ligne = 0, statut = 0;
        EXPECT_TRUE(ChercheTypeCarte(1, ligne, statut));
        EXPECT_EQ(statut, 0);
        EXPECT_EQ(Contexte(1)->CARTE, c.type);
        EXPECT_FALSE(Contexte(1)->Emetteur.empty());
    }
}

}  // namespace

namespace {

// UICC answers to reset: the USIM sample's and those of the family of UICCs, typed SIM so that
// MAP takes the SIM walk (which goes on to the USIM); a cut one is not.
TEST_F(ListeCartes, ReponsesDesUICC) {
    // The first three answers are typed SIM and checked against a piece of their first INFO line.
    // A 13-byte cut of the first answer, and the second one with 97 as its third byte, match no
    // entry.
    DefinitDossierUtilisateur(DossierSources() + "data/ref/");
    struct CAS {
        std::vector<OCTET> atr;
        bool trouve;
        std::string info;  // a piece of the first INFO line
    };
    const std::vector<CAS> cas = {
        {{0x3B, 0x9F, 0x96, 0x80, 0x1F, 0xC7, 0x80, 0x31, 0xE0, 0x73, 0xFE, 0x21, 0x1B, 0x67,
          0x51, 0x55, 0x49, 0x42, 0x4F, 0x30, 0x31, 0x91},
         true, "USIM, T=0, classe 00"},
        {{0x3B, 0x9F, 0x95, 0x80, 0x1F, 0xC3, 0x80, 0x31, 0xE0, 0x73, 0xFE, 0x21, 0x1B, 0x63,
          0x3A, 0x20, 0x4E, 0x83, 0x00, 0x90, 0x00, 0x2F},
         true, "Carte UICC (USIM), T=0, 15"},
        {{0x3B, 0x9E, 0x94, 0x80, 0x1F, 0xC7, 0x80, 0x31, 0xE0, 0x73, 0xFE, 0x21, 0x13, 0x66,
          0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07},
         true, "Carte UICC (USIM), T=0, 14"},
        {{0x3B, 0x9F, 0x96, 0x80, 0x1F, 0xC7, 0x80, 0x31, 0xE0, 0x73, 0xFE, 0x21, 0x1B}, false, ""},
        {{0x3B, 0x9F, 0x97, 0x80, 0x1F, 0xC7, 0x80, 0x31, 0xE0, 0x73, 0xFE, 0x21, 0x1B, 0x63,
          0x3A, 0x20, 0x4E, 0x83, 0x00, 0x90, 0x00, 0x2F},
         false, ""},
    };
    for (const CAS& c : cas) {
        Atr(c.atr);
        std::int32_t ligne = 0, statut = 0;
        EXPECT_EQ(ChercheTypeCarte(1, ligne, statut), c.trouve) << c.atr.size();
        EXPECT_EQ(statut, 0);
        EXPECT_EQ(Contexte(1)->CARTE, c.trouve ? SIM : XXX) << c.atr.size();
        if (c.trouve) {
            ASSERT_FALSE(Contexte(1)->Emetteur.empty());
            EXPECT_NE(Contexte(1)->Emetteur[0].find(c.info), std::string::npos)
                << Contexte(1)->Emetteur[0];
        }
    }
}

}  // namespace
