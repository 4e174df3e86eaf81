// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the whole memory of an M4/B4B0 or M9 card into a snapshot, and capturing a
// snapshot to a simulation file. A map shows and captures the snapshot taken when it
// opened: a later power-up, card change or forget never changes it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "memorycards/memoire.h"
#include "model/statuts.h"
#include "model/types.h"

struct INSTANTANE_MEMOIRE {
    TYP_CARTE CARTE = XXX;        // M4, B4B0 or M9
    std::vector<OCTET> TRANSTAB;  // 1281 bytes (M4) or 8429 (M9)
    std::vector<bool> LU;         // one flag per memory byte read
    OCTET MCE = 0, MCF = 0, MCH = 0;
    std::int32_t FIN = FIN_M4;       // nibbles of the card: 2560, or the end address E
    std::int32_t PLUS_BAS = FIN_M4;  // lowest nibble address read; words below are unknown
    std::string NomCarte;
    bool SIMULE = false;  // taken from the simulation file
    POINTEURS P;          // decoded with the map's validity rule

    bool EstM9() const { return CARTE == TYP_CARTE::M9; }
    MEMOIRE_CARTE Vue() const;
    // Memory byte k, 0xFF outside the buffer.
    OCTET Octet(std::int32_t k) const;
    // Byte k has been read (always for a simulated card).
    bool Lu(std::int32_t k) const;
};

// The map's pointer validity: ADL <= end of the readable zones, ADS >= 528 and
// ADL >= ADT >= ADC >= ADM >= AD2 >= ADS.
bool PointeursMapValides(const POINTEURS& p, std::int32_t finZones);
// Decodes the pointers of the snapshot into P (AD1 528 on M4; from E - 30 on M9).
void DecodePointeurs(INSTANTANE_MEMOIRE& s);

// The holder code: nullopt when the person cancels.
using FournisseurPIN = std::function<std::optional<std::string>()>;

// The key 2 presentation of a typed code: 4 decimal digits, else nullopt (message 141).
std::optional<std::uint32_t> EncodePIN(const std::string& saisie);
// Failures counted by the card from SW2: 3 means blocked.
int EchecsPresentation(OCTET sw2);

// How the memory is obtained: from the simulation file of a simulated context, or through
// the card exchange (a real card, or a simulated one driven as a real card).
enum class SOURCE_MEMOIRE { AUTO, CARTE };

// Reads the memory of context CTX. The snapshot keeps what could be read; the return is 0,
// or the number of the message that was shown. Holds the interpreter lock throughout, and
// fills the context's memory record as well.
std::int32_t LectureMemoireM4(int CTX, const FournisseurPIN& pin, INSTANTANE_MEMOIRE& s,
                              SOURCE_MEMOIRE source = SOURCE_MEMOIRE::AUTO);
std::int32_t LectureMemoireM9(int CTX, INSTANTANE_MEMOIRE& s,
                              SOURCE_MEMOIRE source = SOURCE_MEMOIRE::AUTO);

// Writes the snapshot as a whole simulation image at `chemin` (temporary file and rename).
// 0, or ST_MAP_ECRITURE.
std::int32_t CaptureInstantane(const INSTANTANE_MEMOIRE& s, const std::string& chemin);
// The image bytes a capture writes.
std::vector<OCTET> ImageInstantane(const INSTANTANE_MEMOIRE& s);
