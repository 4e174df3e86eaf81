// SPDX-License-Identifier: GPL-3.0-or-later
#include "cardaccess/traceio.h"

#include <atomic>

#include "host/hote.h"
#include "model/configuration.h"
#include "model/texte.h"
#include "model/trace.h"

namespace {

std::atomic<bool> g_visible{false};

constexpr int OCTETS_PAR_LIGNE = 16;

// Appends the text column for the k bytes starting at debut: bytes 0x20 to 0x7F show as themselves
// and any other byte as a dot.
void FinLigne(std::string& ligne, const OCTET* debut, int k) {
    ligne += " | ";
    for (int i = 0; i < k; ++i) {
        OCTET o = debut[i];
        ligne += (o >= 0x20 && o <= 0x7F) ? static_cast<char>(o) : '.';
    }
}

}  // namespace

void DefinitTraceIOVisible(bool visible) {
    g_visible.store(visible);
}
bool TraceIOVisible() {
    return g_visible.load();
}

std::string LabelContexte(int CTX) {
    return "CTX" + std::to_string(CTX);
}

std::vector<std::string> LignesDump(const std::string& Label, bool Entree, const OCTET* octets,
                                    int L) {
    std::vector<std::string> lignes;
    // Outside 1 to 1023 bytes, or with a null pointer, the result is an empty vector and nothing
    // is traced.
    if (L <= 0 || L >= 1024 || octets == nullptr) return lignes;
    const std::string tete = Label + (Entree ? " -> " : " <- ");
    // Continuation lines start with as many spaces as the label head, so their hex columns line up
    // under the first line's.
    const std::string retrait(tete.size(), ' ');
    std::string ligne = tete;
    int k = 0;  // bytes in the line being built
    for (int i = 0; i < L; ++i) {
        ligne += Hex2(octets[i]);
        ligne += ' ';
        ++k;
        // After the eighth byte an extra space splits the hex column into two groups of eight.
        if (k == 8) ligne += ' ';
        if (k == OCTETS_PAR_LIGNE) {
            // octets + i + 1 - k is the first byte of the line just filled: with i = 15 and k = 16
            // it is octets + 0.
            FinLigne(ligne, octets + i + 1 - k, k);
            lignes.push_back(ligne);
            ligne = retrait;
            k = 0;
        }
    }
    if (k > 0) {
        // Each missing byte takes three spaces, and slot 8 takes one more unless k is exactly 8,
        // where that space was already added; e.g. k = 5 gives 15 + 11*3 + 1 = 49 characters, as a
        // full line does, so the text column lines up.
        for (int p = k; p < OCTETS_PAR_LIGNE; ++p) ligne += (p == 8 && k != 8) ? "    " : "   ";
        FinLigne(ligne, octets + L - k, k);
        lignes.push_back(ligne);
    }
    return lignes;
}

void ConstruitDump(const std::string& Label, bool Entree, const OCTET* octets, int L) {
    // Each sink is read once, so every line of a dump goes to the same sinks; with neither on, no
    // line is built.
    const bool fenetre = TraceIOVisible();
    const bool zone = Configuration().CB_Trace;
    if (!fenetre && !zone) return;
    for (const std::string& ligne : LignesDump(Label, Entree, octets, L)) {
        if (fenetre) HoteCourant().LigneTraceIO(ligne);
        if (zone) AfficherTrace("*-- " + ligne);
    }
}

// The trace window of the workbench always exists for the core: its sink is the host.
void TracerIO(const std::string& Label, bool Entree, int L, const OCTET* octets) {
    ConstruitDump(Label, Entree, octets, L);
}
