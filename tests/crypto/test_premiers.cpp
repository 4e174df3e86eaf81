// SPDX-License-Identifier: GPL-3.0-or-later
// LONGCALC's random pool, primality tests and prime searches.
#include <gtest/gtest.h>

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/aes.h>

#include <array>
#include <vector>

#include "crypto/longcalc.h"
#include "ssl.h"

namespace {

// Builds a TCALCUL from a 64-bit value through DepuisEntier; every small constant in these tests
// goes through it.
TCALCUL Entier(std::uint64_t v) {
    TCALCUL a;
    DepuisEntier(v, a);
    return a;
}

// Folds Multiplier over the list, starting from 1 and passing through the temporary t before
// copying back into r; an empty list gives 1. For {3, 5, 7}: 1·3 = 3, 3·5 = 15, 15·7 = 105.
TCALCUL Produit(std::initializer_list<std::uint64_t> facteurs) {
    TCALCUL r = Entier(1), t;
    for (auto f : facteurs) {
        Multiplier(r, Entier(f), t);
        r = t;
    }
    return r;
}

// Reference oracle: converts to an OpenSSL BIGNUM and runs BN_check_prime with a context freed
// before returning. Only a return of 1 counts as prime, so an error result of -1 reads as
// composite.
bool PremierSelonOpenSSL(const TCALCUL& a) {
    BN x = VersBN(a);
    BN_CTX* ctx = BN_CTX_new();
    bool r = BN_check_prime(x.get(), ctx, nullptr) == 1;
    BN_CTX_free(ctx);
    return r;
}

// Asks OpenSSL for a prime of exactly `bits` bits, with no safe-prime requirement and no
// congruence condition.
TCALCUL PremierOpenSSL(int bits) {
    BN p = NouveauBN();
    BN_generate_prime_ex(p.get(), bits, 0, nullptr, nullptr, nullptr);
    return DepuisBN(p.get());
}

// Fills words 1 to `mots` with a fixed function of `germe` and the word index, stores the word
// count in W[0] and seeds the pool. The same germe therefore always restarts the same sequence,
// which the refusal test relies on.
void SemerAvec(std::uint32_t germe, int mots = 255) {
    TCALCUL g;
    for (int i = 1; i <= mots; ++i)
        g.W[i] = germe * 2654435761u + static_cast<std::uint32_t>(i) * 40503u;
    g.W[0] = static_cast<std::uint32_t>(mots);
    SemerAleatoire(g);
}

// For each size k, Aleatoire must give exactly k bits and a length word of ceil(k/32). Sizes 1 to
// 130 cover every bit offset inside a word and several word boundaries; the larger sizes reach the
// 9600-bit ceiling.
TEST(Aleatoire, UnNombreDeKBitsALeBitKMoinsUnEtRienAuDessus) {
    std::vector<int> tailles;
    for (int k = 1; k <= 130; ++k) tailles.push_back(k);
    for (int k : {255, 256, 257, 1023, 1024, 4095, 9599, 9600}) tailles.push_back(k);
    for (int k : tailles) {
        for (int essai = 0; essai < 3; ++essai) {
            TCALCUL r;
            for (auto& w : r.W) w = 0xFFFFFFFFu;  // leftovers must not leak into the value
            Aleatoire(k, r);
            ASSERT_EQ(NombreDeBits(r), k) << k;
            // Examples: k = 32 gives 1 word, k = 33 gives 2 words, and k = 9600 gives 300 words.
            ASSERT_EQ(r.W[0], static_cast<std::uint32_t>((k + 31) / 32)) << k;
        }
    }
    TCALCUL r;
    // A request above 9600 bits is clamped to 9600 rather than refused, and zero or negative sizes
    // leave the result at zero.
    Aleatoire(20000, r);
    EXPECT_EQ(NombreDeBits(r), 9600);
    Aleatoire(0, r);
    EXPECT_TRUE(EstZero(r));
    Aleatoire(-5, r);
    EXPECT_TRUE(EstZero(r));
}

// The pool as the generator is meant to work, rebuilt with OpenSSL's AES.
struct ModeleReserve {
    // The seed's length word followed by its 255 data words, 256 words in all, so AES blocks sit
    // at word offsets 0, 4, …, 252.
    std::array<std::uint32_t, 256> pool{};
    // cle is the pool offset of the next key block and moves in steps of 8; retour is where two
    // ciphertext words are written back and moves in steps of 2. Both persist across Tirer calls
    // in the same way as the generator's own cursors.
    int cle = 0, retour = 0;

