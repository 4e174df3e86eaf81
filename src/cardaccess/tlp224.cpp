// SPDX-License-Identifier: GPL-3.0-or-later
// TLP224-family readers (TLP224, CAD1002, CAD2002, PINPADLINK) and the GCR200: binary
// messages 0x60 LN bytes LRC, each byte sent as two upper-case hexadecimal characters, ETX
// at the end; 9600 baud, 8 data bits, no parity, one stop bit.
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

constexpr OCTET CMD_MST = 0x6E;
constexpr OCTET CMD_MHT = 0x4D;
constexpr OCTET CMD_ISO_IN = 0xDA;
constexpr OCTET CMD_ISO_OUT = 0xDB;
// The power-up answer says which kind of card it found; this one the drivers refuse.
constexpr OCTET CARTE_REFUSEE = 3;

struct STATUT_LECTEUR {
    OCTET S;
    std::int32_t TLP224;
    std::int32_t GCR200;
};
// Reader status byte S; any other byte gives 81 with both readers.
constexpr STATUT_LECTEUR STATUTS[] = {
    {0x00, 0, 0},     {0xE7, 0, 0},    {0xA0, 4, 4},     {0xA2, 147, 147}, {0xE2, 147, 81},
    {0xA3, 148, 148}, {0xE3, 148, 81}, {0xF7, 146, 146}, {0xFB, 145, 145}, {0x10, 81, 230},
    {0x1D, 81, 230},  {0xE4, 81, 230}, {0x12, 81, 137},  {0x1A, 81, 137},  {0x13, 81, 231},
    {0x15, 81, 232},  {0xE5, 81, 47},
};

const STATUT_LECTEUR* ChercheStatut(OCTET S) {
    for (const STATUT_LECTEUR& s : STATUTS) {
        if (s.S == S) return &s;
    }
    return nullptr;
}

