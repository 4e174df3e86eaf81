// SPDX-License-Identifier: GPL-3.0-or-later
// The secret code question of a SIM walk, answered in a window.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <string>

class TSIMcode : public QDialog {
    Q_OBJECT
  public:
    // Code CHV n of context ctx, `restants` attempts left.
    TSIMcode(QWidget* parent, int ctx, int n, int restants);

    // The text typed, once accepted.
    std::string Code() const { return code_; }
    QLineEdit& Saisie() { return Code_; }
    QCheckBox& SaisieMasquee() { return Masque_; }
    void VerifierClick();

  private:
    QLabel Aide1_;
    QLabel Aide2_;
    QLabel Restants_;
    QLineEdit Code_;
    QCheckBox Masque_;
    QPushButton Verifier_;
    QPushButton Quitter_;
    std::string code_;
};

// Shows the dialog; true with the code typed, false when the person gives none.
bool DemandeCodeSIM(QWidget* parent, int ctx, int n, int restants, std::string& code);
