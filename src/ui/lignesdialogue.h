// SPDX-License-Identifier: GPL-3.0-or-later
// Rows the dialogs share: the OK / cancel buttons at the bottom, a named control with its
// caption, a "between ... and ..." range.
#pragma once

#include <QAbstractButton>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>

// OK (the default button) and the cancel button on the right of `ligne`; cancel rejects
// the dialog. OK's effect is the dialog's own.
void LigneOkAnnuler(QDialog& dialogue, QHBoxLayout& ligne, QPushButton& ok, const char* nomOk,
                    const QString& texteOk, QPushButton& annuler, const char* nomAnnuler,
                    const QString& texteAnnuler);

// A check box or radio button with its object name and caption.
void Nomme(QAbstractButton& bouton, const char* nom, const QString& texte);

// The two fields of a range on one row of `plage`: "Entre " [début] "et" [fin].
struct CHAMPS_PLAGE {
    QLabel& L_Debut;
    QLineEdit& E_Debut;
    const char* nomDebut;
    QLabel& L_Fin;
    QLineEdit& E_Fin;
    const char* nomFin;
};
void LignePlage(QWidget& plage, QHBoxLayout& ligne, const CHAMPS_PLAGE& c,
                const QString& texteDebut, const QString& texteFin, int longueur);
