// Start-up and shutdown of the system, shared by every front end.
#pragma once

#include <string>

struct OPTIONS_DEMARRAGE {
    std::string langue;        // "FR" or "EN" forces the catalogue language for the run
    bool traceIO = false;      // exchanged bytes also go to the trace zone, for the run
    bool verifieAide = true;   // the front end offers the user guide: warn when it is missing
};

// False when the per-user folder or the configuration cannot be created: the message has
// been shown and the program must stop with exit status 1.
bool DemarreSysteme(const OPTIONS_DEMARRAGE& options);
void ArreteSysteme();
