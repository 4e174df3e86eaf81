// SPDX-License-Identifier: GPL-3.0-or-later
// --capture in quibo-console: a sample card is walked and captured, the capture is walked in
// turn and its mapping must be the card's; codes typed during the walk never reach the file;
// the card in use is never replaced; a failed write keeps the old file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "exploration/capture.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "support/fixtures.h"

namespace {

class ConsoleCapture : public ::testing::Test {
  protected:
    void SetUp() override {
        ConfigurationModifiable()->LANGUE = "EN";
        DefinitDossierProgramme(DossierProgrammeBuild());
        OuvrirCatalogueGeneral(DossierProgramme(), Configuration().LANGUE);
    }
    void TearDown() override { FermerCatalogueGeneral(); }

    // A copy of a sample: running the console rewrites it.
    std::string Copie(const std::string& nom, const std::string& copie) {
        d_.EcritOctets(copie, LitOctets(DossierSources() + "data/samples/" + nom));
        return d_.Fichier(copie);
    }
    int Lance(const std::string& arguments, std::string& sortie, const std::string& entree = "",
              const std::string& avant = "") {
        d_.Ecrit("entree", entree);
        const std::string cmd = avant + "HOME=" + d_.Chemin() + " XDG_CONFIG_HOME=" + d_.Chemin() +
                                " " + DossierProgrammeBuild() + "quibo-console --lang EN " +
                                arguments + " < " + d_.Fichier("entree") + " 2>" +
                                d_.Fichier("erreurs");
        return LanceCommande(cmd, sortie);
    }
    std::string Erreurs() { return LitFichier(d_.Fichier("erreurs")); }
    static std::string SansDate(std::string s) {
        const std::string marque = "Mapping made on ";
        const std::size_t p = s.find(marque);
        if (p == std::string::npos) return s;
        const std::size_t fin = s.find('\n', p);
        return s.erase(p + marque.size(), fin - p - marque.size());
    }
    static bool Contient(const std::vector<OCTET>& octets, const std::vector<OCTET>& motif) {
        return std::search(octets.begin(), octets.end(), motif.begin(), motif.end()) !=
               octets.end();
    }

