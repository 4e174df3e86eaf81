// SPDX-License-Identifier: GPL-3.0-or-later
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "cartes_test.h"
#include "memorycards/memoire.h"
#include "simulation/simulation.h"

namespace {

// A personalised M4 card: key 1B [528, 544), key 1A [544, 560), computation blocks
// [560, 800), key 2A [800, 808), key 2B [808, 824), counter [824, 888), confidential zone
// [888, 1024), transaction zone [1024, 2048), free reading from 2048.
constexpr int ADS = 560, AD2 = 800, ADM = 824, ADC = 888, ADT = 1024, ADL = 2048;
const Octets CLE_1A = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8};
const Octets CLE_1B = {0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8};
const Octets CLE_2A = {0x12, 0x34, 0x56, 0x78};
const Octets CLE_2B = {0x21, 0x43, 0x65, 0x87, 0xA9, 0xCB, 0xED, 0x0F};
const Octets FAUSSE = {0x00, 0x00, 0x00, 0x00};

void PoseCle(ImageTest& im, int a, const Octets& cle) {
    for (std::size_t i = 0; i < cle.size(); ++i) im.o[im.Offset(a) + i] = cle[i];
}

// The two DES keys of the computation block k, distinct for every block.
Octets CleK(int bloc, int n) {
    Octets k(8);
    // Each byte is 0x10·(bloc+1) + 7·i + 0x51·n, truncated to eight bits; for block 0 the first
    // key runs 0x10, 0x17, … 0x41, and the second key adds 0x51, so it starts at 0x61.
    for (int i = 0; i < 8; ++i) k[i] = static_cast<OCTET>(0x10 * (bloc + 1) + 0x07 * i + n * 0x51);
    return k;
}

// Writes the two keys of one 48-nibble computation block nibble by nibble through Nibble, not byte
// by byte like PoseCle.
void PoseBloc(ImageTest& im, int base, const Octets& k1, const Octets& k2) {
    for (int n = 0; n < 2; ++n) {
        const Octets& k = n == 0 ? k1 : k2;
        // Each key takes one 24-nibble half of the block, and its first nibble is at base + 1
        // (first key) or base + 25 (second key).
        const int debut = base + 24 * n + 1;
        const int adresses[16] = {debut,      debut + 1,  debut + 2,  debut + 3,
                                  debut + 4,  debut + 5,  debut + 6,  debut + 8,
                                  debut + 9,  debut + 10, debut + 11, debut + 12,
                                  debut + 13, debut + 14, debut + 16, debut + 17};
        // Even i takes the high nibble of k[i / 2] and odd i the low one. The address table skips
        // debut + 7 and debut + 15, so 16 key nibbles are spread over 18 addresses; for example, i
        // = 7 puts the low nibble of k[3] at debut + 8.
        for (int i = 0; i < 16; ++i) im.Nibble(adresses[i], (k[i / 2] >> (i % 2 ? 0 : 4)) & 0xF);
    }
}

// Builds the reference card that most cases start from: zone pointers, the personalised state,
// every key, the five computation blocks and a few words in the confidential and transaction
// zones.
ImageTest Personnalisee(OCTET type = M4) {
    ImageTest im = ImageTest::M4(type);
    // The pointers take the constants above, so the zone bounds of this image are the ones listed
    // in the comment on those constants.
    im.PointeursM4(ADL, ADT, ADC, ADM, AD2, ADS);
    im.Nibble(2556, 0xB);  // S6: personalised
    // Key 1B sits at 528 and key 1A at ADS - 16 = 544, the two areas just below the computation
    // blocks.
    PoseCle(im, 528, CLE_1B);
    PoseCle(im, ADS - 16, CLE_1A);
    // Five blocks of 48 nibbles fill [560, 800) exactly, which ends where key 2A starts at AD2.
    for (int k = 0; k < 5; ++k) PoseBloc(im, ADS + 48 * k, CleK(k, 0), CleK(k, 1));
    PoseCle(im, AD2, CLE_2A);
    // ADM - 16 = 808, so the eight bytes of key 2B end at the counter, which starts at 824.
    PoseCle(im, ADM - 16, CLE_2B);
    im.Memoire(ADC, {0x01, 0x02, 0x03, 0x04});
    im.Memoire(ADT, {0x31, 0x22, 0x33, 0x44});      // validated
    im.Memoire(ADT + 8, {0xB1, 0x22, 0x33, 0x44});  // open, for key 2
    return im;
}

using Preparation = std::function<void(ImageTest&)>;
// Leaves the image as Personnalisee or the test built it.
const Preparation RIEN = [](ImageTest&) {};

// Sets the card state left by an earlier key presentation: genre is the kind of key (10, 20 or 30,
// matching orders 0x10, 0x20 and 0x30 in the cases below), ok records whether it matched, and
// acces records whether a read right was already granted.
Preparation Presente(int genre, bool ok, bool acces = false) {
    return [=](ImageTest& im) {
        im.Etat(&ETATS_IMAGE::presentation, static_cast<OCTET>(genre));
        im.Etat(&ETATS_IMAGE::cleOk, ok);
        im.Etat(&ETATS_IMAGE::acces, acces);
    };
}
// Chains two preparations, a first and then b, so a later one can override a state field set by an
// earlier one.
Preparation Puis(Preparation a, Preparation b) {
    return [=](ImageTest& im) {
        a(im);
        b(im);
    };
}
// Sets the S3 nibble to 0xE. The write and validation cases below use it to make validation under
// key 2 necessary.
const Preparation S3 = [](ImageTest& im) { im.Nibble(2533, 0xE); };
// Sets the S2 nibble. With it set, reading the transaction zone needs the access right.
const Preparation S2 = [](ImageTest& im) { im.Nibble(2534, 0x7); };
// Grants access without a presentation, keeping the other state fields of the image.
const Preparation ACCES = [](ImageTest& im) { im.Etat(&ETATS_IMAGE::acces, 1); };

