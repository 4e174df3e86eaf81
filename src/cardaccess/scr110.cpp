// SPDX-License-Identifier: GPL-3.0-or-later
// SCR110 reader: every message goes with a handshake. To send: 0xDC, the reader answers
// 0xE0; then the length byte, the message and an LRC (exclusive OR of length and message);
// the reader acknowledges with 0xC3. To receive, the same with the roles swapped.
// 9600 baud, 8 data bits, no parity, one stop bit.
//
// Messages from the system: 0x03 power-up, 0x00 power-down, 0x01 CLA INS P1 P2 P3 data
// (ISO IN), 0x02 CLA INS P1 P2 Le (ISO OUT). Answers, status byte first:
//   power-up    S, kind of card (3: synchronous), h, the h bytes of the answer to reset
//   power-down  S
//   ISO IN      S, SW1, SW2
//   ISO OUT     S, data, SW1, SW2
// The answer is laid out as for the other readers (status word after the data, ME1 ME2
// set), so that commands and explorers work the same whatever the reader.
#include <algorithm>

#include "cardaccess/echange.h"
#include "cardaccess/entreessorties.h"
#include "cardaccess/pilotes.h"
#include "cardaccess/pilotes_serie.h"
#include "model/statuts.h"

namespace {

constexpr OCTET APPEL = 0xDC;
constexpr OCTET PRET = 0xE0;
constexpr OCTET RECU = 0xC3;
constexpr int DELAI_POIGNEE = 2;  // seconds, for each handshake byte
constexpr int MAX_MESSAGE = 0x7F;

constexpr OCTET CMD_MST = 0x03;
constexpr OCTET CMD_MHT = 0x00;
constexpr OCTET CMD_ISO_IN = 0x01;
constexpr OCTET CMD_ISO_OUT = 0x02;
constexpr OCTET CARTE_SYNCHRONE = 3;

struct STATUT_SCR110 {
    OCTET S;
    std::int32_t statut;
};
// Any other status byte gives 160.
constexpr STATUT_SCR110 STATUTS[] = {
    {0x00, 0}, {0x03, 0},   {0x04, 0},   {0x05, 0},   {0x06, 0},
    {0x02, 4}, {0xF1, 148}, {0xFD, 146}, {0xFF, 147},
};

// One byte within `delai` seconds; false when none came.
bool UnOctet(CONTEXTE_CARTE& c, int delai, OCTET& o) {
    Octets r;
    std::int32_t st = 0;
    RecevoirOctets(c, 1, -1, delai, r, st);
    if (st != 0 || r.empty()) return false;
    o = r[0];
    return true;
}

void EnvoyerMessage(CONTEXTE_CARTE& c, const Octets& message, std::int32_t& STATUS) {
    if (message.size() > MAX_MESSAGE) {
        STATUS = ST_COMMANDE_TROP_LONGUE;
        return;
    }
    c.ES->Purger();
    EnvoyerOctets(c, {APPEL}, STATUS);
    if (STATUS != 0) return;
    OCTET o = 0;
    if (!UnOctet(c, DELAI_POIGNEE, o) || o != PRET) {
        STATUS = ST_POIGNEE_SCR110;
        return;
    }
    Octets trame(1 + message.size());
    trame[0] = static_cast<OCTET>(message.size());
    std::copy(message.begin(), message.end(), trame.begin() + 1);
    trame.push_back(Lrc(trame.data(), trame.size()));
    EnvoyerOctets(c, trame, STATUS);
    if (STATUS != 0) return;
    if (!UnOctet(c, DELAI_POIGNEE, o) || o != RECU) STATUS = ST_POIGNEE_SCR110;
}

void RecevoirMessage(CONTEXTE_CARTE& c, Octets& message, std::int32_t& STATUS) {
    message.clear();
    OCTET o = 0;
    // The card may take its time before the reader calls.
    if (!UnOctet(c, DELAI_REPONSE_LECTEUR, o) || o != APPEL) {
        STATUS = ST_RECEPTION_SCR110;
        return;
    }
    EnvoyerOctets(c, {PRET}, STATUS);
    if (STATUS != 0) return;
    OCTET lg = 0;
    if (!UnOctet(c, DELAI_POIGNEE, lg)) {
        STATUS = ST_RECEPTION_SCR110;
        return;
    }
    if (lg & 0x80) {
        STATUS = ST_ERREUR_LIGNE;
        return;
    }
    Octets reste;
    RecevoirOctets(c, lg + 1, -1, DELAI_POIGNEE, reste, STATUS);
    if (STATUS != 0) {
        STATUS = ST_RECEPTION_SCR110;
        return;
    }
    EnvoyerOctets(c, {RECU}, STATUS);
    if (STATUS != 0) return;
    if ((lg ^ Lrc(reste.data(), reste.size())) != 0) {
        STATUS = ST_LRC_SCR110;
        return;
    }
    message.assign(reste.begin(), reste.end() - 1);
    if (message.empty()) STATUS = ST_ERREUR_LIGNE;  // not even a status byte
}

// Message out, answer back, status byte mapped; true on success.
bool Echange(CONTEXTE_CARTE& c, const Octets& commande, Octets& reponse, std::int32_t& STATUS) {
    reponse.clear();
    EnvoyerMessage(c, commande, STATUS);
    if (STATUS == 0) RecevoirMessage(c, reponse, STATUS);
    if (STATUS == 0) STATUS = StatutSCR110(reponse[0]);
    return STATUS == 0;
}

void MiseSousTension(int CTX, CONTEXTE_CARTE& c, TPDU& T, std::int32_t& STATUS) {
    Octets r;
    if (Echange(c, {CMD_MST}, r, STATUS) && (r.size() < 3 || r[2] + 3u != r.size())) {
        STATUS = ST_ERREUR_LIGNE;
    }
    if (STATUS != 0) {
        ReponseVide(T);
        return;
    }
    const int h = r[2];
    if (h >= 2) {
        c.ME1 = r[1 + h];
        c.ME2 = r[2 + h];
    }
    ReponseATR(CTX, T, r.data() + 3, h, r[1] == CARTE_SYNCHRONE);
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
    Octets r;
    if (Echange(c, cmd, r, STATUS) && r.size() < 3) STATUS = ST_ERREUR_LIGNE;
    if (STATUS != 0) {
        ReponseVide(T);
        return;
    }
    const int k = static_cast<int>(r.size()) - 3;
    ReponseCommande(CTX, c, T, r.data() + 1, k, r[1 + k], r[2 + k]);
}

void MiseHorsTension(CONTEXTE_CARTE& c, std::int32_t& STATUS) {
    Octets r;
    Echange(c, {CMD_MHT}, r, STATUS);
}

void IsoIn(int CTX, CONTEXTE_CARTE& c, TPDU& T, std::int32_t& STATUS) {
    Commande(CTX, c, T, false, STATUS);
}

void IsoOut(int CTX, CONTEXTE_CARTE& c, TPDU& T, std::int32_t& STATUS) {
    Commande(CTX, c, T, true, STATUS);
}

}  // namespace

std::int32_t StatutSCR110(OCTET S) {
    for (const STATUT_SCR110& s : STATUTS) {
        if (s.S == S) return s.statut;
    }
    return ST_AUTRE;
}

bool OuvrirSCR110(int CTX) {
    return OuvrirPortSerie(CTX, 9600, 8, PARITE_AUCUNE, UN_BIT_STOP);
}

void PiloteSCR110(int CTX, TPDU& T, std::int32_t& STATUS) {
    PiloteSerie(CTX, T, STATUS, {MiseSousTension, MiseHorsTension, IsoIn, IsoOut});
}
