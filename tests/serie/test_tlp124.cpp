// SPDX-License-Identifier: GPL-3.0-or-later
// TLP124/TLU502 driver against an emulated reader.
#include <gtest/gtest.h>

#include "cardaccess/pilotes_serie.h"
#include "lecteur_test.h"

namespace {

// Every line exchanged with the reader, in either direction, ends with ETX.
constexpr OCTET ETX = 0x03;

// Writes each byte as two characters: 0x30 plus its high nibble, then 0x30 plus its low nibble,
// and ends with ETX. Nibbles 10 to 15 therefore become ':' to '?' rather than hexadecimal letters.
// Example: {0x6E} gives '6', '>', ETX.
Octets EnQuartets(const Octets& binaire) {
    Octets l;
    for (OCTET o : binaire) {
        l.push_back(static_cast<OCTET>(0x30 + (o >> 4)));
        l.push_back(static_cast<OCTET>(0x30 + (o & 15)));
    }
    l.push_back(ETX);
    return l;
}

// The reader answers with the command's first bytes, its status byte at index 6, and the
// command's tail: the data and SW1 SW2 then fall where the driver looks for them.
class EmulateurTLP124 : public Emulateur {
  public:
    EmulateurTLP124() {
        Demarre([this](Canal& c) { Boucle(c); });
    }
    ~EmulateurTLP124() override { Arrete(); }
    // Byte 10 of the power-on answer. Setting it to 3 makes the driver report card kind 2 in
    // DATA[2].
    std::atomic<OCTET> genre{0x01};
    // LN of the power-on answer. The answer is cut or padded to lnMST + 2 bytes before its check
    // byte, so 21 keeps the first 23 bytes of the 24-byte buffer, and 20 keeps one byte fewer.
    std::atomic<OCTET> lnMST{21};

  private:
    // Echoes the command without its check byte, puts header 0x60 and the reader status at index
    // 6, then adds what the command code m[6] asks for. 0x6E builds a fresh power-on answer. 0xDA
    // adds the SW for instruction m[14]. 0xDB adds card data for m[16] (P2) and m[17] (Le), then
    // the SW.
    Octets Reponse(const Octets& m) {
        Octets r(m.begin(), m.end() - 1);
        r[0] = 0x60;
        r[6] = Statut();
        switch (m[6]) {
            case 0x6E: {
                r.assign(24, 0x00);
                r[0] = 0x60;
                r[2] = 0x06;
                r[6] = Statut();
                r[7] = 0xC4;  // the reader's coding of TS and T0
                r[8] = 0x65;
                r[10] = genre.load();
                r[11] = static_cast<OCTET>(ATR_TEST.size());
                std::copy(ATR_TEST.begin(), ATR_TEST.end(), r.begin() + 12);
                // ATR_TEST is copied from index 12, so it must end within the lnMST + 2 bytes kept
                // here.
                r.resize(lnMST.load() + 2u, 0x00);
                break;
            }
            case 0xDA: {
                auto [sw1, sw2] = SWCarte(m[14]);
                r.push_back(sw1);
                r.push_back(sw2);
                break;
            }
            case 0xDB: {
                const Octets d = DonneesCarte(m[16], m[17]);
                r.insert(r.end(), d.begin(), d.end());
                auto [sw1, sw2] = SWCarte(m[14]);
                r.push_back(sw1);
                r.push_back(sw2);
                break;
            }
            default:
                break;
        }
        // LN counts every byte after the header and LN itself. For the default power-on answer, 23
        // bytes give an LN of 21.
        r[1] = static_cast<OCTET>(r.size() - 2);
        return AvecLrc(r);
    }

