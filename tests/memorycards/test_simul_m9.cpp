// SPDX-License-Identifier: GPL-3.0-or-later
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include <functional>

#include "cartes_test.h"
#include "memorycards/memoire.h"

namespace {

// A personalised M9 card of end address 0x10E0: key 1B [528, 544), key 1A [544, 560), one
// computation block [560, 608), key 2A [608, 616), key 2B [616, 632), counter [632, 696),
// confidential zone [696, 1024), transaction zone [1024, 3072), free reading up to E - 88.
constexpr int E = 4320;
constexpr int ADS = 560, AD2 = 608, ADM = 632, ADC = 696, ADT = 1024, ADL = 3072;
const Octets CLE_2A = {0x12, 0x34, 0x56, 0x78};
const Octets K1 = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
const Octets K2 = {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};

// Writes v byte by byte from the image offset of address a, so byte i lands at Offset(a) + i;
// nothing is checked against the zone or the end of the image.
void PoseOctets(ImageTest& im, int a, const Octets& v) {
    for (std::size_t i = 0; i < v.size(); ++i) im.o[im.Offset(a) + i] = v[i];
}

// Builds the M9 image used by most tests: zone pointers set, manufacturer nibble marked
// personalised, keys, the computation block, sample confidential and transaction words, and the
// card already powered. fin only moves the end address; the zone addresses stay fixed.
ImageTest Personnalisee(std::uint32_t fin = E) {
    ImageTest im = ImageTest::M9(fin);
    const int e = static_cast<int>(fin);
    im.PointeursM9(ADL, ADT, ADC, ADM, AD2, ADS);
    im.Nibble(e - 4, 0xB);  // S6: personalised
    // Key 1B at 528 and key 1A at ADS - 16 = 544, filled with recognisable bytes so that reads
    // refused in this area can be told apart from empty memory.
    PoseOctets(im, 528, Octets(8, 0x1B));
    PoseOctets(im, ADS - 16, Octets(8, 0x1A));
    // Block n starts at d = ADS + 24n + 1, so K1 starts at 561 and K2 at 585. Each key's 16
    // nibbles skip d + 7 and d + 15. This keeps them off the positions between each run of
    // nibbles.
    for (int n = 0; n < 2; ++n) {
        const Octets& k = n == 0 ? K1 : K2;
        const int d = ADS + 24 * n + 1;
        const int a[16] = {d,     d + 1,  d + 2,  d + 3,  d + 4,  d + 5,  d + 6,  d + 8,
                           d + 9, d + 10, d + 11, d + 12, d + 13, d + 14, d + 16, d + 17};
        // An even i takes the high nibble of key byte i / 2 and an odd i takes the low one. For
        // K1, byte 0x01 puts 0x0 at 561 and 0x1 at 562; byte 0x23 puts 0x2 at 563 and 0x3 at 564.
        for (int i = 0; i < 16; ++i) im.Nibble(a[i], (k[i / 2] >> (i % 2 ? 0 : 4)) & 0xF);
    }
    // CLE_2A is the code that PresentationEtValidation presents with order 0x20. Key 2B at ADM -
    // 16 = 616 gets filler bytes like the key 1 area.
    PoseOctets(im, AD2, CLE_2A);
    PoseOctets(im, ADM - 16, Octets(8, 0x2B));
    PoseOctets(im, ADC, {0x01, 0x02, 0x03, 0x04});
    // The words at ADT + 8 (0xB1...) and ADT + 24 (0x12345678) are what the write, validation and
    // search cases in Ordres act on.
    PoseOctets(im, ADT, {0x31, 0x22, 0x33, 0x44});
    PoseOctets(im, ADT + 8, {0xB1, 0x22, 0x33, 0x44});
    PoseOctets(im, ADT + 24, {0x12, 0x34, 0x56, 0x78});
    // The image starts powered, so orders run without a reset first; tests that need a reset clear
    // this state themselves.
    im.Etat(&ETATS_IMAGE::sousTension, 1);
    return im;
}

using Preparation = std::function<void(ImageTest&)>;
using Changes = std::map<std::size_t, OCTET>;
// RIEN and ACCES prepare a case's image, and AUCUN and MUET give its expected byte changes. MUET
// expects only the mute state byte to become 1, which is what the refused cases (status 100) leave
// behind.
const Preparation RIEN = [](ImageTest&) {};
const Preparation ACCES = [](ImageTest& im) { im.Etat(&ETATS_IMAGE::acces, 1); };
const auto AUCUN = [](const ImageTest&) { return Changes{}; };
const auto MUET = [](const ImageTest& im) { return Changes{{im.etats.muet, 1}}; };

// One order case: image preparation, order code and address, data sent, expected length, the
// expected call status, SW1/SW2, response bytes and the image bytes the order must change.
struct CAS {
    const char* nom;
    Preparation prepare;
    OCTET ins;
    int A;
    Octets donnees;
    // Le is -1 for orders that send data or only change memory, and a byte count for reads.
    int Le;
    std::int32_t status;
    // sw1 and sw2 are only compared when status is 0. sw2 defaults to 0 and is set only by the
    // failed search.
    OCTET sw1;
    Octets reponse;
    // The changes are computed from the prepared image, so they can use its offsets (etats fields,
    // Offset) rather than fixed numbers.
    std::function<Changes(const ImageTest&)> changes;
    OCTET sw2 = 0x00;
};

class SimulM9 : public CarteSimulee {
  protected:
    // Each case runs on its own copy of base, so no case sees another's writes or state.
    void Verifie(const CAS& c, const ImageTest& base) {
        SCOPED_TRACE(c.nom);
        ImageTest im = base;
        c.prepare(im);
        // The sw2 state byte is first set to the status that StatutsSW2 derives from the prepared
        // memory (8429 bytes after the two leading image bytes). Without this, the whole-file
        // comparison would flag that byte in every case.
        im.o[im.etats.sw2] =
            StatutsSW2(MemoireM9(std::span<const OCTET>(im.o.data() + 2, 8429), im.fin), 0);
        Pose(im);
        // An order is only placed after Pose has written the image to the simulator file.
        const REPONSE r = Ordre(c.ins, c.A, c.donnees, c.Le);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.donnees, c.reponse);
        if (c.status == 0) {
            EXPECT_EQ(r.sw1, c.sw1);
            EXPECT_EQ(r.sw2, c.sw2);
        }
        // The expected file is the posed image with only the case's changes applied. Any other
        // byte the order touches fails the test, and Differences lists which ones.
        const Octets attendu = Avec(im.o, c.changes(im));
        const Octets obtenu = Fichier();
        EXPECT_EQ(obtenu, attendu) << Differences(obtenu, attendu);
    }
};

