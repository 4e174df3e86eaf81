// SPDX-License-Identifier: GPL-3.0-or-later
// The SCOT order dialogs opened from the menu, filled as a person would; the line they build
// lands in the command box and runs there.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <mutex>

#include "fenetre_test.h"
#include "language/commande.h"
#include "language/variables.h"
#include "model/catalogue.h"
#include "model/verrou.h"
#include "modaux_test.h"
#include "ui/dlgscot.h"

namespace {

// Each SCOT order dialog is opened through its ScotN menu action and filled through its widgets,
// as a person would, and the test then checks that the line the dialog builds reaches the command
// box, the trace and the history. The free helpers find a widget by object name and act on it.
// Ordre queues a handler on the shared scenario_ before it triggers the action, so the handler
// runs once the dialog appears. The checks then read state that the window f_ keeps: the trace
// zone, the history, the command box and the host's message journal.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Clearing the field and then typing key by key sends the text through the field's own input
// handling, which setText would bypass. A failed ASSERT here returns only from this helper, not
// from the test.
void Saisit(QDialog& d, const char* champ, const QString& texte) {
    auto* e = d.findChild<QLineEdit*>(champ);
    ASSERT_NE(e, nullptr) << champ;
    e->clear();
    QTest::keyClicks(e, texte);
}

// QAbstractButton covers check boxes and radio buttons alike, and a click toggles a box just as a
// person's would.
void Coche(QDialog& d, const char* nom) {
    auto* b = d.findChild<QAbstractButton*>(nom);
    ASSERT_NE(b, nullptr) << nom;
    b->click();
}

void Liste(QDialog& d, const char* nom, int index) {
    auto* l = d.findChild<QComboBox*>(nom);
    ASSERT_NE(l, nullptr) << nom;
    l->setCurrentIndex(index);
}

void Clique(QDialog& d, const char* nom) {
    auto* b = d.findChild<QPushButton*>(nom);
    ASSERT_NE(b, nullptr) << nom;
    b->click();
}

class DialoguesScot : public FenetreTest {
  protected:
    // Opens the entry of this tag; `remplit` acts in the dialog. True when a dialog showed.
    bool Ordre(int tag, std::function<void(TDLG_OrdreScot&)> remplit) {
        // This flag is set only inside the handler, so it stays false when the action shows no
        // dialog.
        bool montre = false;
        scenario_.Puis<TDLG_OrdreScot>([&](TDLG_OrdreScot& d) {
            montre = true;
            remplit(d);
        });
        // Tag 10, for example, looks up the action named "Scot10".
        QAction* a = f_->findChild<QAction*>(QString("Scot%1").arg(tag));
        EXPECT_NE(a, nullptr);
        // The EXPECT already records the failure, and returning lets the remaining cases still
        // run.
        if (a == nullptr) return false;
        EXPECT_TRUE(a->isEnabled());
        a->trigger();
        return montre;
    }
    // The line ran: echoed in the trace, and in the history or left in the box.
    void AFonctionne(const QString& ligne) {
        EXPECT_TRUE(Zone().contains(ligne)) << ligne.toStdString();
        const auto h = Historique();
        // The line counts as run if it is either the first entry in the history or still the
        // current text of the box.
        const bool historique = !h.empty() && Q(h.front()) == ligne;
        EXPECT_TRUE(historique || f_->BoiteCommandes().currentText() == ligne)
            << f_->BoiteCommandes().currentText().toStdString();
    }
    std::vector<QString> Messages() {
        std::vector<QString> m;
        // Only the message texts are kept, because the tests compare them with Message(code).
        for (const auto& [genre, texte] : f_->HoteFenetre().Journal()) m.push_back(texte);
        return m;
    }

