// SPDX-License-Identifier: GPL-3.0-or-later
// The dialogs that build a command line, the preferences and the tables editor, driven as a
// person would: fields typed, OK, then the command box and the trace.
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <filesystem>
#include <mutex>

#include "fenetre_test.h"
#include "language/commande.h"
#include "language/variables.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "model/contextes.h"
#include "model/verrou.h"
#include "ui/dlgiso.h"
#include "ui/dlgpref.h"
#include "ui/dlgtableaux.h"

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Runs `action` on the first visible top-level dialog of type T, once, while a modal loop
// waits for it.
template <class T>
class QuandVisible {
  public:
    // Polls the top-level widgets every 10 ms. The timer stops and fait_ is set before the action
    // runs, so the action runs once. Fait() can be checked right after trigger(), because the
    // dialog's modal loop lets the timer fire before trigger() returns.
    explicit QuandVisible(std::function<void(T&)> action) : action_(std::move(action)) {
        minuteur_.setInterval(10);
        QObject::connect(&minuteur_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* d = qobject_cast<T*>(w);
                if (d != nullptr && d->isVisible()) {
                    minuteur_.stop();
                    fait_ = true;
                    action_(*d);
                    return;
                }
            }
        });
        minuteur_.start();
    }
    bool Fait() const { return fait_; }

  private:
    std::function<void(T&)> action_;
    QTimer minuteur_;
    bool fait_ = false;
};

template <class T>
T* Champ(QWidget& parent, const char* nom) {
    // A missing widget records a failure naming it, but the test continues. The helpers below do
    // nothing when they get nullptr.
    T* w = parent.findChild<T*>(nom);
    EXPECT_NE(w, nullptr) << nom;
    return w;
}

void Saisit(QWidget& parent, const char* nom, const QString& texte) {
    if (auto* e = Champ<QLineEdit>(parent, nom)) {
        // The field is cleared first, so the typed text replaces its content. The text then goes
        // in as key events, as a person would type it.
        e->clear();
        QTest::keyClicks(e, texte);
    }
}

void Choisit(QWidget& parent, const char* nom, int index) {
    if (auto* c = Champ<QComboBox>(parent, nom)) c->setCurrentIndex(index);
}

// A click, also on a button of a tab not shown.
void Clique(QWidget& parent, const char* nom) {
    if (auto* b = Champ<QAbstractButton>(parent, nom)) b->click();
}

class Dialogues : public FenetreTest {
  protected:
    QAction* Action(const char* nom) {
        QAction* a = f_->findChild<QAction*>(nom);
        EXPECT_NE(a, nullptr) << nom;
        return a;
    }
    bool JournalContient(std::int32_t message) {
        for (const auto& [genre, texte] : f_->HoteFenetre().Journal()) {
            if (texte == Q(Message(message))) return true;
        }
        return false;
    }
    // The box's current text; it is empty once a line has been accepted.
    QString Boite() { return f_->BoiteCommandes().currentText(); }
};

TEST_F(Dialogues, MenuISO) {
    // Only the first six ISO orders are enabled; Verify is not.
    const char* const actifs[] = {"ISO_Select",  "ISO_GetResponse",  "ISO_ReadBinary",
                                  "ISO_GetData", "ISO_GetChallenge", "ISO_ReadRecord"};
    for (const char* nom : actifs) {
        QAction* a = Action(nom);
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->isEnabled()) << nom;
    }
    EXPECT_FALSE(Action("ISO_Verify")->isEnabled());
    EXPECT_TRUE(Action("Preference1")->isEnabled());
    EXPECT_TRUE(Action("Tableaux1")->isEnabled());
}

TEST_F(Dialogues, SelectMetSaLigneDansLaBoite) {
    QuandVisible<TDLG_Select> q([](TDLG_Select& d) {
        // The seven data bytes put 07 in front of them, Le 0 ends the line as 00, and output table
        // index 3 gives T2.
        Choisit(d, "CB_P1", 4);
        Saisit(d, "Donnees", "#A0000000041010");
        Choisit(d, "CB_TabSortie", 3);  // None, T0, T1, T2
        Saisit(d, "LongueurAttendue", "0");
        Clique(d, "B_OK");
    });
    Action("ISO_Select")->trigger();
    ASSERT_TRUE(q.Fait());
    // No card yet: the line is refused (154) and stays in the box for correction.
    EXPECT_EQ(Boite(), "CMD #00A4040007A000000004101000, T2 LC");
    EXPECT_TRUE(Zone().contains(Q(Message(154))));
}

