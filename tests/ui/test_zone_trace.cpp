// SPDX-License-Identifier: GPL-3.0-or-later
// The trace zone keeps the last lines only, while the trace file gets every one.
#include <QPlainTextEdit>

#include "fenetre_test.h"
#include "model/configuration.h"
#include "model/fichiertrace.h"
#include "model/trace.h"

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
    auto* zone = Enfant<QPlainTextEdit>("MemoZoneTrace");
    ASSERT_NE(zone, nullptr);
    ASSERT_TRUE(Attend([&] { return zone->toPlainText().endsWith("* ligne 19"); }));
    EXPECT_LE(zone->blockCount(), 6);
    EXPECT_FALSE(zone->toPlainText().contains("* ligne 13"));
    const std::string fichier = LitFichier(CheminFichierTrace());
    for (int k = 0; k < 20; ++k) {
        EXPECT_NE(fichier.find("* ligne " + std::to_string(k) + "\r\n"), std::string::npos) << k;
    }
}

}  // namespace
