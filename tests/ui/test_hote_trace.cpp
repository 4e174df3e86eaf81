// SPDX-License-Identifier: GPL-3.0-or-later
// The host's pending trace lines stay within the trace bound while another thread floods it
// and the UI thread runs no event; once events run, the zone gets the lines it would keep.
#include <gtest/gtest.h>

#include <QStringList>
#include <string>
#include <thread>

#include "fenetre_test.h"
#include "model/trace.h"
#include "ui/hoteqt.h"

namespace {

struct CasFlot {
    const char* nom;
    int lignes;
    int effaceApres;  // lines sent before the zone is cleared; -1: never
    std::size_t max;
};

class HoteFlot : public ::testing::TestWithParam<CasFlot> {
  protected:
    void TearDown() override { DefinitLignesTraceMax(LIGNES_TRACE_MAX_DEFAUT); }
};

TEST_P(HoteFlot, FileBorneeEtDernieresLignesMontrees) {
    const CasFlot c = GetParam();
    DefinitLignesTraceMax(c.max);
    HoteQt hote;
    QStringList zone;
    QStringList io;
    int effacements = 0;
    QObject::connect(&hote, &HoteQt::TraceAjoutee,
                     [&](const QString& bloc) { zone << bloc.split('\n'); });
    QObject::connect(&hote, &HoteQt::TraceEffacee, [&] {
        zone.clear();
        ++effacements;
    });
    QObject::connect(&hote, &HoteQt::TraceIOAjoutee,
                     [&](const QString& bloc) { io << bloc.split('\n'); });

    std::size_t pointe = 0;
    std::thread macro([&] {
        for (int k = 0; k < c.lignes; ++k) {
            if (k == c.effaceApres) hote.EffaceTrace();
            hote.LigneTrace("ligne " + std::to_string(k));
            if (k % 3 == 0) hote.LigneTraceIO("io " + std::to_string(k));
            pointe = std::max(pointe, hote.LignesEnAttente());
        }
    });
    macro.join();
    // Zone lines and I/O lines are each held to the bound.
    EXPECT_LE(pointe, 2 * c.max);

    ASSERT_TRUE(Attend([&] { return hote.LignesEnAttente() == 0; }));
    const int debut =
        std::max(c.effaceApres < 0 ? 0 : c.effaceApres, c.lignes - static_cast<int>(c.max));
    QStringList attendu;
    for (int k = debut; k < c.lignes; ++k) attendu << QString("ligne %1").arg(k);
    EXPECT_EQ(zone, attendu);
    EXPECT_EQ(effacements, c.effaceApres < 0 ? 0 : 1);
    ASSERT_FALSE(io.isEmpty());
    EXPECT_EQ(io.back(), QString("io %1").arg((c.lignes - 1) / 3 * 3));
    EXPECT_LE(static_cast<std::size_t>(io.size()), c.max);
}

INSTANTIATE_TEST_SUITE_P(Cas, HoteFlot,
                         ::testing::Values(CasFlot{"SousLaBorne", 40, -1, 50},
                                           CasFlot{"Flot", 20000, -1, 50},
                                           CasFlot{"EffaceDansLeFlot", 20000, 19990, 50},
                                           CasFlot{"EffaceAvantLaBorne", 20000, 100, 50},
                                           CasFlot{"BorneUne", 500, -1, 1}),
                         [](const ::testing::TestParamInfo<CasFlot>& i) {
                             return std::string(i.param.nom);
                         });

}  // namespace
