// SPDX-License-Identifier: GPL-3.0-or-later
// The RSA key windows driven as a person would: the options dialog, the seed dialog, the
// progress box and its Abort button, the save and open dialogs, the report in the trace.
#include <sys/stat.h>

#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <filesystem>
#include <sstream>

#include "crypto/rsa.h"
#include "fenetre_test.h"
#include "language/commande.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "model/trace.h"
#include "ui/dlgrsa.h"

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Splits on '\n' with getline, so a final newline adds no empty last line and an empty text gives
// no lines; "a\nb\n" gives {"a", "b"}. Any '\r' stays at the end of its line.
std::vector<std::string> Lignes(const std::string& texte) {
    std::vector<std::string> l;
    std::istringstream in(texte);
    for (std::string s; std::getline(in, s);) l.push_back(s);
    return l;
}

// The value after "=#" of the line starting with `cle`, or "".
std::string Valeur(const std::string& texte, const std::string& cle) {
    // rfind(cle, 0) == 0 is a starts-with test, and the first starting line that holds "=#" wins;
    // a starting line without "=#" is skipped and the search goes on. With cle "Expo", the line
    // "Expo     =#00010001" gives "00010001". The trailing space in keys such as "P " keeps lines
    // whose key only begins with that letter from matching.
    for (const std::string& l : Lignes(texte)) {
        if (l.rfind(cle, 0) == 0) {
            auto p = l.find("=#");
            if (p != std::string::npos) return l.substr(p + 2);
        }
    }
    return {};
}

// A click the way the mouse gives it, sent once the running handler has returned (the
// button may open a modal window of its own).
void ClicDiffere(QAbstractButton* b) {
    // ASSERT_NE in a void helper only leaves this helper; the calling step goes on.
    ASSERT_NE(b, nullptr);
    // The queued call may run after the button's window has been destroyed; the QPointer is then
    // null and nothing is clicked.
    QPointer<QAbstractButton> p(b);
    // Queued, the click runs only when the current step has returned to the event loop. A button
    // that opens its own modal window then does so outside the step, and Pilote can hand that
    // window to the next step.
    QMetaObject::invokeMethod(
        b,
        [p] {
            // Check boxes and radio buttons react on their label, not on the whole row.
            if (p) QTest::mouseClick(p, Qt::LeftButton, {}, QPoint(6, p->height() / 2));
        },
        Qt::QueuedConnection);
}

// The immediate form, for controls whose click opens no window; it clicks at x = 6 like
// ClicDiffere.
void Clic(QAbstractButton* b) {
    ASSERT_NE(b, nullptr);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
}

// Selecting all first makes the typed text replace the value instead of adding to it: a spin box
// at 2048 given "511" reads 511. A widget that is neither a spin box nor a line edit gets the keys
// at its cursor.
void Saisit(QWidget* w, const QString& texte) {
    ASSERT_NE(w, nullptr);
    if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) s->selectAll();
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->selectAll();
    QTest::keyClicks(w, texte);
}

class FenetreRsa : public FenetreTest {
  protected:
    using Etape = std::function<void(QWidget*)>;

    // The base SetUp must run first, since it creates f_. Every 5 ms the timer looks for a modal
    // window, and the filter records how the progress box and the main window look each time the
    // box shows.
    void SetUp() override {
        FenetreTest::SetUp();
        // Questions and message boxes show as a person sees them; the steps answer them.
        f_->HoteFenetre().DefinitModeBoites(HoteQt::ModeBoites::Modales);
        // Key files are written in the test's own directory, which the save dialog is expected to
        // open on.
        ConfigurationModifiable()->REPERTOIRE = travail_.Chemin();
        pilote_.setInterval(5);
        QObject::connect(&pilote_, &QTimer::timeout, [this] { Pilote(); });
        pilote_.start();
        f_->BarProg().installEventFilter(&filtre_);
    }

    // The timer stops before the checks so Pilote cannot hand out a step while the fixture is torn
    // down. Steps still queued here stand for windows the test expected and never saw.
    void TearDown() override {
        pilote_.stop();
        EXPECT_TRUE(etapes_.empty()) << etapes_.size() << " windows never showed";
        etapes_.clear();
        FenetreTest::TearDown();
    }

