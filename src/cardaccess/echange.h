// The single card exchange entry point.
#pragma once

#include <cstdint>

#include "model/enregistrements.h"
#include "model/types.h"

// Operation codes (DATA[0] on entry).
inline constexpr OCTET OP_MST = 1;
inline constexpr OCTET OP_MHT = 2;
inline constexpr OCTET OP_ISO_IN = 3;
inline constexpr OCTET OP_ISO_OUT = 4;
inline constexpr OCTET OP_RESET_CHAUD = 8;
inline constexpr OCTET OP_GENERIQUE = 9;

// Index of the command data in a request.
inline constexpr int IDX_DONNEES = 6;

bool EchangeCarte(int CTX, OCTET OP, OCTET CLA, OCTET INS, MOT16 P1P2, int Lc, TPDU& T, int Le,
                  std::int32_t& STATUS);

bool EchangeISO(int CTX, OCTET CLA, OCTET INS, MOT16 P1P2, int Lc, const TPDU& T, int Le,
                TAdEnr& NODE, std::int32_t& STATUS);
