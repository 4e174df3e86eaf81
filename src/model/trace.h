// SPDX-License-Identifier: GPL-3.0-or-later
// The trace list: every line shown in the trace zone, and the echoed lines kept off the
// screen. The trace file follows it as it goes (FinLigneTrace), so memory keeps only the last
// LignesTraceMax() lines, besides lines a failing trace file has not taken yet.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Adds a line to the trace zone and to ListeTrace.
void AfficherTrace(const std::string& ligne);
// Adds a line to ListeTrace only (it reaches the trace file, not the screen).
void AjouteListeTrace(const std::string& ligne);
// A copy of the lines kept in memory: those not yet in the trace file, and before them the
// last ones written, up to LignesTraceMax().
std::vector<std::string> ListeTrace();
// The lines not yet written to the trace file; once written, `MarqueListeTraceEcrite` with
// their count. After a failed write nothing is marked, so they go out with the next one.
std::vector<std::string> ListeTraceEnAttente();
void MarqueListeTraceEcrite(std::size_t n);
void VideListeTrace();

// End of a command line: its trace lines go to the trace file and the front end shows what it
// held back.
void FinLigneTrace();

// How many trace lines are kept in memory: the pending list is written out past it, and the
// trace zones keep as many lines. Large by default.
inline constexpr std::size_t LIGNES_TRACE_MAX_DEFAUT = 100000;
std::size_t LignesTraceMax();
void DefinitLignesTraceMax(std::size_t n);
