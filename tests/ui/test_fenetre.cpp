// SPDX-License-Identifier: GPL-3.0-or-later
// The main window driven as a person would: typing, menus, the information bar, the trace.
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>
#include <thread>

#include "fenetre_test.h"
#include "language/commande.h"
#include "language/macro.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "model/contextes.h"
#include "model/texte.h"

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Counts the lines of `texte` that equal `ligne` exactly after splitting on '\n', so "I1 = 10" is
// not counted as "I1 = 1"; the tests use it to check that a result shows once and not just
// somewhere.
int Occurrences(const QString& texte, const QString& ligne) {
    int n = 0;
    for (const QString& l : texte.split('\n')) n += (l == ligne);
    return n;
}

}  // namespace

TEST_F(FenetreTest, LigneTapeeEtHistorique) {
    QComboBox& boite = f_->BoiteCommandes();
    Tape("I1 = 5");
    // A line that runs empties the box and goes to the top of the history list, index 0.
    EXPECT_EQ(boite.currentText(), "");
    ASSERT_GE(boite.count(), 1);
    EXPECT_EQ(boite.itemText(0), "I1 = 5");
    Tape("I1");
    // An integer is shown as four hex digits and then in decimal: 5 gives #0005 (5).
    EXPECT_TRUE(Zone().contains("*-- I1 = #0005 (5)"));
    EXPECT_EQ(boite.itemText(0), "I1");

    // A failing line stays in the box and out of the history.
    const int avant = boite.count();
    Tape("FOO");
    // The refused text is still in the edit field, which is why the box is cleared before the next
    // typed line.
    EXPECT_EQ(boite.currentText(), "FOO");
    EXPECT_EQ(boite.count(), avant);
    EXPECT_EQ(boite.itemText(0), "I1");
    EXPECT_TRUE(Zone().endsWith(Q("*-- " + Message(40))));
    // Enter runs a line once, whether it fails (one refusal) or not.
    EXPECT_EQ(Zone().count(Q("*-- " + Message(40))), 1) << Zone().toStdString();
    boite.clearEditText();
    Tape("I3 = I3 + 1");
    Tape("I3");
    // I3 was never set, and incrementing it gives 1, which the test takes as its starting value
    // being 0.
    EXPECT_TRUE(Zone().contains("*-- I3 = #0001 (1)")) << Zone().toStdString();

    // The button runs the box as Enter does.
    boite.clearEditText();
    QTest::keyClicks(boite.lineEdit(), "I2 = 7");
    QTest::mouseClick(Enfant<QPushButton>("b_OkComd"), Qt::LeftButton);
    EXPECT_EQ(boite.currentText(), "");
    EXPECT_EQ(boite.itemText(0), "I2 = 7");
    EXPECT_EQ(Historique().front(), "I2 = 7");
}

TEST_F(FenetreTest, HistoriqueGardeLesDixNeufDernieres) {
    for (int k = 1; k <= 25; ++k) Tape(QString("I1 = %1").arg(k));
    QComboBox& boite = f_->BoiteCommandes();
    ASSERT_EQ(boite.count(), 19);
    EXPECT_EQ(boite.itemText(0), "I1 = 25");
    EXPECT_EQ(boite.itemText(18), "I1 = 7");
    // Choosing a history line puts it back in the box, ready to run again.
    boite.setCurrentIndex(3);
    // Index 3 counts back from the newest line: 25 - 3 = 22.
    EXPECT_EQ(boite.currentText(), "I1 = 22");
}