TEST_F(Dialogues, ReadBinaryLuSurLaCarteSimulee) {
    // Accepted lines leave the command box empty. Each one goes to the front of Historique().
    Tape(Q("MST FILE='" + CarteSimulee() + "'"));
    ASSERT_EQ(Boite(), "");
    Tape("CMD #00A4040C0AD2500000515549424F01");
    QuandVisible<TDLG_ReadBinary> q([](TDLG_ReadBinary& d) {
        // Here SFI 1 appears as P1 81, offset 0 as P2 00, and length 7 as the final 07. The seven
        // bytes read land in T[1].
        Choisit(d, "CB_P1", 0);
        Saisit(d, "SFI", "1");
        Saisit(d, "Offset", "0");
        Saisit(d, "Longueur", "7");
        Clique(d, "B_OK");
    });
    Action("ISO_ReadBinary")->trigger();
    ASSERT_TRUE(q.Fait());
    EXPECT_EQ(Boite(), "");
    EXPECT_EQ(Historique().front(), "CMD #00B0810007, T1");
    EXPECT_TRUE(Zone().contains("CMD #00B0810007, T1"));
    const auto& t1 = Variables().T[1];
    EXPECT_EQ(std::string(t1.begin(), t1.begin() + 7), "Bonjour");
}

TEST_F(Dialogues, RefusGardeLeDialogueOuvert) {
    bool ouvertApresOK = false;
    QuandVisible<TDLG_ReadBinary> q([&](TDLG_ReadBinary& d) {
        Choisit(d, "CB_P1", 0);
        Saisit(d, "SFI", "1");
        // An offset of 300 is refused: the dialog stays visible after OK, and message 751 is
        // journalled.
        Saisit(d, "Offset", "300");
        Clique(d, "B_OK");
        ouvertApresOK = d.isVisible();
        Clique(d, "B_Annul");
    });
    Action("ISO_ReadBinary")->trigger();
    ASSERT_TRUE(q.Fait());
    EXPECT_TRUE(ouvertApresOK);
    EXPECT_TRUE(JournalContient(751));
    // Annul: nothing in the box.
    EXPECT_EQ(Boite(), "");
}

TEST_F(Dialogues, GetResponseProposeLeDeLaCarte) {
    {
        // The status bytes are written under VerrouInterpreteur, which guards context 1. With ME2
        // 0x1C, the dialog proposes Le as 28, the decimal value, and the line ends in 1C.
        std::lock_guard<std::recursive_mutex> v(VerrouInterpreteur());
        Contexte(1)->ME1 = 0x61;
        Contexte(1)->ME2 = 0x1C;
    }
    QString le;
    QuandVisible<TDLG_GetResponse> q([&](TDLG_GetResponse& d) {
        le = Champ<QLineEdit>(d, "Le")->text();
        Clique(d, "B_OK");
    });
    Action("ISO_GetResponse")->trigger();
    ASSERT_TRUE(q.Fait());
    EXPECT_EQ(le, "28");
    EXPECT_EQ(Boite(), "CMD #00C000001C, T1");
}

TEST_F(Dialogues, ClasseDuContexte) {
    {
        std::lock_guard<std::recursive_mutex> v(VerrouInterpreteur());
        // CLA 0x0C is shown as "#0C" in both dialogs.
        Contexte(1)->CLA = 0x0C;
    }
    QString montree, apres;
    // The class dialog opens over the Get Challenge dialog from its CLA button.
    QuandVisible<TDLG_CLA> qc([&](TDLG_CLA& d) {
        montree = Champ<QLineEdit>(d, "E_Valeur")->text();
        auto* type = Champ<QComboBox>(d, "CB_Type");
        // setCurrentIndex does not emit activated, so the signal is emitted by hand, as a user's
        // choice would emit it.
        type->setCurrentIndex(2);
        emit type->activated(2);
        Saisit(d, "E_Valeur", "#A0");
        Clique(d, "B_OK");
    });
    QuandVisible<TDLG_GetChallenge> q([&](TDLG_GetChallenge& d) {
        EXPECT_EQ(Champ<QLineEdit>(d, "E_CLA")->text(), "#0C");
        // The class dialog runs its own loop until the scenario above closes it.
        Clique(d, "B_CLA");
        EXPECT_TRUE(qc.Fait());
        apres = Champ<QLineEdit>(d, "E_CLA")->text();
        Clique(d, "B_OK");
    });
    Action("ISO_GetChallenge")->trigger();
    ASSERT_TRUE(q.Fait());
    // The context's real class byte, not a value with bit 0x80 forced.
    EXPECT_EQ(montree, "#0C");
    EXPECT_EQ(apres, "#A0");
    // The chosen class, A0, is written back to the context and starts the built line.
    EXPECT_EQ(Contexte(1)->CLA, 0xA0);
    EXPECT_EQ(Boite(), "CMD #A08400000800, T1");
}