    // Serialises four words into 16 bytes, least significant byte first, with w[0] in bytes 0 to
    // 3.
    static void Octets(const std::uint32_t* w, unsigned char* o) {
        for (int i = 0; i < 16; ++i) o[i] = static_cast<unsigned char>(w[i / 4] >> (8 * (i % 4)));
    }
    // Inverse of Octets for one word; the cast on o[3] keeps the top byte's shift in unsigned
    // arithmetic.
    static std::uint32_t Mot(const unsigned char* o) {
        return o[0] | (o[1] << 8) | (o[2] << 16) | (static_cast<std::uint32_t>(o[3]) << 24);
    }
    // One AES-128 block through the legacy AES_* API, which is why the deprecation warnings are
    // suppressed above.
    static void Aes(const unsigned char* k, const unsigned char* in, unsigned char* out) {
        AES_KEY ks;
        AES_set_encrypt_key(k, 128, &ks);
        AES_encrypt(in, out, &ks);
    }

    // Copies the seed, length word included, into the pool. It then encrypts each of the 64
    // four-word blocks in place, using the block itself as both key and plaintext, so every one of
    // the 256 words is mixed once before any draw.
    explicit ModeleReserve(const TCALCUL& graine) {
        pool[0] = graine.W[0];
        for (int i = 1; i <= 255; ++i) pool[i] = graine.W[i];
        for (int b = 0; b <= 252; b += 4) {
            unsigned char k[16], out[16];
            Octets(&pool[b], k);
            Aes(k, k, out);
            for (int i = 0; i < 4; ++i) pool[b + i] = Mot(out + 4 * i);
        }
    }