    ScenarioModaux scenario_;
};

struct CasDialogue {
    const char* nom;
    int tag;
    std::function<void(TDLG_OrdreScot&)> remplit;
    const char* ligne;
};

TEST_F(DialoguesScot, ChaqueDialogueMetSaLigneDansLaBoite) {
    {
        // T is shared with the interpreter, so it is written while holding the interpreter's lock.
        std::lock_guard<std::recursive_mutex> g(VerrouInterpreteur());
        // This fills T2 with 0xA0 to 0xA7, which the "key 1A from T2" case expects back as
        // A0A1A2A3A4A5A6A7.
        for (int i = 0; i < 8; ++i) Variables().T[2][i] = static_cast<OCTET>(0xA0 + i);
    }
    const CasDialogue cas[] = {
        {"read", 1,
         [](TDLG_OrdreScot& d) {
             Saisit(d, "E_Adresse", "#0800");
             Saisit(d, "E_LG", "16");
             Liste(d, "CB_TabSortie", 3);
             Clique(d, "B_OK");
         },
         "CMD #BCB0080010, T3"},
        {"write", 2,
         [](TDLG_OrdreScot& d) {
             Saisit(d, "E_Adresse", "#0A00");
             Saisit(d, "E_Donnees", "#12345678");
             Clique(d, "B_OK");
         },
         "CMD #BCD00A000412345678"},
        {"key 2 with the PIN button's value", 3,
         [](TDLG_OrdreScot& d) {
             // A three-digit PIN is refused with ST_SCOT_PIN and leaves the data field empty.
             // "1234" is accepted and sets the length to #04, and the line then carries 048D3FFF.
             EXPECT_EQ(d.AppliquePIN("123"), ST_SCOT_PIN);
             EXPECT_EQ(d.findChild<QLineEdit*>("E_Donnees")->text(), "");
             EXPECT_EQ(d.AppliquePIN("1234"), 0);
             EXPECT_EQ(d.findChild<QLineEdit*>("E_LG")->text(), "#04");
             Clique(d, "B_OK");
         },
         "CMD #BC20000004048D3FFF"},
        {"key 1A from T2", 4,
         [](TDLG_OrdreScot& d) {
             // Only the key 2 dialog offers the PIN button.
             EXPECT_EQ(d.findChild<QPushButton*>("B_PIN"), nullptr);
             Saisit(d, "E_LG", "8");
             // Once an input table is chosen, the data field is disabled and the key bytes come
             // from that table instead.
             Liste(d, "CB_Tabentree", 3);
             EXPECT_FALSE(d.findChild<QLineEdit*>("E_Donnees")->isEnabled());
             Clique(d, "B_OK");
         },
         "CMD #BC10000008A0A1A2A3A4A5A6A7"},
        {"key 1B typed", 5,
         [](TDLG_OrdreScot& d) {
             Saisit(d, "E_LG", "4");
             // Spaces and lower case are accepted, so "b1 b2 b3 b4" ends up in the line as
             // B1B2B3B4.
             Saisit(d, "E_Donnees", "b1 b2 b3 b4");
             Clique(d, "B_OK");
         },
         "CMD #BC30000004B1B2B3B4"},
        {"validation for reading needs no dialog", 6, nullptr, "CMD #BC40000000"},
        {"validation of a write", 7,
         [](TDLG_OrdreScot& d) {
             Saisit(d, "E_Adresse", "#0A08");
             Clique(d, "B_OK");
         },
         "CMD #BC700A0800"},
        {"computation", 8,
         [](TDLG_OrdreScot& d) {
             Saisit(d, "E_Adresse", "#0400");
             Saisit(d, "E_Donnees", "112233445566");
             Clique(d, "B_OK");
         },
         "CMD #BC800000081122334455660400"},
        {"read result", 9,
         [](TDLG_OrdreScot& d) {
             EXPECT_EQ(d.findChild<QComboBox*>("CB_TabSortie")->currentText(), "T1");
             Clique(d, "B_OK");
         },
         "CMD #BCC0000008, T1"},
        {"locks, LC only", 10,
         [](TDLG_OrdreScot& d) {
             // Ticking LC alone disables the other boxes and gives BFFF. The next case ticks IV,
             // which also ticks IV2, and gives E7FF.
             Coche(d, "CB_LC");
             EXPECT_FALSE(d.findChild<QCheckBox*>("CB_IV2")->isEnabled());
             EXPECT_FALSE(d.findChild<QCheckBox*>("CB_RFFU1")->isEnabled());
             Clique(d, "B_OK");
         },
         "CMD #BC50000002BFFF"},
        {"locks, IV ticks its second box", 10,
         [](TDLG_OrdreScot& d) {
             Coche(d, "CB_IV");
             EXPECT_TRUE(d.findChild<QCheckBox*>("CB_IV2")->isChecked());
             Clique(d, "B_OK");
         },
         "CMD #BC50000002E7FF"},
        {"search of a written word with a value", 11,
         [](TDLG_OrdreScot& d) {
             Saisit(d, "E_Adresse", "#0800");
             Coche(d, "RB_NonVierge");
             Coche(d, "CB_Valeur");
             Saisit(d, "E_Donnees", "#1234");
             Clique(d, "B_OK");
         },
         "CMD #BCA80800021234"},
        {"erase", 12,
         [](TDLG_OrdreScot& d) {
             Saisit(d, "E_Adresse", "#0800");
             Saisit(d, "E_AdresseFin", "#0900");
             Clique(d, "B_OK");
         },
         "CMD #BC0E0800020900"},
        {"random number", 13,
         [](TDLG_OrdreScot& d) {
             Liste(d, "CB_TabSortie", 5);
             Clique(d, "B_OK");
         },
         "CMD #BCC4000008, T5"},
        {"holder code change", 14,
         [](TDLG_OrdreScot& d) {
             EXPECT_EQ(d.AppliquePIN("4321"), 0);
             Clique(d, "B_OK");
         },
         "CMD #BCD200000410C87FFF"},
    };
    for (const CasDialogue& c : cas) {
        SCOPED_TRACE(c.nom);
        // The box is emptied first so that a line left by the previous case cannot satisfy
        // AFonctionne.
        f_->BoiteCommandes().clearEditText();
        if (c.remplit) {
            ASSERT_TRUE(Ordre(c.tag, c.remplit));
        } else {
            // Tag 6 has no dialog, so no handler is queued and the action is triggered directly.
            f_->findChild<QAction*>(QString("Scot%1").arg(c.tag))->trigger();
        }
        AFonctionne(c.ligne);
    }
    // None of the valid cases may log a message.
    EXPECT_TRUE(Messages().empty());
}

// A refused field: the message, the dialog stays; Annul then leaves the box as it was.
TEST_F(DialoguesScot, ChampRefuseLeDialogueReste) {
    struct {
        const char* nom;
        int tag;
        std::function<void(TDLG_OrdreScot&)> remplit;
        std::int32_t message;
    } const cas[] = {
        {"key presentation with LG 5", 3,
         [](TDLG_OrdreScot& d) {
             Saisit(d, "E_LG", "5");
             Saisit(d, "E_Donnees", "0011223344");
         },
         ST_SCOT_LONGUEUR},
        {"erase from #0900 to #0800", 12,
         [](TDLG_OrdreScot& d) {
             Saisit(d, "E_Adresse", "#0900");
             Saisit(d, "E_AdresseFin", "#0800");
         },
         ST_SCOT_EFFACEMENT_BORNES},
        {"key too long for the command box", 4,
         [](TDLG_OrdreScot& d) {
             Saisit(d, "E_LG", "200");
             Liste(d, "CB_Tabentree", 1);
         },
         ST_SCOT_LIGNE_TROP_LONGUE},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const std::size_t avant = Messages().size();
        // This text is put in the box beforehand; the test then checks that no SCOT line reached
        // the trace.
        f_->BoiteCommandes().setEditText("ECHO 'garde'");
        bool restait = false;
        ASSERT_TRUE(Ordre(c.tag, [&](TDLG_OrdreScot& d) {
            c.remplit(d);
            Clique(d, "B_OK");
            // This is read between OK and Annul, because a refused field must keep the dialog
            // open.
            restait = d.isVisible();
            Clique(d, "B_Annul");
        }));
        EXPECT_TRUE(restait);
        const auto m = Messages();
        // Each refusal adds exactly one message to the journal.
        ASSERT_EQ(m.size(), avant + 1);
        EXPECT_EQ(m.back(), Q(Message(c.message)));
        EXPECT_FALSE(Zone().contains("CMD #BC"));
    }
}

TEST_F(DialoguesScot, PresentationVideLaBoiteEtChiffreeReste) {
    f_->BoiteCommandes().setEditText("ECHO 'ancienne'");
    // Opening the tag 5 dialog and cancelling it still leaves the command box empty; the old ECHO
    // text is gone.
    ASSERT_TRUE(Ordre(5, [](TDLG_OrdreScot& d) { Clique(d, "B_Annul"); }));
    EXPECT_EQ(f_->BoiteCommandes().currentText(), "");
    // The encrypted-key presentation entry for M9 is disabled.
    EXPECT_FALSE(Entree(QString::fromUtf8("Présentation clé chiffrée (M9)"))->isEnabled());
}

}  // namespace
