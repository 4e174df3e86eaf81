// SPDX-License-Identifier: GPL-3.0-or-later
// The explorer's search dialog: a tag or a run of bytes to find in the tree.
#pragma once

#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "exploration/mapping.h"

class TMAPRechercher : public QDialog {
    Q_OBJECT
  public:
    // RechOpt: the options of the explorer, filled when the dialog closes.
    TMAPRechercher(QWidget* parent, TMapRechOpt& RechOpt);

    void RechercherClick();
    void SuivantClick();
    void AnnulClick();

    QLineEdit& TexteRech() { return TexteRech_; }
    QRadioButton& BoutonTag() { return BoutonTag_; }
    QRadioButton& BoutonTexte() { return BoutonTexte_; }

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void Finalisation(TTypeRech etat);

    TMapRechOpt* AdRechOpt;
    QLineEdit TexteRech_;
    QGroupBox Options;
    QRadioButton BoutonTag_;
    QRadioButton BoutonTexte_;
    QPushButton Rechercher;
    QPushButton Suivant;
    QPushButton Annuler;
};
