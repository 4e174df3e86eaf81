// SPDX-License-Identifier: GPL-3.0-or-later
// LONGCALC against OpenSSL's BIGNUM on random operands from one word to 9 600 bits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/longcalc.h"
#include "ssl.h"

namespace {

// Owns the BN_CTX scratch space that BN_mul, BN_div, BN_mod_exp, BN_gcd and the other context
// calls need, and frees it at scope exit.
struct Contexte {
    BN_CTX* ctx = BN_CTX_new();
    ~Contexte() { BN_CTX_free(ctx); }
};

// Sizes in bits: often a word or two, otherwise anything up to `max`.
int TailleAuHasard(std::mt19937_64& g, int max) {
    // One draw in five gives 1 to 64 bits; one gives a multiple of 32 up to max (32 to 9600 in
    // steps of 32 for max = 9600); the other three give any size from 1 to max.
    switch (g() % 5) {
        case 0:
            return 1 + static_cast<int>(g() % 64);
        case 1:
            return 32 * (1 + static_cast<int>(g() % (max / 32)));
        default:
            return 1 + static_cast<int>(g() % static_cast<unsigned>(max));
    }
}

// Builds a number from a 64-bit value with DepuisEntier.
TCALCUL Entier(std::uint64_t v) {
    TCALCUL a;
    DepuisEntier(v, a);
    return a;
}

// Operands that have broken big-number code before: zero, one, word edges, all ones.
std::vector<TCALCUL> ValeursLimites() {
    std::vector<TCALCUL> v;
    // Zero, small values, both sides of the 32-bit edge and the largest 64-bit value.
    for (std::uint64_t x :
         {0ull, 1ull, 2ull, 3ull, 0xFFFFFFFFull, 0x100000000ull, 0xFFFFFFFFFFFFFFFFull}) {
        v.push_back(Entier(x));
    }
    // For each width, an all-ones number and 2^(bits-1), both exactly `bits` bits long; with the
    // seven small values that makes 19 operands and 361 ordered pairs.
    for (int bits : {95, 96, 97, 4800, 9599, 9600}) {
        TCALCUL a;
        for (int i = 1; i <= (bits + 31) / 32; ++i) a.W[i] = 0xFFFFFFFFu;
        // Trims the top word when bits is not a multiple of 32: for 97 bits, W[4] = 1.
        if (bits % 32) a.W[(bits + 31) / 32] = (1u << (bits % 32)) - 1;
        a.W[0] = static_cast<std::uint32_t>((bits + 31) / 32);
        v.push_back(a);
        TCALCUL p;  // a power of two
        p.W[(bits + 31) / 32] = 1u << ((bits - 1) % 32);
        p.W[0] = static_cast<std::uint32_t>((bits + 31) / 32);
        v.push_back(p);
    }
    return v;
}

TEST(LongCalc, ComparaisonsAdditionSoustractionCommeOpenSSL) {
    std::mt19937_64 g(1);
    Contexte c;
    auto limites = ValeursLimites();
    for (int cas = 0; cas < 4000; ++cas) {
        TCALCUL a, b;
        // Cases 0 to 360 pair every limit with every limit, itself included, as cas / 19 and cas %
        // 19; later cases are random.
        if (cas < static_cast<int>(limites.size() * limites.size())) {
            a = limites[static_cast<std::size_t>(cas) / limites.size()];
            b = limites[static_cast<std::size_t>(cas) % limites.size()];
        } else {
            a = NombreAuHasard(g, TailleAuHasard(g, 9600));
            // One case in eight compares a number with itself to reach the equality branches.
            b = g() % 8 == 0 ? a : NombreAuHasard(g, TailleAuHasard(g, 9600));
        }
        BN x = VersBN(a), y = VersBN(b), r = NouveauBN();
        int cmp = BN_cmp(x.get(), y.get());
        ASSERT_EQ(Inferieur(a, b), cmp < 0) << cas;
        ASSERT_EQ(Superieur(a, b), cmp > 0) << cas;
        ASSERT_EQ(Egal(a, b), cmp == 0) << cas;
        ASSERT_EQ(NombreDeBits(a), BN_num_bits(x.get())) << cas;

        TCALCUL s;
        BN_add(r.get(), x.get(), y.get());
        // Additionner must report whether the sum fits in TCALCUL_BITS and must leave zero when it
        // does not.
        bool tient = BN_num_bits(r.get()) <= TCALCUL_BITS;
        ASSERT_EQ(Additionner(a, b, s), tient) << cas;
        if (tient) {
            ASSERT_TRUE(EgalBN(s, r.get())) << cas;
        } else {
            ASSERT_TRUE(EstZero(s));
        }

        TCALCUL d;
        // Soustraire succeeds only when a >= b; a negative difference gives false and zero.
        ASSERT_EQ(Soustraire(a, b, d), cmp >= 0) << cas;
        if (cmp >= 0) {
            BN_sub(r.get(), x.get(), y.get());
            ASSERT_TRUE(EgalBN(d, r.get())) << cas;
        } else {
            ASSERT_TRUE(EstZero(d));
        }
        // The result may be one of the operands.
        TCALCUL a2 = a;
        // Adds into a2 itself; only a sum that fits is compared.
        if (Additionner(a2, b, a2)) {
            BN_add(r.get(), x.get(), y.get());
            ASSERT_TRUE(EgalBN(a2, r.get())) << cas;
        }
    }
}

TEST(LongCalc, MultiplicationDivisionCommeOpenSSL) {
    std::mt19937_64 g(2);
    Contexte c;
    auto limites = ValeursLimites();
    for (int cas = 0; cas < 3000; ++cas) {
        TCALCUL a, b;
        if (cas < static_cast<int>(limites.size() * limites.size())) {
            a = limites[static_cast<std::size_t>(cas) / limites.size()];
            b = limites[static_cast<std::size_t>(cas) % limites.size()];
        } else {
            int ta = TailleAuHasard(g, 9600);
            a = NombreAuHasard(g, ta);
            b = g() % 10 == 0 ? a : NombreAuHasard(g, TailleAuHasard(g, 9600));
        }
        BN x = VersBN(a), y = VersBN(b), r = NouveauBN(), q = NouveauBN();

        TCALCUL p;
        BN_mul(r.get(), x.get(), y.get(), c.ctx);
        bool tient = BN_num_bits(r.get()) <= TCALCUL_BITS;
        // On overflow only the false return is checked, not p.
        ASSERT_EQ(Multiplier(a, b, p), tient) << cas;
        if (tient) {
            ASSERT_TRUE(EgalBN(p, r.get())) << cas;
        }

        TCALCUL reste = a, quotient;
        // Division by zero: quotient is preset to 7 to prove that Diviser clears it, and reste
        // must still hold the dividend.
        if (BN_is_zero(y.get())) {
            quotient = Entier(7);
            ASSERT_FALSE(Diviser(reste, b, quotient));
            ASSERT_TRUE(Egal(reste, a));
            ASSERT_TRUE(EstZero(quotient));
            continue;
        }
        // Diviser works in place: reste goes in as the dividend and comes out as the remainder.
        ASSERT_TRUE(Diviser(reste, b, quotient)) << cas;
        BN_div(q.get(), r.get(), x.get(), y.get(), c.ctx);
        ASSERT_TRUE(EgalBN(reste, r.get())) << cas;
        ASSERT_TRUE(EgalBN(quotient, q.get())) << cas;
    }
}

TEST(LongCalc, DivisionAuxCasDeCorrectionDuQuotient) {
    // Divisors whose top words are all ones and dividends just below a multiple of them
    // force the rare "add back" step of the long division.
    std::mt19937_64 g(3);
    Contexte c;
    for (int cas = 0; cas < 2000; ++cas) {
        // Divisors of 2 to 41 words whose top two words are 0xFFFFFFFF minus 0 to 2, multiplied by
        // up to 200 bits; the product stays far below 9600 bits.
        int nb = 2 + static_cast<int>(g() % 40);
        TCALCUL b;
        for (int i = 1; i <= nb; ++i)
            b.W[i] = (i >= nb - 1) ? 0xFFFFFFFFu - static_cast<std::uint32_t>(g() % 3)
                                   : static_cast<std::uint32_t>(g());
        b.W[0] = static_cast<std::uint32_t>(nb);
        TCALCUL k = NombreAuHasard(g, 1 + static_cast<int>(g() % 200)), a, un = Entier(1 + g() % 5);
        Multiplier(b, k, a);
        // With un from 1 to 5, a = b*k - un leaves remainder b - un and a = b*k + un leaves
        // remainder un, both close to a multiple of b.
        if (g() % 2) {
            Soustraire(a, un, a);
        } else {
            Additionner(a, un, a);
        }
        BN x = VersBN(a), y = VersBN(b), r = NouveauBN(), q = NouveauBN();
        BN_div(q.get(), r.get(), x.get(), y.get(), c.ctx);
        TCALCUL reste = a, quotient;
        ASSERT_TRUE(Diviser(reste, b, quotient));
        ASSERT_TRUE(EgalBN(reste, r.get())) << cas;
        ASSERT_TRUE(EgalBN(quotient, q.get())) << cas;
    }
}

TEST(LongCalc, ExponentiationModulaireCommeOpenSSL) {
    std::mt19937_64 g(4);
    Contexte c;
    struct Tailles {
        int modulo, exposant, nombre;
    };
    // Odd and even moduli; the largest ones with short exponents to keep the run short.
    const Tailles table[] = {{64, 64, 300}, {512, 512, 100}, {1024, 1024, 30}, {2048, 2048, 6},
                             {4096, 64, 8}, {9600, 40, 4},   {9600, 9600, 1}};
    for (const auto& t : table) {
        for (int cas = 0; cas < t.nombre; ++cas) {
            TCALCUL m =
                NombreAuHasard(g, 1 + static_cast<int>(g() % static_cast<unsigned>(t.modulo)));
            // Every fourth case keeps the low bit as drawn, so even moduli are tested too.
            if (cas % 4 != 3) m.W[1] |= 1;  // mostly odd, as RSA uses them
            // The base may be up to 64 bits wider than the modulus, capped at 9600, so bases
            // larger than the modulus occur.
            TCALCUL x =
                NombreAuHasard(g, TailleAuHasard(g, t.modulo + 64 <= 9600 ? t.modulo + 64 : 9600));
            // Exponent sizes run from 0 to t.exposant bits; 0 bits gives the zero exponent.
            TCALCUL e =
                NombreAuHasard(g, static_cast<int>(g() % static_cast<unsigned>(t.exposant + 1)));
            bool pair = (m.W[1] & 1) == 0;
            // Even moduli are compared only up to 1024 bits; larger even ones are skipped.
            if (pair && t.modulo > 1024) continue;
            BN bx = VersBN(x), be = VersBN(e), bm = VersBN(m), r = NouveauBN();
            ASSERT_EQ(BN_mod_exp(r.get(), bx.get(), be.get(), bm.get(), c.ctx), 1);
            TCALCUL res;
            ASSERT_TRUE(ExpoModulaire(x, e, m, res));
            ASSERT_TRUE(EgalBN(res, r.get())) << t.modulo << " " << cas;
        }
    }
}

TEST(LongCalc, ExponentiationModulaireValeursLimites) {
    TCALCUL r = Entier(99);
    // A zero modulus must fail and overwrite r, preset to 99, with zero.
    EXPECT_FALSE(ExpoModulaire(Entier(5), Entier(3), Entier(0), r));
    EXPECT_TRUE(EstZero(r));
    struct Cas {
        std::uint64_t x, e, m, attendu;
    };
    // Modulus 1 gives 0, x^0 gives 1 even for 0^0, and (2^32-1)^2 = 2^64 - 2^33 + 1 is below the
    // 64-bit modulus, so it comes back as 0xFFFFFFFE00000001.
    const Cas table[] = {{5, 3, 1, 0},
                         {0, 0, 7, 1},
                         {0, 5, 7, 0},
                         {12, 0, 7, 1},
                         {7, 1, 7, 0},
                         {8, 1, 7, 1},
                         {2, 10, 1024, 0},
                         {3, 4, 10, 1},
                         {0xFFFFFFFFull, 2, 0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFE00000001ull}};
    for (const auto& t : table) {
        TCALCUL res;
        ASSERT_TRUE(ExpoModulaire(Entier(t.x), Entier(t.e), Entier(t.m), res));
        EXPECT_TRUE(Egal(res, Entier(t.attendu))) << t.x << "^" << t.e << " mod " << t.m;
    }
    // The result may be written over an operand.
    TCALCUL x = Entier(4);
    // 4^13 = 67108864, and 67108864 mod 497 = 445.
    ASSERT_TRUE(ExpoModulaire(x, Entier(13), Entier(497), x));
    EXPECT_TRUE(Egal(x, Entier(445)));
}

TEST(LongCalc, PgcdInverseJacobiCommeOpenSSL) {
    std::mt19937_64 g(5);
    Contexte c;
    for (int cas = 0; cas < 700; ++cas) {
        // The first 600 cases use moduli up to 1024 bits and the last 100 up to 4800.
        int tm = TailleAuHasard(g, cas < 600 ? 1024 : 4800);
        TCALCUL m = NombreAuHasard(g, tm);
        TCALCUL a = NombreAuHasard(g, TailleAuHasard(g, tm + 32));
        // Multiplying both by f gives a shared factor, so gcd > 1 and usually no inverse; a
        // changes only when both products fit.
        if (cas % 5 == 0) {  // a common factor
            TCALCUL f = NombreAuHasard(g, 1 + static_cast<int>(g() % 64)), t;
            if (Multiplier(a, f, t) && Multiplier(m, f, m)) a = t;
        }
        // a = m gives gcd m and no inverse unless m is 1.
        if (cas % 7 == 0) a = m;
        BN ba = VersBN(a), bm = VersBN(m), r = NouveauBN();

        TCALCUL d;
        Pgcd(a, m, d);
        BN_gcd(r.get(), ba.get(), bm.get(), c.ctx);
        ASSERT_TRUE(EgalBN(d, r.get())) << cas;

        TCALCUL inv;
        bool existe = BN_mod_inverse(r.get(), ba.get(), bm.get(), c.ctx) != nullptr;
        // A failed BN_mod_inverse leaves an entry on OpenSSL's error queue; clearing it keeps it
        // out of later checks.
        ERR_clear_error();
        if (BN_is_one(bm.get())) {  // everything is 0 modulo 1, which is its own inverse
            existe = true;
            BN_zero(r.get());
        }
        ASSERT_EQ(InverseModulaire(a, m, inv), existe) << cas;
        if (existe) {
            ASSERT_TRUE(EgalBN(inv, r.get())) << cas;
        } else {
            ASSERT_TRUE(EstZero(inv));
        }

        TCALCUL n = m;
        // Jacobi needs an odd modulus, so the low bit is forced; BN_kronecker equals the Jacobi
        // symbol for odd positive n.
        n.W[1] |= 1;
        BN bn = VersBN(n);
        ASSERT_EQ(Jacobi(a, n), BN_kronecker(ba.get(), bn.get(), c.ctx)) << cas;
    }
}

TEST(LongCalc, PgcdInverseJacobiValeursLimites) {
    TCALCUL r;
    // gcd(0,0) is 0, and a gcd with 0 returns the other number.
    Pgcd(Entier(0), Entier(0), r);
    EXPECT_TRUE(EstZero(r));
    Pgcd(Entier(0), Entier(12), r);
    EXPECT_TRUE(Egal(r, Entier(12)));
    Pgcd(Entier(12), Entier(0), r);
    EXPECT_TRUE(Egal(r, Entier(12)));
    // There is no inverse for modulus 0, for a = 0, or when gcd(6,9) = 3; modulo 1 the inverse is
    // 0.
    EXPECT_FALSE(InverseModulaire(Entier(3), Entier(0), r));
    EXPECT_FALSE(InverseModulaire(Entier(0), Entier(7), r));
    EXPECT_FALSE(InverseModulaire(Entier(6), Entier(9), r));
    EXPECT_TRUE(InverseModulaire(Entier(5), Entier(1), r));
    EXPECT_TRUE(EstZero(r));
    EXPECT_TRUE(InverseModulaire(Entier(1), Entier(2), r));
    EXPECT_TRUE(Egal(r, Entier(1)));
    // Zero or even n gives 0 here; (2/7) = 1 and (2/5) = -1, since 7 is 7 mod 8 and 5 is 5 mod 8.
    EXPECT_EQ(Jacobi(Entier(3), Entier(0)), 0);
    EXPECT_EQ(Jacobi(Entier(3), Entier(8)), 0);
    EXPECT_EQ(Jacobi(Entier(5), Entier(1)), 1);
    EXPECT_EQ(Jacobi(Entier(0), Entier(9)), 0);
    EXPECT_EQ(Jacobi(Entier(2), Entier(7)), 1);
    EXPECT_EQ(Jacobi(Entier(2), Entier(5)), -1);
}

TEST(LongCalc, DecalagesCommeOpenSSL) {
    std::mt19937_64 g(6);
    for (int cas = 0; cas < 2000; ++cas) {
        TCALCUL a = NombreAuHasard(g, TailleAuHasard(g, 9600));
        // Shifts of 0 to 299 bits; a right shift always fits, and a left shift must report whether
        // the result stays within TCALCUL_BITS.
        int n = static_cast<int>(g() % 300);
        BN x = VersBN(a), r = NouveauBN();
        TCALCUL d = a;
        DecalerDroite(d, n);
        BN_rshift(r.get(), x.get(), n);
        ASSERT_TRUE(EgalBN(d, r.get())) << cas;
        TCALCUL gch = a;
        BN_lshift(r.get(), x.get(), n);
        bool tient = BN_num_bits(r.get()) <= TCALCUL_BITS;
        ASSERT_EQ(DecalerGauche(gch, n), tient) << cas;
        if (tient) {
            ASSERT_TRUE(EgalBN(gch, r.get())) << cas;
        }
    }
}

TEST(LongCalc, LectureEtEcritureDesNombres) {
    std::mt19937_64 g(7);
    for (int cas = 0; cas < 100; ++cas) {
        TCALCUL a = NombreAuHasard(g, TailleAuHasard(g, 9600));
        BN x = VersBN(a);
        // BN_bn2dec allocates the string, which is freed with OPENSSL_free once both checks have
        // used it.
        char* dec = BN_bn2dec(x.get());
        EXPECT_EQ(VersDecimal(a), dec);
        TCALCUL lu;
        ASSERT_TRUE(LitNombre(dec, lu));
        EXPECT_TRUE(Egal(lu, a));
        OPENSSL_free(dec);
        std::string hex = VersHex(a);
        // VersHex pads to whole 32-bit words of eight digits each, and LitNombre reads it back
        // after a '#'.
        EXPECT_EQ(hex.size() % 8, 0u);
        ASSERT_TRUE(LitNombre("#" + hex, lu));
        EXPECT_TRUE(Egal(lu, a));
    }
    struct Cas {
        const char* texte;
        bool ok;
        std::uint64_t valeur;
    };
    // '#' marks hex, and surrounding spaces and leading zeros are accepted; an empty string, a
    // bare '#', a sign or a bad digit is rejected.
    const Cas table[] = {{"65537", true, 65537}, {"#10001", true, 65537},
                         {" #ff ", true, 255},   {"#", false, 0},
                         {"", false, 0},         {"12a", false, 0},
                         {"-3", false, 0},       {"#1G", false, 0},
                         {"0", true, 0},         {"#0000000000000001", true, 1}};
    for (const auto& t : table) {
        TCALCUL a;
        EXPECT_EQ(LitNombre(t.texte, a), t.ok) << t.texte;
        if (t.ok) {
            EXPECT_TRUE(Egal(a, Entier(t.valeur))) << t.texte;
        }
    }
    TCALCUL a;
    EXPECT_FALSE(LitNombre("#1" + std::string(2400, '0'), a));  // 9 601 bits
    // 2400 F digits make 9600 bits, the most a TCALCUL holds.
    EXPECT_TRUE(LitNombre("#" + std::string(2400, 'F'), a));
    EXPECT_EQ(NombreDeBits(a), 9600);
    // Zero still yields one word; 0x1234567890 needs two.
    EXPECT_EQ(VersHex(Entier(0)), "00000000");
    EXPECT_EQ(VersHex(Entier(0x1234567890ull)), "0000001234567890");
}

TEST(LongCalc, MotZeroHorsLimitesNeDepassePasLeRecord) {
    // A record read from a damaged file may claim more than 300 words.
    TCALCUL a, b, r;
    // W[0] claims 0xFFFFFFFF words; the expected 32 * 299 + 1 bits means the count is capped at
    // TCALCUL_MOTS words, the top one holding 1.
    a.W[0] = 0xFFFFFFFFu;
    for (int i = 1; i <= TCALCUL_MOTS; ++i) a.W[i] = 1;
    DepuisEntier(3, b);
    EXPECT_EQ(NombreDeBits(a), 32 * 299 + 1);
    EXPECT_TRUE(Multiplier(b, b, r));
    EXPECT_TRUE(Egal(r, Entier(9)));
    // Dividing that record by 3 and comparing it must still succeed and see it as the larger.
    TCALCUL q, reste = a;
    EXPECT_TRUE(Diviser(reste, b, q));
    EXPECT_TRUE(Superieur(a, b));
}

}  // namespace