// One order and what it must do. status 0 is an answer from the card; status 100 goes with a card
// that turns mute (MUET), and that case expects no response data.
struct CAS {
    const char* nom;
    Preparation prepare;
    OCTET ins;
    int A;
    Octets donnees;
    int Le;  // < 0: an order without response data
    std::int32_t status;
    Octets reponse;
    // Bytes of the file the order changes (memory offsets by nibble address, or state).
    std::function<std::map<std::size_t, OCTET>(const ImageTest&)> changes;
    // Checked only when status is 0, together with SW1 0x90. Most accepted orders expect 0x00,
    // while a failed validation or a refused erase or search expects a warning value.
    OCTET sw2 = 0x00;
};

using Changes = std::map<std::size_t, OCTET>;
// The order must leave the file byte for byte as it was before the exchange.
const auto AUCUN = [](const ImageTest&) { return Changes{}; };
// The order is refused, and the only byte that changes is the mute flag in the state area.
const auto MUET = [](const ImageTest& im) { return Changes{{im.etats.muet, 1}}; };

// Fixture for the simulated M4: Pose writes an image to the card file, Ordre sends one order, and
// Fichier reads the file back after it.
class SimulM4 : public CarteSimulee {
  protected:
    // Runs one case on a fresh image and checks the answer and the whole file.
    void Verifie(const CAS& c, const ImageTest& base) {
        // Names the failing case in gtest output, because every case of a table runs in one test.
        SCOPED_TRACE(c.nom);
        // Each case starts from a copy of base, so cases in a table don't depend on their order.
        ImageTest im = base;
        c.prepare(im);
        // The file holds the status bits the exchange recomputes before the order.
        im.o[im.etats.sw2] =
            StatutsSW2(MemoireM4(std::span<const OCTET>(im.o.data() + 2, 1280)), 0);
        // The file must hold the expected SW2 before the order, otherwise the comparison after it
        // would flag that byte as a change.
        Pose(im);
        const REPONSE r = Ordre(c.ins, c.A, c.donnees, c.Le);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.donnees, c.reponse);
        // SW1 and SW2 are only meaningful for an answer; a mute card gives none.
        if (c.status == 0) {
            EXPECT_EQ(r.sw1, 0x90);
            EXPECT_EQ(r.sw2, c.sw2);
        }
        // The expected file is the prepared image with only the case's changes applied; any other
        // changed byte makes the comparison fail and Differences lists it.
        const Octets attendu = Avec(im.o, c.changes(im));
        const Octets obtenu = Fichier();
        EXPECT_EQ(obtenu, attendu) << Differences(obtenu, attendu);
    }
};

// A power-up must reset the state to the same values whatever the card was doing, and it must
// return an ATR that depends on the card type, the model and the memory.
TEST_F(SimulM4, MiseSousTension) {
    struct {
        OCTET type, modele;
        Preparation prepare;
        Octets atr;
    } cas[] = {
        {M4, 0x33, RIEN, {0x3F, 0x65, 0x35, 0x66, 0x33, 0x04, 0x00, 0x90, 0x00}},
        {B4B0, 0x21, RIEN, {0x3F, 0x65, 0x25, 0x08, 0x21, 0x04, 0x00, 0x90, 0x00}},
        // Personalised, LU, LF and IV set, S3 and S2; counter pending after failed key 2.
        {B4B0,
         0x33,
         [](ImageTest& im) {
             im.PointeursM4(ADL, ADT, ADC, ADM, AD2, ADS).Nibble(2556, 0x0).Nibble(2533, 0xE);
             im.Nibble(2534, 0x7).Nibble(ADM, 0x8);
         },
         {0x3F, 0x65, 0x25, 0x08, 0x33, 0x04, 0xFC, 0x90, 0x40}},
    };
    // Each entry gets a new image of its own type and model, so no earlier power-up leaks into it.
    for (const auto& c : cas) {
        ImageTest im = ImageTest::M4(c.type, c.modele);
        c.prepare(im);
        // Whatever the card was doing, a power-up starts it afresh.
        im.Etat(&ETATS_IMAGE::sousTension, 0).Etat(&ETATS_IMAGE::muet, 1);
        im.Etat(&ETATS_IMAGE::cleOk, 1).Etat(&ETATS_IMAGE::acces, 1);
        im.Etat(&ETATS_IMAGE::presentation, 20).Etat(&ETATS_IMAGE::dispo, 1);
        Pose(im);
        const REPONSE r = MiseSousTension();
        EXPECT_EQ(r.status, 0);
        // The ATR is compared with SW1 and SW2 appended, so the last byte of each expected ATR is
        // the SW2 of the answer.
        Octets atr = r.donnees;
        atr.push_back(r.sw1);
        atr.push_back(r.sw2);
        EXPECT_EQ(atr, c.atr);
        const Octets f = Fichier();
        // Bytes 1283 to 1288 of the state area must end as 1, 0, 0, 0, 0, 0, and byte 1324 as the
        // SW2 just returned (0x00, or 0x40 for the pending counter); nothing else may change.
        EXPECT_EQ(f, Avec(im.o, {{1283, 1},
                                 {1284, 0},
                                 {1285, 0},
                                 {1286, 0},
                                 {1287, 0},
                                 {1288, 0},
                                 {1324, c.atr.back()}}));
    }
}

