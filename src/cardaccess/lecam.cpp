// SPDX-License-Identifier: GPL-3.0-or-later
// LECAM reader, a terminal on a 1200 baud line (7 data bits, even parity, one stop bit):
// binary data travel as printable characters carrying six bits each with bit 0x40 set,
// four characters for three bytes (the high bits first; a last group of one or two bytes
// gives two or three characters).
//
// Our sequences: every command is ESC, a letter, the encoded parameters, CR; the reader
// answers ESC, the same letter, the encoded answer, CR. The answer starts with the status
// byte S.
//   M  power-up                       S, kind of card (3: synchronous), h, answer to reset
//   H  power-down                     S
//   I  ISO IN: CLA INS P1 P2 P3 data  S, SW1, SW2
//   O  ISO OUT: CLA INS P1 P2 Le      S, SW1, SW2, n: the card gave n bytes, kept by the
//                                     reader until they are fetched
//   D  data: offset, count (<= 32)    S, the count bytes from the offset
// The reader's line buffer takes at most 29 data bytes with an ISO IN and hands out
// 32 bytes at a time. The answer is laid out as for the other readers (status word after
// the data, ME1 ME2 set), so that commands and explorers work the same whatever the reader.
#include <algorithm>

#include "cardaccess/echange.h"
#include "cardaccess/entreessorties.h"
#include "cardaccess/pilotes.h"
#include "cardaccess/pilotes_serie.h"
#include "model/statuts.h"

namespace {

constexpr OCTET ESC = 0x1B;
constexpr OCTET CR = 0x0D;
constexpr int MAX_CARACTERES = 511;

constexpr OCTET SEQ_MST = 'M';
constexpr OCTET SEQ_MHT = 'H';
constexpr OCTET SEQ_ISO_IN = 'I';
constexpr OCTET SEQ_ISO_OUT = 'O';
constexpr OCTET SEQ_DONNEES = 'D';
constexpr OCTET CARTE_SYNCHRONE = 3;

constexpr int MAX_DONNEES_IN = 29;
constexpr int MAX_DONNEES_OUT = 64;
constexpr int MORCEAU = 32;

struct STATUT_LECAM {
    OCTET premier, dernier;
    std::int32_t statut;  // IDEM: the status byte itself
};
constexpr std::int32_t IDEM = -2;
// Any other status byte gives 160. The reader's own errors 18 to 32 have no message that
// tells them (their numbers tell other things): they are shown as such, the byte traced.
constexpr STATUT_LECAM STATUTS[] = {
    {0x00, 0x00, IDEM}, {18, 32, ST_ERREUR_LECTEUR}, {33, 34, IDEM},    {0xA0, 0xA0, 4},
    {0xA2, 0xA2, 147},  {0xE2, 0xE2, 147},           {0xA3, 0xA3, 148}, {0xE3, 0xE3, 148},
    {0xF7, 0xF7, 146},  {0xFB, 0xFB, 145},
};

Octets Encode6(const Octets& octets) {
    Octets c;
    for (std::size_t i = 0; i < octets.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, octets.size() - i);
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 3; ++k) v = (v << 8) | (k < n ? octets[i + k] : 0);
        for (std::size_t k = 0; k <= n; ++k) {
            c.push_back(static_cast<OCTET>(0x40 | ((v >> (18 - 6 * k)) & 0x3F)));
        }
    }
    return c;
}

bool Decode6(const OCTET* car, std::size_t n, Octets& octets) {
    octets.clear();
    if (n % 4 == 1) return false;
    for (std::size_t i = 0; i < n; i += 4) {
        const std::size_t m = std::min<std::size_t>(4, n - i);
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            OCTET x = k < m ? car[i + k] : 0x40;
            if (x < 0x40 || x > 0x7F) return false;
            v = (v << 6) | (x & 0x3F);
        }
        for (std::size_t k = 0; k + 1 < m; ++k)
            octets.push_back(static_cast<OCTET>(v >> (16 - 8 * k)));
    }
    return true;
}

