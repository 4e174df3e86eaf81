// SPDX-License-Identifier: GPL-3.0-or-later
// The PC/SC driver: the operation codes of the dispatcher over the context's connector.
#include <algorithm>

#include "cardaccess/echange.h"
#include "cardaccess/pcsc.h"
#include "cardaccess/pilotes.h"
#include "cardaccess/traceio.h"
#include "model/catalogue.h"
#include "model/contextes.h"
#include "model/statuts.h"

namespace {

constexpr std::int32_t MSG_LECTEUR_INDISPONIBLE = 285;

void Vide(TPDU& T) {
    T.DATA[5] = 0;
    T.LDATA = 0;
}

void RapporteATR(int CTX, CONTEXTE_CARTE& c, TPDU& T, std::int32_t& STATUS) {
    const std::string& atr = c.PCSC_LEC->AttrCardATR();
    if (atr.empty()) {
        STATUS = ST_ATR_VIDE;
        Vide(T);
        return;
    }
    // Attributes are read into 127 bytes: the answer to reset always fits the record.
    const auto n = static_cast<int>(std::min<std::size_t>(atr.size(), 255));
    TracerIO(LabelContexte(CTX), false, n, reinterpret_cast<const OCTET*>(atr.data()));
    T.DATA[2] = 1;
    T.DATA[5] = static_cast<OCTET>(n);
    T.LDATA = static_cast<MOT16>(n + 5);
    std::copy(atr.begin(), atr.begin() + n, T.DATA.begin() + IDX_DONNEES);
    if (n >= 2) {
        c.ME1 = static_cast<OCTET>(atr[n - 2]);
        c.ME2 = static_cast<OCTET>(atr[n - 1]);
    }
}

void Commande(int CTX, CONTEXTE_CARTE& c, TPDU& T, std::int32_t& STATUS) {
    TPCSCConnector& l = *c.PCSC_LEC;
    if (!l.ConnectedCard()) {
        STATUS = ST_PAS_DE_CARTE_CONNECTEE;
        Vide(T);
        return;
    }
    TracerIO(LabelContexte(CTX), true, T.LDATA, T.DATA.data() + 1);
    if (!l.SendReceiveCard(T)) return;
    const int n = T.LDATA;
    TracerIO(LabelContexte(CTX), false, n, T.DATA.data());
    // The answer moves to DATA[6..]: one that would not fit there is refused whole.
    if (n + IDX_DONNEES > static_cast<int>(T.DATA.size())) {
        STATUS = ST_TAMPON_INSUFFISANT;
        Vide(T);
        return;
    }
    std::copy_backward(T.DATA.begin(), T.DATA.begin() + n, T.DATA.begin() + IDX_DONNEES + n);
    c.ME1 = T.DATA[IDX_DONNEES + n - 2];
    c.ME2 = T.DATA[IDX_DONNEES + n - 1];
    // The count is one byte: a 256-byte answer keeps its whole length in LDATA only.
    T.DATA[5] = static_cast<OCTET>(std::min(n - 2, 255));
    T.DATA[2] = 1;
    T.LDATA = static_cast<MOT16>(n + 6);
}

}  // namespace

void PilotePCSC(int CTX, TPDU& T, std::int32_t& STATUS) {
    STATUS = 0;
    PCONTEXTE_CARTE c = Contexte(CTX);
    if (c == nullptr || !c->PCSC_LEC) {
        STATUS = ST_PAS_DE_REPONSE;
        Vide(T);
        return;
    }
    TPCSCConnector& l = *c->PCSC_LEC;
    switch (T.DATA[0]) {
        case OP_MST:
            if (l.ConnectCard()) RapporteATR(CTX, *c, T, STATUS);
            break;
        case OP_RESET_CHAUD:
            // A reset needs a powered card: reporting the answer of a card since powered
            // down would tell a success that did not happen.
            if (!l.ConnectedCard()) {
                STATUS = ST_PAS_DE_CARTE_CONNECTEE;
                Vide(T);
                break;
            }
            if (!l.ReConnectCard()) l.ConnectCard();
            if (l.GetReaderState() == 0) RapporteATR(CTX, *c, T, STATUS);
            break;
        case OP_MHT: {
            const bool connectee = l.ConnectedCard();
            l.DisconnectCard();
            c->ME1 = 0x90;
            c->ME2 = 0x00;
            Vide(T);
            // Powering down an absent card is no failure.
            if (!connectee) return;
            break;
        }
        case OP_ISO_IN:
        case OP_ISO_OUT:
        case OP_GENERIQUE:
            Commande(CTX, *c, T, STATUS);
            break;
        default:
            STATUS = ST_PAS_DE_REPONSE;
            Vide(T);
            return;
    }
    if (STATUS == 0) STATUS = TraduitEtatPCSC(l.GetReaderState());
}

bool OuvrirLecteurPCSC(int CTX) {
    PCONTEXTE_CARTE c = Contexte(CTX);
    if (c == nullptr) return false;
    if (!c->PCSC_LEC) c->PCSC_LEC = std::make_unique<TPCSCConnector>();
    TPCSCConnector& l = *c->PCSC_LEC;
    // Readers plugged in since the context was created are found when the list is empty.
    if (l.NumReaders() == 0) l.InitReader();
    bool ouvert = false;
    if (l.NumReaders() > 0 && c->PCSC_NUM >= 0) {
        l.SetUseReaderNum(c->PCSC_NUM);
        ouvert = l.UseReaderNum() >= 0 && l.OpenReader();
    }
    if (ouvert) {
        c->PORT_ES = std::string(NOMS_LECTEURS[PCSC]);
        c->NOMLECTEUR = l.SelectedReader();
    } else {
        c->NOMLECTEUR = Message(MSG_LECTEUR_INDISPONIBLE);
        c->PCSC_NUM = -1;
    }
    return ouvert;
}

std::vector<std::string> ListeLecteursPCSC() {
    TPCSCConnector l;
    l.InitReader();
    return l.ReaderList();
}