TEST_F(SimulM4, LectureEtEcriture) {
    const ImageTest base = Personnalisee();
    // Order 0xB0 reads Le bytes from nibble address A, and 0xD0 writes four bytes; each case is
    // judged on status, data and the whole file.
    const CAS cas[] = {
        {"read in the free-reading zone",
         RIEN,
         0xB0,
         ADL,
         {},
         4,
         0,
         {0xFF, 0xFF, 0xFF, 0xFF},
         AUCUN},
        {"read in the transaction zone, S2 clear",
         RIEN,
         0xB0,
         ADT + 8,
         {},
         6,
         0,
         {0xB1, 0x22, 0x33, 0x44, 0xFF, 0xFF},
         AUCUN},
        {"read at the start of the transaction zone needs access",
         RIEN,
         0xB0,
         ADT,
         {},
         4,
         100,
         {},
         MUET},
        {"read in the transaction zone, S2 set, no access",
         S2,
         0xB0,
         ADT + 8,
         {},
         4,
         100,
         {},
         MUET},
        {"read in the transaction zone, S2 set, access",
         Puis(S2, ACCES),
         0xB0,
         ADT,
         {},
         4,
         0,
         {0x31, 0x22, 0x33, 0x44},
         AUCUN},
        {"read in the counter zone needs access", RIEN, 0xB0, ADM, {}, 4, 100, {}, MUET},
        {"read in the confidential zone with access",
         ACCES,
         0xB0,
         ADC,
         {},
         4,
         0,
         {0x01, 0x02, 0x03, 0x04},
         AUCUN},
        {"more than 64 bytes", RIEN, 0xB0, ADL, {}, 65, 100, {}, MUET},
        {"bytes past the end read 0x00",
         RIEN,
         0xB0,
         2552,
         {},
         5,
         0,
         {base.B(2552), base.B(2554), base.B(2556), base.B(2558), 0x00},
         AUCUN},
        {"odd address reads across bytes", RIEN, 0xB0, ADT + 1, {}, 2, 0, {0x12, 0x23}, AUCUN},
        // Writes AND into the memory.
        {"write an erased word, no validation needed",
         RIEN,
         0xD0,
         ADT + 16,
         {0x12, 0x34, 0x56, 0x78},
         -1,
         0,
         {},
         [](const ImageTest& im) {
             // A word of 0xFF AND the data gives the data itself, so all four bytes change.
             const std::size_t k = im.Offset(ADT + 16);
             return Changes{{k, 0x12}, {k + 1, 0x34}, {k + 2, 0x56}, {k + 3, 0x78}};
         }},
        {"write an open word: AND of both",
         RIEN,
         0xD0,
         ADT + 8,
         {0xF0, 0x0F, 0xFF, 0x00},
         -1,
         0,
         {},
         [](const ImageTest& im) {
             // B1 22 33 44 AND F0 0F FF 00 gives B0 02 33 00; the third byte keeps 0x33, so only
             // three entries change.
             const std::size_t k = im.Offset(ADT + 8);
             return Changes{{k, 0xB0}, {k + 1, 0x02}, {k + 3, 0x00}};
         }},
        {"write with S3: the first bit stays open",
         S3,
         0xD0,
         ADT + 16,
         {0x01, 0x02, 0x03, 0x04},
         -1,
         0,
         {},
         [](const ImageTest& im) {
             // Writing 0x01 leaves 0x81 in the first byte, because under S3 the write does not
             // clear bit 7.
             const std::size_t k = im.Offset(ADT + 16);
             return Changes{{k, 0x81}, {k + 1, 0x02}, {k + 2, 0x03}, {k + 3, 0x04}};
         }},
        {"write on a validated word", RIEN, 0xD0, ADT, {0x00, 0x00, 0x00, 0x00}, -1, 100, {}, MUET},
        {"write in the confidential zone",
         RIEN,
         0xD0,
         ADC + 8,
         {0x00, 0x00, 0x00, 0x00},
         -1,
         100,
         {},
         MUET},
        {"write in the free-reading zone",
         RIEN,
         0xD0,
         ADL,
         {0x00, 0x00, 0x00, 0x00},
         -1,
         100,
         {},
         MUET},
        {"write key 2B while LU is clear: always validated",
         RIEN,
         0xD0,
         ADM - 8,
         {0x7F, 0xFF, 0xFF, 0xFF},
         -1,
         0,
         {},
         AUCUN},
        {"write on an invalidated card",
         [](ImageTest& im) { im.Nibble(2557, 0x7); },
         0xD0,
         ADT + 16,
         {0x00, 0x00, 0x00, 0x00},
         -1,
         100,
         {},
         MUET},
    };
    // Runs every case on its own copy of base through Verifie.
    for (const CAS& c : cas) Verifie(c, base);
}

