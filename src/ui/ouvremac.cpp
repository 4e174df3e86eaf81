// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ouvremac.h"

#include <QFile>
#include <QFontDatabase>
#include <QSaveFile>
#include <QTextCursor>
#include <string>
#include <vector>

#include "host/hote.h"
#include "language/macro.h"
#include "model/catalogue.h"
#include "model/texte.h"

namespace {

// Reads the file through LitFichierTexte and joins its lines with '\n', so the result has no final
// newline. An unreadable file gives an empty string, which shows like an empty macro.
QString LitTexte(const QString& fichier) {
    std::vector<std::string> lignes;
    if (!LitFichierTexte(fichier.toStdString(), lignes)) return {};
    QStringList l;
    for (const std::string& s : lignes) l << QString::fromStdString(s);
    return l.join('\n');
}

}  // namespace

TDLG_OuvreMac::TDLG_OuvreMac(QWidget* parent) : QDialog(parent) {
    setObjectName("TDLG_OuvreMac");
    setWindowTitle(tr("Voir / modifier le fichier de macros"));
    E_NomFichier.setObjectName("E_NomFichier");
    M_ZoneTexte.setObjectName("M_ZoneTexte");
    L_ListErreur.setObjectName("L_ListErreur");
    B_Analyse.setObjectName("B_Analyse");
    B_Execute.setObjectName("B_Execute");
    B_PasAPas.setObjectName("B_PasAPas");
    B_Sauver.setObjectName("B_Sauver");
    B_Exit.setObjectName("B_Exit");

    E_NomFichier.setEditable(false);
    M_ZoneTexte.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    M_ZoneTexte.setLineWrapMode(QPlainTextEdit::NoWrap);
    L_ListErreur.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    B_Analyse.setText(tr("&Analyse"));
    B_Execute.setText(tr("E&xécuter"));
    B_PasAPas.setText(tr("&Pas à Pas"));
    B_Sauver.setText(tr("Sauver"));
    B_Exit.setText(tr("Exit"));
    // None of the buttons is auto-default, so a focused button does not become the one Enter
    // presses.
    for (QPushButton* b : {&B_Analyse, &B_Execute, &B_PasAPas, &B_Sauver, &B_Exit}) {
        b->setAutoDefault(false);
        ligneBoutons_.addWidget(b);
    }
    // The buttons sit at indexes 0 to 4, so a stretch inserted at 3 goes between "Pas à Pas" and
    // "Sauver": the three run buttons stay left, and Save and Exit go right.
    ligneBoutons_.insertStretch(3);

    disposition_.addWidget(&E_NomFichier);
    disposition_.addWidget(&M_ZoneTexte, 3);
    disposition_.addWidget(&L_ListErreur, 1);
    disposition_.addLayout(&ligneBoutons_);
    setLayout(&disposition_);
    resize(640, 480);

    // An index of -1 comes from a cleared combo and is ignored, as is choosing the file already
    // shown. Edits are offered for saving before courant_ moves, because Sauver writes to
    // courant_: switching first would write the old text into the newly chosen file.
    connect(&E_NomFichier, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i < 0 || i >= fichiers_.size() || fichiers_[i] == courant_) return;
        DemandeSauvegarde();
        courant_ = fichiers_[i];
        Afficher();
    });
    // The Save button follows the document's modified flag: it turns on at the first edit and off
    // again once Afficher or Sauver clears the flag.
    connect(&M_ZoneTexte, &QPlainTextEdit::modificationChanged, &B_Sauver,
            &QPushButton::setEnabled);
    connect(&B_Sauver, &QPushButton::clicked, this, &TDLG_OuvreMac::Sauver);
    connect(&L_ListErreur, &QListWidget::itemClicked, this, &TDLG_OuvreMac::ClicErreur);
    connect(&L_ListErreur, &QListWidget::itemDoubleClicked, this, &TDLG_OuvreMac::ClicErreur);
    connect(&B_Analyse, &QPushButton::clicked, this, [this] { Choisit(Choix::Analyse); });
    connect(&B_Execute, &QPushButton::clicked, this, [this] { Choisit(Choix::Execute); });
    connect(&B_PasAPas, &QPushButton::clicked, this, [this] { Choisit(Choix::PasAPas); });
    connect(&B_Exit, &QPushButton::clicked, this, [this] { Choisit(Choix::Exit); });
}

