// SPDX-License-Identifier: GPL-3.0-or-later
#include "fenetre_test.h"

#include <QPushButton>
#include <cstdlib>
#include <filesystem>

#include "model/configuration.h"

// Points APPDATA at the fixture's temporary folder before the window starts, so whatever
// configuration the window reads or saves lands there. It then starts the 10 ms poll that feeds
// queued scenario actions to macro dialogs, and opens the window.
void FenetreTest::SetUp() {
    ::setenv("APPDATA", appdata_.Chemin().c_str(), 1);
    scrutateur_.setInterval(10);
    // Each tick gives at most one queued action to the first visible TDLG_OuvreMac among the
    // top-level widgets. The action is popped before it runs, so an action that keeps its dialog
    // open is not handed to it a second time. Nothing happens while no action is queued.
    QObject::connect(&scrutateur_, &QTimer::timeout, [this] {
        if (scenario_.empty()) return;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<TDLG_OuvreMac*>(w);
            if (d != nullptr && d->isVisible()) {
                auto action = std::move(scenario_.front());
                scenario_.pop_front();
                action(*d);
                return;
            }
        }
    });
    scrutateur_.start();
    Ouvre();
}

void FenetreTest::TearDown() {
    Ferme();
    scrutateur_.stop();
}

// The host is put in Journal mode before Demarre, so message boxes raised during start-up are
// already recorded in HoteFenetre().Journal() for the tests to read. An ASSERT failure here leaves
// only this method, not the test.
void FenetreTest::Ouvre(const std::string& langue) {
    f_ = std::make_unique<TfenetrePrincipale>();
    f_->HoteFenetre().DefinitModeBoites(HoteQt::ModeBoites::Journal);
    OPTIONS_DEMARRAGE o;
    o.langue = langue;
    ASSERT_TRUE(f_->Demarre(o));
    f_->show();
}

void FenetreTest::Ferme() {
    if (!f_) return;
    f_->close();
    f_.reset();
}

QString FenetreTest::Zone() {
    // Vidange runs first, so lines still waiting for the zone are in the returned text.
    f_->HoteFenetre().Vidange();
    return f_->ZoneTrace().Texte();
}

void FenetreTest::Tape(const QString& ligne) {
    QLineEdit* e = f_->BoiteCommandes().lineEdit();
    QTest::keyClicks(e, ligne);
    QTest::keyClick(e, Qt::Key_Return);
}

// The search is by displayed caption, so it depends on the window's language and returns the first
// match. When nothing matches, the failure is recorded but the test goes on, and the caller gets
// nullptr.
QAction* FenetreTest::Entree(const QString& texte) {
    for (QAction* a : f_->findChildren<QAction*>()) {
        if (a->text() == texte) return a;
    }
    ADD_FAILURE() << "no menu entry " << texte.toStdString();
    return nullptr;
}

void FenetreTest::QuandDialogue(std::function<void(TDLG_OuvreMac&)> action) {
    scenario_.push_back(std::move(action));
}

// The sample is copied from the source tree into the work folder and overwrites any earlier copy.
// Each call therefore starts from the sample as shipped, and a test that writes to the card never
// changes the sample itself.
std::string FenetreTest::CarteSimulee(const std::string& nom) {
    const std::string cible = travail_.Fichier(nom);
    std::filesystem::copy_file(DossierSources() + "data/samples/" + nom, cible,
                               std::filesystem::copy_options::overwrite_existing);
    return cible;
}
