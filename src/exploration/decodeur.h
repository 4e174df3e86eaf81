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