    // Each modal window that shows is handed to the next step.
    void Pilote() {
        // Polls rather than waits for a signal, because each step's window runs its own modal
        // loop; a modal widget not yet visible is left for a later tick.
        QWidget* m = QApplication::activeModalWidget();
        if (m == nullptr || !m->isVisible()) return;
        // The window was already handed to a step. After 10 s it is rejected and the clock
        // restarted, so a stuck window is reported at most once every 10 s instead of blocking the
        // test.
        if (m == dernier_) {
            // A step that left its window open would hang the test.
            if (depuis_.elapsed() > 10000) {
                ADD_FAILURE() << "window left open: " << m->metaObject()->className();
                QMetaObject::invokeMethod(m, "reject", Qt::QueuedConnection);
                depuis_.restart();
            }
            return;
        }
        // dernier_ is a QPointer: once the window is destroyed it turns null, so a later window
        // never compares equal to it.
        dernier_ = m;
        depuis_.restart();
        // With no step left, the window is reported and rejected so the test still ends; a message
        // box also reports its text.
        if (etapes_.empty()) {
            ADD_FAILURE() << "unexpected window " << m->metaObject()->className() << " "
                          << m->windowTitle().toStdString();
            if (auto* b = qobject_cast<QMessageBox*>(m)) {
                ADD_FAILURE() << b->text().toStdString();
            }
            QMetaObject::invokeMethod(m, "reject", Qt::QueuedConnection);
            return;
        }
        // The step is taken off the queue before it runs, so a step that queues more steps or a
        // tick that runs during it sees the queue already moved on.
        Etape e = std::move(etapes_.front());
        etapes_.pop_front();
        e(m);
    }

    // Steps are used first in, first out: they must be queued in the order their windows will
    // show.
    void Puis(Etape e) { etapes_.push_back(std::move(e)); }

    // The options dialog: `remplir` sets the controls, then "&Suivant >>".
    void Options(std::function<void(TDLG_OptionsDeGeneration&)> remplir) {
        // The lambda is run later by Pilote, so `remplir` is captured by value; a window of
        // another class fails this step only.
        Puis([remplir](QWidget* w) {
            auto* d = qobject_cast<TDLG_OptionsDeGeneration*>(w);
            ASSERT_NE(d, nullptr) << w->metaObject()->className();
            remplir(*d);
            ClicDiffere(d->findChild<QPushButton*>("B_Suivant"));
        });
    }

    // A message box: its text is kept, then `bouton`.
    void Boite(QMessageBox::StandardButton bouton) {
        // Box texts are kept in the order they show, and tests check them by that index.
        Puis([this, bouton](QWidget* w) {
            auto* b = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(b, nullptr) << w->metaObject()->className();
            boites_.push_back(b->text().toStdString());
            ClicDiffere(b->button(bouton));
        });
    }

    // The seed dialog: keys typed in the memo, mouse moves over the image, then a button.
    void Graine(const QString& touches, int mouvements, const char* bouton,
                std::function<void(TDLG_GeneJeudeCles&)> verifier = {}) {
        // Captured by value because the step runs after Graine has returned. The order matters:
        // keys, then moves, then the check, then the button.
        Puis([=](QWidget* w) {
            auto* d = qobject_cast<TDLG_GeneJeudeCles*>(w);
            ASSERT_NE(d, nullptr) << w->metaObject()->className();
            auto* memo = d->findChild<QPlainTextEdit*>("Memo_Init");
            auto* image = d->findChild<QLabel*>("IM_Cle");
            QTest::keyClicks(memo, touches);
            // Moves of the pointer as the window system reports them to the dialog.
            for (int i = 0; i < mouvements; ++i) {
                // Points stay in the 1..97 square of the image and change at each step: i = 0
                // gives (1, 1), i = 1 gives (2, 8), i = 14 gives (15, 2).
                const QPoint p(1 + i % 97, 1 + (i * 7) % 97);
                // The image point is mapped into the dialog's coordinates, which QTest::mouseMove
                // uses with the dialog's window handle.
                QTest::mouseMove(d->windowHandle(), image->mapTo(d, p));
            }
            if (verifier) verifier(*d);
            ClicDiffere(d->findChild<QPushButton*>(bouton));
        });
    }

