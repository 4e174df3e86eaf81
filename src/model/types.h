// SPDX-License-Identifier: GPL-3.0-or-later
// Shared types of the card model: card and reader types, the transfer record, status numbers.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "model/statuts.h"

using OCTET = std::uint8_t;
using MOT16 = std::uint16_t;

// Card types, command-language ordinals.
enum TYP_CARTE : OCTET {
    XXX = 0,
    CAM = 1,
    M4 = 2,
    M64 = 3,
    D1 = 4,
    COS32 = 5,
    B4B0 = 6,
    M9 = 7,
    ISO78164 = 8,
    EMV = 9,
    IAS = 10,
    SIM = 11,
    CALYPSO = 12,
};
inline constexpr int NB_TYPES_CARTE = 13;

inline constexpr std::array<std::string_view, NB_TYPES_CARTE> NOMS_CARTES = {
    "XXX", "CAM",       "M4",      "M64", "D1",  "COS32",   "B4B0",
    "M9",  "ISO7816_4", "EMV",     "IAS_ECC", "SIM", "CALYPSO"};

// Class byte set together with each card type.
inline constexpr std::array<OCTET, NB_TYPES_CARTE> CLA_CARTES = {
    0x00, 0x00, 0xBC, 0x00, 0xD0, 0x00, 0xBC, 0xBC, 0x00, 0x00, 0x00, 0xA0, 0x94};

inline constexpr bool EstFamilleISO(int carte) { return carte >= ISO78164 && carte <= CALYPSO; }

// Reader types.
enum TYP_LEC : OCTET {
    TLP124 = 0,
    TLP224 = 1,
    SCR110 = 2,
    LECAM = 3,
    GCR200 = 4,
    CCETT = 5,
    CAD1002 = 6,
    CAD2002 = 7,
    PINPADLINK = 8,
    TLU502 = 9,
    PE112 = 10,
    PCSC = 11,
};
inline constexpr int NB_TYPES_LECTEUR = 12;

inline constexpr std::array<std::string_view, NB_TYPES_LECTEUR> NOMS_LECTEURS = {
    "TLP124", "TLP224",     "SCR110", "LECAM", "GCR200", "CCETT",
    "CAD1002", "CAD2002", "PINPADLINK", "TLU502", "PE112", "USB "};

// Transfer record between the dispatcher and readers or simulated cards.
struct TPDU {
    MOT16 LDATA = 0;
    std::array<OCTET, 1024> DATA{};
};

// Operation codes of a transfer record (DATA[0] on entry), shared by the dispatcher, the
// reader drivers and the simulated cards.
inline constexpr OCTET OP_MST = 1;
inline constexpr OCTET OP_MHT = 2;
inline constexpr OCTET OP_ISO_IN = 3;
inline constexpr OCTET OP_ISO_OUT = 4;
inline constexpr OCTET OP_RESET_CHAUD = 8;
inline constexpr OCTET OP_GENERIQUE = 9;

// Index of the command data in a request.
inline constexpr int IDX_DONNEES = 6;

inline constexpr std::string_view VERSION_QUIBO = "V 0.3.00";
inline constexpr std::string_view PORT_AUCUN = "----";
