// SPDX-License-Identifier: GPL-3.0-or-later
// MAP through PC/SC: quibo-vcard serves the EMV sample in a private pcscd, quibo-console walks
// it on "--reader 1=PCSC:0" and saves the same mapping as the simulated card gives.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "model/catalogue.h"
#include "model/configuration.h"
#include "support/fixtures.h"

namespace {

// Checks that mapping the EMV sample through a real PC/SC path gives the same file as mapping a
// simulated copy of that sample. SetUp starts a private pcscd serving one copy of the sample and
// reads back the socket name that the console needs to reach it. TearDown stops that service, but
// only once SetUp has got that far.
class MapPCSC : public ::testing::Test {
  protected:
    void SetUp() override {
        ConfigurationModifiable()->LANGUE = "EN";
        DefinitDossierProgramme(DossierProgrammeBuild());
        // The served card and the simulated card each get their own copy of the sample.
        d_.EcritOctets("servie.SIM", LitOctets(DossierSources() + "data/samples/EMV.SIM"));
        d_.EcritOctets("simulee.SIM", LitOctets(DossierSources() + "data/samples/EMV.SIM"));
        std::string sortie;
        const int code =
            LanceCommande(Script() + " demarre " + service_.Chemin() + " " +
                              DossierProgrammeBuild() + " " + d_.Fichier("servie.SIM") + " 2>&1",
                          sortie);
        // A return of 77 from the script skips the test instead of failing it. Any other non-zero
        // code fails the test and shows the pcscd log.
        if (code == 77) GTEST_SKIP() << sortie;
        ASSERT_EQ(code, 0) << sortie << LitFichier(service_.Fichier("pcscd.log"));
        // The first word the script prints is the socket name, which Console passes as
        // PCSCLITE_CSOCK_NAME.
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
        // HOME and XDG_CONFIG_HOME both point into d_, so the console reads and writes its
        // configuration there. Its input is empty, so it exits after its -c commands.
        const std::string cmd = "HOME=" + d_.Chemin() + " XDG_CONFIG_HOME=" + d_.Chemin() +
                                " PCSCLITE_CSOCK_NAME=" + socket_ + " " + DossierProgrammeBuild() +
                                "quibo-console --lang EN " + arguments + " </dev/null 2>&1";
        return LanceCommande(cmd, sortie);
    }
    // The mapping without its date line.
    static std::string SansDate(std::string s) {
        const std::size_t p = s.find("Mapping made on ");
        if (p == std::string::npos) return s;
        // Erases up to the newline and keeps it, so "a\nMapping made on X\nb" becomes "a\n\nb".
        // Without a newline, the erase runs to the end of the string.
        return s.erase(p, s.find('\n', p) - p);
    }

    DossierTemporaire service_;
    DossierTemporaire d_;
    std::string socket_;
    bool demarre_ = false;
};

TEST_F(MapPCSC, MemeCartographieQueLaCarteSimulee) {
    for (const char* ext : {"xml", "txt"}) {
        SCOPED_TRACE(ext);
        const std::string lecteur = d_.Fichier(std::string("lecteur.") + ext);
        const std::string simule = d_.Fichier(std::string("simule.") + ext);
        std::string sortie;
        ASSERT_EQ(Console("--reader 1=PCSC:0 -c MST -c MAP --map " + lecteur, sortie), 0) << sortie;
        EXPECT_NE(sortie.find("*--     *** 1PAY.SYS.DDF01 ***"), std::string::npos) << sortie;
        ASSERT_EQ(
            Console("-c \"MST FILE='" + d_.Fichier("simulee.SIM") + "'\" -c MAP --map " + simule,
                    sortie),
            0)
            << sortie;
        const std::string a = SansDate(LitFichier(lecteur));
        // Stops two empty or truncated mappings from passing the equality check.
        EXPECT_GT(a.size(), 1000u);
        EXPECT_EQ(a, SansDate(LitFichier(simule)));
    }
}

}  // namespace
