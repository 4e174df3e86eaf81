// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/lignesdialogue.h"

void LigneOkAnnuler(QDialog& dialogue, QHBoxLayout& ligne, QPushButton& ok, const char* nomOk,
                    const QString& texteOk, QPushButton& annuler, const char* nomAnnuler,
                    const QString& texteAnnuler) {
    ok.setObjectName(nomOk);
    ok.setText(texteOk);
    // OK is the default button, so Enter presses it; with autoDefault off, cancel does not take
    // Enter when it has focus.
    ok.setDefault(true);
    annuler.setObjectName(nomAnnuler);
    annuler.setText(texteAnnuler);
    annuler.setAutoDefault(false);
    // The stretch pushes both buttons to the right of the row.
    ligne.addStretch(1);
    ligne.addWidget(&ok);
    ligne.addWidget(&annuler);
    // Only cancel is connected here; OK's click is left for the dialog to connect.
    QObject::connect(&annuler, &QPushButton::clicked, &dialogue, &QDialog::reject);
}

void Nomme(QAbstractButton& bouton, const char* nom, const QString& texte) {
    bouton.setObjectName(nom);
    bouton.setText(texte);
}

void LignePlage(QWidget& plage, QHBoxLayout& ligne, const CHAMPS_PLAGE& c,
                const QString& texteDebut, const QString& texteFin, int longueur) {
    c.L_Debut.setText(texteDebut);
    c.E_Debut.setObjectName(c.nomDebut);
    c.E_Debut.setMaxLength(longueur);
    c.L_Fin.setText(texteFin);
    c.E_Fin.setObjectName(c.nomFin);
    c.E_Fin.setMaxLength(longueur);
    // The row becomes plage's layout before the widgets are added, and both fields get the same
    // maximum length.
    plage.setLayout(&ligne);
    ligne.addWidget(&c.L_Debut);
    ligne.addWidget(&c.E_Debut);
    ligne.addWidget(&c.L_Fin);
    ligne.addWidget(&c.E_Fin);
    ligne.addStretch(1);
}
