// SPDX-License-Identifier: GPL-3.0-or-later
// The SIM utilities of an explored GSM SIM: its phone books as rows, its secret codes as a
// grid, and CHV1/CHV2 verified and changed on the card. What the window shows and forwards.
//
// Card commands run under the interpreter's lock (tried, never awaited), the busy guard and
// the context's mark; a front end only calls these functions and shows their rows and texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exploration/decodage.h"
#include "model/arbrecarte.h"
#include "model/contextes.h"

// Titles of the phone book grids and of the code grid (general catalogue).
inline constexpr std::int32_t MSG_TITRE_NOM = 1062;
inline constexpr std::int32_t MSG_TITRE_NUMERO = 1063;
inline constexpr std::int32_t MSG_TITRE_TON_NPI = 1064;
inline constexpr std::int32_t MSG_TITRE_CODE = 1065;
inline constexpr std::int32_t MSG_TITRE_RESTANTS = 1066;
inline constexpr std::int32_t MSG_TITRE_DEBLOCAGE = 1067;
inline constexpr std::int32_t MSG_CODE_PRESENTE = 1069;
inline constexpr std::int32_t MSG_CODE_NON_PRESENTE = 1070;
inline constexpr std::int32_t MSG_TITRE_PRESENTE = 1071;
// A code the card cannot be given: not CHV1/CHV2, invalidated, blocked or absent.
inline constexpr std::int32_t MSG_CODE_INUTILISABLE = 1500;

// Cells of codes that do not apply.
inline constexpr const char* TEXTE_NON_APPLICABLE = "N/A";

// The phone books, in the order of the window's tabs: abbreviated, fixed, own numbers,
// service, barred and last numbers dialled.
inline constexpr MOT16 FICHIERS_REPERTOIRE[] = {0x6F3A, 0x6F3B, 0x6F40, 0x6F49, 0x6F4D, 0x6F44};

struct LIGNE_REPERTOIRE {
    std::string NOM;      // alpha identifier (may be empty)
    std::string NUMERO;   // dialling number (may be empty)
    std::string TON_NPI;  // "ton/npi", empty when unset
    bool operator==(const LIGNE_REPERTOIRE&) const = default;
};

// A dialling number record as a row; false when the record is too short or holds neither
// a name nor a number (an empty slot).
bool LigneRepertoire(Octets ENR, LIGNE_REPERTOIRE& LIGNE);
// The first node under RACINE, in tree order, whose SIM header names file FID.
const NoeudCarte* NoeudFichierSIM(const NoeudCarte& RACINE, MOT16 FID);
// The rows of phone book FID in the tree: its record nodes, at most the record count of its
// header, that hold a name or a number. No rows when the file is not in the tree.
std::vector<LIGNE_REPERTOIRE> LignesRepertoire(const NoeudCarte& RACINE, MOT16 FID);
// The same from the context's explored tree; 0, or ST_OCCUPE when the core is held.
std::int32_t RepertoireContexte(int CTX, MOT16 FID, std::vector<LIGNE_REPERTOIRE>& LIGNES);

struct LIGNE_CODE {
    std::string NOM;
    std::string RESTANTS, DEBLOCAGE, PRESENTE;  // "N/A" for a code that does not apply
    bool APPLICABLE = false;
    int CHV = 0;              // 1 or 2 for CHV1 and CHV2, else 0
    bool UTILISABLE = false;  // CHV1/CHV2 that can be verified (applicable, tries left)
    int ESSAIS = 0;           // tries left
    bool operator==(const LIGNE_CODE&) const = default;
};

// The CHV number of a code's name ("CHV1" 1, "CHV2" 2, else 0).
int NumeroCHV(const std::string& NOM);
// The grid row of one code of the list.
LIGNE_CODE LigneCode(const TCODE7816& CODE);
// The rows of a code list as it stands.
std::vector<LIGNE_CODE> LignesCodes(const CONTEXTE_ISO78164& ISO);

// Each of these gives the rows of the code list as the card left it (LIGNES), with a status.
// Reads the codes from the card again (RemplitCodesSIM on the explored tree's root). 0; 926
// when the MF cannot be selected; ST_OCCUPE, ST_CONTEXTE_OCCUPE when the core or the
// context is held; 28 when the context holds no SIM.
std::int32_t RemplitCodesContexte(int CTX, std::vector<LIGNE_CODE>& LIGNES);
// VERIFY CHV N with the typed text. 0 when the card answered (the rows tell how), 925 for a
// text that is no code (nothing sent), 926 on a failed exchange or header, 1500 when CHV N
// cannot be verified, and the statuses of RemplitCodesContexte for a held core or another
// card.
std::int32_t VerifieCodeContexte(int CTX, int N, const std::string& TEXTE,
                                 std::vector<LIGNE_CODE>& LIGNES);
// CHANGE CHV N: 1073 accepted, 1074 refused by the card, 1072 when the two new codes differ
// (nothing sent), else as VerifieCodeContexte.
std::int32_t ChangeCodeContexte(int CTX, int N, const std::string& ACTUEL,
                                const std::string& NOUVEAU, const std::string& VERIFICATION,
                                std::vector<LIGNE_CODE>& LIGNES);
