// SPDX-License-Identifier: GPL-3.0-or-later
// LECAM driver against an emulated terminal reader: escape sequences, six bits a character.
#include <gtest/gtest.h>

#include "cardaccess/pilotes_serie.h"
#include "lecteur_test.h"

namespace {

// ESC opens every LECAM sequence and CR closes it, in both directions.
constexpr OCTET ESC = 0x1B, CR = 0x0D;

// Reference coding, written bit by bit: each character carries the next six bits.
Octets En6(const Octets& o) {
    // Spreads the bits of all bytes most significant first, then cuts them into groups of six,
    // each sent as 0x40 | group. For example, 0xA5 (10100101) is padded to 101001 010000 and gives
    // 0x69 0x50.
    Octets c;
    std::vector<int> bits;
    for (OCTET x : o) {
        for (int b = 7; b >= 0; --b) bits.push_back((x >> b) & 1);
    }
    while (bits.size() % 6) bits.push_back(0);
    for (std::size_t i = 0; i < bits.size(); i += 6) {
        int v = 0;
        for (int k = 0; k < 6; ++k) v = v * 2 + bits[i + k];
        c.push_back(static_cast<OCTET>(0x40 | v));
    }
    return c;
}

// Takes the low six bits of each character, so the 0x40 bit is ignored, and rebuilds bytes eight
// bits at a time. Leftover bits are dropped: two characters give 12 bits, so one byte, and a lone
// character gives none.
Octets De6(const Octets& c) {
    std::vector<int> bits;
    for (OCTET x : c) {
        for (int b = 5; b >= 0; --b) bits.push_back((x >> b) & 1);
    }
    Octets o;
    for (std::size_t i = 0; i + 8 <= bits.size(); i += 8) {
        int v = 0;
        for (int k = 0; k < 8; ++k) v = v * 2 + bits[i + k];
        o.push_back(static_cast<OCTET>(v));
    }
    return o;
}

// Emulates the LECAM reader. Each request is ESC, a letter, six-bit parameters and CR, and the
// answer repeats ESC and the letter before the encoded reply and CR.
class EmulateurLECAM : public Emulateur {
  public:
    EmulateurLECAM() {
        Demarre([this](Canal& c) { Boucle(c); });
    }
    ~EmulateurLECAM() override { Arrete(); }

  private:
    // The status byte comes first. A non-zero status is answered alone, so the driver sees only
    // the reader error.
    Octets Reponse(OCTET lettre, const Octets& p) {
        Octets r{Statut()};
        if (Statut() != 0) return r;
        switch (lettre) {
            case 'M':
                r.push_back(0x01);
                r.push_back(static_cast<OCTET>(ATR_TEST.size()));
                r.insert(r.end(), ATR_TEST.begin(), ATR_TEST.end());
                break;
            case 'I': {
                auto [sw1, sw2] = SWCarte(p[1]);
                r.push_back(sw1);
                r.push_back(sw2);
                break;
            }
            case 'O': {
                // 'O' keeps the card bytes in carte_ and answers only the status words and the
                // count, p[4]. The bytes themselves are fetched later by 'D'.
                carte_ = DonneesCarte(p[3], p[4]);
                auto [sw1, sw2] = SWCarte(p[1]);
                r.push_back(sw1);
                r.push_back(sw2);
                r.push_back(p[4]);
                break;
            }
            case 'D':
                // 'D' copies p[1] bytes from offset p[0] of the block kept by the last 'O'. For
                // example, {'D', 32, 32} returns bytes 32 to 63.
                r.insert(r.end(), carte_.begin() + p[0], carte_.begin() + p[0] + p[1]);
                break;
            default:
                break;
        }
        return r;
    }

    void Boucle(Canal& c) {
        Octets l;
        // A failed read, a line shorter than ESC, letter and CR, or a line not starting with ESC
        // ends the pass silently.
        if (!c.LitJusqua(CR, l) || l.size() < 3 || l[0] != ESC) return;
        const OCTET lettre = l[1];
        // Only the characters between the letter and CR are decoded.
        const Octets p = De6(Octets(l.begin() + 2, l.end() - 1));
        Octets note{lettre};
        note.insert(note.end(), p.begin(), p.end());
        // The letter and the decoded parameters are recorded, so the tests compare plain bytes
        // rather than six-bit characters.
        Note(note);
        Octets r{ESC, lettre};
        const Octets e = En6(Reponse(lettre, p));
        r.insert(r.end(), e.begin(), e.end());
        r.push_back(CR);
        switch (Suivant()) {
            case Defaut::Muet:
                return;
            case Defaut::Charabia:
                r = {ESC, lettre, '0', '1', '2', CR};  // no six-bit characters
                break;
            case Defaut::Tronque:
                r = {ESC, lettre, 0x41, CR};  // one lone character cannot hold a byte
                break;
            case Defaut::Negatif:
                // Only the echoed letter changes, so the driver must check that the answer matches
                // its request.
                r[1] = 'X';  // the answer to another sequence
                break;
            default:
                break;
        }
        c.Ecrit(r);
    }

