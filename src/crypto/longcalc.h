// SPDX-License-Identifier: GPL-3.0-or-later
// Unsigned integers of up to 9 600 bits for the RSA tools and the bank card checks.
//
// Word 0 of a TCALCUL holds the number of significant words n (0 for zero); words 1..n hold
// the value, least significant first. Every operation reads at most 300 words whatever
// word 0 says and gives a normalised result. Operations that can fail (a result that does
// not fit, a zero divisor, no inverse) answer false and set their result to zero.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "model/types.h"

inline constexpr int TCALCUL_MOTS = 300;
inline constexpr int TCALCUL_BITS = 32 * TCALCUL_MOTS;

struct TCALCUL {
    std::uint32_t W[TCALCUL_MOTS + 1]{};

    // The same record seen as bytes (little-endian machine: byte 4 is the low byte of word 1).
    OCTET* B() { return reinterpret_cast<OCTET*>(W); }
    const OCTET* B() const { return reinterpret_cast<const OCTET*>(W); }
};

// Polled by the long searches; true stops them (their result is then zero).
using TAbandon = std::function<bool()>;
// A cheap condition a prime search checks on each candidate before its primality tests.
using TCritere = std::function<bool(const TCALCUL&)>;

// Small values and conversions.
void Zero(TCALCUL& a);
void DepuisEntier(std::uint64_t v, TCALCUL& a);
bool EstZero(const TCALCUL& a);
bool EstImpair(const TCALCUL& a);
// Decimal digits, or hexadecimal digits after "#"; false for anything else or too large.
bool LitNombre(std::string_view texte, TCALCUL& a);
// 32-bit words from the most significant, eight upper-case digits each ("00000000" for zero).
std::string VersHex(const TCALCUL& a);
std::string VersDecimal(const TCALCUL& a);
// Clears the record so that no secret outlives it.
void Effacer(TCALCUL& a);

// Comparisons: by length, then word by word from the most significant.
bool Inferieur(const TCALCUL& a, const TCALCUL& b);
bool Superieur(const TCALCUL& a, const TCALCUL& b);
bool Egal(const TCALCUL& a, const TCALCUL& b);

// r := a - b; false (r := 0) when a < b.
bool Soustraire(const TCALCUL& a, const TCALCUL& b, TCALCUL& r);
// r := a + b; false (r := 0) beyond 300 words.
bool Additionner(const TCALCUL& a, const TCALCUL& b, TCALCUL& r);
// r := a * b; false (r := 0) beyond 300 words.
bool Multiplier(const TCALCUL& a, const TCALCUL& b, TCALCUL& r);
// a := a mod b and q := a div b; false for b = 0 (a unchanged, q := 0).
bool Diviser(TCALCUL& a, const TCALCUL& b, TCALCUL& q);
// r := x^e mod m; false for m = 0.
bool ExpoModulaire(const TCALCUL& x, const TCALCUL& e, const TCALCUL& m, TCALCUL& r);
// Number of significant bits.
int NombreDeBits(const TCALCUL& a);
// Shifts by n bits; false (a := 0) when a left shift would not fit.
bool DecalerGauche(TCALCUL& a, int n);
void DecalerDroite(TCALCUL& a, int n);
// r := gcd(a, b) by repeated remainders; gcd(0, 0) = 0.
void Pgcd(const TCALCUL& a, const TCALCUL& b, TCALCUL& r);
// r := a^-1 mod m; false (r := 0) when gcd(a, m) is not 1 or m = 0.
bool InverseModulaire(const TCALCUL& a, const TCALCUL& m, TCALCUL& r);
// Jacobi symbol (a / n): -1, 0 or 1; 0 for an even or zero n.
int Jacobi(const TCALCUL& a, const TCALCUL& n);

// Random pool. EtatAleatoire: 0 never seeded, 1 seeded from the system, 2 by the caller.
// SemerAleatoire takes words 1..n of the seed (n at most 255) and clears them.
void SemerAleatoire(TCALCUL& graine);
int EtatAleatoire();
// Clears the pool and marks it as never seeded (shutdown).
void OublierAleatoire();
// A number of exactly k bits (bit k-1 set), k from 1 to 9 600; zero for k < 1.
void Aleatoire(int k, TCALCUL& r);
// A random number from 0 to n - 1 (0 for n < 2).
std::uint32_t AleatoireBorne(std::uint32_t n);

// Primality.
bool DivisionsEssai(const TCALCUL& n);
bool SolovayStrassen(const TCALCUL& n, int tours);
bool Lehmann(const TCALCUL& n, int tours);
bool RabinMiller(const TCALCUL& n, int tours);
// A prime of k bits (k at least 2) passing trial division and the tests whose counts are
// not 0 (Rabin-Miller 10 when all are 0). False and p := 0 when abandoned or k < 2.
bool GenererPremier(int k, int toursSS, int toursL, int toursRM, TCALCUL& p,
                    const TAbandon& abandon = {});
// A strong prime of k bits (k at least 256, else false and p := 0). With a criterion, only
// candidates meeting it are tested, and the search gives up (false) after a few fresh starts.
bool GenererPremierFort(int k, int toursSS, int toursL, int toursRM, TCALCUL& p,
                        const TAbandon& abandon = {}, const TCritere& critere = {});
// True when a and b, aligned on their most significant bit, differ within their first 100
// bits (a number shorter than 100 bits is padded with zeros on the right).
bool Difference100Bits(const TCALCUL& a, const TCALCUL& b);

// Cheap pre-filter of prime searches: false when n is divisible by an odd prime below 2 048
// other than itself; with `sur`, also when (n - 1) / 2 is.
bool CribleRapide(const TCALCUL& n, bool sur = false);
