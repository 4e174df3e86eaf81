// SPDX-License-Identifier: GPL-3.0-or-later
// The public list of answers to reset that pcsc-tools installs (smartcard_list.txt): it names
// cards our own card list does not know. Only descriptions come from it, never a card type.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline constexpr std::int32_t MSG_LISTE_PUBLIQUE = 1320;
inline constexpr std::int32_t MSG_LISTE_PUBLIQUE_ILLISIBLE = 1321;
inline constexpr std::int32_t MSG_LISTE_PUBLIQUE_IGNOREES = 1322;

// The list file the run reads. Empty: the usual places (the copy pcsc-tools' update keeps in
// the user's cache folder, then the system's). "none" turns the lookup off.
void DefinitListePublique(const std::string& chemin);

// Descriptions of an answer to reset written "3B 02 14 50" among the list's lines. An entry
// is a pattern line (hexadecimal bytes, "." for any character, [..] sets and ranges, "*"
// repeating what precedes) followed by its description lines, each indented (blank lines and
// "#" comments may come between them). IGNOREES counts
// the lines that are neither (a pattern we cannot read, a description without its pattern).
std::vector<std::string> DescriptionsListePublique(const std::vector<std::string>& lignes,
                                                   const std::string& atr, int& IGNOREES);

// The lines the power-up report shows for this answer to reset: a heading and the list's
// descriptions, or one line saying why the list could not be used; nothing when the list has
// no entry for it or no list is installed.
std::vector<std::string> LignesListePublique(std::span<const std::uint8_t> atr);
