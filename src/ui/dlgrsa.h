// SPDX-License-Identifier: GPL-3.0-or-later
// The RSA key windows: the options and seed dialogs of the generation wizard, the save and
// open dialogs, and the two entries of the Outils menu. The generation itself is the core's.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QString>
#include <QVBoxLayout>
#include <cstdint>
#include <string>
#include <vector>

#include "crypto/rsa.h"

class QMainWindow;
class GestionnaireFenetres;

class TDLG_OptionsDeGeneration : public QDialog {
    Q_OBJECT
  public:
    explicit TDLG_OptionsDeGeneration(QWidget* parent = nullptr);

    void DefinitOptions(const OPTIONS_RSA& o);
    OPTIONS_RSA Options() const;
    // The "Défaut" button; the imposed exponent's value is kept.
    void Defaut();

  private:
    void Suivant();
    void MajEtats();

    // Containers before what they hold: a member is destroyed before its parent.
    QVBoxLayout disposition_;
    QGroupBox G_Taille;
    QGroupBox G_Exposant;
    QGroupBox G_Tests;
    QGroupBox G_Conditions;
    QHBoxLayout dispTaille_;
    QGridLayout dispExposant_;
    QGridLayout dispTests_;
    QVBoxLayout dispConditions_;
    QHBoxLayout ligneBoutons_;

    QLabel L_Taille;
    QSpinBox SE_TailledeCles;
    QRadioButton RB_ExpoImpose;
    QLabel L_ValeurPlusTitre;
    QLineEdit L_ValeurPlus;
    QRadioButton RB_ExpoCalculeImpair;
    QCheckBox CB_Taille;
    QLabel L_ExpoMinTitre;
    QLineEdit L_ExpoMin;
    QLabel L_ExpoMaxTitre;
    QLineEdit L_ExpoMax;
    QLabel L_Iterations;
    QCheckBox CB_SolovayStrassen;
    QSpinBox SE_NombredIterationsSolovayStrassen;
    QCheckBox CB_Lehman;
    QSpinBox SE_NombredIterationsLehman;
    QCheckBox CB_RabinMiller;
    QSpinBox SE_NombredIterationsRabinMiller;
    QCheckBox CB_Condition2;
    QCheckBox CB_Condition3;
    QCheckBox CB_GrandsFacteurs;
    QCheckBox CB_100bitsDiff;
    QCheckBox CB_Condition4;
    QPushButton B_Defaut;
    QPushButton B_Suivant;
    QPushButton B_Annuler;
    QRegularExpressionValidator chiffres_;
};

class TDLG_GeneJeudeCles : public QDialog {
    Q_OBJECT
  public:
    // The entries already gathered in `rsa` are shown and kept.
    explicit TDLG_GeneJeudeCles(TGB_RSA& rsa, QWidget* parent = nullptr);

    ChoixGraine Choix() const { return choix_; }

  protected:
    bool eventFilter(QObject* objet, QEvent* e) override;

  private:
    void Ajoute(std::uint32_t valeur);
    void MajCompteur();
    void Termine(ChoixGraine choix);

    TGB_RSA& rsa_;
    ChoixGraine choix_ = ChoixGraine::Annuler;

    QVBoxLayout disposition_;
    QHBoxLayout ligneSaisie_;
    QVBoxLayout colonneImage_;
    QHBoxLayout ligneBoutons_;
    QLabel L_Consigne;
    QPlainTextEdit Memo_Init;
    QLabel IM_Cle;
    QLabel L_CPT;
    QLineEdit Memo_CPT;
    QPushButton B_Precedent;
    QPushButton B_Generer;
    QPushButton B_Annuler;
};

// The dialogs of the wizard, shown over `parent`.
class AssistantRSAQt : public AssistantRSA {
  public:
    explicit AssistantRSAQt(QWidget* parent) : parent_(parent) {}
    bool DialogueOptions(OPTIONS_RSA& options) override;
    ChoixGraine DialogueGraine(TGB_RSA& rsa) override;
    bool DialogueSauvegarde(std::string& chemin) override;

  private:
    QWidget* parent_;
};

// "Génération clés RSA": the wizard, with the window's body and menus disabled while it runs.
std::int32_t GenerationClesRSA(QMainWindow& fenetre, GestionnaireFenetres& fenetres);
// "Test de clés RSA": the open dialog, then the report in the trace zone, "*-- " in front of
// each line. Nothing is shown when the dialog is cancelled.
void TestClesRSA(QMainWindow& fenetre, GestionnaireFenetres& fenetres);