TEST_F(Dialogues, PreferencesPlageInverseeEtSauvee) {
    QuandVisible<TFormPref> q([](TFormPref& d) {
        Clique(d, "RB_ToutSIM");
        // Start #FFFE and end #0001 are stored in order: SIM_DEBUT 0x0001 and SIM_FIN 0xFFFE.
        Saisit(d, "E_deb", "#FFFE");
        Saisit(d, "E_Fin", "#0001");
        Clique(d, "RB_ToutEMV");
        Saisit(d, "E_FinEMV", "1500");
        Champ<QCheckBox>(d, "CB_legende")->setChecked(false);
        Clique(d, "Ok_Bouton");
    });
    Action("Preference1")->trigger();
    ASSERT_TRUE(q.Fait());
    EXPECT_EQ(Configuration().SIM_NOMMAGE, 2);
    EXPECT_EQ(Configuration().SIM_DEBUT, 0x0001);
    EXPECT_EQ(Configuration().SIM_FIN, 0xFFFE);
    // 1500 was typed, yet 999 is stored.
    EXPECT_EQ(Configuration().EMV_FIN, 999);
    EXPECT_FALSE(Configuration().CB_legende);
    // Saved at OK, and the toolbar laid out again without captions.
    const auto o = LitOctets(appdata_.Chemin() + "/QUIBO/" + FICHIER_CONFIGURATION);
    ASSERT_EQ(o.size(), TAILLE_CONFIGURATION);
    EXPECT_EQ(o[0x1E46], 0);
    EXPECT_EQ(o[0x1E49], 2);
    // Without captions, the toolbar button is 35 pixels wide.
    EXPECT_EQ(Enfant<QWidget>("b_mst")->width(), 35);
}

TEST_F(Dialogues, PreferencesPlageVideRienNEstStocke) {
    bool ouvert = false;
    QuandVisible<TFormPref> q([&](TFormPref& d) {
        Champ<QCheckBox>(d, "CB_legende")->setChecked(false);
        Clique(d, "RB_ToutEMV");
        // An empty EMV start is refused: the dialog stays open, message 468 is journalled, and
        // nothing is stored. The unchecked legend box is still true in the configuration, and
        // EMV_RECHERCHE stays 0.
        Saisit(d, "E_debEMV", "");
        Clique(d, "Ok_Bouton");
        ouvert = d.isVisible();
        Clique(d, "Annul_Bouton");
    });
    Action("Preference1")->trigger();
    ASSERT_TRUE(q.Fait());
    EXPECT_TRUE(ouvert);
    EXPECT_TRUE(JournalContient(468));
    EXPECT_TRUE(Configuration().CB_legende);
    EXPECT_EQ(Configuration().EMV_RECHERCHE, 0);
}

TEST_F(Dialogues, PreferencesDossierAbsentDemande) {
    // The question is answered No here: the dialog stays open and nothing is taken.
    const std::string avant = Configuration().REPERTOIRE;
    bool ouvert = false;
    QuandVisible<TFormPref> q([&](TFormPref& d) {
        Saisit(d, "Repertoire", Q(travail_.Chemin() + "/absent"));
        Champ<QCheckBox>(d, "CB_legende")->setChecked(false);
        Clique(d, "Ok_Bouton");
        ouvert = d.isVisible();
        Clique(d, "Annul_Bouton");
    });
    Action("Preference1")->trigger();
    ASSERT_TRUE(q.Fait());
    EXPECT_TRUE(ouvert);
    // The missing folder is not taken, and the legend change made in the same dialog is not stored
    // either.
    EXPECT_EQ(Configuration().REPERTOIRE, avant);
    EXPECT_TRUE(Configuration().CB_legende);
}