TEST_F(FenetreTest, ChangementDeContexte) {
    QComboBox* info = Enfant<QComboBox>("InfoContexte");
    QTest::keyClicks(f_->BoiteCommandes().lineEdit(), "texte en cours");
    Entree("Contexte n°&2")->trigger();
    EXPECT_EQ(GetCTX(), 2);
    // Switching context from the menu discards the half-typed text rather than keeping it in the
    // box.
    EXPECT_EQ(f_->BoiteCommandes().currentText(), "");
    EXPECT_EQ(info->currentText(), "2");
    EXPECT_TRUE(Entree("Contexte n°&2")->isChecked());

    Entree("Contexte n°&1")->trigger();
    EXPECT_EQ(GetCTX(), 1);
    // The menu entry for context 1 runs an ordinary "CTX = 1" line, so it shows in the trace and
    // in the history like a typed command.
    EXPECT_TRUE(Zone().endsWith("CTX = 1"));
    EXPECT_EQ(Historique().front(), "CTX = 1");
    EXPECT_TRUE(Entree("Contexte n°&1")->isChecked());
    EXPECT_EQ(info->currentText(), "1");

    // The drop-down list of the information bar, from the keyboard.
    QTest::keyClick(info, Qt::Key_Down);
    EXPECT_EQ(GetCTX(), 2);
    EXPECT_EQ(Historique().front(), "CTX = 2");

    // A typed line moves the menu's check mark too.
    Tape("CTX = 4");
    // The check mark follows a typed line only after some delay, so the test waits for it instead
    // of checking at once.
    EXPECT_TRUE(Attend([&] { return Entree("Contexte n°&4")->isChecked(); }));
    EXPECT_EQ(info->currentText(), "4");
}

TEST_F(FenetreTest, ChoixDuTypeDeCarte) {
    QComboBox* carte = Enfant<QComboBox>("Infocarte");
    EXPECT_FALSE(carte->isEnabled());
    Tape(Q("MST FICHIER = '" + CarteSimulee() + "'"));
    // The card type list stays disabled until a simulated card is loaded, so the test waits for it
    // to become enabled.
    ASSERT_TRUE(Attend([&] { return carte->isEnabled(); }));
    EXPECT_EQ(carte->currentText(), "ISO7816_4");
    EXPECT_EQ(Enfant<QLineEdit>("InfoLecteur")->text(), Q(Message(398)));
    EXPECT_EQ(Enfant<QLineEdit>("InfoCom")->text(), Q(Message(399)));

    // "XXX" runs nothing and the list shows the card's type again.
    const QString zone = Zone();
    const auto historique = Historique();
    QTest::keyClick(carte, Qt::Key_Home);
    EXPECT_EQ(Zone(), zone);
    EXPECT_EQ(Historique(), historique);
    EXPECT_EQ(carte->currentText(), "ISO7816_4");

    // Another type from the Force Carte menu runs the CARTE line.
    Entree("EMV")->trigger();
    // The history line is built from message 289 followed by " = EMV", so it follows the interface
    // language.
    EXPECT_EQ(Historique().front(), Message(289) + " = EMV");
    EXPECT_EQ(carte->currentText(), "EMV");
    EXPECT_EQ(Contexte(1)->CARTE, EMV);
}

TEST_F(FenetreTest, EffaceTraceEtFichierDeTrace) {
    Tape("I1 = 11");
    Tape("I1");
    Entree("Efface Trace")->trigger();
    EXPECT_EQ(Zone(), "");
    Tape("I2 = 22");
    Tape("I2");
    Entree("Efface Trace")->trigger();
    Tape("I3 = 33");
    Tape("I3");
    EXPECT_FALSE(Zone().contains("I2"));
    // 33 is 0x21, hence #0021.
    EXPECT_TRUE(Zone().contains("*-- I3 = #0021 (33)"));
    // The trace file keeps every line, including the ones cleared from the window, and is read
    // only after Ferme has closed the window.
    const std::string chemin = appdata_.Fichier("QUIBO/TRACE.1");
    const QString debut = Q(Message(292));
    const QString date = Q("*--  " + Message(287) + " ");
    Ferme();

    const std::string brut = LitFichier(chemin);
    // The file is in CP1252, so it goes through UTF-16 to UTF-8 before it is compared with
    // QStrings.
    const QString texte = Q(Utf16VersUtf8(Cp1252VersUtf16(brut)));
    QStringList lignes = texte.split("\r\n");
    // Every line ends in CRLF, so splitting leaves an empty string after the last separator.
    ASSERT_EQ(lignes.takeLast(), "");
    ASSERT_GE(lignes.size(), 3);
    // The file header is message 292, then a line starting with "*--  " followed by message 287
    // and the date, then a line holding one space.
    EXPECT_EQ(lignes[0], debut);
    EXPECT_TRUE(lignes[1].startsWith(date));
    EXPECT_EQ(lignes[2], " ");
    int position = 0;
    for (const char* resultat :
         {"*-- I1 = #000B (11)", "*-- I2 = #0016 (22)", "*-- I3 = #0021 (33)"}) {
        EXPECT_EQ(Occurrences(texte.split("\r\n").join('\n'), resultat), 1) << resultat;
        // Each result must come after the previous one, which shows that the two clears lost
        // nothing and changed no order.
        const int i = static_cast<int>(lignes.indexOf(resultat));
        EXPECT_GT(i, position) << resultat;
        position = i;
    }
}

