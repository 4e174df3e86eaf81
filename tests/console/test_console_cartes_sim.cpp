// SPDX-License-Identifier: GPL-3.0-or-later
// MAP on copies of the SIM and Calypso samples: the walk through quibo-console, the decoded
// tree in the trace and the saved mappings compared with the expected files.
#include <gtest/gtest.h>

#include <sstream>

#include "support/fixtures.h"

namespace {

std::vector<std::string> LignesSansDate(const std::string& texte) {
    std::vector<std::string> l;
    std::istringstream in(texte);
    std::string s;
    while (std::getline(in, s)) {
        if (!s.empty() && s.back() == '\r') s.pop_back();
        // The mapping's header carries the date and time of the run.
        if (s.find("Cartographie réalisée le") != std::string::npos ||
            s.find("Mapping made on") != std::string::npos)
            continue;
        l.push_back(s);
    }
    return l;
}

class MapCartesSim : public ::testing::Test {
  protected:
    // Runs quibo-console in a folder of its own, with the code lines on its standard input.
    int Lance(const std::string& carte, const std::string& mapping, const std::string& entree,
              std::string& sortie) {
        d_.EcritOctets(carte, LitOctets(DossierSources() + "data/samples/" + carte));
        d_.Ecrit("entree.txt", entree);
        const std::string cmd = "cd " + d_.Chemin() + " && HOME=" + d_.Chemin() +
                                " XDG_CONFIG_HOME=" + d_.Chemin() + " APPDATA= " +
                                DossierProgrammeBuild() + "quibo-console --lang FR -c \"MST FILE='" +
                                d_.Fichier(carte) + "'\" -c MAP --map " + d_.Fichier(mapping) +
                                " < " + d_.Fichier("entree.txt") + " 2>&1";
        return LanceCommande(cmd, sortie);
    }
    void Compare(const std::string& produit, const std::string& attendu) {
        const std::vector<std::string> p = LignesSansDate(LitFichier(d_.Fichier(produit)));
        const std::vector<std::string> a =
            LignesSansDate(LitFichier(DossierSources() + "tests/console/attendus/" + attendu));
        ASSERT_FALSE(a.empty()) << attendu;
        EXPECT_EQ(p.size(), a.size()) << attendu;
        for (std::size_t i = 0; i < std::min(p.size(), a.size()); ++i) {
            EXPECT_EQ(p[i], a[i]) << attendu << " line " << i + 1;
            if (p[i] != a[i]) break;
        }
    }
    DossierTemporaire d_;
};

TEST_F(MapCartesSim, SimAvecLeCodeDonneSurLEntree) {
    std::string sortie;
    ASSERT_EQ(Lance("SIM.SIM", "sim.txt", "1234\n\n", sortie), 0) << sortie;
    // The decoded tree goes to the trace.
    EXPECT_NE(sortie.find("7F20"), std::string::npos) << sortie;
    EXPECT_NE(sortie.find("208100000000001"), std::string::npos) << sortie;
    Compare("sim.txt", "SIM.txt");
    ASSERT_EQ(Lance("SIM.SIM", "sim.xml", "1234\n\n", sortie), 0) << sortie;
    Compare("sim.xml", "SIM.xml");
}

TEST_F(MapCartesSim, SimSansCodeLitCeQuiEstLibre) {
    std::string sortie;
    ASSERT_EQ(Lance("SIM.SIM", "sim.txt", "", sortie), 0) << sortie;
    const std::string m = LitFichier(d_.Fichier("sim.txt"));
    // The IMSI needs CHV1: its file is shown, its contents not read; the service names are.
    EXPECT_NE(m.find("6F07"), std::string::npos);
    EXPECT_EQ(m.find("208100000000001"), std::string::npos);
    EXPECT_NE(m.find("QUIBO"), std::string::npos);
}

TEST_F(MapCartesSim, UsimRepliDeLaClasseA0VersLADF) {
    std::string sortie;
    ASSERT_EQ(Lance("USIM.SIM", "usim.txt", "1234\n", sortie), 0) << sortie;
    // The walk says why it took the USIM path and what the codes allow.
    EXPECT_NE(sortie.find("La carte refuse les commandes GSM (classe A0)"), std::string::npos)
        << sortie;
    EXPECT_NE(sortie.find("Code vérifié ou désactivé : PIN2"), std::string::npos) << sortie;
    // ADF.USIM by its label, the IMSI with its operator, the services, the phone book.
    for (const char* l : {"*--     *** USIM QUIBO ***", "*--             IMSI : 208011234567890",
                          "*--             Réseau (MNC) : Orange",
                          "*--             Service disponible : 10 - Short Message Storage (SMS)",
                          "*--             Nom du fournisseur : QUIBO Mobile",
                          "*--             *** 4F3A - EF ADN ***", "*--                 Nom : Bureau"})
        EXPECT_NE(sortie.find(std::string("\n") + l + "\n"), std::string::npos) << l;
    Compare("usim.txt", "USIM.txt");
    ASSERT_EQ(Lance("USIM.SIM", "usim.xml", "1234\n", sortie), 0) << sortie;
    Compare("usim.xml", "USIM.xml");
}

TEST_F(MapCartesSim, UsimSansCodeLitCeQuiEstLibre) {
    std::string sortie;
    ASSERT_EQ(Lance("USIM.SIM", "usim.txt", "", sortie), 0) << sortie;
    const std::string m = LitFichier(d_.Fichier("usim.txt"));
    // The IMSI waits for PIN1: its file is shown, not read; the SPN and the services are.
    EXPECT_NE(m.find("6F07"), std::string::npos);
    EXPECT_EQ(m.find("208011234567890"), std::string::npos);
    EXPECT_NE(m.find("QUIBO Mobile"), std::string::npos);
    EXPECT_NE(m.find("Local Phone Book"), std::string::npos);
    EXPECT_NE(sortie.find("Essais restants du code PIN1 : 3"), std::string::npos) << sortie;
}

TEST_F(MapCartesSim, Calypso) {
    std::string sortie;
    ASSERT_EQ(Lance("CALYPSO.SIM", "calypso.txt", "", sortie), 0) << sortie;
    EXPECT_NE(sortie.find("DF Calypso"), std::string::npos) << sortie;
    Compare("calypso.txt", "CALYPSO.txt");
    ASSERT_EQ(Lance("CALYPSO.SIM", "calypso.xml", "", sortie), 0) << sortie;
    Compare("calypso.xml", "CALYPSO.xml");
}

}  // namespace
