// SPDX-License-Identifier: GPL-3.0-or-later
#include "cardaccess/echange.h"

#include <array>
#include <atomic>

#include "cardaccess/pilotes.h"
#include "model/configuration.h"
#include "model/contextes.h"
#include "simulation/simulation.h"

namespace {

std::array<std::atomic<PiloteCarte>, NB_CONTEXTES + 1> g_cartesEssai{};
std::atomic<ObservateurEchanges> g_observateur{nullptr};

// Only these operations carry an ISO header (CLA INS P1 P2 P3) that this file lays out; power-up
// and the other operations pass T as given.
bool EstCommande(OCTET OP) {
    return OP == OP_ISO_IN || OP == OP_ISO_OUT || OP == OP_GENERIQUE;
}

// The simulated card named by the file's type byte.
void EchangeSimule(int CTX, CONTEXTE_CARTE& c, TPDU& T, std::int32_t& STATUS) {
    if (c.NOMSIMUL.empty()) {
        STATUS = ST_SIMUL_SANS_FICHIER;
        return;
    }
    SimulerFichier(CTX, T, STATUS);
}

// EchangeCarte, telling also whether a simulated card answered (its count includes SW1 SW2).
bool Echange(int CTX, OCTET OP, OCTET CLA, OCTET INS, MOT16 P1P2, int Lc, TPDU& T, int Le,
             std::int32_t& STATUS, bool& simule) {
    simule = false;
    // TPDU layout: DATA[0] the operation, DATA[1..4] CLA INS P1 P2, DATA[5] P3, data from
    // IDX_DONNEES. LDATA counts from CLA.
    T.DATA[0] = OP;
    STATUS = 0;
    if (EstCommande(OP)) {
        if (Lc < 0) Lc = 0;
        // A short command carries at most 255 data bytes: a longer one could not be laid out.
        if (Lc > 255) {
            STATUS = ST_PAS_DE_REPONSE;
            return false;
        }
        T.DATA[1] = CLA;
        T.DATA[2] = INS;
        T.DATA[3] = static_cast<OCTET>(P1P2 >> 8);
        T.DATA[4] = static_cast<OCTET>(P1P2 & 0xFF);
        // Sets P3 and LDATA for each case. With Lc=3 and Le=16, P3=3, Le sits after the three data
        // bytes and LDATA=9. With Le only, P3=Le and LDATA=5. With neither, LDATA=4 and there is
        // no P3.
        if (Lc > 0) {
            T.DATA[5] = static_cast<OCTET>(Lc);
            if (Le >= 0) {
                T.DATA[IDX_DONNEES + Lc] = static_cast<OCTET>(Le);
                T.LDATA = static_cast<MOT16>(Lc + 6);
            } else {
                T.LDATA = static_cast<MOT16>(Lc + 5);
            }
        } else if (Le >= 0) {
            T.DATA[5] = static_cast<OCTET>(Le);
            T.LDATA = 5;
        } else {
            T.LDATA = 4;
        }
    }
    // For a reader without full 7816-3 support, LDATA is cut to the header plus P3 bytes, so a
    // trailing Le is not sent (9 becomes 8 in the example above).
    if (!Configuration().C_Lecteur7816_3_Full && T.LDATA > 5) {
        T.LDATA = static_cast<MOT16>(T.DATA[5] + 5);
    }
    STATUS = 0;

    PCONTEXTE_CARTE c = Contexte(CTX);
    if (c == nullptr) {
        STATUS = ST_PAS_DE_REPONSE;
        return false;
    }
    // Sends the exchange to the first that applies: the simulation, then a test card set for this
    // context, then the driver for the reader type.
    if (c->SIMUL) {
        simule = true;
        EchangeSimule(CTX, *c, T, STATUS);
        // A failed simulated exchange takes the context out of simulation.
        c->SIMUL = (STATUS == 0);
    } else if (PiloteCarte essai = g_cartesEssai[CTX].load(); essai != nullptr) {
        essai(CTX, T, STATUS);
    } else if (c->LECTEUR < NB_TYPES_LECTEUR) {
        DescripteurLecteur(c->LECTEUR).pilote(CTX, T, STATUS);
    } else {
        STATUS = ST_PAS_DE_REPONSE;
    }
    if (STATUS != 0) return false;
    // For an ISO command a zero STATUS is not enough: SW1 must also be one EstSW1Succes accepts.
    return EstCommande(OP) ? EstSW1Succes(c->ME1) : true;
}

// Adds the response data of the record to NODE; false when the record cannot be had.
bool AjouteReponse(int CTX, const TPDU& T, bool simule, TAdEnr& NODE) {
    // DATA[5] holds the answer's length on return. With a simulated count of 5, the data are 3
    // bytes.
    int n = T.DATA[5];
    if (simule) n = n >= 2 ? n - 2 : 0;  // simulated cards count SW1 SW2 as well
    // An answer with no data leaves NODE as it was and still counts as success.
    if (n == 0) return true;
    PCONTEXTE_CARTE c = Contexte(CTX);
    if (c == nullptr || c->PT_ISO() == nullptr) return false;
    TAdEnr r = c->PT_ISO()->Arbre.NouvelEnrCopie(static_cast<std::uint32_t>(n), NODE,
                                                 T.DATA.data() + IDX_DONNEES);
    if (r == nullptr) return false;
    // NODE now names the new record, so each later round builds on the last one made.
    NODE = r;
    return true;
}

}  // namespace