// courant_ is set before the combo is filled. The signal blocker keeps clear, addItems and
// setCurrentIndex from reaching the index lambda, which would ask to save and redraw once per
// change. An empty list leaves no file chosen, and Afficher then shows an empty text.
void TDLG_OuvreMac::DefinitFichiers(const QStringList& fichiers) {
    fichiers_ = fichiers;
    courant_ = fichiers.isEmpty() ? QString() : fichiers.first();
    const QSignalBlocker bloque(E_NomFichier);
    E_NomFichier.clear();
    E_NomFichier.addItems(fichiers);
    E_NomFichier.setCurrentIndex(fichiers.isEmpty() ? -1 : 0);
    Afficher();
}

void TDLG_OuvreMac::Afficher() {
    // A missing file shows as empty text, which can be typed and saved under that name.
    M_ZoneTexte.setPlainText(QFile::exists(courant_) ? LitTexte(courant_) : QString());
    L_ListErreur.clear();
    const QString erreurs = QString::fromStdString(FichierErreur(courant_.toStdString()));
    if (!courant_.isEmpty() && QFile::exists(erreurs)) {
        const QString texte = LitTexte(erreurs);
        // Splitting an empty string yields one empty item, so an empty error file would otherwise
        // show a blank row and keep the list visible.
        if (!texte.isEmpty()) L_ListErreur.addItems(texte.split('\n'));
    }
    // Without errors the text takes the list's room.
    L_ListErreur.setVisible(L_ListErreur.count() > 0);
    // The text just loaded counts as unmodified, so Save stays off until the first edit.
    M_ZoneTexte.document()->setModified(false);
    B_Sauver.setEnabled(false);
}

void TDLG_OuvreMac::Sauver() {
    // With nothing edited, or no file chosen, there is nothing to write.
    if (!M_ZoneTexte.document()->isModified() || courant_.isEmpty()) {
        B_Sauver.setEnabled(false);
        return;
    }
    // Written beside the file and renamed over it: a failure never leaves half a macro.
    QSaveFile f(courant_);
    bool ok = f.open(QIODevice::WriteOnly);
    if (ok) {
        QString texte = M_ZoneTexte.toPlainText();
        // Adds the final newline that LitTexte's join leaves out.
        if (!texte.endsWith('\n')) texte += '\n';
        f.write(texte.toUtf8());
        ok = f.commit();
    }
    // On failure the modified flag stays set, so Save stays enabled and a later switch or close
    // asks again.
    if (!ok) {
        HoteCourant().Boite(
            GenreBoite::Erreur,
            tr("Impossible d'enregistrer le fichier %1").arg(courant_).toStdString());
        return;
    }
    M_ZoneTexte.document()->setModified(false);
    B_Sauver.setEnabled(false);
}

// The first five characters of the error row must read as an integer n from 1 to the number of
// lines; with a ten-line text, a row that reads as 12 is ignored. The selection then starts where
// the text of line n first appears in the whole text and spans its length. A blank line n selects
// nothing.
void TDLG_OuvreMac::ClicErreur(QListWidgetItem* item) {
    if (item == nullptr) return;
    bool ok = false;
    const int n = item->text().left(5).toInt(&ok);
    const QString texte = M_ZoneTexte.toPlainText();
    const QStringList lignes = texte.split('\n');
    if (!ok || n < 1 || n > lignes.size()) return;
    const QString cherche = lignes[n - 1];
    const int debut = texte.indexOf(cherche);
    if (cherche.isEmpty() || debut < 0) return;
    M_ZoneTexte.setFocus();
    QTextCursor c = M_ZoneTexte.textCursor();
    c.setPosition(debut);
    c.setPosition(debut + static_cast<int>(cherche.size()), QTextCursor::KeepAnchor);
    M_ZoneTexte.setTextCursor(c);
}

// The choice is stored before accept(), so done() and the caller both see it.
void TDLG_OuvreMac::Choisit(Choix c) {
    choix_ = c;
    accept();
}

// Returns true whenever there were edits, whether the answer led to saving or not. Returns false
// without a question when nothing was modified.
bool TDLG_OuvreMac::DemandeSauvegarde() {
    if (!M_ZoneTexte.document()->isModified()) return false;
    if (HoteCourant().Question(Message(385))) Sauver();
    return true;
}

// Accepting, rejecting and closing all pass here. Edits are offered for saving, and the error file
// that FichierErreur derives for each listed file is removed. A close that is not an accept and
// has no button chosen, such as Escape, reports Exit.
void TDLG_OuvreMac::done(int r) {
    DemandeSauvegarde();
    for (const QString& f : fichiers_) {
        QFile::remove(QString::fromStdString(FichierErreur(f.toStdString())));
    }
    if (r != QDialog::Accepted && choix_ == Choix::Aucun) choix_ = Choix::Exit;
    QDialog::done(r);
}