    // A file dialog: `nom` typed as its file name, then accepted; an empty name cancels.
    void Fichier(const QString& nom, std::function<void(QFileDialog&)> verifier = {}) {
        // selectFile sets the name typed; the queued accept lets the step return before the dialog
        // closes.
        Puis([=](QWidget* w) {
            auto* d = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(d, nullptr) << w->metaObject()->className();
            if (verifier) verifier(*d);
            if (nom.isEmpty()) {
                QMetaObject::invokeMethod(d, "reject", Qt::QueuedConnection);
                return;
            }
            d->selectFile(nom);
            QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
        });
    }

    // What the window looks like when the progress box shows.
    struct Progression {
        // Counts Show events of the progress box: 1 after a generation, 2 after a later key test.
        int vue = 0;
        QString titre, bouton;
        // Copied from the main window at each show. The defaults only matter if the box never
        // shows.
        bool corpsActif = true, menusActifs = true;
        // Set by a test before triggering, so the filter presses the box's button on its first
        // show.
        bool abandonner = false;
    };

    class FiltreBoite : public QObject {
      public:
        explicit FiltreBoite(FenetreRsa& t) : t_(t) {}
        // The static_cast holds only because the filter is installed on f_->BarProg() alone. A
        // hidden button is stored as an empty string, and returning false lets the Show event
        // reach the box.
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Show) {
                auto& b = static_cast<TBarProg&>(*o);
                Progression& p = t_.progression_;
                ++p.vue;
                p.titre = b.windowTitle();
                auto* bouton = b.findChild<QPushButton*>("Button1");
                p.bouton = bouton->isHidden() ? QString() : bouton->text();
                p.corpsActif = t_.f_->centralWidget()->isEnabled();
                p.menusActifs = t_.f_->menuBar()->isEnabled();
                // Deferred so the abort lands once the box has finished showing.
                if (p.abandonner) ClicDiffere(bouton);
            }
            return false;
        }

      private:
        FenetreRsa& t_;
    };

    // Writes a key file without the dialogs, using the engine directly. `pq` sets Condition4 and
    // large factors are off; the file is named after the size, e.g. test512.RSA, and the engine
    // must return 0.
    std::string Genere(int bits, bool pq) {
        OPTIONS_RSA o;
        o.GrandsFacteurs = false;
        o.Condition4 = pq;
        const std::string chemin = travail_.Fichier("test" + std::to_string(bits) + ".RSA");
        EXPECT_EQ(GenererFichierRSA(chemin, bits, o), 0);
        return chemin;
    }

    // etapes_ is the queue Pilote takes from. dernier_ and depuis_ are the window last handed out
    // and the time since then. boites_ holds box texts in order, and progression_ is what the
    // filter saw.
    std::deque<Etape> etapes_;
    QPointer<QWidget> dernier_;
    QElapsedTimer depuis_;
    QTimer pilote_;
    std::vector<std::string> boites_;
    Progression progression_;
    // Declared last, it holds a reference to the whole fixture.
    FiltreBoite filtre_{*this};
};

// EXPECT rather than ASSERT: a missing control is reported and null is returned, and Saisit, Clic
// and ClicDiffere then stop on their own check.
template <class T>
T* Controle(QWidget& d, const char* nom) {
    T* c = d.findChild<T*>(nom);
    EXPECT_NE(c, nullptr) << nom;
    return c;
}

}  // namespace