void DefinitObservateurEchanges(ObservateurEchanges f) {
    g_observateur.store(f);
}

bool InsPorteCode(OCTET INS) {
    switch (INS) {
        case 0x20:
        case 0x21:
        case 0x24:
        case 0x26:
        case 0x28:
        case 0x2C:
            return true;
        default:
            return false;
    }
}

bool EstSW1Succes(OCTET SW1) {
    return SW1 == 0x61 || SW1 == 0x6C || SW1 == 0x90 || SW1 == 0x9F;
}

bool EchangeCarte(int CTX, OCTET OP, OCTET CLA, OCTET INS, MOT16 P1P2, int Lc, TPDU& T, int Le,
                  std::int32_t& STATUS) {
    bool simule;
    const bool ok = Echange(CTX, OP, CLA, INS, P1P2, Lc, T, Le, STATUS, simule);
    // Only a power-up or warm reset that succeeded is reported, with the answer-to-reset bytes as
    // REPONSE.
    if ((OP == OP_MST || OP == OP_RESET_CHAUD) && STATUS == 0) {
        if (ObservateurEchanges f = g_observateur.load(); f != nullptr) {
            ECHANGE_OBSERVE e;
            e.RESET = true;
            int n = T.DATA[5];
            if (simule) n = n >= 2 ? n - 2 : 0;
            e.REPONSE.assign(T.DATA.begin() + IDX_DONNEES, T.DATA.begin() + IDX_DONNEES + n);
            f(CTX, e);
        }
    }
    return ok;
}

bool EchangeISO(int CTX, OCTET CLA, OCTET INS, MOT16 P1P2, int Lc, const TPDU& T, int Le,
                TAdEnr& NODE, std::int32_t& STATUS) {
    NODE = nullptr;
    // Works on a copy so T keeps the original command data, which the 6C round resends.
    TPDU t = T;
    bool simule;
    bool ok = Echange(CTX, OP_GENERIQUE, CLA, INS, P1P2, Lc, t, Le, STATUS, simule);
    PCONTEXTE_CARTE c = Contexte(CTX);
    if (c == nullptr) {
        if (STATUS == 0) STATUS = ST_PAS_DE_REPONSE;
        return false;
    }
    if (ok && STATUS == 0 && !AjouteReponse(CTX, t, simule, NODE)) {
        STATUS = ST_ENREGISTREMENT_REPONSE;
    }
    // A card that keeps asking for another round must not hold the workbench forever.
    for (int tour = 0; tour < MAX_TOURS_SUITE && STATUS == 0 &&
                       (c->ME1 == 0x61 || c->ME1 == 0x6C || c->ME1 == 0x9F);
         ++tour) {
        if (c->ME1 == 0x6C) {
            // The same command again, data included, with the length the card asked for.
            t = T;
            Echange(CTX, OP_GENERIQUE, CLA, INS, P1P2, Lc, t, c->ME2, STATUS, simule);
        } else {
            // For SW1 61 or 9F, a GET RESPONSE (INS C0) in the context's class asks for the ME2
            // bytes the card still holds.
            Echange(CTX, OP_GENERIQUE, c->CLA, 0xC0, 0x0000, 0, t, c->ME2, STATUS, simule);
        }
        if (STATUS == 0 && EstSW1Succes(c->ME1) && !AjouteReponse(CTX, t, simule, NODE)) {
            STATUS = ST_ENREGISTREMENT_REPONSE;
        }
    }
    // The call succeeds only when the final status word is 9000, even if earlier rounds were
    // accepted.
    bool resultat = STATUS == 0 && c->ME1 == 0x90 && c->ME2 == 0x00;
    if (ObservateurEchanges f = g_observateur.load(); f != nullptr) {
        ECHANGE_OBSERVE e;
        e.CLA = CLA;
        e.INS = INS;
        e.P1P2 = P1P2;
        // The data of code-carrying instructions is never passed on. The 255 bound matches the
        // limit Echange checks.
        if (!InsPorteCode(INS) && Lc > 0 && Lc <= 255)
            e.DONNEES.assign(T.DATA.begin() + IDX_DONNEES, T.DATA.begin() + IDX_DONNEES + Lc);
        e.LE = Le;
        if (NODE != nullptr) e.REPONSE = NODE->Enr;
        e.SW1 = c->ME1;
        e.SW2 = c->ME2;
        e.STATUS = STATUS;
        f(CTX, e);
    }
    // On failure, or when the last record has no data, the record is freed and NODE returns null,
    // so callers never get a partial or empty record.
    if ((STATUS != 0 || (NODE != nullptr && NODE->Lenr() == 0)) && NODE != nullptr) {
        if (c->PT_ISO() != nullptr) c->PT_ISO()->Arbre.LibereEnr(NODE);
        NODE = nullptr;
    }
    return resultat;
}

void DefinitCarteEssai(int CTX, PiloteCarte pilote) {
    // Slot 0 and numbers above NB_CONTEXTES are ignored without notice.
    if (CTX >= 1 && CTX <= NB_CONTEXTES) g_cartesEssai[CTX].store(pilote);
}
