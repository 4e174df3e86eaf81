// SPDX-License-Identifier: GPL-3.0-or-later
#include "memorycards/sha1.h"

#include <vector>

namespace {

// Left rotation by n bits; it is called only with 1, 5 and 30, which keeps both shifts below 32.
std::uint32_t Rot(std::uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

// Compresses one 64-byte block, read big-endian, into the five state words, adding the round
// result to h rather than replacing it, so blocks must be fed in order.
void Bloc(std::uint32_t h[5], const std::uint8_t* p) {
    std::uint32_t w[80];
    for (int i = 0; i < 16; ++i) {
        w[i] = std::uint32_t{p[4 * i]} << 24 | std::uint32_t{p[4 * i + 1]} << 16 |
               std::uint32_t{p[4 * i + 2]} << 8 | p[4 * i + 3];
    }
    // Expands the 16 message words to 80 with the one-bit rotation of the SHA-1 schedule.
    for (int i = 16; i < 80; ++i) w[i] = Rot(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
        std::uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d), k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d, k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d, k = 0xCA62C1D6;
        }
        const std::uint32_t t = Rot(a, 5) + f + e + k + w[i];
        e = d, d = c, c = Rot(b, 30), b = a, a = t;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
}

}  // namespace

EMPREINTE_SHA1 CalculeSHA1(std::span<const std::uint8_t> donnees) {
    std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    const std::size_t n = donnees.size();
    std::size_t i = 0;
    // Whole 64-byte blocks are hashed straight from the input; only the tail under 64 bytes is
    // copied.
    for (; i + 64 <= n; i += 64) Bloc(h, donnees.data() + i);
    // The tail, the 0x80 marker and the bit length, in one or two blocks.
    std::vector<std::uint8_t> fin(donnees.begin() + static_cast<std::ptrdiff_t>(i), donnees.end());
    fin.push_back(0x80);
    while (fin.size() % 64 != 56) fin.push_back(0);
    const std::uint64_t bits = static_cast<std::uint64_t>(n) * 8;
    for (int s = 56; s >= 0; s -= 8) fin.push_back(static_cast<std::uint8_t>(bits >> s));
    for (std::size_t j = 0; j < fin.size(); j += 64) Bloc(h, fin.data() + j);
    EMPREINTE_SHA1 r{};
    // Writes each state word big-endian: byte 5 is h[1] shifted right by 16.
    for (int j = 0; j < 20; ++j)
        r[static_cast<std::size_t>(j)] = static_cast<std::uint8_t>(h[j / 4] >> (24 - 8 * (j % 4)));
    return r;
}
