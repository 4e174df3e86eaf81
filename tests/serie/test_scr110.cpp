// SPDX-License-Identifier: GPL-3.0-or-later
// SCR110 driver against an emulated reader: a handshake for every message, both ways.
#include <gtest/gtest.h>

#include <thread>

#include "cardaccess/pilotes_serie.h"
#include "lecteur_test.h"
#include "support/attente.h"

namespace {

// Handshake bytes. The sender of a message writes APPEL and waits for PRET, then writes the length
// byte, the message and a check byte, and the receiver ends with RECU. Boucle plays both roles:
// receiver for the command, then sender for the answer.
constexpr OCTET APPEL = 0xDC, PRET = 0xE0, RECU = 0xC3;

class EmulateurSCR110 : public Emulateur {
  public:
    EmulateurSCR110() {
        // Boucle is the handler handed to Demarre for the emulated line.
        Demarre([this](Canal& c) { Boucle(c); });
    }
    ~EmulateurSCR110() override { Arrete(); }
    // Acknowledgements the driver sent back for the reader's answers.
    std::atomic<int> acquittes{0};

  private:
    // Builds the answer body with the status byte first, and nothing more when that byte is
    // non-zero. With status 0, command 0x03 adds 0x01, the ATR length and the ATR. Command 0x01
    // adds the card SW for instruction m[2]. Command 0x02 adds card data for m[4] (P2) and m[5]
    // (Le), then the SW. Any other command, such as power-off 0x00, gets the status byte alone.
    Octets Reponse(const Octets& m) {
        Octets r{Statut()};
        if (Statut() != 0) return r;
        switch (m[0]) {
            case 0x03:
                r.push_back(0x01);
                r.push_back(static_cast<OCTET>(ATR_TEST.size()));
                r.insert(r.end(), ATR_TEST.begin(), ATR_TEST.end());
                break;
            case 0x01: {
                auto [sw1, sw2] = SWCarte(m[2]);
                r.push_back(sw1);
                r.push_back(sw2);
                break;
            }
            case 0x02: {
                const Octets d = DonneesCarte(m[4], m[5]);
                r.insert(r.end(), d.begin(), d.end());
                auto [sw1, sw2] = SWCarte(m[2]);
                r.push_back(sw1);
                r.push_back(sw2);
                break;
            }
            default:
                break;
        }
        return r;
    }

