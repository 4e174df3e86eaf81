// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dlgrsa.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QIcon>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>

#include "host/hote.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "model/trace.h"
#include "ui/fenetres.h"

namespace {

// Side in pixels of the square seed image; it also fixes the counter's width so the column under
// the image lines up, and the icon is drawn 8 pixels smaller, leaving 4 pixels on each side.
constexpr int COTE_IMAGE = 100;
// Wide enough for the values the engine refuses to reach it and be reported by number.
constexpr int TAILLE_MAX_SAISIE = 99999;
// Upper bound of the three iteration spin boxes, wider than the 5-to-100 span the label announces;
// the spin boxes themselves accept anything from 0 to 999.
constexpr int ITERATIONS_MAX_SAISIE = 999;

// Texts of the free functions, marked with QT_TRANSLATE_NOOP in this context.
QString T(const char* texte) {
    // Looks texts up in the "AssistantRSA" context, the one used by this file's QT_TRANSLATE_NOOP
    // marks, so the strings extracted from those marks are the ones found at run time.
    return QCoreApplication::translate("AssistantRSA", texte);
}

QString FiltreRSA() {
    // Qt separates file-dialog filters with ";;"; the save and open dialogs share this pair, and
    // the RSA filter comes first so it is the one selected on opening.
    return T(QT_TRANSLATE_NOOP("AssistantRSA", "Clés RSA (*.RSA)")) + ";;" +
           T(QT_TRANSLATE_NOOP("AssistantRSA", "Tous les fichiers (*)"));
}

// A bound typed in a labelled edit; what does not read as a number is out of every range.
int Entier(const QLineEdit& e) {
    // toInt fails on empty text, non-digits or a value beyond int, and that failure gives -1; e.g.
    // "" gives -1 while " 65 " gives 65 after trimming.
    bool ok = false;
    const int v = e.text().trimmed().toInt(&ok);
    return ok ? v : -1;
}

void PrepareIterations(QSpinBox& s, const char* nom) {
    s.setObjectName(nom);
    // Only the name and range are set here; each value comes later from DefinitOptions.
    s.setRange(0, ITERATIONS_MAX_SAISIE);
}

// Disables the window's body and menus; the progress box, a window of its own, stays live.
class FenetreInactive {
  public:
    // Disables the central widget, when there is one, and the menu bar; QMainWindow::menuBar
    // creates an empty bar if the window has none.
    explicit FenetreInactive(QMainWindow& f) : f_(f) {
        if (QWidget* c = f_.centralWidget()) c->setEnabled(false);
        f_.menuBar()->setEnabled(false);
    }
    // Re-enables both unconditionally rather than restoring their earlier states, on every exit
    // path including exceptions, so a nested guard would re-enable the window before the outer one
    // ends.
    ~FenetreInactive() {
        if (QWidget* c = f_.centralWidget()) c->setEnabled(true);
        f_.menuBar()->setEnabled(true);
    }
    // Copying is deleted because each copy would re-enable the window on its own destruction while
    // the original still expects it disabled.
    FenetreInactive(const FenetreInactive&) = delete;
    FenetreInactive& operator=(const FenetreInactive&) = delete;

  private:
    QMainWindow& f_;
};

class BoiteProgression {
  public:
    // Sets up the progress box on construction and clears it in the destructor, so it is removed
    // on any way out of the enclosing scope.
    BoiteProgression(GestionnaireFenetres& h, TTFormeBoite forme, const QString& bouton) : h_(h) {
        h_.DefinitBoiteProgression(forme, bouton);
    }
    ~BoiteProgression() { h_.RazBoiteProgression(); }
    BoiteProgression(const BoiteProgression&) = delete;
    BoiteProgression& operator=(const BoiteProgression&) = delete;

  private:
    GestionnaireFenetres& h_;
};

}  // namespace

// ---- Options ----

