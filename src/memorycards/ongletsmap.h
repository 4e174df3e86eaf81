// SPDX-License-Identifier: GPL-3.0-or-later
// The tabs of the memory maps as rows of text, from a snapshot: what each grid shows, which
// tabs are visible, the manufacturer rows, the zones table and the rights table. Pure
// functions; the windows only lay the rows out.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "memorycards/lecturememoire.h"

// One 32-bit word of a zone grid.
struct LIGNE_MOT {
    std::string ADR;    // nibble address, 3 hex digits (4 on an M9 card)
    std::string BIN;    // four bytes in binary (eight nibbles on the counter grid)
    std::string HEXA;   // four bytes (eight nibbles) in hexadecimal
    std::string ASCII;  // four characters, "." below 0x20
    bool operator==(const LIGNE_MOT&) const = default;
};

// One row of the "Fabrication" tab: its label and its cells, each "caption: value".
struct LIGNE_FABRICATION {
    std::string ADR;
    std::vector<std::string> CELLULES;
};

struct ONGLETS_MAP {
    bool VALIDES = false;  // zone pointers usable
    // "Secrète"
    std::vector<LIGNE_MOT> EtatFab, Cle1B, Cle1A, JeuSecret, Cle2A, Cle2B;
    bool Cle1BAbsente = false;   // "Zone absente"
    bool JeuSecretVide = false;  // message 659
    // Zone grids and the dump.
    std::vector<LIGNE_MOT> ZA, ZC, ZT, ZL, Dump;
    bool OngletSecrete = true, OngletAcces = false, OngletConfidentielle = false,
         OngletTransaction = false, OngletLecture = false;
    std::string TitreConfidentielle;  // "Confidentielle", or message 630 / 629 on an M9
    std::string TitreTransaction;     // "Transaction", "Travail 1" on an M9
    std::vector<LIGNE_FABRICATION> Fabrication;
    std::string LegendeBits;  // B4B0 bit legend of row 9C0, M9 legend of the type word
    // Rights table: header row, then the confidential, transaction and free-reading zones;
    // DROITS holds the message number of each right (0 for the issuer key texts).
    std::vector<std::vector<std::string>> Protections;
    std::array<std::array<std::int32_t, 3>, 3> DROITS{};
    // Zones table: label, start, end, size.
    std::vector<std::vector<std::string>> Zones;
    unsigned TypeApplication = 0;
    bool BoutonAnalyse = false;  // application type 0x3FE5
};

// A grid of words [a, b); `nibbles` for the counter grid.
std::vector<LIGNE_MOT> LignesMots(const INSTANTANE_MEMOIRE& s, std::int32_t a, std::int32_t b,
                                  bool nibbles = false);

ONGLETS_MAP OngletsM4(const INSTANTANE_MEMOIRE& s);
ONGLETS_MAP OngletsM9(const INSTANTANE_MEMOIRE& s);
