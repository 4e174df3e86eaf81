// SPDX-License-Identifier: GPL-3.0-or-later
// The data decoder of the DECODE command, installed in the interpreter at start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Decoded lines of N bytes for the card of context CTX (TLV elements, templates entered).
void DecodeDonneesContexte(int CTX, const std::uint8_t* OCTETS, std::size_t N,
                           std::vector<std::string>& LIGNES);
void InstalleDecodeurDonnees();

// MAP without an explorer window: walks the card of context CTX and prints its tree to the
// trace in the current display mode; the walk's status.
std::int32_t ExploreEtTrace(int CTX);
void InstalleExplorateur();
