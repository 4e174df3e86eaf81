// SPDX-License-Identifier: GPL-3.0-or-later
// The lines of one node of a card file tree: decoded, dump or XML element.
#pragma once

#include <string>

#include "exploration/decodage.h"
#include "model/enregistrements.h"

// Hex dump, 16 bytes a line, each line "  " + the hex positions (+ "  " and the characters,
// "·" for a byte that does not print). TITRE, when given, is the first line.
void Dump(const std::string* TITRE, Octets ENR, LignesDecodage& L, bool ASCII);

// & < > " as XML entities.
std::string EchappeXML(const std::string& s);

// Name and element name of a node record ("" when it has none).
std::string NomNoeud(const TstructEnr& ENR);
std::string NomElement(const TstructEnr& ENR);

void ElementXML(const OPTIONS_DECODAGE& O, const TstructEnr& ENR, const std::string& NOM,
                LignesDecodage& L, bool A_ENFANTS, const std::string& ELEMENT);

// The node renderer, in the display mode of O.
void RenduNoeud(const OPTIONS_DECODAGE& O, LignesDecodage& L, bool A_ENFANTS,
                const TstructEnr& ENR);

// Log nodes in decoded and dump modes: one log record ("Record Nr"), or the log file with its
// records. FORMAT is the log format element, empty when none was read.
void RenduEnrLog(const OPTIONS_DECODAGE& O, LignesDecodage& L, Octets FORMAT,
                 const TstructEnr& ENR);
void RenduFichierLog(const OPTIONS_DECODAGE& O, LignesDecodage& L, Octets FORMAT,
                     const TstructEnr& FICHIER,
                     const std::vector<const TstructEnr*>& ENREGISTREMENTS);

// Every BER-TLV element of DONNEES decoded in turn (EMV decoder first on EMV cards, then the
// generic one); templates are entered, ten levels deep at most. Bytes left over that do not
// parse are reported.
void DecodeDonneesTLV(const OPTIONS_DECODAGE& O, Octets DONNEES, LignesDecodage& L);