TDLG_OptionsDeGeneration::TDLG_OptionsDeGeneration(QWidget* parent) : QDialog(parent) {
    setObjectName("TDLG_OptionsDeGeneration");
    setWindowTitle(tr("Assistant de génération de jeux de clés RSA"));

    G_Taille.setObjectName("G_Taille");
    G_Exposant.setObjectName("G_Exposant");
    G_Tests.setObjectName("G_Tests");
    G_Conditions.setObjectName("G_Conditions");
    G_Taille.setTitle(tr("Taille des clés"));
    G_Exposant.setTitle(tr("Exposant public"));
    G_Tests.setTitle(tr("Tests de primalité"));
    G_Conditions.setTitle(tr("Conditions sur p et q"));

    // Key size.
    L_Taille.setText(tr("Taille en bits (512 à 4096)"));
    SE_TailledeCles.setObjectName("SE_TailledeCles");
    // A step of 512 moves between sizes 512 apart; the 1024 set here is overwritten by the
    // DefinitOptions call at the end of the constructor.
    SE_TailledeCles.setRange(0, TAILLE_MAX_SAISIE);
    SE_TailledeCles.setSingleStep(512);
    SE_TailledeCles.setValue(1024);
    L_Taille.setBuddy(&SE_TailledeCles);
    dispTaille_.addWidget(&L_Taille);
    dispTaille_.addWidget(&SE_TailledeCles);
    dispTaille_.addStretch(1);
    G_Taille.setLayout(&dispTaille_);

    // Public exponent.
    RB_ExpoImpose.setObjectName("RB_ExpoImpose");
    RB_ExpoImpose.setText(tr("Exposant impair imposé"));
    L_ValeurPlusTitre.setText(tr("Valeur (décimal, ou hexadécimal après #)"));
    L_ValeurPlus.setObjectName("L_ValeurPlus");
    // Only a placeholder: DefinitOptions at the end of the constructor replaces it with the
    // default options' exponent text.
    L_ValeurPlus.setText("#10001");
    L_ValeurPlusTitre.setBuddy(&L_ValeurPlus);
    RB_ExpoCalculeImpair.setObjectName("RB_ExpoCalculeImpair");
    RB_ExpoCalculeImpair.setText(tr("Exposant impair calculé"));
    // DefinitOptions later sets both radio buttons explicitly, so the pair never relies on
    // auto-exclusivity alone to stay consistent.
    RB_ExpoCalculeImpair.setChecked(true);
    CB_Taille.setObjectName("CB_Taille");
    CB_Taille.setText(tr("Taille bornée (en bits)"));
    // Zero to five decimal digits: no sign can be typed, so a typed bound is never negative, and
    // an emptied field is accepted and becomes -1 in Options. One validator object serves both
    // edits.
    chiffres_.setRegularExpression(QRegularExpression("[0-9]{0,5}"));
    L_ExpoMinTitre.setText(tr("Minimum"));
    L_ExpoMin.setObjectName("L_ExpoMin");
    L_ExpoMin.setValidator(&chiffres_);
    L_ExpoMinTitre.setBuddy(&L_ExpoMin);
    L_ExpoMaxTitre.setText(tr("Maximum"));
    L_ExpoMax.setObjectName("L_ExpoMax");
    L_ExpoMax.setValidator(&chiffres_);
    L_ExpoMaxTitre.setBuddy(&L_ExpoMax);
    // Column 0 is a fixed 16-pixel indent: the radio buttons span all four columns while the
    // controls that depend on them start at column 1, so they sit indented under their choice;
    // column 3 takes the spare width.
    dispExposant_.addWidget(&RB_ExpoImpose, 0, 0, 1, 4);
    dispExposant_.addWidget(&L_ValeurPlusTitre, 1, 1);
    dispExposant_.addWidget(&L_ValeurPlus, 1, 2, 1, 2);
    dispExposant_.addWidget(&RB_ExpoCalculeImpair, 2, 0, 1, 4);
    dispExposant_.addWidget(&CB_Taille, 3, 1);
    dispExposant_.addWidget(&L_ExpoMinTitre, 4, 1);
    dispExposant_.addWidget(&L_ExpoMin, 4, 2);
    dispExposant_.addWidget(&L_ExpoMaxTitre, 5, 1);
    dispExposant_.addWidget(&L_ExpoMax, 5, 2);
    dispExposant_.setColumnMinimumWidth(0, 16);
    dispExposant_.setColumnStretch(3, 1);
    G_Exposant.setLayout(&dispExposant_);

    // Primality tests.
    L_Iterations.setText(tr("Itérations (5 à 100)"));
    CB_SolovayStrassen.setObjectName("CB_SolovayStrassen");
    CB_SolovayStrassen.setText("Solovay-Strassen");
    CB_Lehman.setObjectName("CB_Lehman");
    CB_Lehman.setText("Lehman");
    CB_RabinMiller.setObjectName("CB_RabinMiller");
    CB_RabinMiller.setText("Rabin-Miller");
    PrepareIterations(SE_NombredIterationsSolovayStrassen, "SE_NombredIterationsSolovayStrassen");
    PrepareIterations(SE_NombredIterationsLehman, "SE_NombredIterationsLehman");
    PrepareIterations(SE_NombredIterationsRabinMiller, "SE_NombredIterationsRabinMiller");
    // The heading sits in column 1 above the iteration spin boxes, while the test checkboxes fill
    // column 0 of rows 1 to 3.
    dispTests_.addWidget(&L_Iterations, 0, 1);
    dispTests_.addWidget(&CB_SolovayStrassen, 1, 0);
    dispTests_.addWidget(&SE_NombredIterationsSolovayStrassen, 1, 1);
    dispTests_.addWidget(&CB_Lehman, 2, 0);
    dispTests_.addWidget(&SE_NombredIterationsLehman, 2, 1);
    dispTests_.addWidget(&CB_RabinMiller, 3, 0);
    dispTests_.addWidget(&SE_NombredIterationsRabinMiller, 3, 1);
    dispTests_.setColumnStretch(2, 1);
    G_Tests.setLayout(&dispTests_);

    // Conditions.
    CB_Condition2.setObjectName("CB_Condition2");
    CB_Condition2.setText(tr("(p-1)/2 et (q-1)/2 sont premiers entre eux."));
    CB_Condition3.setObjectName("CB_Condition3");
    CB_Condition3.setText(tr("(p-1)/2 et (q-1)/2 sont premiers (très lent)."));
    CB_GrandsFacteurs.setObjectName("CB_GrandsFacteurs");
    CB_GrandsFacteurs.setText(tr("p-1, p+1, q-1, q+1 ont des grands facteurs premiers"));
    CB_100bitsDiff.setObjectName("CB_100bitsDiff");
    CB_100bitsDiff.setText(tr("Les 100 premiers bits de p et q comportent des différences"));
    CB_Condition4.setObjectName("CB_Condition4");
    CB_Condition4.setText(tr("Ecrire P et Q dans fichier après génération"));
    for (QCheckBox* c :
         {&CB_Condition2, &CB_Condition3, &CB_GrandsFacteurs, &CB_100bitsDiff, &CB_Condition4}) {
        dispConditions_.addWidget(c);
    }
    G_Conditions.setLayout(&dispConditions_);

    // Buttons.
    B_Defaut.setObjectName("B_Defaut");
    B_Defaut.setText(tr("Défaut"));
    B_Suivant.setObjectName("B_Suivant");
    B_Suivant.setText(tr("&Suivant >>"));
    B_Annuler.setObjectName("B_Annuler");
    B_Annuler.setText(tr("Annuler"));
    // Only Suivant is the default button, so Enter runs its checks instead of resetting the form
    // or closing it.
    B_Defaut.setAutoDefault(false);
    B_Annuler.setAutoDefault(false);
    B_Suivant.setDefault(true);
    ligneBoutons_.addWidget(&B_Defaut);
    ligneBoutons_.addStretch(1);
    ligneBoutons_.addWidget(&B_Suivant);
    ligneBoutons_.addWidget(&B_Annuler);

    disposition_.addWidget(&G_Taille);
    disposition_.addWidget(&G_Exposant);
    disposition_.addWidget(&G_Tests);
    disposition_.addWidget(&G_Conditions);
    disposition_.addLayout(&ligneBoutons_);
    setLayout(&disposition_);

    // The signals are connected only after this call, so the toggles it causes run no slot;
    // DefinitOptions ends with MajEtats itself, which sets the first enabled states.
    DefinitOptions(OPTIONS_RSA{});
    connect(&B_Defaut, &QPushButton::clicked, this, &TDLG_OptionsDeGeneration::Defaut);
    connect(&B_Suivant, &QPushButton::clicked, this, &TDLG_OptionsDeGeneration::Suivant);
    connect(&B_Annuler, &QPushButton::clicked, this, &QDialog::reject);
    // Each of these six buttons gates other controls; both exponent radio buttons are listed so
    // either side of the switch reruns MajEtats.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             &RB_ExpoImpose, &RB_ExpoCalculeImpair, &CB_Taille, &CB_SolovayStrassen, &CB_Lehman,
             &CB_RabinMiller}) {
        connect(b, &QAbstractButton::toggled, this, &TDLG_OptionsDeGeneration::MajEtats);
    }
}

