// SPDX-License-Identifier: GPL-3.0-or-later
// The single card exchange entry point.
#pragma once

#include <cstdint>
#include <vector>

#include "model/enregistrements.h"
#include "model/statuts.h"
#include "model/types.h"

bool EchangeCarte(int CTX, OCTET OP, OCTET CLA, OCTET INS, MOT16 P1P2, int Lc, TPDU& T, int Le,
                  std::int32_t& STATUS);

bool EchangeISO(int CTX, OCTET CLA, OCTET INS, MOT16 P1P2, int Lc, const TPDU& T, int Le,
                TAdEnr& NODE, std::int32_t& STATUS);

// One ISO command as a card answered it, for whoever keeps a journal of a context's
// exchanges. The data of the commands that carry secret codes (VERIFY, CHANGE, DISABLE,
// ENABLE, RESET RETRY COUNTER) is never given. A power-up or reset comes as RESET with
// the answer to reset in REPONSE.
struct ECHANGE_OBSERVE {
    bool RESET = false;
    OCTET CLA = 0, INS = 0;
    MOT16 P1P2 = 0;
    std::vector<OCTET> DONNEES;
    int LE = -1;
    std::vector<OCTET> REPONSE;  // data of the answer, GET RESPONSE rounds joined
    OCTET SW1 = 0, SW2 = 0;
    std::int32_t STATUS = 0;
};
using ObservateurEchanges = void (*)(int CTX, const ECHANGE_OBSERVE& E);
// The one observer of EchangeISO and of power-ups (nullptr: none).
void DefinitObservateurEchanges(ObservateurEchanges f);
// Whether an instruction carries a secret code in its data.
bool InsPorteCode(OCTET INS);

// SW1 values after which an exchange counts as answered by the card.
bool EstSW1Succes(OCTET SW1);

// EchangeISO gives up after this many GET RESPONSE / resend rounds.
inline constexpr int MAX_TOURS_SUITE = 64;

// Driver and simulated card entry: context number, transfer record, status.
using PiloteCarte = void (*)(int CTX, TPDU& T, std::int32_t& STATUS);

// For the tests only: routes the reader exchanges of context CTX to a scripted card
// (nullptr restores the reader driver). Simulated contexts are not affected.
void DefinitCarteEssai(int CTX, PiloteCarte pilote);