int ValeurHexa(OCTET c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

Octets Encode(OCTET entete, const Octets& commande) {
    Octets binaire{entete, static_cast<OCTET>(commande.size())};
    binaire.insert(binaire.end(), commande.begin(), commande.end());
    binaire.push_back(Lrc(binaire.data(), binaire.size()));
    static constexpr char HEXA[] = "0123456789ABCDEF";
    Octets ligne;
    for (OCTET o : binaire) {
        ligne.push_back(static_cast<OCTET>(HEXA[o >> 4]));
        ligne.push_back(static_cast<OCTET>(HEXA[o & 0x0F]));
    }
    ligne.push_back(ETX);
    return ligne;
}

// The binary message of an answer; false when it is not a whole, well-formed message with a
// good LRC (the reader is then asked to repeat), and `binaire` is then left empty: nothing
// half decoded is ever taken for an answer.
bool Decode(const Octets& recu, Octets& binaire) {
    binaire.clear();
    if (recu.empty() || recu.back() != ETX || (recu.size() - 1) % 2 != 0) return false;
    const std::size_t n = (recu.size() - 1) / 2;
    for (std::size_t i = 0; i < n; ++i) {
        const int h = ValeurHexa(recu[2 * i]), l = ValeurHexa(recu[2 * i + 1]);
        if (h < 0 || l < 0) {
            binaire.clear();
            return false;
        }
        binaire.push_back(static_cast<OCTET>(h * 16 + l));
    }
    if (n < 3 || (binaire[0] != ACK && binaire[0] != NAK) || binaire[1] + 3u != n ||
        Lrc(binaire.data(), n - 1) != binaire[n - 1]) {
        binaire.clear();
        return false;
    }
    return true;
}

// Sends `commande` (the LN bytes) and leaves the reader's binary answer in `reponse`, which
// stays empty unless STATUS is 0. A negative or corrupt answer is retried; a line error or a
// silent reader is not.
void EchangeAvecReprise(CONTEXTE_CARTE& c, const Octets& commande, int delai, Octets& reponse,
                        std::int32_t& STATUS) {
    reponse.clear();
    if (commande.size() > 255) {
        STATUS = ST_COMMANDE_TROP_LONGUE;
        return;
    }
    bool corrompue = false;
    for (int essai = 0; essai < TENTATIVES; ++essai) {
        reponse.clear();  // a negative answer of the attempt before is no answer
        c.ES->Purger();
        EnvoyerOctets(c, Encode(corrompue ? NAK : ACK, commande), STATUS);
        if (STATUS != 0) return;
        Octets recu;
        RecevoirOctets(c, MAX_CARACTERES, ETX, delai, recu, STATUS);
        if (STATUS != 0) return;
        corrompue = !Decode(recu, reponse);
        if (!corrompue && reponse[0] == ACK) return;
    }
    reponse.clear();
    STATUS = ST_ERREUR_LIGNE;
}

// Exchange and status byte: true when the reader answered and S maps to 0.
bool Commande(CONTEXTE_CARTE& c, const Octets& commande, bool gcr, Octets& reponse,
              std::int32_t& STATUS) {
    EchangeAvecReprise(c, commande, DELAI_REPONSE_LECTEUR, reponse, STATUS);
    if (STATUS != 0) return false;
    STATUS = gcr ? StatutGCR200(reponse[2]) : StatutTLP224(reponse[2]);
    return STATUS == 0;
}

void MiseSousTension(int CTX, CONTEXTE_CARTE& c, TPDU& T, bool gcr, std::int32_t& STATUS) {
    Octets r;
    bool ok = true;
    if (gcr) {
        // The GCR200 wants its line and card interface set before each power-up.
        for (const Octets& prelude : {Octets{0x01, 0x00, 0xC1}, Octets{0x02, 0x02, 0x00}}) {
            if (!Commande(c, prelude, gcr, r, STATUS)) {
                ok = false;
                break;
            }
        }
    }
    ok = ok && Commande(c, {CMD_MST, 0x01, 0x00, 0x00}, gcr, r, STATUS);
    // LN covers S, two bytes, the length h and the h bytes of the answer to reset.
    const int ln = ok ? r[1] : 0;  // a successful command holds at least ACK, LN and S
    if (ok && (ln < 4 || r[5] + 4 > ln)) {
        STATUS = ST_ERREUR_LIGNE;
        ok = false;
    }
    if (ok && r[4] == CARTE_REFUSEE) {
        STATUS = ST_CARTE_REFUSEE;
        ok = false;
    }
    if (!ok) {
        ReponseVide(T);
        return;
    }
    const int h = r[5];
    Octets atr(r.begin() + 6, r.begin() + 6 + h);
    if (!gcr && h >= 2) atr[1] = 0x3F;  // the TLP224 answer holds its own byte there
    if (h >= 2) {
        c.ME1 = atr[h - 2];
        c.ME2 = atr[h - 1];
    }
    ReponseATR(CTX, T, atr.data(), h, false);
}

void IsoIn(int CTX, CONTEXTE_CARTE& c, TPDU& T, bool gcr, std::int32_t& STATUS) {
    if (T.LDATA == 4) {  // case 1: P3 = 0
        T.DATA[5] = 0;
        T.LDATA = 5;
    }
    if (T.LDATA < 5 || T.LDATA > 254) {
        STATUS = ST_COMMANDE_TROP_LONGUE;
        ReponseVide(T);
        return;
    }
    Octets cmd{CMD_ISO_IN};
    cmd.insert(cmd.end(), T.DATA.begin() + 1, T.DATA.begin() + 1 + T.LDATA);
    TracerCarte(CTX, true, cmd.data() + 1, static_cast<int>(cmd.size()) - 1);
    Octets r;
    if (!Commande(c, cmd, gcr, r, STATUS) || r[1] < 3) {
        if (STATUS == 0) STATUS = ST_ERREUR_LIGNE;  // S said yes but brought no SW1 SW2
        ReponseVide(T);
        return;
    }
    const int ln = r[1];
    ReponseCommande(CTX, c, T, nullptr, 0, r[ln], r[ln + 1]);
}

void IsoOut(int CTX, CONTEXTE_CARTE& c, TPDU& T, bool gcr, std::int32_t& STATUS) {
    Octets cmd{CMD_ISO_OUT};
    cmd.insert(cmd.end(), T.DATA.begin() + 1, T.DATA.begin() + 6);
    TracerCarte(CTX, true, cmd.data() + 1, 5);
    Octets r;
    if (!Commande(c, cmd, gcr, r, STATUS) || r[1] < 3) {
        if (STATUS == 0) STATUS = ST_ERREUR_LIGNE;
        ReponseVide(T);
        return;
    }
    const int ln = r[1];
    ReponseCommande(CTX, c, T, r.data() + 3, ln - 3, r[ln], r[ln + 1]);
}

// The operations of a TLP224-family reader (GCR200: its own settings and statuses). The
// readers have no warm reset: it powers up cold.
template <bool GCR>
constexpr OPERATIONS_SERIE OPERATIONS_TLP = {
    [](int CTX, CONTEXTE_CARTE& c, TPDU& T, std::int32_t& STATUS) {
        MiseSousTension(CTX, c, T, GCR, STATUS);
    },
    [](CONTEXTE_CARTE& c, std::int32_t& STATUS) {
        Octets r;
        Commande(c, {CMD_MHT}, GCR, r, STATUS);
    },
    [](int CTX, CONTEXTE_CARTE& c, TPDU& T, std::int32_t& STATUS) {
        IsoIn(CTX, c, T, GCR, STATUS);
    },
    [](int CTX, CONTEXTE_CARTE& c, TPDU& T, std::int32_t& STATUS) {
        IsoOut(CTX, c, T, GCR, STATUS);
    },
};

}  // namespace

std::int32_t StatutTLP224(OCTET S) {
    const STATUT_LECTEUR* s = ChercheStatut(S);
    return s != nullptr ? s->TLP224 : ST_ERREUR_LIGNE;
}

std::int32_t StatutGCR200(OCTET S) {
    const STATUT_LECTEUR* s = ChercheStatut(S);
    return s != nullptr ? s->GCR200 : ST_ERREUR_LIGNE;
}

bool OuvrirTLP224(int CTX) {
    return OuvrirPortSerie(CTX, 9600, 8, PARITE_AUCUNE, UN_BIT_STOP);
}
bool OuvrirGCR200(int CTX) {
    return OuvrirPortSerie(CTX, 9600, 8, PARITE_AUCUNE, UN_BIT_STOP);
}

void PiloteTLP224(int CTX, TPDU& T, std::int32_t& STATUS) {
    PiloteSerie(CTX, T, STATUS, OPERATIONS_TLP<false>);
}
void PiloteGCR200(int CTX, TPDU& T, std::int32_t& STATUS) {
    PiloteSerie(CTX, T, STATUS, OPERATIONS_TLP<true>);
}
