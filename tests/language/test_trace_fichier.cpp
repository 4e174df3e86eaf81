// SPDX-License-Identifier: GPL-3.0-or-later
// The trace file follows the trace line by line while memory keeps only the last lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/configuration.h"
#include "model/fichiertrace.h"
#include "model/trace.h"
#include "support/fixtures.h"
#include "support/systeme_test.h"

namespace {

class TraceFichier : public SystemeTest {
  protected:
    void SetUp() override {
        SystemeTest::SetUp();
        ConfigurationModifiable()->REPERTOIRE = d_.Chemin();
        ConfigurationModifiable()->NUM_TRACE = 3;
        DefinitLignesTraceMax(4);
    }
    void TearDown() override {
        DefinitLignesTraceMax(LIGNES_TRACE_MAX_DEFAUT);
        SystemeTest::TearDown();
    }
    std::vector<std::string> LignesDuFichier() const {
        std::vector<std::string> r;
        const std::string t = LitFichier(CheminFichierTrace());
        for (std::size_t p = 0, q; (q = t.find("\r\n", p)) != std::string::npos; p = q + 2) {
            r.push_back(t.substr(p, q - p));
        }
        return r;
    }
    DossierTemporaire d_;
};

TEST_F(TraceFichier, ChaqueLigneDeCommandeAtteintLeFichierAussitot) {
    std::vector<std::string> attendues;
    for (int k = 0; k < 12; ++k) {
        const std::string ligne = "* ligne " + std::to_string(k);
        ASSERT_EQ(Execute(ligne), 0);
        attendues.push_back(ligne);
        EXPECT_EQ(LignesDuFichier(), attendues) << "after line " << k;
        EXPECT_LE(ListeTrace().size(), 4u);
    }
    // The zone's last lines are still there to be shown.
    EXPECT_EQ(ListeTrace().back(), "* ligne 11");
}

TEST_F(TraceFichier, UneLongueCommandeNeRetientPasTouteSaTrace) {
    // Lines of one command line beyond the bound go out before it ends.
    for (int k = 0; k < 10; ++k) AfficherTrace("*-- " + std::to_string(k));
    EXPECT_LE(ListeTrace().size(), 4u);
    EXPECT_EQ(LignesDuFichier().size(), 8u);
    FinLigneTrace();
    std::vector<std::string> attendues;
    for (int k = 0; k < 10; ++k) attendues.push_back("*-- " + std::to_string(k));
    EXPECT_EQ(LignesDuFichier(), attendues);
}

// The file is in Windows-1252, ASCII lines as they are, others converted (a character it
// has not becomes '?').
TEST_F(TraceFichier, LignesEnWindows1252) {
    const std::vector<std::pair<std::string, std::string>> cas = {
        {"*-- 90 00 tab\there", "*-- 90 00 tab\there"},
        {"*-- Clé numéro 1", "*-- Cl\xE9 num\xE9ro 1"},
        {"*-- 10 \xE2\x82\xAC", "*-- 10 \x80"},
        {"*-- \xE2\x86\x92 fin", "*-- ? fin"},
        {"", ""},
    };
    std::vector<std::string> attendues;
    for (const auto& [ligne, ecrite] : cas) {
        AfficherTrace(ligne);
        attendues.push_back(ecrite);
    }
    FinLigneTrace();
    EXPECT_EQ(LignesDuFichier(), attendues);
}

TEST_F(TraceFichier, FichierImpossibleLesLignesAttendent) {
    ConfigurationModifiable()->REPERTOIRE = d_.Chemin() + "/absent";
    for (int k = 0; k < 6; ++k) ASSERT_EQ(Execute("* attente " + std::to_string(k)), 0);
    // Nothing is lost while the file cannot be written, and nobody is told at every line.
    EXPECT_EQ(ListeTrace().size(), 6u);
    EXPECT_TRUE(hote_.Boites().empty());
    ConfigurationModifiable()->REPERTOIRE = d_.Chemin();
    ASSERT_EQ(Execute("* ensuite"), 0);
    const std::vector<std::string> lignes = LignesDuFichier();
    ASSERT_EQ(lignes.size(), 7u);
    EXPECT_EQ(lignes.front(), "* attente 0");
    EXPECT_EQ(lignes.back(), "* ensuite");
}

}  // namespace
