// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/unitaes.h"

#include <cstring>

namespace {

using std::uint32_t;

constexpr OCTET Xtime(OCTET a) {
    return static_cast<OCTET>((a << 1) ^ ((a & 0x80) != 0 ? 0x1B : 0x00));
}

// Shift-and-add product in GF(2^8): each set bit of b XORs in the current multiple of a, and a is
// doubled each step; for example Mul(0x57, 0x13) = 0x57 ^ 0xAE ^ 0x07 = 0xFE.
constexpr OCTET Mul(OCTET a, OCTET b) {
    OCTET r = 0;
    while (b != 0) {
        if ((b & 1) != 0) r ^= a;
        a = Xtime(a);
        b >>= 1;
    }
    return r;
}

// Rotates right by n; a shift by 32 is undefined, so n must stay within 1..31, which is why the
// table builder handles t == 0 without calling it.
constexpr uint32_t Rotd(uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

// Compile-time lookup tables. Te[0][x] packs the MixColumns column (2s, s, s, 3s) for s = S[x],
// and Td[0][x] packs (14, 9, 13, 11) times Si[x]. Te[t] and Td[t] are those words rotated right by
// t bytes, so a whole round takes sixteen lookups and XORs.
struct Tables {
    OCTET S[256]{};
    OCTET Si[256]{};
    uint32_t Te[4][256]{};
    uint32_t Td[4][256]{};

    constexpr Tables() {
        // S-box: multiplicative inverse in GF(2^8) (through powers of the generator 3)
        // followed by the affine map.
        OCTET puissance[255]{};
        // puissance[i] holds 3^i. Because 3 generates the 255 nonzero bytes, the loop sets every
        // logarithme entry except index 0.
        int logarithme[256]{};
        OCTET p = 1;
        for (int i = 0; i < 255; ++i) {
            puissance[i] = p;
            logarithme[p] = i;
            p = Mul(p, 3);
        }
        for (int x = 0; x < 256; ++x) {
            // The inverse of x is 3^(255 - log x); the modulo sends x = 1 (log 0) to puissance[0]
            // = 1 instead of index 255, out of range. Zero has no inverse and is mapped to 0, so
            // S[0] becomes 0x63.
            OCTET inv = x == 0 ? 0 : puissance[(255 - logarithme[x]) % 255];
            OCTET s = inv;
            // The affine map XORs inv with its left rotations by 1 to 4 bits, then with 0x63.
            for (int k = 1; k <= 4; ++k) {
                s ^= static_cast<OCTET>((inv << k) | (inv >> (8 - k)));
            }
            s ^= 0x63;
            S[x] = s;
            // Filling Si as the reverse lookup relies on S being a bijection, so every Si entry is
            // written exactly once.
            Si[s] = static_cast<OCTET>(x);
        }
        for (int x = 0; x < 256; ++x) {
            OCTET s = S[x];
            uint32_t e =
                (uint32_t{Mul(s, 2)} << 24) | (uint32_t{s} << 16) | (uint32_t{s} << 8) | Mul(s, 3);
            OCTET si = Si[x];
            uint32_t d = (uint32_t{Mul(si, 14)} << 24) | (uint32_t{Mul(si, 9)} << 16) |
                         (uint32_t{Mul(si, 13)} << 8) | Mul(si, 11);
            for (int t = 0; t < 4; ++t) {
                Te[t][x] = t == 0 ? e : Rotd(e, 8 * t);
                Td[t][x] = t == 0 ? d : Rotd(d, 8 * t);
            }
        }
    }
};

constexpr Tables T;

// Round constants are successive doublings with Xtime, so 0x80 is followed by 0x1B. The largest
// index reached is 7 (for 192-bit keys), so ten entries are enough.
constexpr OCTET RCON[10] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1B, 0x36};

// Big-endian: o[0] becomes the most significant byte; Range is its reverse.
inline uint32_t Mot(const OCTET* o) {
    return (uint32_t{o[0]} << 24) | (uint32_t{o[1]} << 16) | (uint32_t{o[2]} << 8) | o[3];
}

inline void Range(uint32_t x, OCTET* o) {
    o[0] = static_cast<OCTET>(x >> 24);
    o[1] = static_cast<OCTET>(x >> 16);
    o[2] = static_cast<OCTET>(x >> 8);
    o[3] = static_cast<OCTET>(x);
}

inline uint32_t SubMot(uint32_t x) {
    return (uint32_t{T.S[x >> 24]} << 24) | (uint32_t{T.S[(x >> 16) & 0xFF]} << 16) |
           (uint32_t{T.S[(x >> 8) & 0xFF]} << 8) | T.S[x & 0xFF];
}

// Byte n counted from the most significant end: B(x, 0) is bits 31..24.
inline OCTET B(uint32_t x, int n) {
    return static_cast<OCTET>(x >> (24 - 8 * n));
}

}  // namespace

