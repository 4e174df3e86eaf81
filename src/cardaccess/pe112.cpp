// SPDX-License-Identifier: GPL-3.0-or-later
// PE112 reader: messages 0x15, body length on two bytes (high first), body; the answer's
// body ends with a status word, the reader's own (0x60 xx, 0x90 xx) or the card's.
// 9600 baud, 8 data bits, no parity, one stop bit.
#include <algorithm>
#include <array>

#include "cardaccess/echange.h"
#include "cardaccess/entreessorties.h"
#include "cardaccess/pilotes.h"
#include "cardaccess/pilotes_serie.h"
#include "model/statuts.h"

namespace {

constexpr OCTET DEBUT = 0x15;
// An answer body holds at most 255 data bytes and the status word.
constexpr int MAX_CORPS = 257;
// An answer to reset carries at most 15 historical bytes.
constexpr int MAX_HISTORIQUES = 15;

// Second byte of a reader status word 0x60 xx. GARDE: the pending status is kept.
constexpr std::int32_t GARDE = -2;
struct STATUT_PE112 {
    OCTET premier, dernier;  // range of SW2
    std::int32_t statut;
};
constexpr STATUT_PE112 STATUTS_60[] = {
    {0x40, 0x40, 175},   {0x80, 0x80, 0},     {0x82, 0x82, 0},   {0x84, 0x84, 0},
    {0x87, 0x87, 0},     {0x81, 0x81, 145},   {0x85, 0x85, 146}, {0xC0, 0xC2, 153},
    {0xC3, 0xC3, GARDE}, {0xF4, 0xF4, GARDE}, {0xF0, 0xF0, 230}, {0xF1, 0xF1, 148},
    {0xF8, 0xF8, 148},   {0xFC, 0xFC, 148},   {0xF2, 0xF3, 4},   {0xFD, 0xFD, 174},
    {0xFE, 0xFE, 147},
};

// Sends a body and leaves the answer's body (status word included) in `corps`.
void Echange(CONTEXTE_CARTE& c, const Octets& commande, Octets& corps, std::int32_t& STATUS) {
    corps.clear();
    if (commande.size() > 0xFFFF) {
        STATUS = ST_COMMANDE_TROP_LONGUE;
        return;
    }
    Octets message(3 + commande.size());
    message[0] = DEBUT;
    message[1] = static_cast<OCTET>(commande.size() >> 8);
    message[2] = static_cast<OCTET>(commande.size() & 0xFF);
    std::copy(commande.begin(), commande.end(), message.begin() + 3);
    c.ES->Purger();
    EnvoyerOctets(c, message, STATUS);
    if (STATUS != 0) return;
    Octets tete;
    RecevoirOctets(c, 3, -1, DELAI_REPONSE_LECTEUR, tete, STATUS);
    if (STATUS != 0) return;
    const int n = tete[1] * 256 + tete[2];
    if (tete[0] != DEBUT || n < 2 || n > MAX_CORPS) {
        STATUS = ST_ERREUR_LIGNE;
        return;
    }
    RecevoirOctets(c, n, -1, DELAI_REPONSE_LECTEUR, corps, STATUS);
    if (STATUS != 0) corps.clear();
}

// Exchange, then ME1 ME2 := the answer's status word and its mapping; true on success.
bool Commande(CONTEXTE_CARTE& c, const Octets& commande, Octets& corps, std::int32_t& STATUS) {
    Echange(c, commande, corps, STATUS);
    if (STATUS != 0) return false;
    c.ME1 = corps[corps.size() - 2];
    c.ME2 = corps[corps.size() - 1];
    STATUS = StatutPE112(c.ME1, c.ME2, STATUS);
    return STATUS == 0;
}

void MiseSousTension(int CTX, CONTEXTE_CARTE& c, TPDU& T, std::int32_t& STATUS) {
    Octets corps;
    if (!Commande(c, {0x00, 0x60, 0x10, 0x00, 0x00}, corps, STATUS) ||
        !Commande(c, {0x00, 0x60, 0x00, 0x00, 0x00}, corps, STATUS)) {
        ReponseVide(T);
        return;
    }
    // The reader gives only the historical bytes: the answer to reset is rebuilt around them.
    const int k = static_cast<int>(corps.size()) - 2;
    if (k > MAX_HISTORIQUES) {
        STATUS = ST_ERREUR_LIGNE;
        ReponseVide(T);
        return;
    }
    Octets atr{0x3F, static_cast<OCTET>(k & 0x0F)};
    atr.insert(atr.end(), corps.begin(), corps.begin() + k);
    ReponseATR(CTX, T, atr.data(), static_cast<int>(atr.size()), false);
    T.DATA[0] = OP_MST;
}

void MiseHorsTension(CONTEXTE_CARTE& c, std::int32_t& STATUS) {
    Octets corps;
    if (Commande(c, {0x00, 0x90, 0x10, 0x00, 0x00}, corps, STATUS)) {
        Commande(c, {0x00, 0x90, 0x00, 0x00, 0x00}, corps, STATUS);
    }
}

void IsoIn(int CTX, CONTEXTE_CARTE& c, TPDU& T, std::int32_t& STATUS) {
    if (T.LDATA == 4) {
        T.DATA[5] = 0;
        T.LDATA = 5;
    }
    Octets cmd(T.DATA.begin() + 1, T.DATA.begin() + 1 + std::max<int>(T.LDATA, 5));
    TracerCarte(CTX, true, cmd.data(), static_cast<int>(cmd.size()));
    Octets corps;
    if (!Commande(c, cmd, corps, STATUS)) {
        ReponseVide(T);
        return;
    }
    ReponseCommande(CTX, c, T, nullptr, 0, c.ME1, c.ME2);
}

void IsoOut(int CTX, CONTEXTE_CARTE& c, TPDU& T, std::int32_t& STATUS) {
    Octets cmd(T.DATA.begin() + 1, T.DATA.begin() + 6);
    TracerCarte(CTX, true, cmd.data(), 5);
    Octets corps;
    if (!Commande(c, cmd, corps, STATUS)) {
        ReponseVide(T);
        return;
    }
    const int n = static_cast<int>(corps.size()) - 2;
    ReponseCommande(CTX, c, T, corps.data(), n, c.ME1, c.ME2);
    T.LDATA = static_cast<MOT16>(n + 5);
}

}  // namespace

std::int32_t StatutPE112(OCTET SW1, OCTET SW2, std::int32_t courant) {
    if (SW1 == 0x60) {
        for (const STATUT_PE112& s : STATUTS_60) {
            if (SW2 >= s.premier && SW2 <= s.dernier) return s.statut == GARDE ? courant : s.statut;
        }
        return ST_AUTRE_60;
    }
    if (SW1 == 0x90 && SW2 != 0) return ST_90_NON_NUL;
    return courant;  // the card's own status word
}

bool OuvrirPE112(int CTX) {
    return OuvrirPortSerie(CTX, 9600, 8, PARITE_AUCUNE, UN_BIT_STOP);
}

void PilotePE112(int CTX, TPDU& T, std::int32_t& STATUS) {
    PiloteSerie(CTX, T, STATUS, {MiseSousTension, MiseHorsTension, IsoIn, IsoOut});
}