    void Boucle(Canal& c) {
        Octets ligne;
        // Lines shorter than seven characters are dropped without an answer.
        if (!c.LitJusqua(ETX, ligne) || ligne.size() < 7) return;
        Octets m;
        // Turns pairs of characters back into bytes. The bound i + 1 < size leaves out the
        // trailing ETX, because a whole line has odd length. The decoded message, check byte
        // included, is what Note records.
        for (std::size_t i = 0; i + 1 < ligne.size(); i += 2) {
            m.push_back(static_cast<OCTET>((ligne[i] - 0x30) * 16 + (ligne[i + 1] - 0x30)));
        }
        Note(m);
        Octets r = Reponse(m);
        Octets l = EnQuartets(r);
        // Faults change only the answer line. Negatif rebuilds it with header 0xE0 and a matching
        // check byte. Muet sends nothing. Charabia sends characters that are not nibbles. TropLong
        // sends 700 characters with no ETX.
        switch (Suivant()) {
            case Defaut::Aucun:
                break;
            case Defaut::LrcFaux:
                r.back() ^= 0x01;
                l = EnQuartets(r);
                break;
            case Defaut::Negatif:
                r[0] = 0xE0;
                l = EnQuartets(AvecLrc(Octets(r.begin(), r.end() - 1)));
                break;
            case Defaut::Muet:
                return;
            case Defaut::Charabia:
                l = {'0', '6', 'Z', 'Z', ETX};
                break;
            case Defaut::Tronque:
                // Keeps half the characters, rounded down to an even count so that only whole
                // bytes remain. Example: 27 characters give 13, then 12, and ETX is added after
                // them.
                l.resize(l.size() / 2 & ~std::size_t{1});
                l.push_back(ETX);
                break;
            case Defaut::TropLong:
                l.assign(700, '0');
                break;
        }
        c.Ecrit(l);
    }
};

class LecteurTLP124 : public LecteurSerie {
  protected:
    void SetUp() override {
        LecteurSerie::SetUp();
        // Binds the TLU502 driver type to the emulator's port.
        ASSERT_TRUE(Lie(TLU502, lecteur_.Port()));
    }
    EmulateurTLP124 lecteur_;
};

// Command bytes of a message (indexes 2 to LN+1).
Octets Corps(const Octets& m) {
    return {m.begin() + 2, m.end() - 1};
}

TEST_F(LecteurTLP124, OperationsEtMessages) {
    PCONTEXTE_CARTE c = Contexte(1);
    TPDU t;
    std::int32_t st = -5;
    ASSERT_TRUE(EchangeCarte(1, OP_MST, 0, 0, 0, 0, t, 0, st));
    EXPECT_EQ(st, 0);
    EXPECT_EQ(t.DATA[2], 1);
    EXPECT_EQ(ATR(t), (Octets{0x3B, 0xF5, 0x00, 0x00, 0x9C, 0x11, 0x01, 0x01, 0x03}));
    EXPECT_EQ(SW(c), (Octets{0x01, 0x03}));

    // The reader address set here becomes the second command byte of every later message; the
    // power-on message, sent before it, carried 0x43.
    c->ADRLEC = 0x21;
    t = {};
    EXPECT_TRUE(Echange(OP_ISO_IN, 0x00A4, 0x0000, {0x3F, 0x00}, -1, t, st));
    EXPECT_EQ(Reponse(t), (Octets{0x90, 0x00}));
    // A card refusal makes Echange return false but leaves st at 0; only SW(c) shows the 63 C1.
    EXPECT_FALSE(Echange(OP_ISO_IN, 0x0020, 0x0000, {}, -1, t, st));
    EXPECT_EQ(st, 0);
    EXPECT_EQ(SW(c), (Octets{0x63, 0xC1}));
    t = {};
    EXPECT_TRUE(Echange(OP_GENERIQUE, 0x00B2, 0x010C, {}, 3, t, st));
    EXPECT_EQ(Reponse(t), (Octets{0x0C, 0x0D, 0x0E, 0x90, 0x00}));
    EXPECT_TRUE(EchangeCarte(1, OP_MHT, 0, 0, 0, 0, t, 0, st));

    const auto m = lecteur_.Commandes();
    ASSERT_EQ(m.size(), 5u);
    // Byte index 5 of each message is the data count plus 18. It is 20 for two bytes of Lc data,
    // 18 for none, and 21 for an Le of 3.
    EXPECT_EQ(m[0],
              AvecLrc({0x60, 10, 0x06, 0x43, 0x00, 0x15, 0x6E, 0x01, 0x03, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Corps(m[1]), (Octets{0x06, 0x21, 0x00, 20, 0xDA, 0x01, 0x04, 0xFF, 0xFF, 14, 0xFF,
                                   0x00, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00}));
    // m[1][1] is LN, the 18 command bytes that Corps returns.
    EXPECT_EQ(m[1][1], 18);
    EXPECT_EQ(Corps(m[2]), (Octets{0x06, 0x21, 0x00, 18, 0xDA, 0x01, 0x04, 0xFF, 0xFF, 10, 0xFF,
                                   0x00, 0x20, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Corps(m[3]), (Octets{0x06, 0x21, 0x00, 21, 0xDB, 0x01, 0x04, 0xFF, 0xFF, 10, 0xFF,
                                   0x00, 0xB2, 0x01, 0x0C, 0x03}));
    // Power-off is command 0x4D, with no card bytes.
    EXPECT_EQ(Corps(m[4]), (Octets{0x06, 0x21, 0x00, 0x0C, 0x4D, 0x01, 0x03, 0xFF, 0xFF, 0x02}));
}

TEST_F(LecteurTLP124, DonneesAuDelaDeLaTrame) {
    // The command's length byte at index 5 is the data count plus 18: beyond 237 bytes it
    // would wrap, so the command is refused before anything is sent.
    struct CAS {
        OCTET op;
        int n;  // Lc for ISO IN, Le for ISO OUT
        std::int32_t status;
    };
    const CAS cas[] = {
        {OP_ISO_IN, 237, 0},
        {OP_ISO_IN, 238, ST_COMMANDE_TROP_LONGUE},
        {OP_ISO_OUT, 237, 0},
        {OP_ISO_OUT, 238, ST_COMMANDE_TROP_LONGUE},
    };
    for (const CAS& k : cas) {
        SCOPED_TRACE(std::to_string(k.op) + " " + std::to_string(k.n));
        // The emulator's record is cleared for each case, so an empty list proves that nothing was
        // sent.
        lecteur_.OublieCommandes();
        TPDU t;
        std::int32_t st = -5;
        if (k.op == OP_ISO_IN) {
            Echange(OP_ISO_IN, 0x00D6, 0x0000, Octets(k.n, 0x41), -1, t, st);
        } else {
            Echange(OP_ISO_OUT, 0x00B0, 0x0000, {}, k.n, t, st);
        }
        const std::vector<Octets> envoyees = lecteur_.Commandes();
        if (k.status == 0) {
            // Sent (the emulator's echo of so long a command is more than an answer holds).
            EXPECT_NE(st, ST_COMMANDE_TROP_LONGUE);
            ASSERT_FALSE(envoyees.empty());
            // 237 + 18 = 255 still fits the byte, while 238 would give 256.
            EXPECT_EQ(envoyees[0][5], k.n + 18);
        } else {
            EXPECT_EQ(st, k.status);
            EXPECT_TRUE(envoyees.empty());
            EXPECT_EQ(t.DATA[5], 0);
        }
    }
}

TEST_F(LecteurTLP124, MiseSousTensionCarteSynchroneEtReponseMalFormee) {
    TPDU t;
    std::int32_t st = -5;
    // Card kind 3 in the power-on answer is reported as kind 2, whose answer is only 90 00.
    lecteur_.genre = 3;
    ASSERT_TRUE(EchangeCarte(1, OP_MST, 0, 0, 0, 0, t, 0, st));
    EXPECT_EQ(t.DATA[2], 2);
    EXPECT_EQ(ATR(t), (Octets{0x90, 0x00}));

    lecteur_.genre = 1;
    // An LN of 20 makes the power-on answer one byte short. The driver rejects it with 81 and
    // leaves DATA[5] at 0.
    lecteur_.lnMST = 20;
    EXPECT_FALSE(EchangeCarte(1, OP_MST, 0, 0, 0, 0, t, 0, st));
    EXPECT_EQ(st, 81);
    EXPECT_EQ(t.DATA[5], 0);

    lecteur_.lnMST = 21;
    // Status byte 0xFB maps to 145, the same value the status table below gives.
    lecteur_.DefinitStatut(0xFB);
    EXPECT_FALSE(EchangeCarte(1, OP_MST, 0, 0, 0, 0, t, 0, st));
    EXPECT_EQ(st, 145);
}

TEST_F(LecteurTLP124, ReprisesEtRepetitions) {
    struct Cas {
        const char* nom;
        std::initializer_list<Defaut> defauts;
        std::int32_t status;
        Octets entetes;
    };
    const Cas cas[] = {
        {"LRC faux puis negatif puis bon",
         {Defaut::LrcFaux, Defaut::Negatif},
         0,
         {0x60, 0xE0, 0xE0}},
        {"caracteres hors quartets puis bon", {Defaut::Charabia}, 0, {0x60, 0xE0}},
        {"tronque puis bon", {Defaut::Tronque}, 0, {0x60, 0xE0}},
        {"trop long puis bon", {Defaut::TropLong}, 0, {0x60, 0xE0}},
        {"trois LRC faux",
         {Defaut::LrcFaux, Defaut::LrcFaux, Defaut::LrcFaux},
         81,
         {0x60, 0xE0, 0xE0}},
        {"trois charabias",
         {Defaut::Charabia, Defaut::Charabia, Defaut::Charabia},
         81,
         {0x60, 0xE0, 0xE0}},
    };
    // After each unusable answer, including the reader's own negative one, the driver sends the
    // same command again with header 0xE0. Three bad answers end with 81 after three messages.
    for (const Cas& k : cas) {
        lecteur_.OublieCommandes();
        lecteur_.Prevoir(k.defauts);
        TPDU t;
        std::int32_t st = -5;
        Echange(OP_ISO_OUT, 0x00B0, 0x0001, {}, 2, t, st);
        EXPECT_EQ(st, k.status) << k.nom;
        const auto m = lecteur_.Commandes();
        ASSERT_EQ(m.size(), k.entetes.size()) << k.nom;
        for (std::size_t i = 0; i < m.size(); ++i) {
            EXPECT_EQ(m[i][0], k.entetes[i]) << k.nom;
            EXPECT_EQ(Corps(m[i]), Corps(m[0])) << k.nom;
        }
        if (k.status == 0) {
            EXPECT_EQ(Reponse(t), (Octets{0x01, 0x02, 0x90, 0x00})) << k.nom;
        }
    }
}

TEST_F(LecteurTLP124, LecteurMuetUneFoisPuisReponse) {
    // Unlike the TLP224 driver, a silent reader is asked again.
    lecteur_.Prevoir({Defaut::Muet});
    TPDU t;
    std::int32_t st = -5;
    const double s = Duree([&] { Echange(OP_ISO_IN, 0x00A4, 0, {0x3F, 0x00}, -1, t, st); });
    EXPECT_EQ(st, 0);
    // The driver waits about three seconds or more for the silent reader before asking again.
    EXPECT_GE(s, 2.9);
    ASSERT_EQ(lecteur_.Commandes().size(), 2u);
    // The second message starts with 0x60: the command is sent anew, not as a request to repeat.
    EXPECT_EQ(lecteur_.Commandes()[1][0], 0x60);
}

TEST(StatutsTLP124, TableDesOctetsDeStatut) {
    struct Cas {
        OCTET S;
        std::int32_t statut;
    };
    // Bytes 0x01 to 0x09 give 6, 0x12 and 0xA2 both give 147, and bytes outside the table give
    // 160.
    const Cas cas[] = {
        {0x00, 0},   {0x01, 6},   {0x09, 6},   {0x0A, 77},  {0x0F, 77},  {0xA0, 8},
        {0x12, 147}, {0x23, 148}, {0x34, 155}, {0x46, 155}, {0x55, 5},   {0x67, 0},
        {0x71, 160}, {0x1A, 160}, {0xE8, 160}, {0xEF, 160}, {0xA2, 147}, {0xF0, 156},
        {0xF7, 146}, {0xF8, 157}, {0xFB, 145}, {0xF1, 160}, {0xFF, 160},
    };
    // 77 stands for a pending status, which 0x0A to 0x0F leave as it is.
    for (const Cas& k : cas) EXPECT_EQ(StatutTLP124(k.S, 77), k.statut) << int(k.S);
}

}  // namespace
