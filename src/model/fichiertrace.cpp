// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/fichiertrace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "host/hote.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "model/texte.h"
#include "model/trace.h"

std::string CheminFichierTrace() {
    const CONFIGURATION& conf = Configuration();
    if (conf.REPERTOIRE.empty()) return {};
    std::string dossier = conf.REPERTOIRE;
    if (dossier.back() != '/') dossier += '/';
    return dossier + "TRACE." + std::to_string(conf.NUM_TRACE);
}

namespace {

// One writer at a time, so that the lines reach the file in their order.
std::mutex g_verrou;
// The trace file stays open between command lines; an explicit write closes it.
int g_fd = -1;
std::string g_chemin;

void Ferme() {
    if (g_fd >= 0) ::close(g_fd);
    g_fd = -1;
    g_chemin.clear();
}

// The open trace file for `chemin`, opened again when the path changed or the file was removed.
int Ouvre(const std::string& chemin) {
    struct stat st {};
    if (g_fd >= 0 && (g_chemin != chemin || ::fstat(g_fd, &st) != 0 || st.st_nlink == 0)) Ferme();
    if (g_fd < 0) {
        g_fd = ::open(chemin.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (g_fd >= 0) g_chemin = chemin;
    }
    return g_fd;
}

bool Ecrit(bool signale) {
    std::lock_guard<std::mutex> garde(g_verrou);
    std::vector<std::string> lignes = ListeTraceEnAttente();
    if (lignes.empty()) return true;
    const std::string chemin = CheminFichierTrace();
    // Without a working folder there is no trace file to keep the lines in.
    if (chemin.empty()) {
        MarqueListeTraceEcrite(lignes.size());
        return true;
    }
    std::string texte;
    for (const std::string& l : lignes) {
        // Plain ASCII is the same in Windows-1252: most lines skip the two conversions.
        if (std::all_of(l.begin(), l.end(), [](char c) { return (c & 0x80) == 0; })) {
            texte += l;
        } else {
            texte += Utf16VersCp1252(Utf8VersUtf16(l));
        }
        texte += "\r\n";
    }
    bool ok = false;
    int fd = Ouvre(chemin);
    if (fd >= 0) {
        ok = true;
        const char* p = texte.data();
        std::size_t reste = texte.size();
        while (ok && reste > 0) {
            ssize_t k = ::write(fd, p, reste);
            if (k < 0 && errno == EINTR) continue;
            ok = k > 0;
            if (ok) {
                p += k;
                reste -= static_cast<std::size_t>(k);
            }
        }
    }
    if (!ok || signale) Ferme();
    if (ok) MarqueListeTraceEcrite(lignes.size());
    if (!ok) {
        if (signale) HoteCourant().Boite(GenreBoite::Avertissement, Message(426));
    }
    return ok;
}

}  // namespace

bool EcritFichierTrace() {
    return Ecrit(true);
}

void FermeFichierTrace() {
    std::lock_guard<std::mutex> garde(g_verrou);
    Ferme();
}

bool EcritFichierTraceSilencieux() {
    return Ecrit(false);
}
