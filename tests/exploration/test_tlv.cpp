// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "exploration/rendu.h"
#include "exploration/tlv.h"
#include "sources_essai.h"

namespace {

TEST(LitTLV, ElementsBienFormes) {
    struct Cas {
        std::string octets;
        std::uint32_t tag;
        int octetsTag;
        std::uint32_t longueur;
        std::size_t entete;
    };
    std::string long85 = "70 81 85" + std::string(0x85 * 2, 'A');
    std::string long100 = "70 82 01 00" + std::string(0x100 * 2, 'B');
    std::string long83 = "70 83 00 01 00" + std::string(0x100 * 2, 'C');
    const Cas cas[] = {
        {"9F 4D 02 0B 0A", 0x9F4D, 2, 2, 3},
        {long85, 0x70, 1, 0x85, 3},
        {long100, 0x70, 1, 256, 4},
        {long83, 0x70, 1, 256, 5},
        {"DF 81 01 01 00", 0xDF8101, 3, 1, 4},  // a third tag byte is read
        {"5F 20 00", 0x5F20, 2, 0, 3},          // empty value
    };
    for (const Cas& c : cas) {
        const auto o = Hex(c.octets);
        std::size_t off = 0;
        ELEMENT_TLV e;
        ASSERT_TRUE(LitTLV(Vue(o), off, e)) << c.octets.substr(0, 20);
        EXPECT_EQ(e.TAG, c.tag);
        EXPECT_EQ(e.OCTETS_TAG, c.octetsTag);
        EXPECT_EQ(e.LONGUEUR, c.longueur);
        EXPECT_EQ(e.TAILLE_ENTETE, c.entete);
        EXPECT_EQ(e.VALEUR.size(), c.longueur);
        EXPECT_EQ(off, o.size());
    }
}

TEST(LitTLV, EntreesRefusees) {
    const char* cas[] = {
        "",                      // nothing
        "70",                    // no length
        "9F",                    // two-byte tag cut after its first byte
        "9F 4D",                 // no length after a whole two-byte tag
        "70 81",                 // 81 without its length byte
        "70 82 01",              // 82 with one byte of two
        "70 83 00 01",           // 83 with two bytes of three
        "70 80",                 // indefinite length
        "70 84 00 00 00 01 00",  // four length bytes
        "70 FF",                 //
        "70 05 01 02 03",        // value runs past the end
        "70 81 05 01 02 03",     //
        "1F 81 82 83 84 01 00",  // a tag of five bytes
    };
    for (const char* c : cas) {
        const auto o = Hex(c);
        std::size_t off = 0;
        ELEMENT_TLV e;
        EXPECT_FALSE(LitTLV(Vue(o), off, e)) << c;
        EXPECT_EQ(off, 0u) << c;
    }
}

TEST(LitTLV, UnElementVideNArretePasLaLecture) {
    const auto o = Hex("5F 20 00 50 03 41 42 43");
    std::size_t off = 0;
    ELEMENT_TLV e;
    ASSERT_TRUE(LitTLV(Vue(o), off, e));
    EXPECT_EQ(e.TAG, 0x5F20u);
    EXPECT_EQ(off, 3u);
    ASSERT_TRUE(LitTLV(Vue(o), off, e));
    EXPECT_EQ(e.TAG, 0x50u);
    EXPECT_EQ(std::string(e.VALEUR.begin(), e.VALEUR.end()), "ABC");
    EXPECT_FALSE(LitTLV(Vue(o), off, e));
    EXPECT_EQ(off, o.size());
}

TEST(EnteteTexte, LargeursEtPreference) {
    const auto sources = SourcesEssai();
    OPTIONS_DECODAGE o{ISO78164, true, 0, 0, &sources};
    ELEMENT_TLV e;
    e.TAG = 0x50;
    e.OCTETS_TAG = 1;
    e.LONGUEUR = 5;
    EXPECT_EQ(EnteteTexte(o, e), "T=#50   L=5   : ");
    e.TAG = 0x9F4D;
    e.OCTETS_TAG = 2;
    e.LONGUEUR = 12345;
    EXPECT_EQ(EnteteTexte(o, e), "T=#9F4D L=12345: ");
    o.ENTETE = false;
    EXPECT_EQ(EnteteTexte(o, e), "");
}

class Decodage : public ::testing::Test {
  protected:
    LignesDecodage Decode(TYP_CARTE carte, const std::string& octets) {
        OPTIONS_DECODAGE o{carte, true, 0, 0, &sources_};
        LignesDecodage l;
        const auto d = Hex(octets);
        DecodeDonneesTLV(o, Vue(d), l);
        return l;
    }
    SOURCES_DECODAGE sources_ = SourcesEssai();
};

TEST_F(Decodage, FCPGenerique) {
    const LignesDecodage attendu = {
        "T=#62   L=23  : FCP",
        "T=#82   L=2   : <548>41 21 ",
        "T=#83   L=2   : <553>50 01 ",
        "T=#80   L=2   : <558>0100 (Dec=256)",
        "T=#88   L=1   : <557>02 (2)",
        "T=#8A   L=1   : <554>05 ",
        "<742> (03)",
        "<712>",
        "<733>",
        "<713>",
        "<733>",
        "<714>",
        "<732>",
    };
    EXPECT_EQ(Decode(ISO78164,
                     "62 17 82 02 41 21 83 02 50 01 80 02 01 00 88 01 10 8A 01 05 8C 03 03 FF 00"),
              attendu);
}

TEST_F(Decodage, ValeursLonguesEtVidesDuDecodeurGenerique) {
    // A size of 9 bytes is wider than any machine number: decimal all the same.
    EXPECT_EQ(Decode(ISO78164, "80 09 01 00 00 00 00 00 00 00 00"),
              LignesDecodage{"T=#80   L=9   : <558>010000000000000000 (Dec=18446744073709551616)"});
    EXPECT_EQ(Decode(ISO78164, "4F 00 88 00"),
              (LignesDecodage{"T=#4F   L=0   : <500>?", "T=#88   L=0   : <754>"}));
}

TEST_F(Decodage, AttributsDeSecuriteCompacts) {
    struct Cas {
        TYP_CARTE carte;
        const char* valeur;
        LignesDecodage lignes;
    };
    const Cas cas[] = {
        // One condition byte per bit set among b7..b1.
        {ISO78164,
         "01 91",
         {"<712>", "<733>", "<713>", "<733>", "<714>", "<740>1", "<735>", "<738>"}},
        {ISO78164,
         "01 4F",
         {"<712>", "<733>", "<713>", "<733>", "<714>", "RFFU", "<734>", "<736>"}},
        {ISO78164,
         "01 20",
         {"<712>", "<733>", "<713>", "<733>", "<714>", "<739>", "<734>", "<737>"}},
        {ISO78164, "03 00", {"<741>"}},
        {ISO78164, "", {"<741>"}},
        // Without b8, b7 to b4 are described on IAS cards only.
        {ISO78164, "40 00", {"<712>", "<733>", "<713>", "<733>", "<714>", "<733>"}},
        {IAS,
         "40 00",
         {"<708>", "<732>", "<709>", "<733>", "<710>", "<733>", "<711>", "<733>", "<712>", "<733>",
          "<713>", "<733>", "<714>", "<733>"}},
        {ISO78164,
         "C0 FF",
         {"<708>", "<733>", "<709>", "<733>", "<710>", "<733>", "<711>", "<733>", "<712>", "<733>",
          "<713>", "<733>", "<714>", "<733>"}},
    };
    for (const Cas& c : cas) {
        OPTIONS_DECODAGE o{c.carte, true, 0, 0, &sources_};
        LignesDecodage l;
        const auto v = Hex(c.valeur);
        DecodeAttributsSecurite(o, l, Vue(v));
        EXPECT_EQ(l, c.lignes) << c.valeur;
    }
}

TEST_F(Decodage, LesGabaritsSontParcourusEtLesElementsVidesMontres) {
    EXPECT_EQ(Decode(ISO78164, "5F 20 00 50 03 41 42 43"),
              (LignesDecodage{"T=#5F20 L=0   : ", "T=#50   L=3   : <501>ABC"}));
    // A three-byte tag the EMV decoder does not know falls to the generic one; FF after the
    // elements is padding.
    const LignesDecodage attendu = {
        "T=#6F   L=8   : FCI",
        "T=#DF8101 L=1   : ",
        "  00 " + std::string(45, ' ') + "  \xC2\xB7" + std::string(15, ' '),
        "T=#50   L=1   : Application Label = Z",
    };
    EXPECT_EQ(Decode(EMV, "6F 08 DF 81 01 01 00 50 01 5A FF FF"), attendu);
}

TEST_F(Decodage, OctetsRestantsEtRien) {
    // What is no element at all gives no line; what follows decoded elements is reported.
    EXPECT_TRUE(Decode(EMV, "").empty());
    EXPECT_TRUE(Decode(EMV, "01 02").empty());
    EXPECT_TRUE(Decode(EMV, "70 81").empty());
    EXPECT_EQ(Decode(ISO78164, "50 01 41 9F"),
              (LignesDecodage{"T=#50   L=1   : <501>A", "<1293>3 : 9F "}));
    // A record that ends right after 81: no element, no over-read.
    EXPECT_EQ(Decode(ISO78164, "50 01 41 70 81"),
              (LignesDecodage{"T=#50   L=1   : <501>A", "<1293>3 : 70 81 "}));
}

TEST_F(Decodage, ProfondeurLimitee) {
    // Ten nested templates are entered; the eleventh is shown as an element, its contents not.
    for (int niveaux : {10, 11}) {
        std::vector<OCTET> d = {0x50, 0x01, 0x41};
        for (int i = 0; i < niveaux; ++i) {
            d.insert(d.begin(), static_cast<OCTET>(d.size()));
            d.insert(d.begin(), 0x70);
        }
        OPTIONS_DECODAGE o{ISO78164, false, 0, 0, &sources_};
        LignesDecodage l;
        DecodeDonneesTLV(o, Vue(d), l);
        LignesDecodage attendu(static_cast<std::size_t>(niveaux), "<499>");
        if (niveaux == 10) attendu.push_back("<501>A");
        EXPECT_EQ(l, attendu) << niveaux;
    }
}

}  // namespace
