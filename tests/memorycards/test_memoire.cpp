// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "memorycards/memoire.h"

namespace {

// An erased M4 memory the tests program nibble by nibble.
struct Memoire {
    std::vector<OCTET> o = std::vector<OCTET>(1280, 0xFF);
    Memoire& N(std::int32_t a, int v) {
        OCTET& b = o[a / 2];
        b = static_cast<OCTET>(a % 2 == 0 ? (b & 0x0F) | v << 4 : (b & 0xF0) | v);
        return *this;
    }
    Memoire& Pointeur(std::int32_t a, int valeur) {
        const int q = valeur / 8;
        return N(a, (q / 8) >> 4).N(a + 1, (q / 8) & 0xF).N(a + 2, (q % 8) * 2 + 1);
    }
    MEMOIRE_CARTE Vue() const { return MemoireM4(o); }
    // Applies what a validation programs.
    void Applique(const PROGRAMMATION& p) { ProgrammeNibble(o, p.ADRESSE, p.BITS); }
};

// Zones of a personalised card: counter [824, 888).
Memoire Personnalisee() {
    Memoire m;
    m.Pointeur(2504, 2048).Pointeur(2508, 1024).Pointeur(2512, 888).Pointeur(2516, 824);
    m.Pointeur(2520, 800).Pointeur(2524, 560).N(2556, 0xB);
    return m;
}

TEST(Memoire, Pointeurs) {
    Memoire m = Personnalisee();
    POINTEURS p = LitPointeurs(m.Vue());
    EXPECT_EQ(p.ADL, 2048);
    EXPECT_EQ(p.ADT, 1024);
    EXPECT_EQ(p.ADC, 888);
    EXPECT_EQ(p.ADM, 824);
    EXPECT_EQ(p.AD2, 800);
    EXPECT_EQ(p.ADS, 560);
    EXPECT_EQ(p.AD1, 528);
    EXPECT_TRUE(p.VALIDES);
    // The two flag bits of a pointer's first byte are not address bits, except for ADS.
    m.N(2504, 0xC | ((2048 / 64) >> 4));
    m.N(2524, 0x4);  // 8 x (8 x 0x48 + 6) = 4656
    p = LitPointeurs(m.Vue());
    EXPECT_EQ(p.ADL, 2048);
    EXPECT_EQ(p.ADS, 4656);
    EXPECT_FALSE(p.VALIDES);

    struct {
        int adl, adt, ads;
        bool valides;
    } cas[] = {{2552, 1024, 560, true}, {2560, 1024, 560, false}, {2048, 2056, 560, false},
               {2048, 1024, 528, true}, {2048, 1024, 520, false}, {2048, 1024, 808, false}};
    for (const auto& c : cas) {
        Memoire k = Personnalisee();
        k.Pointeur(2504, c.adl).Pointeur(2508, c.adt).Pointeur(2524, c.ads);
        EXPECT_EQ(LitPointeurs(k.Vue()).VALIDES, c.valides)
            << c.adl << " " << c.adt << " " << c.ads;
    }

    // M9: plain 16-bit pointers below the end address.
    std::vector<OCTET> o(8429, 0xFF);
    const int E = 6400;
    const int v[6] = {E - 88, 3000, 2000, 1000, 900, 600};
    for (int i = 0; i < 6; ++i) {
        o[(E - 86 + 8 * i) / 2] = static_cast<OCTET>(v[i] >> 8);
        o[(E - 84 + 8 * i) / 2] = static_cast<OCTET>(v[i]);
    }
    p = LitPointeurs(MemoireM9(o, E));
    EXPECT_EQ(p.ADL, E - 88);
    EXPECT_EQ(p.ADS, 600);
    EXPECT_TRUE(p.VALIDES);
    o[(E - 84) / 2] = static_cast<OCTET>(E - 87);
    EXPECT_FALSE(LitPointeurs(MemoireM9(o, E)).VALIDES);
}

TEST(Memoire, OctetDEtat) {
    struct {
        int a, n;
        OCTET s;
    } m4[] = {{2556, 0x7, S7_LU}, {2556, 0xB, S6_LC}, {2556, 0xD, S5_LF},
              {2556, 0xE, S4_IV}, {2557, 0x7, S4_IV}, {2557, 0x8, 0x00},
              {2533, 0xE, S3},    {2534, 0x7, S2},    {2534, 0x9, 0x00}};
    EXPECT_EQ(OctetEtat(Memoire().Vue()), 0x00);
    for (const auto& c : m4) EXPECT_EQ(OctetEtat(Memoire().N(c.a, c.n).Vue()), c.s) << c.a;

    const int E = 4320;
    struct {
        int d, n;
        OCTET s;
    } m9[] = {{4, 0x7, S7_LU}, {4, 0xE, S4_IV}, {3, 0x7, 0x00}, {35, 0xE, S3},
              {34, 0x7, S2},   {34, 0xB, S1},   {34, 0xD, S0}};
    for (const auto& c : m9) {
        std::vector<OCTET> o(8429, 0xFF);
        const int a = E - c.d;
        o[a / 2] = static_cast<OCTET>(a % 2 ? (0xF0 | c.n) : (c.n << 4 | 0x0F));
        EXPECT_EQ(OctetEtat(MemoireM9(o, E)), c.s) << c.d;
    }
}

// The status bits of SW2 follow the counter's current nibble; 0x08, 0x04 and 0x01 are kept.
TEST(Memoire, BitsDeStatut) {
    struct {
        int dernier;  // highest programmed nibble at 825, -1 for none
        OCTET sw2;
    } cas[] = {{-1, 0x00},  {0x0, 0x00}, {0x7, 0x00}, {0xB, 0x10}, {0x9, 0x20},
               {0x8, 0x40}, {0xE, 0x40}, {0xC, 0x80}, {0x5, 0x80}};
    for (const auto& c : cas) {
        Memoire m = Personnalisee();
        m.N(824, 0x0);
        if (c.dernier >= 0) m.N(825, c.dernier);
        EXPECT_EQ(StatutsSW2(m.Vue(), 0xFF), c.sw2 | 0x0D) << c.dernier;
        EXPECT_EQ(StatutsSW2(m.Vue(), 0xF2), c.sw2) << c.dernier;
    }
    Memoire plein = Personnalisee();
    plein.N(887, 0xB);  // the last nibble programmed: full, whatever its value
    EXPECT_EQ(StatutsSW2(plein.Vue(), 0x04), 0x84);
    EXPECT_TRUE(LitCompteur(plein.Vue()).PLEIN);
    // Without zones the counter is [512, 520).
    EXPECT_EQ(StatutsSW2(Memoire().N(512, 0x9).Vue(), 0), 0x20);
    // Invalid pointers on a personalised card, or no room between ADM and ADC.
    EXPECT_EQ(StatutsSW2(Personnalisee().Pointeur(2504, 2600).Vue(), 0), 0x80);
    Memoire vide = Personnalisee();
    vide.Pointeur(2516, 888);
    EXPECT_TRUE(LitCompteur(vide.Vue()).INVALIDE);
    EXPECT_EQ(StatutsSW2(vide.Vue(), 0), 0x80);
    EXPECT_LT(MajCompteur(vide.Vue(), true, PRES_CLE_2).ADRESSE, 0);
}

// Right presentations step a nibble F, 7, 3, 1, 0, then the next; wrong ones of key 2 step
// F, B, 9, 8 (pending); a wrong key 1A or 1B writes E.
TEST(Memoire, Compteur) {
    Memoire m = Personnalisee();
    const int succes[] = {0x7, 0x3, 0x1, 0x0};
    for (int n : succes) {
        m.Applique(MajCompteur(m.Vue(), true, PRES_CLE_2));
        EXPECT_EQ(m.o[412] >> 4, n);
    }
    m.Applique(MajCompteur(m.Vue(), true, PRES_CLE_2));
    EXPECT_EQ(m.o[412], 0x07);
    m.Applique(MajCompteur(m.Vue(), false, PRES_CLE_1A));
    EXPECT_EQ(m.o[413], 0xEF);  // n = 7: the next nibble

    Memoire k = Personnalisee();
    for (int n : {0xB, 0x9, 0x8}) {
        EXPECT_FALSE(LitCompteur(k.Vue()).EN_ATTENTE);
        k.Applique(MajCompteur(k.Vue(), false, PRES_CLE_2));
        EXPECT_EQ(k.o[412] >> 4, n);
    }
    EXPECT_TRUE(LitCompteur(k.Vue()).EN_ATTENTE);
    // Pending: a wrong key 2 goes on in the next nibble, a right one closes the pending state.
    k.Applique(MajCompteur(k.Vue(), false, PRES_CLE_2));
    EXPECT_EQ(k.o[412], 0x8E);
    Memoire j = Personnalisee();
    j.Applique(MajCompteur(j.Vue(), false, PRES_CLE_1B));
    EXPECT_EQ(j.o[412], 0xEF);
    EXPECT_TRUE(LitCompteur(j.Vue()).EN_ATTENTE);
    EXPECT_LT(MajCompteur(j.Vue(), false, 40).ADRESSE, 0);
}

TEST(Memoire, ZonesDeCles) {
    const Memoire m = Personnalisee();
    struct {
        CLE cle;
        std::int32_t debut, longueur;
    } cas[] = {{CLE::C1A, 544, 8},
               {CLE::C1B, 528, 8},
               {CLE::C2A, 800, 4},
               {CLE::C2B, 808, 8},
               {CLE::DEFAUT, 520, 4}};
    for (const auto& c : cas) {
        const ZONE_CLE z = ZoneCle(m.Vue(), c.cle);
        EXPECT_EQ(z.DEBUT, c.debut);
        EXPECT_EQ(z.LONGUEUR, c.longueur);
    }
    EXPECT_EQ(CleDeux(m.Vue()), CLE::C2A);
    EXPECT_EQ(CleDeux(Memoire(m).N(2556, 0x3).Vue()), CLE::C2B);
    EXPECT_EQ(CleDeux(Memoire().Vue()), CLE::DEFAUT);
    // No room: a negative length, never a key read before its area.
    EXPECT_LT(ZoneCle(Memoire(m).Pointeur(2520, 816).Vue(), CLE::C2A).LONGUEUR, 0);
    EXPECT_LT(ZoneCle(Memoire(m).Pointeur(2524, 536).Vue(), CLE::C1B).LONGUEUR, 0);
}

TEST(Memoire, FinM9EtVerrou) {
    struct {
        std::uint32_t fin;
        bool valide;
    } cas[] = {{4320, true},   {16856, true}, {616, true},         {614, false},
               {16858, false}, {4321, false}, {0xFFFFFFFF, false}, {0, false}};
    for (const auto& c : cas) EXPECT_EQ(FinM9Valide(c.fin), c.valide) << c.fin;
    // The lock order can program bits 7 to 3 only, and never erase one.
    EXPECT_EQ(NouveauVerrou(0xFF, 0x00), 0x07);
    EXPECT_EQ(NouveauVerrou(0xF9, 0xFF), 0xF9);
    EXPECT_EQ(NouveauVerrou(0xBF, 0x7F), 0x3F);
}

}  // namespace