TEST_F(Dialogues, PreferencesVerbeuxSuitLaTrace) {
    QuandVisible<TFormPref> q([](TFormPref& d) {
        auto* trace = Champ<QCheckBox>(d, "CB_Trace");
        auto* verbeux = Champ<QCheckBox>(d, "CB_verbeux");
        // The verbose box is enabled only while the trace box is checked. Unchecking the trace
        // after checking verbose ends with both stored false.
        trace->setChecked(true);
        EXPECT_TRUE(verbeux->isEnabled());
        verbeux->setChecked(true);
        trace->setChecked(false);
        EXPECT_FALSE(verbeux->isEnabled());
        // The mapping's type-length box shows only with decoded data.
        Clique(d, "RB_dump");
        EXPECT_TRUE(Champ<QCheckBox>(d, "CB_tag")->isHidden());
        Clique(d, "RB_decode");
        EXPECT_FALSE(Champ<QCheckBox>(d, "CB_tag")->isHidden());
        Clique(d, "Ok_Bouton");
    });
    Action("Preference1")->trigger();
    ASSERT_TRUE(q.Fait());
    EXPECT_FALSE(Configuration().CB_Trace);
    EXPECT_FALSE(Configuration().CB_verbeux);
}

TEST_F(Dialogues, PreferencesLangueAnglaise) {
    QStringList langues;
    QuandVisible<TFormPref> q([&](TFormPref& d) {
        auto* l = Champ<QComboBox>(d, "Choix_Langue");
        // The combo lists languages as "code-Name". Choosing "en-English" stores "EN".
        for (int i = 0; i < l->count(); ++i) langues << l->itemText(i);
        l->setCurrentIndex(l->findText("en-English"));
        Clique(d, "Ok_Bouton");
    });
    Action("Preference1")->trigger();
    ASSERT_TRUE(q.Fait());
    EXPECT_TRUE(langues.contains("fr-Français"));
    EXPECT_EQ(Configuration().LANGUE, "EN");
    // The catalogue and the window texts are English at once.
    EXPECT_EQ(Message(301), "No macro running");
    EXPECT_EQ(Enfant<QLineEdit>("LabelNomMacro")->text(), "No macro running");
    EXPECT_EQ(Enfant<QMenu>("Fichier1")->title(), "&File");
}

class Tableaux : public Dialogues {
  protected:
    void SetUp() override {
        Dialogues::SetUp();
        // TDLG_EditTableau::Question is static, so it is replaced for each test and restored in
        // TearDown, and later tests get the original back. The replacement records every question
        // text and answers with reponse_.
        question_ = TDLG_EditTableau::Question;
        TDLG_EditTableau::Question = [this](QWidget*, const QString& texte) {
            questions_ << texte;
            return reponse_;
        };
    }
    void TearDown() override {
        TDLG_EditTableau::Question = question_;
        Dialogues::TearDown();
    }
    std::function<QMessageBox::StandardButton(QWidget*, const QString&)> question_;
    QStringList questions_;
    QMessageBox::StandardButton reponse_ = QMessageBox::No;
};

TEST_F(Tableaux, APuis5DonneA5EtSauver) {
    QString caractere;
    int octet = -1;
    QuandVisible<TDLG_EditTableau> q([&](TDLG_EditTableau& d) {
        auto* grille = Champ<QTableView>(d, "sg_Hexa");
        QTest::keyClicks(grille, "A5");
        // Typing A5 sets byte 0 of the edited copy to 0xA5. Row 1 of the character column shows a
        // middle dot for it.
        octet = d.Edition().COPIE[0];
        caractere = grille->model()->index(1, PREMIER_CARACTERE).data().toString();
        // Saving writes the copy to T[0] without asking, and no line reaches the command box.
        Clique(d, "bsauve");
    });
    Action("Tableaux1")->trigger();
    ASSERT_TRUE(q.Fait());
    EXPECT_EQ(octet, 0xA5);
    EXPECT_EQ(caractere, QString::fromUtf8("\u00B7"));
    EXPECT_EQ(Variables().T[0][0], 0xA5);
    EXPECT_TRUE(questions_.isEmpty());
    EXPECT_EQ(Boite(), "");
}

