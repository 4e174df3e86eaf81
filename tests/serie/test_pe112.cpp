// SPDX-License-Identifier: GPL-3.0-or-later
// PE112 driver against an emulated reader.
#include <gtest/gtest.h>

#include <thread>

#include "cardaccess/pilotes_serie.h"
#include "lecteur_test.h"

namespace {

// The nine historical bytes sent in answer to the power-up command. The driver rebuilds the answer
// to reset around them.
const Octets HISTORIQUES = {0x80, 0x31, 0x80, 0x65, 0xB0, 0x83, 0x11, 0x00, 0xC8};

// Emulates the PE112 reader. A request is three header bytes, the last two giving the body length
// big-endian, then the body. The answer is 0x15, two length bytes and the body.
class EmulateurPE112 : public Emulateur {
  public:
    EmulateurPE112() {
        Demarre([this](Canal& c) { Boucle(c); });
    }
    ~EmulateurPE112() override { Arrete(); }
    std::atomic<OCTET> swLecteur{0};  // non-zero: the reader answers 0x60 xx
    // When set, the power-up answer carries 16 historical bytes instead of nine, and the driver
    // rejects it with 81.
    std::atomic<bool> historiquesLongs{false};

  private:
    Octets Corps(const Octets& b) {
        // A reader-level status replaces any card answer, whatever the command.
        if (swLecteur.load() != 0) return {0x60, swLecteur.load()};
        const Octets mst = {0x00, 0x60, 0x00, 0x00, 0x00};
        // Only this exact power-up command gets the historical bytes followed by 90 00.
        if (b == mst) {
            Octets r = historiquesLongs.load() ? Octets(16, 0x41) : HISTORIQUES;
            r.push_back(0x90);
            r.push_back(0x00);
            return r;
        }
        // Other five-byte 00 60 and 00 90 commands, such as 00 60 10 00 00, get a bare 90 00.
        if (b[0] == 0x00 && (b[1] == 0x60 || b[1] == 0x90) && b.size() == 5) return {0x90, 0x00};
        Octets r;
        const OCTET ins = b[1];
        // Five-byte read-like commands return data from offset P2 with length Le. For example, B0
        // with 07 and 04 gives 07 08 09 0A.
        if (b.size() == 5 && (ins == 0xB0 || ins == 0xB2 || ins == 0xC0 || ins == 0xCA)) {
            r = DonneesCarte(b[3], b[4]);
        }
        auto [sw1, sw2] = SWCarte(ins);
        r.push_back(sw1);
        r.push_back(sw2);
        return r;
    }

