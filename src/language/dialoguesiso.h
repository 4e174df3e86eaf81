// SPDX-License-Identifier: GPL-3.0-or-later
// The ISO 7816-4 command dialogs without their windows: the fields as typed become one CMD
// line for the command box, or the number of the message that refuses them.
#pragma once

#include <cstdint>
#include <string>

#include "model/types.h"

// Statuses of the dialogs.
inline constexpr std::int32_t ST_DLG_CLA = 750;             // class byte
inline constexpr std::int32_t ST_DLG_OFFSET = 751;          // offset
inline constexpr std::int32_t ST_DLG_SFI = 752;             // SFI or file identifier
inline constexpr std::int32_t ST_DLG_ENREGISTREMENT = 753;  // record number or identifier
inline constexpr std::int32_t ST_DLG_LONGUEUR = 754;        // expected length
inline constexpr std::int32_t ST_DLG_P1P2 = 556;            // P1, P2 or P1/P2
inline constexpr std::int32_t ST_DLG_TAG_COURT = 560;       // two-byte tag below 0x4000
inline constexpr std::int32_t ST_DLG_HEXA = 183;            // data: bad hexadecimal
inline constexpr std::int32_t ST_DLG_TEXTE = 10;            // data: bad quoted text
inline constexpr std::int32_t ST_DLG_LIGNE_LONGUE = 1900;   // the line does not fit the box

// What the command box takes.
inline constexpr std::size_t LONGUEUR_ZONE_COMMANDE = 256;

struct LIGNE_DIALOGUE {
    std::int32_t STATUS = 0;  // 0, or the message that keeps the dialog open
    std::string LIGNE;        // the command line when STATUS is 0
    OCTET CLA = 0;            // the class byte typed, for the context when STATUS is 0
    std::string CHAMP;        // the control refused
};

// Result variable: 0..9 for T0..T9, AUCUNE for SELECT's "None".
inline constexpr int AUCUNE = -1;

// "#" and the two hexadecimal digits of the class byte, as E_CLA shows it.
std::string TexteCLA(OCTET cla);

struct CHAMPS_SELECT {
    std::string E_CLA = "#00";
    int P1 = 0;           // item 0..6 of the P1 list
    int Occurrence = 0;   // 0..3
    int Reponse = 0;      // 0..3: FCI, FCP, FMD, none
    std::string Donnees;  // "#" and hexadecimal bytes, or 'text'
    int Sortie = AUCUNE;
    std::string LongueurAttendue;
};
LIGNE_DIALOGUE LigneSelect(const CHAMPS_SELECT& c);

struct CHAMPS_GETDATA {
    std::string E_CLA = "#00";
    int Ins = 0;  // item 0..5
    std::string P2;
    std::string P1P2;
    std::string Longueur;
    std::string Param;
    int Sortie = 1;
};
LIGNE_DIALOGUE LigneGetData(const CHAMPS_GETDATA& c);

struct CHAMPS_GETRESPONSE {
    std::string E_CLA = "#00";
    std::string Le;
    int Sortie = 1;
};
// The fields for a context whose last status word was ME1 ME2: Le is ME2 in decimal.
CHAMPS_GETRESPONSE ChampsGetResponse(OCTET cla, OCTET me2);
LIGNE_DIALOGUE LigneGetResponse(const CHAMPS_GETRESPONSE& c);

struct CHAMPS_READBINARY {
    std::string E_CLA = "#00";
    int P1 = 0;       // item 0..4
    std::string SFI;  // short EF identifier, or file identifier for item 4
    std::string Offset;
    std::string Longueur;
    int Sortie = 1;
};
LIGNE_DIALOGUE LigneReadBinary(const CHAMPS_READBINARY& c);
// Whether item `p1` of READ BINARY takes an SFI (or file identifier).
bool ReadBinaryAvecSFI(int p1);

struct CHAMPS_GETCHALLENGE {
    std::string E_CLA = "#00";
    int Sortie = 1;
};
LIGNE_DIALOGUE LigneGetChallenge(const CHAMPS_GETCHALLENGE& c);

struct CHAMPS_READRECORD {
    std::string E_CLA = "#00";
    int P2 = 4;  // item 0..6
    std::string Enregistrement;
    std::string SFI;
    std::string Longueur;
    std::string Offset;  // empty: READ RECORD B2
    int Sortie = 1;
};
LIGNE_DIALOGUE LigneReadRecord(const CHAMPS_READRECORD& c);
// Whether the record field of READ RECORD item `p2` is a number (else an identifier).
bool ReadRecordParNumero(int p2);

// The class dialog: the value field as shown for the context's class byte, and its check.
std::string TexteValeurCLA(OCTET cla);
// The class byte the guiding lists describe: type 0 is the first interindustry class
// (channels 0..3, secure messaging 0..3), type 1 the further one (channel field 0..15, secure
// messaging 0..1); chaining sets bit 0x10. Values out of a list's range are brought into it.
OCTET ClasseInterindustrie(int type, int canal, int sm, bool chainage);
// 0 with the value, or ST_DLG_CLA.
std::int32_t LitValeurCLA(const std::string& texte, OCTET& cla);

// The class byte of context ctx, read and written under the interpreter lock. Reading an
// unknown context gives 0; writing one is refused (false).
OCTET LitCLAContexte(int ctx);
OCTET LitME2Contexte(int ctx);
bool EcritCLAContexte(int ctx, OCTET cla);
