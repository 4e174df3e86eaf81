// SPDX-License-Identifier: GPL-3.0-or-later
// Word-array arithmetic under LONGCALC, shared by its source files only.
#pragma once

#include <cstdint>
#include <vector>

#include "crypto/longcalc.h"

namespace lc {

using u32 = std::uint32_t;
using u64 = std::uint64_t;
using u128 = unsigned __int128;

// Significant words of a record (word 0 capped at 300, leading zero words dropped).
int Lg(const TCALCUL& a);
int Norm(const u32* a, int n);
int Cmp(const u32* a, int na, const u32* b, int nb);
// Copies n words into r (normalised); false (r := 0) beyond 300 words. `a` may be r.W + 1.
bool Poser(TCALCUL& r, const u32* a, int n);
// r[0 .. na + nb) := a * b; r must not overlap a or b.
void Mul(const u32* a, int na, const u32* b, int nb, u32* r);
// q := u div v (m - n + 1 words, or 1 when m < n), r := u mod v (n words); v[n - 1] != 0.
// Either output may be null.
void DivMod(const u32* u, int m, const u32* v, int n, u32* q, u32* r);

// Montgomery arithmetic modulo an odd number, on 64-bit limbs.
class Montgomery {
  public:
    Montgomery(const u32* m, int nm);
    // resultat := x^e mod m, in L limbs.
    void Expo(const u32* x, int nx, const u32* e, int ne, std::vector<u64>& resultat);
    void Expo(const TCALCUL& x, const TCALCUL& e, TCALCUL& r);
    std::vector<u64> VersLimbes(const u32* a, int na) const;

  private:
    void Mul(u64* r, const u64* a, const u64* b);
    void Carre(u64* r, const u64* a);
    void Redc(u64* r);

    int L = 0;
    std::vector<u64> n;
    u64 n0 = 0;
    std::vector<u64> r2;
    std::vector<u64> un;
    std::vector<u64> t;
};

void DepuisLimbes(const std::vector<u64>& l, TCALCUL& r);

}  // namespace lc
