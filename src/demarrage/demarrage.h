// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and shutdown of the system, shared by every front end: the top of the core.
#pragma once

#include <string>

struct OPTIONS_CONFIGURATION {
    std::string langue;         // forces the catalogue language for this run only
    bool verifieAide = true;    // warn when the user guide is missing
    std::string fichierAide = "QUIBO.html";
};

// Configuration, language and catalogue, help check, reference files, the four contexts with
// their readers, trace file number. False when the per-user folder or the configuration file
// cannot be created (the message has been shown; the program stops).
bool PrepareDemarrage(const OPTIONS_CONFIGURATION& options);

struct OPTIONS_DEMARRAGE {
    std::string langue;        // "FR" or "EN" forces the catalogue language for the run
    bool traceIO = false;      // exchanged bytes also go to the trace zone, for the run
    std::string listeATR;      // public list of answers to reset; empty: the usual places
    bool verifieAide = true;   // the front end offers the user guide: warn when it is missing
};

// False when the per-user folder or the configuration cannot be created: the message has
// been shown and the program must stop with exit status 1.
bool DemarreSysteme(const OPTIONS_DEMARRAGE& options);
void ArreteSysteme();
