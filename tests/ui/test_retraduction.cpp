// SPDX-License-Identifier: GPL-3.0-or-later
// A language change while windows are open: each one reads as if it had been opened in the
// new language, on the very snapshot it showed.
#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <utility>
#include <vector>

#include "fenetre_test.h"
#include "modaux_test.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "ui/dlgmap.h"
#include "ui/dlgpref.h"
#include "ui/explorateur.h"
#include "ui/mbanque.h"

namespace {

// Every text a person can read in a window (not in the windows it owns), in a fixed order:
// caption, tabs, labels, buttons, fields and grids with their headers. Whether a control is
// shown is its own flag: the tab in front does not count.
QStringList Photo(QWidget& w) {
    // Blocks by control, ordered by name: the tab in front changes the order of the pages.
    std::vector<std::pair<QString, QStringList>> blocs;
    auto aMoi = [&w](QWidget* x) { return x->window() == &w; };
    for (QTabWidget* t : w.findChildren<QTabWidget*>()) {
        if (!aMoi(t)) continue;
        QStringList l;
        for (int i = 0; i < t->count(); ++i)
            l << QString("onglet %1 %2").arg(t->tabText(i)).arg(t->isTabVisible(i));
        blocs.emplace_back(t->objectName(), l);
    }
    for (QLabel* l : w.findChildren<QLabel*>()) {
        if (aMoi(l))
            blocs.push_back(
                {l->objectName(),
                 {QString("%1=%2 %3").arg(l->objectName(), l->text()).arg(!l->isHidden())}});
    }
    for (QAbstractButton* b : w.findChildren<QAbstractButton*>()) {
        // The tab bar's scroll arrows come and go with the window's width.
        if (aMoi(b) && !b->objectName().isEmpty() && !qobject_cast<QTabBar*>(b->parentWidget()))
            blocs.push_back(
                {b->objectName(),
                 {QString("%1=%2 %3").arg(b->objectName(), b->text()).arg(!b->isHidden())}});
    }
    for (QLineEdit* e : w.findChildren<QLineEdit*>()) {
        if (aMoi(e) && !e->objectName().isEmpty())
            blocs.push_back(
                {e->objectName(),
                 {QString("%1=%2 %3").arg(e->objectName(), e->text()).arg(!e->isHidden())}});
    }
    for (QPlainTextEdit* e : w.findChildren<QPlainTextEdit*>()) {
        if (aMoi(e)) blocs.push_back({e->objectName(), {e->objectName() + "=" + e->toPlainText()}});
    }
    for (GrilleTexte* g : w.findChildren<GrilleTexte*>()) {
        if (!aMoi(g)) continue;
        const ModeleGrille& m = g->Modele();
        QStringList tete;
        for (int c = 0; c < m.columnCount(); ++c)
            tete << m.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        QStringList l{g->objectName() + " entêtes " + tete.join('|') + " " +
                      QString::number(!g->horizontalHeader()->isHidden())};
        for (int r = 0; r < m.rowCount(); ++r) {
            QStringList cellules;
            for (int c = 0; c < m.columnCount(); ++c) cellules << m.Texte(r, c);
            l << g->objectName() + " " + cellules.join('|');
        }
        blocs.emplace_back(g->objectName(), l);
    }
    std::stable_sort(blocs.begin(), blocs.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    QStringList p{"titre=" + w.windowTitle()};
    for (const auto& [nom, l] : blocs) p << l;
    return p;
}

// The first line where two photos differ, or nothing when they are the same.
std::string Ecart(const QStringList& a, const QStringList& b) {
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const QString x = i < a.size() ? a[i] : "<rien>", y = i < b.size() ? b[i] : "<rien>";
        if (x != y) return (QString::number(i) + ": " + x + "  ≠  " + y).toStdString();
    }
    return {};
}

QString Tr(const char* contexte, const char* source) {
    return QCoreApplication::translate(contexte, source);
}

class Retraduction : public FenetreTest {
  protected:
    // The language chosen in the preferences, as a person does it.
    void ChangeLangue(const QString& entree) {
        ScenarioModaux scenario;
        scenario.Puis<TFormPref>([entree](TFormPref& d) {
            auto* l = d.findChild<QComboBox*>("Choix_Langue");
            l->setCurrentIndex(l->findText(entree));
            d.findChild<QAbstractButton*>("Ok_Bouton")->click();
        });
        f_->findChild<QAction*>("Preference1")->trigger();
        EXPECT_TRUE(scenario.Fini());
    }
    FenetreMap* Mappe(const std::string& echantillon, FenetreCarte genre, int ctx) {
        Tape(QString("CTX = %1").arg(ctx));
        Tape(QString("%1 = '%2'")
                 .arg(QString::fromStdString(Message(517)),
                      QString::fromStdString(CarteSimulee(echantillon))));
        Tape("MAP");
        FenetreMap* m = nullptr;
        EXPECT_TRUE(Attend([&] {
            m = dynamic_cast<FenetreMap*>(f_->Fenetres().Trouve(genre, ctx));
            return m != nullptr && m->Lue();
        }));
        return m;
    }
    QStringList MenuFenetre() {
        QStringList l;
        for (QAction* a : f_->findChild<QMenu*>("Fenetre1")->actions())
            if (!a->isSeparator()) l << a->text();
        return l;
    }
};

// Two maps, a bank analysis and the I/O trace open in French, the language switched to
// English and back.
TEST_F(Retraduction, FenetresOuvertesSuiventLaLangue) {
    auto* m4 = qobject_cast<TDLG_MapB4B0*>(Mappe("B4B0.SIM", FenetreCarte::CarteM4, 1));
    ASSERT_NE(m4, nullptr);
    auto* m9 = qobject_cast<TDLG_MapM9*>(Mappe("M9.SIM", FenetreCarte::CarteM9, 2));
    ASSERT_NE(m9, nullptr);
    TMBanque* a = m4->OuvreAnalyse();
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(Attend([&] { return a->isVisible(); }));
    a->close();
    f_->TraceIO().Montre();
    // The dump scrolled half-way keeps its place across the change.
    m4->Tabs().setCurrentWidget(m4->Grille("SG_DUMP"));
    QScrollBar* defile = m4->Grille("SG_DUMP")->verticalScrollBar();
    ASSERT_TRUE(Attend([&] { return defile->maximum() > 0; }));
    defile->setValue(defile->maximum() / 2);
    const int place = defile->value();
    const std::vector<OCTET> memoire = m4->Instantane().TRANSTAB;

    const QStringList fr4 = Photo(*m4), fr9 = Photo(*m9), frA = Photo(*a);
    const QString frTrace = f_->TraceIO().windowTitle();
    const QStringList frMenu = MenuFenetre();
    EXPECT_TRUE(frMenu.contains("Ctx1 Map M4/B4")) << frMenu.join(',').toStdString();
    EXPECT_TRUE(frMenu.contains("MAP M9 CTX 2")) << frMenu.join(',').toStdString();

    ChangeLangue("en-English");
    ASSERT_EQ(Configuration().LANGUE, "EN");
    const QString titre = Tr("TDLG_MapB4B0", "Mapping de la carte M4 ou B4-B0'");
    ASSERT_NE(titre, fr4.front().mid(6)) << "no English translation loaded";
    ASSERT_TRUE(Attend([&] { return m4->windowTitle() == titre; }));

    // Each window reads exactly as one opened in English on the same card.
    {
        TDLG_MapB4B0 frais(1, SOURCE_MEMOIRE::AUTO, f_.get());
        ASSERT_TRUE(Attend([&] { return frais.Lue(); }));
        EXPECT_EQ(Ecart(Photo(*m4), Photo(frais)), "");
        TMBanque analyse(frais.Instantane(), f_.get());
        EXPECT_EQ(Ecart(Photo(*a), Photo(analyse)), "");
        EXPECT_NE(Ecart(Photo(*a), frA), "");
    }
    {
        TDLG_MapM9 frais(2, SOURCE_MEMOIRE::AUTO, f_.get());
        ASSERT_TRUE(Attend([&] { return frais.Lue(); }));
        EXPECT_EQ(Ecart(Photo(*m9), Photo(frais)), "");
        EXPECT_NE(Ecart(Photo(*m9), fr9), "");
    }
    // Headers from the English catalogue.
    EXPECT_EQ(m4->Grille("SG_Zones")->Modele().headerData(0, Qt::Horizontal, Qt::DisplayRole),
              QString::fromStdString(Message(649)));
    EXPECT_EQ(m4->Instantane().TRANSTAB, memoire);
    EXPECT_EQ(defile->value(), place);
    EXPECT_TRUE(
        Attend([&] { return f_->TraceIO().windowTitle() == Tr("TDLG_TraceIO", "Traces I/O"); }));
    EXPECT_NE(f_->TraceIO().windowTitle(), frTrace);
    const QStringList enMenu = MenuFenetre();
    EXPECT_TRUE(enMenu.contains(Tr("TfenetrePrincipale", "Efface Trace")));
    EXPECT_FALSE(enMenu.contains("Efface Trace"));
    EXPECT_EQ(enMenu.size(), frMenu.size());
    // The analysis, opened again, is the retranslated one.
    EXPECT_EQ(m4->OuvreAnalyse(), a);
    a->close();

    ChangeLangue("fr-Français");
    ASSERT_EQ(Configuration().LANGUE, "FR");
    EXPECT_TRUE(Attend([&] { return Photo(*m4) == fr4; })) << Ecart(Photo(*m4), fr4);
    EXPECT_TRUE(Attend([&] { return Photo(*m9) == fr9; })) << Ecart(Photo(*m9), fr9);
    EXPECT_TRUE(Attend([&] { return Photo(*a) == frA; })) << Ecart(Photo(*a), frA);
    EXPECT_EQ(f_->TraceIO().windowTitle(), frTrace);
    EXPECT_EQ(MenuFenetre(), frMenu);
    EXPECT_EQ(defile->value(), place);
}

// A map whose card has gone says so in every language: the change does not bring back
// the state of a map still bound to its card.
TEST_F(Retraduction, CarteRetireeResteSignalee) {
    FenetreMap* m = Mappe("B4B0.SIM", FenetreCarte::CarteM4, 1);
    ASSERT_NE(m, nullptr);
    Tape("CARTE = XXX");
    QLabel* etat = m->findChild<QLabel*>("L_Etat");
    ASSERT_TRUE(Attend([&] {
        return etat->text() == Tr("FenetreMap", "Carte retirée du contexte : instantané conservé");
    })) << etat->text().toStdString();
    const std::vector<OCTET> memoire = m->Instantane().TRANSTAB;
    ChangeLangue("en-English");
    const QString attendu = Tr("FenetreMap", "Carte retirée du contexte : instantané conservé");
    ASSERT_NE(attendu, "Carte retirée du contexte : instantané conservé");
    EXPECT_TRUE(Attend([&] { return etat->text() == attendu; })) << etat->text().toStdString();
    EXPECT_EQ(m->Instantane().TRANSTAB, memoire);
}

// The explorer's decoded panel is made of catalogue texts: it follows the change too, as a
// node clicked again in the new language shows it.
TEST_F(Retraduction, PanneauDecodeDeLExplorateur) {
    Tape(QString("MST FICHIER = '%1'").arg(QString::fromStdString(CarteSimulee("EMV.SIM"))));
    Tape("MAP");
    TDLG_MAPISO7816* e = nullptr;
    ASSERT_TRUE(Attend([&] {
        e = dynamic_cast<TDLG_MAPISO7816*>(f_->Fenetres().Trouve(FenetreCarte::ExplorateurISO, 1));
        return e != nullptr && e->isVisible();
    }));
    e->findChild<QAbstractButton*>("Button_GO")->click();
    ASSERT_TRUE(Attend([&] { return !e->TrtEnCours(); }));
    const QModelIndexList trouves = e->Modele().match(
        e->Modele().index(0, 0), Qt::DisplayRole, "EF 11", 1,
        Qt::MatchContains | Qt::MatchRecursive);
    ASSERT_EQ(trouves.size(), 1);
    e->findChild<QAbstractButton*>("RB_Clair")->click();
    e->Arbre().setCurrentIndex(trouves.front());
    const QString fr = e->Infofichier().toPlainText();
    ASSERT_TRUE(fr.contains(QString::fromStdString(Message(699)))) << fr.toStdString();

    ChangeLangue("en-English");
    ASSERT_TRUE(Attend([&] { return e->Infofichier().toPlainText() != fr; }));
    const QString en = e->Infofichier().toPlainText();
    EXPECT_TRUE(en.contains(QString::fromStdString(Message(699)))) << en.toStdString();
    // The same node chosen again shows the same English lines.
    e->Arbre().setCurrentIndex(e->Modele().index(0, 0));
    e->Arbre().setCurrentIndex(trouves.front());
    EXPECT_EQ(e->Infofichier().toPlainText(), en);

    ChangeLangue("fr-Français");
    EXPECT_TRUE(Attend([&] { return e->Infofichier().toPlainText() == fr; }))
        << e->Infofichier().toPlainText().toStdString();
}

}  // namespace
