// SPDX-License-Identifier: GPL-3.0-or-later
// A workbench window started on a temporary per-user folder, driven as a person would.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "demarrage/demarrage.h"
#include "support/fixtures.h"
#include "ui/fenetreprincipale.h"
#include "ui/ouvremac.h"

// Lets events run until `condition` holds or `ms` have passed (generous: a loaded machine or
// a sanitizer build; the wait ends as soon as the condition holds).
template <class F>
bool Attend(F&& condition, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms) return false;
        QTest::qWait(5);
    }
    return true;
}

class FenetreTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Starts (again) a window on the same per-user folder.
    void Ouvre(const std::string& langue = "FR");
    void Ferme();

    // The trace zone as shown, pending lines included.
    QString Zone();
    // Types a line in the command box and presses Enter.
    void Tape(const QString& ligne);
    // The menu entry with this caption.
    QAction* Entree(const QString& texte);
    template <class T>
    T* Enfant(const char* nom) {
        return f_->findChild<T*>(nom);
    }
    // Actions done on the macro dialogs as they show, one per dialog.
    void QuandDialogue(std::function<void(TDLG_OuvreMac&)> action);
    // A copy of a sample simulated card in the temporary folder.
    std::string CarteSimulee(const std::string& nom = "ISO7816_4.SIM");

    DossierTemporaire appdata_;
    DossierTemporaire travail_;
    std::unique_ptr<TfenetrePrincipale> f_;
    QTimer scrutateur_;
    std::deque<std::function<void(TDLG_OuvreMac&)>> scenario_;
};
