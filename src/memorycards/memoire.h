// SPDX-License-Identifier: GPL-3.0-or-later
// The memory of the M4/B4B0 and M9 bank cards and the rules that the card derives from it:
// nibbles and bytes, zone pointers, status byte, presentation counter, key areas, what may be
// read or written, word check codes. Shared by the simulated cards, the memory maps, the
// editors and the bank card analysis; it reads bytes and decides, it never writes a file.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "model/types.h"

// Memory of an M4 card: nibbles 0 to 2559, the manufacturer zone from 2496.
inline constexpr std::int32_t FIN_M4 = 2560;
inline constexpr std::int32_t ZONE_FABRICANT_M4 = 2496;
// Start of the key 1 area, fixed on both families.
inline constexpr std::int32_t AD1_FIXE = 528;
// Counter zone and key of a card without zones (status bit S6 = 0).
inline constexpr std::int32_t COMPTEUR_DEFAUT = 512;
inline constexpr std::int32_t CLE_DEFAUT = 520;
inline constexpr std::int32_t LONGUEUR_CLE_DEFAUT = 4;
inline constexpr std::int32_t LONGUEUR_CLE_1A = 8;
// A computation key block: six words.
inline constexpr std::int32_t TAILLE_BLOC_CALCUL = 48;
// M9 end addresses that fit: the manufacturer zone (86 nibbles below the end) lies above the
// key 1 area, and the memory of an M9 image (8429 bytes) holds the card.
inline constexpr std::int32_t FIN_M9_MIN = AD1_FIXE + 88;
inline constexpr std::int32_t FIN_M9_MAX = 16856;

// Bits of the status byte S.
inline constexpr OCTET S7_LU = 0x80;  // key 2B in force
inline constexpr OCTET S6_LC = 0x40;  // personalised: the zone pointers are used
inline constexpr OCTET S5_LF = 0x20;  // manufactured
inline constexpr OCTET S4_IV = 0x10;  // invalidated
inline constexpr OCTET S3 = 0x08;     // transaction zone writes need a validation
inline constexpr OCTET S2 = 0x04;     // transaction zone reads need access
inline constexpr OCTET S1 = 0x02;
inline constexpr OCTET S0 = 0x01;

// Status bits of SW2.
inline constexpr OCTET SW2_REGLE = 0x04;        // refused by the card's rules, card not mute
inline constexpr OCTET SW2_INTROUVABLE = 0x08;  // a search found nothing
inline constexpr OCTET SW2_GARDES = 0x0D;       // bits a recomputation keeps

// Presentation kinds.
inline constexpr int PRES_AUCUNE = 0;
inline constexpr int PRES_CLE_1A = 10;
inline constexpr int PRES_CLE_2 = 20;
inline constexpr int PRES_CLE_1B = 30;

// A card memory: memory byte 0 first, nibble a in byte a div 2 (high nibble when a is even).
// FIN is the number of nibbles of the card (2560 for M4, the end address E for M9).
struct MEMOIRE_CARTE {
    std::span<const OCTET> octets;
    std::int32_t FIN = FIN_M4;
    bool M9 = false;
};

MEMOIRE_CARTE MemoireM4(std::span<const OCTET> octets);
MEMOIRE_CARTE MemoireM9(std::span<const OCTET> octets, std::int32_t fin);
// An M9 end address the card can work with (even, FIN_M9_MIN to FIN_M9_MAX).
bool FinM9Valide(std::uint32_t fin);

// N(a): 0xF (erased) outside the card's memory.
int Nibble(const MEMOIRE_CARTE& m, std::int32_t a);
// B(a) = N(a) high, N(a + 1) low.
OCTET OctetEn(const MEMOIRE_CARTE& m, std::int32_t a);

// Programming: clears the given bits of N(a) (writes only turn ones into zeros). Nothing
// outside the buffer.
void ProgrammeNibble(std::span<OCTET> octets, std::int32_t a, int bits);
// Memory bytes from byte k on := memory AND data (bytes beyond the buffer are dropped).
void EcritEt(std::span<OCTET> octets, std::int32_t k, std::span<const OCTET> donnees);