// Model 3 with a confidential zone and model 34 without one give different ATRs (third byte 0x35
// or 0x25, fifth byte the model) and differ in the seventh identity byte.
TEST_F(SimulM9, MiseSousTensionEtIdentite) {
    struct {
        OCTET modele;
        bool zoneConfidentielle;
        Octets atr;
    } cas[] = {
        {3, true, {0x3F, 0x65, 0x35, 0x00, 0x03, 0x09, 0x40}},
        {34, false, {0x3F, 0x65, 0x25, 0x00, 0x22, 0x09, 0x40}},
    };
    for (const auto& c : cas) {
        ImageTest im = Personnalisee();
        im.o[1] = c.modele;
        // Pointing the confidential zone at ADT leaves it empty, which turns the seventh identity
        // byte from 0x0F to 0x07.
        if (!c.zoneConfidentielle) im.PointeursM9(ADL, ADT, ADT, ADM, AD2, ADS);
        im.Nibble(E - 36, 0x3);  // B(E - 36) = 0x3F
        im.Etat(&ETATS_IMAGE::sousTension, 0).Etat(&ETATS_IMAGE::dispo, 1);
        Pose(im);
        REPONSE r = MiseSousTension();
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.donnees, c.atr);
        // Byte 8480 of the file is set by the reset while the identity answer is pending.
        EXPECT_EQ(Fichier()[8480], 1);
        // The first result read after the reset is the card's identity, result or not.
        r = Ordre(0xC0, 0, {}, 8);
        EXPECT_EQ(r.status, 0);
        // Bytes 2 and 3 are the end address E = 4320 = 0x10E0.
        EXPECT_EQ(r.donnees, (Octets{0x00, 0x00, 0x10, 0xE0, 0x00, 0x00,
                                     OCTET(c.zoneConfidentielle ? 0x0F : 0x07), 0x0F}));
        EXPECT_EQ(Fichier()[8480], 0);
        // Once the identity has been read, 8480 is cleared and a second read has no result to
        // return (status 100).
        EXPECT_EQ(Ordre(0xC0, 0, {}, 8).status, 100);  // no result
    }
}