// Loads every control from the options; setValue clamps to each spin box's range, e.g. a size of
// 200000 shows as 99999. The closing MajEtats is needed because setChecked with an unchanged state
// emits no toggled signal, and during construction no slot is connected yet.
void TDLG_OptionsDeGeneration::DefinitOptions(const OPTIONS_RSA& o) {
    SE_TailledeCles.setValue(o.TailledeCles);
    RB_ExpoImpose.setChecked(o.ExpoImpose);
    RB_ExpoCalculeImpair.setChecked(!o.ExpoImpose);
    L_ValeurPlus.setText(QString::fromStdString(o.ValeurExpo));
    CB_Taille.setChecked(o.Taille);
    L_ExpoMin.setText(QString::number(o.ExpoMin));
    L_ExpoMax.setText(QString::number(o.ExpoMax));
    CB_SolovayStrassen.setChecked(o.SolovayStrassen);
    CB_Lehman.setChecked(o.Lehman);
    CB_RabinMiller.setChecked(o.RabinMiller);
    SE_NombredIterationsSolovayStrassen.setValue(o.IterSolovayStrassen);
    SE_NombredIterationsLehman.setValue(o.IterLehman);
    SE_NombredIterationsRabinMiller.setValue(o.IterRabinMiller);
    CB_Condition2.setChecked(o.Condition2);
    CB_Condition3.setChecked(o.Condition3);
    CB_GrandsFacteurs.setChecked(o.GrandsFacteurs);
    CB_100bitsDiff.setChecked(o.Diff100bits);
    CB_Condition4.setChecked(o.Condition4);
    MajEtats();
}