    // Each step takes the key from the pool block at cle. The plaintext is the following block
    // XORed with the chaining block, and encrypting it yields 16 bytes. Bytes 0 to 7 replace the
    // first half of the chain, words 0 and 1 are fed back into the pool at retour, and words 2 and
    // 3 become output. The chain starts from the output buffer's previous words 1 to 4, so for k =
    // 100 (nw = 4) there are two steps.
    TCALCUL Tirer(int k, const TCALCUL& initial) {
        TCALCUL r = initial;
        int nw = (k + 31) / 32;
        unsigned char bloc[16], clef[16], clair[16], c[16];
        Octets(&r.W[1], bloc);
        for (int w = 0; w < nw; w += 2) {
            if (cle > 252) cle = 0;
            Octets(&pool[cle], clef);
            Octets(&pool[cle + 4 > 252 ? 0 : cle + 4], clair);
            for (int i = 0; i < 16; ++i) clair[i] ^= bloc[i];
            Aes(clef, clair, c);
            for (int i = 0; i < 8; ++i) bloc[i] = c[i];
            pool[retour] = Mot(c);
            pool[retour + 1] = Mot(c + 4);
            r.W[1 + w] = Mot(c + 8);
            // With an odd word count, the last step writes only one output word. For k = 1, nw =
            // 1, so only W[1] is written.
            if (w + 1 < nw) r.W[2 + w] = Mot(c + 12);
            cle = cle + 8 > 252 ? 0 : cle + 8;
            // retour covers offsets 0, 2, …, 254 and then wraps, so the feedback reaches every
            // pool word, including the slot that held the seed length.
            retour = retour + 2 > 254 ? 0 : retour + 2;
        }
        // The top bit of word nw is forced on and then shifted down to bit k%32 − 1, which gives
        // exactly k bits. For k = 33: shift 31, the top word becomes 1, total 33 bits. When k is a
        // multiple of 32 there is no shift and bit 31 is already the top bit.
        r.W[nw] |= 0x80000000u;
        if (k % 32) r.W[nw] >>= 32 - k % 32;
        // Words above nw keep whatever the caller's number held; only the length word bounds the
        // value.
        r.W[0] = static_cast<std::uint32_t>(nw);
        return r;
    }
};

// The model and the library are seeded with the same 255 words, so every draw must match. The
// sizes mix odd and even word counts and add up to enough steps to wrap both cursors.
TEST(Aleatoire, UneGraineCompleteDonneLaSuiteDuGenerateurDecrit) {
    TCALCUL graine;
    for (int i = 1; i <= 255; ++i)
        graine.W[i] = static_cast<std::uint32_t>(i) * 0x01010101u ^ 0xA5A5A5A5u;
    graine.W[0] = 255;
    ModeleReserve modele(graine);
    SemerAleatoire(graine);
    EXPECT_EQ(EtatAleatoire(), 2);
    for (int i = 0; i <= 255; ++i)
        ASSERT_EQ(graine.W[i], 0u) << "seed word " << i << " not cleared";
    // Enough draws to wrap both cursors; the numbers' previous words 1 to 4 feed the chain.
    for (int k : {1, 31, 32, 33, 64, 100, 1024, 4000, 9600, 517, 2048, 96, 9600}) {
        TCALCUL initial;
        // Words 1 to 4 get values that differ per draw, because they form the initial chaining
        // block in both implementations.
        for (int i = 1; i <= 4; ++i) initial.W[i] = static_cast<std::uint32_t>(k * i);
        TCALCUL r = initial;
        Aleatoire(k, r);
        TCALCUL attendu = modele.Tirer(k, initial);
        ASSERT_TRUE(Egal(r, attendu)) << k;
    }
}

// Each n is 0, 1 or even. The pool is seeded identically before the reference draw and before the
// tests, so any base drawn by a test would shift the next draw away from temoin.
TEST(Aleatoire, LesNombresPairsZeroEtUnSontRefusesSansTirerDeBase) {
    for (const TCALCUL& n :
         {Entier(0), Entier(1), Entier(2), Entier(1000), Produit({1ull << 40, 3})}) {
        SemerAvec(7);
        TCALCUL temoin;
        Aleatoire(64, temoin);
        SemerAvec(7);
        EXPECT_FALSE(SolovayStrassen(n, 20));
        EXPECT_FALSE(Lehmann(n, 20));
        EXPECT_FALSE(RabinMiller(n, 20));
        TCALCUL apres;
        Aleatoire(64, apres);
        EXPECT_TRUE(Egal(apres, temoin)) << "a base was drawn for " << VersDecimal(n);
    }
}

// The table shows that a number equal to one of the listed primes passes, while its proper
// multiples (9, 73·73) fail. Products of primes outside the list, such as 29·29 and 79·83, pass;
// 0, 2 and even values fail, and 1 passes.
TEST(Premiers, DivisionsEssaiSurLesDixHuitPetitsNombres) {
    struct Cas {
        std::uint64_t n;
        bool attendu;
    };
    // 29 and 53 are not in the list, so their multiples get through.
    const Cas table[] = {{0, false},          {1, true},
                         {2, false},          {3, true},
                         {9, false},          {31, true},
                         {73, true},          {29 * 29, true},
                         {53 * 79, true},     {59 * 83, false},
                         {73 * 73, false},    {79 * 83, true},
                         {1ull << 40, false}, {3ull * 1000003, false}};
    for (const auto& t : table) EXPECT_EQ(DivisionsEssai(Entier(t.n)), t.attendu) << t.n;
    // Three primes near 10^6 have no small factor, so their product passes; replacing one of them
    // with 71 makes the product fail.
    EXPECT_TRUE(DivisionsEssai(Produit({1000003, 1000033, 1000037})));
    EXPECT_FALSE(DivisionsEssai(Produit({1000003, 1000033, 71})));
}

TEST(Premiers, LesTroisTestsReconnaissentLesPremiers) {
    std::vector<TCALCUL> premiers = {Entier(3),          Entier(5),
                                     Entier(7),          Entier(97),
                                     Entier(2147483647), Entier(2305843009213693951ull)};
    // Builds 2^p − 1 by shifting 1 left p times and then subtracting 1 in place.
    for (int p : {89, 127, 521, 607}) {  // Mersenne primes
        TCALCUL m = Entier(1);
        DecalerGauche(m, p);
        Soustraire(m, Entier(1), m);
        premiers.push_back(m);
    }
    for (int bits : {160, 1024}) premiers.push_back(PremierOpenSSL(bits));
    for (const auto& p : premiers) {
        EXPECT_TRUE(SolovayStrassen(p, 20)) << VersDecimal(p);
        EXPECT_TRUE(Lehmann(p, 20)) << VersDecimal(p);
        EXPECT_TRUE(RabinMiller(p, 20)) << VersDecimal(p);
    }
}

// Chernick's Carmichael numbers (6k+1)(12k+1)(18k+1), for k odd or even: for odd k every
// base gives a^((N-1)/2) = 1, which only the full Lehmann test catches.
TCALCUL Carmichael(std::mt19937_64& g, bool kImpair) {
    // k comes from the top 40 bits of the draw, forced odd and then made even when asked. 18k + 1
    // stays below 2^45, well within 64 bits. Draws repeat until OpenSSL finds all three factors
    // prime.
    for (;;) {
        std::uint64_t k = (g() >> 24) | 1;
        if (!kImpair) k += 1;
        TCALCUL f[3] = {Entier(6 * k + 1), Entier(12 * k + 1), Entier(18 * k + 1)};
        if (!PremierSelonOpenSSL(f[0]) || !PremierSelonOpenSSL(f[1]) || !PremierSelonOpenSSL(f[2]))
            continue;
        TCALCUL t, n;
        Multiplier(f[0], f[1], t);
        Multiplier(t, f[2], n);
        return n;
    }
}

// Besides the classic small Carmichael numbers, the list adds one Chernick number of each parity
// of k, a product of two random 512-bit primes, and a prime square.
TEST(Premiers, LesTroisTestsRejettentCarmichaelEtComposes) {
    std::mt19937_64 g(21);
    std::vector<TCALCUL> composes = {
        Entier(9),         Entier(561),          Entier(1105), Entier(1729),
        Entier(2465),      Entier(6601),         Entier(8911), Entier(56052361),
        Entier(118901521), Entier(3215031751ull) /* strong pseudoprime to 2, 3, 5, 7 */};
    composes.push_back(Carmichael(g, true));
    composes.push_back(Carmichael(g, false));
    TCALCUL p = PremierOpenSSL(512), q = PremierOpenSSL(512), n;
    Multiplier(p, q, n);
    composes.push_back(n);
    Multiplier(p, p, n);
    composes.push_back(n);
    for (const auto& c : composes) {
        EXPECT_FALSE(SolovayStrassen(c, 20)) << VersDecimal(c);
        EXPECT_FALSE(Lehmann(c, 20)) << VersDecimal(c);
        EXPECT_FALSE(RabinMiller(c, 20)) << VersDecimal(c);
    }
}

TEST(Premiers, GenererUnPremierDeKBits) {
    // Sizes start at 2 bits, the smallest that can hold a prime; each result must have exactly k
    // bits and pass OpenSSL's check.
    for (int k : {2, 3, 5, 16, 33, 64, 256, 512}) {
        TCALCUL p;
        ASSERT_TRUE(GenererPremier(k, 0, 0, 0, p)) << k;
        EXPECT_EQ(NombreDeBits(p), k);
        EXPECT_TRUE(PremierSelonOpenSSL(p)) << VersDecimal(p);
    }
    TCALCUL p;
    ASSERT_TRUE(GenererPremier(300, 5, 5, 5, p));
    EXPECT_TRUE(PremierSelonOpenSSL(p));
    p = Entier(5);
    // Asking for a 1-bit prime fails and zeroes the output, even though it held 5 beforehand.
    EXPECT_FALSE(GenererPremier(1, 0, 0, 10, p));
    EXPECT_TRUE(EstZero(p));
    // An abort request ends the search without a result (asked at once: a later request could
    // come after a prime was already found).
    int appels = 0;
    // The callback counts its calls and returns true on the first one; appels == 1 shows that the
    // search stops at the first check without asking again.
    EXPECT_FALSE(GenererPremier(512, 0, 0, 10, p, [&] { return ++appels > 0; }));
    EXPECT_TRUE(EstZero(p));
    EXPECT_EQ(appels, 1);
}

// Strong primes are built at 256, 300 and 512 bits; 255 bits is refused and 256 is accepted. An
// abort callback that always answers yes also yields false and zero.
TEST(Premiers, GenererUnPremierFort) {
    for (int k : {256, 300, 512}) {
        TCALCUL p;
        ASSERT_TRUE(GenererPremierFort(k, 0, 20, 20, p)) << k;
        EXPECT_EQ(NombreDeBits(p), k);
        EXPECT_TRUE(PremierSelonOpenSSL(p)) << VersDecimal(p);
    }
    TCALCUL p = Entier(5);
    EXPECT_FALSE(GenererPremierFort(255, 0, 20, 20, p));
    EXPECT_TRUE(EstZero(p));
    EXPECT_FALSE(GenererPremierFort(512, 0, 20, 20, p, [] { return true; }));
    EXPECT_TRUE(EstZero(p));
}

TEST(Premiers, CribleRapide) {
    EXPECT_TRUE(CribleRapide(Entier(2039)));  // one of its own primes
    EXPECT_TRUE(CribleRapide(PremierOpenSSL(256)));
    EXPECT_FALSE(CribleRapide(Produit({2039, 1000003})));
    EXPECT_FALSE(CribleRapide(Produit({1999, 1000003, 1000033})));
    // n = 2 q + 1 with q divisible by 1999: only the safe-prime variant refuses it.
    TCALCUL n;
    // n = 2·1999·q + 1 with q a random 200-bit prime. Drawing repeats until the plain sieve
    // accepts n; the safe-prime variant must then refuse it, since (n − 1)/2 is divisible by 1999.
    do {
        Multiplier(Entier(2 * 1999), PremierOpenSSL(200), n);
        Additionner(n, Entier(1), n);
    } while (!CribleRapide(n));
    EXPECT_FALSE(CribleRapide(n, true));
}

// Flipping the j-th bit below a's top bit gives true for j = 1 and j = 99 and false for j = 100
// and deeper. Numbers are compared from their top bits, so 5 (101) and 40 (101000) read the same,
// while 5 and 7 differ.
TEST(Premiers, Difference100Bits) {
    std::mt19937_64 g(23);
    TCALCUL a = NombreAuHasard(g, 512);
    auto Avec = [&](int bitDepuisLeHaut) {  // a with one bit flipped
        // Position counted from bit 511 downwards: bitDepuisLeHaut = 1 flips bit 510.
        const int pos = 511 - bitDepuisLeHaut;
        TCALCUL masque = Entier(1), r;
        DecalerGauche(masque, pos);
        // Reads bit pos from word 1 + pos/32. Subtracting the mask when the bit is set, or adding
        // it when clear, changes only that bit and never causes a carry or borrow.
        if ((a.W[1 + pos / 32] >> (pos % 32)) & 1) {
            Soustraire(a, masque, r);
        } else {
            Additionner(a, masque, r);
        }
        return r;
    };
    EXPECT_FALSE(Difference100Bits(a, a));
    EXPECT_TRUE(Difference100Bits(a, Avec(1)));
    EXPECT_TRUE(Difference100Bits(a, Avec(99)));
    EXPECT_FALSE(Difference100Bits(a, Avec(100)));
    EXPECT_FALSE(Difference100Bits(a, Avec(300)));
    TCALCUL decale = a;  // aligned on the top bit, a and 2a read the same
    DecalerGauche(decale, 1);
    EXPECT_FALSE(Difference100Bits(a, decale));
    EXPECT_FALSE(Difference100Bits(Entier(5), Entier(40)));
    EXPECT_TRUE(Difference100Bits(Entier(5), Entier(7)));
    EXPECT_FALSE(Difference100Bits(Entier(0), Entier(0)));
}

}  // namespace
