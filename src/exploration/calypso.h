// SPDX-License-Identifier: GPL-3.0-or-later
// Calypso records (Intercode bit fields) and the Calypso file control template.
#pragma once

#include <cstdint>
#include <string>

#include "exploration/decodage.h"

// COUNT bits (1 to 32) from bit START (bit 1 is the most significant bit of the first byte);
// false when the record is too short or the range is not valid.
bool BitsEnr(Octets ENR, int START, int COUNT, std::uint32_t& VALEUR);

// Days since 1997-01-01 as "yyyy/mm/dd"; minutes since midnight as "hh:nn".
std::string DateCalypso(std::uint32_t JOURS);
std::string HeureCalypso(std::uint32_t MINUTES);

// True when the first element of ENR is the Calypso template 0x85 (then decoded).
bool DecodeFCICalypso(const OPTIONS_DECODAGE& O, LignesDecodage& L, Octets ENR);
// Environment, event, contract list and ICC records; every record is dumped first.
void DecodeEnrCalypso(const OPTIONS_DECODAGE& O, Octets ENR, MOT16 FID, LignesDecodage& L);