TEST_F(Tableaux, FermerDemandeAnnulerJamais) {
    // Annuler after a change: no question, nothing saved.
    QuandVisible<TDLG_EditTableau> q1([](TDLG_EditTableau& d) {
        QTest::keyClicks(Champ<QTableView>(d, "sg_Hexa"), "12");
        // Annuler discards the change silently: T[0][0] keeps its value, 0xFF.
        Clique(d, "Bannul");
    });
    Action("Tableaux1")->trigger();
    ASSERT_TRUE(q1.Fait());
    EXPECT_TRUE(questions_.isEmpty());
    EXPECT_EQ(Variables().T[0][0], 0xFF);

    // The close box after a change asks; Cancel keeps the dialog, Yes saves.
    bool ouvertApresCancel = false;
    QuandVisible<TDLG_EditTableau> q2([&](TDLG_EditTableau& d) {
        QTest::keyClicks(Champ<QTableView>(d, "sg_Hexa"), "34");
        // With Cancel, the close is refused and the dialog stays visible. With Yes, it closes and
        // saves 0x34. Each close asks once, giving two questions, both "T0: " followed by
        // catalogue text 385.
        reponse_ = QMessageBox::Cancel;
        d.close();
        ouvertApresCancel = d.isVisible();
        reponse_ = QMessageBox::Yes;
        d.close();
    });
    Action("Tableaux1")->trigger();
    ASSERT_TRUE(q2.Fait());
    EXPECT_TRUE(ouvertApresCancel);
    ASSERT_EQ(questions_.size(), 2);
    EXPECT_EQ(questions_[0], "T0: " + Q(Message(385)));
    EXPECT_EQ(Variables().T[0][0], 0x34);

    // No: closed, not saved; a change of table asks too and Cancel keeps the table.
    questions_.clear();
    int tableApresCancel = -1;
    QuandVisible<TDLG_EditTableau> q3([&](TDLG_EditTableau& d) {
        QTest::keyClicks(Champ<QTableView>(d, "sg_Hexa"), "56");
        auto* liste = Champ<QComboBox>(d, "CB_Tableaux");
        // Cancel on a change of table keeps table 0 selected. No on the close then discards the
        // change: two questions, and T[0][0] stays 0x34.
        reponse_ = QMessageBox::Cancel;
        liste->setCurrentIndex(3);
        emit liste->activated(3);
        tableApresCancel = liste->currentIndex();
        reponse_ = QMessageBox::No;
        d.close();
    });
    Action("Tableaux1")->trigger();
    ASSERT_TRUE(q3.Fait());
    EXPECT_EQ(tableApresCancel, 0);
    EXPECT_EQ(questions_.size(), 2);
    EXPECT_EQ(Variables().T[0][0], 0x34);
}

TEST_F(Tableaux, ChangementDeTableSauveLAncienne) {
    reponse_ = QMessageBox::Yes;
    QuandVisible<TDLG_EditTableau> q([&](TDLG_EditTableau& d) {
        auto* grille = Champ<QTableView>(d, "sg_Hexa");
        // Tab moves to byte 1, and a single digit typed there gives 0x0F.
        QTest::keyClick(grille, Qt::Key_Tab);
        QTest::keyClicks(grille, "0");
        auto* liste = Champ<QComboBox>(d, "CB_Tableaux");
        // With Yes, changing the table saves table 0 and opens table 2 unmodified, after one
        // question.
        liste->setCurrentIndex(2);
        emit liste->activated(2);
        EXPECT_EQ(d.Edition().TABLE, 2);
        EXPECT_FALSE(d.Edition().vb_Modif);
        // Character mode: a click on the character of byte 3, then "A".
        const QModelIndex i = grille->model()->index(1, PREMIER_CARACTERE + 3);
        QTest::mouseClick(grille->viewport(), Qt::LeftButton, {}, grille->visualRect(i).center());
        QTest::keyClicks(grille, "A");
        Clique(d, "bsauve");
    });
    Action("Tableaux1")->trigger();
    ASSERT_TRUE(q.Fait());
    EXPECT_EQ(Variables().T[0][1], 0x0F);
    EXPECT_EQ(Variables().T[2][3], 0x41);
    EXPECT_EQ(questions_.size(), 1);
}

}  // namespace
