// SPDX-License-Identifier: GPL-3.0-or-later
// The trace zone keeps the last lines only, while the trace file gets every one.

#include <QClipboard>
#include <QScrollBar>
#include <QStringList>
#include <vector>

#include "fenetre_test.h"
#include "language/macro.h"
#include "model/configuration.h"
#include "model/fichiertrace.h"
#include "model/trace.h"
#include "ui/zonetrace.h"

namespace {

QStringList Lignes(const TZoneTrace& z) {
    QStringList l;
    for (std::size_t k = 0; k < z.NbLignes(); ++k) l << z.Ligne(k);
    return l;
}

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
    // The end of the flood, in order, then the closing line.
    const QStringList vues = Lignes(*zone);
    const auto fin = vues.indexOf(derniere);
    ASSERT_GE(fin, 1);
    for (qsizetype k = 0; k < fin; ++k) {
        EXPECT_EQ(vues[k], QString("* flot %1").arg(N - 1 - fin + k)) << k;
    }
    const std::string fichier = LitFichier(CheminFichierTrace());
    for (int k = 0; k < N; ++k) {
        ASSERT_NE(fichier.find("* flot " + std::to_string(k) + "\r\n"), std::string::npos) << k;
    }
}

// The zone alone: what it keeps, in which order, and what a selection copies.

struct CasBlocs {
    const char* nom;
    std::size_t max;
    std::vector<QString> blocs;
    QStringList attendu;
};

class ZoneSeule : public ::testing::TestWithParam<CasBlocs> {};

TEST_P(ZoneSeule, GardeLesDernieresLignesDansLOrdre) {
    const CasBlocs& c = GetParam();
    TZoneTrace z;
    z.DefinitLignesMax(c.max);
    for (const QString& b : c.blocs) z.Ajoute(b);
    EXPECT_EQ(Lignes(z), c.attendu);
    EXPECT_EQ(z.Texte(), c.attendu.join('\n'));
}

INSTANTIATE_TEST_SUITE_P(
    Cas, ZoneSeule,
    ::testing::Values(CasBlocs{"SousLaBorne", 5, {"a", "b\nc"}, {"a", "b", "c"}},
                      CasBlocs{"LigneVide", 5, {"a", "", "b\n\nc"}, {"a", "", "b", "", "c"}},
                      CasBlocs{"BlocsDebordants", 3, {"1\n2", "3\n4", "5"}, {"3", "4", "5"}},
                      CasBlocs{"BlocPlusLongQueLaBorne", 2, {"x", "1\n2\n3\n4"}, {"3", "4"}},
                      CasBlocs{"BorneUne", 1, {"a", "b\nc"}, {"c"}},
                      CasBlocs{"BorneZeroCompteUne", 0, {"a\nb"}, {"b"}}),
    [](const ::testing::TestParamInfo<CasBlocs>& i) { return std::string(i.param.nom); });

class ZoneSouris : public ::testing::Test {
  protected:
    void SetUp() override {
        z_.resize(300, 10 * z_.fontMetrics().lineSpacing() + 40);
        z_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&z_));
    }
    // Clicks the line shown at row `rang` of the view.
    void Clique(int rang, Qt::KeyboardModifiers m = Qt::NoModifier) {
        const int h = z_.fontMetrics().lineSpacing();
        QTest::mouseClick(z_.viewport(), Qt::LeftButton, m, QPoint(20, rang * h + h / 2));
    }
    TZoneTrace z_;
};

// A selection of whole lines is copied; it stays on its lines while older ones leave, and
// loses what leaves.
TEST_F(ZoneSouris, SelectionSuitSesLignes) {
    z_.DefinitLignesMax(6);
    z_.Ajoute("l0\nl1\nl2\nl3");
    z_.verticalScrollBar()->setValue(0);
    Clique(1);
    Clique(3, Qt::ShiftModifier);
    EXPECT_EQ(z_.TexteSelectionne(), "l1\nl2\nl3");
    QTest::keyClick(&z_, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "l1\nl2\nl3");

    z_.Ajoute("l4\nl5\nl6\nl7");  // l0 and l1 leave
    EXPECT_EQ(z_.TexteSelectionne(), "l2\nl3");
    z_.Ajoute("l8\nl9\nl10");
    EXPECT_FALSE(z_.ASelection());
    EXPECT_EQ(z_.TexteSelectionne(), "");

    QTest::keyClick(&z_, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(z_.TexteSelectionne(), z_.Texte());
    z_.Efface();
    EXPECT_EQ(z_.NbLignes(), 0u);
    EXPECT_FALSE(z_.ASelection());
}

// At the end the view follows new lines; scrolled back, it keeps showing the same line.
TEST_F(ZoneSouris, VueSuitLaFinOuResteEnPlace) {
    z_.DefinitLignesMax(100);
    QString bloc;
    for (int k = 0; k < 50; ++k) bloc += QString("%1l%2").arg(k ? "\n" : "").arg(k);
    z_.Ajoute(bloc);
    EXPECT_TRUE(z_.AuBout());
    z_.Ajoute("fin");
    EXPECT_TRUE(z_.AuBout());

    z_.verticalScrollBar()->setValue(60 - 50);  // line "l10" at the top
    Clique(0);
    EXPECT_EQ(z_.TexteSelectionne(), "l10");
    for (int k = 0; k < 60; ++k) z_.Ajoute(QString("n%1").arg(k));  // l0..l10 leave
    EXPECT_FALSE(z_.AuBout());
    Clique(0);
    EXPECT_EQ(z_.TexteSelectionne(), "l11");
}

}  // namespace
