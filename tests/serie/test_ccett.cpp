// SPDX-License-Identifier: GPL-3.0-or-later
// CCETT driver against an emulated reader.
#include <gtest/gtest.h>

#include "cardaccess/pilotes_serie.h"
#include "lecteur_test.h"

namespace {

// Emulates the CCETT reader one frame per pass of Boucle: a code byte, then a five-byte header for
// codes 0x0B and 0x0C, data only for 0x0B, then one LRC byte. It records each frame and answers
// with a two-byte length, the status byte, any card bytes, two status bytes and an LRC.
class EmulateurCCETT : public Emulateur {
  public:
    // The loop runs on the emulator's channel from construction, and the destructor stops it with
    // Arrete.
    EmulateurCCETT() {
        Demarre([this](Canal& c) { Boucle(c); });
    }
    ~EmulateurCCETT() override { Arrete(); }

  private:
    void Boucle(Canal& c) {
        OCTET code = 0;
        Octets tete, donnees, lrc;
        // Any read that fails ends the pass with no answer. Codes other than 0x0B and 0x0C, such
        // as 0x09 and 0x0A, are just the code byte and the LRC.
        if (!c.Lit(code)) return;
        if (code == 0x0B || code == 0x0C) {
            if (!c.LitN(5, tete)) return;
            // The data length is the fifth header byte. For 0x0C that byte is the expected answer
            // length instead, so no data is read.
            if (code == 0x0B && !c.LitN(tete[4], donnees)) return;
        }
        if (!c.LitN(1, lrc)) return;
        Octets cmd{code};
        cmd.insert(cmd.end(), tete.begin(), tete.end());
        cmd.insert(cmd.end(), donnees.begin(), donnees.end());
        cmd.push_back(lrc[0]);
        // The whole frame is recorded, LRC included, so the expected frames in the tests are built
        // with AvecLrc.
        Note(cmd);

        // The reader status set by DefinitStatut always leads the body, whatever the code.
        Octets corps{Statut()};
        std::pair<OCTET, OCTET> sw{0x90, 0x00};
        if (code == 0x09) {
            corps.push_back(static_cast<OCTET>(ATR_TEST.size()));
            corps.insert(corps.end(), ATR_TEST.begin(), ATR_TEST.end());
        } else if (code == 0x0B) {
            // The status words depend only on the instruction byte, through SWCarte.
            sw = SWCarte(tete[1]);
        } else if (code == 0x0C) {
            // tete[3] is the offset and tete[4] the count. For example, B0 with 02 and 03 gives 02
            // 03 04.
            const Octets d = DonneesCarte(tete[3], tete[4]);
            corps.insert(corps.end(), d.begin(), d.end());
            sw = SWCarte(tete[1]);
        }
        corps.push_back(sw.first);
        corps.push_back(sw.second);
        // The length counts the whole frame. For a 0x0B answer the body is status, 90, 00, so n =
        // 3 + 3 = 6: two length bytes, three body bytes and the LRC.
        const std::size_t n = corps.size() + 3;
        Octets r{static_cast<OCTET>(n >> 8), static_cast<OCTET>(n)};
        r.insert(r.end(), corps.begin(), corps.end());
        r = AvecLrc(r);
        // Suivant takes the next planned fault. With Muet nothing is written, and the driver is
        // left to time out.
        switch (Suivant()) {
            case Defaut::Muet:
                return;
            case Defaut::LrcFaux:
                // Only one bit of the LRC changes, so the length and body still look valid.
                r.back() ^= 0x40;
                break;
            case Defaut::Charabia:
                // The length field 0xFFFF can never match what follows.
                r = {0xFF, 0xFF, 0x12, 0x34};
                break;
            case Defaut::TropLong:
                r = {0x00, 0x03, 0x00};  // shorter than any answer can be
                break;
            default:
                break;
        }
        c.Ecrit(r);
    }
};

// Binds context 1 to the CCETT driver on the emulator's port before each test. The ASSERT stops
// the test if binding fails.
class LecteurCCETT : public LecteurSerie {
  protected:
    void SetUp() override {
        LecteurSerie::SetUp();
        ASSERT_TRUE(Lie(CCETT, lecteur_.Port()));
    }
    EmulateurCCETT lecteur_;
};

TEST_F(LecteurCCETT, OperationsEtMessages) {
    PCONTEXTE_CARTE c = Contexte(1);
    TPDU t;
    std::int32_t st = -5;
    ASSERT_TRUE(EchangeCarte(1, OP_MST, 0, 0, 0, 0, t, 0, st));
    EXPECT_EQ(t.DATA[2], 1);
    EXPECT_EQ(ATR(t), ATR_TEST);
    EXPECT_EQ(SW(c), (Octets{0x90, 0x00}));

    // t is cleared so the next checks do not see bytes left by the previous exchange.
    t = {};
    EXPECT_TRUE(Echange(OP_ISO_IN, 0x00A4, 0x0000, {0x3F, 0x00}, -1, t, st));
    EXPECT_EQ(Reponse(t), (Octets{0x90, 0x00}));
    // SWCarte gives 63 C1 for instruction 0x20, so Echange reports failure, yet the status words
    // still reach the context.
    EXPECT_FALSE(Echange(OP_ISO_IN, 0x0020, 0x0000, {}, -1, t, st));
    EXPECT_EQ(SW(c), (Octets{0x63, 0xC1}));
    t = {};
    // Code 9 is taken as ISO OUT for a case 2 command, as with the other readers.
    EXPECT_TRUE(Echange(OP_GENERIQUE, 0x00B0, 0x0002, {}, 3, t, st));
    EXPECT_EQ(Reponse(t), (Octets{0x02, 0x03, 0x04, 0x90, 0x00}));
    EXPECT_TRUE(EchangeCarte(1, OP_MHT, 0, 0, 0, 0, t, 0, st));

    // Power-up and power-down go out as the bare codes 0x09 and 0x0A. ISO IN uses 0x0B with data,
    // and the read uses 0x0C with Le = 3.
    const std::vector<Octets> attendu = {
        {0x09, 0x09},
        AvecLrc({0x0B, 0x00, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00}),
        AvecLrc({0x0B, 0x00, 0x20, 0x00, 0x00, 0x00}),
        AvecLrc({0x0C, 0x00, 0xB0, 0x00, 0x02, 0x03}),
        {0x0A, 0x0A},
    };
    EXPECT_EQ(lecteur_.Commandes(), attendu);
}

TEST_F(LecteurCCETT, ControleEtStatutsDuLecteur) {
    TPDU t;
    std::int32_t st = 0;
    struct Cas {
        const char* nom;
        Defaut d;
        OCTET S;
        std::int32_t status;
    };
    const Cas cas[] = {
        {"LRC faux", Defaut::LrcFaux, 0x00, 58},
        {"longueur impossible", Defaut::Charabia, 0x00, 81},
        {"reponse trop courte", Defaut::TropLong, 0x00, 81},
        {"carte hors tension", Defaut::Aucun, 0xF6, 39},
        {"erreur propre au lecteur", Defaut::Aucun, 0x10, 1281},
    };
    // Each pass sets both the fault and the status byte, because DefinitStatut persists across
    // cases. DATA[5], the answer length, must stay 0 on every failure.
    for (const Cas& k : cas) {
        lecteur_.Prevoir({k.d});
        lecteur_.DefinitStatut(k.S);
        EXPECT_FALSE(Echange(OP_ISO_OUT, 0x00B0, 0, {}, 2, t, st)) << k.nom;
        EXPECT_EQ(st, k.status) << k.nom;
        EXPECT_EQ(t.DATA[5], 0) << k.nom;
    }
}

// Each listed reader byte maps to its own status. Unlisted values, such as 0xF4 and 0x21, fall
// back to 1281.
TEST(StatutsCCETT, OctetsDeStatut) {
    const std::pair<OCTET, std::int32_t> cas[] = {
        {0xF2, 37}, {0xF3, 43}, {0xF5, 41}, {0xF6, 39}, {0xF7, 8}, {0xF8, 12},   {0xF9, 7},
        {0xFA, 36}, {0xFB, 42}, {0xFE, 3},  {0xFF, 5},  {0x00, 0}, {0xF4, 1281}, {0x21, 1281},
    };
    for (auto [s, statut] : cas) EXPECT_EQ(StatutCCETT(s), statut) << int(s);
}

}  // namespace