TEST_F(SimulM4, PresentationsEtValidations) {
    const ImageTest base = Personnalisee();
    // Byte offset of the first counter byte. Validations clear bits here, starting from the erased
    // value 0xFF.
    const std::size_t cpt = base.Offset(ADM);
    // Expected state after a presentation: the kind of key and whether it matched. acces is
    // written only when the case gives it; -1 leaves that byte as prepared.
    const auto etat = [](int genre, int ok, int acces = -1) {
        return [=](const ImageTest& im) {
            Changes c{{im.etats.presentation, static_cast<OCTET>(genre)},
                      {im.etats.cleOk, static_cast<OCTET>(ok)}};
            if (acces >= 0) c[im.etats.acces] = static_cast<OCTET>(acces);
            return c;
        };
    };
    // Expected result of a refused presentation: the kind of key is still recorded and the card
    // turns mute.
    const auto refus = [](int genre) {
        return [=](const ImageTest& im) {
            return Changes{{im.etats.presentation, static_cast<OCTET>(genre)}, {im.etats.muet, 1}};
        };
    };
    // Twelve bytes of data: the four-byte key 2A followed by the eight-byte key 1A, the form that
    // the pending counter cases accept.
    Octets deuxPlus1A = CLE_2A;
    deuxPlus1A.insert(deuxPlus1A.end(), CLE_1A.begin(), CLE_1A.end());
    // Order 0x10 presents key 1A, 0x20 key 2, 0x30 key 1B, 0x40 validates the presented key and
    // 0x70 validates a written word. A wrong key of the right length is still answered normally,
    // and only a later validation counts it.
    const CAS cas[] = {
        {"key 1A", RIEN, 0x10, 0, CLE_1A, -1, 0, {}, etat(10, 1)},
        {"key 1A, wrong", RIEN, 0x10, 0, Octets(8, 0), -1, 0, {}, etat(10, 0)},
        {"key 1A, wrong length: refused, counter untouched",
         RIEN,
         0x10,
         0,
         FAUSSE,
         -1,
         100,
         {},
         refus(10)},
        {"key 1B", RIEN, 0x30, 0, CLE_1B, -1, 0, {}, etat(30, 1)},
        {"key 2A", RIEN, 0x20, 0, CLE_2A, -1, 0, {}, etat(20, 1)},
        {"key 2A, wrong", RIEN, 0x20, 0, FAUSSE, -1, 0, {}, etat(20, 0)},
        {"key 2, wrong length", RIEN, 0x20, 0, CLE_2B, -1, 100, {}, refus(20)},
        {"key 2B in force once LU is set",
         [](ImageTest& im) { im.Nibble(2556, 0x3); },
         0x20,
         0,
         CLE_2B,
         -1,
         0,
         {},
         etat(20, 1)},
        {"invalidated card: any key matches",
         [](ImageTest& im) { im.Nibble(2556, 0xA); },
         0x20,
         0,
         FAUSSE,
         -1,
         0,
         {},
         etat(20, 1)},
        {"pending: key 2 alone is refused",
         [](ImageTest& im) { im.Nibble(ADM, 0x8); },
         0x20,
         0,
         CLE_2A,
         -1,
         100,
         {},
         refus(20)},
        {"pending: key 2 then key 1A",
         [](ImageTest& im) { im.Nibble(ADM, 0x8); },
         0x20,
         0,
         deuxPlus1A,
         -1,
         0,
         {},
         etat(20, 1),
         0x40},
        {"pending: key 1A alone is refused",
         [](ImageTest& im) { im.Nibble(ADM, 0x8); },
         0x10,
         0,
         CLE_1A,
         -1,
         100,
         {},
         refus(10)},
        // Validation for reading, counted in the counter.
        {"validation of a right key",
         Presente(20, true),
         0x40,
         0,
         {},
         -1,
         0,
         {},
         [=](const ImageTest& im) {
             // A validated right key clears the top bit of the erased counter byte, 0xFF to 0x7F,
             // and grants access.
             return Changes{{cpt, 0x7F}, {im.etats.acces, 1}};
         }},
        {"validation of a wrong key 2",
         Presente(20, false, true),
         0x40,
         0,
         {},
         -1,
         0,
         {},
         [=](const ImageTest& im) {
             // A wrong key 2 clears a different bit, 0xFF to 0xBF, withdraws the access granted
             // earlier, and stores SW2 0x14 in the file as well as returning it.
             return Changes{{cpt, 0xBF}, {im.etats.acces, 0}, {im.etats.sw2, 0x14}};
         },
         0x14},
        {"validation of a wrong key 1A",
         Presente(10, false),
         0x40,
         0,
         {},
         -1,
         0,
         {},
         [=](const ImageTest& im) {
             // A wrong key 1A gives 0xEF in the counter with SW2 0x44, and the access byte is not
             // touched.
             return Changes{{cpt, 0xEF}, {im.etats.sw2, 0x44}};
         },
         0x44},
        {"validation on a full counter",
         [=](ImageTest& im) {
             // Every counter nibble from ADM up to ADC is set to zero, so the validation finds no
             // bit left to clear and is refused.
             for (int a = ADM; a < ADC; ++a) im.Nibble(a, 0);
             Presente(20, true)(im);
         },
         0x40,
         0,
         {},
         -1,
         100,
         {},
         MUET},
        {"validation on an invalidated card",
         [](ImageTest& im) { im.Nibble(2557, 0x7); },
         0x40,
         0,
         {},
         -1,
         0,
         {},
         [](const ImageTest& im) {
             // With the card invalidated, the validation grants access without writing to the
             // counter.
             return Changes{{im.etats.acces, 1}};
         }},
        // Validation of a written word.
        {"word validation without validation needed",
         RIEN,
         0x70,
         ADT + 8,
         {},
         -1,
         0,
         {},
         [](const ImageTest& im) {
             // Validating the open word B1 22 33 44 turns its first byte into 0x31, the form of
             // the validated word at ADT.
             return Changes{{im.Offset(ADT + 8), 0x31}};
         }},
        {"word validation under key 2",
         Puis(S3, Presente(20, true)),
         0x70,
         ADT + 8,
         {},
         -1,
         0,
         {},
         [](const ImageTest& im) {
             return Changes{{im.Offset(ADT + 8), 0x31}, {im.etats.acces, 1}};
         }},
        {"word validation under a wrong key 2",
         Puis(S3, Presente(20, false)),
         0x70,
         ADT + 8,
         {},
         -1,
         0,
         {},
         [=](const ImageTest& im) {
             // Under S3 with a wrong key 2 the word stays open; the failure is counted as in the
             // validation of a wrong key 2, but the access byte is not written.
             return Changes{{cpt, 0xBF}, {im.etats.sw2, 0x14}};
         },
         0x14},
        {"word validation under the wrong kind of key",
         Puis(S3, Presente(10, true)),
         0x70,
         ADT + 8,
         {},
         -1,
         100,
         {},
         MUET},
        {"word validation with nothing presented", S3, 0x70, ADT + 8, {}, -1, 100, {}, MUET},
        {"word validation of a validated word", RIEN, 0x70, ADT, {}, -1, 100, {}, MUET},
    };
    // Same run as the reading and writing table, on a fresh copy of base for each case.
    for (const CAS& c : cas) Verifie(c, base);
}