TEST_F(FenetreTest, TailleDeLaFenetreConservee) {
    f_->resize(1010, 560);
    // "Q" quits and hides the window; opening it again must bring back the size saved in the
    // configuration.
    Tape("Q");
    ASSERT_TRUE(Attend([&] { return !f_->isVisible(); }));
    f_.reset();
    Ouvre();
    EXPECT_EQ(f_->size(), QSize(1010, 560));
    EXPECT_EQ(Configuration().LARGEUR, 1010);
}

TEST_F(FenetreTest, MacroPasAPas) {
    travail_.Ecrit("pas.MAC", "I1 = 101\nI1 = 102\nI1 = 103\n");
    const QString fichier = Q(travail_.Fichier("pas.MAC"));
    QPushButton* pas = Enfant<QPushButton>("b_PasAPas");
    QPushButton* cont = Enfant<QPushButton>("b_Continue");
    QPushButton* abort = Enfant<QPushButton>("b_Abort");
    QLineEdit* nom = Enfant<QLineEdit>("LabelNomMacro");
    EXPECT_FALSE(pas->isEnabled() || cont->isEnabled() || abort->isEnabled());
    EXPECT_EQ(nom->text(), Q(Message(301)));

    // When the open-macro dialog shows, the handler chooses step-by-step mode.
    QuandDialogue([](TDLG_OuvreMac& d) {
        QTest::mouseClick(d.findChild<QPushButton*>("B_PasAPas"), Qt::LeftButton);
    });
    f_->OuvreMacro(fichier);
    // The dialog's choice is turned into a typed-style MACRO line with PASAPAS, which lands in the
    // history.
    EXPECT_EQ(Historique().front(), "MACRO '" + fichier.toStdString() + "' PASAPAS");
    auto ligneVue = [&](const char* l) { return Occurrences(Zone(), l) > 0; };
    for (const char* ligne : {"I1 = 101", "I1 = 102", "I1 = 103"}) {
        // In each step the test waits for the Step button, then for the macro thread, then for the
        // line to appear in the trace.
        ASSERT_TRUE(Attend([&] { return pas->isEnabled(); }));
        AttendFinMacro();
        ASSERT_TRUE(Attend([&] { return ligneVue(ligne); })) << ligne;
        EXPECT_TRUE(cont->isEnabled() && abort->isEnabled());
        // The stack depth is 1 while the macro runs and goes back to 0 once it ends.
        EXPECT_EQ(Enfant<QLineEdit>("InfoPile")->text(), "1");
        EXPECT_EQ(nom->text(), fichier);
        // Builds the next line of the file from the current one: "I1 = 101" keeps "I1 = 10" and
        // adds '1' + 1, giving "I1 = 102".
        const std::string suivante = std::string(ligne).substr(0, 7) + char(ligne[7] + 1);
        EXPECT_FALSE(ligneVue(suivante.c_str())) << "ran ahead of the step: " << suivante;
        QTest::mouseClick(pas, Qt::LeftButton);
    }
    ASSERT_TRUE(Attend([&] { return !pas->isEnabled(); }));
    EXPECT_FALSE(cont->isEnabled() || abort->isEnabled());
    EXPECT_EQ(nom->text(), Q(Message(301)));
    EXPECT_EQ(Enfant<QLineEdit>("InfoPile")->text(), "0");
}

