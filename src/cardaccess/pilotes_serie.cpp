// SPDX-License-Identifier: GPL-3.0-or-later
#include "cardaccess/pilotes_serie.h"

#include <algorithm>
#include <array>

#include "cardaccess/echange.h"
#include "cardaccess/pilotes.h"
#include "cardaccess/traceio.h"

namespace {

// One line per reader type, by TYP_LEC ordinal.
constexpr std::array<DESCRIPTEUR_LECTEUR, NB_TYPES_LECTEUR> LECTEURS = {{
    {PiloteTLP124, OuvrirTLP124},       // TLP124
    {PiloteTLP224, OuvrirTLP224},       // TLP224
    {PiloteSCR110, OuvrirSCR110},       // SCR110
    {PiloteLECAM, OuvrirLECAM},         // LECAM
    {PiloteGCR200, OuvrirGCR200},       // GCR200
    {PiloteCCETT, OuvrirCCETT},         // CCETT
    {PiloteTLP224, OuvrirTLP224},       // CAD1002
    {PiloteTLP224, OuvrirTLP224},       // CAD2002
    {PiloteTLP224, OuvrirTLP224},       // PINPADLINK
    {PiloteTLP124, OuvrirTLP124},       // TLU502
    {PilotePE112, OuvrirPE112},         // PE112
    {PilotePCSC, OuvrirLecteurPCSC},    // PCSC
}};

}  // namespace

// The type's ordinal indexes LECTEURS directly, so the order of TYP_LEC must match the table's
// lines; for example, PE112 yields PilotePE112 and OuvrirPE112.
const DESCRIPTEUR_LECTEUR& DescripteurLecteur(TYP_LEC type) { return LECTEURS[type]; }

bool OuvrirLecteurSerie(int CTX) {
    PCONTEXTE_CARTE c = Contexte(CTX);
    if (c == nullptr) return false;
    // PC/SC readers are opened through the context's connector, not a serial port. Types past PCSC
    // have no table line and count as open only when the context simulates.
    if (c->LECTEUR == PCSC) return OuvrirLecteurPCSC(CTX);
    if (c->LECTEUR > PCSC) return c->SIMUL;
    const bool ouvert = LECTEURS[c->LECTEUR].ouvrir(CTX);
    // A failed opening resets PORT_ES to PORT_AUCUN.
    if (!ouvert) c->PORT_ES = PORT_AUCUN;
    return ouvert;
}

PCONTEXTE_CARTE ContexteSerie(int CTX, std::int32_t& STATUS) {
    PCONTEXTE_CARTE c = Contexte(CTX);
    if (c == nullptr) {
        STATUS = ST_PAS_DE_REPONSE;
        return nullptr;
    }
    // The check covers a missing port object as well as one that exists but is closed.
    if (!c->ES || !c->ES->EstOuvert()) {
        STATUS = ST_PORT_NON_OUVERT;
        return nullptr;
    }
    STATUS = ST_OK;
    return c;
}

bool OuvrirPortSerie(int CTX, MOT16 bauds, OCTET bits, OCTET parite, OCTET stop) {
    PCONTEXTE_CARTE c = Contexte(CTX);
    if (c == nullptr) return false;
    // The port object is created on the first opening and reused by later openings.
    if (!c->ES) c->ES = std::make_unique<TEntreesSorties>();
    std::int32_t status = 0;
    c->ES->OuvrirCom(c->PORT_ES, bauds, bits, parite, stop, status);
    return status == 0;
}

void PiloteSerie(int CTX, TPDU& T, std::int32_t& STATUS, const OPERATIONS_SERIE& op) {
    PCONTEXTE_CARTE c = ContexteSerie(CTX, STATUS);
    if (c == nullptr) {
        ReponseVide(T);
        return;
    }
    // Conversion runs before routing, so code 9 is never answered by the default case.
    ConvertirCode9(T);
    switch (T.DATA[0]) {
        case OP_MST:
        // A warm reset takes the same path as a cold power-up.
        case OP_RESET_CHAUD:
            op.MiseSousTension(CTX, *c, T, STATUS);
            break;
        case OP_MHT:
            op.MiseHorsTension(*c, STATUS);
            break;
        case OP_ISO_IN:
            op.IsoIn(CTX, *c, T, STATUS);
            break;
        case OP_ISO_OUT:
            op.IsoOut(CTX, *c, T, STATUS);
            break;
        default:
            STATUS = ST_PAS_DE_REPONSE;
            break;
    }
}