// Three failed validations of key 2 block the card until key 2 and key 1A come together.
TEST_F(SimulM4, TroisEchecsDeLaCle2) {
    // Unlike the tables, the orders here run in sequence on one file, so each validation sees the
    // counter left by the one before.
    Pose(Personnalisee());
    const std::size_t cpt = Personnalisee().Offset(ADM);
    // Expected high nibble of the first counter byte after each failure (0xB, 0x9, 0x8), with the
    // SW2 returned each time.
    const OCTET nibbles[] = {0xB, 0x9, 0x8};
    const OCTET sw2[] = {0x14, 0x24, 0x44};
    for (int i = 0; i < 3; ++i) {
        // A wrong key 2 of the right length is accepted at presentation; only the validation that
        // follows counts it.
        ASSERT_EQ(Ordre(0x20, 0, FAUSSE).status, 0);
        const REPONSE r = Ordre(0x40, 0);
        EXPECT_EQ(r.sw2, sw2[i]);
        EXPECT_EQ(Fichier()[cpt] >> 4, nibbles[i]);
    }
    // The status bits come from the counter at every exchange.
    EXPECT_EQ(Ordre(0xB0, ADL, {}, 1).sw2, 0x40);
    Octets deuxPlus1A = CLE_2A;
    deuxPlus1A.insert(deuxPlus1A.end(), CLE_1A.begin(), CLE_1A.end());
    // Once the counter is pending, key 2 must come with key 1A in a single twelve-byte
    // presentation.
    ASSERT_EQ(Ordre(0x20, 0, deuxPlus1A).status, 0);
    const REPONSE r = Ordre(0x40, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.sw2, 0x00);
    EXPECT_EQ(Fichier()[cpt], 0x87);  // counted in the next nibble, access granted
    EXPECT_EQ(Fichier()[ETATS_M4.acces], 1);
}

TEST_F(SimulM4, LectureRefuseeRendLaCarteMuette) {
    Pose(ImageTest::M4());  // all memory erased: default layout, S = 0
    // Nibble 528 is readable on a blank card, so this read succeeds and shows the card answers
    // before the refusal.
    EXPECT_EQ(Ordre(0xB0, 528, {}, 4).status, 0);
    const REPONSE r = Ordre(0xB0, 0, {}, 4);
    EXPECT_EQ(r.status, 100);
    EXPECT_TRUE(r.donnees.empty());
    EXPECT_EQ(Fichier()[ETATS_M4.muet], 1);
    EXPECT_EQ(Contexte(1)->SIMUL, false);  // the dispatcher left the simulated card
    // Mute until the next power-up, even for an order it would accept.
    EXPECT_EQ(Ordre(0xB0, 528, {}, 4).status, 100);
    // A power-up clears the mute flag, and the same read succeeds again.
    EXPECT_EQ(MiseSousTension().status, 0);
    EXPECT_EQ(Fichier()[ETATS_M4.muet], 0);
    EXPECT_EQ(Ordre(0xB0, 528, {}, 4).status, 0);
}

