// SPDX-License-Identifier: GPL-3.0-or-later
// The card walks of GSM SIM and Calypso transit cards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exploration/moteur.h"

// Information lines of these walks (general catalogue).
inline constexpr std::int32_t MSG_SIMFILENAME_ABSENT = 916;
inline constexpr std::int32_t MSG_CALYPSO_ABSENT = 540;
inline constexpr std::int32_t MSG_NON_SELECTIONNABLE = 599;
inline constexpr std::int32_t MSG_PROGRESSION_SIM = 1410;      // progress prefix of the SIM walk
inline constexpr std::int32_t MSG_APPLICATION_CALYPSO = 1411;  // the Calypso application found

// SIM walk: the MF header, the codes (the host is asked for CHV1 and CHV2 when they are not
// presented), then ParcoursSIM.
void ExplorationSIM(EXPLORATION& X, std::int32_t& STATUS);
// The directories level by level, trying the file identifiers of the search mode in each.
void ParcoursSIM(EXPLORATION& X, const std::vector<MOT16>& LISTE, std::int32_t& STATUS);
// UICC walk with class 00: the MF's FCP, then (COMPLETE) EF.ICCID and EF.DIR as the root's
// files, ADF.USIM selected by the AID EF.DIR gives with its codes and files, and (COMPLETE)
// the phone book of DF.TELECOM. False, nothing added, when the MF gives no FCP. REMARQUE, when
// not 0, is the information line given once the card has answered as a UICC.
bool ExplorationUSIM(EXPLORATION& X, bool COMPLETE, std::int32_t& STATUS,
                     std::int32_t REMARQUE = 0);
// Whether the EF.DIR under the root (2F00) lists a USIM application.
bool USIMListee(NoeudCarte* RACINE);
// Reads the EF of a file node when its READ condition allows it: one "Rec" node for a
// transparent file, "Rec n" nodes for record files.
void LectureEFSIM(EXPLORATION& X, NoeudCarte* FICHIER, std::int32_t& STATUS);
// The file identifiers listed in SimFileName.txt of the language folder (false when missing).
bool IdentifiantsSimFileName(std::vector<MOT16>& IDS);

// Calypso walk: the application by its names, its FCI, the ICC and ID files, DF 2000 and
// the files named in CALYPSO.txt with their records.
void ExplorationCalypso(EXPLORATION& X, std::int32_t& STATUS);

// A line of CALYPSO.txt: name; kind (AID, MF, DF, EF, else none); comment.
struct LIGNE_CALYPSO {
    std::string NOM, GENRE, COMMENTAIRE;
};
// The usable lines of a CALYPSO.txt; false when the file cannot be read.
bool LitCalypsoTxt(const std::string& CHEMIN, std::vector<LIGNE_CALYPSO>& LIGNES);
