// SPDX-License-Identifier: GPL-3.0-or-later
// The bank application view of an explored EMV card: identity, transaction log, counters and
// the PIN. It holds no node of the tree: each use finds the application again by its rank.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <string>

class TMBMain : public QDialog {
    Q_OBJECT
  public:
    TMBMain(QWidget* parent, int CCIn);

    // False when the tree holds no bank application (message shown).
    bool Valide() const { return valide_; }
    void AppliBanqueChange();
    // Asks before the exchanges: each GPO raises the card's transaction counter.
    void CompteursClick();
    void PINreqClick();
    void CapReqClick();
    // Presents a PIN as typed; digits only.
    void PresentePINSaisi(const QString& pin);

    QComboBox& AppliBanque() { return AppliBanque_; }
    QPlainTextEdit& Identite() { return Identite_; }
    QPlainTextEdit& Transactions() { return Transactions_; }
    QLineEdit& PINRestants() { return PINRestants_; }
    QLineEdit& ATC() { return ATC_; }

  private:
    int CC;
    bool valide_ = false;
    int pinRestants_ = -1;
    QComboBox AppliBanque_;
    QTabWidget onglets_;
    QPlainTextEdit Identite_;
    QPlainTextEdit Transactions_;
    QLineEdit PINRestants_;
    QLineEdit ATC_;
    QLineEdit ATCEnLigne_;
    QPushButton Compteurs_;
    QPushButton PINreq;
    QPushButton CapReq;
};
