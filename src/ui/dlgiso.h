// SPDX-License-Identifier: GPL-3.0-or-later
// The ISO 7816-4 command dialogs and the class dialog: views over the core's line builders.
// OK builds the line; a refusal keeps the dialog open with the message.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <memory>

#include "language/dialoguesiso.h"

// What the ISO dialogs have in common: the class byte with its button, the result variable,
// OK and Annul.
class TDLG_ISO : public QDialog {
    Q_OBJECT
  public:
    TDLG_ISO(int CC, const QString& titre, bool avecAucune, QWidget* parent);
    // The line built at OK.
    const QString& Ligne() const { return ligne_; }

  protected:
    virtual LIGNE_DIALOGUE Construit() = 0;
    // A row of the form.
    void Ajoute(QLabel& etiquette, QWidget& champ, const char* nomEtiquette, const char* nom);
    std::string Texte(const QLineEdit& e) const { return e.text().toStdString(); }
    // The variable chosen: 0..9, or AUCUNE.
    int Sortie() const;
    void showEvent(QShowEvent* e) override;

    int CC_;
    bool avecAucune_;
    QVBoxLayout disposition_;
    QFormLayout formulaire_;
    QLabel L_CLA;
    QHBoxLayout ligneCLA_;
    QLineEdit E_CLA;
    QPushButton B_CLA;
    QLabel L_TabSortie;
    QComboBox CB_TabSortie;
    QHBoxLayout ligneBoutons_;
    QPushButton B_OK;
    QPushButton B_Annul;

  private:
    void B_OKClick();
    void B_CLAClick();
    QString ligne_;
};

class TDLG_Select : public TDLG_ISO {
    Q_OBJECT
  public:
    explicit TDLG_Select(int CC, QWidget* parent = nullptr);

  protected:
    LIGNE_DIALOGUE Construit() override;

  private:
    void MontreLongueur();
    QLabel L_P1, L_Occurrence, L_Reponse, L_Donnees, L_Longueur;
    QComboBox CB_P1, CB_Occurrence, CB_Reponse;
    QLineEdit E_Donnees;
    QLineEdit LongueurAttendue;
};

class TDLG_GetData : public TDLG_ISO {
    Q_OBJECT
  public:
    explicit TDLG_GetData(int CC, QWidget* parent = nullptr);

  protected:
    LIGNE_DIALOGUE Construit() override;

  private:
    void MontreChamps();
    QLabel L_Ins, L_P2, L_P1P2, L_Longueur, L_Param;
    QComboBox CB_Ins;
    QLineEdit E_P2, E_P1P2, E_Longueur, E_Param;
};

class TDLG_GetResponse : public TDLG_ISO {
    Q_OBJECT
  public:
    explicit TDLG_GetResponse(int CC, QWidget* parent = nullptr);

  protected:
    LIGNE_DIALOGUE Construit() override;

  private:
    QLabel L_Le;
    QLineEdit E_Le;
};

class TDLG_ReadBinary : public TDLG_ISO {
    Q_OBJECT
  public:
    explicit TDLG_ReadBinary(int CC, QWidget* parent = nullptr);

  protected:
    LIGNE_DIALOGUE Construit() override;

  private:
    void MontreSFI();
    QLabel L_P1, L_SFI, L_Offset, L_Longueur;
    QComboBox CB_P1;
    QLineEdit E_SFI, E_Offset, E_Longueur;
};

class TDLG_GetChallenge : public TDLG_ISO {
    Q_OBJECT
  public:
    explicit TDLG_GetChallenge(int CC, QWidget* parent = nullptr);

  protected:
    LIGNE_DIALOGUE Construit() override;
};

class TDLG_ReadRecord : public TDLG_ISO {
    Q_OBJECT
  public:
    explicit TDLG_ReadRecord(int CC, QWidget* parent = nullptr);

  protected:
    LIGNE_DIALOGUE Construit() override;

  private:
    void MontreEnregistrement();
    QLabel L_P2, L_Record, L_SFI, L_Longueur, L_Offset;
    QComboBox CB_P2;
    QLineEdit E_Record, E_SFI, E_Longueur, E_Offset;
};

// "Modification CLA": the class byte of context CC.
class TDLG_CLA : public QDialog {
    Q_OBJECT
  public:
    explicit TDLG_CLA(int CC, QWidget* parent = nullptr);
    OCTET Valeur() const { return valeur_; }

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void ListesChangees();
    void B_OKClick();
    int CC_;
    OCTET valeur_ = 0;
    QVBoxLayout disposition_;
    QFormLayout formulaire_;
    QLabel L_Type, L_Canal, L_SM, L_Chainage, L_Valeur;
    QComboBox CB_Type, CB_Canal, CB_SM, CB_Chainage;
    QLineEdit E_Valeur;
    QHBoxLayout ligneBoutons_;
    QPushButton B_OK;
    QPushButton B_Annul;
};

// The dialog of ISO 7816-4 menu item `item` (0 Select, 1 Get Response, 2 Read Binary,
// 3 Get Data, 4 Get Challenge, 5 Read Record) for context CC.
std::unique_ptr<TDLG_ISO> CreeDialogueISO(int item, int CC, QWidget* parent);
inline constexpr int NB_DIALOGUES_ISO = 6;
