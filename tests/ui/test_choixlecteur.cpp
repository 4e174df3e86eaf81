// SPDX-License-Identifier: GPL-3.0-or-later
// The reader choice dialog, opened from the workbench as a person would, on serial ports the
// test gives (pseudo-terminals where the port must open) and a scripted PC/SC service.
#include <QButtonGroup>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <functional>

#include "cardaccess/choixlecteur.h"
#include "fenetre_test.h"
#include "model/catalogue.h"
#include "model/contextes.h"
#include "pcsc/faux_winscard.h"
#include "support/terminal_essai.h"
#include "ui/choixlec.h"

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

class ChoixLecteurFenetre : public FenetreTest {
  protected:
    // The fake PC/SC access and the port source are installed before FenetreTest::SetUp starts the
    // window, so start-up already sees them. The source returns ports_ each time it is asked,
    // which lets Machine change the ports later without installing it again.
    void SetUp() override {
        faux_.lecteurs = {"Lecteur A", "Lecteur B"};
        DefinitAccesWinSCard(&faux_);
        DefinitSourcePorts([this] { return ports_; });
        FenetreTest::SetUp();
        guetteur_.setInterval(10);
        // The action is moved out and cleared before it runs. It therefore runs once, even though
        // the dialog stays visible over later ticks.
        QObject::connect(&guetteur_, &QTimer::timeout, [this] {
            if (!action_) return;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* d = qobject_cast<TF_ChoixLec*>(w);
                if (d != nullptr && d->isVisible()) {
                    auto a = std::move(action_);
                    action_ = nullptr;
                    a(*d);
                    return;
                }
            }
        });
        guetteur_.start();
    }
    // The steps run in the reverse order of SetUp: the window is closed before the fake services
    // it used are removed.
    void TearDown() override {
        guetteur_.stop();
        FenetreTest::TearDown();
        DefinitSourcePorts(nullptr);
        DefinitAccesWinSCard(nullptr);
    }

    // The machine as the dialog will find it.
    void Machine(const std::string& ports, std::vector<std::string> lecteurs) {
        // The reader list is set on the fake first. Context 1's PCSC_LEC is then initialised again
        // while that list is in place.
        ports_ = ports;
        faux_.lecteurs = std::move(lecteurs);
        Contexte(1)->PCSC_LEC->InitReader();
    }

    // What the user does in the dialog once it shows.
    void QuandChoix(std::function<void(TF_ChoixLec&)> action) { action_ = std::move(action); }
    // Opens the choice from the toolbar button; false when no dialog showed.
    bool Lecteur(const char* entree = "b_reader") {
        // When an action is pending, it is wrapped so that the local flag montre records whether a
        // dialog reached it during the click or trigger. The flag is captured by reference, which
        // is why action_ is cleared before the method returns: a later tick must not call a lambda
        // that holds a reference to a dead local.
        bool montre = false;
        if (action_) {
            auto suite = std::move(action_);
            action_ = [&montre, suite](TF_ChoixLec& d) {
                montre = true;
                suite(d);
            };
        }
        // A toolbar button is clicked, a menu entry triggered.
        if (auto* b = f_->findChild<QToolButton*>(entree)) {
            QTest::mouseClick(b, Qt::LeftButton);
        } else {
            f_->findChild<QAction*>(entree)->trigger();
        }
        action_ = nullptr;
        return montre;
    }

    // The radio buttons are named RG_ChoixLecteur_0 and up. ItemCoche returns -1 when none of the
    // NB_ITEMS_LECTEUR buttons is checked.
    static QRadioButton* Item(TF_ChoixLec& d, int i) {
        return d.findChild<QRadioButton*>(QString("RG_ChoixLecteur_%1").arg(i));
    }
    static int ItemCoche(TF_ChoixLec& d) {
        for (int i = 0; i < NB_ITEMS_LECTEUR; ++i) {
            if (Item(d, i)->isChecked()) return i;
        }
        return -1;
    }
    static QComboBox* Ports(TF_ChoixLec& d) { return d.findChild<QComboBox*>("LIstCom"); }
    static QComboBox* ListePCSC(TF_ChoixLec& d) { return d.findChild<QComboBox*>("C_ChoixPcSc"); }
    static void Clic(TF_ChoixLec& d, const char* bouton) {
        QTest::mouseClick(d.findChild<QPushButton*>(bouton), Qt::LeftButton);
    }

    // Journal texts are compared with the catalogue message of that number in the current
    // language.
    bool Journal(int message) {
        for (const auto& b : f_->HoteFenetre().Journal()) {
            if (b.second == Q(Message(message))) return true;
        }
        return false;
    }

    FauxWinSCard faux_;
    std::string ports_;
    QTimer guetteur_;
    std::function<void(TF_ChoixLec&)> action_;
};

