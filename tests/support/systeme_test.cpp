// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/systeme_test.h"

#include <stdlib.h>

#include <filesystem>

#include "language/interpreteur.h"
#include "language/macro.h"
#include "language/variables.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "cardaccess/lecteur.h"
#include "model/contextes.h"
#include "model/trace.h"
#include "support/fixtures.h"

// Several steps depend on order. The user folder is set before SmartCardList.txt is copied into
// it, and the language is set to EN before the catalogue is opened with it. Contexts 1 to 4 are
// opened before the variables are initialised.
void SystemeTest::SetUp() {
    char modele[] = "/tmp/quibo-utilisateur-XXXXXX";
    // If mkdtemp fails, the user folder falls back to /tmp, which TearDown then leaves in place.
    dossierUtilisateur_ = ::mkdtemp(modele) != nullptr ? modele : "/tmp";
    DefinitDossierUtilisateur(dossierUtilisateur_);
    std::error_code ec;
    // A copy error is swallowed through ec, and the user folder then has no SmartCardList.txt.
    std::filesystem::copy_file(DossierProgrammeBuild() + "SmartCardList.txt",
                               dossierUtilisateur_ + "/SmartCardList.txt", ec);
    *ConfigurationModifiable() = CONFIGURATION{};
    ConfigurationModifiable()->LANGUE = "EN";
    DefinitDossierProgramme(DossierProgrammeBuild());
    OuvrirCatalogueGeneral(DossierProgramme(), Configuration().LANGUE);
    SetCTX(1);
    for (int c = 1; c <= 4; ++c) OuvrirContexte(c);
    InitVariables();
    DefinitEchoActif(true);
    TParamAnalyseur& p = ParamAnalyseur();
    // Parser counters and states are reset so no block or error left by an earlier test carries
    // over.
    p.CptIf = p.CptElse = p.CptRepeat = p.CptUntil = p.CptErr = p.CptPile = 0;
    p.SynErrAnalyseur = 0;
    p.MacroATraiter = false;
    p.Execution = MacroPasAPas;
    VideListeTrace();
    hote_.Vide();
}

void SystemeTest::TearDown() {
    for (int c = 1; c <= 4; ++c) FermerContexte(c);
    FermerCatalogueGeneral();
    VideListeTrace();
    DefinitDossierUtilisateur("");
    std::error_code ec;
    if (dossierUtilisateur_ != "/tmp") std::filesystem::remove_all(dossierUtilisateur_, ec);
}

std::int32_t SystemeTest::Execute(const std::string& ligne, int ctx, std::int32_t numero) {
    std::int32_t status = 0;
    // colonne_ and saut_ are fixture members, so their values carry from one call to the next;
    // Analyse differs only in passing false.
    ExecuteLigne(ctx, ligne, true, status, colonne_, saut_, numero);
    return status;
}

std::int32_t SystemeTest::Analyse(const std::string& ligne, int ctx, std::int32_t numero) {
    std::int32_t status = 0;
    ExecuteLigne(ctx, ligne, false, status, colonne_, saut_, numero);
    return status;
}

// Returns the trace lines captured so far and clears the host's lists, so the next call sees only
// new lines.
std::vector<std::string> SystemeTest::Lignes() {
    auto l = hote_.Lignes();
    hote_.Vide();
    return l;
}