// Zone pointers (nibble addresses of words) and whether the card can work with them.
struct POINTEURS {
    std::int32_t ADL = 0, ADT = 0, ADC = 0, ADM = 0, AD2 = 0, ADS = 0, AD1 = AD1_FIXE;
    bool VALIDES = false;
};
POINTEURS LitPointeurs(const MEMOIRE_CARTE& m);

// The status byte S (last byte of the answer to reset).
OCTET OctetEtat(const MEMOIRE_CARTE& m);
// The memory byte written by the lock order (1278 on M4, (E - 4) div 2 on M9).
std::int32_t OctetVerrou(const MEMOIRE_CARTE& m);
// New value of the lock byte: only bits 7 to 3 can be programmed.
OCTET NouveauVerrou(OCTET actuel, OCTET donnee);

// Access rules. `acces` is the card's access-granted state.
bool Lisible(const MEMOIRE_CARTE& m, std::int32_t A, std::int32_t n, bool acces);
enum class ECRITURE { NON, AVEC_VALIDATION, SANS_VALIDATION };
// `effacement`: the erase order's test, which also admits the confidential zone (M4).
ECRITURE Ecriture(const MEMOIRE_CARTE& m, std::int32_t A, bool effacement = false);
// Kind of presentation a word's control nibble calls for; PRES_AUCUNE once validated.
int PresentationAttendue(int nibbleControle);

// Key areas. LONGUEUR in bytes; negative when the pointers leave no room for the key.
enum class CLE { C1A, C1B, C2A, C2B, DEFAUT };
struct ZONE_CLE {
    std::int32_t DEBUT = 0;
    std::int32_t LONGUEUR = -1;
};
ZONE_CLE ZoneCle(const MEMOIRE_CARTE& m, CLE cle);
// The key 2 in force: the default key, 2B or 2A.
CLE CleDeux(const MEMOIRE_CARTE& m);
// n data bytes against the key at `debut`; every comparison succeeds on an invalidated card.
bool CompareCle(const MEMOIRE_CARTE& m, std::int32_t debut, const OCTET* donnees, std::int32_t n);

// Presentation counter.
struct COMPTEUR {
    std::int32_t BAS = 0, HAUT = 0;  // zone [BAS, HAUT)
    std::int32_t POS = 0;            // highest programmed nibble, or BAS
    int N = 0xF;                     // N(POS)
    bool INVALIDE = false, PLEIN = false, EN_ATTENTE = false;
};
COMPTEUR LitCompteur(const MEMOIRE_CARTE& m);
// What a validation programs in the counter: bits BITS of nibble ADRESSE, or nothing
// (ADRESSE < 0). `succes` is the key match, `presentation` the presentation kind.
struct PROGRAMMATION {
    std::int32_t ADRESSE = -1;
    int BITS = 0;
};
PROGRAMMATION MajCompteur(const MEMOIRE_CARTE& m, bool succes, int presentation);
// SW2 recomputed from the counter, keeping the bits of SW2_GARDES.
OCTET StatutsSW2(const MEMOIRE_CARTE& m, OCTET sw2);

// The two DES keys of the computation key block at `base`: each from 16 nibbles, the
// control nibble of each word skipped.
void ClesBlocCalcul(const MEMOIRE_CARTE& m, std::int32_t base, OCTET K1[8], OCTET K2[8]);

// Erase rights of the M4 zones (manufacturer nibbles 2500 to 2502).
struct DROIT_EFFACEMENT {
    bool ACTIF = false;
    int DROIT = 0;  // 3 free, 2 key 2, 1 key 1A, 0 key 1B
};
DROIT_EFFACEMENT DroitEffacementTransactions(const MEMOIRE_CARTE& m);
DROIT_EFFACEMENT DroitEffacementConfidentielle(const MEMOIRE_CARTE& m);
// The presentation kind an erase right asks for.
int PresentationDuDroit(int droit);

// M9: the identity answer of the card after a reset (end address, zones, B(E - 36)).
std::array<OCTET, 8> IdentiteM9(const MEMOIRE_CARTE& m);

// Check codes of the bank card words: the 5-bit code of a value, and the two ways of placing
// it in a 4-byte word (one code for bits 29-5; one for each 16-bit half).
std::uint32_t CodeControle(std::uint32_t x);
void CalculeCCR1(std::uint8_t* quatreOctets);
void CalculeCCR2(std::uint8_t* quatreOctets);
