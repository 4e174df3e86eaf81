// SPDX-License-Identifier: GPL-3.0-or-later
// The single card exchange entry point.
#pragma once

#include <cstdint>

#include "model/enregistrements.h"
#include "model/statuts.h"
#include "model/types.h"

bool EchangeCarte(int CTX, OCTET OP, OCTET CLA, OCTET INS, MOT16 P1P2, int Lc, TPDU& T, int Le,
                  std::int32_t& STATUS);

bool EchangeISO(int CTX, OCTET CLA, OCTET INS, MOT16 P1P2, int Lc, const TPDU& T, int Le,
                TAdEnr& NODE, std::int32_t& STATUS);

// SW1 values after which an exchange counts as answered by the card.
bool EstSW1Succes(OCTET SW1);

// EchangeISO gives up after this many GET RESPONSE / resend rounds.
inline constexpr int MAX_TOURS_SUITE = 64;

// Driver and simulated card entry: context number, transfer record, status.
using PiloteCarte = void (*)(int CTX, TPDU& T, std::int32_t& STATUS);

// For the tests only: routes the reader exchanges of context CTX to a scripted card
// (nullptr restores the reader driver). Simulated contexts are not affected.
void DefinitCarteEssai(int CTX, PiloteCarte pilote);
