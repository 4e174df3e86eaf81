// SPDX-License-Identifier: GPL-3.0-or-later
// The PC/SC connector and driver over a scripted PC/SC service: what a real service cannot be
// made to do on demand (many readers, odd answers, a restart between two calls).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cardaccess/echange.h"
#include "cardaccess/lecteur.h"
#include "cardaccess/pilotes.h"
#include "faux_winscard.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "model/contextes.h"
#include "support/systeme_test.h"

namespace {

class ConnecteurPCSC : public SystemeTest {
  protected:
    void SetUp() override {
        for (int i = 0; i < 2; ++i) faux_.lecteurs.push_back("Lecteur " + std::to_string(i));
        DefinitAccesWinSCard(&faux_);
        SystemeTest::SetUp();
    }
    void TearDown() override {
        SystemeTest::TearDown();
        DefinitAccesWinSCard(nullptr);
    }

    // Context ctx on PC/SC reader `num`, as the reader dialog's OK does.
    bool Lie(int ctx, int num) {
        PCONTEXTE_CARTE c = Contexte(ctx);
        c->LECTEUR = PCSC;
        c->PCSC_NUM = num;
        c->PORT_ES = "USB ";
        return OuvrirLecteur(ctx);
    }

    // Reopens context ctx from a configuration naming PC/SC reader `num`.
    void RouvreAvecLecteur(int ctx, TYP_LEC type, int num) {
        FermerContexte(ctx);
        ConfigurationModifiable()->LECTEUR[ctx - 1] = type;
        ConfigurationModifiable()->PCSC_NUM[ctx - 1] = num;
        ConfigurationModifiable()->PORT[ctx - 1] = type == PCSC ? "USB " : "----";
        OuvrirContexte(ctx);
    }

    bool Contient(const std::vector<std::string>& lignes, const std::string& texte) {
        return std::find(lignes.begin(), lignes.end(), texte) != lignes.end();
    }

