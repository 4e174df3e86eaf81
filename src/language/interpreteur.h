// The command interpreter: one command line in one card context.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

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

// Check codes of bank memory card words.
std::uint32_t CodeControle(std::uint32_t x);
void CalculeCCR1(std::uint8_t* quatreOctets);
void CalculeCCR2(std::uint8_t* quatreOctets);