TEST_F(SimulM4, VerrouEtEffacement) {
    // Order 0x50 programs the lock byte at 2556, and order 0x0E erases from nibble address A up to
    // the address given by its two data bytes.
    const ImageTest base = Personnalisee();
    // Erase right of the transaction zone: enabled, after key 2 (N(2502) = 0101).
    const Preparation effacable = Puis(S3, [](ImageTest& im) { im.Nibble(2502, 0x5); });
    const CAS cas[] = {
        {"lock byte: only bits 7 to 3",
         RIEN,
         0x50,
         0,
         {0x00},
         -1,
         0,
         {},
         [](const ImageTest& im) {
             // The lock byte starts as 0xBF (nibbles B and F). Writing 0x00 clears bits 7 to 3 and
             // keeps the low three bits, which gives 0x07.
             return Changes{{im.Offset(2556), 0x07}};
         }},
        {"lock byte: programmed bits stay programmed",
         [](ImageTest& im) { im.Nibble(2557, 0xD); },
         0x50,
         0,
         {0xFF},
         -1,
         0,
         {},
         AUCUN},
        {"lock byte on an invalidated card",
         [](ImageTest& im) { im.Nibble(2557, 0x7); },
         0x50,
         0,
         {0x00},
         -1,
         100,
         {},
         MUET},
        {"erase after key 2",
         Puis(effacable, Presente(20, true, true)),
         0x0E,
         ADT,
         {0x04, 0x10},
         -1,
         0,
         {},
         [](const ImageTest& im) {
             Changes c;
             // 04 10 is address 0x0410 = 1040 = ADT + 16, and the eight bytes from ADT up to that
             // address return to 0xFF.
             for (int a = ADT; a < ADT + 16; a += 2) c[im.Offset(a)] = 0xFF;
             return c;
         }},
        {"erase without access",
         Puis(effacable, Presente(20, true, false)),
         0x0E,
         ADT,
         {0x04, 0x10},
         -1,
         0,
         {},
         [](const ImageTest& im) {
             // Without access the erase is refused with SW2 0x04 and the memory stays as it was.
             return Changes{{im.etats.sw2, 0x04}};
         },
         0x04},
        {"erase after the wrong key",
         Puis(effacable, Presente(10, true, true)),
         0x0E,
         ADT,
         {0x04, 0x10},
         -1,
         0,
         {},
         [](const ImageTest& im) {
             return Changes{{im.etats.sw2, 0x04}};
         },
         0x04},
        {"erase across zones",
         Puis(effacable, Presente(20, true, true)),
         0x0E,
         ADT,
         {0x08, 0x08},
         -1,
         0,
         {},
         [](const ImageTest& im) {
             return Changes{{im.etats.sw2, 0x04}};
         },
         0x04},
        {"erase where no validation is needed",
         Puis([](ImageTest& im) { im.Nibble(2502, 0x5); }, Presente(20, true, true)),
         0x0E,
         ADT,
         {0x04, 0x10},
         -1,
         100,
         {},
         MUET},
        {"erase with P3 other than 2",
         Puis(effacable, Presente(20, true, true)),
         0x0E,
         ADT,
         {0x04, 0x10, 0x00},
         -1,
         100,
         {},
         MUET},
        {"erase on a card of model 1",
         Puis(effacable, [](ImageTest& im) { im.o[1] = 1; }),
         0x0E,
         ADT,
         {0x04, 0x10},
         -1,
         100,
         {},
         MUET},
    };
    // Each erase and lock case runs on a fresh copy of base.
    for (const CAS& c : cas) Verifie(c, base);

    // Without zones, the pointers that erased memory decodes to reach past the memory: the
    // erase is refused by the card's rules and nothing is written.
    ImageTest vierge = ImageTest::M4();
    // The erase needs key 2 and access, so this blank image gets both directly and the refusal can
    // only come from the decoded zones.
    vierge.Etat(&ETATS_IMAGE::presentation, 20).Etat(&ETATS_IMAGE::acces, 1);
    // The end address 0x0FF8 is 4088, beyond the 2560 nibbles of memory.
    Verifie({"erase on a card without zones",
             RIEN,
             0x0E,
             1024,
             {0x0F, 0xF8},
             -1,
             0,
             {},
             [](const ImageTest& im) {
                 return Changes{{im.etats.sw2, 0x04}};
             },
             0x04},
            vierge);
}

TEST_F(SimulM4, Recherches) {
    const ImageTest base = Personnalisee();
    const auto resultat = [](const Octets& r) {
        return [=](const ImageTest& im) {
            Changes c{{im.etats.dispo, 1}};
            // The eight result bytes are stored four file bytes apart, starting at etats.resultat,
            // and the result is marked available.
            for (std::size_t i = 0; i < 8; ++i) c[im.etats.resultat + 4 * i] = r[i];
            return c;
        };
    };
    // Expected change for a search that stops: only the SW2 byte, which also comes back as the
    // status word.
    const auto sw2 = [](OCTET v) {
        return [=](const ImageTest& im) { return Changes{{im.etats.sw2, v}}; };
    };
    // Order 0xA0 looks for the next erased word and 0xA8 for the next written word. The first two
    // result bytes are the address found: for example, 0x0410 = ADT + 16 follows the open word at
    // ADT + 8.
    const CAS cas[] = {
        {"first erased word",
         RIEN,
         0xA0,
         ADT + 8,
         {},
         -1,
         0,
         {},
         resultat({0x04, 0x10, 0x0A, 0x00, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"first written word, jumping to the manufacturer zone",
         ACCES,
         0xA8,
         ADL,
         {},
         -1,
         0,
         {},
         resultat(
             {0x09, 0xC8, 0x0A, 0x00, base.B(2504), base.B(2506), base.B(2508), base.B(2510)})},
        {"first written word, from a written word",
         ACCES,
         0xA8,
         ADT + 8,
         {},
         -1,
         0,
         {},
         resultat({0x04, 0x08, 0x0A, 0x00, 0xB1, 0x22, 0x33, 0x44})},
        {"erased word above 1280: a single word examined",
         [](ImageTest& im) {
             // Writes a word at 1288, above nibble 1280, so that the search there looks at one
             // word only and ends with SW2 0x08.
             im.Memoire(1288, {0x30, 0x00, 0x00, 0x00});
         },
         0xA0,
         1288,
         {},
         -1,
         0,
         {},
         sw2(0x08),
         0x08},
        {"start not readable", S2, 0xA0, ADT + 8, {}, -1, 0, {}, sw2(0x04), 0x04},
        {"written word under S6 without access stops",
         RIEN,
         0xA8,
         ADT + 16,
         {},
         -1,
         0,
         {},
         sw2(0x08),
         0x08},
        // From 512 the next word is ADC, which needs access.
        {"erased word search stopped by an unreadable word",
         [](ImageTest& im) {
             // Writes a word at 512 so that the search has to go on to the next word.
             im.Memoire(512, {0x30, 0x00, 0x00, 0x00});
         },
         0xA0,
         512,
         {},
         -1,
         100,
         {},
         [](const ImageTest& im) {
             return Changes{{im.etats.muet, 1}, {im.etats.sw2, 0x08}};
         }},
        {"search with P3", RIEN, 0xA0, ADT, {0x00}, -1, 100, {}, MUET},
        {"search on a card of model 2",
         [](ImageTest& im) { im.o[1] = 2; },
         0xA8,
         ADT,
         {},
         -1,
         100,
         {},
         MUET},
    };
    for (const CAS& c : cas) Verifie(c, base);
}

// When the free-reading zone starts above the manufacturer zone's first word, the jump to
// 2496 would go back to words already passed: the search only moves forward.
TEST_F(SimulM4, RechercheQuiNeRevientPasEnArriere) {
    // Moves ADL up to 2536, above the manufacturer zone's first word at 2496, and grants access so
    // written words can be read.
    ImageTest im = Personnalisee();
    im.PointeursM4(2536, ADT, ADC, ADM, AD2, ADS);
    ACCES(im);
    Pose(im);
    // The search starts at 2528, the word just before ADL.
    const REPONSE r = Ordre(0xA8, 2528);  // erased, and the word before ADL
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.sw2, 0x00);
    // Order 0xC0 returns the stored result: address 0x09F8 = 2552 and the four bytes there, which
    // is after 2528, not a return to 2496.
    EXPECT_EQ(Ordre(0xC0, 0, {}, 8).donnees,
              (Octets{0x09, 0xF8, 0x0A, 0x00, im.B(2552), im.B(2554), im.B(2556), im.B(2558)}));
}

TEST_F(SimulM4, ClasseEtInstructionInconnues) {
    Pose(Personnalisee());
    // Class byte 0x00 is rejected with 6E 00; the exchange itself still succeeds with status 0.
    REPONSE r = Ordre(0xB0, ADL, {}, 4, 0x00);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.sw1, 0x6E);
    EXPECT_EQ(r.sw2, 0x00);
    // Each unknown instruction gets SW1 0x6D, returns no data and leaves the card answering.
    for (OCTET ins : {0x12, 0xC4, 0xD2, 0x00}) {
        r = Ordre(ins, ADL, {}, 4);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.sw1, 0x6D) << int(ins);
        EXPECT_TRUE(r.donnees.empty());
    }
    EXPECT_EQ(Fichier()[ETATS_M4.muet], 0);
    // An operation code that is no order makes the card mute.
    EXPECT_EQ(Operation(OP_GENERIQUE, 0xBC, 0xB0, ADL, {}, 4).status, 100);
}

