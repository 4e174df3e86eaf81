// SPDX-License-Identifier: GPL-3.0-or-later
// The command interpreter: one command line in one card context.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "model/verrou.h"

// Runs (EXEC true) or analyses (EXEC false) one line in context CTX.
// NUMLIGNE is the 1-based macro line number, -1 for a line from the user interface.
void ExecuteLigne(int CTX, const std::string& LIGNE, bool EXEC, std::int32_t& STATUS,
                  std::int32_t& COLONNE, std::int32_t& SAUT, std::int32_t NUMLIGNE);

// VerrouInterpreteur(), held for a whole line, and the thread rules: model/verrou.h.

// Echo of executed lines.
bool EchoActif();
void DefinitEchoActif(bool actif);

struct ETAT_SI {
    bool actif = false;
    bool actifSinon = false;
};
// IF states of depths 1..20.
std::array<ETAT_SI, 21>& EtatSi();

// The keywords of the command table, in table order.
const std::array<const char*, 37>& MotsCles();
// The data decoder of DECODE lives above the interpreter: the start-up sequence installs it.
// It appends to LIGNES the decoded lines of the N bytes for the card of context CTX.
using DECODEUR_DONNEES =
    std::function<void(int CTX, const std::uint8_t* OCTETS, std::size_t N, std::vector<std::string>& LIGNES)>;
void DefinitDecodeur(DECODEUR_DONNEES decodeur);
// The headless explorer of MAP, for front ends without an explorer window: walks the card of
// context CTX and prints its tree to the trace; 0 or a status. Installed at start-up.
using EXPLORATEUR_CARTE = std::function<std::int32_t(int CTX)>;
void DefinitExplorateur(EXPLORATEUR_CARTE explorateur);