TEST_F(FenetreTest, MacroAbandonnee) {
    travail_.Ecrit("abandon.MAC", "I1 = 201\nI1 = 202\n");
    Tape(Q("MACRO '" + travail_.Fichier("abandon.MAC") + "' PASAPAS"));
    QPushButton* abort = Enfant<QPushButton>("b_Abort");
    ASSERT_TRUE(Attend([&] { return abort->isEnabled(); }));
    AttendFinMacro();
    // Abort is clicked while the macro waits after its first line, so "I1 = 202" must never run.
    QTest::mouseClick(abort, Qt::LeftButton);
    ASSERT_TRUE(Attend([&] { return !abort->isEnabled(); }));
    EXPECT_TRUE(Attend([&] { return Zone().contains(Q("*-- " + Message(302))); }));
    EXPECT_EQ(Occurrences(Zone(), "I1 = 202"), 0);
    EXPECT_FALSE(Enfant<QPushButton>("b_PasAPas")->isEnabled());
    // With no macro left the buttons send nothing.
    const auto historique = Historique();
    // With no macro running, Continue must add nothing to the history.
    QTest::mouseClick(Enfant<QPushButton>("b_Continue"), Qt::LeftButton);
    EXPECT_EQ(Historique(), historique);
}

TEST_F(FenetreTest, AnalyseAvecErreurs) {
    travail_.Ecrit("erreurs.MAC", "I1 = 1\nFOO\nI2 = 2\n");
    const QString fichier = Q(travail_.Fichier("erreurs.MAC"));
    const QString erreurs = Q(FichierErreur(fichier.toStdString()));
    // Two handlers are queued: the first starts the analysis and the second deals with the dialog
    // as it shows again with the results.
    QuandDialogue([](TDLG_OuvreMac& d) {
        QTest::mouseClick(d.findChild<QPushButton*>("B_Analyse"), Qt::LeftButton);
    });
    bool finAnalyseVue = false;
    QuandDialogue([&](TDLG_OuvreMac& d) {
        finAnalyseVue = true;
        auto* liste = d.findChild<QComboBox*>("E_NomFichier");
        auto* err = d.findChild<QListWidget*>("L_ListErreur");
        auto* texte = d.findChild<QPlainTextEdit*>("M_ZoneTexte");
        EXPECT_EQ(liste->count(), 1);
        EXPECT_EQ(liste->currentText(), fichier);
        EXPECT_TRUE(QFile::exists(erreurs));
        ASSERT_EQ(err->count(), 1);
        EXPECT_TRUE(err->item(0)->text().startsWith("00002 - "));
        EXPECT_FALSE(err->isHidden());
        // A click on the error selects the faulty line in the text.
        QTest::mouseClick(err->viewport(), Qt::LeftButton, {},
                          err->visualItemRect(err->item(0)).center());
        EXPECT_EQ(texte->textCursor().selectedText(), "FOO");
        QTest::mouseClick(d.findChild<QPushButton*>("B_Exit"), Qt::LeftButton);
    });
    f_->OuvreMacro(fichier);
    EXPECT_TRUE(finAnalyseVue);
    // The error file written during the analysis is gone once the dialog is left.
    EXPECT_FALSE(QFile::exists(erreurs));
    EXPECT_EQ(ParamAnalyseur().Execution.load(), MacroPasAPas);
    EXPECT_EQ(f_->BoiteCommandes().currentText(), "");
    // The trace reports the error count, 1, followed by message 299.
    EXPECT_TRUE(Zone().contains(Q("*-- 1 " + Message(299))));
    // Analysis runs nothing.
    EXPECT_EQ(Occurrences(Zone(), "*-- I2 = #0002 (2)"), 0);
}