// For each machine, the reader and port stored in context 1 are set before a dialog is built
// directly and prepared.
TEST_F(ChoixLecteurFenetre, RenduSelonLaMachine) {
    struct CAS {
        const char* nom;
        std::string ports;
        std::vector<std::string> lecteurs;
        TYP_LEC lecteur;
        std::string port;
        int item;
        QString portMontre;
        QString lecteurMontre;
    };
    const CAS cas[] = {
        {"no serial port", "", {"Lecteur A"}, GCR200, "----", ITEM_PCSC, "", "Lecteur A"},
        {"no PC/SC reader", "ttyS0,ttyS1", {}, PCSC, "USB ", 0, "ttyS0", ""},
        {"both",
         "ttyS0,ttyS1",
         {"Lecteur A", "Lecteur B"},
         SCR110,
         "ttys1",
         4,
         "ttyS1",
         "Lecteur A"},
    };
    // In the "both" case, the stored port "ttys1" is shown as the listed "ttyS1", and SCR110
    // checks item 4.
    for (const CAS& k : cas) {
        SCOPED_TRACE(k.nom);
        Machine(k.ports, k.lecteurs);
        Contexte(1)->LECTEUR = k.lecteur;
        Contexte(1)->PORT_ES = k.port;
        TF_ChoixLec d(1, f_.get());
        ASSERT_EQ(d.Prepare(), 0);
        EXPECT_EQ(ItemCoche(d), k.item);
        EXPECT_EQ(Ports(d)->isEnabled(), !k.ports.empty());
        EXPECT_EQ(Ports(d)->currentText(), k.portMontre);
        EXPECT_EQ(ListePCSC(d)->isEnabled(), !k.lecteurs.empty());
        EXPECT_EQ(ListePCSC(d)->count(), static_cast<int>(k.lecteurs.size()));
        EXPECT_EQ(ListePCSC(d)->currentText(), k.lecteurMontre);
    }
}

TEST_F(ChoixLecteurFenetre, TextesDuDialogue) {
    {
        Machine("ttyS0", {});
        TF_ChoixLec d(1, f_.get());
        ASSERT_EQ(d.Prepare(), 0);
        EXPECT_EQ(d.windowTitle(), "Choix du lecteur et de la voie E/S");
        EXPECT_EQ(d.findChild<QGroupBox*>("RG_ChoixLecteur")->title(), "Lecteur");
        EXPECT_EQ(Item(d, 6)->text(), "LECAM (France Télécom)");
        EXPECT_EQ(Item(d, ITEM_PCSC)->text(), "PCSC (générique)");
        EXPECT_EQ(d.findChild<QPushButton*>("Refresh")->text(), "Rafraichir PCSC");
        EXPECT_EQ(d.findChild<QPushButton*>("B_OK")->text(), "OK");
        EXPECT_EQ(d.findChild<QPushButton*>("B_Annul")->text(), "Annuler");
    }
    // The window owns its dialogs: this one goes before it.
    Ferme();
    // The window is started again on the same per-user folder, this time in English.
    Ouvre("EN");
    TF_ChoixLec e(1, f_.get());
    EXPECT_EQ(e.windowTitle(), "Choice of the reader and of the I/O line");
    EXPECT_EQ(e.findChild<QPushButton*>("Refresh")->text(), "Refresh PCSC");
    EXPECT_EQ(Item(e, ITEM_PCSC)->text(), "PCSC (generic)");
}

// With no serial port, clicking serial item 2 still leaves the PCSC item checked.
TEST_F(ChoixLecteurFenetre, SansPortUnClicDonnePCSC) {
    Machine("", {"Lecteur A"});
    TF_ChoixLec d(1, f_.get());
    ASSERT_EQ(d.Prepare(), 0);
    Item(d, 2)->click();
    EXPECT_EQ(ItemCoche(d), ITEM_PCSC);
}

TEST_F(ChoixLecteurFenetre, ChoixDUnLecteurSerie) {
    // Two pseudo-terminals are created so that the chosen port is the second one in the list, not
    // the first. Only b is checked, because b is the one the test picks.
    TerminalEssai a, b;
    ASSERT_FALSE(b.Port().empty());
    Machine(a.Port() + "," + b.Port(), {"Lecteur A"});
    QuandChoix([&](TF_ChoixLec& d) {
        Item(d, 2)->click();
        Ports(d)->setCurrentIndex(Ports(d)->findText(Q(b.Port())));
        Clic(d, "B_OK");
    });
    ASSERT_TRUE(Lecteur());
    PCONTEXTE_CARTE c = Contexte(1);
    EXPECT_EQ(c->LECTEUR, TLP124);
    EXPECT_EQ(c->PORT_ES, b.Port());
    // After OK the chosen port is held open: another opener is refused.
    EXPECT_TRUE(TerminalEssai::Pris(b.Port()));
    EXPECT_EQ(Enfant<QLineEdit>("InfoLecteur")->text(), "TLP124");
    EXPECT_EQ(Enfant<QLineEdit>("InfoCom")->text(), Q(b.Port()));
}

