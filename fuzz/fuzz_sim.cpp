// SPDX-License-Identifier: GPL-3.0-or-later
// A simulated card file (.SIM) powered up as "MST FILE='...'" does, then fed a few exchanges.
// Input: byte 0 the length k of the exchange script, bytes 1..k the script, the rest the file.
// Script records: an action byte, then for the exchanges CLA INS P1 P2 Lc, Lc data bytes and
// Le (0xFF: none).
// A load that fails must leave the file as it was: the target aborts otherwise.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "atr/puissance.h"
#include "cardaccess/echange.h"
#include "language/interpreteur.h"
#include "model/contextes.h"
#include "model/trace.h"
#include "simulation/fichiersimul.h"
#include "simulation/simulation.h"
#include "support.h"

namespace {

constexpr int CTX = 3;

bool EchecDeChargement(std::int32_t status) {
    return status == ST_SIMUL_SANS_FICHIER || status == ST_SIMUL_ILLISIBLE ||
           status == ST_SIMUL_M4_SANS_FICHIER || status == ST_SIMUL_TYPE_INCONNU ||
           status == ST_SIMUL_ISO_ILLISIBLE;
}

std::vector<OCTET> Contenu(const std::string& chemin) {
    std::vector<OCTET> o;
    LireFichierOctets(chemin, o);
    return o;
}

void VerifieIntact(const std::vector<OCTET>& avant, const std::string& chemin, std::int32_t status,
                   const char* quoi) {
    if (Contenu(chemin) != avant) {
        std::fprintf(stderr, "%s: status %d and the file changed\n", quoi, status);
        std::abort();
    }
}

// The context simulated on the file again, as a new "MST FILE" would leave it.
void Simule(const std::string& chemin) {
    PCONTEXTE_CARTE c = Contexte(CTX);
    c->SIMUL = true;
    c->NOMSIMUL = chemin;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::size_t k = std::min<std::size_t>(data[0], size - 1);
    const std::uint8_t* script = data + 1;
    const std::string chemin = EcritFichierFuzz("carte.SIM", data + 1 + k, size - 1 - k);

    VideListeTrace();
    RazCarte(CTX);
    std::vector<OCTET> avant = Contenu(chemin);
    std::int32_t status = 0, colonne = 0, saut = 0;
    ExecuteLigne(CTX, "MST FILE='" + chemin + "'", true, status, colonne, saut, -1);
    PCONTEXTE_CARTE c = Contexte(CTX);
    if (c == nullptr) std::abort();
    // The power-up's own exchange status is not returned by the line: replay the check on a
    // second power-up, which loads the same way.
    {
        Simule(chemin);
        avant = Contenu(chemin);
        std::int32_t ligne = 0, io = 0, liste = 0;
        MiseSousTension(CTX, chemin, false, ligne, io, liste);
        if (EchecDeChargement(io)) VerifieIntact(avant, chemin, io, "power-up");
    }

    std::size_t i = 0;
    while (i < k) {
        const OCTET action = script[i++];
        Simule(chemin);
        avant = Contenu(chemin);
        std::int32_t st = 0;
        switch (action % 8) {
            case 0:
            case 1:
            case 2: {
                if (k - i < 5) {
                    i = k;
                    break;
                }
                const OCTET cla = script[i], ins = script[i + 1];
                const MOT16 p1p2 = static_cast<MOT16>(script[i + 2] << 8 | script[i + 3]);
                const int lc = std::min<int>(script[i + 4], static_cast<int>(k - i - 5));
                i += 5;
                TPDU T;
                for (int j = 0; j < lc; ++j) T.DATA[IDX_DONNEES + j] = script[i + j];
                i += static_cast<std::size_t>(lc);
                int le = -1;
                if (i < k) {
                    le = script[i] == 0xFF ? -1 : script[i];
                    ++i;
                }
                if (action % 8 == 2) {
                    TAdEnr noeud = nullptr;
                    EchangeISO(CTX, cla, ins, p1p2, lc, T, le, noeud, st);
                } else {
                    EchangeCarte(CTX, action % 8 == 0 ? OP_ISO_IN : OP_ISO_OUT, cla, ins, p1p2, lc,
                                 T, le, st);
                }
                break;
            }
            case 3: {
                std::int32_t ligne = 0, liste = 0;
                MiseSousTension(CTX, chemin, true, ligne, st, liste);
                break;
            }
            case 4: {
                TPDU T;
                EchangeCarte(CTX, OP_MHT, 0, 0, 0, 0, T, 0, st);
                break;
            }
            case 5: {
                // Any operation code, known or not.
                TPDU T;
                const OCTET op = i < k ? script[i++] : 0;
                EchangeCarte(CTX, op, 0, 0, 0, 0, T, -1, st);
                break;
            }
            case 6: {
                // The memory map's import: never writes the file.
                // The M9 record asks the card its identity: an exchange of its own.
                ChangerTypeCarte(CTX, (action & 8) ? M9 : M4);
                avant = Contenu(chemin);
                if ((action & 8) ? ImporterSimulM9(CTX) : ImporterSimulM4(CTX)) st = 0;
                VerifieIntact(avant, chemin, 0, "import");
                break;
            }
            case 7: {
                std::int32_t ligne = 0, liste = 0;
                MiseSousTension(CTX, chemin, false, ligne, st, liste);
                break;
            }
        }
        if (EchecDeChargement(st)) VerifieIntact(avant, chemin, st, "exchange");
    }

    ExecuteLigne(CTX, "MHT", true, status, colonne, saut, -1);
    RazCarte(CTX);
    c->SIMUL = false;
    c->NOMSIMUL.clear();
    VideListeTrace();
    return 0;
}
