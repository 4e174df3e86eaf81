// SPDX-License-Identifier: GPL-3.0-or-later
// Serial reader drivers: for each protocol family its port opening and its reader status
// table (the driver entries are in pilotes.h), and the pieces the families share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cardaccess/entreessorties.h"
#include "model/contextes.h"
#include "model/statuts.h"
#include "model/types.h"

// How long a reader may stay silent before its answer counts as missing, in seconds.
inline constexpr int DELAI_REPONSE_LECTEUR = 3;

using Octets = std::vector<OCTET>;

// Port opening, one per family, on the context's PORT_ES with the family's line settings.
bool OuvrirTLP224(int CTX);  // TLP224, CAD1002, CAD2002, PINPADLINK
bool OuvrirGCR200(int CTX);
bool OuvrirTLP124(int CTX);  // TLP124, TLU502
bool OuvrirPE112(int CTX);
bool OuvrirCCETT(int CTX);
bool OuvrirSCR110(int CTX);
bool OuvrirLECAM(int CTX);

// Reader status to status number. `courant` is the status pending before the mapping, kept
// by the codes that leave it unchanged.
std::int32_t StatutTLP224(OCTET S);
std::int32_t StatutGCR200(OCTET S);
std::int32_t StatutTLP124(OCTET S, std::int32_t courant);
std::int32_t StatutPE112(OCTET SW1, OCTET SW2, std::int32_t courant);
std::int32_t StatutCCETT(OCTET S);
std::int32_t StatutSCR110(OCTET S);
std::int32_t StatutLECAM(OCTET S);

// --- Shared by the families ---

// What a serial driver does for each operation it knows.
struct OPERATIONS_SERIE {
    // Cold or warm power-up (readers without a warm reset power up cold).
    void (*MiseSousTension)(int CTX, CONTEXTE_CARTE& c, TPDU& T, std::int32_t& STATUS);
    void (*MiseHorsTension)(CONTEXTE_CARTE& c, std::int32_t& STATUS);
    void (*IsoIn)(int CTX, CONTEXTE_CARTE& c, TPDU& T, std::int32_t& STATUS);
    void (*IsoOut)(int CTX, CONTEXTE_CARTE& c, TPDU& T, std::int32_t& STATUS);
};
// A serial driver's entry: the context's port checked, code 9 converted (explorers send every
// command as code 9), the operation routed; any other operation gets no answer.
void PiloteSerie(int CTX, TPDU& T, std::int32_t& STATUS, const OPERATIONS_SERIE& op);

// The context of a driver call with its port open; nullptr with STATUS -1 (no context) or
// 384 (no port open: retrying cannot help).
PCONTEXTE_CARTE ContexteSerie(int CTX, std::int32_t& STATUS);
// Opens the context's port; false leaves it closed.
bool OuvrirPortSerie(int CTX, MOT16 bauds, OCTET bits, OCTET parite, OCTET stop);
// Code 9 for readers that know only ISO IN and ISO OUT: a command with data becomes ISO IN,
// case 1 becomes ISO IN with P3 = 0, case 2 ISO OUT.
void ConvertirCode9(TPDU& T);
// Exclusive OR of n bytes.
OCTET Lrc(const OCTET* octets, std::size_t n);
// Block writes and reads on the context's line, traced under the port name.
void EnvoyerOctets(CONTEXTE_CARTE& c, const Octets& octets, std::int32_t& STATUS);
void RecevoirOctets(CONTEXTE_CARTE& c, int maximum, int carFin, int delai, Octets& octets,
                    std::int32_t& STATUS);
// Bytes as seen by the card of context CTX (versCarte: going to the card).
void TracerCarte(int CTX, bool versCarte, const OCTET* octets, int n);
// A failed operation leaves no answer.
void ReponseVide(TPDU& T);
// Answer to a command: n data bytes then SW1 SW2 from DATA[6], DATA[5] = n, LDATA = n + 8,
// ME1 ME2 = SW1 SW2; traced as coming from the card.
void ReponseCommande(int CTX, CONTEXTE_CARTE& c, TPDU& T, const OCTET* donnees, int n, OCTET SW1,
                     OCTET SW2);
// Answer to a power-up: DATA[2] = 1 (2 for a synchronous card), DATA[5] = h, the answer to
// reset from DATA[6], LDATA = h; traced as coming from the card.
void ReponseATR(int CTX, TPDU& T, const OCTET* atr, int h, bool synchrone);
