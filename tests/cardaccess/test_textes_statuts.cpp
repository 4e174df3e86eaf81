// SPDX-License-Identifier: GPL-3.0-or-later
// Every status a reader driver or the core can report is shown with a text of the catalogue,
// in both languages, never with the catalogue's "Msg N°" stand-in.
#include <gtest/gtest.h>
#include <winscard.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "cardaccess/entreessorties.h"
#include "cardaccess/pcsc.h"
#include "cardaccess/pilotes_serie.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "model/statuts.h"
#include "support/fixtures.h"

namespace {

// status -> where it comes from, for the failure message.
using Origines = std::map<std::int32_t, std::string>;

void Ajoute(Origines& o, std::int32_t status, const std::string& origine) {
    if (status != 0) o.emplace(status, origine);
}

Origines StatutsDesPilotes() {
    Origines o;
    for (int s = 0; s < 256; ++s) {
        const auto S = static_cast<OCTET>(s);
        const std::string octet = " byte " + std::to_string(s);
        Ajoute(o, StatutTLP224(S), "TLP224" + octet);
        Ajoute(o, StatutGCR200(S), "GCR200" + octet);
        Ajoute(o, StatutTLP124(S, 0), "TLP124" + octet);
        Ajoute(o, StatutCCETT(S), "CCETT" + octet);
        Ajoute(o, StatutSCR110(S), "SCR110" + octet);
        Ajoute(o, StatutLECAM(S), "LECAM" + octet);
        for (int sw2 = 0; sw2 < 256; ++sw2) {
            Ajoute(o, StatutPE112(S, static_cast<OCTET>(sw2), 0),
                   "PE112 " + std::to_string(s) + "/" + std::to_string(sw2));
        }
    }
    // Every WinSCard result pcsc-lite defines, and a few it does not.
    for (long r = static_cast<long>(SCARD_F_INTERNAL_ERROR); r <= 0x80100070L; ++r) {
        Ajoute(o, TraduitEtatPCSC(r), "PC/SC result " + std::to_string(r));
    }
    for (long r : {0x8010006AL, 0x8010006FL, 87L, 1L, -1L, 0x80100100L}) {
        Ajoute(o, TraduitEtatPCSC(r), "PC/SC result " + std::to_string(r));
    }
    for (int e = 1; e < 134; ++e) Ajoute(o, StatutErreurSysteme(e), "errno " + std::to_string(e));
    // What the serial line and the drivers report on their own: no port, a silent reader, a
    // command longer than the framing.
    for (std::int32_t s : {ST_PAS_DE_REPONSE, ST_PORT_INTROUVABLE, ST_PORT_REFUSE, ST_ERREUR_LIGNE,
                           ST_COMMANDE_TROP_LONGUE, std::int32_t{384}}) {
        Ajoute(o, s, "serial line");
    }
    return o;
}

// The status numbers the core's sources name or set: the ST_ constants and the numbers put
// in a status variable.
Origines StatutsDesSources() {
    namespace fs = std::filesystem;
    const std::regex constante(R"(constexpr\s+std::int32_t\s+(ST_\w+)\s*=\s*(-?\d+)\s*;)");
    const std::regex affectation(
        R"(\b(STATUS|status|l\.status|st|SynErrAnalyseur|STATUT)\s*=\s*(-?\d+)\s*;)");
    Origines o;
    for (const auto& e : fs::recursive_directory_iterator(DossierSources() + "src")) {
        const std::string ext = e.path().extension().string();
        if (ext != ".h" && ext != ".cpp") continue;
        // The windows show no status of their own.
        if (e.path().string().find("/src/ui/") != std::string::npos) continue;
        std::ifstream f(e.path());
        std::stringstream texte;
        texte << f.rdbuf();
        const std::string s = texte.str();
        const std::string nom = e.path().filename().string();
        for (std::sregex_iterator i(s.begin(), s.end(), constante), fin; i != fin; ++i) {
            Ajoute(o, std::stoi((*i)[2]), nom + ": " + (*i)[1].str());
        }
        for (std::sregex_iterator i(s.begin(), s.end(), affectation), fin; i != fin; ++i) {
            Ajoute(o, std::stoi((*i)[2]), nom + ": " + (*i)[0].str());
        }
    }
    return o;
}

class TextesStatuts : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        langue_ = Configuration().LANGUE;
        ConfigurationModifiable()->LANGUE = GetParam();
        DefinitDossierProgramme(DossierProgrammeBuild());
        ASSERT_TRUE(OuvrirCatalogueGeneral(DossierProgramme(), Configuration().LANGUE));
    }
    void TearDown() override {
        FermerCatalogueGeneral();
        ConfigurationModifiable()->LANGUE = langue_;
    }

    static void VerifieTextes(const Origines& statuts) {
        for (const auto& [status, origine] : statuts) {
            const std::string t = Message(status);
            EXPECT_EQ(t.rfind("Msg N", 0), std::string::npos)
                << "status " << status << " (" << origine << ") has no text";
            EXPECT_FALSE(t.empty()) << "status " << status << " (" << origine << ")";
        }
    }

    std::string langue_;
};

TEST_P(TextesStatuts, StatutsDesPilotes) {
    const Origines o = StatutsDesPilotes();
    // The walk found the tables: each driver maps some bytes to statuses of its own.
    ASSERT_GT(o.size(), 20u);
    VerifieTextes(o);
}

TEST_P(TextesStatuts, StatutsDuNoyau) {
    const Origines o = StatutsDesSources();
    ASSERT_TRUE(o.count(ST_PAS_DE_REPONSE)) << "the scan of the sources found nothing";
    VerifieTextes(o);
}

// -1 has its own text, the same wherever a status is shown.
TEST_P(TextesStatuts, PasDeReponse) {
    EXPECT_EQ(Message(ST_PAS_DE_REPONSE), Message(MSG_PAS_DE_REPONSE));
}

INSTANTIATE_TEST_SUITE_P(Langues, TextesStatuts, ::testing::Values("FR", "EN"));

}  // namespace
