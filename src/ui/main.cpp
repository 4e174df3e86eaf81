// SPDX-License-Identifier: GPL-3.0-or-later
// quibo: the QUIBO workbench window.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QPixmap>
#include <QScreen>
#include <QLineEdit>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "demarrage/demarrage.h"
#include "frontal/optionslancement.h"
#include "frontal/signaux.h"
#include "language/macro.h"
#include "model/contextes.h"
#include "model/types.h"
#include "ui/dlgmap.h"
#include "ui/dlgpref.h"
#include "ui/dlgtableaux.h"
#include "ui/explorateur.h"
#include "ui/fenetreprincipale.h"
#include "ui/mbanque.h"
#include "ui/style.h"
#include "ui/utilsim.h"

namespace {

void Aide() {
    std::puts(
        "Usage: quibo [OPTION]...\n"
        "QUIBO chip card workbench.\n"
        "\n"
        "  --lang FR|EN        language of the messages and windows for this run\n"
        "  -c LINE             run this command line at start-up, as if typed in the command\n"
        "                      box (repeatable, in order)\n"
        "  --trace-io          show the bytes exchanged with cards in the trace zone too\n"
        "  --atr-list FILE     public list of answers to reset that names the cards our own\n"
        "                      card list does not know (default: pcsc-tools'\n"
        "                      smartcard_list.txt; none: no lookup)\n"
        "  --screenshots DIR   open the I/O trace window, run the -c lines, save the main\n"
        "                      window as DIR/quibo.png, the I/O trace window as\n"
        "                      DIR/traceio.png, the preferences as DIR/preferences.png and\n"
        "                      the tables editor as DIR/tables.png, then quit; message\n"
        "                      boxes go to standard error\n"
        "  --help              show this help and exit\n"
        "  --version           show the version and exit\n"
        "\n"
        "Qt options (-platform, -style ...) are accepted as well.");
}

struct OPTIONS_QUIBO {
    OPTIONS_DEMARRAGE demarrage;
    std::vector<std::string> lignes;
    QString captures;
};

// Returns -1 to go on, else the exit status. Before Qt has taken its own options (-style,
// -platform ...) out of argv, single-dash words we do not know are left for it.
int AnalyseOptions(int argc, char** argv, OPTIONS_QUIBO& o, bool avantQt) {
    OPTIONS_COMMUNES communes;
    REGLES_OPTIONS r;
    r.programme = "quibo";
    r.aide = Aide;
    r.laisseInconnues = avantQt;
    r.propres = {{{"--screenshots"}, true, [&o](const std::string& v, std::string&) {
                      o.captures = QString::fromStdString(v);
                      return true;
                  }}};
    const int code = AnalyseOptions(argc, argv, r, communes);
    o.demarrage.langue = communes.langue;
    o.demarrage.traceIO = communes.traceIO;
    o.demarrage.listeATR = communes.listeATR;
    o.lignes = communes.lignes;
    return code;
}

bool Capture(QWidget& w, const QString& chemin) {
    const QPixmap image = w.grab();
    if (image.isNull() || !image.save(chemin, "PNG")) {
        std::fprintf(stderr, "quibo: cannot write %s\n", chemin.toLocal8Bit().constData());
        return false;
    }
    return true;
}

// The map of a memory card mapped by the lines (map-b4b0.png) and, for a bank card, its
// analysis (analysis-b4b0.png).
bool CaptureMaps(TfenetrePrincipale& fenetre, const QDir& d) {
    for (int ctx = 1; ctx <= NB_CONTEXTES; ++ctx) {
        auto* m =
            dynamic_cast<TDLG_MapB4B0*>(fenetre.Fenetres().Trouve(FenetreCarte::CarteM4, ctx));
        if (m == nullptr) continue;
        QElapsedTimer t;
        t.start();
        while (!m->Lue() && t.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        if (!m->Lue()) return false;
        if (!Capture(*m, d.filePath("map-b4b0.png"))) return false;
        if (TMBanque* b = m->OuvreAnalyse()) {
            QCoreApplication::processEvents();
            const bool ok = Capture(*b, d.filePath("analysis-b4b0.png"));
            b->close();
            if (!ok) return false;
        }
        return true;
    }
    return true;
}

// The first application's branch opened down to its first decoded element.
void MontreUnElement(TDLG_MAPISO7816& e) {
    ModeleArbreCarte& m = e.Modele();
    QModelIndex i = m.index(0, 0);
    // Down the first directory of each level, else the first node.
    for (int niveau = 0; niveau < 6 && i.isValid() && m.rowCount(i) > 0; ++niveau) {
        QModelIndex suivant = m.index(0, 0, i);
        for (int r = m.rowCount(i) - 1; r >= 0; --r) {
            const NoeudVue* n = m.Noeud(m.index(r, 0, i));
            if (n != nullptr && n->image == IMAGE_REPERTOIRE) suivant = m.index(r, 0, i);
        }
        e.Arbre().expand(i);
        i = suivant;
    }
    if (i.isValid()) {
        e.Arbre().setCurrentIndex(i);
        e.Arbre().scrollTo(i);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Before Qt starts any thread, so that every thread inherits the blocked signals.
    BloqueSignauxArret();
    // Help, version and mistakes are answered before any display is needed.
    {
        OPTIONS_QUIBO essai;
        if (const int code = AnalyseOptions(argc, argv, essai, true); code >= 0) return code;
    }
    QApplication application(argc, argv);
    OPTIONS_QUIBO options;
    if (const int code = AnalyseOptions(argc, argv, options, false); code >= 0) return code;
    AppliqueStyle(application);

    TfenetrePrincipale fenetre;
    const bool captures = !options.captures.isEmpty();
    if (captures) fenetre.HoteFenetre().DefinitModeBoites(HoteQt::ModeBoites::Journal);
    options.demarrage.verifieAide = true;
    if (!fenetre.Demarre(options.demarrage)) return 1;
    fenetre.show();

    // SIGTERM, SIGHUP and a second SIGINT close the window, which runs the shutdown (trace
    // file, configuration, readers); a first SIGINT stops the running macro as "Abort" does
    // (with no macro running there is nothing to stop: it closes too). Once the macro has
    // stopped, a SIGINT is a first one again.
    std::atomic<bool> interrompu{false};
    DefinitVeilleurMacro([&interrompu] {
        if (MacroAuRepos()) interrompu = false;
    });
    VeilleurSignaux veilleur([&fenetre, &interrompu](int numero) {
        if (numero == SIGINT && !interrompu.exchange(true) && InterromptMacro()) return;
        QMetaObject::invokeMethod(&fenetre, "close", Qt::QueuedConnection);
    });

    int code = 0;
    if (captures) {
        QDir().mkpath(options.captures);
        fenetre.TraceIO().Montre();
        fenetre.TraceIO().move(fenetre.geometry().topRight() + QPoint(12, 0));
    }
    for (const std::string& l : options.lignes) {
        fenetre.ExecuteLigneSaisie(QString::fromStdString(l));
        // A macro started by a line runs before the next line is read.
        AttendFinMacro();
        fenetre.HoteFenetre().Vidange();
    }
    if (captures) {
        QTimer::singleShot(600, &fenetre, [&] {
            fenetre.HoteFenetre().Vidange();
            const QDir d(options.captures);
            bool ok = Capture(fenetre, d.filePath("quibo.png")) &&
                      Capture(fenetre.TraceIO(), d.filePath("traceio.png")) &&
                      CaptureMaps(fenetre, d);
            // The preferences and the tables editor (on T1), shown without their modal loop.
            TFormPref preferences(&fenetre);
            preferences.show();
            TDLG_EditTableau tableaux(&fenetre, 1);
            tableaux.show();
            QApplication::processEvents();
            ok = ok && Capture(preferences, d.filePath("preferences.png")) &&
                 Capture(tableaux, d.filePath("tables.png"));
            preferences.hide();
            tableaux.hide();
            // The explorers opened by the lines: walked, then saved under their card's name.
            for (int ctx = 1; ok && ctx <= NB_CONTEXTES; ++ctx) {
                auto* e = qobject_cast<TDLG_MAPISO7816*>(
                    fenetre.Fenetres().Trouve(FenetreCarte::ExplorateurISO, ctx));
                if (e == nullptr || !e->isVisible()) continue;
                e->Button_GOClick();
                MontreUnElement(*e);
                fenetre.HoteFenetre().Vidange();
                const QString carte = e->findChild<QLineEdit*>("NomCarte")->text().toLower();
                ok = Capture(*e, d.filePath("explorer-" + carte + ".png"));
                // The SIM utilities of that card, on their code page, shown without their
                // modal loop.
                if (ok && carte == "sim") {
                    TUtilSIM utilitaires(e, ctx);
                    utilitaires.show();
                    utilitaires.Onglets().setCurrentIndex(TUtilSIM::NB_REPERTOIRES);
                    QApplication::processEvents();
                    ok = Capture(utilitaires, d.filePath("utilsim.png"));
                    utilitaires.hide();
                }
            }
            if (!ok) code = 1;
            fenetre.close();
        });
    }
    const int fin = application.exec();
    DefinitVeilleurMacro(nullptr);
    return code != 0 ? code : fin;
}
