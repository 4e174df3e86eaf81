// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <random>

#include "cartes_test.h"
#include "memorycards/lecturememoire.h"
#include "memorycards/ongletsmap.h"
#include "model/catalogue.h"

namespace {

// Formats v as uppercase hex padded to four digits, e.g. 4168 (4320 - 152) gives "1048"; snprintf
// keeps at most seven characters in the eight-byte buffer.
std::string Hex4(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%04X", v);
    return b;
}

// A snapshot of a whole image, read from `plusBas` up.
INSTANTANE_MEMOIRE Instantane(const Octets& image, int plusBas = 512) {
    // Builds the snapshot as if every memory byte had been read: the type from image[0], then 8429
    // bytes for an M9 or 1281 otherwise, starting at image offset 2, each marked read.
    INSTANTANE_MEMOIRE s;
    s.CARTE = static_cast<TYP_CARTE>(image[0]);
    const std::size_t n = s.CARTE == M9 ? 8429 : 1281;
    s.TRANSTAB.assign(image.begin() + 2, image.begin() + 2 + static_cast<std::ptrdiff_t>(n));
    s.LU.assign(n, true);
    if (s.CARTE == M9) {
        // The M9 end address is rebuilt little-endian from the three image bytes 8476 to 8478.
        s.FIN = static_cast<std::int32_t>(image[8476] | image[8477] << 8 | image[8478] << 16);
    }
    s.PLUS_BAS = plusBas;
    // Pointers are decoded last, once memory, end and lowest read address are all in place.
    DecodePointeurs(s);
    return s;
}

Octets Echantillon(const std::string& nom) {
    return LitOctets(DossierSources() + "data/samples/" + nom);
}

// Keeps only each row's hex address, so tests check where rows fall and not what they hold.
std::vector<std::string> Adresses(const std::vector<LIGNE_MOT>& l) {
    std::vector<std::string> a;
    for (const LIGNE_MOT& m : l) a.push_back(m.ADR);
    return a;
}

// The factory M4 image has invalid pointers: no zone tab and no key grid, only the manufacturer
// state rows at 0x200 (512) and 0x208.
TEST(OngletsMap, CarteM4DUsineSansPointeurs) {
    const ONGLETS_MAP o = OngletsM4(Instantane(Echantillon("M4.SIM")));
    EXPECT_FALSE(o.VALIDES);
    EXPECT_FALSE(o.OngletAcces || o.OngletConfidentielle || o.OngletTransaction || o.OngletLecture);
    EXPECT_EQ(Adresses(o.EtatFab), (std::vector<std::string>{"200", "208"}));
    EXPECT_TRUE(o.Cle1B.empty() && o.Cle1A.empty() && o.JeuSecret.empty() && o.Cle2A.empty() &&
                o.Cle2B.empty());
    // The default key at 208 in every form.
    EXPECT_EQ(o.EtatFab[1], (LIGNE_MOT{"208", "00000100 10001101 00111111 11111111", "04 8D 3F FF",
                                       ".\xC2\x8D?\xC3\xBF"}));
    // The manufacturer zone is shown as eight rows; on an M4 card its 9C0 pointer is labelled AD1.
    ASSERT_EQ(o.Fabrication.size(), 8u);
    EXPECT_EQ(o.Fabrication[0].CELLULES[1].substr(0, 4), "AD1 ");
    EXPECT_TRUE(o.LegendeBits.empty());
    EXPECT_FALSE(o.BoutonAnalyse);
    ASSERT_EQ(o.Zones.size(), 8u);
    // One header a column, the label column's first.
    EXPECT_EQ(o.Zones[0], (std::vector<std::string>{Message(649), Message(650), Message(651),
                                                    Message(652)}));
    EXPECT_EQ(o.Zones[1], (std::vector<std::string>{Message(653), "200", "210", "8"}));
    EXPECT_EQ(o.Zones[2], (std::vector<std::string>{Message(654), "210", "????", "????"}));
    EXPECT_EQ(o.Zones[7], (std::vector<std::string>{Message(641), "9C0", "9F8", "32"}));
    EXPECT_EQ(o.Protections[1], (std::vector<std::string>{Message(633), "????", "????", "????"}));
    // Rows go from 0x200 to 0x9F8 in steps of 8: (2552 - 512) / 8 + 1 = 256.
    ASSERT_EQ(o.Dump.size(), 256u);
    EXPECT_EQ(o.Dump.front().ADR, "200");
    EXPECT_EQ(o.Dump.back().ADR, "9F8");
}

TEST(OngletsMap, CarteBancairePersonnalisee) {
    const ONGLETS_MAP o = OngletsM4(Instantane(Echantillon("B4B0.SIM")));
    ASSERT_TRUE(o.VALIDES);
    EXPECT_TRUE(o.OngletAcces && o.OngletConfidentielle && o.OngletTransaction && o.OngletLecture);
    EXPECT_TRUE(o.BoutonAnalyse);
    EXPECT_EQ(o.TypeApplication, 0x3FE5u);
    EXPECT_EQ(o.LegendeBits, "E1 L1  EC1a EA    EFM EF1 EF ECab");
    EXPECT_EQ(o.Fabrication[0].ADR, "9C0");
    // A pointer cell shows its raw value and the address it gives, the raw value times 8: 0x42 =
    // 66, 66 x 8 = 528 = 0x210.
    EXPECT_EQ(o.Fabrication[0].CELLULES[1], "ADB 042 -> 210");
    EXPECT_EQ(o.Fabrication[1].CELLULES[1], "ADL 0E0 -> 700");
    EXPECT_EQ(o.Fabrication[3].CELLULES[3], "ADS 046 -> 230");
    EXPECT_EQ(o.Fabrication[6].CELLULES[1], "Numéro de série 01EE2BB 2024123");
    // Key 1B [528, 544), key 1A [544, 560), secret set [560, 800), keys 2A and 2B.
    EXPECT_EQ(Adresses(o.Cle1B), (std::vector<std::string>{"210", "218"}));
    EXPECT_EQ(Adresses(o.Cle1A), (std::vector<std::string>{"220", "228"}));
    // The secret set [560, 800) spans 240 address units, at 8 a row: 30 rows.
    EXPECT_EQ(o.JeuSecret.size(), 30u);
    EXPECT_EQ(Adresses(o.Cle2A), std::vector<std::string>{"320"});
    EXPECT_EQ(Adresses(o.Cle2B), (std::vector<std::string>{"328", "330"}));
    EXPECT_EQ(o.Cle2A[0].HEXA, "04 8D 3F FF");
    // The counter zone shows nibbles: two right presentations counted.
    ASSERT_EQ(o.ZA.size(), 8u);
    EXPECT_EQ(o.ZA[0], (LIGNE_MOT{"338", "0000 0000 0111 1111 1111 1111 1111 1111",
                                  "0 0 7 F F F F F", ".\x7F\xC3\xBF\xC3\xBF"}));
    EXPECT_EQ(o.ZC.front().HEXA, "01 23 45 67");
    EXPECT_EQ(o.ZT.front().HEXA, "60 04 08 FF");
    EXPECT_EQ(o.ZL.front().ADR, "700");
    EXPECT_EQ(o.ZL.back().ADR, "9B8");
    EXPECT_EQ(o.Zones[2], (std::vector<std::string>{Message(654), "210", "338", "148"}));
    // Lengths are half the span: 0x700 = 1792 to 0x9C0 = 2496 is 704 units, shown as 352.
    EXPECT_EQ(o.Zones[6], (std::vector<std::string>{Message(657), "700", "9C0", "352"}));
    // Rights (read, write, erase) of the confidential, transaction and free-reading zones: the
    // transactions are erased under the CO issuer key.
    using Droits = std::array<std::array<std::int32_t, 3>, 3>;
    // Rows are the confidential, transaction and free-reading zones; columns are read, write and
    // erase; each entry is a message number, 0 where the right has no text.
    EXPECT_EQ(o.DROITS, (Droits{{{638, 643, 643}, {638, 639, 0}, {637, 643, 643}}}));
    EXPECT_EQ(o.Protections[2][3], "sous clé émetteur CO");
    EXPECT_EQ(o.Protections[1][0], Message(633));
}

// Words below the lowest address read are unknown, in the word and nibble forms alike.
TEST(OngletsMap, MotsNonLus) {
    // With 1792 as the lowest address read, ZA at 0x338 and ZT at 0x400 fall below it and show
    // question marks, while ZL starting at 0x700 shows its bytes.
    const ONGLETS_MAP o = OngletsM4(Instantane(Echantillon("B4B0.SIM"), 1792));
    EXPECT_EQ(o.ZA[0], (LIGNE_MOT{"338", "???? ???? ???? ???? ???? ???? ???? ????",
                                  "? ? ? ? ? ? ? ?", "????"}));
    EXPECT_EQ(o.ZT[0],
              (LIGNE_MOT{"400", "???????? ???????? ???????? ????????", "?? ?? ?? ??", "????"}));
    EXPECT_EQ(o.ZL[0].HEXA, "2E 02 0F FF");
    EXPECT_EQ(o.Dump[0].HEXA, "?? ?? ?? ??");
    // Manufacturer zone unread: every row unknown, no analysis button.
    const ONGLETS_MAP rien = OngletsM4(Instantane(Echantillon("B4B0.SIM"), 2560));
    EXPECT_FALSE(rien.BoutonAnalyse);
    EXPECT_EQ(rien.Fabrication[0].CELLULES, std::vector<std::string>{"????"});
}

// ADL = 2496: no free-reading tab; the 9C0 pointer is ADB on a B4B0 card, AD1 on an M4.
TEST(OngletsMap, SansZoneDeLectureEtLibelle9C0) {
    struct {
        OCTET type;
        const char* libelle;
        const char* legende;
    } cas[] = {{M4, "AD1 ", ""}, {B4B0, "ADB ", "E1 L1  EC1a EA    EFM EF1 EF ECab"}};
    for (const auto& c : cas) {
        ImageTest im = ImageTest::M4(c.type);
        // The arguments run ADL, ADT, ADC, ADM, AD2, ADS: ADL 2496 = 0x9C0 leaves no free-reading
        // zone, and ADC = ADT = 1024 leaves the confidential zone empty.
        im.PointeursM4(2496, 1024, 1024, 824, 800, 544);
        const ONGLETS_MAP o = OngletsM4(Instantane(im.o));
        ASSERT_TRUE(o.VALIDES);
        EXPECT_FALSE(o.OngletLecture);
        EXPECT_TRUE(o.ZL.empty());
        EXPECT_FALSE(o.OngletConfidentielle);  // ADC = ADT
        // Both empty zones show message 640 for all three rights.
        EXPECT_EQ(o.DROITS[0], (std::array<std::int32_t, 3>{640, 640, 640}));
        EXPECT_EQ(o.DROITS[2], (std::array<std::int32_t, 3>{640, 640, 640}));
        EXPECT_TRUE(o.OngletTransaction);
        EXPECT_TRUE(o.Cle1BAbsente);
        EXPECT_EQ(o.Fabrication[0].CELLULES[1].substr(0, 4), c.libelle);
        EXPECT_EQ(o.LegendeBits, c.legende);
    }
}

TEST(OngletsMap, CartesM9) {
    struct {
        int fin;
        const char* premier;
        const char* dernier;
        const char* dump;
        bool deuxiemeTravail;
    } cas[] = {{4320, "1088", "10D8", "10D8", false}, {16856, "4180", "41D0", "41D0", true}};
    for (const auto& c : cas) {
        SCOPED_TRACE(c.fin);
        ImageTest im = ImageTest::M9(static_cast<std::uint32_t>(c.fin));
        // ADL is placed at fin - 152, which the first manufacturer row's pointer cell must show.
        im.PointeursM9(c.fin - 88 - 64, 1024, 696, 632, 608, 560);
        if (!c.deuxiemeTravail) im.Nibble(c.fin - 26, 0xB);  // clears bit 6 of byte E/2 - 13
        const ONGLETS_MAP o = OngletsM9(Instantane(im.o));
        ASSERT_TRUE(o.VALIDES);
        // For fin 4320 the rows run from 0x1088 = 4232 = fin - 88 to 0x10D8 = 4312 = fin - 8 in
        // steps of 8: 11 rows.
        ASSERT_EQ(o.Fabrication.size(), 11u);
        EXPECT_EQ(o.Fabrication.front().ADR, c.premier);
        EXPECT_EQ(o.Fabrication.back().ADR, c.dernier);
        EXPECT_EQ(o.Dump.front().ADR, "0200");
        EXPECT_EQ(o.Dump.back().ADR, c.dump);
        EXPECT_EQ(o.Fabrication[0].CELLULES[1], "ADL " + Hex4(c.fin - 152));
        EXPECT_EQ(o.TitreTransaction, "Travail 1");
        // Message 630 titles the second work zone when bit 6 is left set; clearing it gives 629
        // and a legend with RFFU in place of the second set.
        EXPECT_EQ(o.TitreConfidentielle, Message(c.deuxiemeTravail ? 630 : 629));
        EXPECT_EQ(o.LegendeBits,
                  c.deuxiemeTravail ? "EP2 LP2 EC2 EP1 LP1 EC1" : "    RFFU    EP1 LP1 EC1");
        EXPECT_TRUE(o.OngletLecture);
        EXPECT_EQ(o.ZL.size(), 8u);
    }
    // Invalid pointers hide the secret tab as well.
    const ONGLETS_MAP o = OngletsM9(Instantane(ImageTest::M9().o));
    EXPECT_FALSE(o.VALIDES);
    EXPECT_FALSE(o.OngletSecrete);
}

}  // namespace

