// SPDX-License-Identifier: GPL-3.0-or-later
// The trace zone keeps the last lines only, while the trace file gets every one.

#include "fenetre_test.h"
#include "language/macro.h"
#include "model/configuration.h"
#include "model/fichiertrace.h"
#include "model/trace.h"
#include "ui/zonetrace.h"

namespace {

class ZoneTrace : public FenetreTest {
  protected:
    void SetUp() override {
        DefinitLignesTraceMax(6);
        FenetreTest::SetUp();
    }
    void TearDown() override {
        FenetreTest::TearDown();
        DefinitLignesTraceMax(LIGNES_TRACE_MAX_DEFAUT);
    }
};

TEST_F(ZoneTrace, GardeLesDernieresLignesLeFichierToutes) {
    for (int k = 0; k < 20; ++k) Tape(QString("* ligne %1").arg(k));
    auto* zone = Enfant<TZoneTrace>("MemoZoneTrace");
    ASSERT_NE(zone, nullptr);
    ASSERT_TRUE(Attend([&] { return zone->Texte().endsWith("* ligne 19"); }));
    EXPECT_LE(zone->NbLignes(), 6u);
    EXPECT_FALSE(zone->Texte().contains("* ligne 13"));
    const std::string fichier = LitFichier(CheminFichierTrace());
    for (int k = 0; k < 20; ++k) {
        EXPECT_NE(fichier.find("* ligne " + std::to_string(k) + "\r\n"), std::string::npos) << k;
    }
}

// The macro thread floods the window while the UI thread waits for the macro's end (as a -c
// line does): the lines on their way to the zone never exceed the bound, the zone shows the
// last lines, the trace file holds them all.
TEST_F(ZoneTrace, FlotDeMacroSansBoucleUI) {
    constexpr int N = 3000;
    std::string macro;
    for (int k = 0; k < N; ++k) macro += "* flot " + std::to_string(k) + "\n";
    travail_.Ecrit("flot.MAC", macro);
    ParamAnalyseur().Execution = MacroExec;
    f_->ExecuteLigneSaisie(QString::fromStdString(LigneMacro(travail_.Fichier("flot.MAC"))));
    AttendFinMacro();
    EXPECT_LE(f_->HoteFenetre().LignesEnAttente(), 2 * LignesTraceMax());

    auto* zone = Enfant<TZoneTrace>("MemoZoneTrace");
    ASSERT_NE(zone, nullptr);
    const QString derniere = QString("* flot %1").arg(N - 1);
    // The macro's closing line follows the last one.
    ASSERT_TRUE(Attend([&] { return zone->Texte().contains(derniere + "\n*-- "); }))
        << zone->Texte().toStdString();
    EXPECT_LE(zone->NbLignes(), 6u);
    const std::string fichier = LitFichier(CheminFichierTrace());
    for (int k = 0; k < N; ++k) {
        ASSERT_NE(fichier.find("* flot " + std::to_string(k) + "\r\n"), std::string::npos) << k;
    }
}

}  // namespace
