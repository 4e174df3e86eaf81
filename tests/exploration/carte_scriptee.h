// SPDX-License-Identifier: GPL-3.0-or-later
// A scripted ISO card for the walk tests: it records every command it receives and answers
// through a function of the command bytes, laid out as the PC/SC driver does.
#pragma once

#include <functional>
#include <vector>

#include "cardaccess/echange.h"
#include "cardaccess/lecteur.h"
#include "model/contextes.h"

struct REPONSE_CARTE {
    std::vector<OCTET> donnees;
    OCTET sw1 = 0x90, sw2 = 0x00;
    std::int32_t status = 0;  // non-zero: the reader fails
};
inline REPONSE_CARTE Refus(OCTET sw1 = 0x6A, OCTET sw2 = 0x82) {
    return {{}, sw1, sw2, 0};
}

// Commands as sent: CLA INS P1 P2 [Lc data | Le]; a warm reset is recorded as { 0xFF, 0x08 }.
inline std::vector<std::vector<OCTET>> g_commandes;
inline std::function<REPONSE_CARTE(const std::vector<OCTET>&)> g_reponse;

inline void CarteScriptee(int CTX, TPDU& T, std::int32_t& STATUS) {
    std::vector<OCTET> cmd;
    if (T.DATA[0] == OP_RESET_CHAUD) {
        cmd = {0xFF, OP_RESET_CHAUD};
    } else {
        cmd.assign(T.DATA.begin() + 1, T.DATA.begin() + 1 + T.LDATA);
    }
    g_commandes.push_back(cmd);
    REPONSE_CARTE r = g_reponse ? g_reponse(cmd) : REPONSE_CARTE{};
    STATUS = r.status;
    if (r.status != 0) return;
    T.DATA[5] = static_cast<OCTET>(r.donnees.size());
    std::copy(r.donnees.begin(), r.donnees.end(), T.DATA.begin() + IDX_DONNEES);
    T.DATA[IDX_DONNEES + r.donnees.size()] = r.sw1;
    T.DATA[IDX_DONNEES + r.donnees.size() + 1] = r.sw2;
    T.LDATA = static_cast<MOT16>(r.donnees.size() + 8);
    Contexte(CTX)->ME1 = r.sw1;
    Contexte(CTX)->ME2 = r.sw2;
}

// A BER-TLV element (one or two tag bytes, short length).
inline std::vector<OCTET> Tlv(std::uint32_t tag, const std::vector<OCTET>& v) {
    std::vector<OCTET> r;
    if (tag > 0xFF) r.push_back(static_cast<OCTET>(tag >> 8));
    r.push_back(static_cast<OCTET>(tag & 0xFF));
    if (v.size() > 127) r.push_back(0x81);
    r.push_back(static_cast<OCTET>(v.size()));
    r.insert(r.end(), v.begin(), v.end());
    return r;
}
inline std::vector<OCTET> TlvTexte(std::uint32_t tag, const std::string& texte) {
    return Tlv(tag, std::vector<OCTET>(texte.begin(), texte.end()));
}
inline std::vector<OCTET> Concat(std::initializer_list<std::vector<OCTET>> parts) {
    std::vector<OCTET> r;
    for (const auto& p : parts) r.insert(r.end(), p.begin(), p.end());
    return r;
}
inline bool EstCommande(const std::vector<OCTET>& c, OCTET cla, OCTET ins) {
    return c.size() >= 4 && c[0] == cla && c[1] == ins;
}
// The data of a command with Lc (empty otherwise).
inline std::vector<OCTET> DonneesCommande(const std::vector<OCTET>& c) {
    if (c.size() <= 5) return {};
    return {c.begin() + 5, c.begin() + 5 + std::min<std::size_t>(c[4], c.size() - 5)};
}
