// quibo: the QUIBO workbench window.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "demarrage/demarrage.h"
#include "language/macro.h"
#include "model/types.h"
#include "ui/fenetreprincipale.h"
#include "ui/style.h"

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
        "  --screenshots DIR   open the I/O trace window, run the -c lines, save the main\n"
        "                      window as DIR/quibo.png and the I/O trace window as\n"
        "                      DIR/traceio.png, then quit; message boxes go to standard error\n"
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
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto valeur = [&](std::string& cible) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "quibo: %s needs a value\n", a.c_str());
                return false;
            }
            cible = argv[++i];
            return true;
        };
        if (a == "--help" || a == "-h") {
            Aide();
            return 0;
        } else if (a == "--version") {
            std::printf("%s\n", std::string(VERSION_QUIBO).c_str());
            return 0;
        } else if (a == "--lang") {
            std::string l;
            if (!valeur(l)) return 2;
            for (char& c : l) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (l != "FR" && l != "EN") {
                std::fprintf(stderr, "quibo: --lang takes FR or EN\n");
                return 2;
            }
            o.demarrage.langue = l;
        } else if (a == "-c") {
            std::string l;
            if (!valeur(l)) return 2;
            o.lignes.push_back(l);
        } else if (a == "--trace-io") {
            o.demarrage.traceIO = true;
        } else if (a == "--screenshots") {
            std::string d;
            if (!valeur(d)) return 2;
            o.captures = QString::fromStdString(d);
        } else if (avantQt && a.rfind("--", 0) != 0) {
            continue;
        } else {
            std::fprintf(stderr, "quibo: unknown option %s (see --help)\n", a.c_str());
            return 2;
        }
    }
    return -1;
}

bool Capture(QWidget& w, const QString& chemin) {
    const QPixmap image = w.grab();
    if (image.isNull() || !image.save(chemin, "PNG")) {
        std::fprintf(stderr, "quibo: cannot write %s\n", chemin.toLocal8Bit().constData());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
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
            const bool ok = Capture(fenetre, d.filePath("quibo.png")) &&
                            Capture(fenetre.TraceIO(), d.filePath("traceio.png"));
            if (!ok) code = 1;
            fenetre.close();
        });
    }
    const int fin = application.exec();
    return code != 0 ? code : fin;
}