// The certificate against an independent two-key triple DES.
Octets Certificat(const Octets& k1, const Octets& k2, const Octets& d6, int A,
                  const ImageTest& im) {
    // Reference computation with OpenSSL DES. The plaintext is the six data bytes followed by the
    // address A, high byte first.
    DES_cblock c1, c2, x;
    std::copy(k1.begin(), k1.end(), c1);
    std::copy(k2.begin(), k2.end(), c2);
    DES_key_schedule s1, s2;
    DES_set_key_unchecked(&c1, &s1);
    DES_set_key_unchecked(&c2, &s2);
    const Octets clair = {d6[0],
                          d6[1],
                          d6[2],
                          d6[3],
                          d6[4],
                          d6[5],
                          static_cast<OCTET>(A >> 8),
                          static_cast<OCTET>(A)};
    std::copy(clair.begin(), clair.end(), x);
    DES_cblock y;
    // First step: single DES with k1.
    DES_ecb_encrypt(&x, &y, &s1, DES_ENCRYPT);
    // Bytes 4 to 7 of that result are XORed with the image bytes the B accessor gives for A + 4 to
    // A + 7.
    for (int i = 4; i < 8; ++i) y[i] ^= im.B(A + i);
    DES_cblock z;
    // Then encrypt-decrypt-encrypt with k1, k2, k1, the two-key triple DES that DES_ecb3_encrypt
    // applies in DES_ENCRYPT mode.
    DES_ecb3_encrypt(&y, &z, &s1, &s2, &s1, DES_ENCRYPT);
    return Octets(z, z + 8);
}

TEST_F(SimulM4, CalculDeCertificat) {
    ImageTest base = Personnalisee();
    // Fills two confidential words, so the XOR step takes real data rather than erased bytes.
    base.Memoire(ADC, {0x01, 0x02, 0x03, 0x04}).Memoire(ADC + 8, {0x9A, 0xBC, 0xDE, 0xF0});
    const Octets d6 = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    struct {
        OCTET ins;
        int bloc;
    } ordres[] = {{0x80, 0}, {0x82, 2}, {0x84, 4}, {0x86, 1}, {0x88, 3}};
    // Orders 0x80 to 0x88 select blocks 0, 2, 4, 1 and 3, so each order must use its block's keys
    // from CleK and no other.
    for (const auto& o : ordres) {
        SCOPED_TRACE(int(o.ins));
        ImageTest im = base;
        Presente(20, true, true)(im);
        Pose(im);
        ASSERT_EQ(Ordre(o.ins, ADC, d6).status, 0);
        // The expected value is computed from the keys PoseBloc wrote, not from what the simulator
        // reads back.
        const Octets attendu = Certificat(CleK(o.bloc, 0), CleK(o.bloc, 1), d6, ADC, im);
        const REPONSE r = Ordre(0xC0, 0, {}, 8);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.donnees, attendu);
        // The result stays available; each byte is the low byte of a 32-bit word.
        EXPECT_EQ(Ordre(0xC0, 0, {}, 8).donnees, attendu);
        const Octets f = Fichier();
        for (std::size_t i = 0; i < 8; ++i) {
            // File byte 1292 + 4·i holds result byte i, and the next byte must stay 0.
            EXPECT_EQ(f[1292 + 4 * i], attendu[i]);
            EXPECT_EQ(f[1293 + 4 * i], 0);
        }
    }
    // Eight data bytes: the word address comes from the last two.
    ImageTest im = base;
    Presente(20, true, true)(im);
    Pose(im);
    const int A = ADC + 4;  // not a multiple of 8: acts at byte A div 2
    // With eight data bytes, P1 P2 is 0 and the last two bytes give A = ADC + 4 = 892 = 0x037C.
    ASSERT_EQ(Ordre(0x80, 0, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, OCTET(A >> 8), OCTET(A)}).status,
              0);
    EXPECT_EQ(Ordre(0xC0, 0, {}, 8).donnees, Certificat(CleK(0, 0), CleK(0, 1), d6, A, im));

    // Each refused computation makes the card mute and changes nothing else in the file.
    const CAS refus[] = {
        {"without access", Presente(20, true, false), 0x80, ADC, d6, -1, 100, {}, MUET},
        {"on an unreadable word", Presente(20, true, true), 0x80, 2560, d6, -1, 100, {}, MUET},
        {"on a pending counter",
         Puis(Presente(20, true, true), [](ImageTest& i) { i.Nibble(ADM, 0x8); }),
         0x80,
         ADC,
         d6,
         -1,
         100,
         {},
         MUET},
        {"on a card without zones",
         [](ImageTest& i) { i.Nibble(2556, 0xF); },
         0x80,
         ADC,
         d6,
         -1,
         100,
         {},
         MUET},
    };
    for (const CAS& c : refus) Verifie(c, base);
    // The result is not available after a refused computation, nor before any.
    ImageTest sans = base;
    // Clears the availability flag, so the image holds no result that 0xC0 could return.
    sans.Etat(&ETATS_IMAGE::dispo, 0);
    Pose(sans);
    // Asking for a result that is not available is refused with status 100.
    EXPECT_EQ(Ordre(0xC0, 0, {}, 8).status, 100);
}