TEST_F(FenetreRsa, OptionsRefuseesPuisGenerationEtTest) {
    // Every window's step is queued first. The single trigger below then runs the whole wizard
    // inside modal loops and returns only when the wizard is over.
    QAction* generation = Entree("Génération clés RSA");
    ASSERT_TRUE(generation->isEnabled());

    // Each fault keeps the dialog open with the engine's message.
    Options([](TDLG_OptionsDeGeneration& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Assistant de génération de jeux de clés RSA");
        EXPECT_EQ(Controle<QSpinBox>(d, "SE_TailledeCles")->value(), 2048);
        EXPECT_TRUE(Controle<QRadioButton>(d, "RB_ExpoCalculeImpair")->isChecked());
        EXPECT_FALSE(Controle<QLineEdit>(d, "L_ValeurPlus")->isEnabled());
        // Each Options step that leaves a fault is followed by a Boite step for the box that
        // refuses it, then an Options step for the reopened dialog.
        Saisit(Controle<QSpinBox>(d, "SE_TailledeCles"), "511");
    });
    Boite(QMessageBox::Ok);
    Options([](TDLG_OptionsDeGeneration& d) {
        Saisit(Controle<QSpinBox>(d, "SE_TailledeCles"), "512");
        Saisit(Controle<QSpinBox>(d, "SE_NombredIterationsSolovayStrassen"), "4");
    });
    Boite(QMessageBox::Ok);
    Options([](TDLG_OptionsDeGeneration& d) {
        for (const char* n : {"SE_NombredIterationsSolovayStrassen", "SE_NombredIterationsLehman",
                              "SE_NombredIterationsRabinMiller"}) {
            Saisit(Controle<QSpinBox>(d, n), "5");
        }
        // Large factors are checked by default, so this click turns them off. Picking an imposed
        // exponent swaps which exponent fields are enabled.
        Clic(Controle<QCheckBox>(d, "CB_GrandsFacteurs"));
        Clic(Controle<QRadioButton>(d, "RB_ExpoImpose"));
        EXPECT_TRUE(Controle<QLineEdit>(d, "L_ValeurPlus")->isEnabled());
        EXPECT_FALSE(Controle<QLineEdit>(d, "L_ExpoMin")->isEnabled());
        Saisit(Controle<QLineEdit>(d, "L_ValeurPlus"), "#10000");
    });
    Boite(QMessageBox::Ok);
    Options([](TDLG_OptionsDeGeneration& d) {
        Saisit(Controle<QLineEdit>(d, "L_ValeurPlus"), "#10001");
    });
    // The short-key warning: No comes back to the options as they were typed.
    Boite(QMessageBox::No);
    Options([](TDLG_OptionsDeGeneration& d) {
        EXPECT_EQ(Controle<QSpinBox>(d, "SE_TailledeCles")->value(), 512);
        EXPECT_TRUE(Controle<QRadioButton>(d, "RB_ExpoImpose")->isChecked());
        EXPECT_EQ(Controle<QLineEdit>(d, "L_ValeurPlus")->text().toStdString(), "#10001");
        EXPECT_FALSE(Controle<QCheckBox>(d, "CB_GrandsFacteurs")->isChecked());
    });
    Boite(QMessageBox::Yes);
    // 200 keys and 60 mouse moves: one counter, one "#" each.
    Graine(QString(200, 'k').replace(7, 1, 'Z'), 60, "B_Generer", [](TDLG_GeneJeudeCles& d) {
        EXPECT_EQ(Controle<QLineEdit>(d, "Memo_CPT")->text().toStdString(), "260");
        EXPECT_EQ(Controle<QPlainTextEdit>(d, "Memo_Init")->toPlainText().toStdString(),
                  std::string(260, '#'));
        EXPECT_TRUE(Controle<QPushButton>(d, "B_Generer")->isEnabled());
    });
    // Typed without its extension: the dialog adds it.
    Fichier("cles", [this](QFileDialog& d) {
        EXPECT_EQ(d.defaultSuffix().toStdString(), "RSA");
        EXPECT_EQ(d.directory().absolutePath().toStdString(), travail_.Chemin());
        EXPECT_TRUE(d.nameFilters().contains("Clés RSA (*.RSA)"));
    });
    generation->trigger();

    // Indices follow the Boite steps: three refusals, then the short-key warning twice, answered
    // No and then Yes.
    ASSERT_EQ(boites_.size(), 5u);
    EXPECT_EQ(boites_[0], Message(757));
    EXPECT_EQ(boites_[1], Message(756));
    EXPECT_EQ(boites_[2], Message(758));
    EXPECT_EQ(boites_[3], Message(828));
    // The box's state was captured while it showed: the main window was disabled then. Afterwards
    // it is enabled again and the box is hidden.
    EXPECT_EQ(progression_.vue, 1);
    EXPECT_EQ(progression_.titre.toStdString(), Message(822));
    EXPECT_EQ(progression_.bouton.toStdString(), "Abort");
    EXPECT_FALSE(progression_.corpsActif);
    EXPECT_FALSE(progression_.menusActifs);
    EXPECT_TRUE(f_->centralWidget()->isEnabled());
    EXPECT_TRUE(f_->menuBar()->isEnabled());
    EXPECT_FALSE(f_->BarProg().isVisible());

    const std::string chemin = travail_.Fichier("cles.RSA");
    ASSERT_TRUE(std::filesystem::exists(chemin));
    struct stat st {};
    ASSERT_EQ(::stat(chemin.c_str(), &st), 0);
    // Masking with 0777 keeps the permission bits; 0600 is read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string contenu = LitFichier(chemin);
    const auto lignes = Lignes(contenu);
    ASSERT_GE(lignes.size(), 6u);
    // The size and exponent lines sit at fixed positions. No "P " line with a value is written in
    // this run.
    EXPECT_EQ(lignes[2], "KeyLength=512");
    EXPECT_EQ(lignes[3], "Expo     =#00010001");
    EXPECT_EQ(Valeur(contenu, "P "), "");
    const std::string prive = Valeur(contenu, "KPriv");
    // 512 bits are 64 bytes, which is 128 hex digits.
    ASSERT_EQ(prive.size(), 128u);
    // The options are kept with the preferences.
    EXPECT_EQ(Configuration().RSA_BITS, 512);
    EXPECT_EQ(Configuration().RSA_OPTION, 1);
    // 65537 is the decimal of the #10001 typed in the dialog.
    EXPECT_EQ(Configuration().RSA_EXPOSANT, "65537");
    EXPECT_EQ(Configuration().ITER_SOLOVAY, 5);

    // The test of the file just written.
    Fichier(Q(chemin), [](QFileDialog& d) { EXPECT_EQ(d.fileMode(), QFileDialog::ExistingFile); });
    Entree("Test de clés RSA")->trigger();
    const QString zone = Zone();
    const QStringList vues = zone.split('\n');
    // Each report line shows in the trace zone with the "*-- " prefix.
    for (const std::string& l :
         {chemin, Message(791) + " 512", Message(821), Message(823), Message(818)}) {
        EXPECT_TRUE(vues.contains(Q("*-- " + l))) << l << "\n" << zone.toStdString();
    }
    EXPECT_EQ(progression_.vue, 2);
    EXPECT_EQ(progression_.titre.toStdString(), Message(826));
    // No button on this box: the key test cannot be aborted.
    EXPECT_TRUE(progression_.bouton.isEmpty());
    // The private exponent never reaches the trace, on screen or in the trace file.
    EXPECT_FALSE(zone.contains(Q(prive)));
    for (const std::string& l : ListeTrace()) EXPECT_EQ(l.find(prive), std::string::npos);
}