// One sequence and its answer, S mapped; true on success.
bool Sequence(CONTEXTE_CARTE& c, OCTET lettre, const Octets& parametres, Octets& reponse,
              std::int32_t& STATUS) {
    reponse.clear();
    Octets ligne{ESC, lettre};
    const Octets p = Encode6(parametres);
    ligne.insert(ligne.end(), p.begin(), p.end());
    ligne.push_back(CR);
    c.ES->Purger();
    EnvoyerOctets(c, ligne, STATUS);
    if (STATUS != 0) return false;
    Octets recu;
    RecevoirOctets(c, MAX_CARACTERES, CR, DELAI_REPONSE_LECTEUR, recu, STATUS);
    if (STATUS != 0) return false;
    if (recu.size() < 4 || recu[0] != ESC || recu[1] != lettre || recu.back() != CR ||
        !Decode6(recu.data() + 2, recu.size() - 3, reponse) || reponse.empty()) {
        STATUS = ST_ERREUR_LIGNE;
        return false;
    }
    STATUS = StatutLECAM(reponse[0]);
    return STATUS == 0;
}

void MiseSousTension(int CTX, CONTEXTE_CARTE& c, TPDU& T, std::int32_t& STATUS) {
    Octets r;
    if (Sequence(c, SEQ_MST, {}, r, STATUS) && (r.size() < 3 || r[2] + 3u != r.size())) {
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

void MiseHorsTension(CONTEXTE_CARTE& c, std::int32_t& STATUS) {
    Octets r;
    Sequence(c, SEQ_MHT, {}, r, STATUS);
}

void IsoIn(int CTX, CONTEXTE_CARTE& c, TPDU& T, std::int32_t& STATUS) {
    const int lc = T.LDATA >= 5 ? T.DATA[5] : 0;
    if (lc > MAX_DONNEES_IN) {
        STATUS = ST_TROP_DE_DONNEES_IN;
        ReponseVide(T);
        return;
    }
    Octets cmd(T.DATA.begin() + 1, T.DATA.begin() + 5);
    cmd.push_back(static_cast<OCTET>(lc));
    cmd.insert(cmd.end(), T.DATA.begin() + 6, T.DATA.begin() + 6 + lc);
    TracerCarte(CTX, true, cmd.data(), static_cast<int>(cmd.size()));
    Octets r;
    if (Sequence(c, SEQ_ISO_IN, cmd, r, STATUS) && r.size() != 3) STATUS = ST_ERREUR_LIGNE;
    if (STATUS != 0) {
        ReponseVide(T);
        return;
    }
    ReponseCommande(CTX, c, T, nullptr, 0, r[1], r[2]);
}

void IsoOut(int CTX, CONTEXTE_CARTE& c, TPDU& T, std::int32_t& STATUS) {
    const int le = T.DATA[5] == 0 ? 256 : T.DATA[5];
    if (le > MAX_DONNEES_OUT) {
        STATUS = ST_TROP_DE_DONNEES_OUT;
        ReponseVide(T);
        return;
    }
    const Octets cmd(T.DATA.begin() + 1, T.DATA.begin() + 6);
    TracerCarte(CTX, true, cmd.data(), 5);
    Octets r;
    if (Sequence(c, SEQ_ISO_OUT, cmd, r, STATUS) && (r.size() != 4 || r[3] > le)) {
        STATUS = ST_ERREUR_LIGNE;
    }
    if (STATUS != 0) {
        ReponseVide(T);
        return;
    }
    const OCTET sw1 = r[1], sw2 = r[2];
    const int n = r[3];
    Octets donnees;
    for (int debut = 0; debut < n; debut += MORCEAU) {
        const int k = std::min(MORCEAU, n - debut);
        if (Sequence(c, SEQ_DONNEES, {static_cast<OCTET>(debut), static_cast<OCTET>(k)}, r,
                     STATUS) &&
            r.size() != static_cast<std::size_t>(k) + 1) {
            STATUS = ST_ERREUR_LIGNE;
        }
        if (STATUS != 0) {
            ReponseVide(T);
            return;
        }
        donnees.insert(donnees.end(), r.begin() + 1, r.end());
    }
    ReponseCommande(CTX, c, T, donnees.data(), n, sw1, sw2);
}

}  // namespace

std::int32_t StatutLECAM(OCTET S) {
    for (const STATUT_LECAM& s : STATUTS) {
        if (S >= s.premier && S <= s.dernier) return s.statut == IDEM ? S : s.statut;
    }
    return ST_AUTRE;
}

bool OuvrirLECAM(int CTX) {
    return OuvrirPortSerie(CTX, 1200, 7, PARITE_PAIRE, UN_BIT_STOP);
}

void PiloteLECAM(int CTX, TPDU& T, std::int32_t& STATUS) {
    PiloteSerie(CTX, T, STATUS, {MiseSousTension, MiseHorsTension, IsoIn, IsoOut});
}
