// SPDX-License-Identifier: GPL-3.0-or-later
// Simulated card exchanges on a card file on disk, against what they cost at the least (a C
// loop making only the cycle's system calls) and against the naive cycle they replace (read
// the file, then write it to a temporary file, sync and rename, at every exchange). The cases
// run in turn within each round; the medians per exchange are printed, then their ratios.
//
// Usage: bench_simul [ROUNDS] [EXCHANGES_PER_ROUND] [FOLDER]   (9, 2000, $TMPDIR or /tmp)
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cardaccess/echange.h"
#include "model/configuration.h"
#include "model/contextes.h"
#include "simulation/cyclesimul.h"
#include "simulation/simulation.h"
#include "simulation/systemefichiers.h"

namespace {

// A powered ISO card whose MF holds a linear fixed EF (SFI 2) of two 4-byte records.
std::vector<OCTET> Carte() {
    SYSTEME_FICHIERS sf;
    OBJET_SF mf;
    mf.FID = 0x3F00;
    sf.OBJETS.push_back(mf);
    OBJET_SF ef;
    ef.GENRE = SF_EF_LINEAIRE;
    ef.FID = 0x2F10;
    ef.PARENT = 0;
    ef.SFI = 2;
    ef.LG_ENREG = 4;
    ef.CORPS.assign(8, 0);
    sf.OBJETS.push_back(ef);
    std::vector<OCTET> zone;
    EncodeSystemeFichiers(sf, zone);
    std::vector<OCTET> o(16, 0);
    o[0] = ISO78164;
    for (int i = 0; i < 4; ++i) o[4 + i] = static_cast<OCTET>(zone.size() >> (8 * i));
    o[9] = 1;
    o[12] = 0x90;
    o.insert(o.end(), zone.begin(), zone.end());
    return o;
}

void Ecrit(const std::string& chemin, const std::vector<OCTET>& o) {
    std::FILE* f = std::fopen(chemin.c_str(), "wb");
    if (f == nullptr || std::fwrite(o.data(), 1, o.size(), f) != o.size()) std::exit(1);
    std::fclose(f);
}

TPDU Commande(std::vector<OCTET> apdu, OCTET op) {
    TPDU t;
    t.DATA[0] = op;
    std::copy(apdu.begin(), apdu.end(), t.DATA.begin() + 1);
    t.LDATA = static_cast<MOT16>(apdu.size());
    return t;
}

// The system calls of one unchanged cycle, and nothing else.
void AppelsSeuls(const std::string& chemin) {
    int fd = ::open(chemin.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    struct stat st {
    }, st2{};
    ::fstat(fd, &st);
    ::flock(fd, LOCK_EX);
    ::stat(chemin.c_str(), &st2);
    ::unlink((chemin + SUFFIXE_TEMP_SIMUL).c_str());
    static OCTET tampon[65536];
    ::pread(fd, tampon, static_cast<std::size_t>(st.st_size) + 1, 0);
    ::close(fd);
}

// What every exchange did before: the type byte read, the whole file read, then a new file
// written, synced and renamed over the card.
void ReecritureNaive(const std::string& chemin) {
    static OCTET tampon[65536];
    int fd = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC);
    ssize_t n = ::read(fd, tampon, 1);
    ::close(fd);
    fd = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    ::fstat(fd, &st);
    n = ::read(fd, tampon, sizeof tampon);
    ::close(fd);
    std::string modele = chemin + ".XXXXXX";
    fd = ::mkostemp(modele.data(), O_CLOEXEC);
    ::fchmod(fd, st.st_mode & 07777);
    if (::write(fd, tampon, static_cast<std::size_t>(n)) != n) std::exit(1);
    ::fsync(fd);
    ::close(fd);
    std::rename(modele.c_str(), chemin.c_str());
}

double Mediane(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int tours = argc > 1 ? std::atoi(argv[1]) : 9;
    const int n = argc > 2 ? std::atoi(argv[2]) : 2000;
    const char* tmp = std::getenv("TMPDIR");
    std::string dossier = argc > 3 ? argv[3] : (tmp != nullptr ? tmp : "/tmp");
    dossier += "/bench-simul-XXXXXX";
    if (::mkdtemp(dossier.data()) == nullptr) return 1;
    const std::string carte = dossier + "/carte.SIM";
    const std::string naive = dossier + "/naive.SIM";
    Ecrit(carte, Carte());
    Ecrit(naive, Carte());

    *ConfigurationModifiable() = CONFIGURATION{};
    OuvrirContexte(1);
    PCONTEXTE_CARTE c = Contexte(1);
    auto echange = [&](TPDU t) {
        c->SIMUL = true;
        c->NOMSIMUL = carte;
        std::int32_t status = 0;
        SimulerFichier(1, t, status);
        if (status != 0) {
            std::fprintf(stderr, "bench_simul: status %d\n", status);
            std::exit(1);
        }
    };
    int compteur = 0;
    struct CAS {
        const char* nom;
        std::function<void()> f;
        std::vector<double> us;
    };
    std::vector<CAS> cas = {
        {"unchanged exchange (READ RECORD)",
         [&] {
             echange(Commande({0x00, 0xB2, 0x01, 0x14, 0x04}, OP_ISO_OUT));
         },
         {}},
        {"changing exchange (UPDATE RECORD)",
         [&] {
             ++compteur;
             echange(Commande({0x00, 0xDC, 0x01, 0x14, 0x04, 0, 0,
                               static_cast<OCTET>(compteur >> 8), static_cast<OCTET>(compteur)},
                              OP_ISO_IN));
         },
         {}},
        {"system calls of the cycle only", [&] { AppelsSeuls(carte); }, {}},
        {"naive atomic rewrite", [&] { ReecritureNaive(naive); }, {}},
    };
    for (int t = 0; t < tours; ++t) {
        for (CAS& k : cas) {
            // The rewrites sync to disk: fewer of them keep a round short.
            const int fois =
                std::strstr(k.nom, "unchanged") || std::strstr(k.nom, "only") ? n : n / 10;
            const auto debut = std::chrono::steady_clock::now();
            for (int i = 0; i < fois; ++i) k.f();
            const std::chrono::duration<double, std::micro> d =
                std::chrono::steady_clock::now() - debut;
            k.us.push_back(d.count() / fois);
        }
    }
    std::printf("Simulated card on disk (%s), %d rounds, medians per exchange:\n", dossier.c_str(),
                tours);
    for (const CAS& k : cas) std::printf("  %-36s %9.1f us\n", k.nom, Mediane(k.us));
    const double inchange = Mediane(cas[0].us), change = Mediane(cas[1].us),
                 appels = Mediane(cas[2].us), naif = Mediane(cas[3].us);
    std::printf("RATIO simul.unchanged/naive_rewrite %.3f (goal <= 0.3)\n", inchange / naif);
    std::printf("RATIO simul.changing/naive_rewrite %.3f\n", change / naif);
    std::printf("RATIO simul.unchanged/syscalls_only %.3f\n", inchange / appels);
    FermerContexte(1);
    std::filesystem::remove_all(dossier);
    return 0;
}