// Any order of class 0xBC ends the identity answer, an unknown or a refused one too; an
// order of another class does not.
TEST_F(SimulM9, FinDeLaReponseDIdentite) {
    const ImageTest im = Personnalisee();
    Pose(im);
    ASSERT_EQ(MiseSousTension().status, 0);
    // An order of another class gets SW1 0x6E and leaves the pending identity (8480) set.
    EXPECT_EQ(Ordre(0xB0, ADL, {}, 4, 0x00).sw1, 0x6E);
    EXPECT_EQ(Fichier()[8480], 1);
    // An unknown order of class 0xBC (SW1 0x6D) still clears 8480.
    EXPECT_EQ(Ordre(0x82, ADT, {}, -1).sw1, 0x6D);
    EXPECT_EQ(Fichier()[8480], 0);
    // What follows is a result read as any other: the last computation's.
    const Octets d6 = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(Ordre(0x80, ADT, d6).status, 0);
    // After the identity is gone, 0xC0 returns the 8 bytes of the computation just made.
    EXPECT_EQ(Ordre(0xC0, 0, {}, 8).donnees.size(), 8u);

    ASSERT_EQ(MiseSousTension().status, 0);
    // A refused read right after a reset both drops the identity answer and makes the card mute.
    EXPECT_EQ(Ordre(0xB0, 528, {}, 4).status, 100);
    const Octets f = Fichier();
    EXPECT_EQ(f[8480], 0);
    EXPECT_EQ(f[ETATS_M9.muet], 1);
}

// End addresses the memory cannot hold are refused before anything is done.
TEST_F(SimulM9, FinMemoireHorsLimites) {
    // Each refused end address gives status 161 both at power-up and on an order, and the file is
    // compared whole to show nothing was written. The list sets 614 refused against 616 accepted
    // below, 16858 and 16860 refused against 16856 accepted, and 4321 refused though 4320 is the
    // test card's end.
    for (std::uint32_t fin : {0xFFFFFFFFu, 0x80000000u, 16858u, 16860u, 0u, 86u, 614u, 4321u}) {
        SCOPED_TRACE(fin);
        ImageTest im = ImageTest::M9(fin);
        im.Etat(&ETATS_IMAGE::sousTension, 0);
        Pose(im);
        EXPECT_EQ(MiseSousTension().status, 161);
        EXPECT_EQ(Fichier(), im.o);
        Pose(im.Etat(&ETATS_IMAGE::sousTension, 1));
        EXPECT_EQ(Ordre(0xB0, 600, {}, 4).status, 161);
        EXPECT_EQ(Fichier(), im.o);
    }
    for (std::uint32_t fin : {616u, 2560u, 16856u}) {
        SCOPED_TRACE(fin);
        ImageTest im = ImageTest::M9(fin);
        Pose(im);
        EXPECT_EQ(MiseSousTension().status, 0);
        // The last byte before the end reads; the manufacturer zone lies just below it.
        const REPONSE r = Ordre(0xB0, static_cast<int>(fin) - 4, {}, 4);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.donnees, (Octets{0xFF, 0xFF, 0x00, 0x00}));
    }
}