TEST_F(ChoixLecteurFenetre, ChoixDUnLecteurPCSC) {
    // PCSC_NUM 1 is the index of the second fake reader. The port field then shows "USB ".
    Machine("ttyS0", {"Lecteur A", "Lecteur B"});
    QuandChoix([&](TF_ChoixLec& d) {
        Item(d, ITEM_PCSC)->click();
        ListePCSC(d)->setCurrentIndex(1);
        Clic(d, "B_OK");
    });
    ASSERT_TRUE(Lecteur("I_Lecteur"));
    PCONTEXTE_CARTE c = Contexte(1);
    EXPECT_EQ(c->LECTEUR, PCSC);
    EXPECT_EQ(c->PCSC_NUM, 1);
    EXPECT_EQ(c->PORT_ES, "USB ");
    EXPECT_EQ(Enfant<QLineEdit>("InfoLecteur")->text(), "Lecteur B");
    EXPECT_EQ(Enfant<QLineEdit>("InfoCom")->text(), "USB ");
    Tape(Q(Message(515)));
    EXPECT_EQ(faux_.connexions, 1);
}

// Cancel, even after the PCSC item was clicked, leaves the stored reader and port as they were.
TEST_F(ChoixLecteurFenetre, AnnulerNeChangeRien) {
    Machine("ttyS0", {"Lecteur A"});
    Contexte(1)->LECTEUR = TLP224;
    Contexte(1)->PORT_ES = "----";
    QuandChoix([&](TF_ChoixLec& d) {
        Item(d, ITEM_PCSC)->click();
        Clic(d, "B_Annul");
    });
    ASSERT_TRUE(Lecteur());
    EXPECT_EQ(Contexte(1)->LECTEUR, TLP224);
    EXPECT_EQ(Contexte(1)->PORT_ES, "----");
}

// The values are captured inside the dialog and checked after it closes. Before the refresh the
// list is disabled, because the machine has no reader.
TEST_F(ChoixLecteurFenetre, RafraichirRelitLesLecteursPCSC) {
    Machine("ttyS0", {});
    bool avant = true;
    QStringList apres;
    int item = -1;
    bool actif = false;
    QuandChoix([&](TF_ChoixLec& d) {
        avant = ListePCSC(d)->isEnabled();
        faux_.lecteurs = {"Lecteur X", "Lecteur Y"};
        Clic(d, "Refresh");
        for (int i = 0; i < ListePCSC(d)->count(); ++i) apres << ListePCSC(d)->itemText(i);
        item = ItemCoche(d);
        // After the refresh with two readers, the PCSC item is checked and the list is enabled on
        // index 0. actif then also requires the list to be disabled after the second refresh,
        // which finds no reader.
        actif = ListePCSC(d)->isEnabled() && ListePCSC(d)->currentIndex() == 0;
        // None left: the list goes off.
        faux_.lecteurs.clear();
        Clic(d, "Refresh");
        actif = actif && !ListePCSC(d)->isEnabled();
        Clic(d, "B_Annul");
    });
    ASSERT_TRUE(Lecteur());
    EXPECT_FALSE(avant);
    EXPECT_EQ(apres, (QStringList{"Lecteur X", "Lecteur Y"}));
    EXPECT_EQ(item, ITEM_PCSC);
    EXPECT_TRUE(actif);
}

TEST_F(ChoixLecteurFenetre, RefusSansDialogue) {
    // A simulated card has no reader.
    Machine("ttyS0", {"Lecteur A"});
    Contexte(1)->SIMUL = true;
    // An empty action is set so that Lecteur() can report whether a dialog showed at all. False
    // means the choice was refused before any dialog appeared.
    QuandChoix([](TF_ChoixLec&) {});
    EXPECT_FALSE(Lecteur());
    EXPECT_TRUE(Journal(152));
    Contexte(1)->SIMUL = false;

    // Nothing to choose from.
    Machine("", {});
    Contexte(1)->PORT_ES = "ttyS0";
    QuandChoix([](TF_ChoixLec&) {});
    EXPECT_FALSE(Lecteur("I_Lecteur"));
    EXPECT_TRUE(Journal(149));
    // With nothing to choose from, the stored port is reset to "----" and the window shows it.
    EXPECT_EQ(Contexte(1)->PORT_ES, "----");
    EXPECT_EQ(Enfant<QLineEdit>("InfoCom")->text(), "----");
}

}  // namespace
