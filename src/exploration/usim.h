// SPDX-License-Identifier: GPL-3.0-or-later
// UICC and USIM decoding: FCP templates of TS 102 221 files and the elementary files of the
// USIM application.
#pragma once

#include <cstdint>
#include <string>

#include "exploration/decodage.h"

// Texts of the USIM walk and decoders (general catalogue).
inline constexpr std::int32_t MSG_PROGRESSION_USIM = 1440;  // progress prefix of the walk
inline constexpr std::int32_t MSG_REPLI_USIM = 1441;        // class A0 refused: USIM path
inline constexpr std::int32_t MSG_USIM_ABSENTE = 1442;      // no ADF.USIM could be selected
inline constexpr std::int32_t MSG_FCP_INVALIDE = 1443;
inline constexpr std::int32_t MSG_ESSAIS_CODE = 1600;       // "tries left of code "
inline constexpr std::int32_t MSG_CODE_OUVERT = 1601;       // verified or disabled
inline constexpr std::int32_t MSG_USIM_EN_PLUS = 1607;      // EF.DIR lists a USIM too

// The USIM application identifier begins with these bytes (RID and application code).
inline constexpr OCTET PREFIXE_AID_USIM[] = {0xA0, 0x00, 0x00, 0x00, 0x87, 0x10, 0x02};
// The ADF's own identifier; records read under the ADF carry it after the file identifier.
inline constexpr MOT16 FID_ADF = 0x7FFF;
// Records of the ADN files a phone book names carry DF.PHONEBOOK's identifier the same way.
inline constexpr MOT16 FID_PHONEBOOK = 0x5F3A;
inline constexpr MOT16 FID_ADN = 0x6F3A;

// What the walk needs from an FCP: kind, identifier, sizes, records.
struct FCP_UICC {
    bool REPERTOIRE = false;  // DF or ADF
    int STRUCTURE = 0;        // EF: 1 transparent, 2 linear fixed, 6 cyclic, 9 BER-TLV
    bool A_FID = false;
    MOT16 FID = 0;
    std::size_t TAILLE = 0;   // 80: data size of an EF
    int LONGUEUR_ENREG = 0;
    int NOMBRE_ENREG = 0;
};
// Reads a template 62 (one whole element, nothing after it but padding); false otherwise.
bool LitFCP(Octets FCP, FCP_UICC& F);
bool EstFCP(Octets FCP);

// Whether an AID is a USIM's.
bool EstAIDUSIM(Octets AID);
// The name of a key reference of a PIN status template or VERIFY (PIN1, PIN2, ADM1 ...).
std::string NomCleUICC(OCTET REF);
// The name of a USIM service (TS 31.102 numbering from 1).
std::string NomServiceUSIM(int N);

void DecodeFCP(const OPTIONS_DECODAGE& O, Octets FCP, LignesDecodage& L);
// The contents of a USIM elementary file (the files not known here are dumped).
void DecodeEFUSIM(const OPTIONS_DECODAGE& O, Octets ENR, MOT16 FID, LignesDecodage& L);
