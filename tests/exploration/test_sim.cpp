// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "exploration/rendu.h"
#include "exploration/sim.h"
#include "sources_essai.h"

namespace {

// Fixture whose helpers decode either a SIM file header or an EF's contents, using options for a
// SIM card with the header prefix on and mode 0.
class SIMDecodage : public ::testing::Test {
  protected:
    // Parses the spaced hex, hands a view of it to the header decoder and returns every line it
    // pushed.
    LignesDecodage Entete(const std::string& octets) {
        LignesDecodage l;
        const auto h = Hex(octets);
        DecodeEnteteSIM(o_, Vue(h), l);
        return l;
    }
    // Does the same for file contents; fid selects which content decoder reads the bytes.
    LignesDecodage Fichier(MOT16 fid, const std::string& octets) {
        LignesDecodage l;
        const auto e = Hex(octets);
        DecodeEFSIM(o_, Vue(e), fid, l);
        return l;
    }
    // sources_ is declared before o_, so o_ takes the address of a member that is already
    // initialised.
    SOURCES_DECODAGE sources_ = SourcesEssai();
    OPTIONS_DECODAGE o_{SIM, true, 0, 0, &sources_};
};

// MF header shared by two tests. It holds 12 34 at bytes 2–3, 3F 00 at bytes 4–5, type 01 at byte
// 6 and status bytes 83 8A 83 0A at bytes 18–21.
const char* const MF = "00 00 12 34 3F 00 01 00 00 00 00 00 0D 13 02 0A 04 00 83 8A 83 0A 00";

TEST_F(SIMDecodage, EnTeteDuMF) {
    const LignesDecodage attendu = {
        "<875>00 00",
        "<850>4660",
        "<851>3F00 - Master File",
        "<874>Master File",
        "<875>00 00 00 00 00 ",
        "<853>13",
        "<854>13",
        "<856>",
        "<858>",
        "<862>",
        "<869>",
        "<871>2",
        "<872>10",
        "<873>4",
        "<875>00",
        "<876>83",
        "<877>3",
        "<879>",  // CHV1 0x83: initialised, 3 attempts
        "<881>8A",
        "<877>10",
        "<879>",
        "<880>83",
        "<877>3",
        "<879>",
        "<882>0A",
        "<877>10",
        "<878>",
        "<875>00",
    };
    // Traced values: 12 34 is shown as 4660 (0x1234), and 0A at byte 15 as 10. Each status byte
    // yields its low nibble as an attempt count (0x8A gives 10). 0x0A, which lacks the high bit,
    // gives <878> where the other three give <879>.
    EXPECT_EQ(Entete(MF), attendu);
}

TEST_F(SIMDecodage, EnTetesDeDFEtDEF) {
    EXPECT_EQ(Entete("00 00 00 00 7F 20 02 00 00 00"),
              (LignesDecodage{"<875>00 00", "<849>", "<850>0", "<851>7F20 - GSM",
                              "<874>Dedicated File"}));
    EXPECT_EQ(Entete("00 00 00 09 6F 07 04 00 14 00 44 01 02 00"),
              (LignesDecodage{"<875>00 00", "<884>9", "<851>6F07 - IMSI", "<874>Elementary File",
                              "<885>", "  UPDATE       : <896>", "  SEEK, READ   : <893>",
                              "  INCREASE     : <892>", "  INVALIDATE   : <896>",
                              "  REHABILITATE : <896>", "<898>01", "<900>", "<901>", "<903>2"}));
    EXPECT_EQ(Entete("00 00 00 B0 6F 3A 04 00 11 F0 44 05 02 03 1C"),
              (LignesDecodage{"<875>00 00", "<884>176", "<851>6F3A - <905>", "<874>Elementary File",
                              "<887>, <889>", "  UPDATE       : <893>", "  SEEK, READ   : <893>",
                              "  INCREASE     : <897>", "  INVALIDATE   : <896>",
                              "  REHABILITATE : <896>", "<898>05", "<900>", "<902>", "<903>2",
                              "<891>28"}));
    // A header too short to hold the file id still shows its first bytes, followed by the <904>
    // line. With no bytes at all, that first value is a single space.
    EXPECT_EQ(Entete("00 00 00"), (LignesDecodage{"<875>00 00", "<904>"}));
    EXPECT_EQ(Entete(""), (LignesDecodage{"<875> ", "<904>"}));
}

TEST_F(SIMDecodage, AccesseursDEnTete) {
    const auto mf = Hex(MF);
    const auto ef = Hex("00 00 00 B0 6F 3A 04 00 11 F0 44 04 02 01 1C");
    int v = 0, n = 0;
    MOT16 fid = 0;
    OCTET etat = 0;
    bool inv = false;
    ASSERT_TRUE(TypeFichierSIM(Vue(mf), v));
    EXPECT_EQ(v, 1);
    ASSERT_TRUE(IdentFichierSIM(Vue(ef), fid));
    EXPECT_EQ(fid, 0x6F3A);
    // Index 0 reads byte 18 of the MF header, 0x83. An EF header carries no such status, and 21
    // bytes cannot hold index 3, which would sit at byte 21.
    ASSERT_TRUE(EtatCodeSIM(Vue(mf), 0, etat));
    EXPECT_EQ(etat, 0x83);
    EXPECT_FALSE(EtatCodeSIM(Vue(ef), 0, etat));
    EXPECT_FALSE(EtatCodeSIM(Vue(mf).first(21), 3, etat));
    // The record length 0x1C = 28 comes from byte 14. The file size 0x00B0 = 176 divided by 28
    // gives 6 whole records.
    ASSERT_TRUE(EnregistrementsSIM(Vue(ef), v, n));
    EXPECT_EQ(v, 28);
    EXPECT_EQ(n, 6);
    // Cut to 14 bytes, the record length byte is gone, so the call fails.
    EXPECT_FALSE(EnregistrementsSIM(Vue(ef).first(14), v, n));
    EXPECT_FALSE(EnregistrementsSIM(Vue(mf), v, n));
    ASSERT_TRUE(AccesLectureSIM(Vue(ef), v));
    EXPECT_EQ(v, 1);
    // This header has 04 at byte 11 where the header decoded in EnTetesDeDFEtDEF has 05, and it
    // reports the file as invalidated.
    ASSERT_TRUE(InvalideSIM(Vue(ef), inv));
    EXPECT_TRUE(inv);
    // A structure byte of 00 at byte 13 gives a record length of 0 and a count of 1.
    const auto transparent = Hex("00 00 00 09 6F 07 04 00 14 00 44 01 02 00");
    ASSERT_TRUE(EnregistrementsSIM(Vue(transparent), v, n));
    EXPECT_EQ(v, 0);
    EXPECT_EQ(n, 1);
}

// The first byte counts the bytes that follow. Digits are then read low nibble first, with the
// first low nibble skipped: 08, then 29 80, gives 2, 0, 8, and fifteen digits in all. Rejected
// inputs are a count of 0, a count of 9 over 8 bytes, a trailing extra byte, and a first digit of
// F.
TEST_F(SIMDecodage, IMSI) {
    EXPECT_EQ(Fichier(0x6F07, "08 29 80 01 01 00 00 00 10"),
              (LignesDecodage{"<945>208101000000001", "<1010>France", "<1011>SFR"}));
    for (const char* mauvais :
         {"", "00 29", "09 29 80 01 01 00 00 00 10", "08 29 80 01 01 00 00 00 10 00", "01 F9"}) {
        EXPECT_EQ(Fichier(0x6F07, mauvais), LignesDecodage{"<946>"}) << mauvais;
    }
    // Digits stop at the first nibble above 9.
    EXPECT_EQ(Fichier(0x6F07, "03 19 32 F4"), LignesDecodage{"<945>1234"});
}

// The alpha part is every byte before the last 14, and its FF bytes produce nothing. Type 81 is
// shown as 0/1 and 91 as 1/1. Digits 21 43 65 F7 read low nibble first to 1234567, ending at F. A
// final byte of FF or 02 selects <954> or <955>.
TEST_F(SIMDecodage, NumerosAbreges) {
    EXPECT_EQ(
        Fichier(0x6F3A, "FF FF FF FF 06 81 21 43 65 F7 FF FF FF FF FF FF FF FF"),
        (LignesDecodage{"<949>", "<950>6", "<951>0/1", "<952>1234567", "<953>FF", "<954>FF"}));
    EXPECT_EQ(Fichier(0x6F3B, "41 00 04 91 A1 BC FF FF FF FF FF FF FF FF FF 02"),
              (LignesDecodage{"<949>A@", "<950>4", "<951>1/1", "<952>1* #", "<953>FF", "<955>02"}));
    // In a 16-byte record the length byte 0C = 12 cannot fit the bytes that remain, and the record
    // is refused.
    EXPECT_EQ(Fichier(0x6F3A, "FF FF 0C 81 21 43 65 F7 FF FF FF FF FF FF FF FF"),
              LignesDecodage{"<947>"});
    // Thirteen bytes are fewer than the 14 that follow the alpha part.
    EXPECT_EQ(Fichier(0x6F3A, "06 81 21 43 65 F7 FF FF FF FF FF FF FF"), LignesDecodage{"<947>"});
}

TEST_F(SIMDecodage, AutresFichiers) {
    struct Cas {
        MOT16 fid;
        const char* octets;
        LignesDecodage lignes;
    };
    // For 6F38, services take two bits each, low bits first. 07 gives 11 for service 1
    // (<1005><959>), 01 for service 2 (<1007>) and 00 for services 3 and 4 (<1008>).
    const Cas cas[] = {
        {0x6F05, "01 03 FF", {"<956> 1 = English", "<956> 2 = French", "<957>FF"}},
        {0x2F05, "66 72 65 6E FF FF", {"<604>fren (French, English)"}},
        {0x2F05, "FF FF", {"<604><944>"}},
        {0x6F7B,
         "02 F8 01 FF FF FF 02 F8",
         {"   1) <1010>208 (France)", "    <1011>10 (SFR)", "   2) <1010>208 (France)",
          "    <1011>(?\?\?)", "    <1290>"}},
        // The third digit of a network code sits in the high nibble of the second byte.
        {0x6F30, "13 00 62", {"   1) <1010>310 (?\?\?)", "    <1011>260 (?\?\?)"}},
        {0x6F45, "11 03 FF FF 22 22 01", {"<1037>1103 Alerts", "<1037>2222 <1038>", "<1036>"}},
        {0x6F45, "FF FF", {"<1039>"}},
        {0x6FAD, "81 00 00 02", {"<1014><1018>", "<1022>0000", "<1023>2"}},
        {0x6FAD, "33 00 00", {"<1014><1021>33", "<1022>0000"}},
        {0x6FAD, "00 00", {"<1024>"}},
        {0x6FAE, "02", {"<1027>"}},
        {0x6FAE, "03", {"<1028>"}},
        {0x6F20, "01 02 03 04 05 06 07 08 02", {"<1029>0102030405060708", "<1030>2"}},
        {0x6F20, "01 02 03 04 05 06 07 08 07", {"<1032>"}},
        {0x6F31, "05", {"<1035>5mn"}},
        {0x6F31, "00", {"<1034>"}},
        {0x6F39, "00 01 00", {"<1061>256"}},
        {0x6F37, "00 01", {"<1059>"}},
        {0x6F58, "41 42 FF 05", {"<1056>AB ", "<1057>05"}},
        {0x6F58, "FF", {"<1055>"}},
        {0x6F4A,
         "01 02 03 04 05 06 07 08 09 0A 0B 0C FF",
         {"<1043>", "<1054>", "<1052>0102030405060708090A0B0C"}},
        {0x6F4A,
         "02 05 03 A8 11 22 33 44 55 66 77 88 03",
         {"<1042>", "<1044>05", "<1045>3", "<1047>", "<1050>", "<1053>3",
          "<1052>1122334455667788"}},
        {0x6F4A, "00 00", {"<1040>"}},
        {0x6F38, "07", {"<1005><959>", "<1007><960>", "<1008><961>", "<1008><962>"}},
    };
    // HexN(c.fid, 4) and the input bytes identify the failing case.
    for (const Cas& c : cas)
        EXPECT_EQ(Fichier(c.fid, c.octets), c.lignes) << HexN(c.fid, 4) << " " << c.octets;
    // Services past the last one listed are named as reserved.
    const auto l = Fichier(0x6F38, std::string(24, 'F'));
    ASSERT_EQ(l.size(), 48u);
    EXPECT_EQ(l[45], "<1005><1004>");
    EXPECT_EQ(l[46], "<1005><1009>");
}

// Maps the SIM 7-bit alphabet to UTF-8: 00 becomes @, 01 £, 7B ä, 7F à, 1E ß and 0A a newline. FF
// produces nothing.
TEST_F(SIMDecodage, AlphabetDesNoms) {
    const auto a = Hex("00 01 02 41 7B 7F 1E FF 0A");
    EXPECT_EQ(AlphaSIM(Vue(a)), "@\xC2\xA3$A\xC3\xA4\xC3\xA0\xC3\x9F\n");
}

// Plain entries are trimmed of surrounding spaces, kept to eight characters, stored as ASCII and
// padded with FF. A leading # packs hex digits two per byte. Here eight or sixteen hex digits are
// accepted, while #123, a non-hex G and eighteen digits are refused.
TEST(CodeSecretSIM, Saisies) {
    struct Cas {
        const char* texte;
        bool accepte;
        const char* bloc;
    };
    const Cas cas[] = {
        {"1234", true, "31 32 33 34 FF FF FF FF"},
        {"#12345678", true, "12 34 56 78 FF FF FF FF"},
        {"  abc  ", true, "61 62 63 FF FF FF FF FF"},
        {"12345678", true, "31 32 33 34 35 36 37 38"},
        {"#1234567890abcdef", true, "12 34 56 78 90 AB CD EF"},
        {"123456789", false, ""},
        {"", false, ""},
        {"   ", false, ""},
        {"#", false, ""},
        {"#123", false, ""},
        {"#12G4", false, ""},
        {"#1234567890ABCDEF12", false, ""},
    };
    for (const Cas& c : cas) {
        // The block starts zeroed, and its contents are checked only for accepted entries.
        std::array<OCTET, 8> bloc{};
        EXPECT_EQ(CodeSecretSIM(c.texte, bloc), c.accepte) << c.texte;
        if (c.accepte) {
            EXPECT_EQ(std::vector<OCTET>(bloc.begin(), bloc.end()), Hex(c.bloc)) << c.texte;
        }
    }
}

// In a record node, Info holds the record number and then the file id (6F AE). The title "Record
// 1" is followed by the decoded contents of that file.
TEST(RenduSIM, NoeudsDeCarteSIM) {
    const auto sources = SourcesEssai();
    const OPTIONS_DECODAGE o{SIM, true, 0, 0, &sources};
    TstructEnr enr;
    enr.TypeEnr = RecordStandard;
    enr.LInfo = 3;
    enr.Info[0] = 1;
    enr.Info[1] = 0x6F;
    enr.Info[2] = 0xAE;
    enr.Enr = {0x02};
    LignesDecodage l;
    RenduNoeud(o, l, false, enr);
    EXPECT_EQ(l, (LignesDecodage{"Record 1", "<1027>"}));
    TstructEnr mf;
    mf.TypeEnr = MFstandard;
    mf.LInfo = 2;
    mf.Info[0] = 0x3F;
    mf.Enr = Hex("00 00 00");
    l.clear();
    // Even with children announced, this text mode gives the MF title and its header lines but no
    // closing line.
    RenduNoeud(o, l, true, mf);
    EXPECT_EQ(l, (LignesDecodage{"MasterFile 3F00", "<875>00 00", "<904>"}));
}

}  // namespace
