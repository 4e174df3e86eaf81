// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated cards, called by the card exchange dispatcher with the request laid out in T.
#pragma once

#include <cstdint>
#include <string>

#include "model/statuts.h"
#include "model/types.h"

// M4 and B4B0 memory cards (type bytes 2 and 6).
void SimulerM4(int CTX, TPDU& T, std::int32_t& STATUS);
// M9 memory cards (type byte 7).
void SimulerM9(int CTX, TPDU& T, std::int32_t& STATUS);
// ISO 7816-4 microprocessor cards (type bytes 8 to 12).
void Simuler7816(int CTX, TPDU& T, std::int32_t& STATUS);

// The type byte of a simulation file (-1 for an empty file); false when the file is not a
// regular file that can be read (a FIFO or a device is refused, never waited on).
bool LitTypeSimulation(const std::string& fichier, int& type);
// The simulated card of a type byte; 273 for a byte no simulated card has.
void SimulerCarte(int CTX, int type, TPDU& T, std::int32_t& STATUS);

// One exchange with the simulated card of the context's file: the file is opened, locked and
// read once, and its type byte routes the request. `avant`, when given, sees the type first
// and may rework the request (quibo-vcard turns commands into what a memory card knows).
void SimulerFichier(int CTX, TPDU& T, std::int32_t& STATUS,
                    void (*avant)(int type, TPDU& T) = nullptr);
