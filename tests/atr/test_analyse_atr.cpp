// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "atr/decodage.h"
#include "cardaccess/lecteur.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "model/contextes.h"
#include "support/fixtures.h"
#include "support/hote_enregistreur.h"

namespace {

std::vector<OCTET> Octets(const std::string& hex) {
    std::vector<OCTET> o;
    for (std::size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        o.push_back(static_cast<OCTET>(std::stoul(hex.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return o;
}

class AnalyseReponse : public ::testing::Test {
  protected:
    void SetUp() override {
        *ConfigurationModifiable() = CONFIGURATION{};
        DefinitDossierProgramme(DossierProgrammeBuild());
        ConfigurationModifiable()->LANGUE = "FR";
        OuvrirCatalogueGeneral(DossierProgramme(), Configuration().LANGUE);
    }
    void TearDown() override {
        FermerContexte(1);
        FermerCatalogueGeneral();
        *ConfigurationModifiable() = CONFIGURATION{};
    }
    PCONTEXTE_CARTE OuvreCarte(TYP_CARTE type) {
        OuvrirContexte(1);
        ChangerTypeCarte(1, type);
        return Contexte(1);
    }
    static void PoseATR(CONTEXTE_CARTE& c, const std::vector<OCTET>& o) {
        c.OCTET_MST[0] = static_cast<OCTET>(o.size());
        std::copy(o.begin(), o.end(), c.OCTET_MST.begin() + 1);
    }

    HoteEnregistreur hote_;
};

// The sample ISO card's answer: T=1 announced, no TCK, status indicator 90 00.
const char* const ATR_ISO = "3F E9 25 08 01 80 12 02 50 31 D8 82 90 00";

// The analysis needs no context at all, and reads only the bytes it is given: the same
// answer followed by other bytes in memory gives the same result.
TEST_F(AnalyseReponse, OctetsSeulsSansContexte) {
    const std::vector<OCTET> atr = Octets(ATR_ISO);
    std::vector<OCTET> suivi = atr;
    suivi.insert(suivi.end(), {0x4F, 0x0C, 0xA0, 0x00, 0x00});
    const RESULTAT_ATR r = AnalyseATR(atr, ISO78164);
    const RESULTAT_ATR s = AnalyseATR(std::span<const OCTET>(suivi.data(), atr.size()), ISO78164);
    EXPECT_EQ(r.LIGNES, s.LIGNES);
    EXPECT_EQ(r.PT_HISTO, 6);
    EXPECT_EQ(r.L_HISTO, 9);
    EXPECT_TRUE(r.TCK_ABSENT);
    EXPECT_TRUE(r.SW_PRESENT);
    EXPECT_FALSE(r.ME_AUSSI);  // an ISO card's indicator is not its current status word
    EXPECT_EQ(r.ME1ATR, 0x90);
    EXPECT_EQ(r.ME2ATR, 0x00);
    ASSERT_FALSE(r.LIGNES.empty());
    EXPECT_EQ(r.LIGNES.back(), "Exécution correcte");
    EXPECT_EQ(r.NB_MODELE, 0);
    EXPECT_FALSE(r.IAD_PRESENT);

    // With a TCK the answer does not miss one.
    const RESULTAT_ATR t = AnalyseATR(Octets("3B 88 80 01 00 73 C8 40 13 00 90 00 71"), ISO78164);
    EXPECT_FALSE(t.TCK_ABSENT);
    EXPECT_EQ(t.PT_HISTO, 5);
}

// The decoding of a context is the analysis of its bytes followed by the card list's lines,
// and the fields it keeps are the analysis's.
TEST_F(AnalyseReponse, DecodeATRAppliqueLAnalyse) {
    struct Cas {
        TYP_CARTE type;
        const char* atr;
    };
    const Cas cas[] = {{ISO78164, ATR_ISO},
                       {M4, "3F 65 35 66 33 04 6C 90 14"},
                       {COS32, "3B E2 00 00 40 20 49 05 90 00 11 22 33 44 55 66 77"},
                       {CAM, "3B 02 6A 82"}};
    for (const Cas& k : cas) {
        PCONTEXTE_CARTE c = OuvreCarte(k.type);
        c->Emetteur = {"Carte d'essai"};
        const std::vector<OCTET> atr = Octets(k.atr);
        PoseATR(*c, atr);
        AVANT_ATR avant;
        avant.ME1 = c->ME1;
        avant.ME2 = c->ME2;
        const RESULTAT_ATR r = AnalyseATR(atr, k.type, avant);
        std::vector<std::string> l;
        DecodeATR(1, l);
        std::vector<std::string> attendu = r.LIGNES;
        attendu.push_back("Carte d'essai");
        EXPECT_EQ(l, attendu) << k.atr;
        EXPECT_EQ(c->PT_HISTO, r.PT_HISTO) << k.atr;
        EXPECT_EQ(c->L_HISTO, r.L_HISTO) << k.atr;
        EXPECT_EQ(c->ME1etME2AtrPresent, r.SW_PRESENT) << k.atr;
        EXPECT_EQ(c->ME1ATR, r.ME1ATR) << k.atr;
        EXPECT_EQ(c->ME2ATR, r.ME2ATR) << k.atr;
        FermerContexte(1);
    }
}

// Which status word the context keeps: the bank families take the answer's as the current
// one, ISO cards only record it; an answer without one leaves the current one alone.
TEST_F(AnalyseReponse, MotDEtatGardeSelonLaFamille) {
    struct Cas {
        TYP_CARTE type;
        const char* atr;
        bool present;
        OCTET me1, me2;  // the current status word afterwards (it was 6F 00)
    };
    const Cas cas[] = {
        {M4, "3F 65 35 66 33 04 6C 90 14", true, 0x90, 0x14},
        {ISO78164, ATR_ISO, true, 0x6F, 0x00},
        {ISO78164, "3B 02 14 50", false, 0x6F, 0x00},
        {M4, "3F 63 35 66 33 04 6C", false, 0x6F, 0x00},
    };
    for (const Cas& k : cas) {
        PCONTEXTE_CARTE c = OuvreCarte(k.type);
        c->ME1 = 0x6F;
        c->ME2 = 0x00;
        c->ME1ATR = 0x12;
        c->ME1etME2AtrPresent = true;  // left by an earlier card
        AppliqueATR(*c, AnalyseATR(Octets(k.atr), k.type));
        EXPECT_EQ(c->ME1etME2AtrPresent, k.present) << k.atr;
        EXPECT_EQ(c->ME1, k.me1) << k.atr;
        EXPECT_EQ(c->ME2, k.me2) << k.atr;
        FermerContexte(1);
    }
}

// A one-byte initial access object only replaces the length of the command the context
// already holds; the analysis builds on the command it is given, not on an empty one.
TEST_F(AnalyseReponse, AccesInitialPartielSurLaCommandeConnue) {
    AVANT_ATR avant;
    avant.IAD.IADLg = 5;
    const std::vector<OCTET> commande = {0x00, 0xA4, 0x04, 0x00, 0x07};
    std::copy(commande.begin(), commande.end(), avant.IAD.IADValue.begin() + 1);
    const RESULTAT_ATR r = AnalyseATR(Octets("3B 03 80 41 1F"), ISO78164, avant);
    ASSERT_TRUE(r.IAD_PRESENT);
    EXPECT_EQ(r.IAD.IADLg, 5);
    EXPECT_EQ(r.LIGNES.back(), "  commande d'accès initial : 00 A4 04 00 1F");
    EXPECT_EQ(avant.IAD.IADValue[5], 0x07);

    PCONTEXTE_CARTE c = OuvreCarte(ISO78164);
    c->IAD = avant.IAD;
    AppliqueATR(*c, r);
    EXPECT_EQ(c->IAD.IADValue[5], 0x1F);
    EXPECT_EQ(c->IAD.IADValue[2], 0xA4);
    // An answer without the object leaves the command as it is.
    AppliqueATR(*c, AnalyseATR(Octets(ATR_ISO), ISO78164));
    EXPECT_EQ(c->IAD.IADValue[5], 0x1F);
}

// Model bytes go to the record of the context's own card type, and an M9 end address read
// from the card is not replaced by the mask's.
TEST_F(AnalyseReponse, OctetsDeModeleVersLeBonEnregistrement) {
    const RESULTAT_ATR r = AnalyseATR(Octets("3F 65 25 00 24 09 6C 90 00"), M9);
    EXPECT_EQ(r.NB_MODELE, 3);
    EXPECT_EQ(r.NOM_M9, "SCOT50 - SCOT60");
    EXPECT_EQ(r.FIN_M9, 0x0A00u);

    PCONTEXTE_CARTE c = OuvreCarte(M9);
    c->PT_M9()->ADFINM9 = 0x1234;
    AppliqueATR(*c, r);
    EXPECT_EQ(c->PT_M9()->MCE, 0x24);
    EXPECT_EQ(c->PT_M9()->MCH, 0x6C);
    EXPECT_EQ(c->PT_M9()->NomCarte, "SCOT50 - SCOT60");
    EXPECT_EQ(c->PT_M9()->ADFINM9, 0x1234u);
    FermerContexte(1);

    // Only two model bytes: the third keeps its value.
    c = OuvreCarte(M4);
    c->PT_M4()->MCH = 0x55;
    AppliqueATR(*c, AnalyseATR(Octets("3F 62 35 66 33 04"), M4));
    EXPECT_EQ(c->PT_M4()->MCE, 0x33);
    EXPECT_EQ(c->PT_M4()->MCF, 0x04);
    EXPECT_EQ(c->PT_M4()->MCH, 0x55);
}

}  // namespace