namespace {

// Arbitrary pointers and memories: every row lies within the card's memory.
TEST(OngletsMap, PointeursQuelconques) {
    // A fixed seed makes the 200 random cases the same on every run.
    std::mt19937 g(9);
    for (int i = 0; i < 200; ++i) {
        // Even cases are M4 images, three in four of them B4B0 and the rest factory M4; odd cases
        // are M9.
        const bool m9 = i % 2;
        // Ends are 616 + 8k with k below 2030, so from 616 to 16848, always a multiple of 8 and
        // within the range FinM9Valide accepts.
        ImageTest im = m9 ? ImageTest::M9(static_cast<std::uint32_t>(616 + 8 * (g() % 2030)))
                          : ImageTest::M4(i % 4 ? B4B0 : M4);
        for (std::size_t k = 2; k < (m9 ? 8431u : 1283u); ++k) {
            // About one memory byte in eight is replaced with a random value, giving arbitrary
            // pointers and lock bytes.
            if (g() % 8 == 0) im.o[k] = static_cast<OCTET>(g());
        }
        // The lowest read address is 512 plus a multiple of 8 up to 1016, so some rows come out
        // unread.
        const INSTANTANE_MEMOIRE s = Instantane(im.o, 512 + 8 * static_cast<int>(g() % 64));
        const ONGLETS_MAP o = m9 ? OngletsM9(s) : OngletsM4(s);
        for (const auto* grille : {&o.EtatFab, &o.Cle1B, &o.Cle1A, &o.JeuSecret, &o.Cle2A, &o.Cle2B,
                                   &o.ZA, &o.ZC, &o.ZT, &o.ZL, &o.Dump}) {
            for (const LIGNE_MOT& l : *grille) {
                // A row covers the 8 address units from its start, so its end may reach FIN but
                // never pass it.
                ASSERT_LE(std::stoi(l.ADR, nullptr, 16) + 8, s.FIN);
            }
        }
    }
}

}  // namespace
