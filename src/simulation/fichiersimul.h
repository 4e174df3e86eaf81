// SPDX-License-Identifier: GPL-3.0-or-later
// Simulation files (.SIM): the M4, M9 and ISO image formats, read and written byte by byte.
// Multi-byte integers are little-endian. A simulated card keeps no state in memory: each
// exchange loads its file, acts and writes it back through a temporary file and a rename.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "model/types.h"

inline constexpr const char* FILTRE_SIMUL = "Simul (*.SIM)|*.SIM";

inline constexpr std::size_t TAILLE_IMAGE_M4 = 1328;
inline constexpr std::size_t TAILLE_IMAGE_M9 = 8484;
inline constexpr std::size_t TAILLE_ENTETE_ISO = 16;
inline constexpr std::uint32_t MAX_DONNEES_ISO = 32767;

struct IMAGE_M4 {
    OCTET TYPE = M4;  // 2 (M4) or 6 (B4B0)
    OCTET MODELE = 0;
    std::array<OCTET, 1281> MEMOIRE{};  // offset 2; the last byte is never addressed
    OCTET SOUS_TENSION = 0;
    OCTET MUET = 0;
    OCTET CLE_OK = 0;
    OCTET ACCES = 0;
    OCTET PRESENTATION = 0;  // 0, 10, 20 or 30
    OCTET RESULTAT_DISPO = 0;
    std::array<OCTET, 3> RESERVE1{};
    std::array<std::uint32_t, 8> RESULTAT{};
    OCTET SW2 = 0;
    OCTET SW1 = 0;
    std::array<OCTET, 2> RESERVE2{};
};

struct IMAGE_M9 {
    OCTET TYPE = M9;
    OCTET MODELE = 0;
    std::array<OCTET, 8429> MEMOIRE{};  // offset 2
    OCTET SOUS_TENSION = 0;
    OCTET MUET = 0;
    OCTET CLE_OK = 0;
    OCTET ACCES = 0;
    OCTET RESERVE1 = 0;
    std::uint32_t PRESENTATION = 0;
    OCTET RESULTAT_DISPO = 0;
    std::array<OCTET, 3> RESERVE2{};
    std::array<std::uint32_t, 8> RESULTAT{};
    std::uint32_t ADFIN = 0;  // end address, in nibbles
    OCTET APRES_RESET = 0;
    OCTET SW1 = 0;
    OCTET SW2 = 0;
    OCTET RESERVE3 = 0;
};

struct ENTETE_ISO {
    OCTET TYPE = ISO78164;  // 8 to 12
    std::array<OCTET, 3> RESERVE1{};
    std::uint32_t N = 0;  // size of the data area
    OCTET RESERVE2 = 0;
    OCTET SOUS_TENSION = 0;
    OCTET RESERVE3 = 0;  // cleared at every power-up
    OCTET SW2 = 0;
    OCTET SW1 = 0;
    std::array<OCTET, 3> RESERVE4{};
};

// Whole file contents; false when the file cannot be opened or read.
bool LireFichierOctets(const std::string& chemin, std::vector<OCTET>& octets);
// Writes the bytes to a temporary file of the same folder, then renames it over `chemin`.
bool EcrireFichierAtomique(const std::string& chemin, const std::vector<OCTET>& octets);

// Decoders take the first bytes of a file (false when it is too short); encoders write the
// image over the first bytes of `octets`, growing it when needed and keeping what follows.
bool DecodeImageM4(const std::vector<OCTET>& octets, IMAGE_M4& image);
void EncodeImageM4(const IMAGE_M4& image, std::vector<OCTET>& octets);
bool DecodeImageM9(const std::vector<OCTET>& octets, IMAGE_M9& image);
void EncodeImageM9(const IMAGE_M9& image, std::vector<OCTET>& octets);
// False when the header is short, N is above 32767 or the data area is incomplete.
bool DecodeEnteteISO(const std::vector<OCTET>& octets, ENTETE_ISO& entete);
void EncodeEnteteISO(const ENTETE_ISO& entete, std::vector<OCTET>& octets);

// Held by every simulated exchange, editor save and capture for the time of one load-act-save
// cycle, so that the UI and macro threads never interleave on a file.
std::mutex& VerrouSimulation();

// Fill the context's PCONTEXTE_M4 / PCONTEXTE_M9 from its file (NOMSIMUL); the file is not
// written. False when the context has no such record or the file is not a whole image of
// that kind.
bool ImporterSimulM4(int CTX);
bool ImporterSimulM9(int CTX);

// Capture of the memory read from a real card into a new image at `chemin` (created or
// replaced whole). STATUS 0, or 15 when nothing could be written.
void CaptureSimulM4(int CTX, const std::string& chemin, std::int32_t& STATUS);
void CaptureSimulM9(int CTX, const std::string& chemin, std::int32_t& STATUS);
