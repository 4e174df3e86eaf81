// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "exploration/rendu.h"
#include "sources_essai.h"

namespace {

// Builds a tree record from a spaced hex string plus optional node info bytes. LInfo holds the
// info byte count cast to OCTET, and the info bytes are copied into the front of Info.
TstructEnr Noeud(TTypeEnr type, const std::string& octets, std::vector<OCTET> info = {}) {
    TstructEnr e;
    e.TypeEnr = type;
    e.Enr = Hex(octets);
    e.LInfo = static_cast<OCTET>(info.size());
    std::copy(info.begin(), info.end(), e.Info);
    return e;
}

// Seventeen bytes fill one full row of sixteen and spill one byte into a second row, so with the
// title line the dump gives three lines.
TEST(Dump, SeizeOctetsParLigne) {
    std::vector<OCTET> o;
    for (int i = 0; i < 17; ++i) o.push_back(static_cast<OCTET>(0x41 + i));
    // 0x00 is not printable, so its text column shows a middle dot, which is C2 B7 in UTF-8.
    o[1] = 0x00;
    LignesDecodage l;
    const std::string titre = "titre";
    Dump(&titre, Vue(o), l, true);
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0], "titre");
    EXPECT_EQ(l[1],
              "  41 00 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50   A\xC2\xB7"
              "CDEFGHIJKLMNOP");
    // Each byte takes three hex columns, so the lone 51 leaves 15 × 3 = 45 spaces of padding. The
    // text column is then padded to sixteen characters: Q plus 15 spaces.
    EXPECT_EQ(l[2], "  51 " + std::string(45, ' ') + "  Q" + std::string(15, ' '));
    l.clear();
    // With a null title the two hex rows land at l[0] and l[1]. Passing false drops the text
    // column, so the row ends after its 45 spaces.
    Dump(nullptr, Vue(o), l, false);
    EXPECT_EQ(l[1], "  51 " + std::string(45, ' '));
}

TEST(ElementXML, FormesParGenreDeNoeud) {
    const auto sources = SourcesEssai();
    // Mode 2 is the one that renders each node as an XML-like element in these cases.
    const OPTIONS_DECODAGE o{EMV, true, 2, 0, &sources};
    struct Cas {
        TstructEnr noeud;
        bool enfants;
        LignesDecodage lignes;
    };
    // The enfants flag tells whether the node has children. True yields an opening line and a
    // closing line; false yields one self-closing element.
    const Cas cas[] = {
        {Noeud(TLVStandard, "50 03 41 42 43"),
         false,
         {"<tlv tag=\"50\" length=\"3\" value=\"414243\" />"}},
        // A template's record holds its header only.
        {Noeud(TLVStandard, "6F 1C"), true, {"<tlv tag=\"6F\" length=\"28\">", "</tlv>"}},
        {Noeud(TLVStandard, "BF 0C 05"), true, {"<tlv tag=\"BF0C\" length=\"5\">", "</tlv>"}},
        {Noeud(DFstandard, "6F 00", {'1', 'P', 'A', 'Y'}),
         true,
         {"<DirectoryFile Name=\"1PAY\" Value=\"6F00\">", "</DirectoryFile>"}},
        {Noeud(DFstandard, "", {0xA0, 0x00, 0x00, 0x00, 0x03}),
         false,
         {"<DirectoryFile Name=\"A000000003\" />"}},
        {Noeud(RecordStandard, "70 00", {2}), false, {"<Record Number=\"2\" Value=\"7000\" />"}},
        {Noeud(MFstandard, "", {0x3F, 0x00}),
         true,
         {"<MasterFile Name=\"3F00\">", "</MasterFile>"}},
        {Noeud(EMVLogEF, "", {0x0B}), true, {"<ElementaryFile Name=\"0B\">", "</ElementaryFile>"}},
    };
    for (const Cas& c : cas) {
        LignesDecodage l;
        // Each case starts from empty lines, so the expected vector is the whole output for that
        // node.
        RenduNoeud(o, l, c.enfants, c.noeud);
        EXPECT_EQ(l, c.lignes) << c.lignes.front();
    }
}

// Mode 0 gives decoded text and mode 1 a hex dump of the value. ENTETE adds the "T=#tag L=len : "
// prefix, joined to the text in mode 0 but on its own line in mode 1.
TEST(RenduNoeud, ModesEtTypesDeCarte) {
    const auto sources = SourcesEssai();
    const TstructEnr tlv = Noeud(TLVStandard, "50 03 41 42 43");
    const TstructEnr ef = Noeud(EFstandard, "6F 03 84 01 41", {0x50, 0x01});
    // The three value bytes take 9 hex columns and are padded by 39 to a full 48-column row. The
    // text ABC is padded by 13 to sixteen.
    const std::string dumpTLV =
        "  41 42 43 " + std::string(39, ' ') + "  ABC" + std::string(13, ' ');
    struct Cas {
        TYP_CARTE carte;
        int mode;
        bool entete;
        // Held by reference, so tlv and ef are declared before cas and outlive it.
        const TstructEnr& noeud;
        LignesDecodage lignes;
    };
    const Cas cas[] = {
        {EMV, 0, true, tlv, {"T=#50   L=3   : Application Label = ABC"}},
        {EMV, 0, false, tlv, {"Application Label = ABC"}},
        {EMV, 1, true, tlv, {"T=#50   L=3   : ", dumpTLV}},
        {EMV, 1, false, tlv, {dumpTLV}},
        // IAS and plain ISO cards show only node titles.
        {IAS, 0, true, tlv, {}},
        {ISO78164, 0, true, ef, {"ElementaryFile 5001"}},
        {EMV,
         0,
         true,
         ef,
         {"ElementaryFile 5001", "  6F 03 84 01 41 " + std::string(33, ' ') +
                                     "  o\xC2\xB7\xC2\xB7\xC2\xB7"
                                     "A" +
                                     std::string(11, ' ')}},
    };
    for (const Cas& c : cas) {
        const OPTIONS_DECODAGE o{c.carte, c.entete, c.mode, 0, &sources};
        LignesDecodage l;
        RenduNoeud(o, l, false, c.noeud);
        EXPECT_EQ(l, c.lignes) << c.carte << " " << c.mode;
    }
}

// A DF name of four printable bytes is shown as text, but two bytes are shown as a hex identifier.
// EF names are always hex. A record's name is its first info byte in decimal, and a record without
// info has an empty name.
TEST(RenduNoeud, NomsDesNoeuds) {
    EXPECT_EQ(NomNoeud(Noeud(DFstandard, "", {'1', 'P', 'A', 'Y'})), "1PAY");
    EXPECT_EQ(NomNoeud(Noeud(DFstandard, "", {'A', 'B'})), "4142");  // two bytes: an identifier
    EXPECT_EQ(NomNoeud(Noeud(EFstandard, "", {'A', 'B', 'C'})), "414243");
    EXPECT_EQ(NomNoeud(Noeud(RecordStandard, "", {12, 0x6F, 0x3A})), "12");
    EXPECT_EQ(NomNoeud(Noeud(RecordStandard, "")), "");
    EXPECT_EQ(NomElement(Noeud(TLVStandard, "")), "");
}

}  // namespace
