// SPDX-License-Identifier: GPL-3.0-or-later
// The SCOT order dialogs: each collects its order's fields and builds one command line with
// the core's builder; the main window puts the line in the command box and runs it.
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QVBoxLayout>
#include <array>
#include <cstdint>
#include <memory>

#include "memorycards/lignesscot.h"

class TDLG_OrdreScot : public QDialog {
    Q_OBJECT
  public:
    TDLG_OrdreScot(ORDRE_SCOT ordre, QWidget* parent = nullptr);

    ORDRE_SCOT Ordre() const { return ordre_; }
    // The line built at OK (empty when the dialog was cancelled).
    const QString& Ligne() const { return ligne_; }
    // The PIN button's work on the digits typed in its input box: 0 and the data field set
    // (and LG to #04 for a presentation), or 141 and nothing changed.
    std::int32_t AppliquePIN(const QString& chiffres);
    // The fields as typed.
    CHAMPS_SCOT Champs() const;

  private:
    void B_OKClick();
    void B_PINClick();
    void MajSaisie();
    QLabel* Etiquette(const QString& texte, QWidget* buddy);

    ORDRE_SCOT ordre_;
    QString ligne_;

    QVBoxLayout disposition_;
    QGridLayout grille_;
    QLabel L_CI;
    QLabel E_CI;
    QLabel L_OR;
    QLabel E_OR;
    QLineEdit E_Adresse;
    QLineEdit E_AdresseFin;
    QLineEdit E_LG;
    QLineEdit E_Donnees;
    QComboBox CB_Tabentree;
    QComboBox CB_TabSortie;
    QPushButton B_PIN;
    // Locks: LU, LC, LF, IV and its second box, three reserved.
    std::array<QCheckBox, 8> verrous_;
    // Search.
    QRadioButton RB_Vierge;
    QRadioButton RB_NonVierge;
    QButtonGroup groupeRecherche_;
    QCheckBox CB_Valeur;
    QHBoxLayout ligneBoutons_;
    QPushButton B_OK;
    QPushButton B_Annul;
};

// The dialogs under the names the menu knows them by.
struct TDLG_M4read : TDLG_OrdreScot {
    explicit TDLG_M4read(QWidget* p = nullptr) : TDLG_OrdreScot(ORDRE_SCOT::LECTURE, p) {}
};
struct TDLG_M4write : TDLG_OrdreScot {
    explicit TDLG_M4write(QWidget* p = nullptr) : TDLG_OrdreScot(ORDRE_SCOT::ECRITURE, p) {}
};
struct TDLG_M4validwrite : TDLG_OrdreScot {
    explicit TDLG_M4validwrite(QWidget* p = nullptr)
        : TDLG_OrdreScot(ORDRE_SCOT::VALIDATION_ECRITURE, p) {}
};
struct TDLG_M4calcul : TDLG_OrdreScot {
    explicit TDLG_M4calcul(QWidget* p = nullptr) : TDLG_OrdreScot(ORDRE_SCOT::CALCUL, p) {}
};
struct TDLG_M4readResult : TDLG_OrdreScot {
    explicit TDLG_M4readResult(QWidget* p = nullptr)
        : TDLG_OrdreScot(ORDRE_SCOT::LECTURE_RESULTAT, p) {}
};
struct TDLG_M4locks : TDLG_OrdreScot {
    explicit TDLG_M4locks(QWidget* p = nullptr) : TDLG_OrdreScot(ORDRE_SCOT::VERROUS, p) {}
};
struct TDLG_M9recherche : TDLG_OrdreScot {
    explicit TDLG_M9recherche(QWidget* p = nullptr) : TDLG_OrdreScot(ORDRE_SCOT::RECHERCHE, p) {}
};
struct TDLG_M9effacement : TDLG_OrdreScot {
    explicit TDLG_M9effacement(QWidget* p = nullptr)
        : TDLG_OrdreScot(ORDRE_SCOT::EFFACEMENT, p) {}
};
struct TDLG_M9Alea : TDLG_OrdreScot {
    explicit TDLG_M9Alea(QWidget* p = nullptr) : TDLG_OrdreScot(ORDRE_SCOT::ALEA, p) {}
};
struct TDLG_M9ChangePin : TDLG_OrdreScot {
    explicit TDLG_M9ChangePin(QWidget* p = nullptr)
        : TDLG_OrdreScot(ORDRE_SCOT::CHANGEMENT_PIN, p) {}
};
// Key presentations: the order (0x10, 0x20, 0x30) is given at creation.
struct TDLG_M4keypres : TDLG_OrdreScot {
    TDLG_M4keypres(ORDRE_SCOT presentation, QWidget* p = nullptr) : TDLG_OrdreScot(presentation, p) {}
};

// The dialog of a menu entry's tag (1 to 14); none for the validation for reading (6), whose
// line needs no field.
std::unique_ptr<TDLG_OrdreScot> DialogueScot(int tag, QWidget* parent);
