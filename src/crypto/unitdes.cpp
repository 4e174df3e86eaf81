// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/unitdes.h"

#include <array>
#include <cstdint>

namespace {

using std::uint32_t;
using std::uint64_t;

// Bit numbers count from 1 at the most significant bit, as the standard writes them.
constexpr std::array<int, 64> IP = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                                    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                                    57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                                    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

// FP is the inverse of IP, so FP(IP(x)) = x.
constexpr std::array<int, 64> FP = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                                    38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                                    36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                                    34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};

// PC1 leaves out bits 8, 16, …, 64, the parity bits, and keeps 56.
constexpr std::array<int, 56> PC1 = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                     10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                     63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                     14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

constexpr std::array<int, 48> PC2 = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

constexpr std::array<int, 32> P = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                   2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

// The shifts add up to 28, so C and D come back to their starting value after the sixteenth round.
constexpr std::array<int, 16> DECALAGES = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// Each box is stored row-major: 4 rows of 16 columns.
constexpr OCTET SBOX[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11}};

// A bit permutation as lookup tables: the input (NIN bits) is cut into chunks of C bits,
// each chunk value gives the OR of the output bits it feeds.
template <int NIN, int NOUT, int C>
struct TablePermutation {
    // NIN / C tables of 2^C words: 8 × 256 for the 64-bit permutations, and 8 × 128 for PC2 with C
    // = 7.
    std::array<std::array<uint64_t, (1 << C)>, NIN / C> T{};

    constexpr explicit TablePermutation(const std::array<int, NOUT>& perm) {
        for (int c = 0; c < NIN / C; ++c) {
            for (int v = 0; v < (1 << C); ++v) {
                uint64_t r = 0;
                for (int j = 0; j < NOUT; ++j) {
                    // b is where source bit perm[j] sits inside chunk c. For example, IP[0] = 58
                    // with c = 7 gives b = 1, so v & 0x40 sets the top output bit.
                    int b = perm[static_cast<std::size_t>(j)] - 1 - c * C;
                    if (b >= 0 && b < C && (v & (1 << (C - 1 - b))) != 0) {
                        r |= uint64_t{1} << (NOUT - 1 - j);
                    }
                }
                T[static_cast<std::size_t>(c)][static_cast<std::size_t>(v)] = r;
            }
        }
    }

    // Reads the input right-aligned in its low NIN bits, one chunk at a time starting at the top,
    // and ORs the partial outputs. This works because each output bit comes from exactly one input
    // bit.
    constexpr uint64_t operator()(uint64_t x) const {
        uint64_t r = 0;
        for (int c = 0; c < NIN / C; ++c) {
            r |= T[static_cast<std::size_t>(c)]
                  [static_cast<std::size_t>((x >> (NIN - (c + 1) * C)) & ((1u << C) - 1))];
        }
        return r;
    }
};

// S-box i followed by the P permutation, for each 6-bit input.
struct TablesSP {
    std::array<std::array<uint32_t, 64>, 8> T{};

    constexpr TablesSP() {
        for (int i = 0; i < 8; ++i) {
            for (int v = 0; v < 64; ++v) {
                // The row comes from the outer bits of the 6-bit input and the column from the
                // middle four. For v = 33 (100001): row 3, column 0.
                int ligne = ((v >> 4) & 2) | (v & 1);
                int colonne = (v >> 1) & 0xF;
                // S-box i's four output bits are placed at positions 4i+1..4i+4 (counted from the
                // top) and then passed through P. Since P only moves bits, F can OR the eight
                // per-box results.
                uint32_t s = static_cast<uint32_t>(SBOX[i][ligne * 16 + colonne]) << (28 - 4 * i);
                uint32_t r = 0;
                for (int j = 0; j < 32; ++j) {
                    if ((s >> (32 - P[static_cast<std::size_t>(j)])) & 1) r |= 1u << (31 - j);
                }
                T[static_cast<std::size_t>(i)][static_cast<std::size_t>(v)] = r;
            }
        }
    }
};