    void Boucle(Canal& c) {
        Octets tete, b;
        // The body length is tete[1] * 256 + tete[2]. For example, 00 07 means seven body bytes.
        if (!c.LitN(3, tete) || !c.LitN(tete[1] * 256u + tete[2], b)) return;
        Note(b);
        const Octets corps = Corps(b);
        Octets r{0x15, static_cast<OCTET>(corps.size() >> 8), static_cast<OCTET>(corps.size())};
        r.insert(r.end(), corps.begin(), corps.end());
        switch (Suivant()) {
            case Defaut::Muet:
                return;
            case Defaut::Charabia:
                r = {'?', '?', '?', '?', '?'};
                break;
            case Defaut::Tronque:
                // Half the body is cut off, and the driver times out waiting for the rest (status
                // -1).
                r.resize(3 + corps.size() / 2);
                break;
            case Defaut::TropLong:
                // Claims a body of 0x400, that is 1024 bytes of 0x90, which the driver refuses
                // with 81.
                r = {0x15, 0x04, 0x00};
                r.resize(3 + 0x400, 0x90);
                break;
            default:
                break;
        }
        c.Ecrit(r);
    }
};

// Binds context 1 to the PE112 driver on the emulator's port before each test.
class LecteurPE112 : public LecteurSerie {
  protected:
    void SetUp() override {
        LecteurSerie::SetUp();
        ASSERT_TRUE(Lie(PE112, lecteur_.Port()));
    }
    EmulateurPE112 lecteur_;
};

TEST_F(LecteurPE112, OperationsEtMessages) {
    PCONTEXTE_CARTE c = Contexte(1);
    TPDU t;
    std::int32_t st = -5;
    ASSERT_TRUE(EchangeCarte(1, OP_MST, 0, 0, 0, 0, t, 0, st));
    // The answer to reset is rebuilt around the nine historical bytes.
    Octets atr{0x3F, 0x09};
    atr.insert(atr.end(), HISTORIQUES.begin(), HISTORIQUES.end());
    EXPECT_EQ(ATR(t), atr);
    EXPECT_EQ(t.DATA[5], 11);
    EXPECT_EQ(t.DATA[0], 1);
    EXPECT_EQ(SW(c), (Octets{0x90, 0x00}));

    t = {};
    EXPECT_TRUE(Echange(OP_ISO_IN, 0x00A4, 0x0000, {0x3F, 0x00}, -1, t, st));
    EXPECT_EQ(Reponse(t), (Octets{0x90, 0x00}));
    // The card's 63 C1 makes the exchange fail while st stays 0. The status words are kept in the
    // context.
    EXPECT_FALSE(Echange(OP_GENERIQUE, 0x0020, 0x0000, {0x31, 0x32}, -1, t, st));
    EXPECT_EQ(st, 0);
    EXPECT_EQ(SW(c), (Octets{0x63, 0xC1}));
    t = {};
    EXPECT_TRUE(Echange(OP_ISO_OUT, 0x00B0, 0x0007, {}, 4, t, st));
    EXPECT_EQ(Reponse(t), (Octets{0x07, 0x08, 0x09, 0x0A, 0x90, 0x00}));
    EXPECT_EQ(t.LDATA, 4 + 5);
    EXPECT_TRUE(EchangeCarte(1, OP_MHT, 0, 0, 0, 0, t, 0, st));

    // Power-up sends 00 60 10 00 00 and then 00 60 00 00 00. Power-down does the same with 0x90.
    const std::vector<Octets> attendu = {
        {0x00, 0x60, 0x10, 0x00, 0x00},
        {0x00, 0x60, 0x00, 0x00, 0x00},
        {0x00, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00},
        {0x00, 0x20, 0x00, 0x00, 0x02, 0x31, 0x32},
        {0x00, 0xB0, 0x00, 0x07, 0x04},
        {0x00, 0x90, 0x10, 0x00, 0x00},
        {0x00, 0x90, 0x00, 0x00, 0x00},
    };
    EXPECT_EQ(lecteur_.Commandes(), attendu);
}

TEST_F(LecteurPE112, StatutsDuLecteurEtReponsesInutilisables) {
    TPDU t;
    std::int32_t st = 0;
    // The reader answers 60 81, which gives status 145 as in the table below.
    lecteur_.swLecteur = 0x81;
    EXPECT_FALSE(Echange(OP_ISO_IN, 0x00A4, 0, {0x3F, 0x00}, -1, t, st));
    EXPECT_EQ(st, 145);
    EXPECT_EQ(t.DATA[5], 0);
    lecteur_.swLecteur = 0;

    lecteur_.historiquesLongs = true;
    EXPECT_FALSE(EchangeCarte(1, OP_MST, 0, 0, 0, 0, t, 0, st));
    EXPECT_EQ(st, 81);
    lecteur_.historiquesLongs = false;

    struct Cas {
        const char* nom;
        Defaut d;
        std::int32_t status;
    };
    const Cas cas[] = {
        {"en-tete inconnu", Defaut::Charabia, 81},
        {"longueur demesuree", Defaut::TropLong, 81},
        {"trame tronquee", Defaut::Tronque, -1},
    };
    for (const Cas& k : cas) {
        lecteur_.Prevoir({k.d});
        EXPECT_FALSE(Echange(OP_ISO_OUT, 0x00B0, 0, {}, 8, t, st)) << k.nom;
        EXPECT_EQ(st, k.status) << k.nom;
        EXPECT_EQ(t.DATA[5], 0) << k.nom;
        // Once the flood has landed, the next exchange finds a clean line.
        ASSERT_TRUE(lecteur_.AttendRepos()) << k.nom;
        EXPECT_TRUE(Echange(OP_ISO_OUT, 0x00B0, 0, {}, 1, t, st)) << k.nom;
    }
}

TEST(StatutsPE112, MotsDEtatDuLecteur) {
    struct Cas {
        OCTET sw1, sw2;
        std::int32_t statut;
    };
    // 77 is returned unchanged for card status words, such as 90 00, 6A 82 and 61 10. 90 01 and
    // the 60 xx reader words map to the driver's own statuses, and unlisted 60 xx words give 160.
    const Cas cas[] = {
        {0x60, 0x40, 175}, {0x60, 0x80, 0},   {0x60, 0x82, 0},   {0x60, 0x84, 0},
        {0x60, 0x87, 0},   {0x60, 0x81, 145}, {0x60, 0x85, 146}, {0x60, 0xC0, 153},
        {0x60, 0xC2, 153}, {0x60, 0xC3, 77},  {0x60, 0xF4, 77},  {0x60, 0xF0, 230},
        {0x60, 0xF1, 148}, {0x60, 0xF8, 148}, {0x60, 0xFC, 148}, {0x60, 0xF2, 4},
        {0x60, 0xF3, 4},   {0x60, 0xFD, 174}, {0x60, 0xFE, 147}, {0x60, 0x00, 160},
        {0x60, 0x86, 160}, {0x90, 0x01, 147}, {0x90, 0x00, 77},  {0x6A, 0x82, 77},
        {0x61, 0x10, 77},
    };
    // 77 stands for the pending status, kept for the card's own status words.
    for (const Cas& k : cas) {
        EXPECT_EQ(StatutPE112(k.sw1, k.sw2, 77), k.statut) << int(k.sw1) << " " << int(k.sw2);
    }
}

}  // namespace
