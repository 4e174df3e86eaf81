// SPDX-License-Identifier: GPL-3.0-or-later
// The preferences dialog: a view over the core's preference fields, checks and application.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

#include "model/preferences.h"

// Every layout and control is a value member, so each one lives exactly as long as the dialog
// object and none is allocated on its own.
class TFormPref : public QDialog {
    Q_OBJECT
  public:
    explicit TFormPref(QWidget* parent = nullptr);

    // The fields as the controls hold them.
    CHAMPS_PREFERENCES Champs() const;
    // After OK: whether the language changed (the windows are to be translated again).
    bool LangueChangee() const { return langueChangee_; }

  protected:
    // Qt calls this each time the dialog is shown, not only the first time, so whatever it does
    // runs again on every opening.
    void showEvent(QShowEvent* e) override;

  private:
    void FormShow();
    void Visibilites();
    void Ok_BoutonClick();
    void BoutonRepClick();

    // Starts false, and LangueChangee only returns it, so a dialog in which it is never set
    // reports no language change.
    bool langueChangee_ = false;

    // Declared first, so C++ destroys it last: every control and inner layout declared below goes
    // before the outer layout that holds them.
    QVBoxLayout disposition_;
    // The pages are declared after it and so are destroyed before it; a destroyed Qt widget leaves
    // its parent's child list, so the tab widget never deletes a member a second time.
    QTabWidget prefEnv;
    // Environnement
    QWidget pageEnv_;
    QVBoxLayout dispEnv_;
    QLabel L_Repertoire;
    QHBoxLayout ligneRep_;
    QLineEdit Repertoire;
    QPushButton BoutonRep;
    QLabel L_Langue;
    QComboBox Choix_Langue;
    QCheckBox C_Lecteur7816_3_Full;
    QLabel L_Doute;
    // Affichages
    QWidget pageAff_;
    QVBoxLayout dispAff_;
    QGroupBox G_General;
    QVBoxLayout dispGeneral_;
    QCheckBox CB_legende;
    QCheckBox CB_Trace;
    QCheckBox CB_verbeux;
    QGroupBox G_Mapping;
    QVBoxLayout dispMapping_;
    QRadioButton RB_dump;
    QRadioButton RB_XML;
    QRadioButton RB_decode;
    QCheckBox CB_tag;
    // SIM
    QWidget pageSIM_;
    QVBoxLayout dispSIM_;
    QGroupBox G_SIM;
    QVBoxLayout dispGSIM_;
    QRadioButton RB_fichierSIM;
    QRadioButton RB_normalSIM;
    QRadioButton RB_ToutSIM;
    // A bare widget with its own horizontal layout, so the bound labels and edits share one row;
    // they are declared after it and are destroyed first.
    QWidget plageSIM_;
    QHBoxLayout dispPlageSIM_;
    QLabel L_deb;
    QLineEdit E_deb;
    QLabel L_Fin;
    QLineEdit E_Fin;
    // EMV
    QWidget pageEMV_;
    QVBoxLayout dispEMV_;
    QGroupBox G_EMV;
    QVBoxLayout dispGEMV_;
    QRadioButton RB_normalEMV;
    QRadioButton RB_FichierEMV;
    QRadioButton RB_ToutEMV;
    QWidget plageEMV_;
    QHBoxLayout dispPlageEMV_;
    QLabel L_debEMV;
    QLineEdit E_debEMV;
    QLabel L_FinEMV;
    QLineEdit E_FinEMV;
    // Calypso
    QWidget pageCalypso_;
    QFormLayout dispCalypso_;
    QCheckBox C_Calypso;
    QLabel L_Calypso_Nom;
    QLineEdit E_Calypso_Nom;
    QLabel L_Metro_Nom;
    QLineEdit E_Metro_Nom;
    // Buttons
    QHBoxLayout ligneBoutons_;
    QPushButton Ok_Bouton;
    QPushButton Annul_Bouton;
};