// Reads every control back, disabled ones included: with the exponent computed, ValeurExpo still
// carries the edit's text. The bound edits pass through Entier, so an empty bound becomes -1.
OPTIONS_RSA TDLG_OptionsDeGeneration::Options() const {
    OPTIONS_RSA o;
    o.TailledeCles = SE_TailledeCles.value();
    o.ExpoImpose = RB_ExpoImpose.isChecked();
    o.ValeurExpo = L_ValeurPlus.text().trimmed().toStdString();
    o.Taille = CB_Taille.isChecked();
    o.ExpoMin = Entier(L_ExpoMin);
    o.ExpoMax = Entier(L_ExpoMax);
    o.SolovayStrassen = CB_SolovayStrassen.isChecked();
    o.Lehman = CB_Lehman.isChecked();
    o.RabinMiller = CB_RabinMiller.isChecked();
    o.IterSolovayStrassen = SE_NombredIterationsSolovayStrassen.value();
    o.IterLehman = SE_NombredIterationsLehman.value();
    o.IterRabinMiller = SE_NombredIterationsRabinMiller.value();
    o.Condition2 = CB_Condition2.isChecked();
    o.Condition3 = CB_Condition3.isChecked();
    o.GrandsFacteurs = CB_GrandsFacteurs.isChecked();
    o.Diff100bits = CB_100bitsDiff.isChecked();
    o.Condition4 = CB_Condition4.isChecked();
    return o;
}

// Resets every option to a default-constructed OPTIONS_RSA except the imposed exponent: e.g. with
// "#3" typed, Défaut restores all the other defaults and keeps "#3", trimmed.
void TDLG_OptionsDeGeneration::Defaut() {
    OPTIONS_RSA o;  // the defaults
    o.ValeurExpo = L_ValeurPlus.text().trimmed().toStdString();
    DefinitOptions(o);
}

