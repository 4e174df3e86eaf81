// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated ISO card in UICC mode: class A0 refused, ADF by AID, FCP answers, PIN tries
// read back with VERIFY without data, a disabled PIN open.
#include <gtest/gtest.h>

#include "cardaccess/lecteur.h"
#include "model/configuration.h"
#include "outils_simul.h"
#include "simulation/simulation.h"
#include "support/fixtures.h"

namespace {

using Octets = std::vector<OCTET>;

MOT16 SW(const RETOUR& r) { return static_cast<MOT16>(r.sw1 << 8 | r.sw2); }

const Octets AID = {0xA0, 0x00, 0x00, 0x00, 0x87, 0x10, 0x02, 0xFF, 0x33};

class CarteUICC : public ::testing::Test {
  protected:
    void SetUp() override {
        *ConfigurationModifiable() = CONFIGURATION{};
        ConfigurationModifiable()->C_Lecteur7816_3_Full = true;  // Le after the data
        OuvrirContexte(1);
        sf_.UICC = true;
        sf_.CODES.push_back({0x01, 3, 3, 0, {'1', '2', '3', '4'}});
        sf_.CODES.push_back({0x81, 3, 3, 0, {'5', '6', '7', '8'}, SF_CODE_INVALIDE});
        auto ajoute = [&](TYPE_OBJET_SF genre, MOT16 fid, MOT16 parent) -> OBJET_SF& {
            OBJET_SF o;
            o.GENRE = genre;
            o.FID = fid;
            o.PARENT = parent;
            sf_.OBJETS.push_back(o);
            return sf_.OBJETS.back();
        };
        ajoute(SF_DF, 0x3F00, SF_AUCUN);
        ajoute(SF_EF_TRANSPARENT, 0x2FE2, 0).CORPS = Octets(10, 0x98);
        ajoute(SF_DF, 0x7FFF, 0).NOM = AID;  // object 2
        OBJET_SF& imsi = ajoute(SF_EF_TRANSPARENT, 0x6F07, 2);
        imsi.LECTURE = 0x01;
        imsi.CORPS = {0x08, 0x29, 0x80, 0x01, 0x00, 0x00, 0x00, 0x00, 0x10};
        OBJET_SF& fdn = ajoute(SF_EF_LINEAIRE, 0x6F3B, 2);
        fdn.LECTURE = 0x81;  // PIN2, disabled: open
        fdn.LG_ENREG = 2;
        fdn.CORPS = {1, 2, 3, 4};
        // The ADF's stored FCP.
        sf_.OBJETS[2].REPONSE_SELECT = {0x62, 0x04, 0x82, 0x02, 0x78, 0x21};
        Ecrit();
    }
    void Ecrit() {
        std::vector<OCTET> zone;
        EncodeSystemeFichiers(sf_, zone);
        d_.EcritOctets("uicc.SIM", ImageISO(SIM, zone));
        Contexte(1)->SIMUL = true;
        Contexte(1)->NOMSIMUL = d_.Fichier("uicc.SIM");
        EXPECT_TRUE(MiseSousTensionSimul(1).ok);
    }
    void TearDown() override {
        FermerContexte(1);
        *ConfigurationModifiable() = CONFIGURATION{};
    }