// With ADM = ADC the counter has no room: an invalid state (SW2 0x80), and a validation
// writes nothing, in particular not N(ADC).
TEST_F(SimulM4, CompteurSansPlace) {
    // Runs the order directly instead of through Verifie, so the SW2 byte is set by hand to 0x80.
    ImageTest im = Personnalisee();
    im.PointeursM4(ADL, ADT, ADC, ADC, AD2, ADS);
    Presente(20, true)(im);
    im.o[ETATS_M4.sw2] = 0x80;
    Pose(im);
    // The validation answers with SW2 0x80 and grants access, and the whole file shows only the
    // access byte changed.
    const REPONSE r = Ordre(0x40, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.sw2, 0x80);
    EXPECT_EQ(Fichier(), Avec(im.o, {{ETATS_M4.acces, 1}}));
}

// Key areas the pointers leave no room for: a pending presentation of key 2 would compare
// bytes before the data. It is refused.
TEST_F(SimulM4, ZonesDeClesTropCourtes) {
    ImageTest im = Personnalisee();
    // AD2 = ADM - 8 leaves key 2 only eight nibbles, and the pending counter (nibble 0x8 at ADM)
    // asks for key 2 together with key 1A.
    im.PointeursM4(ADL, ADT, ADC, ADM, ADM - 8, ADS).Nibble(ADM, 0x8);
    im.o[ETATS_M4.sw2] = 0x40;
    // Presentation lengths from empty to twelve bytes are all refused.
    for (std::size_t n :
         {std::size_t{0}, std::size_t{4}, std::size_t{7}, std::size_t{8}, std::size_t{12}}) {
        // The image is written again for each length, because the refused order left the card
        // mute.
        Pose(im);
        EXPECT_EQ(Ordre(0x20, 0, Octets(n, 0x12)).status, 100) << n;
        EXPECT_EQ(Fichier(), Avec(im.o, {{ETATS_M4.muet, 1}, {ETATS_M4.presentation, 20}}));
    }
    // No room for key 1B below key 1A.
    im = Personnalisee();
    // ADS = 536 puts key 1A at 520 and leaves too little room below it for key 1B.
    im.PointeursM4(ADL, ADT, ADC, ADM, AD2, 536);
    Pose(im);
    EXPECT_EQ(Ordre(0x30, 0, Octets(8, 0x12)).status, 100);
}

// A run killed in the middle of exchanges leaves a whole image.
TEST_F(SimulM4, ArretBrutalPendantLesEchanges) {
    // Each run kills a child process in the middle of its exchanges, then checks that the file is
    // still a whole image.
    const ImageTest im = Personnalisee();
    Pose(im);
    for (int essai = 1; essai <= 3; ++essai) {
        int tube[2];
        ASSERT_EQ(::pipe(tube), 0);
        // The child repeats a read and a power-up, and writes one byte to the pipe after each
        // pair.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(tube[0]);
            for (;;) {
                Ordre(0xB0, ADL, {}, 32);
                MiseSousTension();
                const char c = 'x';
                // Once the pipe is closed the child leaves with _exit, so it does not go on
                // running the test program.
                if (::write(tube[1], &c, 1) != 1) ::_exit(0);
            }
        }
        ::close(tube[1]);
        char c;
        // The parent waits for 20, 40 and then 60 completed pairs before the kill, so it strikes
        // at a different point each time.
        for (int i = 0; i < 20 * essai; ++i) ASSERT_EQ(::read(tube[0], &c, 1), 1);
        ::kill(pid, SIGKILL);
        int st = 0;
        ::waitpid(pid, &st, 0);
        ::close(tube[0]);
        const Octets f = Fichier();
        ASSERT_EQ(f.size(), TAILLE_IMAGE_M4);
        // The first 1283 bytes must match the image as posed, and the state must show the card
        // powered up.
        EXPECT_TRUE(std::equal(f.begin(), f.begin() + 1283, im.o.begin()));
        EXPECT_EQ(f[ETATS_M4.sousTension], 1);
    }
}

}  // namespace
