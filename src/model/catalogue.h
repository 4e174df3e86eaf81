// SPDX-License-Identifier: GPL-3.0-or-later
// Message catalogues: texts by number, read from "mess.o" and the card-type catalogues.
#pragma once

#include <cstdint>
#include <string>

inline constexpr const char* FICHIER_MESSAGES = "mess.o";
inline constexpr const char* FICHIER_MESSAGES_B4B0 = "messb4b0.o";
inline constexpr const char* FICHIER_MESSAGES_CALYPSO = "MessCalypso.o";

// Opens a catalogue file read-only; returns its handle, or -1.
std::int32_t OuvrirCatalogue(const std::string& chemin);
void FermerCatalogue(std::int32_t handle);

// Text of message n of the catalogue open as `handle` (UTF-8), or "Msg N° n".
void LitMessage(std::int32_t handle, std::int32_t n, std::string& texte);
std::string LitMessage(std::int32_t handle, std::int32_t n);

// The message that tells status `status`: the status itself, or for -1 (no reader or context
// answered) the message that says so.
std::int32_t NumeroMessage(std::int32_t status);
// The general catalogue, by status: Message(-1) is the text of the unanswered exchange.
void Message(std::int32_t n, std::string& texte);
std::string Message(std::int32_t n);

// Path of a catalogue file in the folder and language of the general catalogue:
// <program folder>locale/<code>/<name>.
std::string CheminCatalogue(const std::string& nom);

// Opens the general catalogue "mess.o" of language `langue` (two-letter code) under
// `dossierProgramme` (ending with '/'), which card-type catalogues then share; on failure warns
// the user once through the host and returns false (lookups then give fallback texts).
bool OuvrirCatalogueGeneral(const std::string& dossierProgramme, const std::string& langue);
void FermerCatalogueGeneral();

// Opens a card-type catalogue beside the general one; -1 silently on failure.
std::int32_t OuvrirCatalogueCarte(const std::string& nom);