    // Runs one exchange, and the fault taken from Suivant decides how it goes wrong. Muet leaves
    // the call unanswered and Negatif refuses it with 0x15. Otherwise the command is read,
    // recorded by Note and acknowledged, then answered with a frame made of a length byte, the
    // answer and a check byte.
    void Boucle(Canal& c) {
        OCTET o = 0;
        if (!c.Lit(o) || o != APPEL) return;
        const Defaut d = Suivant();
        if (d == Defaut::Muet) return;
        if (d == Defaut::Negatif) {
            c.Ecrit({0x15});
            return;
        }
        c.Ecrit({PRET});
        Octets lg, m, lrc;
        // Reads the length byte, that many message bytes and the check byte; any short read ends
        // the exchange before the command is recorded or acknowledged.
        if (!c.LitN(1, lg) || !c.LitN(lg[0], m) || !c.LitN(1, lrc)) return;
        Note(m);
        c.Ecrit({RECU});

        Octets r = Reponse(m);
        Octets trame(r.size() + 1);
        // Example: the answer {0x00, 0x90, 0x00} gives {0x03, 0x00, 0x90, 0x00} before AvecLrc
        // adds the check byte.
        trame[0] = static_cast<OCTET>(r.size());
        std::copy(r.begin(), r.end(), trame.begin() + 1);
        trame = AvecLrc(trame);
        // Faults on the frame: LrcFaux flips the low bit of the check byte, Charabia sets bit 8 of
        // the length, and Tronque keeps the first half, so five bytes become two.
        if (d == Defaut::LrcFaux) trame.back() ^= 0x01;
        if (d == Defaut::Charabia) trame[0] |= 0x80;
        if (d == Defaut::Tronque) trame.resize(trame.size() / 2);
        c.Ecrit({APPEL});
        // If the driver does not answer the call with PRET within the wait of 2000, the frame is
        // never sent.
        if (!c.LitAvant(2000, o) || o != PRET) return;
        c.Ecrit(trame);
        // A frame whose length is marked bad or which was cut short gets no wait for RECU.
        if (d == Defaut::Charabia || d == Defaut::Tronque) return;
        if (c.LitAvant(3000, o) && o == RECU) ++acquittes;
    }
};

class LecteurSCR110 : public LecteurSerie {
  protected:
    void SetUp() override {
        LecteurSerie::SetUp();
        // Binds the SCR110 driver to the emulator's port; a failed bind stops the test inside
        // SetUp.
        ASSERT_TRUE(Lie(SCR110, lecteur_.Port()));
    }
    EmulateurSCR110 lecteur_;
};

TEST_F(LecteurSCR110, OperationsEtMessages) {
    PCONTEXTE_CARTE c = Contexte(1);
    TPDU t;
    std::int32_t st = -5;
    ASSERT_TRUE(EchangeCarte(1, OP_MST, 0, 0, 0, 0, t, 0, st));
    EXPECT_EQ(t.DATA[2], 1);
    EXPECT_EQ(ATR(t), ATR_TEST);
    EXPECT_EQ(SW(c), (Octets{0x01, 0x03}));

    t = {};
    EXPECT_TRUE(Echange(OP_ISO_IN, 0x00A4, 0x0000, {0x3F, 0x00}, -1, t, st));
    EXPECT_EQ(Reponse(t), (Octets{0x90, 0x00}));
    // Instruction 0x20 draws SW 63 C1 from the emulator; Echange reports failure, and SW(c) still
    // holds the card's status word.
    EXPECT_FALSE(Echange(OP_ISO_IN, 0x0020, 0x0000, {0x01}, -1, t, st));
    EXPECT_EQ(SW(c), (Octets{0x63, 0xC1}));
    t = {};
    EXPECT_TRUE(Echange(OP_ISO_OUT, 0x00B0, 0x0010, {}, 2, t, st));
    EXPECT_EQ(Reponse(t), (Octets{0x10, 0x11, 0x90, 0x00}));
    EXPECT_TRUE(EchangeCarte(1, OP_MHT, 0, 0, 0, 0, t, 0, st));

    // Note records each command without its length and check bytes. 0x03 powers on, 0x01 carries
    // class, instruction, P1, P2, Lc and data, 0x02 carries the header with Le, and 0x00 powers
    // off.
    const std::vector<Octets> attendu = {
        {0x03},
        {0x01, 0x00, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00},
        {0x01, 0x00, 0x20, 0x00, 0x00, 0x01, 0x01},
        {0x02, 0x00, 0xB0, 0x00, 0x10, 0x02},
        {0x00},
    };
    EXPECT_EQ(lecteur_.Commandes(), attendu);
    // The last acknowledgement may reach the reader after the call has returned.
    EXPECT_TRUE(AttendQue([&] { return lecteur_.acquittes.load() >= 5; }));
    // Exactly five: one acknowledged answer per exchange, none of them counted twice.
    EXPECT_EQ(lecteur_.acquittes.load(), 5);
}

TEST_F(LecteurSCR110, PoigneeDeMainEtReponsesFautives) {
    struct Cas {
        const char* nom;
        Defaut d;
        OCTET S;
        std::int32_t status;
    };
    const Cas cas[] = {
        {"le lecteur refuse l'appel", Defaut::Negatif, 0x00, 391},
        {"le lecteur ne repond pas a l'appel", Defaut::Muet, 0x00, 391},
        {"LRC faux", Defaut::LrcFaux, 0x00, 9},
        {"longueur avec le bit 8", Defaut::Charabia, 0x00, 81},
        {"message tronque", Defaut::Tronque, 0x00, 56},
        {"carte absente", Defaut::Aucun, 0xFF, 147},
        {"statut inconnu", Defaut::Aucun, 0x77, 160},
    };
    // Each fault hits one exchange. The status is then reset and a clean exchange must pass, which
    // shows the driver recovers after every fault. Both faults on the call itself give 391.
    for (const Cas& k : cas) {
        lecteur_.Prevoir({k.d});
        lecteur_.DefinitStatut(k.S);
        TPDU t;
        std::int32_t st = 0;
        EXPECT_FALSE(Echange(OP_ISO_IN, 0x00A4, 0, {0x3F, 0x00}, -1, t, st)) << k.nom;
        EXPECT_EQ(st, k.status) << k.nom;
        lecteur_.DefinitStatut(0);
        EXPECT_TRUE(Echange(OP_ISO_IN, 0x00A4, 0, {0x3F, 0x00}, -1, t, st)) << k.nom;
    }
}

TEST(StatutsSCR110, OctetsDeStatut) {
    const std::pair<OCTET, std::int32_t> cas[] = {
        {0x00, 0},   {0x03, 0},   {0x04, 0},   {0x05, 0},   {0x06, 0},   {0x02, 4},
        {0xF1, 148}, {0xFD, 146}, {0xFF, 147}, {0x01, 160}, {0x07, 160}, {0xA0, 160},
    };
    // Status bytes 0x00 and 0x03 to 0x06 count as success, 0x02 gives 4, and any byte outside the
    // table falls to 160.
    for (auto [s, statut] : cas) EXPECT_EQ(StatutSCR110(s), statut) << int(s);
}

}  // namespace
