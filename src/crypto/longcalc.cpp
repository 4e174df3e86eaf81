// SPDX-License-Identifier: GPL-3.0-or-later
// Arithmetic of LONGCALC. The value operations work on raw word arrays so that no record is
// copied on the hot paths; the modular exponentiation of odd moduli (every RSA and primality
// use) runs in Montgomery form on 64-bit limbs.
#include "crypto/longcalc.h"

#include <string.h>

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

#include "crypto/longcalc_brut.h"

namespace lc {

// W[0] holds the word count and W[1..] the little-endian words. A count above TCALCUL_MOTS is
// clamped, then high zero words are dropped, so the true length comes back even when the stored
// count is not normalized.
int Lg(const TCALCUL& a) {
    int n =
        a.W[0] > static_cast<std::uint32_t>(TCALCUL_MOTS) ? TCALCUL_MOTS : static_cast<int>(a.W[0]);
    while (n > 0 && a.W[n] == 0) --n;
    return n;
}

// Trims high zero words of a 0-based word array; a zero value gives 0.
int Norm(const u32* a, int n) {
    while (n > 0 && a[n - 1] == 0) --n;
    return n;
}

// Lengths are compared before words, so both counts must already be trimmed by Norm or Lg, or a
// value with a zero high word would compare as larger.
int Cmp(const u32* a, int na, const u32* b, int nb) {
    if (na != nb) return na < nb ? -1 : 1;
    for (int i = na - 1; i >= 0; --i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

// Stores a as a normalized record. When a already is r.W + 1, as for results computed in place,
// the copy is skipped. More than TCALCUL_MOTS significant words clears r and returns false.
bool Poser(TCALCUL& r, const u32* a, int n) {
    n = Norm(a, n);
    if (n > TCALCUL_MOTS) {
        Zero(r);
        return false;
    }
    if (r.W + 1 != a) std::copy(a, a + n, r.W + 1);
    r.W[0] = static_cast<u32>(n);
    return true;
}

// Schoolbook product: r must hold na + nb words and must not overlap a or b, since it is cleared
// first. Each step fits 64 bits: (2^32-1)^2 + 2(2^32-1) = 2^64-1.
void Mul(const u32* a, int na, const u32* b, int nb, u32* r) {
    std::fill(r, r + na + nb, 0u);
    for (int i = 0; i < na; ++i) {
        u64 c = 0;
        const u64 ai = a[i];
        for (int j = 0; j < nb; ++j) {
            u64 t = ai * b[j] + r[i + j] + c;
            r[i + j] = static_cast<u32>(t);
            c = t >> 32;
        }
        r[i + nb] = static_cast<u32>(c);
    }
}

// q needs m - n + 1 words and r needs n words; either may be null to skip it. When m < n only q[0]
// is set and r is u padded with zeros.
void DivMod(const u32* u, int m, const u32* v, int n, u32* q, u32* r) {
    // Knuth's algorithm D; v[n - 1] != 0.
    if (m < n) {
        if (q != nullptr) q[0] = 0;
        if (r != nullptr) {
            std::copy(u, u + m, r);
            std::fill(r + m, r + n, 0u);
        }
        return;
    }
    // Single-word divisor: short division from the top word; the running remainder k stays below
    // v[0], so (k << 32) | u[j] fits 64 bits.
    if (n == 1) {
        u64 k = 0;
        for (int j = m - 1; j >= 0; --j) {
            u64 x = (k << 32) | u[j];
            if (q != nullptr) q[j] = static_cast<u32>(x / v[0]);
            k = x % v[0];
        }
        if (r != nullptr) r[0] = static_cast<u32>(k);
        return;
    }
    // s shifts the divisor until its top bit is set, which keeps each estimated digit at most two
    // too large. The operands are widened to 64 bits, so the shift by 32 - s stays defined when s
    // is 0 and simply yields zero.
    const int s = std::countl_zero(v[n - 1]);
    // Stack buffers for the sizes LONGCALC meets (up to R^2 of the largest modulus).
    std::array<u32, 4 * TCALCUL_MOTS + 8> pileU;
    std::array<u32, TCALCUL_MOTS + 4> pileV;
    std::vector<u32> tasU, tasV;
    u32* un = pileU.data();
    u32* vn = pileV.data();
    // Operands longer than the stack buffers fall back to heap vectors.
    if (m + 1 > static_cast<int>(pileU.size())) {
        tasU.resize(static_cast<std::size_t>(m) + 1);
        un = tasU.data();
    }
    if (n > static_cast<int>(pileV.size())) {
        tasV.resize(static_cast<std::size_t>(n));
        vn = tasV.data();
    }
    for (int i = n - 1; i > 0; --i) {
        vn[i] = static_cast<u32>((static_cast<u64>(v[i]) << s) |
                                 (static_cast<u64>(v[i - 1]) >> (32 - s)));
    }
    vn[0] = v[0] << s;
    // un takes one word more than u to keep the bits shifted out of the top word.
    un[m] = static_cast<u32>(static_cast<u64>(u[m - 1]) >> (32 - s));
    for (int i = m - 1; i > 0; --i) {
        un[i] = static_cast<u32>((static_cast<u64>(u[i]) << s) |
                                 (static_cast<u64>(u[i - 1]) >> (32 - s)));
    }
    un[0] = u[0] << s;
    constexpr u64 B = u64{1} << 32;
    // Each quotient digit is estimated from the top two remainder words divided by the top divisor
    // word.
    for (int j = m - n; j >= 0; --j) {
        u64 num = (static_cast<u64>(un[j + n]) << 32) | un[j + n - 1];
        u64 qhat = num / vn[n - 1];
        u64 rhat = num % vn[n - 1];
        // The test against the second divisor word removes most overestimates; once rhat reaches B
        // the test can no longer hold, and leaving the loop also keeps rhat << 32 within 64 bits.
        while (qhat >= B || qhat * vn[n - 2] > ((rhat << 32) | un[j + n - 2])) {
            --qhat;
            rhat += vn[n - 1];
            if (rhat >= B) break;
        }
        // Subtracts qhat times vn from un[j..j+n]; k is the signed borrow, and t >> 32 is -1
        // exactly when the word went negative.
        std::int64_t k = 0, t;
        for (int i = 0; i < n; ++i) {
            u64 p = qhat * vn[i];
            t = static_cast<std::int64_t>(un[i + j]) - k -
                static_cast<std::int64_t>(p & 0xFFFFFFFFu);
            un[i + j] = static_cast<u32>(t);
            k = static_cast<std::int64_t>(p >> 32) - (t >> 32);
        }
        t = static_cast<std::int64_t>(un[j + n]) - k;
        un[j + n] = static_cast<u32>(t);
        // A negative top word means qhat was still one too large: vn is added back once and the
        // carry out of the top word is dropped, since it cancels the earlier borrow.
        if (t < 0) {
            --qhat;
            u64 c = 0;
            for (int i = 0; i < n; ++i) {
                u64 x = static_cast<u64>(un[i + j]) + vn[i] + c;
                un[i + j] = static_cast<u32>(x);
                c = x >> 32;
            }
            un[j + n] += static_cast<u32>(c);
        }
        if (q != nullptr) q[j] = static_cast<u32>(qhat);
    }
    // The low n words of un hold the remainder still shifted left by s; shifting back undoes the
    // normalization.
    if (r != nullptr) {
        for (int i = 0; i < n; ++i) {
            r[i] = static_cast<u32>((static_cast<u64>(un[i]) >> s) |
                                    (static_cast<u64>(un[i + 1]) << (32 - s)));
        }
    }
}

// ---- Montgomery form on 64-bit limbs ----

Montgomery::Montgomery(const u32* m, int nm) {
    // Packs pairs of 32-bit words into 64-bit limbs: nm = 5 gives L = 3.
    L = (nm + 1) / 2;
    n.assign(static_cast<std::size_t>(L), 0);
    for (int i = 0; i < nm; ++i) n[i / 2] |= static_cast<u64>(m[i]) << (32 * (i % 2));
    // Newton iteration for the inverse of n[0] modulo 2^64: correct bits go 3, 6, 12, 24, 48, 96
    // over the five steps. n0 is minus that inverse, as Redc needs, and exists only for an odd
    // modulus.
    u64 inv = n[0];  // right to 3 bits for an odd n[0]; each step doubles them
    for (int i = 0; i < 5; ++i) inv *= 2 - n[0] * inv;
    n0 = 0 - inv;
    // t holds the double-width product plus one spare limb.
    t.assign(2 * static_cast<std::size_t>(L) + 1, 0);
    // R^2 mod n, with R = 2^(64 L).
    std::vector<u32> num(4 * static_cast<std::size_t>(L) + 1, 0),
        reste(static_cast<std::size_t>(nm));
    // num is 2^(32*4L) = 2^(128L), that is R^2, so the remainder is R^2 mod n.
    num.back() = 1;
    DivMod(num.data(), static_cast<int>(num.size()), m, nm, nullptr, reste.data());
    r2 = VersLimbes(reste.data(), nm);
    // un is the plain value 1: a Montgomery product by it removes one factor R.
    un.assign(static_cast<std::size_t>(L), 0);
    un[0] = 1;
}

// Words beyond L limbs are dropped, so the input must already be below the modulus.
std::vector<u64> Montgomery::VersLimbes(const u32* a, int na) const {
    std::vector<u64> r(static_cast<std::size_t>(L), 0);
    for (int i = 0; i < na && i / 2 < L; ++i) r[i / 2] |= static_cast<u64>(a[i]) << (32 * (i % 2));
    return r;
}

// Montgomery reduction of t: each pass picks m so that limb t[i] becomes zero, adding m * n *
// 2^(64i). After L passes the upper half h, with the carry bit extra, holds t / R, which stays
// below 2n, so one conditional subtraction gives a result below n.
void Montgomery::Redc(u64* r) {
    u64 extra = 0;
    for (int i = 0; i < L; ++i) {
        const u64 m = t[i] * n0;
        u64 c = 0;
        for (int j = 0; j < L; ++j) {
            u128 x = static_cast<u128>(m) * n[j] + t[i + j] + c;
            t[i + j] = static_cast<u64>(x);
            c = static_cast<u64>(x >> 64);
        }
        u128 s = static_cast<u128>(t[i + L]) + c + extra;
        t[i + L] = static_cast<u64>(s);
        extra = static_cast<u64>(s >> 64);
    }
    const u64* h = t.data() + L;
    // Subtracts when the carry bit is set or h is at least n; h equal to n gives zero.
    bool soustraire = extra != 0;
    if (!soustraire) {
        soustraire = true;
        for (int i = L - 1; i >= 0; --i) {
            if (h[i] != n[i]) {
                soustraire = h[i] > n[i];
                break;
            }
        }
    }
    if (soustraire) {
        u64 emprunt = 0;
        for (int i = 0; i < L; ++i) {
            // With extra set the difference wraps modulo 2^(64L), which drops that bit exactly.
            u128 d = static_cast<u128>(h[i]) - n[i] - emprunt;
            r[i] = static_cast<u64>(d);
            emprunt = static_cast<u64>(d >> 64) & 1;
        }
    } else {
        std::copy(h, h + L, r);
    }
}

// Gives a * b * R^-1 mod n. The product is built in t before r is written, so r may be a or b.
void Montgomery::Mul(u64* r, const u64* a, const u64* b) {
    std::fill(t.begin(), t.end(), 0);
    for (int i = 0; i < L; ++i) {
        u64 c = 0;
        const u64 ai = a[i];
        for (int j = 0; j < L; ++j) {
            u128 x = static_cast<u128>(ai) * b[j] + t[i + j] + c;
            t[i + j] = static_cast<u64>(x);
            c = static_cast<u64>(x >> 64);
        }
        t[i + L] = c;
    }
    Redc(r);
}

// Each cross product is computed once and the sum is doubled by a one-bit shift, then the squares
// on the diagonal are added; this takes about half the multiplications of Mul. The cross sum is
// below a^2 / 2, so doubling it fits in 2L limbs.
void Montgomery::Carre(u64* r, const u64* a) {
    std::fill(t.begin(), t.end(), 0);
    for (int i = 0; i < L; ++i) {
        u64 c = 0;
        const u64 ai = a[i];
        for (int j = i + 1; j < L; ++j) {
            u128 x = static_cast<u128>(ai) * a[j] + t[i + j] + c;
            t[i + j] = static_cast<u64>(x);
            c = static_cast<u64>(x >> 64);
        }
        t[i + L] = c;
    }
    u64 haut = 0;
    for (int i = 0; i < 2 * L; ++i) {
        u64 v = t[i];
        t[i] = (v << 1) | haut;
        haut = v >> 63;
    }
    u64 c = 0;
    for (int i = 0; i < L; ++i) {
        u128 x = static_cast<u128>(a[i]) * a[i];
        u128 s = static_cast<u128>(t[2 * i]) + static_cast<u64>(x) + c;
        t[2 * i] = static_cast<u64>(s);
        s = static_cast<u128>(t[2 * i + 1]) + static_cast<u64>(x >> 64) + static_cast<u64>(s >> 64);
        t[2 * i + 1] = static_cast<u64>(s);
        c = static_cast<u64>(s >> 64);
    }
    Redc(r);
}

// Sliding-window exponentiation in Montgomery form; bits is the bit length of e, for example ne =
// 2 with e[1] = 5 gives 32 + 3 = 35.
void Montgomery::Expo(const u32* x, int nx, const u32* e, int ne, std::vector<u64>& resultat) {
    resultat.assign(static_cast<std::size_t>(L), 0);
    int bits = ne == 0 ? 0 : 32 * (ne - 1) + (32 - std::countl_zero(e[ne - 1]));
    auto Bit = [e](int i) { return (e[i / 32] >> (i % 32)) & 1u; };
    // x reduced modulo n, then into Montgomery form.
    std::vector<u32> m32(2 * static_cast<std::size_t>(L));
    // The modulus is rebuilt as 32-bit words for DivMod, since only limbs are kept.
    for (int i = 0; i < 2 * L; ++i) m32[i] = static_cast<u32>(n[i / 2] >> (32 * (i % 2)));
    int nm = Norm(m32.data(), 2 * L);
    std::vector<u32> xr(static_cast<std::size_t>(nm), 0);
    // The base is reduced first because VersLimbes and Mul require a value below n.
    if (Cmp(x, nx, m32.data(), nm) >= 0) {
        DivMod(x, nx, m32.data(), nm, nullptr, xr.data());
    } else {
        std::copy(x, x + nx, xr.begin());
    }
    std::vector<u64> xm = VersLimbes(xr.data(), nm);
    // The product with R^2, divided by R in Redc, turns x into x * R mod n.
    Mul(xm.data(), xm.data(), r2.data());
    // A zero exponent gives 1 reduced modulo n: the first product gives R mod n and the second
    // leaves Montgomery form.
    if (bits == 0) {
        Mul(resultat.data(), r2.data(), un.data());  // R mod n, i.e. 1 in Montgomery form
        Mul(resultat.data(), resultat.data(), un.data());
        return;
    }
    // The window width grows with the exponent: a 2048-bit exponent uses w = 6 and 32 odd powers,
    // while up to 23 bits w = 1 gives plain square and multiply.
    const int w = bits > 671 ? 6 : bits > 239 ? 5 : bits > 79 ? 4 : bits > 23 ? 3 : 1;
    // Odd powers x, x^3, ..., x^(2^w - 1).
    std::vector<std::vector<u64>> table(static_cast<std::size_t>(1) << (w - 1));
    table[0] = xm;
    // Each odd power is the previous one times x^2.
    if (table.size() > 1) {
        std::vector<u64> x2(static_cast<std::size_t>(L));
        Carre(x2.data(), xm.data());
        for (std::size_t i = 1; i < table.size(); ++i) {
            table[i].resize(static_cast<std::size_t>(L));
            Mul(table[i].data(), table[i - 1].data(), x2.data());
        }
    }
    // acc is the caller's vector itself, so the result needs no final copy.
    std::vector<u64>& acc = resultat;
    bool commence = false;
    int i = bits - 1;
    while (i >= 0) {
        // A zero bit squares the accumulator, but only after the first window has filled it.
        if (Bit(i) == 0) {
            if (commence) Carre(acc.data(), acc.data());
            --i;
            continue;
        }
        // The window takes at most w bits down from the set bit i, then l rises until it ends on a
        // set bit, so valeur is odd and table[valeur / 2] holds x^valeur. Example: w = 4 and bits
        // 1010 give l one higher, valeur 101b = 5, table[2] = x^5.
        int l = std::max(i - w + 1, 0);
        while (Bit(l) == 0) ++l;
        unsigned valeur = 0;
        for (int k = i; k >= l; --k) valeur = (valeur << 1) | Bit(k);
        if (commence) {
            // One squaring per bit of the window shifts the accumulated exponent left before the
            // odd power is multiplied in.
            for (int k = i; k >= l; --k) Carre(acc.data(), acc.data());
            Mul(acc.data(), acc.data(), table[valeur / 2].data());
        } else {
            // The first window copies its power instead of squaring and multiplying a 1.
            acc = table[valeur / 2];
            commence = true;
        }
        i = l - 1;
    }
    // A product with plain 1 removes the last factor R, leaving the ordinary residue.
    Mul(acc.data(), acc.data(), un.data());
    // The table and the converted base hold powers of x, so they are cleared before their memory
    // is released.
    for (auto& v : table) std::fill(v.begin(), v.end(), 0);
    std::fill(xm.begin(), xm.end(), 0);
}

void Montgomery::Expo(const TCALCUL& x, const TCALCUL& e, TCALCUL& r) {
    std::vector<u64> res;
    Expo(x.W + 1, Lg(x), e.W + 1, Lg(e), res);
    DepuisLimbes(res, r);
}

// Each limb becomes two words, clamped to TCALCUL_MOTS, and the record is then normalized in
// place.
void DepuisLimbes(const std::vector<u64>& l, TCALCUL& r) {
    int n = std::min(static_cast<int>(l.size()) * 2, TCALCUL_MOTS);
    for (int i = 0; i < n; ++i)
        r.W[1 + i] = static_cast<u32>(l[static_cast<std::size_t>(i / 2)] >> (32 * (i % 2)));
    Poser(r, r.W + 1, n);
}

}  // namespace lc

using namespace lc;

// ---- Small values and conversions ----

void Zero(TCALCUL& a) {
    // Only the count is cleared; the words keep their old contents.
    a.W[0] = 0;
}

// v = 5 gives count 1; v = 2^32 gives W[1] = 0, W[2] = 1 and count 2.
void DepuisEntier(std::uint64_t v, TCALCUL& a) {
    a.W[1] = static_cast<u32>(v);
    a.W[2] = static_cast<u32>(v >> 32);
    a.W[0] = a.W[2] != 0 ? 2 : a.W[1] != 0 ? 1 : 0;
}

bool EstZero(const TCALCUL& a) {
    return Lg(a) == 0;
}

// The length check matters because W[1] may still hold a word after Zero.
bool EstImpair(const TCALCUL& a) {
    return Lg(a) > 0 && (a.W[1] & 1) != 0;
}

void Effacer(TCALCUL& a) {
    explicit_bzero(a.W, sizeof a.W);
}

// Blanks and tabs are trimmed at both ends, and a trailing carriage return too; a leading '#'
// selects hexadecimal. Each digit updates the words as w = w * base + digit: "#1F" gives 1, then 1
// * 16 + 15 = 31.
bool LitNombre(std::string_view texte, TCALCUL& a) {
    while (!texte.empty() && (texte.front() == ' ' || texte.front() == '\t'))
        texte.remove_prefix(1);
    while (!texte.empty() &&
           (texte.back() == ' ' || texte.back() == '\t' || texte.back() == '\r')) {
        texte.remove_suffix(1);
    }
    Zero(a);
    bool hexa = !texte.empty() && texte.front() == '#';
    if (hexa) texte.remove_prefix(1);
    // An empty text or a lone '#' fails, leaving a zero value.
    if (texte.empty()) return false;
    std::array<u32, TCALCUL_MOTS + 1> w{};
    int n = 0;
    for (char c : texte) {
        unsigned chiffre;
        if (c >= '0' && c <= '9') {
            chiffre = static_cast<unsigned>(c - '0');
        } else if (hexa && c >= 'A' && c <= 'F') {
            chiffre = static_cast<unsigned>(c - 'A' + 10);
        } else if (hexa && c >= 'a' && c <= 'f') {
            chiffre = static_cast<unsigned>(c - 'a' + 10);
        } else {
            return false;
        }
        u64 c64 = chiffre;
        const u64 base = hexa ? 16 : 10;
        for (int i = 0; i < n; ++i) {
            u64 t = w[i] * base + c64;
            w[i] = static_cast<u32>(t);
            c64 = t >> 32;
        }
        // A carry out of the top word opens a new word; past TCALCUL_MOTS words the number fails.
        if (c64 != 0) {
            if (n == TCALCUL_MOTS) return false;
            w[n++] = static_cast<u32>(c64);
        }
    }
    return Poser(a, w.data(), n);
}

// Eight digits per word from the top, so leading zeros of the top word stay and the length is a
// multiple of 8: 255 gives "000000FF", zero "00000000".
std::string VersHex(const TCALCUL& a) {
    static constexpr char CHIFFRES[] = "0123456789ABCDEF";
    int n = Lg(a);
    if (n == 0) return "00000000";
    std::string s;
    s.reserve(static_cast<std::size_t>(8 * n));
    for (int i = n; i >= 1; --i) {
        for (int d = 28; d >= 0; d -= 4) s += CHIFFRES[(a.W[i] >> d) & 0xF];
    }
    return s;
}

// Repeated division by 10^9 collects base-10^9 chunks, lowest first; every chunk below the top is
// padded to nine digits, so 10^9 gives chunks 0 and 1, hence "1000000000".
std::string VersDecimal(const TCALCUL& a) {
    int n = Lg(a);
    if (n == 0) return "0";
    std::vector<u32> w(a.W + 1, a.W + 1 + n);
    std::vector<u32> morceaux;
    while (n > 0) {
        u64 k = 0;
        for (int j = n - 1; j >= 0; --j) {
            u64 x = (k << 32) | w[j];
            w[j] = static_cast<u32>(x / 1000000000u);
            k = x % 1000000000u;
        }
        morceaux.push_back(static_cast<u32>(k));
        n = Norm(w.data(), n);
    }
    std::string s = std::to_string(morceaux.back());
    for (auto it = morceaux.rbegin() + 1; it != morceaux.rend(); ++it) {
        std::string m = std::to_string(*it);
        s += std::string(9 - m.size(), '0') + m;
    }
    return s;
}

// ---- Comparisons and the four operations ----

bool Inferieur(const TCALCUL& a, const TCALCUL& b) {
    return Cmp(a.W + 1, Lg(a), b.W + 1, Lg(b)) < 0;
}

bool Superieur(const TCALCUL& a, const TCALCUL& b) {
    return Cmp(a.W + 1, Lg(a), b.W + 1, Lg(b)) > 0;
}

bool Egal(const TCALCUL& a, const TCALCUL& b) {
    return Cmp(a.W + 1, Lg(a), b.W + 1, Lg(b)) == 0;
}

// a below b gives zero and false. Bit 32 of the wrapped difference is the borrow. Each word is
// read before it is written, so r may be a or b.
bool Soustraire(const TCALCUL& a, const TCALCUL& b, TCALCUL& r) {
    const int na = Lg(a), nb = Lg(b);
    if (Cmp(a.W + 1, na, b.W + 1, nb) < 0) {
        Zero(r);
        return false;
    }
    u64 emprunt = 0;
    for (int i = 1; i <= na; ++i) {
        u64 d = static_cast<u64>(a.W[i]) - (i <= nb ? b.W[i] : 0u) - emprunt;
        r.W[i] = static_cast<u32>(d);
        emprunt = (d >> 32) & 1;
    }
    return Poser(r, r.W + 1, na);
}

// A carry out of TCALCUL_MOTS words fails with a zero result; otherwise the carry becomes a top
// word of 1.
bool Additionner(const TCALCUL& a, const TCALCUL& b, TCALCUL& r) {
    const int na = Lg(a), nb = Lg(b);
    const int n = std::max(na, nb);
    u64 c = 0;
    for (int i = 1; i <= n; ++i) {
        u64 s = static_cast<u64>(i <= na ? a.W[i] : 0u) + (i <= nb ? b.W[i] : 0u) + c;
        r.W[i] = static_cast<u32>(s);
        c = s >> 32;
    }
    if (c != 0) {
        if (n == TCALCUL_MOTS) {
            Zero(r);
            return false;
        }
        r.W[n + 1] = 1;
        r.W[0] = static_cast<u32>(n + 1);
        return true;
    }
    return Poser(r, r.W + 1, n);
}

// A product of na- and nb-word values has at most na + nb words; one word over TCALCUL_MOTS is
// still tried, and Poser rejects it only if that word is not zero.
bool Multiplier(const TCALCUL& a, const TCALCUL& b, TCALCUL& r) {
    const int na = Lg(a), nb = Lg(b);
    if (na == 0 || nb == 0) {
        Zero(r);
        return true;
    }
    if (na + nb > TCALCUL_MOTS + 1) {
        Zero(r);
        return false;
    }
    std::array<u32, 2 * TCALCUL_MOTS + 2> p;
    Mul(a.W + 1, na, b.W + 1, nb, p.data());
    return Poser(r, p.data(), na + nb);
}

// a is replaced by the remainder and q gets the quotient; a zero divisor returns false with q
// cleared and a untouched.
bool Diviser(TCALCUL& a, const TCALCUL& b, TCALCUL& q) {
    const int na = Lg(a), nb = Lg(b);
    if (nb == 0) {
        Zero(q);
        return false;
    }
    std::array<u32, TCALCUL_MOTS + 1> quotient{}, reste{};
    DivMod(a.W + 1, na, b.W + 1, nb, quotient.data(), reste.data());
    const int nq = na >= nb ? na - nb + 1 : 1;
    Poser(a, reste.data(), nb);
    Poser(q, quotient.data(), nq);
    return true;
}

// Example: W[0] = 2 and W[2] = 1 give 32 + 1 = 33 bits.
int NombreDeBits(const TCALCUL& a) {
    int n = Lg(a);
    return n == 0 ? 0 : 32 * (n - 1) + (32 - std::countl_zero(a.W[n]));
}

// A zero value or a count n of zero or less only refreshes the word count. Words are written from
// the top down, and each source index is at most its destination, so the shift runs in place; with
// b = 0 the 64-bit shift by 32 yields zero.
bool DecalerGauche(TCALCUL& a, int n) {
    int na = Lg(a);
    if (na == 0 || n <= 0) {
        a.W[0] = static_cast<u32>(na);
        return true;
    }
    if (NombreDeBits(a) + n > TCALCUL_BITS) {
        Zero(a);
        return false;
    }
    const int mots = n / 32, b = n % 32;
    int nr = na + mots + 1;
    if (nr > TCALCUL_MOTS) nr = TCALCUL_MOTS;
    for (int i = nr; i >= 1; --i) {
        int s = i - mots;  // source word
        u64 haut = (s >= 1 && s <= na) ? a.W[s] : 0;
        u64 bas = (s - 1 >= 1 && s - 1 <= na) ? a.W[s - 1] : 0;
        a.W[i] = static_cast<u32>((haut << b) | (bas >> (32 - b)));
    }
    return Poser(a, a.W + 1, nr);
}

// Words are written upward and each source index is at least its destination, so the shift runs in
// place; shifting out every word gives zero.
void DecalerDroite(TCALCUL& a, int n) {
    int na = Lg(a);
    if (n <= 0) {
        a.W[0] = static_cast<u32>(na);
        return;
    }
    const int mots = n / 32, b = n % 32;
    if (mots >= na) {
        Zero(a);
        return;
    }
    for (int i = 1; i <= na - mots; ++i) {
        u64 bas = a.W[i + mots];
        u64 haut = i + mots + 1 <= na ? a.W[i + mots + 1] : 0;
        a.W[i] = static_cast<u32>((bas >> b) | (haut << (32 - b)));
    }
    Poser(a, a.W + 1, na - mots);
}

// ---- Modular exponentiation ----

bool ExpoModulaire(const TCALCUL& x, const TCALCUL& e, const TCALCUL& m, TCALCUL& r) {
    // A zero modulus fails; a modulus of 1 gives 0. Odd moduli use Montgomery form.
    const int nm = Lg(m);
    if (nm == 0) {
        Zero(r);
        return false;
    }
    if (nm == 1 && m.W[1] == 1) {
        Zero(r);
        return true;
    }
    if ((m.W[1] & 1) != 0) {
        Montgomery mont(m.W + 1, nm);
        mont.Expo(x, e, r);
        return true;
    }
    // Even modulus: plain left-to-right method, reducing by division.
    std::array<u32, 2 * TCALCUL_MOTS + 2> p;
    std::vector<u32> acc(static_cast<std::size_t>(nm), 0), base(static_cast<std::size_t>(nm), 0);
    int nx = Lg(x);
    // The base is reduced once; a base shorter than m is copied and padded by DivMod.
    DivMod(x.W + 1, nx, m.W + 1, nm, nullptr, base.data());
    acc[0] = 1;
    const int ne = Lg(e);
    // Square and multiply over all 32 * ne bits, the leading zeros of the top word included; those
    // steps only square 1.
    for (int i = ne; i >= 1; --i) {
        for (int b = 31; b >= 0; --b) {
            Mul(acc.data(), nm, acc.data(), nm, p.data());
            DivMod(p.data(), 2 * nm, m.W + 1, nm, nullptr, acc.data());
            if ((e.W[i] >> b) & 1) {
                Mul(acc.data(), nm, base.data(), nm, p.data());
                DivMod(p.data(), 2 * nm, m.W + 1, nm, nullptr, acc.data());
            }
        }
    }
    return Poser(r, acc.data(), nm);
}

// ---- Greatest common divisor, inverse, Jacobi ----

void Pgcd(const TCALCUL& a, const TCALCUL& b, TCALCUL& r) {
    // Euclid with three rotating buffers: gcd(12, 18) goes (12, 18), (18, 12), (12, 6), (6, 0),
    // giving 6. A zero b returns a, and zero and zero give zero.
    std::array<u32, 3 * TCALCUL_MOTS> tampon{};
    u32* x = tampon.data();
    u32* y = x + TCALCUL_MOTS;
    u32* z = y + TCALCUL_MOTS;
    int nx = Lg(a), ny = Lg(b);
    std::copy(a.W + 1, a.W + 1 + nx, x);
    std::copy(b.W + 1, b.W + 1 + ny, y);
    while (ny != 0) {
        DivMod(x, nx, y, ny, nullptr, z);
        int nz = Norm(z, ny);
        std::swap(x, y);
        std::swap(y, z);
        nx = ny;
        ny = nz;
    }
    Poser(r, x, nx);
}

bool InverseModulaire(const TCALCUL& a, const TCALCUL& m, TCALCUL& r) {
    const int nm = Lg(m);
    if (nm == 0) {
        Zero(r);
        return false;
    }
    // Extended Euclid keeping only the size of the coefficients of a: their signs alternate,
    // so |s(i+1)| = |s(i-1)| + q(i) |s(i)|, with three buffers taken in turn.
    std::array<u32, 3 * TCALCUL_MOTS> tampon{};
    std::array<u32, TCALCUL_MOTS> q{};
    u32* r0 = tampon.data();
    u32* r1 = r0 + TCALCUL_MOTS;
    u32* reste = r1 + TCALCUL_MOTS;
    std::array<std::array<u32, TCALCUL_MOTS + 1>, 3> s{};
    std::array<int, 3> ns{0, 1, 0};
    std::array<u32, 2 * TCALCUL_MOTS + 2> p;
    std::copy(m.W + 1, m.W + 1 + nm, r0);
    int n0 = nm;
    // a is reduced modulo m first; r0 = m pairs with coefficient 0 and r1 with 1.
    DivMod(a.W + 1, Lg(a), m.W + 1, nm, nullptr, r1);
    int n1 = Norm(r1, nm);
    s[1][0] = 1;
    int i = 1;
    while (n1 != 0) {
        DivMod(r0, n0, r1, n1, q.data(), reste);
        int nq = Norm(q.data(), n0 >= n1 ? n0 - n1 + 1 : 1);
        auto& sc = s[static_cast<std::size_t>(i % 3)];
        auto& sp = s[static_cast<std::size_t>((i + 2) % 3)];
        auto& sn = s[static_cast<std::size_t>((i + 1) % 3)];
        int nsc = ns[static_cast<std::size_t>(i % 3)],
            nsp = ns[static_cast<std::size_t>((i + 2) % 3)];
        int nsn = 0;
        // The next coefficient size is q times the current one plus the previous one.
        if (nq != 0 && nsc != 0) {
            Mul(q.data(), nq, sc.data(), nsc, p.data());
            nsn = Norm(p.data(), nq + nsc);
        }
        if (nsn > TCALCUL_MOTS) nsn = TCALCUL_MOTS;  // cannot happen: |s| stays below m
        u64 c = 0;
        int nmax = std::max(nsn, nsp);
        for (int k = 0; k < nmax; ++k) {
            u64 t = static_cast<u64>(k < nsn ? p[k] : 0u) + (k < nsp ? sp[k] : 0u) + c;
            sn[k] = static_cast<u32>(t);
            c = t >> 32;
        }
        if (c != 0 && nmax < TCALCUL_MOTS) sn[nmax++] = static_cast<u32>(c);
        ns[static_cast<std::size_t>((i + 1) % 3)] = Norm(sn.data(), nmax);
        // The remainder buffers rotate so that no copy is needed.
        u32* libre = r0;
        r0 = r1;
        r1 = reste;
        reste = libre;
        n0 = n1;
        n1 = Norm(r1, n0);
        ++i;
    }
    // r0 is the gcd; its coefficient is s(i - 1).
    if (!(n0 == 1 && r0[0] == 1)) {
        Zero(r);
        return false;
    }
    // With s(1) = +1 the sign of s(k) is plus for odd k and minus for even k, so an even k gives m
    // - |s|. Example: a = 3, m = 7 gives q 2 then 3, s(2) = 2 and k = 2, so the result is 7 - 2 =
    // 5, and 3 * 5 = 15 = 1 mod 7.
    const int k = i - 1;
    auto& sk = s[static_cast<std::size_t>(k % 3)];
    int nsk = ns[static_cast<std::size_t>(k % 3)];
    if (k % 2 == 0 && nsk != 0) {
        // Negative coefficient: m - |s|.
        u64 emprunt = 0;
        for (int j = 0; j < nm; ++j) {
            u64 d = static_cast<u64>(m.W[1 + j]) - (j < nsk ? sk[j] : 0u) - emprunt;
            sk[j] = static_cast<u32>(d);
            emprunt = (d >> 32) & 1;
        }
        nsk = nm;
    }
    bool ok = Poser(r, sk.data(), nsk);
    // The coefficient buffers are cleared before returning.
    for (auto& b : s) explicit_bzero(b.data(), sizeof(u32) * b.size());
    return ok;
}

// An even or zero n gives 0. a is reduced modulo n, then factors of two are removed, reciprocity
// swaps the pair, and the pair is reduced until x is zero; y ending at 1 gives t, any other y
// means a common factor and 0. Example: (2/7) removes one two with 7 = 7 mod 8, swaps to 7 and 1,
// and returns +1.
int Jacobi(const TCALCUL& a, const TCALCUL& n) {
    const int nn = Lg(n);
    if (nn == 0 || (n.W[1] & 1) == 0) return 0;
    std::array<u32, 3 * TCALCUL_MOTS> tampon{};
    u32* x = tampon.data();
    u32* y = x + TCALCUL_MOTS;
    u32* z = y + TCALCUL_MOTS;
    int ny = nn;
    std::copy(n.W + 1, n.W + 1 + nn, y);
    DivMod(a.W + 1, Lg(a), y, ny, nullptr, x);
    int nx = Norm(x, ny);
    int t = 1;
    while (nx != 0) {
        // Factors of two: (2/y) is -1 when y is 3 or 5 modulo 8.
        int zeros = 0;
        // x is not zero here, so a nonzero word exists: whole zero words count 32 each, then the
        // trailing zeros of the first nonzero word.
        for (int i = 0; i < nx && x[i] == 0; ++i) zeros += 32;
        zeros += std::countr_zero(x[zeros / 32]);
        if (zeros != 0) {
            const int mots = zeros / 32, b = zeros % 32;
            for (int i = 0; i < nx - mots; ++i) {
                u64 bas = x[i + mots];
                u64 haut = i + mots + 1 < nx ? x[i + mots + 1] : 0;
                x[i] = static_cast<u32>((bas >> b) | (haut << (32 - b)));
            }
            nx = Norm(x, nx - mots);
            u32 r8 = y[0] & 7;
            // Only an odd count of twos can change the sign, since each factor of two contributes
            // the same sign.
            if ((zeros & 1) != 0 && (r8 == 3 || r8 == 5)) t = -t;
        }
        // Reciprocity: exchange, with a sign change when both are 3 modulo 4.
        std::swap(x, y);
        std::swap(nx, ny);
        if ((x[0] & 3) == 3 && (y[0] & 3) == 3) t = -t;
        DivMod(x, nx, y, ny, nullptr, z);
        std::swap(x, z);
        nx = Norm(x, ny);
    }
    return (ny == 1 && y[0] == 1) ? t : 0;
}
