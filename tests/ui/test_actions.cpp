// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's menus and toolbar come from one action table.
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <set>

#include "fenetre_test.h"

namespace {

class Actions : public FenetreTest {
  protected:
    // Every entry of a menu and of its submenus, but for the card types the Force Carte menu
    // is filled with at start-up and the windows' own entries of the Fenêtre menu.
    void Parcourt(QMenu& menu, std::vector<QAction*>& entrees) {
        if (menu.objectName() == "ForceCarte1") return;
        for (QAction* a : menu.actions()) {
            if (a->isSeparator()) continue;
            if (a->menu() != nullptr) {
                Parcourt(*a->menu(), entrees);
            } else {
                entrees.push_back(a);
            }
        }
    }
};

TEST_F(Actions, ChaqueEntreeVientDuTableau) {
    const QStringList tableau = TfenetrePrincipale::EntreesDuTableau();
    const std::set<QString> noms(tableau.begin(), tableau.end());
    EXPECT_EQ(noms.size(), static_cast<std::size_t>(tableau.size())) << "a name used twice";
    std::vector<QAction*> entrees;
    for (QAction* a : f_->menuBar()->actions()) {
        ASSERT_NE(a->menu(), nullptr);
        Parcourt(*a->menu(), entrees);
    }
    std::set<QString> vues;
    for (QAction* a : entrees) {
        EXPECT_TRUE(noms.count(a->objectName())) << a->text().toStdString();
        EXPECT_TRUE(vues.insert(a->objectName()).second) << a->objectName().toStdString();
    }
    EXPECT_EQ(vues, noms);
    // The toolbar shares the menus' actions.
    auto* barre = f_->findChild<QToolBar*>("BarreOutil");
    ASSERT_NE(barre, nullptr);
    ASSERT_FALSE(barre->actions().isEmpty());
    for (QAction* a : barre->actions())
        EXPECT_TRUE(noms.count(a->objectName())) << a->objectName().toStdString();
}

// The SCOT and ISO 7816-4 submenus as they were: their captions in order, the orders'
// tags, and which ones are enabled.
TEST_F(Actions, OrdresSCOTEtISO) {
    struct Cas {
        const char* menu;
        QStringList textes;
        int actives;  // the first ones are enabled, the rest not
    } const cas[] = {
        {"OrdresSCOT1",
         {"Lecture", "Ecriture", "Présentation clé 2A/B", "Présentation clé 1A",
          "Présentation clé 1B", "Validation en lecture", "Validation en écriture",
          "Calcul (Télépass...)", "Lecture de résultat", "Ecriture des verrous",
          "Recherche argument (M9)", "Effacement (M9)", "Nombre aléatoire (M9)",
          "Changement code porteur (M9)", "Présentation clé chiffrée (M9)"},
         14},
        {"OrdresISO1",
         {"Select",
          "Get Response",
          "Read Binary",
          "Get Data",
          "Get Challenge",
          "Read Record",
          "Verify",
          "Change Reference Data",
          "Enable Verification Requirement",
          "Disable Verification Requirement",
          "Reset Retry Counter",
          "Manage Channel",
          "External Authenticate",
          "Internal Authenticate",
          "Write Binary",
          "Update Binary",
          "Erase Binary",
          "Write Record",
          "Update Record",
          "Append Record",
          "Put Data",
          "Manage Security Environment",
          "Envelope"},
         6},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.menu);
        auto* menu = f_->findChild<QMenu*>(c.menu);
        ASSERT_NE(menu, nullptr);
        QStringList textes;
        int i = 0;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator()) continue;
            textes << a->text();
            EXPECT_EQ(a->isEnabled(), i < c.actives) << a->text().toStdString();
            // An order's entry carries its tag (1 to 14) or its dialog's index.
            if (i < c.actives) {
                EXPECT_EQ(a->data().toInt(), std::string(c.menu) == "OrdresSCOT1" ? i + 1 : i);
            }
            ++i;
        }
        EXPECT_EQ(textes, c.textes);
    }
}

// An SCOT entry with no dialog runs its line from the box, as before.
TEST_F(Actions, ValidationEnLectureParLeMenu) {
    Tape("MST FICHIER = '" + QString::fromStdString(CarteSimulee("M4.SIM")) + "'");
    f_->findChild<QAction*>("Scot6")->trigger();
    EXPECT_TRUE(Zone().contains("CMD #BC40000000")) << Zone().toStdString();
    EXPECT_EQ(f_->BoiteCommandes().itemText(0), "CMD #BC40000000");
}

}  // namespace
