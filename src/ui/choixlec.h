// SPDX-License-Identifier: GPL-3.0-or-later
// The reader choice dialog of a context: a view over the core's CHOIX_LECTEUR.
#pragma once

#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <array>
#include <cstdint>

#include "cardaccess/choixlecteur.h"

class Hote;

class TF_ChoixLec : public QDialog {
    Q_OBJECT
  public:
    explicit TF_ChoixLec(int CC, QWidget* parent = nullptr);

    // Fills the lists and shows the context's reader. 0, or the message to show instead of
    // the dialog (149, 152).
    std::int32_t Prepare();
    const CHOIX_LECTEUR& Choix() const { return choix_; }

  private:
    void Affiche();
    void RG_ChoixLecteurClick(int item);
    void RefreshClick();
    void B_OKClick();

    int CC_;
    CHOIX_LECTEUR choix_;

    // Containers before what they hold: a member is destroyed before its parent.
    QVBoxLayout disposition_;
    QHBoxLayout corps_;
    QGroupBox RG_ChoixLecteur;
    QVBoxLayout dispLecteurs_;
    QButtonGroup groupe_;
    std::array<QRadioButton, NB_ITEMS_LECTEUR> items_;
    QGridLayout dispListes_;
    QLabel L_Com;
    QComboBox LIstCom;
    QLabel L_PcSc;
    QComboBox C_ChoixPcSc;
    QPushButton Refresh;
    QHBoxLayout ligneBoutons_;
    QPushButton B_OK;
    QPushButton B_Annul;
};

// The workbench's "Lecteur" command on the current context: refused with 152 for a simulated
// card, 149 when there is nothing to choose from, else the dialog.
void ChoixLecteurContexte(QWidget* parent, Hote& hote);