// The filter presses Abort on the first show. The Ok box that follows is the last step; a save
// dialog would be rejected by Pilote as unexpected.
TEST_F(FenetreRsa, AbortPendantLaGenerationNeLaissePasDeFichier) {
    progression_.abandonner = true;
    Options([](TDLG_OptionsDeGeneration& d) {
        Saisit(Controle<QSpinBox>(d, "SE_TailledeCles"), "512");
    });
    Boite(QMessageBox::Yes);
    Graine(QString(256, 'a'), 0, "B_Generer");
    Boite(QMessageBox::Ok);  // 768; no save dialog follows
    Entree("Génération clés RSA")->trigger();
    EXPECT_EQ(progression_.vue, 1);
    ASSERT_EQ(boites_.size(), 2u);
    EXPECT_EQ(boites_[1], Message(768));
    // The aborted generation leaves not even a partial file.
    EXPECT_TRUE(std::filesystem::is_empty(travail_.Chemin()));
    EXPECT_TRUE(f_->centralWidget()->isEnabled());
    EXPECT_FALSE(f_->BarProg().isVisible());
    // The window takes commands again.
    Tape("I1 = 3");
    // The history's front is the command just typed.
    EXPECT_EQ(Historique().front(), "I1 = 3");
}

TEST_F(FenetreRsa, DefautPrecedentEtAnnuler) {
    // Set before the trigger so the dialog opens on the stored key size.
    ConfigurationModifiable()->RSA_BITS = 3072;
    Options([](TDLG_OptionsDeGeneration& d) {
        auto* taille = Controle<QSpinBox>(d, "SE_TailledeCles");
        EXPECT_EQ(taille->value(), 3072);
        Saisit(Controle<QSpinBox>(d, "SE_NombredIterationsLehman"), "77");
        // Unchecking the size option disables the lower exponent bound. Unchecking Rabin-Miller
        // disables its iteration count.
        Clic(Controle<QCheckBox>(d, "CB_Taille"));
        EXPECT_FALSE(Controle<QLineEdit>(d, "L_ExpoMin")->isEnabled());
        Clic(Controle<QCheckBox>(d, "CB_Condition4"));
        Clic(Controle<QCheckBox>(d, "CB_RabinMiller"));
        EXPECT_FALSE(Controle<QSpinBox>(d, "SE_NombredIterationsRabinMiller")->isEnabled());
        // B_Defaut resets every control, including those changed above, to the values checked
        // next.
        QTest::mouseClick(Controle<QPushButton>(d, "B_Defaut"), Qt::LeftButton);
        EXPECT_EQ(taille->value(), 2048);
        EXPECT_TRUE(Controle<QRadioButton>(d, "RB_ExpoCalculeImpair")->isChecked());
        EXPECT_TRUE(Controle<QCheckBox>(d, "CB_Taille")->isChecked());
        EXPECT_EQ(Controle<QLineEdit>(d, "L_ExpoMin")->text().toStdString(), "17");
        EXPECT_EQ(Controle<QLineEdit>(d, "L_ExpoMax")->text().toStdString(), "32");
        for (const char* n : {"SE_NombredIterationsSolovayStrassen", "SE_NombredIterationsLehman",
                              "SE_NombredIterationsRabinMiller"}) {
            EXPECT_EQ(Controle<QSpinBox>(d, n)->value(), 20) << n;
        }
        for (auto [n, coche] : {std::pair{"CB_SolovayStrassen", true},
                                {"CB_Lehman", true},
                                {"CB_RabinMiller", true},
                                {"CB_Condition2", true},
                                {"CB_Condition3", false},
                                {"CB_GrandsFacteurs", true},
                                {"CB_100bitsDiff", true},
                                {"CB_Condition4", false}}) {
            EXPECT_EQ(Controle<QCheckBox>(d, n)->isChecked(), coche) << n;
        }
        // Bounds that do not fit the key are refused.
        Saisit(Controle<QLineEdit>(d, "L_ExpoMax"), "600");
    });
    Boite(QMessageBox::Ok);
    Options([](TDLG_OptionsDeGeneration& d) { Saisit(Controle<QLineEdit>(d, "L_ExpoMax"), "40"); });
    // Back from the seed dialog: the entries already typed are kept.
    Graine("abcdefghij", 0, "B_Precedent", [](TDLG_GeneJeudeCles& d) {
        EXPECT_FALSE(Controle<QPushButton>(d, "B_Generer")->isEnabled());
    });
    Options([](TDLG_OptionsDeGeneration& d) {
        EXPECT_EQ(Controle<QLineEdit>(d, "L_ExpoMax")->text().toStdString(), "40");
    });
    // The counter still holds the 10 keys typed before going back.
    Graine("", 0, "B_Annuler", [](TDLG_GeneJeudeCles& d) {
        EXPECT_EQ(Controle<QLineEdit>(d, "Memo_CPT")->text().toStdString(), "10");
        EXPECT_EQ(Controle<QPlainTextEdit>(d, "Memo_Init")->toPlainText().toStdString(),
                  "##########");
    });
    // Cancelling from the seed dialog ends with a box.
    Boite(QMessageBox::Ok);
    Entree("Génération clés RSA")->trigger();
    ASSERT_EQ(boites_.size(), 2u);
    EXPECT_EQ(boites_[0], Message(770));
    EXPECT_EQ(boites_[1], Message(768));
    EXPECT_EQ(progression_.vue, 0);
    // The options from the last accepted dialog are stored even though the wizard was cancelled.
    EXPECT_EQ(Configuration().RSA_BITS, 2048);
    EXPECT_EQ(Configuration().EXP_MAX, 40);

    // "Annuler" in the options ends the wizard without a word.
    Puis([](QWidget* w) { ClicDiffere(Controle<QPushButton>(*w, "B_Annuler")); });
    Entree("Génération clés RSA")->trigger();
    EXPECT_EQ(boites_.size(), 2u);
    EXPECT_TRUE(std::filesystem::is_empty(travail_.Chemin()));
}

