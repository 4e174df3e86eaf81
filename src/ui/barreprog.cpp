// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/barreprog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QScreen>
#include <algorithm>

namespace {
constexpr int LARGEUR_BOITE = 380;
constexpr int HAUTEUR_BOITE = 130;
}  // namespace

// A non-modal dialog, so the window behind it stays in use while the operation runs.
TBarProg::TBarProg(QWidget* parent) : QDialog(parent) {
    setObjectName("TBarProg");
    setWindowTitle(tr("Veillez Patienter"));
    setModal(false);
    setFixedSize(LARGEUR_BOITE, HAUTEUR_BOITE);
    P_BarProg.setObjectName("P_BarProg");
    P_BarProg.setRange(0, 100);
    P_BarProg.setValue(0);
    P_BarProg.setTextVisible(false);
    info.setObjectName("info");
    info.setAlignment(Qt::AlignCenter);
    Button1.setObjectName("Button1");
    Button1.setAutoDefault(false);
    disposition_.addWidget(&P_BarProg);
    disposition_.addWidget(&info);
    disposition_.addWidget(&Button1, 0, Qt::AlignHCenter);
    setLayout(&disposition_);
    // The atomic flag is set before the signal is emitted, so an operation that polls Bouton()
    // sees the press whether or not anything handles Abandon.
    connect(&Button1, &QPushButton::clicked, this, [this] {
        BoutonClick.store(true);
        emit Abandon();
    });
}

// Centres the box on the active window. For a 380x130 box over an 800x600 window at (100,50), the
// corner is (310,285). If the box would then pass the screen's right or bottom edge, it is centred
// on the screen instead.
QPoint TBarProg::Placement(QSize boite, QRect fenetreActive, QRect ecran) {
    int x = fenetreActive.left() + (fenetreActive.width() - boite.width()) / 2;
    int y = fenetreActive.top() + (fenetreActive.height() - boite.height()) / 2;
    if (x < 0) x = fenetreActive.left();
    if (y < 0) y = fenetreActive.top();
    // QRect::right() is left + width - 1, so the +1 turns it into the first pixel past the edge.
    // On a 1024-wide screen, a box ending at 1024 still fits.
    if (x + boite.width() > ecran.right() + 1 || y + boite.height() > ecran.bottom() + 1) {
        x = ecran.left() + (ecran.width() - boite.width()) / 2;
        y = ecran.top() + (ecran.height() - boite.height()) / 2;
    }
    return {x, y};
}

void TBarProg::Place() {
    QWidget* active = QApplication::activeWindow();
    // When the box itself is the active window, or none is active, it is placed over its parent.
    if (active == this || active == nullptr) active = parentWidget();
    QScreen* s = active != nullptr ? active->screen() : QGuiApplication::primaryScreen();
    // Falls back to a 1024x768 area when no screen is known.
    const QRect ecran = s != nullptr ? s->geometry() : QRect(0, 0, 1024, 768);
    const QRect fenetre = active != nullptr ? active->frameGeometry() : ecran;
    move(Placement(size(), fenetre, ecran));
}

void TBarProg::InitBarProg(const QString& TexteTitre, const QString& TexteInitial,
                           TTFormeBoite FormeBoite, const QString& TexteBouton) {
    // Clears any earlier press so that Bouton() reports only presses made during this operation.
    BoutonClick.store(false);
    Place();
    setWindowTitle(TexteTitre);
    P_BarProg.setValue(0);
    P_BarProg.setVisible(FormeBoite.testFlag(Boite_Barre));
    // Each element is shown only if its flag is in FormeBoite; the text is cleared when the text
    // part is hidden.
    info.setText(FormeBoite.testFlag(Boite_Texte) ? TexteInitial : QString());
    info.setVisible(FormeBoite.testFlag(Boite_Texte));
    Button1.setText(TexteBouton);
    Button1.setVisible(FormeBoite.testFlag(Boite_Bouton));
    show();
    raise();
    // Paints now, because the operation may not give the event loop a chance before its first
    // step.
    repaint();
}

void TBarProg::BarProgSet(int PourCent) {
    // Out-of-range values are clamped: 150 shows as 100 and -5 as 0.
    P_BarProg.setValue(std::clamp(PourCent, 0, 100));
}

void TBarProg::BarTextSet(const QString& S) {
    info.setText(S);
    // The operation does not return to the event loop between its steps.
    info.repaint();
}

void TBarProg::closeEvent(QCloseEvent* e) {
    // Closing a box that offers a stop button asks for the stop: the operation that polls
    // the box would otherwise go on with no way left to end it.
    if (!Button1.isHidden()) {
        BoutonClick.store(true);
        emit Abandon();
    }
    QDialog::closeEvent(e);
}

void TBarProg::keyPressEvent(QKeyEvent* e) {
    // Escape would close the box behind the running operation's back.
    if (e->key() == Qt::Key_Escape) {
        e->ignore();
        return;
    }
    QDialog::keyPressEvent(e);
}
