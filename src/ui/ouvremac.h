// SPDX-License-Identifier: GPL-3.0-or-later
// The macro dialog: shows a macro file and its errors, lets the user edit and save it and
// choose how to run it.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

class TDLG_OuvreMac : public QDialog {
    Q_OBJECT
  public:
    enum class Choix { Aucun, Analyse, Execute, PasAPas, Exit };

    explicit TDLG_OuvreMac(QWidget* parent = nullptr);

    // One file, or after an analysis the files with errors (the first one shown).
    void DefinitFichiers(const QStringList& fichiers);
    Choix ChoixFait() const { return choix_; }
    QString FichierChoisi() const { return courant_; }

    void done(int r) override;

  private:
    void Afficher();
    void Sauver();
    void ClicErreur(QListWidgetItem* item);
    void Choisit(Choix c);
    bool DemandeSauvegarde();

    QVBoxLayout disposition_;
    QComboBox E_NomFichier;
    QPlainTextEdit M_ZoneTexte;
    QListWidget L_ListErreur;
    QHBoxLayout ligneBoutons_;
    QPushButton B_Analyse;
    QPushButton B_Execute;
    QPushButton B_PasAPas;
    QPushButton B_Sauver;
    QPushButton B_Exit;
    Choix choix_ = Choix::Aucun;
    QString courant_;
    QStringList fichiers_;
};