// Enables the exponent edit only for an imposed exponent, the bound checkbox only for a computed
// one, and the bound edits only when computed and bounded; e.g. with the exponent imposed, the
// bounds stay disabled even if CB_Taille is still checked. Each iteration box follows its test's
// checkbox.
void TDLG_OptionsDeGeneration::MajEtats() {
    const bool impose = RB_ExpoImpose.isChecked();
    L_ValeurPlus.setEnabled(impose);
    L_ValeurPlusTitre.setEnabled(impose);
    CB_Taille.setEnabled(!impose);
    const bool bornes = !impose && CB_Taille.isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{&L_ExpoMin, &L_ExpoMinTitre, &L_ExpoMax,
                                                      &L_ExpoMaxTitre}) {
        w->setEnabled(bornes);
    }
    SE_NombredIterationsSolovayStrassen.setEnabled(CB_SolovayStrassen.isChecked());
    SE_NombredIterationsLehman.setEnabled(CB_Lehman.isChecked());
    SE_NombredIterationsRabinMiller.setEnabled(CB_RabinMiller.isChecked());
}

void TDLG_OptionsDeGeneration::Suivant() {
    // Faults keep the dialog open; the short-key warning is the wizard's to ask.
    const std::int32_t st = ValiderOptions(Options());
    if (st != 0) {
        HoteCourant().Boite(GenreBoite::Erreur, Message(st));
        return;
    }
    // Accepting is what makes exec in DialogueOptions return Accepted, so only options for which
    // ValiderOptions returned 0 are copied out.
    accept();
}

// ---- Seed ----

TDLG_GeneJeudeCles::TDLG_GeneJeudeCles(TGB_RSA& rsa, QWidget* parent) : QDialog(parent), rsa_(rsa) {
    setObjectName("TDLG_GeneJeudeCles");
    setWindowTitle(tr("Assistant de génération de jeux de clés RSA"));

    L_Consigne.setObjectName("L_Consigne");
    L_Consigne.setWordWrap(true);
    L_Consigne.setText(
        tr("Tapez des touches au hasard dans la zone de saisie et déplacez la souris sur "
           "l'image : chaque touche et chaque mouvement nourrissent le générateur aléatoire."));
    // Read-only so keys never edit the text directly, yet with strong focus so it still receives
    // them; the event filter turns each key into seed and appends the mark itself. Wrapping
    // anywhere breaks the run of marks, which holds no spaces.
    Memo_Init.setObjectName("Memo_Init");
    Memo_Init.setReadOnly(true);
    Memo_Init.setFocusPolicy(Qt::StrongFocus);
    Memo_Init.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo_Init.setWordWrapMode(QTextOption::WrapAnywhere);
    Memo_Init.setUndoRedoEnabled(false);
    Memo_Init.installEventFilter(this);

    IM_Cle.setObjectName("IM_Cle");
    IM_Cle.setFixedSize(COTE_IMAGE, COTE_IMAGE);
    IM_Cle.setFrameShape(QFrame::Box);
    IM_Cle.setAlignment(Qt::AlignCenter);
    IM_Cle.setPixmap(QIcon(":/icones/carte.svg").pixmap(COTE_IMAGE - 8, COTE_IMAGE - 8));
    IM_Cle.setCursor(Qt::CrossCursor);
    // Mouse tracking delivers move events without a button held, so simply sweeping over the image
    // feeds the seed.
    IM_Cle.setMouseTracking(true);
    IM_Cle.installEventFilter(this);

    L_CPT.setText(tr("Entrées"));
    Memo_CPT.setObjectName("Memo_CPT");
    Memo_CPT.setReadOnly(true);
    // No focus for the read-only counter, so Tab skips it.
    Memo_CPT.setFocusPolicy(Qt::NoFocus);
    Memo_CPT.setAlignment(Qt::AlignCenter);
    Memo_CPT.setFixedWidth(COTE_IMAGE);
    L_CPT.setBuddy(&Memo_CPT);

    B_Precedent.setObjectName("B_Precedent");
    B_Precedent.setText(tr("Précédent <<"));
    B_Generer.setObjectName("B_Generer");
    B_Generer.setText(tr("Générer"));
    B_Annuler.setObjectName("B_Annuler");
    B_Annuler.setText(tr("Annuler"));
    // Enter typed in the memo is seed, never a button press.
    for (QPushButton* b : {&B_Precedent, &B_Generer, &B_Annuler}) b->setAutoDefault(false);

    colonneImage_.addWidget(&IM_Cle);
    colonneImage_.addWidget(&L_CPT);
    colonneImage_.addWidget(&Memo_CPT);
    colonneImage_.addStretch(1);
    ligneSaisie_.addWidget(&Memo_Init, 1);
    ligneSaisie_.addLayout(&colonneImage_);
    ligneBoutons_.addWidget(&B_Precedent);
    ligneBoutons_.addStretch(1);
    ligneBoutons_.addWidget(&B_Generer);
    ligneBoutons_.addWidget(&B_Annuler);
    disposition_.addWidget(&L_Consigne);
    disposition_.addLayout(&ligneSaisie_, 1);
    disposition_.addLayout(&ligneBoutons_);
    setLayout(&disposition_);
    resize(480, 300);

    // One '#' per entry rsa_ already holds, e.g. 12 entries give 12 marks; MajCompteur then shows
    // the count and sets whether Générer is enabled.
    Memo_Init.setPlainText(QString(rsa_.EntreesGraine(), '#'));
    MajCompteur();
    Memo_Init.setFocus();

    // Each button records its choice through Termine; Escape or closing the window rejects without
    // it, leaving choix_ at its initial Annuler.
    connect(&B_Precedent, &QPushButton::clicked, this, [this] { Termine(ChoixGraine::Precedent); });
    connect(&B_Generer, &QPushButton::clicked, this, [this] { Termine(ChoixGraine::Generer); });
    connect(&B_Annuler, &QPushButton::clicked, this, [this] { Termine(ChoixGraine::Annuler); });
}

