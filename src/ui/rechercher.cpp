// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/rechercher.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "host/hote.h"
#include "model/catalogue.h"

// AdRechOpt points at the caller's options, which must outlive the dialog: they are read on each
// show and written when the dialog finishes.
TMAPRechercher::TMAPRechercher(QWidget* parent, TMapRechOpt& RechOpt)
    : QDialog(parent), AdRechOpt(&RechOpt) {
    setObjectName("TMAPRechercher");
    setWindowTitle(tr("Rechercher"));
    TexteRech_.setObjectName("TexteRech");
    Options.setObjectName("Options");
    Options.setTitle(tr("Options"));
    BoutonTag_.setObjectName("BoutonTag");
    BoutonTag_.setText(tr("Tag"));
    BoutonTexte_.setObjectName("BoutonTexte");
    BoutonTexte_.setText(tr("Texte"));
    Rechercher.setObjectName("Rechercher");
    Rechercher.setText(tr("Rechercher"));
    // Search is the default button, so Enter in the text field starts a new search rather than the
    // next match.
    Rechercher.setDefault(true);
    Suivant.setObjectName("Suivant");
    Suivant.setText(tr("Suivant"));
    Annuler.setObjectName("Annuler");
    Annuler.setText(tr("Annuler"));

    // The layouts are parented to the dialog and the group box, which own them; the widgets
    // themselves are members.
    auto* v = new QVBoxLayout(this);
    auto* champ = new QFormLayout;
    champ->addRow(tr("Rechercher"), &TexteRech_);
    v->addLayout(champ);
    auto* o = new QHBoxLayout(&Options);
    o->addWidget(&BoutonTag_);
    o->addWidget(&BoutonTexte_);
    v->addWidget(&Options);
    auto* b = new QHBoxLayout;
    b->addStretch(1);
    b->addWidget(&Rechercher);
    b->addWidget(&Suivant);
    b->addWidget(&Annuler);
    v->addLayout(b);

    connect(&Rechercher, &QPushButton::clicked, this, &TMAPRechercher::RechercherClick);
    connect(&Suivant, &QPushButton::clicked, this, &TMAPRechercher::SuivantClick);
    connect(&Annuler, &QPushButton::clicked, this, &TMAPRechercher::AnnulClick);
}

// Runs on every show, so each opening starts from the stored options. The matching radio button is
// checked, and the last text is selected so that typing replaces it. The state is set to
// cancelled, so a close by Escape or the window button leaves it cancelled.
void TMAPRechercher::showEvent(QShowEvent* e) {
    (AdRechOpt->RechTag ? BoutonTag_ : BoutonTexte_).setChecked(true);
    TexteRech_.setText(QString::fromStdString(AdRechOpt->RechTxt));
    TexteRech_.selectAll();
    TexteRech_.setFocus();
    AdRechOpt->RechEtat = rechannul;
    QDialog::showEvent(e);
}

void TMAPRechercher::RechercherClick() {
    Finalisation(rechrech);
}

void TMAPRechercher::SuivantClick() {
    Finalisation(rechsuiv);
}

void TMAPRechercher::AnnulClick() {
    AdRechOpt->RechEtat = rechannul;
    reject();
}

// FinalisationRecherche gets the options, the mode, the text and which button was pressed. A
// nonzero status is used as a message number; zero accepts the dialog.
void TMAPRechercher::Finalisation(TTypeRech etat) {
    const std::int32_t status = FinalisationRecherche(*AdRechOpt, BoutonTag_.isChecked(),
                                                      TexteRech_.text().toStdString(), etat);
    if (status != 0) {
        // The dialog stays open for the text to be mended.
        HoteCourant().Boite(GenreBoite::Avertissement, Message(status));
        return;
    }
    accept();
}
