// SPDX-License-Identifier: GPL-3.0-or-later
// The file system a simulated ISO 7816-4 card may keep in the data area of its image.
//
// Data area layout (little-endian):
//   0   4  "QSF1"
//   4   1  A, length of the card's own answer to reset (0: the default one)
//   5   A  answer to reset
//   then  2  current DF (object index)       2  current EF (object index, 0xFFFF: none)
//         1  P, number of secret codes (at most 20), then P entries of 16 bytes:
//            reference (P2 of VERIFY), tries allowed (1..15), tries left, verified (0/1),
//            length of the code (1..8), the code (8 bytes, 0xFF after its length), 3 zeros
//         2  K, number of objects (at least 1; object 0 is the MF), then K objects:
//            kind (1 DF, 2 transparent EF, 3 linear fixed EF), FID (2), parent index (2,
//            0xFFFF for the MF), SFI (0: none), read and update conditions (0: always,
//            0xFF: never, else the reference of the code to present), name length (0..16),
//            name (16), record length (linear fixed EF only), body size (2), body
// A data area that does not begin with "QSF1" holds no file system.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/types.h"

inline constexpr std::array<OCTET, 4> MAGIQUE_SF = {'Q', 'S', 'F', '1'};
inline constexpr MOT16 SF_AUCUN = 0xFFFF;
inline constexpr OCTET SF_TOUJOURS = 0x00;
inline constexpr OCTET SF_JAMAIS = 0xFF;
inline constexpr std::size_t SF_MAX_CODES = 20;
inline constexpr std::size_t SF_MAX_OBJETS = 1024;
inline constexpr std::size_t SF_MAX_ATR = 33;
inline constexpr std::size_t SF_MAX_NOM = 16;
inline constexpr std::size_t SF_MAX_ENREG = 253;

enum TYPE_OBJET_SF : OCTET { SF_DF = 1, SF_EF_TRANSPARENT = 2, SF_EF_LINEAIRE = 3 };

struct CODE_SF {
    OCTET REF = 0;
    OCTET ESSAIS_MAX = 3;
    OCTET ESSAIS_RESTANTS = 3;
    OCTET VERIFIE = 0;
    std::vector<OCTET> VALEUR;  // 1 to 8 bytes
};

struct OBJET_SF {
    TYPE_OBJET_SF GENRE = SF_DF;
    MOT16 FID = 0;
    MOT16 PARENT = SF_AUCUN;
    OCTET SFI = 0;
    OCTET LECTURE = SF_TOUJOURS;
    OCTET MAJ = SF_TOUJOURS;
    std::vector<OCTET> NOM;
    OCTET LG_ENREG = 0;
    std::vector<OCTET> CORPS;
};

struct SYSTEME_FICHIERS {
    std::vector<OCTET> ATR;  // empty: the default answer to reset
    MOT16 DF_COURANT = 0;
    MOT16 EF_COURANT = SF_AUCUN;
    std::vector<CODE_SF> CODES;
    std::vector<OBJET_SF> OBJETS;
};

// Whether the data area holds the file system's mark.
bool PorteSystemeFichiers(const OCTET* donnees, std::size_t n);
// Reads the file system that starts the data area; false when it is cut short or inconsistent.
bool DecodeSystemeFichiers(const OCTET* donnees, std::size_t n, SYSTEME_FICHIERS& sf,
                           std::size_t& taille);
void EncodeSystemeFichiers(const SYSTEME_FICHIERS& sf, std::vector<OCTET>& octets);
