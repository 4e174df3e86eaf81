// SPDX-License-Identifier: GPL-3.0-or-later
// A card list (SmartCardList.txt) of any content and an answer to reset: the card is typed
// from the list as at power-up, then its answer to reset is decoded for that type.
// Input: byte 0 the length n of the answer to reset (at most 33), bytes 1..n the answer, the
// rest the content of the list.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "atr/decodage.h"
#include "atr/puissance.h"
#include "model/contextes.h"
#include "support.h"

namespace {
constexpr int CTX = 2;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t n = std::min<std::size_t>(data[0] % 34, size - 1);
    {
        std::ofstream f(CheminListeCartes(), std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data + 1 + n),
                static_cast<std::streamsize>(size - 1 - n));
    }
    RazCarte(CTX);
    PCONTEXTE_CARTE c = Contexte(CTX);
    if (c == nullptr) std::abort();
    c->CARTE = XXX;
    c->OCTET_MST.fill(0);
    c->OCTET_MST[0] = static_cast<OCTET>(n);
    for (std::size_t i = 0; i < n; ++i) c->OCTET_MST[i + 1] = data[1 + i];

    std::int32_t ligne = 0, statut = 0;
    const bool trouve = ChercheTypeCarte(CTX, ligne, statut);
    if (statut != 0 && statut != ST_EGAL_ATTENDU && statut != ST_TYPE_CARTE_LISTE &&
        statut != ST_MOT_INATTENDU) {
        std::fprintf(stderr, "list status %d\n", statut);
        std::abort();
    }
    if (ligne < 0 || static_cast<std::size_t>(ligne) > size) std::abort();
    // At most the allowed information lines and the line telling they were cut.
    if (c->Emetteur.size() > static_cast<std::size_t>(MAX_LIGNES_INFO) + 2) std::abort();
    if (!trouve) c->CARTE = CAM;
    if (c->CARTE >= NB_TYPES_CARTE) std::abort();
    ChangerTypeCarte(CTX, c->CARTE);
    std::vector<std::string> lignes;
    DecodeATR(CTX, lignes);
    RazCarte(CTX);
    return 0;
}
