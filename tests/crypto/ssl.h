// SPDX-License-Identifier: GPL-3.0-or-later
// OpenSSL as the independent reference of the crypto tests.
#pragma once

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/bn.h>
#include <openssl/err.h>

#include <memory>
#include <random>
#include <vector>

#include "crypto/longcalc.h"

// Lets BN own a BIGNUM and release it with BN_free at scope exit.
struct LibereBN {
    void operator()(BIGNUM* b) const { BN_free(b); }
};
using BN = std::unique_ptr<BIGNUM, LibereBN>;

inline BN NouveauBN() {
    return BN(BN_new());
}

// W[0] is the word count and W[1..n] are the words from least significant; each word becomes four
// little-endian bytes, so {1, 0x01020304} gives 04 03 02 01 00, and the extra zero byte keeps the
// buffer non-empty when n is 0.
inline BN VersBN(const TCALCUL& a) {
    int n = static_cast<int>(a.W[0]);
    std::vector<unsigned char> o(4 * static_cast<std::size_t>(n) + 1, 0);
    for (int i = 0; i < n; ++i) {
        for (int b = 0; b < 4; ++b)
            o[4 * static_cast<std::size_t>(i) + b] =
                static_cast<unsigned char>(a.W[1 + i] >> (8 * b));
    }
    return BN(BN_lebin2bn(o.data(), static_cast<int>(o.size()), nullptr));
}

inline TCALCUL DepuisBN(const BIGNUM* b) {
    TCALCUL a;
    int octets = BN_num_bytes(b);
    int mots = (octets + 3) / 4;
    std::vector<unsigned char> o(4 * static_cast<std::size_t>(mots), 0);
    BN_bn2lebinpad(b, o.data(), static_cast<int>(o.size()));
    for (int i = 0; i < mots; ++i) {
        a.W[1 + i] = o[4 * i] | (o[4 * i + 1] << 8) | (o[4 * i + 2] << 16) |
                     (static_cast<std::uint32_t>(o[4 * i + 3]) << 24);
    }
    a.W[0] = static_cast<std::uint32_t>(mots);
    return a;
}

// A normalised number of exactly `bits` bits (0 for zero), with a shape drawn among
// random words, long runs of ones and long runs of zeros, which exercise the carries.
inline TCALCUL NombreAuHasard(std::mt19937_64& g, int bits) {
    TCALCUL a;
    if (bits <= 0) return a;
    int n = (bits + 31) / 32;
    int forme = static_cast<int>(g() % 4);
    // Shape 1 sets every word to all ones, shape 2 keeps about one lower word in eight, and shape
    // 3 turns about a third of the words into all ones or zero.
    for (int i = 1; i <= n; ++i) {
        std::uint32_t w = static_cast<std::uint32_t>(g());
        if (forme == 1) w = 0xFFFFFFFFu;
        if (forme == 2 && i < n) w = (g() % 8 == 0) ? w : 0;
        if (forme == 3 && g() % 3 == 0) w = (g() % 2) ? 0xFFFFFFFFu : 0;
        a.W[i] = w;
    }
    // For bits = 33, n = 2: W[2] is masked down to bit 0, which is then set, leaving W[2] = 1.
    int haut = bits % 32;
    if (haut != 0) a.W[n] &= (1u << haut) - 1;
    a.W[n] |= 1u << ((bits - 1) % 32);
    a.W[0] = static_cast<std::uint32_t>(n);
    return a;
}

inline bool EgalBN(const TCALCUL& a, const BIGNUM* b) {
    // W[0] must also be minimal, so a result with a leading zero word fails.
    BN x = VersBN(a);
    return BN_cmp(x.get(), b) == 0 &&
           a.W[0] == static_cast<std::uint32_t>((BN_num_bits(b) + 31) / 32);
}
