// SPDX-License-Identifier: GPL-3.0-or-later
// A million trace lines: the window (offscreen) against quibo-console, on the same macro.
// Each run is a program of its own, so that its peak memory is its own; the two sides take
// turns, and the medians of wall time and peak resident memory are reported.
//
// Usage: bench_fenetre QUIBO_CONSOLE LINES ROUNDS FOLDER
//        bench_fenetre --window MACRO LAST_LINE   (one window run, started by the above)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "demarrage/demarrage.h"
#include "language/macro.h"
#include "ui/fenetreprincipale.h"

namespace {

double Mediane(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs the macro in the window and returns once the last line is in the trace zone and the
// window has been closed (trace file, configuration). Prints the longest pause of the event
// loop: the window must stay responsive under the flood.
int UneFenetre(int argc, char** argv) {
    const QString macro = QString::fromLocal8Bit(argv[2]);
    const QString derniere = QString::fromLocal8Bit(argv[3]);
    QApplication application(argc, argv);
    TfenetrePrincipale fenetre;
    fenetre.HoteFenetre().DefinitModeBoites(HoteQt::ModeBoites::Journal);
    OPTIONS_DEMARRAGE o;
    o.langue = "EN";
    o.verifieAide = false;
    if (!fenetre.Demarre(o)) return 1;
    fenetre.show();
    // Run to its end, as the macro dialog's "Exécuter" does.
    ParamAnalyseur().Execution = MacroExec;
    fenetre.ExecuteLigneSaisie(QString::fromStdString(LigneMacro(macro.toStdString())));

    QElapsedTimer pas;
    pas.start();
    QElapsedTimer total;
    total.start();
    qint64 pauseMax = 0;
    QTimer scrute;
    QObject::connect(&scrute, &QTimer::timeout, [&] {
        pauseMax = std::max(pauseMax, pas.restart());
        if (!MacroAuRepos() || fenetre.HoteFenetre().LignesEnAttente() > 0) return;
        // The macro's closing line follows the last one.
        const TZoneTrace& zone = fenetre.ZoneTrace();
        bool vue = false;
        for (std::size_t k = zone.NbLignes(); k > 0 && k + 3 > zone.NbLignes() && !vue; --k) {
            vue = zone.Ligne(k - 1).contains(derniere);
        }
        if (!vue) {
            // Never a hang: a run that does not end in time fails.
            if (total.elapsed() > 900000) application.exit(1);
            return;
        }
        scrute.stop();
        fenetre.close();
        application.quit();
    });
    scrute.start(5);
    const int code = application.exec();
    std::printf("pause_max_ms %lld\n", static_cast<long long>(pauseMax));
    return code;
}

struct MESURE {
    double s = 0;
    double cpu = 0;  // user + system
    double mo = 0;
    bool ok = false;
};

// Runs a program in a fresh per-user folder, its output to `sortie`.
MESURE Lance(const std::vector<std::string>& args, const std::string& dossier,
             const std::string& sortie) {
    std::filesystem::remove_all(dossier);
    std::filesystem::create_directories(dossier);
    const auto debut = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("APPDATA", dossier.c_str(), 1);
        ::setenv("HOME", dossier.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (std::freopen(sortie.c_str(), "w", stdout) == nullptr) ::_exit(127);
        if (std::freopen((sortie + ".err").c_str(), "w", stderr) == nullptr) ::_exit(127);
        std::vector<char*> v;
        for (const std::string& a : args) v.push_back(const_cast<char*>(a.c_str()));
        v.push_back(nullptr);
        ::execv(v[0], v.data());
        ::_exit(127);
    }
    MESURE m;
    if (pid < 0) return m;
    int statut = 0;
    rusage ru{};
    if (::wait4(pid, &statut, 0, &ru) != pid) return m;
    const std::chrono::duration<double> d = std::chrono::steady_clock::now() - debut;
    m.s = d.count();
    m.cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
            static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    m.mo = static_cast<double>(ru.ru_maxrss) / 1024.0;
    m.ok = WIFEXITED(statut) && WEXITSTATUS(statut) == 0;
    return m;
}

std::string Lit(const std::string& chemin) {
    std::ifstream f(chemin);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The macro's lines found in the run's trace file(s), in order: every line must reach the file
// whatever the screen keeps.
long LignesDansTrace(const std::string& dossier, long attendues) {
    long vues = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dossier)) {
        if (!e.is_regular_file() || e.path().filename().string().rfind("TRACE.", 0) != 0) continue;
        std::ifstream f(e.path());
        std::string l;
        while (std::getline(f, l)) {
            if (!l.empty() && l.back() == '\r') l.pop_back();
            if (vues < attendues && l == "* ligne " + std::to_string(vues)) ++vues;
        }
    }
    return vues;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--window") return UneFenetre(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s QUIBO_CONSOLE LINES ROUNDS FOLDER\n", argv[0]);
        return 2;
    }
    const std::string console = std::filesystem::absolute(argv[1]).string();
    const long lignes = std::atol(argv[2]);
    const int tours = std::max(1, std::atoi(argv[3]));
    const std::string dossier = std::filesystem::absolute(argv[4]).string() + "/fenetre";
    const std::string soi = std::filesystem::canonical("/proc/self/exe").string();
    std::filesystem::create_directories(dossier);

    const std::string macro = dossier + "/lignes.MAC";
    {
        std::ofstream f(macro);
        for (long k = 0; k < lignes; ++k) f << "* ligne " << k << "\n";
    }
    const std::string derniere = "ligne " + std::to_string(lignes - 1);

    std::vector<double> sf, sc, cf, cc, mf, mc;
    std::vector<long> pauses;
    bool echec = false;
    for (int t = 0; t < tours; ++t) {
        for (int cote = 0; cote < 2; ++cote) {
            // Turns alternate which side runs first.
            const bool fenetre = (cote == 0) == (t % 2 == 0);
            const std::string sortie = dossier + (fenetre ? "/sortie-fenetre" : "/sortie-console");
            const MESURE m =
                fenetre
                    ? Lance({soi, "--window", macro, derniere}, dossier + "/ua", sortie)
                    : Lance({console, "--lang", "EN", "--macro", macro}, dossier + "/ua", sortie);
            const std::string texte = Lit(sortie);
            const long tracees = LignesDansTrace(dossier + "/ua", lignes);
            if (!m.ok || (!fenetre && texte.find(derniere) == std::string::npos) ||
                tracees != lignes) {
                std::fprintf(stderr, "%s run failed (%ld of %ld lines in the trace file)\n",
                             fenetre ? "window" : "console", tracees, lignes);
                echec = true;
                continue;
            }
            (fenetre ? sf : sc).push_back(m.s);
            (fenetre ? cf : cc).push_back(m.cpu);
            (fenetre ? mf : mc).push_back(m.mo);
            if (fenetre) pauses.push_back(std::atol(texte.c_str() + texte.find(' ') + 1));
            std::printf("  round %d %-8s %7.2f s (cpu %6.2f s) %7.1f MB\n", t + 1,
                        fenetre ? "window" : "console", m.s, m.cpu, m.mo);
            std::fflush(stdout);
        }
    }
    std::filesystem::remove_all(dossier);
    if (sf.empty() || sc.empty()) {
        std::printf("FIGURE window.append failed\n");
        return 1;
    }
    std::printf(
        "%ld trace lines, %d rounds, medians: window %.2f s (cpu %.2f s) %.1f MB, console %.2f s "
        "(cpu %.2f s) %.1f MB\n",
        lignes, tours, Mediane(sf), Mediane(cf), Mediane(mf), Mediane(sc), Mediane(cc),
        Mediane(mc));
    std::printf("RATIO window.append/console %.3f (goal <= 1.5; %ld lines)\n",
                Mediane(sf) / Mediane(sc), lignes);
    // Processor time too: on a shared machine the wall time mostly measures the others.
    std::printf("RATIO window.append_cpu/console %.3f\n", Mediane(cf) / Mediane(cc));
    std::printf("FIGURE window.peak_memory_MB %.1f (goal <= 100; console %.1f)\n", Mediane(mf),
                Mediane(mc));
    std::printf("FIGURE window.longest_event_pause_ms %ld\n",
                *std::max_element(pauses.begin(), pauses.end()));
    return echec ? 1 : 0;
}