    DossierTemporaire d_;
};

TEST_F(ConsoleCapture, LaCaptureSeCartographieCommeLaCarte) {
    struct CAS {
        const char* carte;
        const char* ligneTrace;  // a line the walk of the capture prints too
    };
    const CAS cas[] = {
        {"EMV", "*--     *** 1PAY.SYS.DDF01 ***"},
        {"EMV_SANS_CONTACT", "*--     *** 2PAY.SYS.DDF01 ***"},
        {"SIM", "*--     *** 2FE2 - EF ICCID (ICC identification) ***"},
        {"CALYPSO", "*--     *** 1TIC.ICA ***"},
        {"IAS_ECC", "*--     *** EF.DIR ***"},
        {"USIM", ""},
    };
    for (const CAS& k : cas) {
        for (const std::string ext : {"xml", "txt"}) {
            SCOPED_TRACE(std::string(k.carte) + " " + ext);
            const std::string carte = Copie(std::string(k.carte) + ".SIM", "carte.SIM");
            const std::string capture = d_.Fichier("capture.SIM");
            std::filesystem::remove(capture);
            std::string sortie;
            ASSERT_EQ(Lance("-c \"MST FILE='" + carte + "'\" -c MAP --map " +
                                d_.Fichier("carte." + ext) + " --capture " + capture,
                            sortie),
                      0)
                << sortie << Erreurs();
            EXPECT_NE(sortie.find("*-- " + Message(MSG_CAPTURE_ECRITE) + " " + capture),
                      std::string::npos)
                << sortie;
            std::string rejeu;
            ASSERT_EQ(Lance("-c \"MST FILE='" + capture + "'\" -c MAP --map " +
                                d_.Fichier("capture." + ext),
                            rejeu),
                      0)
                << rejeu << Erreurs();
            const std::string attendu = LitFichier(d_.Fichier("carte." + ext));
            ASSERT_GT(attendu.size(), 200u);
            EXPECT_EQ(SansDate(LitFichier(d_.Fichier("capture." + ext))), SansDate(attendu));
            if (*k.ligneTrace != '\0') {
                EXPECT_NE(rejeu.find(std::string("\n") + k.ligneTrace + "\n"), std::string::npos)
                    << rejeu;
            }
            // The header tells a capture without a code.
            const std::vector<OCTET> octets = LitOctets(capture);
            ASSERT_GE(octets.size(), 16u);
            EXPECT_EQ(octets[13], ENTETE_CAPTURE_1);
            EXPECT_EQ(octets[14], ENTETE_CAPTURE_2);
            EXPECT_EQ(octets[15], 0);
        }
    }
}

// CHV1 typed during the walk opens the protected files: their data is captured, the code not.
TEST_F(ConsoleCapture, LeCodeTapeNEstPasCapture) {
    const std::string carte = Copie("SIM.SIM", "sim.SIM");
    const std::string capture = d_.Fichier("capture.SIM");
    std::string sortie;
    ASSERT_EQ(Lance("-c \"MST FILE='" + carte + "'\" -c MAP --capture " + capture, sortie,
                    "1234\n5678\n"),
              0)
        << sortie << Erreurs();
    const std::vector<OCTET> octets = LitOctets(capture);
    // The IMSI, readable only after CHV1, is in the capture...
    EXPECT_TRUE(Contient(octets, {0x08, 0x29, 0x80, 0x01, 0x00, 0x00, 0x00, 0x00, 0x10}));
    // ...the codes are not, neither as typed nor padded as sent.
    for (const std::vector<OCTET>& code :
         {std::vector<OCTET>{'1', '2', '3', '4'}, std::vector<OCTET>{'5', '6', '7', '8'}}) {
        EXPECT_FALSE(Contient(octets, code));
    }
    // The card itself holds them: the search would have found them.
    EXPECT_TRUE(Contient(LitOctets(carte), {'1', '2', '3', '4'}));

    // Without a code, the capture refuses VERIFY as a card without that code does, and the
    // protected file answers 98 04; with --pin, VERIFY CHV1 succeeds.
    struct CAS {
        const char* pin;
        const char* verify;  // the SW line expected after VERIFY
    };
    const CAS cas[] = {{"", "98 02"}, {"1234", "90 00"}};
    for (const CAS& k : cas) {
        SCOPED_TRACE(k.pin);
        const std::string carte2 = Copie("SIM.SIM", "sim2.SIM");
        const std::string cap2 = d_.Fichier("cap2.SIM");
        std::string s;
        ASSERT_EQ(Lance("-c \"MST FILE='" + carte2 + "'\" -c MAP --capture " + cap2 +
                            (*k.pin ? std::string(" --pin ") + k.pin : std::string()),
                        s),
                  0)
            << s << Erreurs();
        EXPECT_EQ(LitOctets(cap2)[15], *k.pin ? 1 : 0);
        std::string r;
        ASSERT_EQ(Lance("--trace-io -c \"MST FILE='" + cap2 + "'\" -c \"CMD #A0A40000027F20\" "
                        "-c \"CMD #A0A40000026F07\" -c \"CMD #A0B0000009\" "
                        "-c \"CMD #A02000010831323334FFFFFFFF\"",
                        r),
                  0)
            << r << Erreurs();
        EXPECT_NE(r.find("98 04"), std::string::npos) << r;
        EXPECT_NE(r.find(k.verify), std::string::npos) << r;
    }
}

TEST_F(ConsoleCapture, RefusDeRemplacerLaCarteChargee) {
    const std::string carte = Copie("EMV.SIM", "emv.SIM");
    std::string sortie;
    // The file the card was loaded from, named as it is or by another path.
    for (const std::string& cible : {carte, d_.Chemin() + "/./emv.SIM"}) {
        SCOPED_TRACE(cible);
        EXPECT_EQ(Lance("-c \"MST FILE='" + carte + "'\" -c MAP --capture " + cible, sortie), 1);
        EXPECT_NE(Erreurs().find(Message(MSG_CAPTURE_CARTE_CHARGEE)), std::string::npos)
            << Erreurs();
        const std::vector<OCTET> octets = LitOctets(carte);
        ASSERT_GE(octets.size(), 16u);
        EXPECT_NE(octets[14], ENTETE_CAPTURE_2);  // still the card, not a capture
    }
    // Nothing walked: nothing to capture.
    EXPECT_EQ(Lance("-c \"MST FILE='" + carte + "'\" --capture " + d_.Fichier("x.SIM"), sortie), 1);
    EXPECT_NE(Erreurs().find(Message(MSG_CAPTURE_SANS_EXPLORATION)), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(d_.Fichier("x.SIM")));
    // A walk, then another card loaded: the walk described the card that went.
    const std::string autre = Copie("CALYPSO.SIM", "calypso.SIM");
    EXPECT_EQ(Lance("-c \"MST FILE='" + carte + "'\" -c MAP -c \"MST FILE='" + autre +
                        "'\" --capture " + d_.Fichier("x.SIM"),
                    sortie),
              1);
    EXPECT_NE(Erreurs().find(Message(MSG_CAPTURE_SANS_EXPLORATION)), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(d_.Fichier("x.SIM")));
    // Options refused before anything runs.
    EXPECT_EQ(Lance("--capture " + d_.Fichier("x.txt"), sortie), 2);
    EXPECT_EQ(Lance("--capture " + d_.Fichier("x.SIM") + " --pin 123456789", sortie), 2);
    EXPECT_EQ(Lance("--capture " + d_.Fichier("x.SIM") + " --pin #12G4", sortie), 2);
}

// A write that fails (the file size limit here) leaves the old capture whole and no temporary.
TEST_F(ConsoleCapture, EcritureRateeGardeLAncienFichier) {
    const std::string carte = Copie("EMV_SANS_CONTACT.SIM", "ppse.SIM");
    ASSERT_LT(LitOctets(carte).size(), 1024u);
    const std::string capture = d_.Fichier("ancienne.SIM");
    const std::vector<OCTET> ancien(3000, 0x5A);
    d_.EcritOctets("ancienne.SIM", ancien);
    std::string sortie;
    // A first run makes the configuration, which the limit would not let be written.
    ASSERT_EQ(Lance("", sortie), 0) << sortie << Erreurs();
    EXPECT_EQ(Lance("-c \"MST FILE='" + carte + "'\" -c MAP --capture " + capture, sortie, "",
                    "trap '' XFSZ; prlimit --fsize=1024 env "),
              1)
        << sortie << Erreurs();
    EXPECT_NE(Erreurs().find(Message(MSG_CAPTURE_ECRITURE)), std::string::npos) << Erreurs();
    EXPECT_EQ(LitOctets(capture), ancien);
    for (const auto& e : std::filesystem::directory_iterator(d_.Chemin())) {
        EXPECT_EQ(e.path().filename().string().find("ancienne.SIM.quibo-"), std::string::npos)
            << e.path();
    }
}

}  // namespace
