// SPDX-License-Identifier: GPL-3.0-or-later
// The trace file of the run: the working folder's "TRACE." + number.
#pragma once

#include <string>

// Path of the trace file; empty while no working folder is set.
std::string CheminFichierTrace();
// Appends the pending trace lines to the trace file (CR LF, Windows-1252). On failure shows
// message 426 and keeps the lines for the next write. Returns true on success.
bool EcritFichierTrace();
// The same write without a message on failure: the trace file follows the trace as lines come
// (at the end of each command line, and whenever the pending lines pass the memory bound).
bool EcritFichierTraceSilencieux();
// Closes the trace file kept open between command lines (before it is removed or replaced).
void FermeFichierTrace();