    // Filled by 'O' and read by 'D'. Only the emulator loop uses it.
    Octets carte_;
};

// Binds context 1 to the LECAM driver on the emulator's port before each test.
class LecteurLECAM : public LecteurSerie {
  protected:
    void SetUp() override {
        LecteurSerie::SetUp();
        ASSERT_TRUE(Lie(LECAM, lecteur_.Port()));
    }
    EmulateurLECAM lecteur_;
};

TEST_F(LecteurLECAM, OperationsEtSequences) {
    PCONTEXTE_CARTE c = Contexte(1);
    TPDU t;
    std::int32_t st = -5;
    ASSERT_TRUE(EchangeCarte(1, OP_MST, 0, 0, 0, 0, t, 0, st));
    EXPECT_EQ(ATR(t), ATR_TEST);
    EXPECT_EQ(t.DATA[2], 1);
    EXPECT_EQ(SW(c), (Octets{0x01, 0x03}));

    t = {};
    EXPECT_TRUE(Echange(OP_ISO_IN, 0x00A4, 0x0000, {0x3F, 0x00}, -1, t, st));
    EXPECT_EQ(Reponse(t), (Octets{0x90, 0x00}));
    EXPECT_FALSE(Echange(OP_ISO_IN, 0x0020, 0x0000, {}, -1, t, st));
    EXPECT_EQ(SW(c), (Octets{0x63, 0xC1}));
    // 64 bytes come in two pieces of 32.
    t = {};
    // The reader hands over at most 32 bytes per 'D', so 64 bytes take one 'O' and two 'D'
    // sequences.
    EXPECT_TRUE(Echange(OP_ISO_OUT, 0x00B0, 0x0000, {}, 64, t, st));
    Octets attenduDonnees = DonneesCarte(0, 64);
    attenduDonnees.push_back(0x90);
    attenduDonnees.push_back(0x00);
    EXPECT_EQ(Reponse(t), attenduDonnees);
    EXPECT_TRUE(EchangeCarte(1, OP_MHT, 0, 0, 0, 0, t, 0, st));

    const std::vector<Octets> attendu = {
        {'M'},
        {'I', 0x00, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00},
        {'I', 0x00, 0x20, 0x00, 0x00, 0x00},
        {'O', 0x00, 0xB0, 0x00, 0x00, 0x40},
        {'D', 0, 32},
        {'D', 32, 32},
        {'H'},
    };
    EXPECT_EQ(lecteur_.Commandes(), attendu);
}

TEST_F(LecteurLECAM, LimitesEtReponsesFautives) {
    TPDU t;
    std::int32_t st = 0;
    // Thirty data bytes are refused with 34 and twenty-nine pass. A Le of 65 or 0 is refused with
    // 33 before anything is sent, as the empty command list shows.
    EXPECT_FALSE(Echange(OP_ISO_IN, 0x00D6, 0, Octets(30, 0x11), -1, t, st));
    EXPECT_EQ(st, 34);
    EXPECT_FALSE(Echange(OP_ISO_OUT, 0x00B0, 0, {}, 65, t, st));
    EXPECT_EQ(st, 33);
    EXPECT_FALSE(Echange(OP_ISO_OUT, 0x00B0, 0, {}, 0, t, st));  // Le 0 asks for 256 bytes
    EXPECT_EQ(st, 33);
    EXPECT_TRUE(lecteur_.Commandes().empty());
    EXPECT_TRUE(Echange(OP_ISO_IN, 0x00D6, 0, Octets(29, 0x11), -1, t, st));

    struct Cas {
        const char* nom;
        Defaut d;
        OCTET S;
        std::int32_t status;
    };
    const Cas cas[] = {
        {"caracteres sans le bit 0x40", Defaut::Charabia, 0x00, 81},
        {"groupe incomplet", Defaut::Tronque, 0x00, 81},
        {"reponse a une autre sequence", Defaut::Negatif, 0x00, 81},
        {"pas de carte", Defaut::Aucun, 0xFB, 145},
        {"erreur propre au lecteur", Defaut::Aucun, 20, 1281},
    };
    // The status byte is put back to 0 after each case, so a reader error does not carry into the
    // next fault.
    for (const Cas& k : cas) {
        lecteur_.Prevoir({k.d});
        lecteur_.DefinitStatut(k.S);
        EXPECT_FALSE(Echange(OP_ISO_OUT, 0x00B0, 0, {}, 40, t, st)) << k.nom;
        EXPECT_EQ(st, k.status) << k.nom;
        EXPECT_EQ(t.DATA[5], 0) << k.nom;
        lecteur_.DefinitStatut(0);
    }
}

// 33 and 34 keep their own values, and 0xA2 and 0xE2 share 147, as do 0xA3 and 0xE3 with 148.
// Among the values shown, 18 and 32 give 1281, and any other unlisted byte gives 160.
TEST(StatutsLECAM, OctetsDeStatut) {
    const std::pair<OCTET, std::int32_t> cas[] = {
        {0x00, 0},   {18, 1281},  {32, 1281},  {33, 33},    {34, 34},    {17, 160},
        {35, 160},   {0xA0, 4},   {0xA2, 147}, {0xE2, 147}, {0xA3, 148}, {0xE3, 148},
        {0xF7, 146}, {0xFB, 145}, {0x01, 160}, {0xFF, 160},
    };
    for (auto [s, statut] : cas) EXPECT_EQ(StatutLECAM(s), statut) << int(s);
}

}  // namespace
