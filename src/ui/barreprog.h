// SPDX-License-Identifier: GPL-3.0-or-later
// The progress box shown while a long operation runs. It never stops anything itself: the
// operation polls Bouton().
#pragma once

#include <QDialog>
#include <QFlags>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <atomic>

enum TTElementBoite { Boite_Barre = 1, Boite_Texte = 2, Boite_Bouton = 4 };
Q_DECLARE_FLAGS(TTFormeBoite, TTElementBoite)
Q_DECLARE_OPERATORS_FOR_FLAGS(TTFormeBoite)

class TBarProg : public QDialog {
    Q_OBJECT
  public:
    explicit TBarProg(QWidget* parent = nullptr);

    void InitBarProg(const QString& TexteTitre, const QString& TexteInitial,
                     TTFormeBoite FormeBoite, const QString& TexteBouton);
    void BarProgSet(int PourCent);
    void BarTextSet(const QString& S);
    // True once the button was pressed since the last InitBarProg; any thread may ask.
    bool Bouton() const { return BoutonClick.load(); }
    // Forgets a press before a new operation starts (any thread).
    void RazBouton() { BoutonClick.store(false); }

    // Top-left corner of a box of size `boite` over the active window, kept on the screen.
    static QPoint Placement(QSize boite, QRect fenetreActive, QRect ecran);

  signals:
    // The user asked the operation to stop (button, or closing a box that offers it).
    void Abandon();

  protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void Place();

    QVBoxLayout disposition_;
    QProgressBar P_BarProg;
    QLabel info;
    QPushButton Button1;
    std::atomic<bool> BoutonClick{false};
};
