// SPDX-License-Identifier: GPL-3.0-or-later
// CCETT reader: a command is its bytes followed by their exclusive OR. The answer is its
// total length on two bytes (high first; the length bytes and the LRC are counted), the
// status byte, the data, SW1, SW2 and an LRC making the exclusive OR of the whole answer 0.
// A power-up answer's data are the length of the answer to reset and its bytes.
// 9600 baud, 8 data bits, no parity, one stop bit.
//
// The answer is laid out as for the other readers (status word after the data, ME1 ME2
// set), so that commands and explorers work the same whatever the reader.
#include <algorithm>

#include "cardaccess/echange.h"
#include "cardaccess/entreessorties.h"
#include "cardaccess/pilotes.h"
#include "cardaccess/pilotes_serie.h"
#include "model/statuts.h"

namespace {

constexpr OCTET CMD_MST = 0x09;
constexpr OCTET CMD_MHT = 0x0A;
constexpr OCTET CMD_ISO_IN = 0x0B;
constexpr OCTET CMD_ISO_OUT = 0x0C;
// Length bytes, status, SW1 SW2, LRC.
constexpr int MIN_REPONSE = 6;
// At most 255 data bytes.
constexpr int MAX_REPONSE = MIN_REPONSE + 255;

struct STATUT_CCETT {
    OCTET S;
    std::int32_t statut;
};
// Any other non-zero status byte is an error of the reader's own: taken as a message number
// it would tell something unrelated.
constexpr STATUT_CCETT STATUTS[] = {
    {0xF2, 37}, {0xF3, 43}, {0xF5, 41}, {0xF6, 39}, {0xF7, 8}, {0xF8, 12},
    {0xF9, 7},  {0xFA, 36}, {0xFB, 42}, {0xFE, 3},  {0xFF, 5},
};

// Sends the command and leaves in `donnees` what lies between the status byte and SW1;
// `S`, `sw1`, `sw2` receive the rest.
void Echange(CONTEXTE_CARTE& c, Octets commande, Octets& donnees, OCTET& S, OCTET& sw1, OCTET& sw2,
             std::int32_t& STATUS) {
    donnees.clear();
    commande.push_back(Lrc(commande.data(), commande.size()));
    c.ES->Purger();
    EnvoyerOctets(c, commande, STATUS);
    if (STATUS != 0) return;
    Octets tete, reste;
    RecevoirOctets(c, 2, -1, DELAI_REPONSE_LECTEUR, tete, STATUS);
    if (STATUS != 0) return;
    const int n = tete[0] * 256 + tete[1];
    if (n < MIN_REPONSE || n > MAX_REPONSE) {
        STATUS = ST_ERREUR_LIGNE;
        return;
    }
    RecevoirOctets(c, n - 2, -1, DELAI_REPONSE_LECTEUR, reste, STATUS);
    if (STATUS != 0) return;
    if ((Lrc(tete.data(), 2) ^ Lrc(reste.data(), reste.size())) != 0) {
        STATUS = ST_LRC_CCETT;
        return;
    }
    S = reste[0];
    sw1 = reste[reste.size() - 3];
    sw2 = reste[reste.size() - 2];
    donnees.assign(reste.begin() + 1, reste.end() - 3);
    STATUS = StatutCCETT(S);
}

void MiseSousTension(int CTX, CONTEXTE_CARTE& c, TPDU& T, std::int32_t& STATUS) {
    Octets d;
    OCTET S = 0, sw1 = 0, sw2 = 0;
    Echange(c, {CMD_MST}, d, S, sw1, sw2, STATUS);
    if (STATUS == 0 && (d.empty() || d[0] + 1u != d.size())) STATUS = ST_ERREUR_LIGNE;
    if (STATUS != 0) {
        ReponseVide(T);
        return;
    }
    c.ME1 = sw1;
    c.ME2 = sw2;
    ReponseATR(CTX, T, d.data() + 1, d[0], false);
}

void Commande(int CTX, CONTEXTE_CARTE& c, TPDU& T, bool sortie, std::int32_t& STATUS) {
    if (T.LDATA == 4) {
        T.DATA[5] = 0;
        T.LDATA = 5;
    }
    Octets cmd{sortie ? CMD_ISO_OUT : CMD_ISO_IN};
    const int n = sortie ? 5 : std::max<int>(T.LDATA, 5);
    cmd.insert(cmd.end(), T.DATA.begin() + 1, T.DATA.begin() + 1 + n);
    TracerCarte(CTX, true, cmd.data() + 1, n);
    Octets d;
    OCTET S = 0, sw1 = 0, sw2 = 0;
    Echange(c, cmd, d, S, sw1, sw2, STATUS);
    if (STATUS != 0) {
        ReponseVide(T);
        return;
    }
    ReponseCommande(CTX, c, T, d.data(), static_cast<int>(d.size()), sw1, sw2);
}

void MiseHorsTension(CONTEXTE_CARTE& c, std::int32_t& STATUS) {
    Octets d;
    OCTET S = 0, sw1 = 0, sw2 = 0;
    Echange(c, {CMD_MHT}, d, S, sw1, sw2, STATUS);
}

void IsoIn(int CTX, CONTEXTE_CARTE& c, TPDU& T, std::int32_t& STATUS) {
    Commande(CTX, c, T, false, STATUS);
}

void IsoOut(int CTX, CONTEXTE_CARTE& c, TPDU& T, std::int32_t& STATUS) {
    Commande(CTX, c, T, true, STATUS);
}

}  // namespace

std::int32_t StatutCCETT(OCTET S) {
    for (const STATUT_CCETT& s : STATUTS) {
        if (s.S == S) return s.statut;
    }
    return S == 0 ? 0 : ST_ERREUR_LECTEUR;
}

bool OuvrirCCETT(int CTX) {
    return OuvrirPortSerie(CTX, 9600, 8, PARITE_AUCUNE, UN_BIT_STOP);
}

void PiloteCCETT(int CTX, TPDU& T, std::int32_t& STATUS) {
    PiloteSerie(CTX, T, STATUS, {MiseSousTension, MiseHorsTension, IsoIn, IsoOut});
}
