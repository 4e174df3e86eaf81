// SPDX-License-Identifier: GPL-3.0-or-later
// A PC/SC service that goes away and comes back under a running console: the next power-up
// or command establishes a new context and finds the reader again by its name. The test runs
// a pcscd of its own (tests/pcsc/pcscd_prive.sh), so that restarting it disturbs no other
// test.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "model/catalogue.h"
#include "model/configuration.h"
#include "support/fixtures.h"
#include "support/processus_console.h"

namespace {

class RedemarragePCSC : public ::testing::Test {
  protected:
    void SetUp() override {
        ConfigurationModifiable()->LANGUE = "EN";
        DefinitDossierProgramme(DossierProgrammeBuild());
        OuvrirCatalogueGeneral(DossierProgramme(), Configuration().LANGUE);
        std::string sortie;
        const int code = LanceCommande(Script() + " demarre " + service_.Chemin() + " " +
                                           DossierProgrammeBuild() + " " + DossierSources() +
                                           "data/samples/ISO7816_4.SIM 2>&1",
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
        FermerCatalogueGeneral();
    }

    static std::string Script() { return DossierSources() + "tests/pcsc/pcscd_prive.sh"; }
    // "coupe": pcscd stopped; "redemarre": stopped and started again, the card back in the
    // reader.
    void Service(const char* action) {
        std::string sortie;
        ASSERT_EQ(
            LanceCommande(Script() + " " + action + " " + service_.Chemin() + " 2>&1", sortie), 0)
            << sortie << LitFichier(service_.Fichier("pcscd.log"));
    }
    static std::string Carte() { return "*-- " + Message(289) + " ISO7816_4"; }

    DossierTemporaire service_;
    DossierTemporaire session_;
    std::string socket_;
    bool demarre_ = false;
};

TEST_F(RedemarragePCSC, LaConsoleRetrouveLeLecteur) {
    ProcessusConsole p({"--lang", "EN", "--reader", "1=PCSC:0"}, session_.Chemin(),
                       {"PCSCLITE_CSOCK_NAME=" + socket_});
    ASSERT_TRUE(p.Lance());
    p.Ecrit("MST\n");
    ASSERT_TRUE(p.AttendLigne(Carte())) << p.Sortie() << p.Erreurs();

    // Restarted while the card is powered: a command gets through again.
    Service("redemarre");
    p.Ecrit("CMD #00A4000C023F00\n");
    ASSERT_TRUE(p.AttendLigne("*-- " + Message(113))) << p.Sortie();

    // Restarted while idle: the next power-up works.
    Service("redemarre");
    p.Ecrit("MST\n");
    ASSERT_TRUE(p.AttendLigne(Carte())) << p.Sortie();

    // A power-up while the service is away fails with its status; once it is back, the
    // next one works although the reader could not be opened meanwhile.
    Service("coupe");
    p.Ecrit("MST\n");
    ASSERT_TRUE(p.AttendLigne("*-- I/O= " + Message(596))) << p.Sortie();
    Service("redemarre");
    p.Ecrit("MST\n");
    ASSERT_TRUE(p.AttendLigne(Carte())) << p.Sortie();

    p.FermeEntree();
    EXPECT_EQ(p.AttendFin(), 0) << p.Erreurs();
    EXPECT_EQ(p.Sortie().find(Message(285)), std::string::npos) << p.Sortie();
}

}  // namespace
