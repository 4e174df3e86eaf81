// SPDX-License-Identifier: GPL-3.0-or-later
// What every card data decoder is given: the card type, the display preferences and the
// sources of its wordings (catalogues and reference lookups). Decoders read nothing else.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "model/texte.h"
#include "model/types.h"

using LignesDecodage = std::vector<std::string>;
using Octets = std::span<const OCTET>;

// Numbers the decoders add to the catalogue.
inline constexpr std::int32_t MSG_DONNEES_INCOMPLETES = 1290;
inline constexpr std::int32_t MSG_ENTREE_AFL = 1291;
inline constexpr std::int32_t MSG_OCTETS_NON_DECODES = 1293;

// Wordings and reference lookups. A member left empty gives an empty text.
struct SOURCES_DECODAGE {
    std::function<std::string(std::int32_t)> Message;       // general catalogue
    std::function<std::string(std::int32_t)> MessageCarte;  // Calypso catalogue
    std::function<bool(std::uint32_t, std::string&)> TagEMV;
    std::function<bool(const std::string&, std::string&, std::string&)> NomAID;
    std::function<std::string(int, const std::string&)> PaysISO3166;
    std::function<std::string(const std::string&)> LangueISO639;
    std::function<std::string(const std::string&)> MonnaieISO4217;
    std::function<void(int, int, int, LignesDecodage&)> CodeServiceISO7813;
    std::function<bool(MOT16, std::string&)> NomFichierSIM;
    std::function<std::string(MOT16)> PaysGSM;
    std::function<std::string(MOT16, MOT16)> OperateurGSM;
    std::function<std::string(MOT16)> NomCBMI;
    std::function<void(std::uint32_t, std::uint32_t, std::string&, std::string&)> StationMetro;
};

struct OPTIONS_DECODAGE {
    TYP_CARTE CARTE = ISO78164;
    bool ENTETE = true;        // show tag and length headers
    int MODE = 0;              // 0 decoded, 1 dump, 2 XML
    std::uint32_t PARENT = 0;  // tag of the enclosing template, 0 when not known
    const SOURCES_DECODAGE* SOURCES = nullptr;

    std::string M(std::int32_t n) const;   // general catalogue text
    std::string MC(std::int32_t n) const;  // Calypso catalogue text
    std::string NomTag(std::uint32_t tag) const;
};

// The sources backed by the program's catalogues and reference files. CATALOGUE_CARTE is the
// handle of the card-type catalogue (-1 for none), METRO the metro station file name.
SOURCES_DECODAGE SourcesProgramme(std::int32_t CATALOGUE_CARTE, const std::string& METRO);

// Small formatting helpers shared by the decoders.
std::string HexN(std::uint32_t v, int chiffres);
std::string HexOctets(Octets o);
std::string HexEspaces(Octets o);
// Printable bytes as characters, otherwise "#" and the bytes in hexadecimal.
std::string TexteValeur(Octets o);
// Every byte as a character (Latin-1), control bytes as "·", in UTF-8.
std::string CaracteresValeur(Octets o);
// Unsigned big-endian number of any length, in decimal.
std::string DecimalGrand(Octets o);
// Characters of a UTF-8 text.
std::size_t LargeurTexte(const std::string& s);
