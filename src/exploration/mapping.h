// SPDX-License-Identifier: GPL-3.0-or-later
// The lines of a node as the explorer shows them, the mapping files (text and XML) written
// from a context's tree, and the search of the tree by tag or by bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exploration/decodage.h"
#include "model/arbrecarte.h"

inline constexpr std::int32_t MSG_RECHERCHE_ILLISIBLE = 469;  // search text that does not parse
inline constexpr std::int32_t MSG_MAPPING_DATE = 940;         // "mapping made on"
inline constexpr std::int32_t MSG_RECHERCHE_FIN = 1075;       // no further match
inline constexpr std::int32_t MSG_MAPPING_NON_ECRIT = 1404;   // the mapping file cannot be written
inline constexpr std::int32_t MSG_MAPPING_VIDE = 1405;        // no explored tree to save

// Lines of one node in display mode O.MODE (RendDonneesEnClair); none without a record.
void RendDonneesEnClair(const OPTIONS_DECODAGE& O, const NoeudCarte& N, LignesDecodage& L);

// The whole file, lines without their ends. XML when O.MODE is 2, else text. DATE is the
// "date - time" text of the header.
std::vector<std::string> LignesMapping(const OPTIONS_DECODAGE& O, const NoeudCarte& RACINE,
                                       const std::string& DATE);
// Writes the lines ended by CR LF, atomically. 0 or MSG_MAPPING_NON_ECRIT.
std::int32_t EcritMapping(const std::string& CHEMIN, const std::vector<std::string>& LIGNES);
// The mapping of context CTX's tree: XML for a name ending in ".xml", else text in the
// current display mode (decoded when that mode is XML). 0, MSG_MAPPING_VIDE or
// MSG_MAPPING_NON_ECRIT.
std::int32_t SauveMappingContexte(int CTX, const std::string& CHEMIN);
// "dd/mm/yyyy - hh:mm:ss", local time.
std::string DateMapping();
// Options of the explorer of context CTX in display mode MODE; SOURCES must outlive them.
OPTIONS_DECODAGE OptionsContexte(int CTX, int MODE, const SOURCES_DECODAGE& SOURCES);

// Search options of an explorer window.
enum TTypeRech { rechannul, rechrech, rechsuiv };
struct TMapRechOpt {
    bool RechTag = true;
    TTypeRech RechEtat = rechannul;
    std::string RechTxt;
    MOT16 RechWord = 0;
    std::vector<OCTET> RechTab;  // at most 1024 bytes
};

// Reads the text typed in the search dialog into OPT (tag mode: one number; byte mode: a
// string between single quotes or byte values). 0, or MSG_RECHERCHE_ILLISIBLE with the state
// set to rechannul.
std::int32_t FinalisationRecherche(TMapRechOpt& OPT, bool TAG, const std::string& TEXTE,
                                   TTypeRech ETAT);
// The next node matching OPT from SELECTION (the root when none; after it for rechsuiv);
// nullptr when none matches (message 1075).
NoeudCarte* Recherche(NoeudCarte& RACINE, NoeudCarte* SELECTION, const TMapRechOpt& OPT);
