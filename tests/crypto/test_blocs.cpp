// SPDX-License-Identifier: GPL-3.0-or-later
// DES and AES single blocks: published vectors and OpenSSL on random blocks.
#include <gtest/gtest.h>

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/aes.h>
#include <openssl/des.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "crypto/blocs.h"
#include "crypto/unitaes.h"
#include "crypto/unitdes.h"

namespace {

// Reads two hex digits per byte; a final odd digit is dropped.
std::vector<OCTET> Octets(const std::string& hex) {
    std::vector<OCTET> o;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        o.push_back(static_cast<OCTET>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return o;
}

struct VecteurDes {
    // Hex strings for the key, the plaintext and the expected ciphertext.
    const char *cle, *clair, *chiffre;
};

// FIPS 46-3 worked example and the NIST SP 800-17 known-answer tables (variable plaintext,
// variable key, permutation and substitution tests).
constexpr VecteurDes VECTEURS_DES[] = {
    {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
    {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
    {"0101010101010101", "4000000000000000", "DD7F121CA5015619"},
    {"0101010101010101", "2000000000000000", "2E8653104F3834EA"},
    {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
    {"4001010101010101", "0000000000000000", "0EEC1487DD8C26D5"},
    {"1046913489980131", "0000000000000000", "88D55E54F54C97B4"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
    // Parity bits are ignored: the same key with every low bit flipped.
    {"123457799BBCDFF0", "0123456789ABCDEF", "85E813540F0AB405"},
};

// Each vector is checked both ways, encrypting the plaintext and decrypting the ciphertext back,
// between the DES_OPEN and DES_CLOSE calls.
TEST(Des, VecteursPubliesDansLesDeuxSens) {
    DES_OPEN();
    for (const auto& v : VECTEURS_DES) {
        auto cle = Octets(v.cle), clair = Octets(v.clair), chiffre = Octets(v.chiffre);
        OCTET sortie[8];
        DesBloc(cle.data(), clair.data(), sortie, true);
        EXPECT_EQ(std::vector<OCTET>(sortie, sortie + 8), chiffre) << v.cle << " " << v.clair;
        DesBloc(cle.data(), chiffre.data(), sortie, false);
        EXPECT_EQ(std::vector<OCTET>(sortie, sortie + 8), clair) << v.cle << " " << v.chiffre;
    }
    DES_CLOSE();
}

TEST(Des, CommeOpenSSLSurDesBlocsAuHasard) {
    // The fixed seed lets a failing case number be replayed.
    std::mt19937_64 g(11);
    for (int cas = 0; cas < 3000; ++cas) {
        DES_cblock cle, clair;
        for (int i = 0; i < 8; ++i) {
            cle[i] = static_cast<OCTET>(g());
            clair[i] = static_cast<OCTET>(g());
        }
        DES_key_schedule ks;
        // The unchecked setter takes any parity, so the 8 random bytes are used as drawn by both
        // OpenSSL and DES_GET_K.
        DES_set_key_unchecked(&cle, &ks);
        DES_cblock attendu;
        // Even cases encrypt and odd ones decrypt, through the round keys built by DES_GET_K and
        // run by DES_EXEC.
        const bool chiffre = cas % 2 == 0;
        DES_ecb_encrypt(&clair, &attendu, &ks, chiffre ? DES_ENCRYPT : DES_DECRYPT);
        DES_TOUR k[16];
        DES_GET_K(cle, k);
        OCTET sortie[8];
        DES_EXEC(chiffre ? 1 : 0, k, clair, sortie);
        ASSERT_EQ(0, memcmp(sortie, attendu, 8)) << cas;
    }
}

struct VecteurAes {
    const char *cle, *clair, *chiffre;
};

// FIPS 197 appendix C, one key of each size.
constexpr VecteurAes VECTEURS_AES[] = {
    {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
     "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
    // FIPS 197 appendix B.
    {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
     "3925841d02dc09fbdc118597196a0b32"},
};

// Encrypts each FIPS 197 plaintext and decrypts the expected ciphertext back, with the key size
// taken from the key length.
TEST(Aes, VecteursPubliesDansLesDeuxSens) {
    for (const auto& v : VECTEURS_AES) {
        auto cle = Octets(v.cle), clair = Octets(v.clair), chiffre = Octets(v.chiffre);
        OCTET sortie[16];
        AesBloc(cle.data(), static_cast<int>(cle.size()), clair.data(), sortie, true);
        EXPECT_EQ(std::vector<OCTET>(sortie, sortie + 16), chiffre) << v.cle;
        AesBloc(cle.data(), static_cast<int>(cle.size()), chiffre.data(), sortie, false);
        EXPECT_EQ(std::vector<OCTET>(sortie, sortie + 16), clair) << v.cle;
    }
}

TEST(Aes, LaLongueurDeCleChoisitLaTaille) {
    // 20 bytes use the first 16 (AES-128), 40 bytes the first 32 (AES-256), 30 the first 24.
    std::vector<OCTET> cle(40);
    for (std::size_t i = 0; i < cle.size(); ++i) cle[i] = static_cast<OCTET>(i * 7 + 1);
    auto clair = Octets("00112233445566778899aabbccddeeff");
    struct Cas {
        int longueur, bits;
    };
    // Lengths 16 to 23 must act as AES-128, 24 to 31 as AES-192, and 32 and above as AES-256, each
    // compared with OpenSSL keyed with the leading bytes.
    for (const Cas& c : {Cas{20, 128}, Cas{16, 128}, Cas{23, 128}, Cas{24, 192}, Cas{31, 192},
                         Cas{32, 256}, Cas{40, 256}}) {
        AES_KEY k;
        AES_set_encrypt_key(cle.data(), c.bits, &k);
        OCTET attendu[16], sortie[16];
        AES_encrypt(clair.data(), attendu, &k);
        AesBloc(cle.data(), c.longueur, clair.data(), sortie, true);
        EXPECT_EQ(0, memcmp(sortie, attendu, 16)) << c.longueur;
    }
    OCTET sortie[16];
    // Prefilled with 0xAA so the check proves that a 15-byte key makes AesBloc write zeros rather
    // than leave the buffer as it was.
    memset(sortie, 0xAA, sizeof sortie);
    AesBloc(cle.data(), 15, clair.data(), sortie, true);
    EXPECT_EQ(std::vector<OCTET>(sortie, sortie + 16), std::vector<OCTET>(16, 0));
    AES_CLES rk;
    // 160 bits is not an AES size, and AesPrepareChiffrement is expected to return 0 for it.
    EXPECT_EQ(AesPrepareChiffrement(rk, cle.data(), 160), 0);
}

// Compares AesBloc with OpenSSL on 3000 random keys and blocks, out of place and then in place.
TEST(Aes, CommeOpenSSLSurDesBlocsAuHasard) {
    std::mt19937_64 g(12);
    for (int cas = 0; cas < 3000; ++cas) {
        // cas % 3 cycles through 128, 192 and 256 bits, and (cas / 3) % 2 flips the direction
        // every three cases, so cases 0 to 2 encrypt with each size and cases 3 to 5 decrypt.
        const int bits = 128 + 64 * (cas % 3);
        // Only the first bits / 8 of the 32 key bytes are used.
        std::array<OCTET, 32> cle;
        std::array<OCTET, 16> entree;
        for (auto& o : cle) o = static_cast<OCTET>(g());
        for (auto& o : entree) o = static_cast<OCTET>(g());
        const bool chiffre = (cas / 3) % 2 == 0;
        AES_KEY k;
        OCTET attendu[16], sortie[16];
        // OpenSSL needs a separate decryption schedule, while AesBloc takes the raw key and a
        // direction flag.
        if (chiffre) {
            AES_set_encrypt_key(cle.data(), bits, &k);
            AES_encrypt(entree.data(), attendu, &k);
        } else {
            AES_set_decrypt_key(cle.data(), bits, &k);
            AES_decrypt(entree.data(), attendu, &k);
        }
        AesBloc(cle.data(), bits / 8, entree.data(), sortie, chiffre);
        ASSERT_EQ(0, memcmp(sortie, attendu, 16)) << cas;
        // In place, as the interpreter may pass the same buffer.
        AesBloc(cle.data(), bits / 8, entree.data(), entree.data(), chiffre);
        ASSERT_EQ(0, memcmp(entree.data(), attendu, 16)) << cas;
    }
}

}  // namespace