TEST_F(SimulM9, Ordres) {
    const ImageTest base = Personnalisee();
    // Builds a changes function that expects bytes v from the image offset of address a onward.
    const auto octets = [](int a, const Octets& v) {
        return [=](const ImageTest& im) {
            Changes c;
            for (std::size_t i = 0; i < v.size(); ++i) c[im.Offset(a) + i] = v[i];
            return c;
        };
    };
    // Erased, the manufacturer nibbles close the confidential zone to writes.
    const Preparation confidentielleOuverte = [](ImageTest& im) { im.Nibble(E - 26, 0xB); };
    // Opens the confidential zone to writes and also sets nibble E - 36 to 0xE. With this, a write
    // there asks for validation.
    const Preparation sousValidation = [](ImageTest& im) {
        im.Nibble(E - 26, 0xB).Nibble(E - 36, 0xE);
    };
    const Preparation confidentielleSousAcces = [](ImageTest& im) { im.Nibble(E - 35, 0x7); };
    const Preparation S2 = [](ImageTest& im) { im.Nibble(E - 34, 0x7); };
    // The write at ADT + 8 ANDs into memory: 0xB1&0xF0 = 0xB0, 0x22&0x0F = 0x02, 0x33&0xFF = 0x33
    // and 0x44&0x00 = 0x00. A write needing validation sets the first byte's top bit (0x01 becomes
    // 0x81). Validation at ADT + 8 clears that bit (0xB1 becomes 0x31). The lock order 0x50 writes
    // 0x07 at the byte of E - 4. A one-byte search argument is refused.
    CAS cas[] = {
        {"read in the key 1 area, even with access", ACCES, 0xB0, 528, {}, 4, 100, 0, {}, MUET},
        {"read in a computation block, even with access",
         ACCES,
         0xB0,
         ADS,
         {},
         4,
         100,
         0,
         {},
         MUET},
        {"read in the counter with access", ACCES, 0xB0, ADM, {}, 2, 0, 0x90, {0xFF, 0xFF}, AUCUN},
        {"read in the counter without access", RIEN, 0xB0, ADM, {}, 2, 100, 0, {}, MUET},
        {"read in the confidential zone, free",
         RIEN,
         0xB0,
         ADC,
         {},
         4,
         0,
         0x90,
         {0x01, 0x02, 0x03, 0x04},
         AUCUN},
        {"read in the confidential zone under access",
         confidentielleSousAcces,
         0xB0,
         ADC,
         {},
         4,
         100,
         0,
         {},
         MUET},
        {"read in the transaction zone with S2", S2, 0xB0, ADT, {}, 4, 100, 0, {}, MUET},
        {"read up to the end of memory",
         RIEN,
         0xB0,
         E - 6,
         {},
         4,
         0,
         0x90,
         {0xFF, 0xBF, 0xFF, 0x00},
         AUCUN},
        {"write in the transaction zone",
         RIEN,
         0xD0,
         ADT + 8,
         {0xF0, 0x0F, 0xFF, 0x00},
         -1,
         0,
         0x90,
         {},
         octets(ADT + 8, {0xB0, 0x02, 0x33, 0x00})},
        {"write in the confidential zone, validation needed",
         sousValidation,
         0xD0,
         ADC + 8,
         {0x01, 0x02, 0x03, 0x04},
         -1,
         0,
         0x90,
         {},
         octets(ADC + 8, {0x81, 0x02, 0x03, 0x04})},
        {"write in the confidential zone, no validation",
         confidentielleOuverte,
         0xD0,
         ADC + 8,
         {0x01, 0x02, 0x03, 0x04},
         -1,
         0,
         0x90,
         {},
         octets(ADC + 8, {0x01, 0x02, 0x03, 0x04})},
        {"write in a closed confidential zone",
         RIEN,
         0xD0,
         ADC + 8,
         {0x01, 0x02, 0x03, 0x04},
         -1,
         100,
         0,
         {},
         MUET},
        {"write in key 2B: not writable on M9",
         RIEN,
         0xD0,
         ADM - 8,
         {0x7F, 0xFF, 0xFF, 0xFF},
         -1,
         100,
         0,
         {},
         MUET},
        {"word validation, none needed",
         RIEN,
         0x70,
         ADT + 8,
         {},
         -1,
         0,
         0x90,
         {},
         octets(ADT + 8, {0x31})},
        {"lock byte below the end address",
         RIEN,
         0x50,
         0,
         {0x00},
         -1,
         0,
         0x90,
         {},
         octets(E - 4, {0x07})},
        {"search for an argument",
         RIEN,
         0xA0,
         ADT,
         {0x12, 0x34},
         -1,
         0,
         0x90,
         {},
         [](const ImageTest& im) {
             // The found result holds the address where the word was found, ADT + 24 = 1048 =
             // 0x0418, then E = 0x10E0, then the four bytes of that word.
             const Octets r = {0x04, 0x18, 0x10, 0xE0, 0x12, 0x34, 0x56, 0x78};
             Changes c{{im.etats.dispo, 1}};
             // Result bytes are stored 4 image bytes apart from etats.resultat, and dispo marks
             // that a result can be read.
             for (std::size_t i = 0; i < 8; ++i) c[im.etats.resultat + 4 * i] = r[i];
             return c;
         }},
        {"search for an argument not there",
         RIEN,
         0xA0,
         ADT,
         {0x12, 0x35},
         -1,
         0,
         0x90,
         {},
         [](const ImageTest& im) {
             // A search that finds nothing still succeeds, but with SW2 0x08 and no result made
             // available.
             return Changes{{im.etats.sw2, 0x08}};
         },
         0x08},
        {"search with one byte", RIEN, 0xA0, ADT, {0x12}, -1, 100, 0, {}, MUET},
    };
    // Each case starts again from base, so their order in the table does not matter.
    for (const CAS& c : cas) Verifie(c, base);
    // The M4 card's other orders are unknown here.
    for (OCTET ins : {0x0E, 0x82, 0x84, 0x86, 0x88, 0xA8, 0xC4, 0xD2}) {
        Verifie({"M4 order",
                 RIEN,
                 ins,
                 ADT,
                 {},
                 4,
                 0,
                 0x6D,
                 {},
                 [](const ImageTest& im) {
                     return Changes{{im.etats.sw1, 0x6D}};
                 }},
                base);
    }
}

