// SPDX-License-Identifier: GPL-3.0-or-later
// TLP224-family and GCR200 drivers against an emulated reader.
#include <gtest/gtest.h>

#include "cardaccess/pilotes_serie.h"
#include "emulateur_tlp224.h"
#include "lecteur_scripte.h"
#include "lecteur_test.h"
#include "model/configuration.h"

namespace {

class LecteurTLP224 : public LecteurSerie {
  protected:
    void SetUp() override {
        LecteurSerie::SetUp();
        ASSERT_TRUE(Lie(TLP224, lecteur_.Port()));
    }
    EmulateurTLP224 lecteur_;
};

// Command bytes of a received message (without header, LN and LRC).
Octets Corps(const Octets& m) {
    return {m.begin() + 2, m.end() - 1};
}

TEST_F(LecteurTLP224, MiseSousTensionHorsTensionEtCommandes) {
    PCONTEXTE_CARTE c = Contexte(1);
    TPDU t;
    std::int32_t st = -5;
    ASSERT_TRUE(EchangeCarte(1, OP_MST, 0, 0, 0, 0, t, 0, st));
    EXPECT_EQ(st, 0);
    EXPECT_EQ(t.DATA[2], 1);
    // The TLP224 driver puts 0x3F in the second byte of the answer to reset.
    EXPECT_EQ(ATR(t), (Octets{0x3B, 0x3F, 0x00, 0x00, 0x9C, 0x11, 0x01, 0x01, 0x03}));
    // After power-on, LDATA holds the ATR length.
    EXPECT_EQ(t.LDATA, ATR_TEST.size());
    EXPECT_EQ(SW(c), (Octets{0x01, 0x03}));

    // ISO IN with data, ISO IN of a case 1 command (P3 = 0), refusal by the card.
    t = {};
    EXPECT_TRUE(Echange(OP_ISO_IN, 0x00A4, 0x0000, {0x3F, 0x00}, -1, t, st));
    EXPECT_EQ(st, 0);
    EXPECT_EQ(Reponse(t), (Octets{0x90, 0x00}));
    EXPECT_EQ(t.LDATA, 8);
    // A case 1 command goes out with P3 set to 0 and nothing after it, as cmd[2] shows.
    EXPECT_TRUE(Echange(OP_ISO_IN, 0x0044, 0x0000, {}, -1, t, st));
    EXPECT_FALSE(Echange(OP_ISO_IN, 0x0020, 0x0001, {1, 2, 3, 4}, -1, t, st));
    EXPECT_EQ(st, 0);
    EXPECT_EQ(SW(c), (Octets{0x63, 0xC1}));

    // ISO OUT: data, then SW1 SW2.
    t = {};
    EXPECT_TRUE(Echange(OP_ISO_OUT, 0x00B0, 0x0005, {}, 4, t, st));
    EXPECT_EQ(Reponse(t), (Octets{0x05, 0x06, 0x07, 0x08, 0x90, 0x00}));
    EXPECT_EQ(t.LDATA, 12);
    EXPECT_EQ(SW(c), (Octets{0x90, 0x00}));

    EXPECT_TRUE(EchangeCarte(1, OP_MHT, 0, 0, 0, 0, t, 0, st));
    EXPECT_EQ(st, 0);

    const auto cmd = lecteur_.Commandes();
    ASSERT_EQ(cmd.size(), 6u);
    // Power-on is command 0x6E with three argument bytes, so LN is 4. ISO IN uses 0xDA with the
    // full header and the data, which gives LN 8 for two data bytes. ISO OUT uses 0xDB and ends
    // with Le.
    EXPECT_EQ(cmd[0], AvecLrc({0x60, 0x04, 0x6E, 0x01, 0x00, 0x00}));
    EXPECT_EQ(cmd[1], AvecLrc({0x60, 0x08, 0xDA, 0x00, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00}));
    EXPECT_EQ(cmd[2], AvecLrc({0x60, 0x06, 0xDA, 0x00, 0x44, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Corps(cmd[4]), (Octets{0xDB, 0x00, 0xB0, 0x00, 0x05, 0x04}));
    EXPECT_EQ(Corps(cmd[5]), (Octets{0x4D}));
}

TEST_F(LecteurTLP224, Code9SelonLeCasDeLaCommande) {
    struct Cas {
        const char* nom;
        Octets donnees;
        int le;
        Octets attendu;
    };
    // OP_GENERIQUE picks 0xDB only when there is an Le and no data (case 2), and 0xDA otherwise. A
    // le of -1 means no Le, and case 1 sends P3 as 0.
    const Cas cas[] = {
        {"cas 1", {}, -1, {0xDA, 0x00, 0xCA, 0x01, 0x02, 0x00}},
        {"cas 2", {}, 3, {0xDB, 0x00, 0xCA, 0x01, 0x02, 0x03}},
        {"cas 3", {0xAA}, -1, {0xDA, 0x00, 0xCA, 0x01, 0x02, 0x01, 0xAA}},
        // Le after the data is not sent: the caller fetches the data with GET RESPONSE.
        {"cas 4", {0xAA}, 0, {0xDA, 0x00, 0xCA, 0x01, 0x02, 0x01, 0xAA}},
    };
    for (const Cas& k : cas) {
        lecteur_.OublieCommandes();
        TPDU t;
        std::int32_t st = -5;
        EXPECT_TRUE(Echange(OP_GENERIQUE, 0x00CA, 0x0102, k.donnees, k.le, t, st)) << k.nom;
        ASSERT_EQ(lecteur_.Commandes().size(), 1u) << k.nom;
        EXPECT_EQ(Corps(lecteur_.Commandes()[0]), k.attendu) << k.nom;
    }
}

TEST_F(LecteurTLP224, ReprisesSurReponseCorrompueOuNegative) {
    struct Cas {
        const char* nom;
        std::initializer_list<Defaut> defauts;
        std::int32_t status;
        Octets entetes;  // header of each message sent
    };
    // The header of each message shows how the driver reacted to the answer before it. After a
    // corrupt, cut or overlong answer it sends 0xE0 to ask for a repeat. After a negative answer
    // it sends 0x60 and the command anew, so "negatif, corrompu, negatif" gives 60 60 E0. Three
    // failed answers end with 81 and no fourth message.
    const Cas cas[] = {
        {"deux LRC faux puis bon", {Defaut::LrcFaux, Defaut::LrcFaux}, 0, {0x60, 0xE0, 0xE0}},
        {"deux negatifs puis bon", {Defaut::Negatif, Defaut::Negatif}, 0, {0x60, 0x60, 0x60}},
        {"trois negatifs",
         {Defaut::Negatif, Defaut::Negatif, Defaut::Negatif},
         81,
         {0x60, 0x60, 0x60}},
        {"trois LRC faux",
         {Defaut::LrcFaux, Defaut::LrcFaux, Defaut::LrcFaux},
         81,
         {0x60, 0xE0, 0xE0}},
        {"charabia puis bon", {Defaut::Charabia}, 0, {0x60, 0xE0}},
        {"trame tronquee puis bonne", {Defaut::Tronque}, 0, {0x60, 0xE0}},
        {"trop d'octets puis bon", {Defaut::TropLong}, 0, {0x60, 0xE0}},
        {"negatif, corrompu, negatif",
         {Defaut::Negatif, Defaut::Charabia, Defaut::Negatif},
         81,
         {0x60, 0x60, 0xE0}},
        {"trois reponses inutilisables",
         {Defaut::Charabia, Defaut::Tronque, Defaut::TropLong},
         81,
         {0x60, 0xE0, 0xE0}},
    };
    for (const Cas& k : cas) {
        lecteur_.OublieCommandes();
        lecteur_.Prevoir(k.defauts);
        TPDU t;
        std::int32_t st = -5;
        const bool ok = Echange(OP_ISO_OUT, 0x00B0, 0x0010, {}, 2, t, st);
        EXPECT_EQ(st, k.status) << k.nom;
        EXPECT_EQ(ok, k.status == 0) << k.nom;
        const auto cmd = lecteur_.Commandes();
        ASSERT_EQ(cmd.size(), k.entetes.size()) << k.nom;
        for (std::size_t i = 0; i < cmd.size(); ++i) {
            EXPECT_EQ(cmd[i][0], k.entetes[i]) << k.nom << " message " << i;
            // Every attempt carries the same command.
            EXPECT_EQ(Corps(cmd[i]), (Octets{0xDB, 0x00, 0xB0, 0x00, 0x10, 0x02})) << k.nom;
        }
        if (k.status == 0) {
            EXPECT_EQ(Reponse(t), (Octets{0x10, 0x11, 0x90, 0x00})) << k.nom;
        } else {
            // A failed exchange leaves LDATA and DATA[5] at 0.
            EXPECT_EQ(t.LDATA, 0) << k.nom;
            EXPECT_EQ(t.DATA[5], 0) << k.nom;
        }
    }
}

TEST_F(LecteurTLP224, LecteurMuetSansReprise) {
    lecteur_.Prevoir({Defaut::Muet});
    TPDU t;
    std::int32_t st = 0;
    bool ok = true;
    // Silence gives st -1 after a single wait of about three seconds or more, with no second
    // message, unlike the TLP124 driver.
    const double s = Duree([&] { ok = Echange(OP_ISO_IN, 0x00A4, 0, {0x3F, 0x00}, -1, t, st); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(st, -1);
    EXPECT_EQ(lecteur_.Commandes().size(), 1u);
    EXPECT_GE(s, 2.9);
    // Not asked again (one command above); the bound only guards against a hang.
    EXPECT_LT(s, 20.0);
    // The next exchange is not disturbed.
    EXPECT_TRUE(Echange(OP_ISO_IN, 0x00A4, 0, {0x3F, 0x00}, -1, t, st));
}

TEST_F(LecteurTLP224, StatutDuLecteurEtGenreDeCarte) {
    TPDU t;
    std::int32_t st = 0;
    // For the TLP224, 0xFB maps to 145 and leaves LDATA at 0, and 0x13 maps to 81.
    lecteur_.DefinitStatut(0xFB);
    EXPECT_FALSE(Echange(OP_ISO_IN, 0x00A4, 0, {0x3F, 0x00}, -1, t, st));
    EXPECT_EQ(st, 145);
    EXPECT_EQ(t.LDATA, 0);
    lecteur_.DefinitStatut(0x13);
    EXPECT_FALSE(Echange(OP_ISO_OUT, 0x00B0, 0, {}, 2, t, st));
    EXPECT_EQ(st, 81);
    // 0xE7: the card answered with a status word of its own.
    lecteur_.DefinitStatut(0xE7);
    EXPECT_FALSE(Echange(OP_ISO_IN, 0x0020, 0, {1}, -1, t, st));
    EXPECT_EQ(st, 0);
    EXPECT_EQ(SW(Contexte(1)), (Octets{0x63, 0xC1}));

    lecteur_.DefinitStatut(0x00);
    // With status 0, card kind 3 in the power-on answer makes the TLP224 driver fail with 8,
    // whereas the TLP124 driver accepted it.
    lecteur_.genre = 3;
    EXPECT_FALSE(EchangeCarte(1, OP_MST, 0, 0, 0, 0, t, 0, st));
    EXPECT_EQ(st, 8);
    EXPECT_EQ(t.LDATA, 0);
    EXPECT_EQ(t.DATA[5], 0);
}

TEST_F(LecteurTLP224, CommandeTropLonguePourLaTrame) {
    TPDU t;
    std::int32_t st = 0;
    // LN counts the code 0xDA, the five header bytes and the data. 249 data bytes give 255, and
    // 250 would give 256, so that command is refused before anything is sent.
    EXPECT_FALSE(Echange(OP_ISO_IN, 0x00D6, 0, Octets(250, 0x55), -1, t, st));
    EXPECT_EQ(st, ST_COMMANDE_TROP_LONGUE);
    EXPECT_TRUE(lecteur_.Commandes().empty());
    EXPECT_TRUE(Echange(OP_ISO_IN, 0x00D6, 0, Octets(249, 0x55), -1, t, st));
    ASSERT_EQ(lecteur_.Commandes().size(), 1u);
    EXPECT_EQ(lecteur_.Commandes()[0][1], 255);
}

TEST_F(LecteurTLP224, TraceDesTramesEtDesOctetsDeLaCarte) {
    ConfigurationModifiable()->CB_Trace = true;
    TPDU t;
    std::int32_t st = 0;
    // The lines from this first call are dropped; only the lines of the exchange below are
    // compared.
    Lignes();
    ASSERT_TRUE(Echange(OP_ISO_IN, 0x00A4, 0, {0x3F, 0x00}, -1, t, st));
    const auto l = Lignes();
    const std::string port = lecteur_.Port();
    // Card bytes under the context label, frames under the port name.
    const std::vector<std::string> attendu = {
        "*-- CTX1 -> 00 A4 00 00 02 3F 00" + std::string(30, ' ') + "| .....?.",
        "*-- " + port + " -> 36 30 30 38 44 41 30 30  41 34 30 30 30 30 30 32  | 6008DA00A4000002",
        "*-- " + std::string(port.size() + 4, ' ') + "33 46 30 30 32 42 03" + std::string(30, ' ') +
            "| 3F002B.",
        "*-- " + port + " <- 36 30 30 33 30 30 39 30  30 30 46 33 03" + std::string(11, ' ') +
            "| 6003009000F3.",
        "*-- CTX1 <- 90 00" + std::string(45, ' ') + "| ..",
    };
    EXPECT_EQ(l, attendu);
    ConfigurationModifiable()->CB_Trace = false;
}

TEST_F(LecteurTLP224, PortNonOuvert) {
    // With the port closed, power-on fails with 384 and nothing reaches the reader.
    Contexte(1)->ES->Fermer();
    TPDU t;
    std::int32_t st = 0;
    EXPECT_FALSE(EchangeCarte(1, OP_MST, 0, 0, 0, 0, t, 0, st));
    EXPECT_EQ(st, 384);
    EXPECT_TRUE(lecteur_.Commandes().empty());
}

class LecteurGCR200 : public LecteurSerie {
  protected:
    void SetUp() override {
        LecteurSerie::SetUp();
        ASSERT_TRUE(Lie(GCR200, lecteur_.Port()));
    }
    // The GCR200 driver runs against the same TLP224 emulator.
    EmulateurTLP224 lecteur_;
};

TEST_F(LecteurGCR200, MiseSousTensionEnTroisEchanges) {
    TPDU t;
    std::int32_t st = -5;
    // Power-up takes two settings commands, 0x01 and 0x02, before the 0x6E power-on.
    ASSERT_TRUE(EchangeCarte(1, OP_RESET_CHAUD, 0, 0, 0, 0, t, 0, st));
    EXPECT_EQ(ATR(t), ATR_TEST);  // unchanged, unlike the TLP224
    EXPECT_EQ(SW(Contexte(1)), (Octets{0x01, 0x03}));
    const auto cmd = lecteur_.Commandes();
    ASSERT_EQ(cmd.size(), 3u);
    EXPECT_EQ(Corps(cmd[0]), (Octets{0x01, 0x00, 0xC1}));
    EXPECT_EQ(Corps(cmd[1]), (Octets{0x02, 0x02, 0x00}));
    EXPECT_EQ(Corps(cmd[2]), (Octets{0x6E, 0x01, 0x00, 0x00}));

    // A refusal by the first settings command stops the power-up there.
    lecteur_.OublieCommandes();
    // For the GCR200, 0x13 maps to 231, so a refusal of the first settings command stops the
    // power-up after one message.
    lecteur_.DefinitStatut(0x13);
    EXPECT_FALSE(EchangeCarte(1, OP_MST, 0, 0, 0, 0, t, 0, st));
    EXPECT_EQ(st, 231);
    EXPECT_EQ(lecteur_.Commandes().size(), 1u);
    EXPECT_EQ(t.DATA[5], 0);

    lecteur_.DefinitStatut(0x00);
    t = {};
    EXPECT_TRUE(Echange(OP_ISO_OUT, 0x00B0, 0x0001, {}, 3, t, st));
    EXPECT_EQ(Reponse(t), (Octets{0x01, 0x02, 0x03, 0x90, 0x00}));
}

TEST(StatutsTLP, TableDesOctetsDeStatut) {
    struct Cas {
        OCTET S;
        std::int32_t tlp224, gcr200;
    };
    // Both drivers agree on success and on the card-presence bytes. Several bytes that the TLP224
    // maps to 81 get their own GCR200 codes, while 0xE2 and 0xE3 go the other way.
    const Cas cas[] = {
        {0x00, 0, 0},     {0xE7, 0, 0},    {0xA0, 4, 4},     {0xA2, 147, 147}, {0xE2, 147, 81},
        {0xA3, 148, 148}, {0xE3, 148, 81}, {0xF7, 146, 146}, {0xFB, 145, 145}, {0x10, 81, 230},
        {0x1D, 81, 230},  {0xE4, 81, 230}, {0x12, 81, 137},  {0x1A, 81, 137},  {0x13, 81, 231},
        {0x15, 81, 232},  {0xE5, 81, 47},  {0x01, 81, 81},   {0x11, 81, 81},   {0xFF, 81, 81},
        {0xE6, 81, 81},
    };
    for (const Cas& k : cas) {
        EXPECT_EQ(StatutTLP224(k.S), k.tlp224) << int(k.S);
        EXPECT_EQ(StatutGCR200(k.S), k.gcr200) << int(k.S);
    }
}

// The drivers on a scripted line: answers no emulator gives, each followed by silence.
class LecteurTLP224Scripte : public LecteurSerie {
  protected:
    // Points context 1 at the scripted line, with a new I/O object for the given driver type. Each
    // case calls this again, so no case inherits the state of the one before.
    void Branche(TYP_LEC type) {
        PCONTEXTE_CARTE c = Contexte(1);
        c->LECTEUR = type;
        c->PORT_ES = "P";
        c->ES = std::make_unique<TEntreesSorties>();
        c->ES->BrancherLigneEssai(&lecteur_);
    }
    LecteurScripte lecteur_;
};

TEST_F(LecteurTLP224Scripte, ReponseRejeteeEnPartieDecodeePuisSilence) {
    // A corrupt answer is asked again (header 0xE0); the silence that follows ends the
    // power-up with -1 and nothing of the half-decoded answer is read as an answer.
    struct CAS {
        TYP_LEC type;
        std::string reponse;
    };
    const CAS cas[] = {
        {TLP224, "60ZZ\x03"},  // one byte, then characters that are no hexadecimal
        {TLP224, "60\x03"},    // one byte: too short for a message
        {GCR200, "60ZZ\x03"},  // the same on the GCR200's first setting command
    };
    for (const CAS& k : cas) {
        SCOPED_TRACE(k.reponse);
        Branche(k.type);
        lecteur_.recu.clear();
        lecteur_.aEnvoyer = k.reponse;
        TPDU t;
        std::int32_t st = -5;
        EXPECT_FALSE(EchangeCarte(1, OP_MST, 0, 0, 0, 0, t, 0, st));
        EXPECT_EQ(st, -1);
        EXPECT_EQ(t.DATA[5], 0);
        EXPECT_EQ(t.LDATA, 0);
        // recu holds every character the driver wrote. The first ETX ends the first message, so
        // the two characters after it are the header of the second message.
        const std::size_t repetition = lecteur_.recu.find('\x03') + 1;
        EXPECT_EQ(lecteur_.recu.substr(repetition, 2), "E0");
    }
}

}  // namespace
