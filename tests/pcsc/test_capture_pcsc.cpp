// SPDX-License-Identifier: GPL-3.0-or-later
// --capture through PC/SC: quibo-vcard serves the EMV sample in a private pcscd, quibo-console
// walks and captures it on "--reader 1=PCSC:0"; the capture is the one the file gives, and the
// file being served is never replaced.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "exploration/capture.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "support/fixtures.h"

namespace {

class CapturePCSC : public ::testing::Test {
  protected:
    void SetUp() override {
        ConfigurationModifiable()->LANGUE = "EN";
        DefinitDossierProgramme(DossierProgrammeBuild());
        d_.EcritOctets("servie.SIM", LitOctets(DossierSources() + "data/samples/EMV.SIM"));
        d_.EcritOctets("simulee.SIM", LitOctets(DossierSources() + "data/samples/EMV.SIM"));
        std::string sortie;
        const int code =
            LanceCommande(Script() + " demarre " + service_.Chemin() + " " +
                              DossierProgrammeBuild() + " " + d_.Fichier("servie.SIM") + " 2>&1",
                          sortie);
        if (code == 77) GTEST_SKIP() << sortie;
        ASSERT_EQ(code, 0) << sortie << LitFichier(service_.Fichier("pcscd.log"));
        std::istringstream(sortie) >> socket_;
        demarre_ = true;
    }
    void TearDown() override {
        if (demarre_) {
            std::string sortie;
            LanceCommande(Script() + " arrete " + service_.Chemin() + " 2>&1", sortie);
        }
    }
    static std::string Script() { return DossierSources() + "tests/pcsc/pcscd_prive.sh"; }

    int Console(const std::string& arguments, std::string& sortie) {
        const std::string cmd = "HOME=" + d_.Chemin() + " XDG_CONFIG_HOME=" + d_.Chemin() +
                                " PCSCLITE_CSOCK_NAME=" + socket_ + " " + DossierProgrammeBuild() +
                                "quibo-console --lang EN " + arguments + " </dev/null 2>&1";
        return LanceCommande(cmd, sortie);
    }

    DossierTemporaire service_;
    DossierTemporaire d_;
    std::string socket_;
    bool demarre_ = false;
};

TEST_F(CapturePCSC, MemeCaptureQueDepuisLeFichier) {
    OuvrirCatalogueGeneral(DossierProgramme(), Configuration().LANGUE);
    const std::string lecteur = d_.Fichier("lecteur.SIM");
    const std::string fichier = d_.Fichier("fichier.SIM");
    std::string sortie;
    ASSERT_EQ(Console("--reader 1=PCSC:0 -c MST -c MAP --capture " + lecteur, sortie), 0) << sortie;
    EXPECT_NE(sortie.find("*--     *** 1PAY.SYS.DDF01 ***"), std::string::npos) << sortie;
    ASSERT_EQ(Console("-c \"MST FILE='" + d_.Fichier("simulee.SIM") + "'\" -c MAP --capture " +
                          fichier,
                      sortie),
              0)
        << sortie;
    const std::vector<OCTET> parLecteur = LitOctets(lecteur);
    EXPECT_GT(parLecteur.size(), 1000u);
    // Same answer to reset, same answers, same card type: byte for byte.
    EXPECT_EQ(parLecteur, LitOctets(fichier));

    // The file quibo-vcard serves (its own copy in the service's folder) is not replaced,
    // whatever the path says.
    const std::string servie = service_.Fichier("carte.SIM");
    for (const std::string& cible : {servie, service_.Chemin() + "/./carte.SIM"}) {
        SCOPED_TRACE(cible);
        EXPECT_EQ(Console("--reader 1=PCSC:0 -c MST -c MAP --capture " + cible, sortie), 1)
            << sortie;
        EXPECT_NE(sortie.find(Message(MSG_CAPTURE_CARTE_SERVIE)), std::string::npos) << sortie;
        const std::vector<OCTET> octets = LitOctets(servie);
        ASSERT_GT(octets.size(), 16u);
        EXPECT_NE(octets[14], ENTETE_CAPTURE_2);
    }
    FermerCatalogueGeneral();
}

}  // namespace
