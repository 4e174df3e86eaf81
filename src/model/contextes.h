// SPDX-License-Identifier: GPL-3.0-or-later
// The four card contexts.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/arbrecarte.h"
#include "model/enregistrements.h"
#include "model/types.h"

using ListeChaines = std::vector<std::string>;

// The reader objects belong to card access; the record only holds them.
class TEntreesSorties;
class TPCSCConnector;

struct TIAD {
    std::int32_t IADLg = 0;
    std::array<OCTET, 1025> IADValue{};  // command bytes from index 1
};

// Card-type contexts. Only one is allocated at a time, the one that fits CARTE.
struct CONTEXTE_M4 {
    std::array<OCTET, 1281> TRANSTAB{};
    std::array<MOT16, 82> MEM{};
    OCTET MCE = 0, MCF = 0, MCH = 0;
    std::int32_t ADL = 0, ADT = 0, ADC = 0, ADM = 0, AD2 = 0, ADS = 0, AD1 = 0;
};

struct CONTEXTE_M9 {
    std::array<OCTET, 8429> TRANSTAB{};
    std::array<MOT16, 528> MEM{};
    OCTET MCE = 0, MCF = 0, MCH = 0;
    std::uint32_t ADFINM9 = 0;
    std::string NomCarte;
    std::int32_t ADL = 0, ADT = 0, ADC = 0, ADM = 0, AD2 = 0, ADSECRET = 0, AD1 = 0;
};

struct CONTEXTE_D1 {
    std::array<OCTET, 1281> TRANSTAB{};
    std::array<MOT16, 82> MEM{};
    std::int32_t T1 = 0, T2 = 0, T3 = 0;
};

struct TCODE7816 {
    std::string NOM;
    bool INVALIDE = true;
    bool APPLICABLE = false;
    OCTET COMPTEUR = 0;
    OCTET REHAB = 0;
    bool PRESENTE = false;
};

struct CONTEXTE_ISO78164 {
    std::array<TCODE7816, 20> CODE{};
    std::int32_t NBCODES = 0;
    ListeEnr Arbre;  // owns every node record; its head is RACINE
    TAdEnr RACINE() const { return Arbre.RACINE(); }
    ARBRE_CARTE Explo;  // the explorer's tree over those records
};

struct CONTEXTE_CAM {
    MOT16 CAM_BIDON = 0;
};

using PCONTEXTE_M4 = CONTEXTE_M4*;
using PCONTEXTE_M9 = CONTEXTE_M9*;
using PCONTEXTE_D1 = CONTEXTE_D1*;
using PCONTEXTE_ISO78164 = CONTEXTE_ISO78164*;
using PCONTEXTE_CAM = CONTEXTE_CAM*;

struct CONTEXTE_CARTE {
    // Defined with card access, where the reader objects are complete types.
    CONTEXTE_CARTE();
    ~CONTEXTE_CARTE();
    CONTEXTE_CARTE(const CONTEXTE_CARTE&) = delete;
    CONTEXTE_CARTE& operator=(const CONTEXTE_CARTE&) = delete;

    std::unique_ptr<TEntreesSorties> ES;
    std::unique_ptr<TPCSCConnector> PCSC_LEC;
    ListeChaines Emetteur;
    ListeChaines ListDec;
    ListeChaines StatusEnClair;
    std::string NOMLECTEUR;
    TYP_LEC LECTEUR = TLP124;
    std::int32_t PCSC_NUM = -1;
    std::string PORT_ES;
    bool SIMUL = false;
    bool SANS_CONTACT = false;
    OCTET ADRLEC = 0;
    OCTET CLA = 0;
    OCTET ME1 = 0;
    OCTET ME2 = 0;
    OCTET ME1ATR = 0;
    OCTET ME2ATR = 0;
    bool ME1etME2AtrPresent = false;
    std::int32_t PT_HISTO = 0;
    std::int32_t L_HISTO = 0;
    std::int32_t F_MSGCarte = -1;
    std::array<OCTET, 260> OCTET_MST{};
    TIAD IAD;
    std::string NOMSIMUL;
    TYP_CARTE CARTE = XXX;

    // The card-type context: one slot, seen through the pointer that fits CARTE.
    std::unique_ptr<CONTEXTE_M4> M4_;
    std::unique_ptr<CONTEXTE_M9> M9_;
    std::unique_ptr<CONTEXTE_D1> D1_;
    std::unique_ptr<CONTEXTE_ISO78164> ISO_;
    std::unique_ptr<CONTEXTE_CAM> CAM_;

    PCONTEXTE_M4 PT_M4() const { return M4_.get(); }
    PCONTEXTE_M9 PT_M9() const { return M9_.get(); }
    PCONTEXTE_D1 PT_D1() const { return D1_.get(); }
    PCONTEXTE_ISO78164 PT_ISO() const { return ISO_.get(); }
    PCONTEXTE_CAM PT_CAM() const { return CAM_.get(); }
};
using PCONTEXTE_CARTE = CONTEXTE_CARTE*;

inline constexpr int NB_CONTEXTES = 4;

// CONTEXTES[1..4]; slot 0 is never used. A number outside 1..4 gives nullptr.
PCONTEXTE_CARTE Contexte(int ctx);

// The record of a context with the reader the configuration names for it; no reader object
// is made and nothing is opened (card access does that: OuvrirContexte).
bool CreeContexte(int ctx);
// Forgets the card and drops the record with whatever it holds.
void DetruitContexte(int ctx);
// Forgets the card: the card-type context, the answer-to-reset fields, the card catalogue;
// then tells the host. False, with nothing forgotten, while the context is busy (walked,
// read or shown: ContexteOccupe).
bool RazCarte(int ctx);
// Forgets the card and prepares the card-type context of `type`; sends nothing to the card.
// False when the card cannot be forgotten now or the type is unknown.
bool ChangerTypeCarte(int ctx, TYP_CARTE type);

// Current context of the workbench (1..4).
int GetCTX();
void SetCTX(int valeur);

// Name shown for the reader of a context: the PC/SC reader name or the reader type name.
std::string NomLecteurContexte(const CONTEXTE_CARTE& c);