    FauxWinSCard faux_;
};

TEST_F(ConnecteurPCSC, ReglesDeCreationDuContexte) {
    struct CAS {
        int lecteurs;
        int num;
        TYP_LEC lecteur;
        int numAttendu;
    };
    const CAS cas[] = {
        {2, 1, PCSC, 1},    {2, 3, PCSC, 0},  // beyond the list
        {12, 10, PCSC, 10},                   // the eleventh reader is kept
        {12, 11, PCSC, 0},                    // the twelfth is not
        {0, 0, GCR200, 0},                    // no reader: a serial context
    };
    for (const CAS& c : cas) {
        SCOPED_TRACE(std::to_string(c.lecteurs) + " readers, index " + std::to_string(c.num));
        faux_.lecteurs.clear();
        for (int i = 0; i < c.lecteurs; ++i)
            faux_.lecteurs.push_back("Lecteur " + std::to_string(i));
        RouvreAvecLecteur(1, PCSC, c.num);
        PCONTEXTE_CARTE ctx = Contexte(1);
        EXPECT_EQ(ctx->PCSC_LEC->Lecteurs().size(), std::min<std::size_t>(c.lecteurs, 11));
        EXPECT_EQ(ctx->LECTEUR, c.lecteur);
        EXPECT_EQ(ctx->PCSC_NUM, c.numAttendu);
        if (c.lecteur == PCSC) {
            EXPECT_EQ(ctx->NOMLECTEUR, "Lecteur " + std::to_string(c.numAttendu));
            EXPECT_EQ(ctx->PORT_ES, "USB ");
            EXPECT_TRUE(ctx->PCSC_LEC->ReaderOpen());
        }
    }
    EXPECT_EQ(ListeLecteursPCSC().size(), 0u);
    faux_.lecteurs.assign(12, "");
    for (int i = 0; i < 12; ++i) faux_.lecteurs[i] = "Lecteur " + std::to_string(i);
    EXPECT_EQ(ListeLecteursPCSC().size(), 11u);
}

TEST_F(ConnecteurPCSC, LecteurQuiNePeutEtreOuvert) {
    EXPECT_FALSE(Lie(1, 5));
    EXPECT_EQ(Contexte(1)->NOMLECTEUR, Message(285));
    EXPECT_EQ(Contexte(1)->PCSC_NUM, -1);
    EXPECT_EQ(NomLecteurContexte(*Contexte(1)), Message(285));
    EXPECT_TRUE(Lie(1, 1));
    EXPECT_EQ(NomLecteurContexte(*Contexte(1)), "Lecteur 1");
}

TEST_F(ConnecteurPCSC, AttributsLusOuRepliSurSCardStatus) {
    ASSERT_TRUE(Lie(1, 0));
    // A reader without attributes (as the virtual one): the service's answer to reset, and
    // commands sent with the protocol chosen at connection.
    faux_.attributs = false;
    EXPECT_EQ(Execute("MST"), 0);
    EXPECT_TRUE(Contient(Lignes(), "*-- ATR = 3B 02 14 50 "));
    TPCSCConnector& l = *Contexte(1)->PCSC_LEC;
    EXPECT_EQ(l.AttrCardATR(), std::string("\x3B\x02\x14\x50", 4));
    EXPECT_EQ(l.AttrProtocol(), 0);
    EXPECT_EQ(l.AttrVendorName(), "");
    EXPECT_EQ(l.AttrICCType(), "");
    // The last two bytes of the answer to reset, then the card's answers.
    EXPECT_EQ(Contexte(1)->ME1, 0x14);
    EXPECT_EQ(Contexte(1)->ME2, 0x50);
    EXPECT_EQ(Execute("CMD #00A4000000"), 0);
    EXPECT_EQ(faux_.dernierProtocole, static_cast<unsigned long>(SCARD_PROTOCOL_T1));
    faux_.repond = [](const std::vector<OCTET>&) { return std::vector<OCTET>{0x6A, 0x82}; };
    Execute("CMD #00A4000000");
    EXPECT_EQ(Contexte(1)->ME1, 0x6A);
    EXPECT_EQ(Contexte(1)->ME2, 0x82);

    // A reader that tells its attributes: its protocol chooses how commands are sent.
    faux_.attributs = true;
    faux_.atr = {0x3B, 0x00};
    EXPECT_EQ(Execute("MST"), 0);
    EXPECT_TRUE(Contient(Lignes(), "*-- ATR = 3B 00 "));
    EXPECT_EQ(l.AttrProtocol(), 1);
    EXPECT_EQ(l.AttrICCType(), "ISO7816A");
    EXPECT_EQ(l.AttrVendorName(), "QUIBO");
    Execute("CMD #00A4000000");
    EXPECT_EQ(faux_.dernierProtocole, static_cast<unsigned long>(SCARD_PROTOCOL_T0));

    // An empty answer to reset is refused.
    faux_.atr.clear();
    TPDU T;
    std::int32_t status = 0;
    EXPECT_FALSE(EchangeCarte(1, OP_MST, 0, 0, 0, 0, T, 0, status));
    EXPECT_EQ(status, 383);
}

TEST_F(ConnecteurPCSC, TailleDiteAuDelaDuTamponDAttribut) {
    ASSERT_TRUE(Lie(1, 0));
    faux_.attributs = true;
    // Attributes are read into 127 bytes: a larger size told is a failed reading, never bytes
    // taken from beyond the buffer.
    struct CAS {
        unsigned long attribut, status;  // sizes told
        std::int32_t statusMST;
        std::string atr;
    };
    const CAS cas[] = {
        {128, 0, 0, std::string("\x3B\x02\x14\x50", 4)},  // the service's answer to reset
        {200, 128, 383, ""},
        {127, 0, 0, std::string("\x3B\x02\x14\x50", 4) + std::string(123, '\0')},
    };
    for (const CAS& c : cas) {
        SCOPED_TRACE(std::to_string(c.attribut) + " " + std::to_string(c.status));
        faux_.tailleAttributDite = c.attribut;
        faux_.tailleStatusDite = c.status;
        TPDU T;
        std::int32_t status = -5;
        EchangeCarte(1, OP_MST, 0, 0, 0, 0, T, 0, status);
        EXPECT_EQ(status, c.statusMST);
        const TPCSCConnector& l = *Contexte(1)->PCSC_LEC;
        EXPECT_EQ(l.AttrCardATR(), c.atr);
        if (c.attribut > 127) {
            EXPECT_EQ(l.AttrVendorName(), "");
            EXPECT_EQ(l.AttrProtocol(), 0);
            EXPECT_EQ(l.AttrICCType(), "");
        }
    }
}

TEST_F(ConnecteurPCSC, CommandesTransmisesTellesQueDisposees) {
    ASSERT_TRUE(Lie(1, 0));
    ASSERT_EQ(Execute("MST"), 0);
    struct CAS {
        std::string ligne;
        bool le7816Complet;
        std::vector<OCTET> envoye;
    };
    const CAS cas[] = {
        {"CMD #00A4000000", false, {0x00, 0xA4, 0x00, 0x00}},
        {"CMD #00B0000010, T1", false, {0x00, 0xB0, 0x00, 0x00, 0x10}},
        {"CMD #00A40000023F00", false, {0x00, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00}},
        {"CMD #00A40000023F0000, T1 LC", false, {0x00, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00}},
        {"CMD #00A40000023F0000, T1 LC", true, {0x00, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00, 0x00}},
    };
    for (const CAS& c : cas) {
        ConfigurationModifiable()->C_Lecteur7816_3_Full = c.le7816Complet;
        faux_.commandes.clear();
        EXPECT_EQ(Execute(c.ligne), 0) << c.ligne;
        ASSERT_EQ(faux_.commandes.size(), 1u) << c.ligne;
        EXPECT_EQ(faux_.commandes[0], c.envoye) << c.ligne;
    }
}

TEST_F(ConnecteurPCSC, ReponsesHorsDesLimitesDuTampon) {
    ASSERT_TRUE(Lie(1, 0));
    ASSERT_EQ(Execute("MST"), 0);
    struct CAS {
        std::size_t taille;  // bytes of the card's answer, SW1 SW2 included
        std::int32_t status;
        int compte;  // DATA[5]
        int ldata;
    };
    const CAS cas[] = {
        {0, 212, 0, 0},  // no status word: not an answer
        {1, 212, 0, 0},       {2, 0, 0, 8},
        {258, 0, 255, 264},    // 256 data bytes: the count byte stops at 255
        {1018, 0, 255, 1024},  // the largest answer the record holds from DATA[6]
        {1019, 705, 0, 0},    {1022, 705, 0, 0},
        {1023, 212, 0, 0},  // beyond what the connector takes from the card
    };
    for (const CAS& c : cas) {
        SCOPED_TRACE(c.taille);
        faux_.repond = [&c](const std::vector<OCTET>&) {
            std::vector<OCTET> r(c.taille, 0x41);
            if (c.taille >= 2) {
                r[c.taille - 2] = 0x62;
                r[c.taille - 1] = 0x83;
            }
            return r;
        };
        Contexte(1)->ME1 = 0x12;
        Contexte(1)->ME2 = 0x34;
        TPDU T;
        std::int32_t status = -5;
        EchangeCarte(1, OP_GENERIQUE, 0x00, 0xB0, 0x0000, 0, T, 0, status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(T.DATA[5], c.compte);
        EXPECT_EQ(T.LDATA, c.ldata);
        if (c.status == 0) {
            EXPECT_EQ(Contexte(1)->ME1, 0x62);
            EXPECT_EQ(Contexte(1)->ME2, 0x83);
            EXPECT_EQ(T.DATA[2], 1);
            if (c.taille > 2) {
                EXPECT_EQ(T.DATA[IDX_DONNEES], 0x41);
            }
        } else {
            EXPECT_EQ(Contexte(1)->ME1, 0x12);
            EXPECT_EQ(Contexte(1)->ME2, 0x34);
        }
    }
}

TEST_F(ConnecteurPCSC, CommandeTropCourteOuTropLongueJamaisTransmise) {
    ASSERT_TRUE(Lie(1, 0));
    ASSERT_EQ(Execute("MST"), 0);
    for (MOT16 l : {0, 1, 3}) {
        TPDU T;
        T.DATA[0] = OP_GENERIQUE;
        T.LDATA = l;
        std::int32_t status = 0;
        PilotePCSC(1, T, status);
        EXPECT_EQ(status, 381) << l;
        EXPECT_EQ(T.LDATA, 0);
    }
    TPDU T;
    T.LDATA = 1024;
    EXPECT_FALSE(Contexte(1)->PCSC_LEC->SendReceiveCard(T));
    EXPECT_EQ(Contexte(1)->PCSC_LEC->GetReaderState(), SCARD_E_INSUFFICIENT_BUFFER);
    EXPECT_EQ(faux_.transmissions, 0);
}

TEST_F(ConnecteurPCSC, SansCarteConnectee) {
    ASSERT_TRUE(Lie(1, 0));
    TPDU T;
    std::int32_t status = 0;
    // A command: 158, without a call to the service.
    EXPECT_FALSE(EchangeCarte(1, OP_GENERIQUE, 0x00, 0xA4, 0x0000, 0, T, -1, status));
    EXPECT_EQ(status, 158);
    EXPECT_EQ(faux_.transmissions, 0);
    // A warm reset connects no card.
    EXPECT_FALSE(EchangeCarte(1, OP_RESET_CHAUD, 0, 0, 0, 0, T, 0, status));
    EXPECT_EQ(status, 158);
    EXPECT_EQ(faux_.connexions, 0);
    EXPECT_EQ(faux_.reconnexions, 0);
    // A power-down still answers 90 00.
    Contexte(1)->ME1 = 0x6A;
    EXPECT_TRUE(EchangeCarte(1, OP_MHT, 0, 0, 0, 0, T, 0, status));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Contexte(1)->ME1, 0x90);
    EXPECT_EQ(Contexte(1)->ME2, 0x00);

    // Choosing the reader again drops the card the context had powered.
    EXPECT_EQ(Execute("MST"), 0);
    ASSERT_TRUE(Lie(1, 0));
    Lignes();
    EXPECT_EQ(Execute("CMD #00A4000000"), 295);
    EXPECT_TRUE(Contient(Lignes(), "*-- I/O= " + Message(158)));
}

TEST_F(ConnecteurPCSC, ResetsEtCarteRetiree) {
    ASSERT_TRUE(Lie(1, 0));
    EXPECT_EQ(Execute("MST"), 0);
    EXPECT_EQ(Execute("MST WARM"), 0);
    EXPECT_EQ(faux_.reconnexions, 1);
    EXPECT_EQ(faux_.connexions, 1);
    EXPECT_EQ(Contexte(1)->ME1, 0x14);
    EXPECT_EQ(Contexte(1)->ME2, 0x50);

    faux_.carte = false;
    faux_.erreurTransmit = SCARD_W_REMOVED_CARD;
    Lignes();
    EXPECT_EQ(Execute("CMD #00A4000000"), 295);
    EXPECT_TRUE(Contient(Lignes(), "*-- I/O= " + Message(145)));
    // The warm reset of a card gone: the reconnection and the new connection both fail.
    TPDU T;
    std::int32_t status = 0;
    EXPECT_FALSE(EchangeCarte(1, OP_RESET_CHAUD, 0, 0, 0, 0, T, 0, status));
    EXPECT_EQ(status, 145);
    EXPECT_FALSE(EchangeCarte(1, OP_MST, 0, 0, 0, 0, T, 0, status));
    EXPECT_EQ(status, 145);
}

TEST_F(ConnecteurPCSC, ServiceRedemarreEntreDeuxConnexions) {
    ASSERT_TRUE(Lie(1, 0));
    const int contextes = faux_.contextesOuverts;
    faux_.erreursConnect = {SCARD_E_NO_SERVICE};
    EXPECT_EQ(Execute("MST"), 0);
    EXPECT_EQ(faux_.connexions, 2);
    EXPECT_EQ(faux_.contextesOuverts, contextes);  // the old context was let go
    // A service that stays away is reported.
    faux_.erreursConnect = {SCARD_E_NO_SERVICE, SCARD_E_NO_SERVICE};
    Lignes();
    EXPECT_EQ(Execute("MST"), 295);
    EXPECT_TRUE(Contient(Lignes(), "*-- I/O= " + Message(596)));
}

}  // namespace