void ConvertirCode9(TPDU& T) {
    if (T.DATA[0] != OP_GENERIQUE) return;
    // For example, LDATA 10 with P3 5 becomes ISO IN, and LDATA 4 gains P3 = 0 and becomes ISO IN
    // with LDATA 5. LDATA 5 becomes ISO OUT, with P3 as the expected length.
    if (T.LDATA > 5 && T.DATA[5] > 0) {
        T.DATA[0] = OP_ISO_IN;
    } else if (T.LDATA == 4) {
        T.DATA[0] = OP_ISO_IN;
        T.DATA[5] = 0;
        T.LDATA = 5;
    } else {
        T.DATA[0] = OP_ISO_OUT;
    }
}

OCTET Lrc(const OCTET* octets, std::size_t n) {
    OCTET x = 0;
    // For example, {0x01, 0x03} gives 0x02.
    for (std::size_t i = 0; i < n; ++i) x ^= octets[i];
    return x;
}

void EnvoyerOctets(CONTEXTE_CARTE& c, const Octets& octets, std::int32_t& STATUS) {
    TPDU t;
    // A message longer than the record is cut to the record's size before sending.
    const std::size_t n = std::min(octets.size(), t.DATA.size());
    std::copy_n(octets.begin(), n, t.DATA.begin());
    c.ES->SEND(static_cast<int>(n), t, c.PORT_ES, STATUS);
}

void RecevoirOctets(CONTEXTE_CARTE& c, int maximum, int carFin, int delai, Octets& octets,
                    std::int32_t& STATUS) {
    TPDU t;
    // `l` goes in as the most bytes wanted and comes back as the count received. Only that count
    // is copied into `octets`.
    int l = maximum;
    c.ES->RECEIVE(l, carFin, delai, t, c.PORT_ES, STATUS);
    octets.assign(t.DATA.begin(), t.DATA.begin() + l);
}

void TracerCarte(int CTX, bool versCarte, const OCTET* octets, int n) {
    TracerIO(LabelContexte(CTX), versCarte, n, octets);
}

void ReponseVide(TPDU& T) {
    T.LDATA = 0;
    T.DATA[5] = 0;
}

void ReponseCommande(int CTX, CONTEXTE_CARTE& c, TPDU& T, const OCTET* donnees, int n, OCTET SW1,
                     OCTET SW2) {
    // For example, n = 300 copies 255 bytes and gives LDATA 263.
    n = std::clamp(n, 0, 255);  // DATA[5] holds the count
    std::copy_n(donnees, n, T.DATA.begin() + 6);
    T.DATA[6 + n] = SW1;
    T.DATA[7 + n] = SW2;
    T.DATA[5] = static_cast<OCTET>(n);
    // LDATA counts the six header bytes, the data and both status bytes; n = 4 gives 12.
    T.LDATA = static_cast<MOT16>(n + 8);
    c.ME1 = SW1;
    c.ME2 = SW2;
    TracerCarte(CTX, false, T.DATA.data() + 6, n + 2);
}

void ReponseATR(int CTX, TPDU& T, const OCTET* atr, int h, bool synchrone) {
    h = std::clamp(h, 0, 255);
    std::copy_n(atr, h, T.DATA.begin() + 6);
    T.DATA[2] = synchrone ? 2 : 1;
    T.DATA[5] = static_cast<OCTET>(h);
    // Unlike ReponseCommande, LDATA here holds the answer-to-reset length alone, without the six
    // header bytes.
    T.LDATA = static_cast<MOT16>(h);
    TracerCarte(CTX, false, T.DATA.data() + 6, h);
}
