// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cardaccess/traceio.h"
#include "model/configuration.h"
#include "model/trace.h"
#include "support/hote_enregistreur.h"

namespace {

// Byte i is 0x30 + i % 64, so the values cycle 30..6F and each byte has a printable character.
std::vector<OCTET> Suite(int n) {
    std::vector<OCTET> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = static_cast<OCTET>(0x30 + i % 64);
    return v;
}

// A dump line is the label and arrow ("<-" when the second argument is false, "->" when true),
// then 16 hex bytes with an extra space after the eighth, padded to full width, then " | " and the
// characters. Continuation lines are indented by spaces in place of the label. 1023 bytes make 64
// lines: 63 full ones and a last one holding 15 bytes, from index 1008, whose value is
// 0x30+48=0x60. A count of 1024 or more, zero or a negative count gives no lines.
TEST(TraceIO, DispositionDesLignes) {
    struct CAS {
        int n;
        std::vector<std::string> lignes;
    };
    // "CTX2 <- " is 8 characters wide.
    const std::vector<CAS> cas = {
        {1, {"CTX2 <- 30                                                | 0"}},
        {8, {"CTX2 <- 30 31 32 33 34 35 36 37                           | 01234567"}},
        {15, {"CTX2 <- 30 31 32 33 34 35 36 37  38 39 3A 3B 3C 3D 3E     | 0123456789:;<=>"}},
        {16, {"CTX2 <- 30 31 32 33 34 35 36 37  38 39 3A 3B 3C 3D 3E 3F  | 0123456789:;<=>?"}},
        {20,
         {"CTX2 <- 30 31 32 33 34 35 36 37  38 39 3A 3B 3C 3D 3E 3F  | 0123456789:;<=>?",
          "        40 41 42 43                                       | @ABC"}},
    };
    for (const CAS& c : cas) {
        std::vector<OCTET> o = Suite(c.n);
        EXPECT_EQ(LignesDump("CTX2", false, o.data(), c.n), c.lignes) << c.n;
    }
    std::vector<OCTET> o = Suite(1023);
    std::vector<std::string> l = LignesDump("CTX1", true, o.data(), 1023);
    ASSERT_EQ(l.size(), 64u);
    EXPECT_EQ(l[0].substr(0, 11), "CTX1 -> 30 ");
    EXPECT_EQ(l[63], "        60 61 62 63 64 65 66 67  68 69 6A 6B 6C 6D 6E     | `abcdefghijklmn");
    // Every line has the same width, except the last: its character column holds 15 characters,
    // not 16.
    for (const std::string& s : l) EXPECT_EQ(s.size(), l[0].size() - (&s == &l[63] ? 1 : 0));

    std::vector<OCTET> grand(1024, 0x41);
    EXPECT_TRUE(LignesDump("CTX1", true, grand.data(), 1024).empty());
    EXPECT_TRUE(LignesDump("CTX1", true, grand.data(), 0).empty());
    EXPECT_TRUE(LignesDump("CTX1", true, grand.data(), -3).empty());
}

TEST(TraceIO, CaracteresAffiches) {
    const std::vector<OCTET> o = {0x1F, 0x20, 0x7E, 0x7F, 0x80, 0xFF};
    std::vector<std::string> l = LignesDump("COM1", true, o.data(), 6);
    ASSERT_EQ(l.size(), 1u);
    // 0x1F, 0x80 and 0xFF print as '.', while 0x20, 0x7E and 0x7F print as themselves.
    EXPECT_EQ(l[0].substr(l[0].size() - 9), " | . ~\x7F..");
}

// With CB_Trace off and the IO trace hidden, nothing is emitted. Showing the IO trace sends the
// bare line to LignesIO only. With CB_Trace on, the line goes, prefixed "*-- ", to Lignes and to
// ListeTrace.
TEST(TraceIO, DestinationsDesLignes) {
    HoteEnregistreur hote;
    VideListeTrace();
    const std::vector<OCTET> o = {0x90, 0x00};
    // Two bytes use six columns; 44 spaces pad them to the width of sixteen.
    const std::string ligne = "CTX3 <- 90 00" + std::string(44, ' ') + " | ..";

    ConfigurationModifiable()->CB_Trace = false;
    DefinitTraceIOVisible(false);
    TracerIO(LabelContexte(3), false, 2, o.data());
    EXPECT_TRUE(hote.Lignes().empty());
    EXPECT_TRUE(hote.LignesIO().empty());

    DefinitTraceIOVisible(true);
    TracerIO(LabelContexte(3), false, 2, o.data());
    EXPECT_EQ(hote.LignesIO(), std::vector<std::string>{ligne});
    EXPECT_TRUE(hote.Lignes().empty());

    hote.Vide();
    DefinitTraceIOVisible(false);
    ConfigurationModifiable()->CB_Trace = true;
    TracerIO(LabelContexte(3), false, 2, o.data());
    EXPECT_TRUE(hote.LignesIO().empty());
    EXPECT_EQ(hote.Lignes(), std::vector<std::string>{"*-- " + ligne});
    EXPECT_EQ(ListeTrace(), std::vector<std::string>{"*-- " + ligne});

    // Restores the global trace flag and list, which other tests share.
    ConfigurationModifiable()->CB_Trace = false;
    VideListeTrace();
}

}  // namespace