// A key in the memo that produces text, other than Tab, Backtab or Escape, feeds the first UTF-16
// unit of that text and is consumed, so the read-only memo never handles it; keys without text,
// such as arrows, pass on.
bool TDLG_GeneJeudeCles::eventFilter(QObject* objet, QEvent* e) {
    if (objet == &Memo_Init && e->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(e);
        // Only keys that type a character; Tab and Escape keep their dialog meaning.
        if (!k->text().isEmpty() && k->key() != Qt::Key_Tab && k->key() != Qt::Key_Backtab &&
            k->key() != Qt::Key_Escape) {
            Ajoute(k->text().at(0).unicode());
            return true;
        }
    } else if (objet == &IM_Cle && e->type() == QEvent::MouseMove) {
        // A move over the image feeds x XOR y in the image's coordinates, e.g. (37, 12) gives 41;
        // the event is consumed. Anything else goes to QDialog's own filter.
        const QPoint p = static_cast<QMouseEvent*>(e)->position().toPoint();
        Ajoute(static_cast<std::uint32_t>(p.x() ^ p.y()));
        return true;
    }
    return QDialog::eventFilter(objet, e);
}

// AjouterGraine is judged by the entry count: an unchanged count means no entry was taken, and
// then no mark is added. The cursor goes to the end first because the user may have clicked inside
// the memo; insertPlainText still writes into a read-only edit, since read-only blocks only user
// edits.
void TDLG_GeneJeudeCles::Ajoute(std::uint32_t valeur) {
    const int avant = rsa_.EntreesGraine();
    rsa_.AjouterGraine(valeur);
    if (rsa_.EntreesGraine() == avant) return;  // full
    Memo_Init.moveCursor(QTextCursor::End);
    Memo_Init.insertPlainText("#");
    MajCompteur();
}

// Shows the entry count and enables Générer only while GraineSuffisante returns true.
void TDLG_GeneJeudeCles::MajCompteur() {
    Memo_CPT.setText(QString::number(rsa_.EntreesGraine()));
    B_Generer.setEnabled(rsa_.GraineSuffisante());
}