TEST_F(FenetreTest, MacroAbsente) {
    f_->OuvreMacro(Q(travail_.Fichier("absente.MAC")));
    const auto journal = f_->HoteFenetre().Journal();
    ASSERT_FALSE(journal.empty());
    // A missing file shows only message 293 in a box and opens no dialog.
    EXPECT_EQ(journal.back().second, Q(Message(293)));
    EXPECT_TRUE(scenario_.empty());
}

TEST_F(FenetreTest, MacroModifieeEtSauvee) {
    travail_.Ecrit("modif.MAC", "I1 = 1\n");
    const QString fichier = Q(travail_.Fichier("modif.MAC"));
    QuandDialogue([](TDLG_OuvreMac& d) {
        auto* sauver = d.findChild<QPushButton*>("B_Sauver");
        auto* texte = d.findChild<QPlainTextEdit*>("M_ZoneTexte");
        // Save stays disabled until the text changes and is disabled again after saving; the file
        // is then written with '\n' line ends.
        EXPECT_FALSE(sauver->isEnabled());
        EXPECT_TRUE(d.findChild<QListWidget*>("L_ListErreur")->isHidden());
        texte->moveCursor(QTextCursor::End);
        QTest::keyClick(texte, Qt::Key_Return);
        QTest::keyClicks(texte, "I1 = 2");
        EXPECT_TRUE(sauver->isEnabled());
        QTest::mouseClick(sauver, Qt::LeftButton);
        EXPECT_FALSE(sauver->isEnabled());
        QTest::mouseClick(d.findChild<QPushButton*>("B_Exit"), Qt::LeftButton);
    });
    f_->OuvreMacro(fichier);
    EXPECT_EQ(LitFichier(fichier.toStdString()), "I1 = 1\nI1 = 2\n");
}

TEST_F(FenetreTest, FenetreTraceIO) {
    TDLG_TraceIO& t = f_->TraceIO();
    QMenu* fenetre = f_->findChild<QMenu*>("Fenetre1");
    // The Window menu lists the trace entry only while the trace window is shown.
    auto entreePresente = [&] { return fenetre->actions().contains(&t.Entree()); };
    EXPECT_FALSE(t.isVisible());
    EXPECT_FALSE(entreePresente());

    Entree("&Trace I/O")->trigger();
    EXPECT_TRUE(t.isVisible());
    EXPECT_TRUE(entreePresente());
    EXPECT_EQ(t.Entree().text(), "I/O Trace");
    EXPECT_EQ(t.windowTitle(), "Traces I/O");
    Tape(Q("MST FICHIER = '" + CarteSimulee() + "'"));
    // Loading a card sends trace lines tagged with the context, here CTX1.
    EXPECT_TRUE(Attend([&] { return t.Memo().toPlainText().contains("CTX1 <- 3F E9 25 08"); }));

    // The toolbar button hides it and takes the entry away.
    QTest::mouseClick(Enfant<QToolButton>("b_trace"), Qt::LeftButton);
    EXPECT_FALSE(t.isVisible());
    EXPECT_FALSE(entreePresente());
    QTest::mouseClick(Enfant<QToolButton>("b_trace"), Qt::LeftButton);
    EXPECT_TRUE(t.isVisible());
    // When the window is shown again its memo starts empty.
    EXPECT_EQ(t.Memo().toPlainText(), "");

    // Lines from another thread; the memo keeps the last 5001.
    std::thread fil([] {
        // Lines L0 to L5002 come from a worker thread; once the memo is capped at MAX_LIGNES the
        // first line kept is L2, since 5003 - 5001 = 2.
        for (int i = 0; i < 5003; ++i) HoteCourant().LigneTraceIO("L" + std::to_string(i));
    });
    fil.join();
    // The lines arrive asynchronously from the worker thread, so the test waits for the last one
    // before checking the count.
    ASSERT_TRUE(Attend([&] { return t.Memo().document()->lastBlock().text() == "L5002"; }));
    EXPECT_EQ(t.Memo().blockCount(), TDLG_TraceIO::MAX_LIGNES);
    EXPECT_EQ(t.Memo().document()->firstBlock().text(), "L2");

    // Closed by its own system box: the entry goes too.
    t.close();
    EXPECT_FALSE(entreePresente());
    EXPECT_FALSE(t.Affichee());
}