TEST_F(FenetreRsa, RapportsDeTestDansLaTrace) {
    const std::string avecPQ = Genere(512, true);
    const std::string contenu = LitFichier(avecPQ);
    // Without its KeyLength line the file still loads.
    std::string sansLongueur;
    for (const std::string& l : Lignes(contenu)) {
        if (l.rfind("KeyLength", 0) != 0) sansLongueur += l + "\n";
    }
    travail_.Ecrit("sans.RSA", sansLongueur);
    travail_.Ecrit("abime.RSA", "KeyLength=512\nExpo =#10001\nKPub = nimporte quoi\n");
    struct Cas {
        std::string fichier;
        std::vector<std::string> attendues;
        std::vector<std::string> absentes;
        // RSA_BITS is reset to 1024 before each case, so a value other than 1024 shows the test
        // stored the file's key size.
        int taille;  // the key size option afterwards
    };
    const std::vector<Cas> cas = {
        {avecPQ,
         {Message(827), Message(792), Message(797), "   Rabin-Miller     : OK",
          "   Lehman           : OK", Message(799), "   Lehmann          : OK", Message(823),
          Message(818)},
         {Message(786)},
         512},
        {travail_.Fichier("sans.RSA"), {Message(791) + " 512", Message(818)}, {Message(786)}, 1024},
        {travail_.Fichier("abime.RSA"), {Message(784), Message(761)}, {Message(818)}, 1024},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.fichier);
        ConfigurationModifiable()->RSA_BITS = 1024;
        // Cleared before each case so the zone holds only this case's lines.
        f_->EffaceTraceClick();
        Fichier(Q(c.fichier));
        Entree("Test de clés RSA")->trigger();
        const QStringList lignes = Zone().split('\n');
        ASSERT_FALSE(lignes.isEmpty());
        EXPECT_EQ(lignes.first().toStdString(), "*-- " + c.fichier);
        // The report adds nothing to the trace zone without the prefix.
        for (const QString& l : lignes) EXPECT_TRUE(l.startsWith("*-- ")) << l.toStdString();
        for (const std::string& a : c.attendues) {
            EXPECT_TRUE(lignes.contains(Q("*-- " + a))) << a;
        }
        for (const std::string& a : c.absentes) {
            EXPECT_FALSE(lignes.contains(Q("*-- " + a))) << a;
        }
        EXPECT_EQ(Configuration().RSA_BITS, c.taille);
    }
    // The secrets are read from the file written above and looked for in the screen trace and in
    // the trace file.
    for (const char* cle : {"KPriv", "P ", "Q "}) {
        const std::string v = Valeur(contenu, cle);
        ASSERT_FALSE(v.empty()) << cle;
        EXPECT_FALSE(Zone().contains(Q(v))) << cle;
        for (const std::string& l : ListeTrace()) EXPECT_EQ(l.find(v), std::string::npos);
    }

    // Cancelling the open dialog shows nothing.
    f_->EffaceTraceClick();
    // An empty name makes the step reject the dialog.
    Fichier("");
    Entree("Test de clés RSA")->trigger();
    EXPECT_EQ(Zone().toStdString(), "");
}

TEST_F(FenetreRsa, TextesEnAnglais) {
    // The window is reopened in English. The box mode is set again on the new window, and Pilote
    // keeps running because it is bound to the fixture.
    Ferme();
    Ouvre("EN");
    f_->HoteFenetre().DefinitModeBoites(HoteQt::ModeBoites::Modales);
    Puis([](QWidget* w) {
        EXPECT_EQ(w->windowTitle().toStdString(), "RSA key set generation wizard");
        EXPECT_EQ(Controle<QPushButton>(*w, "B_Suivant")->text().toStdString(), "&Next >>");
        EXPECT_EQ(Controle<QPushButton>(*w, "B_Defaut")->text().toStdString(), "Default");
        ClicDiffere(Controle<QPushButton>(*w, "B_Annuler"));
    });
    Entree("RSA key generation")->trigger();
}
