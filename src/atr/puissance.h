// SPDX-License-Identifier: GPL-3.0-or-later
// Power-up, power-down and the typing of cards from SmartCardList.txt.
#pragma once

#include <cstdint>
#include <string>

#include "model/statuts.h"
#include "model/types.h"

inline constexpr const char* FICHIER_LISTE_CARTES = "SmartCardList.txt";

inline constexpr std::int32_t MSG_CARTE_SIMULEE = 88;
inline constexpr std::int32_t MSG_CARTE = 289;
inline constexpr std::int32_t MSG_ATR = 294;
inline constexpr std::int32_t MSG_FICHIER = 387;
inline constexpr std::int32_t MSG_ERREUR = 388;
inline constexpr std::int32_t MSG_LIGNE = 389;
inline constexpr std::int32_t MSG_INFO_TRONQUEES = 390;
inline constexpr int MAX_LIGNES_INFO = 20;

// Where the card list is read from.
std::string CheminListeCartes();

// Power-up of the context's card, cold or warm (on its simulation file when the context is
// simulated). STATUS is the exchange's; LISTSTATUS and LINE tell a syntax error of the card
// list, which does not stop the power-up.
void MiseSousTension(int CTX, const std::string& FileName, bool Warm, std::int32_t& LINE,
                     std::int32_t& STATUS, std::int32_t& LISTSTATUS);
void MiseHorsTension(int CTX, std::int32_t& STATUS);

// The card-type context of `type` for context CTX; an M9 card is asked for its memory end
// address (order C0). False when the card cannot be forgotten now (ContexteOccupe) or the
// type is unknown.
bool PrepareTypeCarte(int CTX, TYP_CARTE type);

// Looks the context's answer to reset up in the card list: true when an entry matched; CARTE
// and Emetteur then hold what the entry says.
bool ChercheTypeCarte(int CTX, std::int32_t& LINE, std::int32_t& LISTSTATUS);