TEST_F(FenetreTest, BoiteDeProgressionDepuisUnAutreFil) {
    TBarProg& b = f_->BarProg();
    std::thread([] {
        // Each call comes from a worker thread and is joined before the widgets are checked.
        HoteCourant().ProgressionDebut("Génération", 200);
        HoteCourant().Progression(50);
        HoteCourant().ProgressionTexte("étape 2");
    }).join();
    auto* barre = b.findChild<QProgressBar*>("P_BarProg");
    auto* info = b.findChild<QLabel*>("info");
    ASSERT_TRUE(Attend([&] { return info->text() == "étape 2"; }));
    EXPECT_TRUE(b.isVisible());
    EXPECT_EQ(b.windowTitle(), "Génération");
    // A progress of 50 out of 200 shows as 25 on the bar.
    EXPECT_EQ(barre->value(), 25);
    // It starts as true, so a false result shows that the call actually returned false.
    bool abandon = true;
    std::thread([&] { abandon = HoteCourant().ProgressionAbandon(); }).join();
    EXPECT_FALSE(abandon);
    // Clicking Button1 sets the abandon flag that the next ProgressionAbandon call returns.
    QTest::mouseClick(b.findChild<QPushButton*>("Button1"), Qt::LeftButton);
    std::thread([&] { abandon = HoteCourant().ProgressionAbandon(); }).join();
    EXPECT_TRUE(abandon);
    std::thread([] { HoteCourant().ProgressionFin(); }).join();
    EXPECT_TRUE(Attend([&] { return !b.isVisible(); }));
}

TEST_F(FenetreTest, LegendesDeLaBarreOutil) {
    struct Cas {
        bool legende;
        int cote;
        Qt::ToolButtonStyle style;
    };
    // Without legends the buttons are 35 px square and show icons only; with legends they are 49
    // px and show the text under the icon.
    for (const Cas& c :
         {Cas{false, 35, Qt::ToolButtonIconOnly}, Cas{true, 49, Qt::ToolButtonTextUnderIcon}}) {
        ConfigurationModifiable()->CB_legende = c.legende;
        f_->BarreOutilReDim();
        for (const char* nom :
             {"b_mst", "B_mht", "B_Atr", "b_map", "b_reader", "b_trace", "b_aide"}) {
            QToolButton* b = Enfant<QToolButton>(nom);
            ASSERT_NE(b, nullptr) << nom;
            EXPECT_EQ(b->size(), QSize(c.cote, c.cote)) << nom;
            EXPECT_EQ(b->toolButtonStyle(), c.style) << nom;
        }
        // The tool panel is 8 px taller than a button: 43 or 57.
        EXPECT_EQ(Enfant<QWidget>("PanneauOutils")->height(), c.cote + 8);
    }
    EXPECT_TRUE(Enfant<QToolButton>("b_reader")->isEnabled());
}

TEST_F(FenetreTest, TextesEnAnglais) {
    // French is the default language, and reopening with "EN" switches every text read from the
    // catalogue.
    EXPECT_EQ(Enfant<QPushButton>("b_OkComd")->text(), "Commande");
    Ferme();
    Ouvre("EN");
    EXPECT_EQ(Enfant<QPushButton>("b_OkComd")->text(), "Command");
    EXPECT_EQ(f_->findChild<QMenu*>("Fichier1")->title(), "&File");
    EXPECT_EQ(Enfant<QLineEdit>("LabelNomMacro")->text(), Q(Message(301)));
    EXPECT_EQ(Message(301), "No macro running");
    // The progress box speaks the language too.
    EXPECT_EQ(f_->BarProg().windowTitle(), "Please wait");
    // The Stop caption is checked only between ProgressionDebut and ProgressionFin.
    HoteCourant().ProgressionDebut("x", 10);
    EXPECT_EQ(f_->BarProg().findChild<QPushButton*>("Button1")->text(), "Stop");
    HoteCourant().ProgressionFin();
}
