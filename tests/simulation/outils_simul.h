// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers of the simulation tests: ISO images and exchanges with a simulated context.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cardaccess/echange.h"
#include "model/contextes.h"
#include "simulation/systemefichiers.h"

// An ISO image: header (type, N, powered, SW) and the data area.
inline std::vector<unsigned char> ImageISO(OCTET type, const std::vector<OCTET>& zone,
                                           OCTET sousTension = 0) {
    std::vector<unsigned char> o(16 + zone.size(), 0);
    o[0] = type;
    const auto n = static_cast<std::uint32_t>(zone.size());
    for (int i = 0; i < 4; ++i) o[4 + i] = static_cast<unsigned char>(n >> (8 * i));
    o[9] = sousTension;
    o[12] = 0x90;
    std::copy(zone.begin(), zone.end(), o.begin() + 16);
    return o;
}

struct RETOUR {
    bool ok = false;
    std::int32_t status = 0;
    std::vector<OCTET> reponse;  // DATA[6 ..], DATA[5] bytes
    OCTET sw1 = 0, sw2 = 0;
};

// Sends a command to the context with EchangeCarte; data after the 5 header bytes.
inline RETOUR Envoie(int ctx, OCTET op, std::vector<OCTET> apdu, int Lc, int Le) {
    TPDU t;
    std::copy(apdu.begin() + 4 + (Lc > 0 ? 1 : 0), apdu.end(), t.DATA.begin() + IDX_DONNEES);
    RETOUR r;
    r.ok = EchangeCarte(ctx, op, apdu[0], apdu[1], static_cast<MOT16>(apdu[2] << 8 | apdu[3]), Lc,
                        t, Le, r.status);
    r.reponse.assign(t.DATA.begin() + IDX_DONNEES, t.DATA.begin() + IDX_DONNEES + t.DATA[5]);
    r.sw1 = Contexte(ctx)->ME1;
    r.sw2 = Contexte(ctx)->ME2;
    return r;
}

inline RETOUR MiseSousTensionSimul(int ctx, bool chaud = false) {
    TPDU t;
    RETOUR r;
    r.ok = EchangeCarte(ctx, chaud ? OP_RESET_CHAUD : OP_MST, 0, 0, 0, 0, t, 0, r.status);
    r.reponse.assign(t.DATA.begin() + IDX_DONNEES, t.DATA.begin() + IDX_DONNEES + t.DATA[5]);
    return r;
}
