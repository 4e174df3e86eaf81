// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/trace.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>

#include "host/hote.h"
#include "model/fichiertrace.h"

namespace {

std::mutex g_verrou;
// The last lines of the trace; the first g_ecrites of them are already in the trace file.
std::deque<std::string> g_liste;
std::size_t g_ecrites = 0;
std::atomic<std::size_t> g_max{LIGNES_TRACE_MAX_DEFAUT};

// Keeps at most the bound in memory; only lines already in the file are let go.
void Borne() {
    const std::size_t max = g_max.load();
    while (g_liste.size() > max && g_ecrites > 0) {
        g_liste.pop_front();
        --g_ecrites;
    }
}

// Adds the line; true when the pending lines have reached a multiple of the bound and should
// go out now (a long command line, a macro walk). Multiples: a file that cannot be written is
// not retried at every line.
bool Ajoute(const std::string& ligne) {
    std::lock_guard<std::mutex> garde(g_verrou);
    g_liste.push_back(ligne);
    Borne();
    const std::size_t max = g_max.load();
    return (g_liste.size() - g_ecrites) % max == 0;
}

}  // namespace

void AfficherTrace(const std::string& ligne) {
    const bool plein = Ajoute(ligne);
    HoteCourant().LigneTrace(ligne);
    if (plein) EcritFichierTraceSilencieux();
}

void AjouteListeTrace(const std::string& ligne) {
    if (Ajoute(ligne)) EcritFichierTraceSilencieux();
}

void FinLigneTrace() {
    EcritFichierTraceSilencieux();
    HoteCourant().FinLigneTrace();
}

std::size_t LignesTraceMax() {
    return g_max.load();
}

void DefinitLignesTraceMax(std::size_t n) {
    g_max = n > 0 ? n : 1;
    std::lock_guard<std::mutex> garde(g_verrou);
    Borne();
}

std::vector<std::string> ListeTrace() {
    std::lock_guard<std::mutex> garde(g_verrou);
    return {g_liste.begin(), g_liste.end()};
}

std::vector<std::string> ListeTraceEnAttente() {
    std::lock_guard<std::mutex> garde(g_verrou);
    return {g_liste.begin() + static_cast<std::ptrdiff_t>(g_ecrites), g_liste.end()};
}

void MarqueListeTraceEcrite(std::size_t n) {
    std::lock_guard<std::mutex> garde(g_verrou);
    g_ecrites = std::min(g_liste.size(), g_ecrites + n);
    Borne();
}

void VideListeTrace() {
    std::lock_guard<std::mutex> garde(g_verrou);
    g_liste.clear();
    g_ecrites = 0;
}
