// SPDX-License-Identifier: GPL-3.0-or-later
// TLP124 and TLU502 readers: the binary envelope 0x60 LN bytes LRC with each byte sent as
// 0x30 + high nibble, 0x30 + low nibble (digits 10 to 15 are ":" to "?"), ETX at the end;
// 9600 baud, 7 data bits, even parity, one stop bit. Commands carry the reader address
// ADRLEC of the context.
#include <algorithm>
#include <array>

#include "cardaccess/echange.h"
#include "cardaccess/entreessorties.h"
#include "cardaccess/pilotes.h"
#include "cardaccess/pilotes_serie.h"
#include "model/statuts.h"

namespace {

constexpr OCTET ACK = 0x60;
constexpr OCTET NAK = 0xE0;
constexpr OCTET ETX = 0x03;
constexpr int MAX_CARACTERES = 511;
constexpr int TENTATIVES = 3;

// Indexes in the reader's answer.
constexpr int I_LN = 1;
constexpr int I_STATUT = 6;
constexpr int I_GENRE = 10;  // power-up: kind of card
constexpr int I_LG_ATR = 11;
constexpr int I_ATR = 12;
constexpr int I_NB_DONNEES = 17;  // ISO OUT: number of data bytes
constexpr int I_DONNEES = 18;     // also where SW1 SW2 follow the ISO IN command's data
constexpr int LN_MST = 21;
constexpr OCTET CARTE_SYNCHRONE = 3;

// Status bytes 0x10 to 0xEF by low nibble (bit 0x08 set: 160), and 0xF0 to 0xFF.
constexpr std::array<std::int32_t, 16> STATUTS_10_EF = {160, 160, 147, 148, 155, 5,   155, 0,
                                                        160, 160, 160, 160, 160, 160, 160, 160};
constexpr std::array<std::int32_t, 16> STATUTS_F0_FF = {156, 160, 160, 160, 160, 160, 160, 146,
                                                        157, 160, 160, 145, 160, 160, 160, 160};

Octets Encode(OCTET entete, const Octets& commande) {
    Octets binaire{entete, static_cast<OCTET>(commande.size())};
    binaire.insert(binaire.end(), commande.begin(), commande.end());
    binaire.push_back(Lrc(binaire.data(), binaire.size()));
    Octets ligne;
    for (OCTET o : binaire) {
        ligne.push_back(static_cast<OCTET>(0x30 + (o >> 4)));
        ligne.push_back(static_cast<OCTET>(0x30 + (o & 0x0F)));
    }
    ligne.push_back(ETX);
    return ligne;
}

// 0 for a good answer; -1 when a character is no nibble; 81 for a negative answer, a wrong
// length or LRC.
std::int32_t Decode(const Octets& recu, Octets& binaire) {
    binaire.clear();
    if (recu.empty() || recu.back() != ETX || (recu.size() - 1) % 2 != 0) {
        return ST_ERREUR_LIGNE;
    }
    const std::size_t n = (recu.size() - 1) / 2;
    for (std::size_t i = 0; i < n; ++i) {
        const int h = recu[2 * i] - 0x30, l = recu[2 * i + 1] - 0x30;
        if (h < 0 || h > 15 || l < 0 || l > 15) return ST_PAS_DE_REPONSE;
        binaire.push_back(static_cast<OCTET>(h * 16 + l));
    }
    if (n < 3 || binaire[0] != ACK || binaire[1] + 3u != n ||
        Lrc(binaire.data(), n - 1) != binaire[n - 1]) {
        return ST_ERREUR_LIGNE;
    }
    return ST_OK;
}

void Echange(CONTEXTE_CARTE& c, const Octets& commande, Octets& reponse, std::int32_t& STATUS) {
    reponse.clear();
    bool repeter = false;
    STATUS = ST_ERREUR_LIGNE;
    for (int essai = 0; essai < TENTATIVES && STATUS != 0; ++essai) {
        c.ES->Purger();
        EnvoyerOctets(c, Encode(repeter ? NAK : ACK, commande), STATUS);
        if (STATUS != 0) continue;
        Octets recu;
        RecevoirOctets(c, MAX_CARACTERES, ETX, DELAI_REPONSE_LECTEUR, recu, STATUS);
        if (STATUS != 0) {
            repeter = false;  // nothing came back: the command itself is sent again
            continue;
        }
        STATUS = Decode(recu, reponse);
        repeter = STATUS != 0;
    }
    if (STATUS != 0) {
        reponse.clear();
        STATUS = ST_ERREUR_LIGNE;
    }
}

// The answer holds index i.
bool Contient(const Octets& r, int i) {
    return r.size() >= 3 && i <= r[I_LN] + 1;
}

Octets Entete(OCTET adresse, OCTET longueur, OCTET code, OCTET b8, OCTET b9, OCTET b10, OCTET b11) {
    return {0x06, adresse, 0x00, longueur, code, 0x01, b8, b9, b10, b11};
}

void MiseSousTension(int CTX, CONTEXTE_CARTE& c, TPDU& T, std::int32_t& STATUS) {
    Octets r;
    Echange(c, Entete(c.ADRLEC, 0x15, 0x6E, 0x03, 0x00, 0x00, 0x00), r, STATUS);
    if (STATUS == 0 && r[I_LN] != LN_MST) STATUS = ST_ERREUR_LIGNE;
    if (STATUS == 0) STATUS = StatutTLP124(r[I_STATUT], STATUS);
    if (STATUS == 0 && r[I_GENRE] == CARTE_SYNCHRONE) {
        const OCTET atr[] = {0x90, 0x00};
        c.ME1 = 0x90;
        c.ME2 = 0x00;
        ReponseATR(CTX, T, atr, 2, true);
        return;
    }
    const int h = STATUS == 0 ? r[I_LG_ATR] : 0;
    if (STATUS == 0 && (r[I_GENRE] > CARTE_SYNCHRONE || h < 2 || h > 11)) {
        STATUS = ST_ERREUR_LIGNE;
    }
    if (STATUS != 0) {
        ReponseVide(T);
        return;
    }
    Octets atr(r.begin() + I_ATR, r.begin() + I_ATR + h);
    c.ME1 = r[10 + h];
    c.ME2 = r[11 + h];
    // The reader gives TS and T0 in its own coding.
    atr[0] = static_cast<OCTET>(~r[7]);
    atr[1] = static_cast<OCTET>(r[8] | 0x90);
    ReponseATR(CTX, T, atr.data(), h, false);
}

// The message's length byte at index 5 counts the data (Lc or Le) plus 18: the largest
// length field of a command, which a byte must hold.
constexpr int MAX_DONNEES_TRAME = 255 - 18;

void MiseHorsTension(CONTEXTE_CARTE& c, std::int32_t& STATUS) {
    Octets r;
    Echange(c, Entete(c.ADRLEC, 0x0C, 0x4D, 0x03, 0xFF, 0xFF, 0x02), r, STATUS);
    if (STATUS == 0)
        STATUS = Contient(r, I_STATUT) ? StatutTLP124(r[I_STATUT], 0) : ST_ERREUR_LIGNE;
}

void IsoIn(int CTX, CONTEXTE_CARTE& c, TPDU& T, std::int32_t& STATUS) {
    const int lc = T.LDATA >= 5 ? T.DATA[5] : 0;
    if (lc > MAX_DONNEES_TRAME) {
        STATUS = ST_COMMANDE_TROP_LONGUE;
        ReponseVide(T);
        return;
    }
    Octets cmd = Entete(c.ADRLEC, static_cast<OCTET>(lc + 18), 0xDA, 0x04, 0xFF, 0xFF,
                        static_cast<OCTET>(2 * lc + 10));
    cmd.push_back(0xFF);
    cmd.insert(cmd.end(), T.DATA.begin() + 1, T.DATA.begin() + 5);
    cmd.push_back(static_cast<OCTET>(lc));
    cmd.insert(cmd.end(), T.DATA.begin() + 6, T.DATA.begin() + 6 + lc);
    TracerCarte(CTX, true, cmd.data() + 11, lc + 5);
    Octets r;
    Echange(c, cmd, r, STATUS);
    if (STATUS == 0 && !Contient(r, I_DONNEES + 1 + lc)) STATUS = ST_ERREUR_LIGNE;
    if (STATUS == 0) STATUS = StatutTLP124(r[I_STATUT], STATUS);
    if (STATUS != 0) {
        ReponseVide(T);
        return;
    }
    ReponseCommande(CTX, c, T, nullptr, 0, r[I_DONNEES + lc], r[I_DONNEES + 1 + lc]);
}

void IsoOut(int CTX, CONTEXTE_CARTE& c, TPDU& T, std::int32_t& STATUS) {
    const int le = T.DATA[5];
    if (le > MAX_DONNEES_TRAME) {
        STATUS = ST_COMMANDE_TROP_LONGUE;
        ReponseVide(T);
        return;
    }
    Octets cmd = Entete(c.ADRLEC, static_cast<OCTET>(le + 18), 0xDB, 0x04, 0xFF, 0xFF, 10);
    cmd.push_back(0xFF);
    cmd.insert(cmd.end(), T.DATA.begin() + 1, T.DATA.begin() + 6);
    TracerCarte(CTX, true, cmd.data() + 11, 5);
    Octets r;
    Echange(c, cmd, r, STATUS);
    // SW1 SW2 follow the Le bytes asked for, whatever the count of bytes given.
    if (STATUS == 0 && (!Contient(r, I_DONNEES + 1 + le) || r[I_NB_DONNEES] > le)) {
        STATUS = ST_ERREUR_LIGNE;
    }
    if (STATUS == 0) STATUS = StatutTLP124(r[I_STATUT], STATUS);
    if (STATUS != 0) {
        ReponseVide(T);
        return;
    }
    ReponseCommande(CTX, c, T, r.data() + I_DONNEES, r[I_NB_DONNEES], r[I_DONNEES + le],
                    r[I_DONNEES + 1 + le]);
}

}  // namespace

std::int32_t StatutTLP124(OCTET S, std::int32_t courant) {
    if (S == 0x00) return ST_OK;
    if (S <= 0x09) return ST_COMMANDE_LECTEUR;
    if (S <= 0x0F) return courant;
    if (S == 0xA0) return ST_CARTE_REFUSEE;
    if (S <= 0xEF) return STATUTS_10_EF[S & 0x0F];
    return STATUTS_F0_FF[S & 0x0F];
}

bool OuvrirTLP124(int CTX) {
    return OuvrirPortSerie(CTX, 9600, 7, PARITE_PAIRE, UN_BIT_STOP);
}

void PiloteTLP124(int CTX, TPDU& T, std::int32_t& STATUS) {
    PiloteSerie(CTX, T, STATUS, {MiseSousTension, MiseHorsTension, IsoIn, IsoOut});
}