    RETOUR Cmd(Octets apdu, int Lc, int Le) {
        RETOUR r = Envoie(1, OP_GENERIQUE, apdu, Lc, Le);
        EXPECT_EQ(r.status, 0);
        if (r.reponse.size() >= 2) r.reponse.resize(r.reponse.size() - 2);
        return r;
    }
    RETOUR Verify(OCTET ref, const std::string& code = "") {
        Octets apdu = {0x00, 0x20, 0x00, ref};
        if (!code.empty()) {
            apdu.push_back(8);
            Octets c(8, 0xFF);
            std::copy(code.begin(), code.end(), c.begin());
            apdu.insert(apdu.end(), c.begin(), c.end());
        }
        return Cmd(apdu, code.empty() ? 0 : 8, -1);
    }
    SYSTEME_FICHIERS sf_;
    DossierTemporaire d_;
};

TEST_F(CarteUICC, ClasseA0RefuseeEtClasse00Servie) {
    // Whatever the instruction, class A0 gets 6E 00.
    for (OCTET ins : {0xA4, 0xB0, 0xB2, 0x20, 0xC0, 0xF2})
        EXPECT_EQ(SW(Cmd({0xA0, ins, 0x00, 0x00, 0x02, 0x3F, 0x00}, 2, -1)), 0x6E00) << int(ins);
    // SELECT MF with the FCP asked: a built template 62.
    RETOUR r = Cmd({0x00, 0xA4, 0x00, 0x04, 0x02, 0x3F, 0x00}, 2, 0);
    EXPECT_EQ(SW(r), 0x9000);
    ASSERT_FALSE(r.reponse.empty());
    EXPECT_EQ(r.reponse[0], 0x62);
    // The ADF by the start of its AID: its stored FCP.
    Octets apdu = {0x00, 0xA4, 0x04, 0x04, 7};
    apdu.insert(apdu.end(), AID.begin(), AID.begin() + 7);
    r = Cmd(apdu, 7, 0);
    EXPECT_EQ(SW(r), 0x9000);
    EXPECT_EQ(r.reponse, (Octets{0x62, 0x04, 0x82, 0x02, 0x78, 0x21}));
    // Its EF, built FCP: linear fixed, record length 2, two records.
    r = Cmd({0x00, 0xA4, 0x00, 0x04, 0x02, 0x6F, 0x3B}, 2, 0);
    EXPECT_EQ(SW(r), 0x9000);
    ASSERT_GE(r.reponse.size(), 9u);
    EXPECT_EQ(Octets(r.reponse.begin() + 2, r.reponse.begin() + 9),
              (Octets{0x82, 0x05, 0x02, 0x21, 0x00, 0x02, 0x02}));
}

TEST_F(CarteUICC, EssaisDesCodesEtCodeDesactive) {
    EXPECT_EQ(SW(Verify(0x01)), 0x63C3);
    EXPECT_EQ(SW(Verify(0x01, "0000")), 0x63C2);
    EXPECT_EQ(SW(Verify(0x01)), 0x63C2);
    // The disabled PIN2: 90 00 without data, its files readable without it.
    EXPECT_EQ(SW(Verify(0x81)), 0x9000);
    EXPECT_EQ(SW(Cmd({0x00, 0xA4, 0x04, 0x0C, 0x09, 0xA0, 0x00, 0x00, 0x00, 0x87, 0x10, 0x02, 0xFF, 0x33}, 9, -1)), 0x9000);
    EXPECT_EQ(SW(Cmd({0x00, 0xA4, 0x00, 0x0C, 0x02, 0x6F, 0x3B}, 2, -1)), 0x9000);
    EXPECT_EQ(SW(Cmd({0x00, 0xB2, 0x02, 0x04, 0x02}, 0, 2)), 0x9000);
    // The IMSI waits for PIN1.
    EXPECT_EQ(SW(Cmd({0x00, 0xA4, 0x00, 0x0C, 0x02, 0x6F, 0x07}, 2, -1)), 0x9000);
    EXPECT_EQ(SW(Cmd({0x00, 0xB0, 0x00, 0x00, 0x09}, 0, 9)), 0x6982);
    EXPECT_EQ(SW(Verify(0x01, "1234")), 0x9000);
    EXPECT_EQ(SW(Verify(0x01)), 0x9000);
    RETOUR r = Cmd({0x00, 0xB0, 0x00, 0x00, 0x09}, 0, 9);
    EXPECT_EQ(SW(r), 0x9000);
    EXPECT_EQ(r.reponse.size(), 9u);
    // Power off and on: the code is to be presented again.
    EXPECT_TRUE(MiseSousTensionSimul(1).ok);
    EXPECT_EQ(SW(Verify(0x01)), 0x63C3);
}

TEST_F(CarteUICC, LeModeSeGardeEtNeTouchePasLesAutresCartes) {
    // Encoded and read back, the mode stays; without it the image is that of before.
    std::vector<OCTET> avec, sans;
    EncodeSystemeFichiers(sf_, avec);
    SYSTEME_FICHIERS lu;
    std::size_t taille = 0;
    ASSERT_TRUE(DecodeSystemeFichiers(avec.data(), avec.size(), lu, taille));
    EXPECT_TRUE(lu.UICC);
    EXPECT_FALSE(lu.GSM);
    EXPECT_EQ(taille, avec.size());
    SYSTEME_FICHIERS ancien = sf_;
    ancien.UICC = false;
    EncodeSystemeFichiers(ancien, sans);
    EXPECT_EQ(avec.size(), sans.size() + 7);  // one extension entry of no bytes
    ASSERT_TRUE(DecodeSystemeFichiers(sans.data(), sans.size(), lu, taille));
    EXPECT_FALSE(lu.UICC);
    // Without the mode a disabled flag changes nothing: VERIFY gives the tries as before, and
    // class A0 is served.
    sf_.UICC = false;
    Ecrit();
    EXPECT_EQ(SW(Verify(0x81)), 0x63C3);
    EXPECT_NE(SW(Cmd({0xA0, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00}, 2, -1)), 0x6E00);
}

}  // namespace
