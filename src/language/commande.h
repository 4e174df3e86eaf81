// SPDX-License-Identifier: GPL-3.0-or-later
// The command box: lines typed or built by the user, run in the current context, and the
// history of the lines that succeeded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr std::size_t MAX_HISTORIQUE = 19;

// Runs a line as the command box does; on success it goes to the history.
std::int32_t ExecuteCommandeSaisie(const std::string& texte);
// Runs a line built by a menu or a button: it goes to the history whatever its status.
std::int32_t ExecuteCommandeConstruite(const std::string& texte);
// Appends the line to the trace list and puts it first in the history (19 lines at most).
void AjouterCommande(const std::string& texte);
// Most recent first.
std::vector<std::string> Historique();
