// SPDX-License-Identifier: GPL-3.0-or-later
// The progress box on its own.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "ui/barreprog.h"

namespace {

// The members are initialised in declaration order, so b is fully built before its children are
// looked up by object name. A pointer stays null if no child has that name.
struct Boite {
    TBarProg b;
    QProgressBar* barre = b.findChild<QProgressBar*>("P_BarProg");
    QLabel* info = b.findChild<QLabel*>("info");
    QPushButton* bouton = b.findChild<QPushButton*>("Button1");
};

}  // namespace

// Requests are clamped to 0..100: 150 shows 100, -3 shows 0, and in-range values such as 57 are
// shown as given.
TEST(BarProg, PositionBornee) {
    Boite x;
    x.b.InitBarProg("Titre", "", Boite_Barre, "");
    EXPECT_EQ(x.barre->value(), 0);
    for (auto [demande, montre] : {std::pair{150, 100}, {-3, 0}, {57, 57}, {100, 100}, {0, 0}}) {
        x.b.BarProgSet(demande);
        EXPECT_EQ(x.barre->value(), montre) << demande;
    }
}

TEST(BarProg, ElementsChoisis) {
    Boite x;
    // Only the elements named in the flags show. With Boite_Texte alone, the bar and the button
    // are hidden and the initial text is shown.
    x.b.InitBarProg("Titre", "texte initial", Boite_Texte, "Stop");
    EXPECT_TRUE(x.b.isVisible());
    EXPECT_TRUE(x.barre->isHidden());
    EXPECT_TRUE(x.bouton->isHidden());
    EXPECT_FALSE(x.info->isHidden());
    EXPECT_EQ(x.info->text(), "texte initial");
    x.b.BarTextSet("suite");
    EXPECT_EQ(x.info->text(), "suite");
    x.b.close();
    // Closing a box that does not offer the button leaves Bouton() false.
    EXPECT_FALSE(x.b.Bouton());

    // Without Boite_Texte the text argument is not shown. The button takes its caption from the
    // last argument.
    x.b.InitBarProg("Titre", "ignoré", Boite_Barre | Boite_Bouton, "Stop");
    EXPECT_FALSE(x.barre->isHidden());
    EXPECT_FALSE(x.bouton->isHidden());
    EXPECT_TRUE(x.info->isHidden());
    EXPECT_EQ(x.bouton->text(), "Stop");
}

// A click latches Bouton() to true. Setting the position or the text does not clear it; only the
// next InitBarProg does.
TEST(BarProg, BoutonJusquALaProchaineInitialisation) {
    Boite x;
    x.b.InitBarProg("Titre", "", Boite_Barre | Boite_Texte | Boite_Bouton, "Stop");
    EXPECT_FALSE(x.b.Bouton());
    QTest::mouseClick(x.bouton, Qt::LeftButton);
    EXPECT_TRUE(x.b.Bouton());
    x.b.BarProgSet(40);
    x.b.BarTextSet("encore");
    EXPECT_TRUE(x.b.Bouton());
    x.b.InitBarProg("Titre", "", Boite_Barre | Boite_Bouton, "Stop");
    EXPECT_FALSE(x.b.Bouton());
    // Closing a box that offers the button asks the operation to stop.
    x.b.close();
    EXPECT_TRUE(x.b.Bouton());
}

TEST(BarProg, Placement) {
    const QSize boite(380, 130);
    const QRect ecran(0, 0, 1920, 1080);
    struct Cas {
        QRect active;
        QPoint attendu;
    };
    for (const Cas& c : {
             // Centred over the window: x = 100 + (800 - 380) / 2 = 310 and y = 100 + (600 - 130)
             // / 2 = 335.
             Cas{QRect(100, 100, 800, 600), QPoint(310, 335)},   // centred over the window
             Cas{QRect(-100, 50, 200, 300), QPoint(-100, 135)},  // negative left: its own left
             Cas{QRect(1800, 900, 400, 300), QPoint(770, 475)},  // off the screen: centred on it
         }) {
        EXPECT_EQ(TBarProg::Placement(boite, c.active, ecran), c.attendu) << c.active.x();
    }
}