// Expands nk = 4, 6 or 8 key words into 4 * (nr + 1) words (44, 52 or 60), with nr = nk + 6
// rounds. The array is cleared first, so a rejected size returns 0 with all keys at zero.
int AesPrepareChiffrement(AES_CLES& rk, const OCTET* cle, int bits) {
    rk.fill(0);
    if (bits != 128 && bits != 192 && bits != 256) return 0;
    const int nk = bits / 32;
    const int nr = nk + 6;
    for (int i = 0; i < nk; ++i) rk[static_cast<std::size_t>(i)] = Mot(cle + 4 * i);
    for (int i = nk; i < 4 * (nr + 1); ++i) {
        uint32_t t = rk[static_cast<std::size_t>(i - 1)];
        // The first word of each nk group is rotated left by one byte, substituted and XORed with
        // the round constant in its top byte. 256-bit keys also substitute the middle word of each
        // group (i % 8 == 4).
        if (i % nk == 0) {
            t = SubMot((t << 8) | (t >> 24)) ^ (uint32_t{RCON[i / nk - 1]} << 24);
        } else if (nk > 6 && i % nk == 4) {
            t = SubMot(t);
        }
        rk[static_cast<std::size_t>(i)] = rk[static_cast<std::size_t>(i - nk)] ^ t;
    }
    return nr;
}

int AesPrepareDechiffrement(AES_CLES& rk, const OCTET* cle, int bits) {
    AES_CLES e;
    const int nr = AesPrepareChiffrement(e, cle, bits);
    if (nr == 0) {
        rk.fill(0);
        return 0;
    }
    // Equivalent inverse cipher: round keys in reverse order, InvMixColumns on the inner ones.
    for (int r = 0; r <= nr; ++r) {
        for (int c = 0; c < 4; ++c) {
            uint32_t k = e[static_cast<std::size_t>(4 * (nr - r) + c)];
            if (r != 0 && r != nr) {
                // Applies InvMixColumns to an inner round key. Td already contains Si, so looking
                // up S of each byte first cancels it, leaving InvMixColumns of the key itself.
                // This lets decryption add the key after its own InvMixColumns step.
                k = T.Td[0][T.S[B(k, 0)]] ^ T.Td[1][T.S[B(k, 1)]] ^ T.Td[2][T.S[B(k, 2)]] ^
                    T.Td[3][T.S[B(k, 3)]];
            }
            rk[static_cast<std::size_t>(4 * r + c)] = k;
        }
    }
    // Overwrites the temporary encryption schedule before returning.
    e.fill(0);
    return nr;
}

