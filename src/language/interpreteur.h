// The command interpreter: one command line in one card context.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

// Runs (EXEC true) or analyses (EXEC false) one line in context CTX.
// NUMLIGNE is the 1-based macro line number, -1 for a line from the user interface.
void ExecuteLigne(int CTX, const std::string& LIGNE, bool EXEC, std::int32_t& STATUS,
                  std::int32_t& COLONNE, std::int32_t& SAUT, std::int32_t NUMLIGNE);

// Held for a whole command line: the macro thread and the user-interface thread share the
// contexts, the variables and the interpreter's state.
std::recursive_mutex& VerrouInterpreteur();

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
