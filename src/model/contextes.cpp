// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/contextes.h"

#include <atomic>

#include "host/hote.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "model/verrou.h"

namespace {

// The index is the context number itself, so Contexte needs no offset.
std::array<std::unique_ptr<CONTEXTE_CARTE>, NB_CONTEXTES + 1> CONTEXTES;
std::atomic<int> CTXCourant{1};

}  // namespace

PCONTEXTE_CARTE Contexte(int ctx) {
    if (ctx < 1 || ctx > NB_CONTEXTES) return nullptr;
    return CONTEXTES[ctx].get();
}

// Any record already in the slot is replaced and destroyed. F_MSGCarte is set to -1 before
// RazCarte, so no catalogue is closed for the new record.
bool CreeContexte(int ctx) {
    if (ctx < 1 || ctx > NB_CONTEXTES) return false;
    CONTEXTES[ctx] = std::make_unique<CONTEXTE_CARTE>();
    CONTEXTE_CARTE& c = *CONTEXTES[ctx];
    c.F_MSGCarte = -1;
    RazCarte(ctx);
    c.SIMUL = false;
    c.NOMSIMUL.clear();
    c.SANS_CONTACT = false;
    c.ADRLEC = 0x43;
    c.ME1 = 0x90;
    c.ME2 = 0x00;
    c.ME1etME2AtrPresent = false;

    const CONFIGURATION& conf = Configuration();
    c.PORT_ES = conf.PORT[ctx - 1];
    // A reader type outside the known range becomes GCR200.
    c.LECTEUR = conf.LECTEUR[ctx - 1] < NB_TYPES_LECTEUR ? conf.LECTEUR[ctx - 1] : GCR200;
    c.PCSC_NUM = conf.PCSC_NUM[ctx - 1];
    return true;
}

void DetruitContexte(int ctx) {
    if (Contexte(ctx) == nullptr) return;
    RazCarte(ctx);
    CONTEXTES[ctx].reset();
}

bool RazCarte(int ctx) {
    PCONTEXTE_CARTE c = Contexte(ctx);
    if (c == nullptr) return true;
    // Something walks or reads this card: its node tree must outlive that.
    if (ContexteOccupe(ctx)) return false;
    // All five slots are reset; CARTE normally has only one of them set.
    c->M4_.reset();
    c->M9_.reset();
    c->D1_.reset();
    c->ISO_.reset();  // frees the file tree with the record
    c->CAM_.reset();
    c->PT_HISTO = 0;
    c->L_HISTO = 0;
    c->ME1etME2AtrPresent = false;
    // After the reset, bytes 1..4 of the command are 00 B0 00 00 with length 0.
    c->IAD.IADValue.fill(0);
    c->IAD.IADValue[1] = 0x00;
    c->IAD.IADValue[2] = 0xB0;
    c->IAD.IADValue[3] = 0x00;
    c->IAD.IADValue[4] = 0x00;
    c->IAD.IADLg = 0;
    c->CARTE = XXX;
    c->CLA = 0x00;
    // The catalogue is closed only when one is open, and the handle is marked -1 so a second reset
    // closes nothing.
    if (c->F_MSGCarte >= 0) FermerCatalogue(c->F_MSGCarte);
    c->F_MSGCarte = -1;
    // The host is told last, once every field of the card has been cleared.
    HoteCourant().CarteOubliee(ctx);
    return true;
}

bool ChangerTypeCarte(int ctx, TYP_CARTE type) {
    PCONTEXTE_CARTE c = Contexte(ctx);
    if (c == nullptr || type >= NB_TYPES_CARTE) return false;
    // If the context is busy, nothing changes, and CARTE and CLA keep their old values.
    if (!RazCarte(ctx)) return false;
    // CLA_CARTES is indexed by type, which is why types at or above NB_TYPES_CARTE are rejected
    // above.
    c->CLA = CLA_CARTES[type];
    c->CARTE = type;
    switch (type) {
        case M4:
        case B4B0:
            c->M4_ = std::make_unique<CONTEXTE_M4>();
            c->M4_->TRANSTAB.fill(0xFF);
            c->M4_->MEM.fill(0);
            c->F_MSGCarte = OuvrirCatalogueCarte(FICHIER_MESSAGES_B4B0);
            break;
        case M9:
            c->M9_ = std::make_unique<CONTEXTE_M9>();
            c->M9_->TRANSTAB.fill(0xFF);
            c->M9_->MEM.fill(0);
            c->M9_->ADFINM9 = 0;
            break;
        case D1:
            c->D1_ = std::make_unique<CONTEXTE_D1>();
            break;
        case CAM:
        case M64:
        case COS32:
            c->CAM_ = std::make_unique<CONTEXTE_CAM>();
            break;
        case ISO78164:
        case EMV:
        case IAS:
        case SIM:
        case CALYPSO:
            c->ISO_ = std::make_unique<CONTEXTE_ISO78164>();
            if (type == CALYPSO) c->F_MSGCarte = OuvrirCatalogueCarte(FICHIER_MESSAGES_CALYPSO);
            break;
        case XXX:
            break;
    }
    return true;
}

int GetCTX() { return CTXCourant.load(); }

void SetCTX(int valeur) {
    // A number outside 1..4 is ignored, and the current context stays as it is.
    if (valeur >= 1 && valeur <= NB_CONTEXTES) CTXCourant.store(valeur);
}

std::string NomLecteurContexte(const CONTEXTE_CARTE& c) {
    if (c.LECTEUR == PCSC) return c.NOMLECTEUR;
    // A type outside the table shows entry 0.
    return std::string(NOMS_LECTEURS[c.LECTEUR < NB_TYPES_LECTEUR ? c.LECTEUR : 0]);
}