// After the initial AddRoundKey, each of the nr - 1 full rounds does SubBytes, ShiftRows,
// MixColumns and AddRoundKey through Te. Output column i takes byte 0 of s_i, byte 1 of s_{i+1},
// and so on, which is the leftward ShiftRows.
void AesChiffreBloc(const AES_CLES& rk, int nr, const OCTET* entree, OCTET* sortie) {
    const uint32_t* k = rk.data();
    uint32_t s0 = Mot(entree) ^ k[0], s1 = Mot(entree + 4) ^ k[1];
    uint32_t s2 = Mot(entree + 8) ^ k[2], s3 = Mot(entree + 12) ^ k[3];
    for (int r = 1; r < nr; ++r) {
        k += 4;
        uint32_t t0 =
            T.Te[0][B(s0, 0)] ^ T.Te[1][B(s1, 1)] ^ T.Te[2][B(s2, 2)] ^ T.Te[3][B(s3, 3)] ^ k[0];
        uint32_t t1 =
            T.Te[0][B(s1, 0)] ^ T.Te[1][B(s2, 1)] ^ T.Te[2][B(s3, 2)] ^ T.Te[3][B(s0, 3)] ^ k[1];
        uint32_t t2 =
            T.Te[0][B(s2, 0)] ^ T.Te[1][B(s3, 1)] ^ T.Te[2][B(s0, 2)] ^ T.Te[3][B(s1, 3)] ^ k[2];
        uint32_t t3 =
            T.Te[0][B(s3, 0)] ^ T.Te[1][B(s0, 1)] ^ T.Te[2][B(s1, 2)] ^ T.Te[3][B(s2, 3)] ^ k[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    k += 4;
    // The final round has no MixColumns, so it uses plain S lookups with the same byte selection.
    auto Dernier = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t cle) {
        return ((uint32_t{T.S[B(a, 0)]} << 24) | (uint32_t{T.S[B(b, 1)]} << 16) |
                (uint32_t{T.S[B(c, 2)]} << 8) | T.S[B(d, 3)]) ^
               cle;
    };
    Range(Dernier(s0, s1, s2, s3, k[0]), sortie);
    Range(Dernier(s1, s2, s3, s0, k[1]), sortie + 4);
    Range(Dernier(s2, s3, s0, s1, k[2]), sortie + 8);
    Range(Dernier(s3, s0, s1, s2, k[3]), sortie + 12);
}

// Needs round keys from AesPrepareDechiffrement. The inverse ShiftRows goes right, so column i
// takes byte 1 from s_{i-1}: s3 feeds s0.
void AesDechiffreBloc(const AES_CLES& rk, int nr, const OCTET* entree, OCTET* sortie) {
    const uint32_t* k = rk.data();
    uint32_t s0 = Mot(entree) ^ k[0], s1 = Mot(entree + 4) ^ k[1];
    uint32_t s2 = Mot(entree + 8) ^ k[2], s3 = Mot(entree + 12) ^ k[3];
    for (int r = 1; r < nr; ++r) {
        k += 4;
        uint32_t t0 =
            T.Td[0][B(s0, 0)] ^ T.Td[1][B(s3, 1)] ^ T.Td[2][B(s2, 2)] ^ T.Td[3][B(s1, 3)] ^ k[0];
        uint32_t t1 =
            T.Td[0][B(s1, 0)] ^ T.Td[1][B(s0, 1)] ^ T.Td[2][B(s3, 2)] ^ T.Td[3][B(s2, 3)] ^ k[1];
        uint32_t t2 =
            T.Td[0][B(s2, 0)] ^ T.Td[1][B(s1, 1)] ^ T.Td[2][B(s0, 2)] ^ T.Td[3][B(s3, 3)] ^ k[2];
        uint32_t t3 =
            T.Td[0][B(s3, 0)] ^ T.Td[1][B(s2, 1)] ^ T.Td[2][B(s1, 2)] ^ T.Td[3][B(s0, 3)] ^ k[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    k += 4;
    // The last round uses Si without InvMixColumns. Its key is the untransformed first round key
    // of the encryption schedule.
    auto Dernier = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t cle) {
        return ((uint32_t{T.Si[B(a, 0)]} << 24) | (uint32_t{T.Si[B(b, 1)]} << 16) |
                (uint32_t{T.Si[B(c, 2)]} << 8) | T.Si[B(d, 3)]) ^
               cle;
    };
    Range(Dernier(s0, s3, s2, s1, k[0]), sortie);
    Range(Dernier(s1, s0, s3, s2, k[1]), sortie + 4);
    Range(Dernier(s2, s1, s0, s3, k[2]), sortie + 8);
    Range(Dernier(s3, s2, s1, s0, k[3]), sortie + 12);
}