// The M9 computation needs no access; its result is the two-key triple DES certificate.
TEST_F(SimulM9, CalculSansAcces) {
    ImageTest im = Personnalisee();
    Pose(im);
    // Six data bytes. The card adds the two bytes of the address to make the 8-byte plaintext.
    const Octets d6 = {0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5};
    ASSERT_EQ(Ordre(0x80, ADT, d6).status, 0);
    DES_cblock c1, c2, x, y, z;
    std::copy(K1.begin(), K1.end(), c1);
    std::copy(K2.begin(), K2.end(), c2);
    DES_key_schedule s1, s2;
    DES_set_key_unchecked(&c1, &s1);
    DES_set_key_unchecked(&c2, &s2);
    // ADT = 1024 = 0x0400, so the last two plaintext bytes are 0x04 and 0x00.
    const Octets clair = {0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5, ADT >> 8, ADT & 0xFF};
    std::copy(clair.begin(), clair.end(), x);
    // A first single DES under K1. Then the four card bytes at ADT + 4..ADT + 7 are XORed into the
    // second half.
    DES_ecb_encrypt(&x, &y, &s1, DES_ENCRYPT);
    for (int i = 4; i < 8; ++i) y[i] ^= im.B(ADT + i);
    // Triple DES with K1, K2, K1 in encrypt-decrypt-encrypt form over the mixed block gives the
    // expected certificate.
    DES_ecb3_encrypt(&y, &z, &s1, &s2, &s1, DES_ENCRYPT);
    EXPECT_EQ(Ordre(0xC0, 0, {}, 8).donnees, Octets(z, z + 8));

    // Refused when the block is not all there or the counter is pending.
    im.PointeursM9(ADL, ADT, ADC, ADM, ADS + 40, ADS);
    Pose(im);
    EXPECT_EQ(Ordre(0x80, ADT, d6).status, 100);
    im = Personnalisee();
    // A counter whose first nibble is 0x8 is treated as pending, and the computation is refused.
    im.Nibble(ADM, 0x8);
    Pose(im);
    EXPECT_EQ(Ordre(0x80, ADT, d6).status, 100);
}

// Presentations and validations follow the M4 card's rules on the M9 zones.
TEST_F(SimulM9, PresentationEtValidation) {
    Pose(Personnalisee());
    // Presentation (0x20) of key 2A followed by validation (0x40) counts one use. The counter's
    // first byte, at file offset 2 + ADM / 2, becomes 0x7F, and access is granted.
    EXPECT_EQ(Ordre(0x20, 0, CLE_2A).status, 0);
    const REPONSE r = Ordre(0x40, 0);
    EXPECT_EQ(r.status, 0);
    const Octets f = Fichier();
    EXPECT_EQ(f[2 + ADM / 2], 0x7F);
    EXPECT_EQ(f[ETATS_M9.acces], 1);
    // With access, the counter read that was refused in Ordres now returns the value just written.
    EXPECT_EQ(Ordre(0xB0, ADM, {}, 1).donnees, Octets{0x7F});
    // A card without zones: the default key at 520 and counter at 512.
    ImageTest vierge = ImageTest::M9();
    vierge.Memoire(520, {0x04, 0x8D, 0x3F, 0xFF});
    Pose(vierge);
    // This image is not powered, so an order before MiseSousTension is refused.
    EXPECT_EQ(Ordre(0xB0, 0, {}, 4).status, 100);
    EXPECT_EQ(MiseSousTension().status, 0);
    EXPECT_EQ(Ordre(0x20, 0, {0x04, 0x8D, 0x3F, 0xFF}).status, 0);
    EXPECT_EQ(Ordre(0x40, 0).status, 0);
    EXPECT_EQ(Fichier()[2 + 512 / 2], 0x7F);
    // Write, validate and read back in the free area, and the written bytes come back unchanged.
    // The same write at E - 6 crosses the protected end of memory and is refused.
    EXPECT_EQ(Ordre(0xD0, E - 16, {0x81, 0x02, 0x03, 0x04}).status, 0);
    EXPECT_EQ(Ordre(0x70, E - 16).status, 0);
    EXPECT_EQ(Ordre(0xB0, E - 16, {}, 4).donnees, (Octets{0x01, 0x02, 0x03, 0x04}));
    EXPECT_EQ(Ordre(0xD0, E - 6, {0x81, 0x02, 0x03, 0x04}).status, 100);
}

}  // namespace