constexpr TablePermutation<64, 64, 8> TAB_IP(IP);
constexpr TablePermutation<64, 64, 8> TAB_FP(FP);
constexpr TablePermutation<64, 56, 8> TAB_PC1(PC1);
constexpr TablePermutation<56, 48, 7> TAB_PC2(PC2);
constexpr TablesSP TAB_SP;

// The DES round function with the expansion done by rotations. In rd, bit 32 comes first, so group
// i is found at shift 26 - 4i. Group 7 needs bits 28..32 followed by bit 1, which are the low six
// bits of rg. Each group is XORed with its key value, then looked up in the combined S-box and P
// table.
inline uint32_t F(uint32_t r, const DES_TOUR& k) {
    const auto& sp = TAB_SP.T;
    uint32_t rd = (r >> 1) | (r << 31);  // bit 32 in front, as the expansion starts
    uint32_t rg = (r << 1) | (r >> 31);
    return sp[0][((rd >> 26) & 0x3F) ^ k.S[0]] | sp[1][((rd >> 22) & 0x3F) ^ k.S[1]] |
           sp[2][((rd >> 18) & 0x3F) ^ k.S[2]] | sp[3][((rd >> 14) & 0x3F) ^ k.S[3]] |
           sp[4][((rd >> 10) & 0x3F) ^ k.S[4]] | sp[5][((rd >> 6) & 0x3F) ^ k.S[5]] |
           sp[6][((rd >> 2) & 0x3F) ^ k.S[6]] | sp[7][(rg & 0x3F) ^ k.S[7]];
}

inline uint64_t Charge(const OCTET* o) {
    uint64_t x = 0;
    for (int i = 0; i < 8; ++i) x = (x << 8) | o[i];
    return x;
}

inline void Range(uint64_t x, OCTET* o) {
    for (int i = 7; i >= 0; --i) {
        o[i] = static_cast<OCTET>(x);
        x >>= 8;
    }
}

}  // namespace

void DES_OPEN() {}

void DES_CLOSE() {}

// PC1 gives 56 bits: C is the top 28 and D the low 28. Both halves are rotated left by the
// cumulative DECALAGES before PC2 picks 48 bits. Those are split into eight 6-bit values, where j
// = 0 takes bits 47..42.
void DES_GET_K(const OCTET* cle, DES_TOUR* k) {
    uint64_t cd = TAB_PC1(Charge(cle));
    uint32_t c = static_cast<uint32_t>(cd >> 28) & 0x0FFFFFFF;
    uint32_t d = static_cast<uint32_t>(cd) & 0x0FFFFFFF;
    for (int t = 0; t < 16; ++t) {
        int n = DECALAGES[static_cast<std::size_t>(t)];
        c = ((c << n) | (c >> (28 - n))) & 0x0FFFFFFF;
        d = ((d << n) | (d >> (28 - n))) & 0x0FFFFFFF;
        uint64_t k48 = TAB_PC2((static_cast<uint64_t>(c) << 28) | d);
        for (int j = 0; j < 8; ++j) k[t].S[j] = static_cast<OCTET>((k48 >> (42 - 6 * j)) & 0x3F);
    }
}

// Sixteen Feistel rounds: the new left half is the old right half, and the new right half is left
// ^ F(right, key). Mode 1 uses keys 0..15; any other mode uses them in reverse, which decrypts.
// Putting d in front undoes the last swap before FP.
void DES_EXEC(int mode, const DES_TOUR* k, const OCTET* entree, OCTET* sortie) {
    uint64_t x = TAB_IP(Charge(entree));
    uint32_t g = static_cast<uint32_t>(x >> 32);
    uint32_t d = static_cast<uint32_t>(x);
    for (int t = 0; t < 16; ++t) {
        uint32_t n = g ^ F(d, k[mode == 1 ? t : 15 - t]);
        g = d;
        d = n;
    }
    Range(TAB_FP((static_cast<uint64_t>(d) << 32) | g), sortie);
}
