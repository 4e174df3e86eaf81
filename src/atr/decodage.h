// SPDX-License-Identifier: GPL-3.0-or-later
// Answer-to-reset and status word decoding.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/contextes.h"
#include "model/types.h"

// What the lines of an answer show of the context as it was before: the status word a card
// type keeps when its answer carries none, the M9 name and end address, the card catalogue,
// and the initial access command the answer may partly overwrite.
struct AVANT_ATR {
    OCTET ME1 = 0;
    OCTET ME2 = 0;
    std::string NomCarteM9;
    std::uint32_t ADFINM9 = 0;
    std::int32_t F_MSGCarte = -1;
    TIAD IAD;
};

// What an answer to reset tells of its card; AppliqueATR keeps it in the context.
struct RESULTAT_ATR {
    std::vector<std::string> LIGNES;
    std::int32_t PT_HISTO = 0;  // position of the first historical byte
    std::int32_t L_HISTO = 0;   // K, as T0 announces it
    bool TCK_ABSENT = false;    // a TCK is due but the answer ends with its historical bytes
    // The status word the answer carries; ME_AUSSI: it is also the card's current one.
    bool SW_PRESENT = false;
    bool ME_AUSSI = false;
    OCTET ME1ATR = 0;
    OCTET ME2ATR = 0;
    // Model bytes of M4, B4B0 and M9 cards: NB_MODELE of MCE, MCF, MCH are present.
    int NB_MODELE = 0;
    OCTET MCE = 0;
    OCTET MCF = 0;
    OCTET MCH = 0;
    std::string NOM_M9;        // the M9 mask that MCE names
    std::uint32_t FIN_M9 = 0;  // its end address, kept when the context has none yet
    bool IAD_PRESENT = false;  // the answer gives an initial access command
    TIAD IAD;
};

// Decodes an answer to reset for a card type: interface bytes, then historical bytes by card
// type. Reads nothing but its arguments and writes nothing.
RESULTAT_ATR AnalyseATR(std::span<const OCTET> ATR, TYP_CARTE CARTE, const AVANT_ATR& avant = {});
// Keeps in the context what the analysis found; the card type decides which fields.
void AppliqueATR(CONTEXTE_CARTE& c, const RESULTAT_ATR& r);

// Clears LIGNES and fills it with the decoding of the context's answer to reset: interface
// bytes, historical bytes by card type, then the card list's description lines. Sets the
// context's PT_HISTO, L_HISTO, the status word carried by the ATR, the initial access command
// and the mask bytes of M4/M9 cards.
void DecodeATR(int CTX, std::vector<std::string>& LIGNES);
// Appends to LIGNES the explanation of a status word for the context's card type.
void DecodeSW(int CTX, OCTET SW1, OCTET SW2, std::vector<std::string>& LIGNES);
