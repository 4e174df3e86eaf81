// SPDX-License-Identifier: GPL-3.0-or-later
// Answer-to-reset and status word decoding.
#pragma once

#include <string>
#include <vector>

#include "model/types.h"

// Clears LIGNES and fills it with the decoding of the context's answer to reset: interface
// bytes, historical bytes by card type, then the card list's description lines. Sets the
// context's PT_HISTO, L_HISTO, the status word carried by the ATR, the initial access command
// and the mask bytes of M4/M9 cards.
void DecodeATR(int CTX, std::vector<std::string>& LIGNES);
// Appends to LIGNES the explanation of a status word for the context's card type.
void DecodeSW(int CTX, OCTET SW1, OCTET SW2, std::vector<std::string>& LIGNES);
