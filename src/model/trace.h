// The trace list: every line shown in the trace zone, and the echoed lines kept off the
// screen, until they are written to the trace file.
#pragma once

#include <string>
#include <vector>

// Adds a line to the trace zone and to ListeTrace.
void AfficherTrace(const std::string& ligne);
// Adds a line to ListeTrace only (it reaches the trace file, not the screen).
void AjouteListeTrace(const std::string& ligne);
// A copy of the lines not yet written to the trace file.
std::vector<std::string> ListeTrace();
// Takes the pending lines out of the list (for a write to the trace file); `RemetListeTrace`
// puts them back in front after a failed write.
std::vector<std::string> PrendListeTrace();
void RemetListeTrace(std::vector<std::string> lignes);
void VideListeTrace();
