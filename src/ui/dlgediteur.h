// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated card editors (M4/B4B0 and M9): a form over the core's EDITEUR_CARTE. The card
// file is read when the form opens and written when it is saved, never held in between.
#pragma once

#include <QButtonGroup>
#include <QDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QVBoxLayout>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "memorycards/editeurcarte.h"

class TDLG_EditeurCarte : public QDialog {
    Q_OBJECT
  public:
    // `fichier`: the card to change (ignored when `creer`).
    TDLG_EditeurCarte(bool M9, const QString& fichier, bool creer, QWidget* parent = nullptr);

    // Reads the card to change: 0, or the message to show instead of the form (161, 467).
    std::int32_t Prepare();
    QLineEdit& Champ(CHAMP_CARTE c) { return champs_[static_cast<std::size_t>(c)]; }
    // The folder the save dialog opens in.
    void DefinitDossier(const QString& dossier) { dossier_ = dossier; }
    // Saving a new card: the question asked first, then the file chosen (empty: none). The
    // message box and the file dialog unless replaced.
    std::function<bool()> Confirme;
    std::function<QString()> ChoisitFichier;

  protected:
    bool eventFilter(QObject* objet, QEvent* e) override;

  private:
    void Affiche();
    void TraiterSortieEdit(QLineEdit& edit);
    void BB_OkClick();

    bool M9_;
    QString FichierModif;
    QString dossier_;
    EDITEUR_CARTE e_;

    QVBoxLayout disposition_;
    QHBoxLayout corps_;
    QFormLayout formulaire_;
    std::array<QLineEdit, NB_CHAMPS_CARTE> champs_;
    QGroupBox groupeType_;
    QVBoxLayout dispType_;
    QButtonGroup boutonsType_;
    std::vector<QRadioButton*> types_;
    QHBoxLayout ligneBoutons_;
    QPushButton BB_Ok;
    QPushButton BB_Cancel;
};

struct TDLG_EditeurM4 : TDLG_EditeurCarte {
    TDLG_EditeurM4(const QString& fichier, bool creer, QWidget* p = nullptr)
        : TDLG_EditeurCarte(false, fichier, creer, p) {}
};
struct TDLG_EditeurM9 : TDLG_EditeurCarte {
    TDLG_EditeurM9(const QString& fichier, bool creer, QWidget* p = nullptr)
        : TDLG_EditeurCarte(true, fichier, creer, p) {}
};
