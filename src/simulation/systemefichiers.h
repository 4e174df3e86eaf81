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
//            length of the code (1..8), the code (8 bytes, 0xFF after its length),
//            flags (bit 0: disabled, GSM CHV1 or a UICC's PIN), 2 zeros
//         2  K, number of objects (at least 1; object 0 is the MF), then K objects:
//            kind (1 DF, 2 transparent EF, 3 linear fixed EF, 4 cyclic EF), FID (2), parent
//            index (2, 0xFFFF for the MF), SFI (0: none), read and update conditions (0:
//            always, 0xFF: never, else the reference of the code to present), name length
//            (0..16), name (16), record length (record EFs only), body size (2), body
//   optional, right after the objects: "QSX1", E (2), then E entries:
//            kind (1), object index (2, 0xFFFF: the whole card), key (2), length (2), bytes
//            kind 1: the answer to SELECT of the object, given instead of the built FCP
//            kind 2: the answer to GET PROCESSING OPTIONS while the DF is current
//            kind 3: a GET DATA object, key = P1P2, bytes = the answer (a DF's own first)
//            kind 4: GSM mode (class A0 card: 9F xx, GSM headers, CHV commands)
//            kind 5: the answer waiting for GET RESPONSE
//            kind 6: a refusal, for a DF (or the whole card): key = P1P2, bytes = INS, SW1,
//                    SW2; GET DATA and GET PROCESSING OPTIONS give it instead of their
//                    own refusal
//            kind 7: the lengths of the records of a record EF (one byte each, at most its
//                    record length), when they differ: each record is kept padded to the
//                    record length and answered at its own length
//            kind 8: UICC mode (class A0 refused with 6E 00, a disabled code opens its files
//                    and answers 90 00 to VERIFY without data)
//   Files written before the extension existed load and behave as before; the extension
//   is written only when the card uses it. In GSM mode code 1 is CHV1, 2 is CHV2, 0x81 and
//   0x82 their unblock codes.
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

enum TYPE_OBJET_SF : OCTET {
    SF_DF = 1,
    SF_EF_TRANSPARENT = 2,
    SF_EF_LINEAIRE = 3,
    SF_EF_CYCLIQUE = 4
};

inline constexpr std::array<OCTET, 4> MAGIQUE_SX = {'Q', 'S', 'X', '1'};
inline constexpr OCTET SX_REPONSE_SELECT = 1;
inline constexpr OCTET SX_REPONSE_GPO = 2;
inline constexpr OCTET SX_GET_DATA = 3;
inline constexpr OCTET SX_MODE_GSM = 4;
inline constexpr OCTET SX_EN_ATTENTE = 5;
inline constexpr OCTET SX_REFUS = 6;
inline constexpr OCTET SX_LONGUEURS_ENREG = 7;
inline constexpr OCTET SX_MODE_UICC = 8;
inline constexpr OCTET SF_CODE_INVALIDE = 0x01;
inline constexpr MOT16 SF_MAX_EXTENSIONS = 4096;

struct CODE_SF {
    OCTET REF = 0;
    OCTET ESSAIS_MAX = 3;
    OCTET ESSAIS_RESTANTS = 3;
    OCTET VERIFIE = 0;
    std::vector<OCTET> VALEUR;  // 1 to 8 bytes
    OCTET DRAPEAUX = 0;         // SF_CODE_INVALIDE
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
    std::vector<OCTET> REPONSE_SELECT;  // empty: the FCP built from the object
    std::vector<OCTET> REPONSE_GPO;     // DF only; empty: none
    std::vector<OCTET> LONGUEURS;       // record EFs: each record's own length; empty: all full
};

struct REFUS_SF {
    MOT16 OBJET = SF_AUCUN;  // the DF, SF_AUCUN for the whole card
    OCTET INS = 0;
    MOT16 P1P2 = 0;
    MOT16 SW = 0;
};

struct OBJET_GET_DATA {
    MOT16 OBJET = SF_AUCUN;  // the DF it belongs to, SF_AUCUN for the whole card
    MOT16 P1P2 = 0;
    std::vector<OCTET> REPONSE;
};

inline bool EstEnregistrements(TYPE_OBJET_SF g) {
    return g == SF_EF_LINEAIRE || g == SF_EF_CYCLIQUE;
}

struct SYSTEME_FICHIERS {
    std::vector<OCTET> ATR;  // empty: the default answer to reset
    MOT16 DF_COURANT = 0;
    MOT16 EF_COURANT = SF_AUCUN;
    std::vector<CODE_SF> CODES;
    std::vector<OBJET_SF> OBJETS;
    std::vector<OBJET_GET_DATA> GET_DATA;
    std::vector<REFUS_SF> REFUS;
    bool GSM = false;
    bool UICC = false;
    std::vector<OCTET> EN_ATTENTE;  // answer kept for GET RESPONSE
};

// Whether the data area holds the file system's mark.
bool PorteSystemeFichiers(const OCTET* donnees, std::size_t n);
// Reads the file system that starts the data area; false when it is cut short or inconsistent.
bool DecodeSystemeFichiers(const OCTET* donnees, std::size_t n, SYSTEME_FICHIERS& sf,
                           std::size_t& taille);
void EncodeSystemeFichiers(const SYSTEME_FICHIERS& sf, std::vector<OCTET>& octets);
