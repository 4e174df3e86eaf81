// SPDX-License-Identifier: GPL-3.0-or-later
// The exchange cycle shared by the simulated M4/B4B0 and M9 cards, on the card file's
// load-act-write cycle (cyclesimul.h).
#include <algorithm>

#include "cardaccess/traceio.h"
#include "model/contextes.h"
#include "model/types.h"
#include "simulation/comportement.h"
#include "simulation/cyclesimul.h"
#include "simulation/simulation.h"

namespace {

// Ties one image kind to its format and its card rules.
struct CarteM4 {
    using Image = IMAGE_M4;
    static bool Decode(const std::vector<OCTET>& o, Image& im) { return DecodeImageM4(o, im); }
    // An M4 image has no rule beyond decoding.
    static bool Valide(const Image&) { return true; }
    static void Encode(const Image& im, std::vector<OCTET>& o) { EncodeImageM4(im, o); }
    static void Statuts(Image& im) { M4RecalculeStatuts(im); }
    static void MiseSousTension(Image& im, std::vector<OCTET>& r, std::int32_t& st) {
        M4MiseSousTension(im, r, st);
    }
    static void Ordre(Image& im, const TPDU& T, std::vector<OCTET>& r, std::int32_t& st) {
        M4Ordre(im, T, r, st);
    }
    static bool EstOrdre(OCTET op) { return op == OP_ISO_IN || op == OP_ISO_OUT; }
    // Reported when the context names no file; the M9 card reports the same status as an
    // unreadable file.
    static std::int32_t StatutSansFichier() { return ST_SIMUL_M4_SANS_FICHIER; }
};

struct CarteM9 {
    using Image = IMAGE_M9;
    static bool Decode(const std::vector<OCTET>& o, Image& im) { return DecodeImageM9(o, im); }
    static bool Valide(const Image& im) { return M9ImageValide(im); }
    static void Encode(const Image& im, std::vector<OCTET>& o) { EncodeImageM9(im, o); }
    static void Statuts(Image& im) { M9RecalculeStatuts(im); }
    static void MiseSousTension(Image& im, std::vector<OCTET>& r, std::int32_t& st) {
        M9MiseSousTension(im, r, st);
    }
    static void Ordre(Image& im, const TPDU& T, std::vector<OCTET>& r, std::int32_t& st) {
        M9Ordre(im, T, r, st);
    }
    // Unlike M4, the M9 card also takes generic orders.
    static bool EstOrdre(OCTET op) {
        return op == OP_ISO_IN || op == OP_ISO_OUT || op == OP_GENERIQUE;
    }
    static std::int32_t StatutSansFichier() { return ST_SIMUL_ILLISIBLE; }
};

// Lays out the answer as op, three fixed bytes, a count, the data, then SW1 SW2. For 4 data bytes
// the count DATA[5] is 6 and LDATA is 11. Data is capped at 253 bytes so the count fits in a byte.
void Repond(TPDU& T, OCTET op, const std::vector<OCTET>& donnees, OCTET SW1, OCTET SW2) {
    // The count byte holds the data and the status word.
    std::size_t n = std::min<std::size_t>(donnees.size(), 253);
    T.DATA[1] = op;
    T.DATA[2] = 1;
    T.DATA[3] = 0;
    T.DATA[4] = 0;
    std::copy(donnees.begin(), donnees.begin() + static_cast<std::ptrdiff_t>(n),
              T.DATA.begin() + IDX_DONNEES);
    T.DATA[IDX_DONNEES + n] = SW1;
    T.DATA[IDX_DONNEES + n + 1] = SW2;
    T.DATA[5] = static_cast<OCTET>(n + 2);
    T.DATA[0] = static_cast<OCTET>(5 + T.DATA[5]);
    T.LDATA = static_cast<MOT16>(5 + T.DATA[5]);
}

template <class Carte>
void Simuler(int CTX, CYCLE_SIMUL& cycle, TPDU& T, std::int32_t& STATUS) {
    STATUS = 0;
    const OCTET op = T.DATA[0];
    PCONTEXTE_CARTE c = Contexte(CTX);
    typename Carte::Image im;
    // A card the user may not write is refused before anything is sent to it.
    if (cycle.ETAT() != CYCLE_SIMUL::OUVERT || !Carte::Decode(cycle.Octets(), im) ||
        !Carte::Valide(im)) {
        // Any state other than OUVERT, a failed decode or a failed check ends here, with an empty
        // answer and nothing written back.
        STATUS = c->NOMSIMUL.empty() ? Carte::StatutSansFichier() : ST_SIMUL_ILLISIBLE;
        T.DATA[5] = 0;
        T.LDATA = 0;
        return;
    }
    // Each exchange starts with SW 90 00 and freshly recomputed statuses; the branches below
    // overwrite them.
    im.SW1 = 0x90;
    im.SW2 = 0x00;
    Carte::Statuts(im);

    std::vector<OCTET> reponse;
    // Power-up and warm reset come before the power check, so they are the only ops an unpowered
    // card answers.
    if (op == OP_MST || op == OP_RESET_CHAUD) {
        Carte::MiseSousTension(im, reponse, STATUS);
    } else if (im.SOUS_TENSION == 0) {
        STATUS = ST_SIMUL_HORS_TENSION;
        im.SW1 = 0x00;
        im.SW2 = 0x00;
    } else if (op == OP_MHT) {
        Carte::Statuts(im);
        im.SOUS_TENSION = 0;
    } else if (Carte::EstOrdre(op)) {
        // Only orders are traced on the way in, from DATA[1] for LDATA bytes.
        TracerIO(LabelContexte(CTX), true, T.LDATA, T.DATA.data() + 1);
        Carte::Ordre(im, T, reponse, STATUS);
    } else {
        // Unknown ops set MUET, which the write-back below stores in the file.
        im.MUET = 1;
        STATUS = ST_SIMUL_MUETTE;
    }
    // A failing order returns only SW1 SW2, with no data.
    if (STATUS != 0) reponse.clear();
    Repond(T, op, reponse, im.SW1, im.SW2);
    c->ME1 = im.SW1;
    c->ME2 = im.SW2;
    // Written back whatever happened: a card that went mute stays mute in its file.
    std::vector<OCTET> octets = cycle.Octets();
    Carte::Encode(im, octets);
    // A failed write turns any result into ST_SIMUL_ILLISIBLE, though T already holds the answer
    // and the context its SW.
    if (!cycle.Ecrit(octets)) {
        STATUS = ST_SIMUL_ILLISIBLE;
        return;
    }
    // The answer is traced only when the whole cycle succeeded.
    if (STATUS == 0) TracerIO(LabelContexte(CTX), false, T.DATA[5], T.DATA.data() + IDX_DONNEES);
}

// The exchange on its own: opens the context's file for this one cycle.
template <class Carte>
void SimulerSeul(int CTX, TPDU& T, std::int32_t& STATUS) {
    PCONTEXTE_CARTE c = Contexte(CTX);
    // Simuler uses the context without checking it, so this check must come first; a context that
    // is not simulated gets an empty answer.
    if (c == nullptr || !c->SIMUL) {
        STATUS = ST_PAS_DE_REPONSE;
        T.DATA[5] = 0;
        T.LDATA = 0;
        return;
    }
    CYCLE_SIMUL cycle(c->NOMSIMUL);
    Simuler<Carte>(CTX, cycle, T, STATUS);
}

}  // namespace

// These two open their own cycle; the overloads below use the caller's cycle, as SimulerFichier
// does.
void SimulerM4(int CTX, TPDU& T, std::int32_t& STATUS) {
    SimulerSeul<CarteM4>(CTX, T, STATUS);
}

void SimulerM9(int CTX, TPDU& T, std::int32_t& STATUS) {
    SimulerSeul<CarteM9>(CTX, T, STATUS);
}

void SimulerM4(int CTX, CYCLE_SIMUL& cycle, TPDU& T, std::int32_t& STATUS) {
    Simuler<CarteM4>(CTX, cycle, T, STATUS);
}

void SimulerM9(int CTX, CYCLE_SIMUL& cycle, TPDU& T, std::int32_t& STATUS) {
    Simuler<CarteM9>(CTX, cycle, T, STATUS);
}
