// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "exploration/rendu.h"
#include "exploration/tlv.h"
#include "sources_essai.h"

namespace {

// Each test turns a hex string into bytes, decodes it as EMV TLV and compares the produced lines
// exactly with the expected list. Padding, trailing blanks and lines that hold a single space are
// therefore part of what is checked.
class EMVDecodage : public ::testing::Test {
  protected:
    // The decoded bytes are kept in d so that the view passed to DecodeDonneesTLV refers to
    // storage that lives for the whole call. Lines are appended to l, which starts empty, so each
    // call returns only what this input produced.
    LignesDecodage Decode(const std::string& octets) {
        // The third field is MODE, as the journal tests show by setting o.MODE. Decoding keeps a
        // pointer to sources_, which lives as long as the fixture.
        OPTIONS_DECODAGE o{EMV, true, 0, 0, &sources_};
        LignesDecodage l;
        const auto d = Hex(octets);
        DecodeDonneesTLV(o, Vue(d), l);
        return l;
    }
    SOURCES_DECODAGE sources_ = SourcesEssai();
};

// The outer 6F length 0x1C = 28 covers every byte after it. The 84 value of 0x0E = 14 bytes is
// printable and is shown as text, while the A5 template of 10 bytes nests the SFI and "fren". The
// tag is padded to four characters and the length to four, so the colons line up; 5F2D fills the
// tag field exactly.
TEST_F(EMVDecodage, FCIDuPSE) {
    const LignesDecodage attendu = {
        "T=#6F   L=28  : FCI",
        "T=#84   L=14  : DF Name = 1PAY.SYS.DDF01",
        "T=#A5   L=10  : FCI Proprietary Template",
        "T=#88   L=1   : SFI = 01 ",
        "T=#5F2D L=4   : Language Preference = fren (French, English)",
    };
    // The two literals are joined by the compiler into one hex string.
    EXPECT_EQ(Decode("6F 1C 84 0E 31 50 41 59 2E 53 59 53 2E 44 44 46 30 31 A5 0A 88 01 01 5F 2D "
                     "04 66 72 65 6E"),
              attendu);
}

// Here the DF Name is not text, so it is printed as # followed by hex, and an extra line follows
// it. The PDOL value 9F 1A 02 is listed as an indented tag and length pair. 9F4D 0B 0A gives EF 0B
// and Nb 10, since 0x0A = 10. The lengths are 0x2E = 46 and 0x23 = 35.
TEST_F(EMVDecodage, FCIDApplication) {
    const LignesDecodage attendu = {
        "T=#6F   L=46  : FCI",
        "T=#84   L=7   : DF Name = #A0000000031010",
        "Visa/Visa Credit",
        "T=#A5   L=35  : FCI Proprietary Template",
        "T=#50   L=11  : Application Label = VISA CREDIT",
        "T=#87   L=1   : Application Priority Indicator = 1 ",
        "T=#5F2D L=2   : Language Preference = fr (French)",
        "T=#9F38 L=3   : PDOL",
        "  T=#9F1A - L=2, Terminal Country Code",
        "T=#BF0C L=5   : FCI Issuer Discretionary Data",
        "T=#9F4D L=2   : Log Entry, EF = 0B, Nb = 10",
    };
    EXPECT_EQ(
        Decode(
            "6F 2E 84 07 A0 00 00 00 03 10 10 A5 23 50 0B 56 49 53 41 20 43 52 45 44 49 54 87 01 01"
            " 5F 2D 02 66 72 9F 38 03 9F 1A 02 BF 0C 05 9F 4D 02 0B 0A"),
        attendu);
}

// These detail lines for AIP bytes 1C 00 are shared by the format 1 and format 2 tests. The same
// AIP must decode identically whichever template carries it.
const LignesDecodage AIP_1C00 = {"<407>", "<409>", "<410>", "<412>", "<414>", "<417>"};
// The AFL holds two 4-byte entries. In 08 01 03 00, 0x08 >> 3 gives SFI 1 with records 1 to 3 and
// 0 as the last value; in 10 01 01 00, 0x10 >> 3 gives SFI 2 with records 1 to 1.
const LignesDecodage AFL_2_ENTREES = {
    "AFL = #08 01 03 00 10 01 01 00 ",
    "<1291> 1",
    "   SFI = #01",
    "   <419>1",
    "   <420>3",
    "   <421>0",
    "<1291> 2",
    "   SFI = #02",
    "   <419>1",
    "   <420>1",
    "   <421>0",
};

// Concatenates the expected blocks in the order given, so tests can reuse AIP_1C00 and
// AFL_2_ENTREES.
LignesDecodage Joint(std::initializer_list<LignesDecodage> parties) {
    LignesDecodage r;
    for (const auto& p : parties) r.insert(r.end(), p.begin(), p.end());
    return r;
}

// In format 1, tag 80 holds the 2 AIP bytes followed by the 8 AFL bytes, and 0x0A = 10 = 2 + 8. A
// line holding one space separates the AIP details from the AFL block.
TEST_F(EMVDecodage, ReponseGPOFormat1) {
    const auto attendu =
        Joint({{"T=#80   L=10  : AIP-AFL", "AIP = #1C 00 "}, AIP_1C00, {" "}, AFL_2_ENTREES});
    EXPECT_EQ(Decode("80 0A 1C 00 08 01 03 00 10 01 01 00"), attendu);
}

// In format 2, 77 0E (14 bytes) wraps 82 02 (AIP) and 94 08 (AFL): 4 + 10 = 14. Here the AFL block
// follows the 94 header directly, with no one-space separator line.
TEST_F(EMVDecodage, ReponseGPOFormat2) {
    const auto attendu = Joint({{"T=#77   L=14  : Response Message Template Format 2",
                                 "T=#82   L=2   : Application Interchange Profile = #1C 00 "},
                                AIP_1C00,
                                {"T=#94   L=8   : Application File Locator"},
                                AFL_2_ENTREES});
    EXPECT_EQ(Decode("77 0E 82 02 1C 00 94 08 08 01 03 00 10 01 01 00"), attendu);
}

// Each value is cut short. The decoder keeps what it read before the cut and does not read past
// the given bytes. In the first case the AFL of 5 bytes holds one full entry, and then only the
// SFI byte 0x10 of the second.
TEST_F(EMVDecodage, DonneesIncompletes) {
    struct Cas {
        const char* octets;
        LignesDecodage lignes;
    };
    const Cas cas[] = {
        // An AFL entry cut short.
        {"94 05 08 01 03 00 10",
         {"T=#94   L=5   : Application File Locator", "AFL = #08 01 03 00 10 ", "<1291> 1",
          "   SFI = #01", "   <419>1", "   <420>3", "   <421>0", "<1291> 2", "   SFI = #02",
          "   <1290>"}},
        {"80 01 1C", {"T=#80   L=1   : <619>"}},
        // A PAN of odd length, padded with F.
        {"5A 08 47 61 73 90 01 01 00 1F", {"T=#5A   L=8   : PAN=4761 7390 0101 001 "}},
        // Track 2 that stops before its expiry date.
        {"57 05 47 61 73 90 01",
         {"T=#57   L=5   : Track 2 Equivalent Data", "<475>4761 7390 01", "<1290>"}},
        // A data object list whose last entry has no length.
        {"9F 38 04 9F 1A 02 9F",
         {"T=#9F38 L=4   : PDOL", "  T=#9F1A - L=2, Terminal Country Code",
          "  T=#9F   - L=? <1290>"}},
        {"9F 38 02 9F 1A", {"T=#9F38 L=2   : PDOL", "  T=#9F1A - L=? <1290>"}},
        {"9F 54 03 00 10 00",
         {"T=#9F54 L=3   : Cumulative Total Transaction Amount Limit = 10.00 <1290>"}},
    };
    // Streaming c.octets into the assertion names the failing input in the message.
    for (const Cas& c : cas) EXPECT_EQ(Decode(c.octets), c.lignes) << c.octets;
}

// The outer 0x15 = 21 and the inner 0x13 = 19. The PAN digits run up to the D separator. The next
// four nibbles, 3012, are shown as 30/12 and then 201 follows. The thirteen zeros that remain are
// printed while the final F pad is dropped.
TEST_F(EMVDecodage, PisteDeux) {
    const LignesDecodage attendu = {
        "T=#70   L=21  : <499>",
        "T=#57   L=19  : Track 2 Equivalent Data",
        "<475>4761 7390 0101 0010 ",
        "<476>30/12",
        "<477>201",
        "<478>0000000000000",
    };
    EXPECT_EQ(Decode("70 15 57 13 47 61 73 90 01 01 00 10 D3 01 22 01 00 00 00 00 00 00 0F"),
              attendu);
}

// The first 8 bytes are two 4-byte binary amounts: 00 00 27 10 = 10000, shown as 100.00, and 00 00
// 00 05 as 0.05. Two-byte rules follow. With L=9 the single byte left after the amounts makes the
// whole value print as raw hex on one line.
TEST_F(EMVDecodage, ListeCVM) {
    EXPECT_EQ(Decode("8E 0A 00 00 27 10 00 00 00 05 42 03"),
              (LignesDecodage{"T=#8E   L=10  : CVM List", "  <431>100.00", "  <432>0.05", "  <451>",
                              "  <438>", "  <448>"}));
    EXPECT_EQ(Decode("8E 09 00 00 27 10 00 00 00 05 42"),
              (LignesDecodage{"T=#8E   L=9   : CVM List", "  <430>00 00 27 10 00 00 00 05 42 "}));
    // Eight zero bytes give two 0.00 amounts, then four rules: 1E 03, 1F 00, 00 00 and 25 80. Each
    // rule yields a different number of lines.
    EXPECT_EQ(Decode("8E 10 00 00 00 00 00 00 00 00 1E 03 1F 00 00 00 25 80"),
              (LignesDecodage{"T=#8E   L=16  : CVM List", "  <431>0.00", "  <432>0.00", "  <455>",
                              "  <438>", "  <447>", "  <456>", "  <435>", "  <447>", "  <445>",
                              "  <435>", "  <457>", "  <446>", "  <447>"}));
}

// Each element is decoded only when its length is the expected one; the short variants yield the
// single-line form instead. For example, 00 2A gives ATC 42, 25 12 31 gives 31/12/25, and the BCD
// amount 00 00 00 00 10 00 gives 10.00. 9F42 has no label, so nothing appears between the colon
// and the equals sign. An empty value prints "?".
TEST_F(EMVDecodage, ValeursSimples) {
    struct Cas {
        const char* octets;
        const char* ligne;
    };
    const Cas cas[] = {
        {"5F 24 03 25 12 31", "T=#5F24 L=3   : Application Expiration Date = 31/12/25"},
        {"5F 24 02 25 12", "T=#5F24 L=2   : <619>"},
        {"5F 28 02 02 50", "T=#5F28 L=2   : Issuer Country Code = 250 (France)"},
        {"5F 28 01 02", "T=#5F28 L=1   : <619>"},
        {"9F 36 02 00 2A", "T=#9F36 L=2   : ATC = 42"},
        {"9F 36 01 2A", "T=#9F36 L=1   : <619>"},
        {"9F 4D 01 0B", "T=#9F4D L=1   : <619>"},
        {"9F 54 06 00 00 00 00 10 00",
         "T=#9F54 L=6   : Cumulative Total Transaction Amount Limit = 10.00"},
        {"9F 54 06 00 00 00 00 00 00",
         "T=#9F54 L=6   : Cumulative Total Transaction Amount Limit = 0.00"},
        {"9F 42 02 09 78", "T=#9F42 L=2   :  = 978 (Euro)"},
        {"84 00", "T=#84   L=0   : DF Name = ?"},
        {"50 00", "T=#50   L=0   : Application Label = ?"},
    };
    for (const Cas& c : cas) EXPECT_EQ(Decode(c.octets), LignesDecodage{c.ligne}) << c.octets;
}

// Each byte of 9F0D gets its own line, followed by one line per set bit, so 0x00 adds none. In the
// second case, byte value 08 in bytes 2, 4 and 5 yields a different line each time, so the text
// depends on the byte's position. In 9F07, 81 has two bits set and C1 has three, which gives five
// lines.
TEST_F(EMVDecodage, ChampsDeBits) {
    EXPECT_EQ(
        Decode("9F 0D 05 80 00 00 00 01"),
        (LignesDecodage{"T=#9F0D L=5   : IAC Default", "<1114> 1 = #80", "<1087>", "<1114> 2 = #00",
                        "<1114> 3 = #00", "<1114> 4 = #00", "<1114> 5 = #01", "<1093>"}));
    EXPECT_EQ(Decode("9F 0D 05 04 08 04 08 08"),
              (LignesDecodage{"T=#9F0D L=5   : IAC Default", "<1114> 1 = #04", "<1092>",
                              "<1114> 2 = #08", "<1098>", "<1114> 3 = #04", "<1104>",
                              "<1114> 4 = #08", "<1109>", "<1114> 5 = #08", "<1093>"}));
    EXPECT_EQ(Decode("9F 07 02 81 C1"),
              (LignesDecodage{"T=#9F07 L=2   : Application Usage Control = #81C1", "<1076>",
                              "<1083>", "<1084>", "<1085>", "<1086>"}));
}

// The value is 0x2A = 42 bytes, 00 to 29, so the output is the header plus 18 fields = 19 lines.
// The last field holds bytes 26 to 29, which uses up all 42 bytes. A one-byte value is refused as
// a whole.
TEST_F(EMVDecodage, DonneesDeCycleDeVie) {
    std::string octets = "9F 7F 2A";
    for (int i = 0; i < 42; ++i) octets += " " + HexN(static_cast<std::uint32_t>(i), 2);
    const auto l = Decode(octets);
    ASSERT_EQ(l.size(), 19u);
    EXPECT_EQ(l[0], "T=#9F7F L=42  : ");
    EXPECT_EQ(l[1], "<483>0001");
    EXPECT_EQ(l[7], "<489>0C0D0E0F");
    EXPECT_EQ(l[15], "<509>1E1F2021");
    EXPECT_EQ(l[18], "<512>26272829");
    EXPECT_EQ(Decode("9F 7F 01 00"), LignesDecodage{"T=#9F7F L=1   : <619>"});
}

// MontantBinaire reads the bytes as an unsigned big-endian count of hundredths: 04 D2 = 1234 gives
// 12.34, and FF FF FF FF = 4294967295 gives 42949672.95. MontantBCD prints the hex digits as they
// are, with leading zeros dropped and a point before the last two, so 04 D2 gives 4.D2. The
// six-byte value gives 0.00 in binary but 10.00 in BCD. Empty input gives 0.00 in both forms.
TEST(Montants, FormesBinaireEtBCD) {
    struct Cas {
        const char* octets;
        const char* binaire;
        const char* bcd;
    };
    const Cas cas[] = {
        {"00 00 00 05", "0.05", "0.05"},
        {"00 00 04 D2", "12.34", "4.D2"},
        {"00 00 00 00 10 00", "0.00", "10.00"},
        {"FF FF FF FF", "42949672.95", "FFFFFF.FF"},
        {"", "0.00", "0.00"},
    };
    for (const Cas& c : cas) {
        const auto v = Hex(c.octets);
        // Both forms are checked on the same bytes, and the input is named in any failure.
        EXPECT_EQ(MontantBinaire(Vue(v)), c.binaire) << c.octets;
        EXPECT_EQ(MontantBCD(Vue(v)), c.bcd) << c.octets;
    }
}

// The sources map the listed message numbers to the column titles used by the table tests.
class JournalEMV : public ::testing::Test {
  protected:
    SOURCES_DECODAGE sources_ = SourcesEssai({{685, "Amount"},
                                              {696, "CID"},
                                              {669, "Country"},
                                              {689, "Currency"},
                                              {699, "Date"},
                                              {700, "Type"}});
    // The 9F4F value of 0x10 = 16 bytes lists six tag and length pairs: 9F02 6, 9F27 1, 9F1A 2,
    // 5F2A 2, 9A 3 and 9C 1. Their lengths sum to 15, the size of valeurs_.
    const std::vector<OCTET> format_ =
        Hex("9F 4F 10 9F 02 06 9F 27 01 9F 1A 02 5F 2A 02 9A 03 9C 01");
    // The fields are, in order: amount 00 00 00 00 10 00, CID 40, country 02 50, currency 09 78,
    // date 24 12 25 and type 00.
    const std::vector<OCTET> valeurs_ = Hex("00 00 00 00 10 00 40 02 50 09 78 24 12 25 00");
};

TEST_F(JournalEMV, TableauDecodeAvecEtSansFormat) {
    OPTIONS_DECODAGE o{EMV, true, 0, 0, &sources_};
    // The built-in format reads its values from the third byte on.
    std::vector<OCTET> integre(valeurs_.size() + 2, 0xAA);
    // integre holds the same values behind two filler bytes, so both passes of the loop must give
    // identical cells.
    std::copy(valeurs_.begin(), valeurs_.end(), integre.begin() + 2);
    struct Cas {
        bool sansFormat;
        const std::vector<OCTET>& enr;
    };
    for (const Cas& c : {Cas{false, valeurs_}, Cas{true, integre}}) {
        std::string v, s, t;
        // The arguments are options, the built-in-format flag, the format, then the outputs for
        // values, separator and titles, and last the record.
        TableLog(o, c.sansFormat, Vue(format_), v, s, t, Vue(c.enr));
        // Cells are right-aligned under their title and cut to its width.
        EXPECT_EQ(t, "Amount|CID|Country|Currency|Date|Type");
        // Each column is as wide as its title, so the date 25/12/24 is cut to the four characters
        // of "Date" and shows as 25/1.
        EXPECT_EQ(s, "------+---+-------+--------+----+----");
        EXPECT_EQ(v, " 10.00| 40| France|    Euro|25/1|  00");
    }
}

// With MODE 1 the titles are the raw tag and length of each entry, there is no separator, and the
// values line is the record dumped as hex.
TEST_F(JournalEMV, TableauDumpEtEnregistrementCourt) {
    OPTIONS_DECODAGE o{EMV, true, 1, 0, &sources_};
    std::string v, s, t;
    TableLog(o, false, Vue(format_), v, s, t, Vue(valeurs_));
    EXPECT_EQ(t, "9F0206 9F2701 9F1A02 5F2A02 9A03 9C01");
    EXPECT_EQ(s, "");
    EXPECT_EQ(v, "00 00 00 00 10 00 40 02 50 09 78 24 12 25 00");
    // Cells whose value would run past the record stay empty.
    o.MODE = 0;
    // Eight bytes hold the amount (6) and the CID (1). The country would need bytes 8 and 9, so it
    // and every later cell stay blank but keep their width.
    const std::vector<OCTET> court(valeurs_.begin(), valeurs_.begin() + 8);
    TableLog(o, false, Vue(format_), v, s, t, Vue(court));
    EXPECT_EQ(v, " 10.00| 40|       |        |    |    ");
}

// The file node's Info byte 0x0B gives the header line, followed by the table with one row per
// record in the order given.
TEST_F(JournalEMV, RenduDesNoeudsDuJournal) {
    OPTIONS_DECODAGE o{EMV, true, 0, 0, &sources_};
    TstructEnr fichier, r1, r2;
    fichier.TypeEnr = EMVLogEF;
    fichier.LInfo = 1;
    fichier.Info[0] = 0x0B;
    r1.TypeEnr = r2.TypeEnr = EMVLogRecord;
    r1.LInfo = r2.LInfo = 1;
    r1.Info[0] = 1;
    r2.Info[0] = 2;
    r1.Enr = valeurs_;
    r2.Enr = valeurs_;
    // Byte 4 is the fifth amount byte, so r2 reads 00 00 00 00 20 00, which gives 20.00.
    r2.Enr[4] = 0x20;
    LignesDecodage l;
    RenduFichierLog(o, l, Vue(format_), fichier, {&r1, &r2});
    EXPECT_EQ(l, (LignesDecodage{"Elementary File 0B", "Amount|CID|Country|Currency|Date|Type",
                                 "------+---+-------+--------+----+----",
                                 " 10.00| 40| France|    Euro|25/1|  00",
                                 " 20.00| 40| France|    Euro|25/1|  00"}));
    l.clear();
    RenduEnrLog(o, l, Vue(format_), r1);
    EXPECT_EQ(l.front(), "Record Nr 1");
    EXPECT_EQ(l.size(), 4u);
}

}  // namespace
