// SPDX-License-Identifier: GPL-3.0-or-later
// The SCOT orders (class 0xBC) of the simulated M4/B4B0 and M9 cards, over the card's
// memory and volatile state as the image holds them. The M9 card answers a subset of the
// orders, with its own differences; the orders it lacks are the caller's to answer.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "memorycards/memoire.h"
#include "model/types.h"

inline constexpr OCTET CLASSE_SCOT = 0xBC;

// What an order sees and changes.
struct CARTE_SCOT {
    std::span<OCTET> MEMOIRE;  // the image's memory bytes
    MEMOIRE_CARTE VUE;         // the same bytes, read through the card's rules
    OCTET TYPE = M4;
    OCTET MODELE = 0;
    OCTET MUET = 0;
    OCTET CLE_OK = 0;
    OCTET ACCES = 0;
    std::uint32_t PRESENTATION = 0;
    OCTET RESULTAT_DISPO = 0;
    std::array<OCTET, 8> RESULTAT{};
    bool RESULTAT_CHANGE = false;  // the result bytes were written
    OCTET SW1 = 0x90;
    OCTET SW2 = 0x00;
};

// One order while powered: refusals set MUET and STATUS 100; an unknown class or
// instruction answers 6E 00 or 6D 00 with STATUS 0.
void OrdreScot(CARTE_SCOT& c, const TPDU& T, std::vector<OCTET>& reponse, std::int32_t& STATUS);