// Annuler rejects while Précédent and Générer both accept; the caller tells them apart through
// Choix, not through the dialog's result.
void TDLG_GeneJeudeCles::Termine(ChoixGraine choix) {
    choix_ = choix;
    if (choix == ChoixGraine::Annuler) {
        reject();
    } else {
        accept();
    }
}

// ---- The wizard's dialogs ----

bool AssistantRSAQt::DialogueOptions(OPTIONS_RSA& options) {
    // The dialog lives on the stack and is destroyed on return; options is untouched when the
    // dialog is cancelled and replaced by the dialog's values only after acceptance.
    TDLG_OptionsDeGeneration dlg(parent_);
    dlg.DefinitOptions(options);
    if (dlg.exec() != QDialog::Accepted) return false;
    options = dlg.Options();
    return true;
}

ChoixGraine AssistantRSAQt::DialogueGraine(TGB_RSA& rsa) {
    TDLG_GeneJeudeCles dlg(rsa, parent_);
    // The exec result is ignored: Choix alone reports the outcome, Annuler included for Escape or
    // a closed window.
    dlg.exec();
    return dlg.Choix();
}

bool AssistantRSAQt::DialogueSauvegarde(std::string& chemin) {
    // Opens in the configured directory; AnyFile allows a new name, and setDefaultSuffix appends
    // ".RSA" to a typed name that has no suffix.
    QFileDialog dlg(parent_, T(QT_TRANSLATE_NOOP("AssistantRSA", "Enregistrer le jeu de clés RSA")),
                    QString::fromStdString(Configuration().REPERTOIRE), FiltreRSA());
    dlg.setObjectName("SauveRSA");
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setDefaultSuffix("RSA");
    // False on cancel or an empty selection; chemin is written before its emptiness is tested.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
    chemin = dlg.selectedFiles().first().toStdString();
    return !chemin.empty();
}

// ---- Menu entries ----

std::int32_t GenerationClesRSA(QMainWindow& fenetre, GestionnaireFenetres& fenetres) {
    // Declared before the progress box, so it is destroyed after it: on return the progress box is
    // cleared first, then the window's body and menus come back; the assistant and the key set go
    // before both.
    FenetreInactive inactive(fenetre);
    BoiteProgression boite(fenetres, Boite_Barre | Boite_Texte | Boite_Bouton,
                           T(QT_TRANSLATE_NOOP("AssistantRSA", "Abort")));
    AssistantRSAQt assistant(&fenetre);
    TGB_RSA rsa;
    // Returns GB_Generer's status unchanged; the wizard's dialogs come through the assistant,
    // parented to this window.
    return rsa.GB_Generer(assistant);
}

void TestClesRSA(QMainWindow& fenetre, GestionnaireFenetres& fenetres) {
    QFileDialog dlg(&fenetre, T(QT_TRANSLATE_NOOP("AssistantRSA", "Ouvrir un fichier de clés RSA")),
                    QString::fromStdString(Configuration().REPERTOIRE), FiltreRSA());
    dlg.setObjectName("OuvreRSA");
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    // Only an existing file can be chosen; cancelling returns before anything is disabled or
    // traced.
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setDefaultSuffix("RSA");
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
    const std::string chemin = dlg.selectedFiles().first().toStdString();

    std::vector<std::string> rapport;
    TGB_RSA rsa;
    {
        // The enclosing block ends both guards before tracing, so the progress box is gone and the
        // window live again when the report lines appear.
        FenetreInactive inactive(fenetre);
        // The test cannot be stopped: no button that would promise it.
        BoiteProgression boite(fenetres, Boite_Barre | Boite_Texte, QString());
        rsa.GB_Tester(chemin, rapport);
    }
    for (const std::string& ligne : rapport) AfficherTrace("*-- " + ligne);
    // The file's key size becomes the next generation's, when it is one the wizard accepts.
    const int taille = rsa.Options.TailledeCles;
    if (taille >= 512 && taille <= 4096) ConfigurationModifiable()->RSA_BITS = static_cast<MOT16>(taille);
}
