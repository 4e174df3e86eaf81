// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "exploration/calypso.h"
#include "exploration/rendu.h"
#include "sources_essai.h"

namespace {

// A record of N bytes with fields written bit by bit (bit 1 = MSB of byte 0).
struct Bits {
    // The record bytes, all zero to start with.
    std::vector<OCTET> o;
    explicit Bits(std::size_t n) : o(n, 0) {}
    // Writes the low `nombre` bits of v, most significant first, from the 1-based bit `debut`.
    // Bits are only ORed in, so overlapping writes combine, e.g. Ecrit(1, 3, 5) sets bits 1 and 3
    // and byte 0 becomes 0xA0.
    Bits& Ecrit(int debut, int nombre, std::uint32_t v) {
        for (int i = 0; i < nombre; ++i) {
            // b is the 0-based bit index: byte b / 8, mask 0x80 >> (b % 8).
            const int b = debut - 1 + i;
            if ((v >> (nombre - 1 - i)) & 1u)
                o[static_cast<std::size_t>(b / 8)] |= static_cast<OCTET>(0x80 >> (b % 8));
        }
        return *this;
    }
};

TEST(BitsEnr, ChampsEtLimites) {
    const auto o = Hex("A5 0F F0 12 34 56 78");
    struct Cas {
        int debut, nombre;
        bool ok;
        std::uint32_t v;
    };
    // On A5 0F F0..., {5, 8} takes the low nibble of 0xA5 and the high nibble of 0x0F, giving
    // 0x50. {25, 32} is bytes 3 to 6; {26, 32} would run past bit 56, the last bit of 7 bytes. A
    // start of 0, a count of 0 and a count of 33 are all refused.
    const Cas cas[] = {
        {1, 8, true, 0xA5}, {1, 1, true, 1},     {2, 3, true, 2},
        {5, 8, true, 0x50}, {13, 8, true, 0xFF}, {25, 32, true, 0x12345678},
        {26, 32, false, 0}, {0, 4, false, 0},    {1, 0, false, 0},
        {1, 33, false, 0},  {56, 1, true, 0},    {57, 1, false, 0},
    };
    for (const Cas& c : cas) {
        std::uint32_t v = 0;
        EXPECT_EQ(BitsEnr(Vue(o), c.debut, c.nombre, v), c.ok) << c.debut << "," << c.nombre;
        if (c.ok) {
            EXPECT_EQ(v, c.v) << c.debut << "," << c.nombre;
        }
    }
}

TEST(DatesCalypso, JoursEtMinutes) {
    EXPECT_EQ(DateCalypso(0), "1997/01/01");
    EXPECT_EQ(DateCalypso(365), "1998/01/01");
    // 1997 to 1999 are 1095 days; 31 more for January and 28 for February land on 2000/02/29, a
    // leap day.
    EXPECT_EQ(DateCalypso(365 * 3 + 31 + 28), "2000/02/29");
    // 16383 is the largest 14-bit day count, the width the date fields are given in these tests.
    EXPECT_EQ(DateCalypso(16383), "2041/11/09");
    EXPECT_EQ(HeureCalypso(0), "00:00");
    // 1439 = 24 * 60 - 1, the last minute of a day.
    EXPECT_EQ(HeureCalypso(1439), "23:59");
}

class CalypsoDecodage : public ::testing::Test {
  protected:
    // The decoded lines after the dump of the record.
    LignesDecodage Decode(MOT16 fid, const std::vector<OCTET>& enr) {
        LignesDecodage l;
        DecodeEnrCalypso(o_, Vue(enr), fid, l);
        // The dump is one "L=n" line, one line per 16 bytes rounded up, then a " " separator; for
        // 29 bytes that is 1 + 2 + 1 = 4 lines.
        const std::size_t dump = 1 + (enr.size() + 15) / 16 + 1;
        EXPECT_GE(l.size(), dump);
        EXPECT_EQ(l[0], "L=" + std::to_string(enr.size()));
        EXPECT_EQ(l[dump - 1], " ");
        return LignesDecodage(l.begin() + static_cast<long>(dump), l.end());
    }
    SOURCES_DECODAGE sources_ = SourcesEssai();
    // Points at sources_, which is declared above and so built first.
    OPTIONS_DECODAGE o_{CALYPSO, true, 0, 0, &sources_};
};

TEST_F(CalypsoDecodage, EvenementDateZeroModeEtTransporteur) {
    // Bitmap bits 2 and 4: the event code, then the service provider.
    Bits b(29);
    // 0x14 sets bitmap bits 2 and 4, so two fields follow from bit 54: the event code 0x31, then
    // provider 3. Date and time are zero and decode to 1997/01/01 00:00.
    b.Ecrit(26, 28, 0x14).Ecrit(54, 8, 0x31).Ecrit(62, 8, 3);
    EXPECT_EQ(Decode(0x2010, b.o),
              (LignesDecodage{"<C20>1997/01/01 00:00", "<C33><C16> - <C13>", "<C35>RATP"}));
}

TEST_F(CalypsoDecodage, EvenementLieuEtPorte) {
    Bits b(29);
    // 10000 days gives 2024/05/19; 485 minutes gives 08:05; the bitmap holds bits 4, 8 and 9.
    b.Ecrit(1, 14, 10000)
        .Ecrit(15, 11, 8 * 60 + 5)
        .Ecrit(26, 28, (1u << 8) | (1u << 9) | (1u << 4));
    // Provider 2 at bit 54, then the bit-8 location from bit 62 written as a 7-bit line (1) and a
    // 5-bit station (4), which the station lookup names Odéon on Cité, then the bit-9 door 0x2A at
    // bit 78.
    b.Ecrit(54, 8, 2).Ecrit(62, 7, 1).Ecrit(69, 5, 4).Ecrit(78, 8, 0x2A);
    EXPECT_EQ(Decode(0x2040, b.o),
              (LignesDecodage{"<C20>2024/05/19 08:05", "<C35>SNCF", "<C39><C40> Odéon - <C41> Cité",
                              "<C42>#2A (42)"}));
    // A location that the station file does not list stays in figures.
    Bits c(29);
    c.Ecrit(26, 28, (1u << 8) | (1u << 9)).Ecrit(54, 7, 9).Ecrit(61, 5, 7).Ecrit(70, 8, 1);
    EXPECT_EQ(Decode(0x2040, c.o),
              (LignesDecodage{"<C20>1997/01/01 00:00", "<C39><C40> 9 - <C41> 7", "<C42>#01 (1)"}));
}

TEST_F(CalypsoDecodage, ChampsQuiDepassentLEnregistrement) {
    // Bit 17 (240 bits) cannot fit in 29 bytes: the fields stop there.
    Bits b(29);
    // Bits 17 and 18 are both set, yet neither gives a line: decoding stops at the first field
    // that does not fit instead of skipping it.
    b.Ecrit(26, 28, (1u << 5) | (1u << 17) | (1u << 18)).Ecrit(54, 8, 7);
    EXPECT_EQ(Decode(0x2010, b.o), (LignesDecodage{"<C20>1997/01/01 00:00", "<C36>7"}));
}

TEST_F(CalypsoDecodage, ListeDeContrats) {
    Bits b(29);
    // Bits 114 to 121 hold 0x06, listed as contracts [2,3]; 0x81 later gives [1,8], so bit 1 of
    // the byte is its lowest.
    b.Ecrit(114, 8, 0x06);
    EXPECT_EQ(Decode(0x2020, b.o), LignesDecodage{"<C9>[2,3]"});
    // With both dates zero no date line appears; 1 and 365 days give 1997/01/02 and 1998/01/01.
    b.Ecrit(86, 14, 1).Ecrit(100, 14, 365);
    EXPECT_EQ(Decode(0x2020, b.o), (LignesDecodage{"<C20>1997/01/02 -> 1998/01/01", "<C9>[2,3]"}));
}

TEST_F(CalypsoDecodage, PuceEtEnvironnement) {
    Bits icc(29);
    // Bytes 16 to 19 carry the number 123456789 shown in decimal; bytes 20 to 21 hold 0x250,
    // looked up as country "250".
    icc.Ecrit(16 * 8 + 1, 32, 123456789).Ecrit(20 * 8 + 1, 16, 0x250);
    EXPECT_EQ(Decode(0x0002, icc.o), (LignesDecodage{"<C1>123456789", "<C2>France"}));

    Bits env(29);
    // Two 3-bit fields 1 and 2 print as "1.2"; the 7-bit bitmap has bits 3 and 5; the 24-bit
    // 0x250901 prints both in decimal (2427137) and in hex.
    env.Ecrit(1, 3, 1).Ecrit(4, 3, 2).Ecrit(7, 7, (1u << 3) | (1u << 5)).Ecrit(14, 24, 0x250901);
    // 366 days gives 1998/01/02.
    env.Ecrit(38, 8, 7)
        .Ecrit(46, 14, 366)
        .Ecrit(60, 16, 4242)
        .Ecrit(76, 2, 3)
        .Ecrit(78, 1, 1)
        .Ecrit(79, 32, 99);
    EXPECT_EQ(Decode(0x2001, env.o),
              (LignesDecodage{"<C3>1.2", "<C4>2427137/#250901", "<C5>7", "<C6>1998/01/02",
                              "<C29>4242", "<C31>1", "<C32>99"}));
    // Earlier fields that run past bit 116 leave nothing for the last one.
    Bits tard(29);
    // 0x3C sets bitmap bits 2 to 5, whose fields push the last one past the record, so only the
    // last line is checked and it carries message 1290.
    tard.Ecrit(7, 7, 0x3C).Ecrit(119, 2, 2);
    const auto l = Decode(0x2001, tard.o);
    EXPECT_EQ(l.back(), "<C32><1290>");
}

TEST_F(CalypsoDecodage, EnregistrementsNonDecodes) {
    Bits b(29);
    b.Ecrit(26, 28, 0x14);
    EXPECT_TRUE(Decode(0x2030, b.o).empty());
    // File 0x2030 gives no lines; 28 bytes is one short of the 29-byte event record, and an empty
    // record also gives none.
    EXPECT_TRUE(Decode(0x2010, std::vector<OCTET>(28, 0)).empty());
    EXPECT_TRUE(Decode(0x2010, {}).empty());
}

TEST_F(CalypsoDecodage, GabaritDeControle) {
    struct Cas {
        const char* octets;
        bool calypso;
        LignesDecodage fin;
    };
    // A template of length 5 decodes the tail fully; with length 4 the last field is missing and
    // shows <1290>; a template of length 3 leaves no tail; a 6F template is not taken as Calypso.
    const Cas cas[] = {
        {"85 05 00 04 02 1D 0A", true, {"<874>EF (<886>)", "<891>29", "<513>10"}},
        {"85 04 00 04 08 1D", true, {"<874>EF (<610>)", "<891>29", "<513><1290>"}},
        {"85 03 00 02 00", true, {}},
        {"6F 00", false, {}},
    };
    for (const Cas& c : cas) {
        LignesDecodage l;
        const auto e = Hex(c.octets);
        EXPECT_EQ(DecodeFCICalypso(o_, l, Vue(e)), c.calypso) << c.octets;
        if (!c.calypso) continue;
        ASSERT_GE(l.size(), 3u);
        // The first line ends with the "  <620>" label, whatever the tag and length before it.
        EXPECT_EQ(l[0].substr(l[0].size() - 7), "  <620>");
        EXPECT_EQ(l[2], " ");
        EXPECT_EQ(LignesDecodage(l.begin() + 3, l.end()), c.fin) << c.octets;
    }
}

TEST_F(CalypsoDecodage, RenduDesNoeudsCalypso) {
    TstructEnr df;
    df.TypeEnr = DFstandard;
    df.LInfo = 2;
    df.Info[0] = 0x20;
    df.Enr = Hex("85 05 00 02 00 00 00");
    LignesDecodage l;
    // Info bytes 0x20 0x00 make the FID shown as "2000"; the 85 template goes to the Calypso FCI
    // decoder.
    RenduNoeud(o_, l, true, df);
    ASSERT_GE(l.size(), 5u);
    EXPECT_EQ(l[0], "DirectoryFile 2000");
    EXPECT_EQ(l[1], "T=#85   L=5   :  <620>");
    EXPECT_EQ(l.back(), "<513>0");
    // Other templates go to the generic decoder; records of a file to the record decoder.
    df.Enr = Hex("6F 00");
    l.clear();
    RenduNoeud(o_, l, true, df);
    EXPECT_EQ(l, (LignesDecodage{"DirectoryFile 2000", "T=#6F   L=0   : FCI"}));
    TstructEnr enr;
    enr.TypeEnr = RecordStandard;
    enr.LInfo = 3;
    enr.Info[0] = 1;
    // Info[0] is the record number and Info[1..2] the file 0x2020, which selects the contract list
    // decoding: 0x81 gives [1,8].
    enr.Info[1] = 0x20;
    enr.Info[2] = 0x20;
    Bits b(29);
    b.Ecrit(114, 8, 0x81);
    enr.Enr = b.o;
    l.clear();
    RenduNoeud(o_, l, false, enr);
    EXPECT_EQ(l.front(), "Record 1");
    EXPECT_EQ(l.back(), "<C9>[1,8]");
}

}  // namespace
