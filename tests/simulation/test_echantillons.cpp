// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>

#include "cardaccess/lecteur.h"
#include "model/configuration.h"
#include "outils_simul.h"
#include "support/fixtures.h"

namespace {

// The sample cards of data/samples, worked on copies.
TEST(Echantillons, ChaqueCarteRepondEtSeLit) {
    *ConfigurationModifiable() = CONFIGURATION{};
    OuvrirContexte(1);
    DossierTemporaire d;
    struct CAS {
        const char* fichier;
        OCTET type;
        std::vector<OCTET> debutATR;
    };
    const std::vector<CAS> cas = {
        {"ISO7816_4.SIM",
         ISO78164,
         {0x3F, 0xE9, 0x25, 0x08, 0x01, 0x80, 0x12, 0x02, 0x50, 0x31, 0xD8, 0x82, 0x90, 0x00}},
        {"EMV.SIM", EMV, {0x3B, 0x6E}},
        {"IAS_ECC.SIM", IAS, {0x3B, 0xFF}},
        {"SIM.SIM", SIM, {0x3B, 0x3F}},
        {"CALYPSO.SIM", CALYPSO, {0x3B, 0x8F}},
    };
    for (const CAS& c : cas) {
        SCOPED_TRACE(c.fichier);
        const std::string source = DossierSources() + "data/samples/" + c.fichier;
        std::vector<unsigned char> original = LitOctets(source);
        ASSERT_GT(original.size(), 16u);
        EXPECT_EQ(original[0], c.type);
        EXPECT_EQ(original[9], 0);  // delivered unpowered
        d.EcritOctets(c.fichier, original);
        Contexte(1)->SIMUL = true;
        Contexte(1)->NOMSIMUL = d.Fichier(c.fichier);

        RETOUR r = MiseSousTensionSimul(1);
        ASSERT_TRUE(r.ok);
        ASSERT_GE(r.reponse.size(), c.debutATR.size());
        EXPECT_TRUE(std::equal(c.debutATR.begin(), c.debutATR.end(), r.reponse.begin()));
        r = Envoie(1, OP_ISO_IN, {0x00, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00}, 2, -1);
        EXPECT_EQ(r.reponse, (std::vector<OCTET>{0x90, 0x00}));
        r = Envoie(1, OP_ISO_IN, {0x00, 0xC3, 0x00, 0x00, 0x00}, 0, -1);
        EXPECT_EQ(r.reponse, (std::vector<OCTET>{0x6D, 0x00}));
        // With Le sent after the data, SELECT gives the MF's control information.
        ConfigurationModifiable()->C_Lecteur7816_3_Full = true;
        r = Envoie(1, OP_GENERIQUE, {0x00, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00, 0x00}, 2, 0);
        EXPECT_EQ(r.sw1, 0x90);
        EXPECT_EQ(r.reponse[0], 0x6F);
        ConfigurationModifiable()->C_Lecteur7816_3_Full = false;
    }
    FermerContexte(1);
}

TEST(Echantillons, CarteISOFichiersDeDemonstration) {
    *ConfigurationModifiable() = CONFIGURATION{};
    ConfigurationModifiable()->C_Lecteur7816_3_Full = true;
    OuvrirContexte(1);
    DossierTemporaire d;
    d.EcritOctets("iso.SIM", LitOctets(DossierSources() + "data/samples/ISO7816_4.SIM"));
    Contexte(1)->SIMUL = true;
    Contexte(1)->NOMSIMUL = d.Fichier("iso.SIM");
    ASSERT_TRUE(MiseSousTensionSimul(1).ok);
    RETOUR r = Envoie(
        1, OP_GENERIQUE,
        {0x00, 0xA4, 0x04, 0x0C, 0x0A, 0xD2, 0x50, 0x00, 0x00, 0x51, 0x55, 0x49, 0x42, 0x4F, 0x01},
        10, -1);
    EXPECT_EQ(r.sw1, 0x90);
    r = Envoie(1, OP_ISO_OUT, {0x00, 0xB0, 0x81, 0x00, 0x07}, 0, 7);
    EXPECT_EQ(std::string(r.reponse.begin(), r.reponse.end() - 2), "Bonjour");
    r = Envoie(1, OP_ISO_OUT, {0x00, 0xB2, 0x02, 0x14, 0x10}, 0, 0x10);
    EXPECT_EQ(std::string(r.reponse.begin(), r.reponse.end() - 2), "Enregistrement 2");
    r = Envoie(1, OP_ISO_OUT, {0x00, 0xB0, 0x83, 0x00, 0x07}, 0, 7);
    EXPECT_EQ(r.sw1, 0x69);
    r = Envoie(1, OP_ISO_IN, {0x00, 0x20, 0x00, 0x01, 0x04, '1', '2', '3', '4'}, 4, -1);
    EXPECT_EQ(r.sw1, 0x90);
    r = Envoie(1, OP_ISO_OUT, {0x00, 0xB0, 0x83, 0x00, 0x07}, 0, 7);
    EXPECT_EQ(std::string(r.reponse.begin(), r.reponse.end() - 2), "Donnees");
    FermerContexte(1);
}

}  // namespace
