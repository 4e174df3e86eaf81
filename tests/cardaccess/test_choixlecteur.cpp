// SPDX-License-Identifier: GPL-3.0-or-later
// The reader choice of a context, without its window: what is offered, the rules that keep
// the choice usable, and the context taking it. Serial ports are a list the test gives (or
// pseudo-terminals), PC/SC readers a scripted service.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cardaccess/choixlecteur.h"
#include "cardaccess/echange.h"
#include "model/catalogue.h"
#include "model/contextes.h"
#include "pcsc/faux_winscard.h"
#include "support/systeme_test.h"
#include "support/terminal_essai.h"

namespace {

using Noms = std::vector<std::string>;

// The fake PC/SC service and port source are installed before the base SetUp and removed after its
// TearDown, so they are in place for its whole lifetime. The lambda captures this and reads ports_
// on every call, so Machine changes the ports seen at once.
class ChoixLecteur : public SystemeTest {
  protected:
    void SetUp() override {
        DefinitAccesWinSCard(&faux_);
        DefinitSourcePorts([this] { return ports_; });
        SystemeTest::SetUp();
    }
    void TearDown() override {
        SystemeTest::TearDown();
        DefinitSourcePorts(nullptr);
        DefinitAccesWinSCard(nullptr);
    }

    // Context 1 as a machine with these ports and PC/SC readers would have it.
    void Machine(const std::string& ports, const Noms& lecteurs) {
        ports_ = ports;
        faux_.lecteurs = lecteurs;
        // Makes the context's PC/SC reader object read the fake service's current readers.
        Contexte(1)->PCSC_LEC->InitReader();
    }

    std::string ports_;
    FauxWinSCard faux_;
};

TEST_F(ChoixLecteur, DecoupageDeLaListeDesPorts) {
    // Splits on commas and drops the empty pieces, so empty input gives no names.
    EXPECT_EQ(DecoupeListeCom(""), Noms{});
    EXPECT_EQ(DecoupeListeCom("ttyS0"), Noms{"ttyS0"});
    EXPECT_EQ(DecoupeListeCom("ttyS0,,ttyUSB0,"), (Noms{"ttyS0", "ttyUSB0"}));
}

TEST_F(ChoixLecteur, Preparation) {
    struct CAS {
        const char* nom;
        std::string ports;
        Noms lecteurs;
        TYP_LEC lecteur;
        std::string port;
        int num;
        // Expected.
        std::int32_t status;
        int item;
        int portChoisi;
        int numChoisi;
    };
    const Noms deux = {"Lecteur A", "Lecteur B"};
    // Ports are matched regardless of case (TTYusb1 gives index 1), and an unknown port falls back
    // to 0. A PC/SC index beyond the list falls back to 0, and no reader gives -1. Neither ports
    // nor readers gives status 149, and PORT_ES becomes "----".
    const CAS cas[] = {
        {"neither port nor reader", "", {}, GCR200, "ttyS0", -1, 149, 0, -1, -1},
        {"no serial port", "", deux, TLP224, "----", -1, 0, ITEM_PCSC, -1, 0},
        {"no PC/SC reader, PC/SC context", "ttyS0", {}, PCSC, "USB ", 1, 0, 0, 0, -1},
        {"no PC/SC reader, serial context", "ttyS0", {}, SCR110, "ttyS0", -1, 0, 4, 0, -1},
        {"port found regardless of case", "ttyS0,ttyUSB1", deux, TLP224, "TTYusb1", -1, 0, 1, 1, 0},
        {"port not in the list", "ttyS0,ttyUSB1", deux, TLP124, "ttyACM3", -1, 0, 2, 0, 0},
        {"PC/SC reader kept", "ttyS0", deux, PCSC, "USB ", 1, 0, ITEM_PCSC, 0, 1},
        {"PC/SC index beyond the list", "ttyS0", deux, PCSC, "USB ", 5, 0, ITEM_PCSC, 0, 0},
        {"CAD2002 on its own item", "ttyS0", deux, CAD2002, "ttyS0", -1, 0, 7, 0, 0},
    };
    for (const CAS& k : cas) {
        SCOPED_TRACE(k.nom);
        Machine(k.ports, k.lecteurs);
        PCONTEXTE_CARTE c = Contexte(1);
        c->LECTEUR = k.lecteur;
        c->PORT_ES = k.port;
        c->PCSC_NUM = k.num;
        CHOIX_LECTEUR choix;
        EXPECT_EQ(PrepareChoixLecteur(1, choix), k.status);
        if (k.status != 0) {
            EXPECT_EQ(c->PORT_ES, "----");
            continue;
        }
        EXPECT_EQ(choix.ITEM, k.item);
        EXPECT_EQ(choix.PORT, k.portChoisi);
        EXPECT_EQ(choix.NUM_PCSC, k.numChoisi);
        EXPECT_EQ(choix.PortsActifs(), !k.ports.empty());
        EXPECT_EQ(choix.PCSCActif(), !k.lecteurs.empty());
        EXPECT_EQ(choix.LECTEURS_PCSC, k.lecteurs);
        // Only "OK" changes the context.
        EXPECT_EQ(c->LECTEUR, k.lecteur);
        EXPECT_EQ(c->PORT_ES, k.port);
    }
}

TEST_F(ChoixLecteur, PortsTriesDansLOrdreNaturel) {
    Machine("ttyUSB0,ttyS10,ttyS2", {});
    Contexte(1)->PORT_ES = "ttyS10";
    CHOIX_LECTEUR choix;
    ASSERT_EQ(PrepareChoixLecteur(1, choix), 0);
    // Natural order compares the numeric suffix as a number, so ttyS2 comes before ttyS10, and
    // ttyS10 is at index 1.
    EXPECT_EQ(choix.PORTS, (Noms{"ttyS2", "ttyS10", "ttyUSB0"}));
    EXPECT_EQ(choix.PORT, 1);
}

TEST_F(ChoixLecteur, ContexteSimuleRefuse) {
    Machine("ttyS0", {"Lecteur A"});
    Contexte(1)->SIMUL = true;
    Contexte(1)->PORT_ES = "ttyS0";
    CHOIX_LECTEUR choix;
    // A simulated context is refused with 152 and keeps its port; an unknown context number gives
    // -1.
    EXPECT_EQ(PrepareChoixLecteur(1, choix), 152);
    EXPECT_EQ(Contexte(1)->PORT_ES, "ttyS0");
    EXPECT_EQ(PrepareChoixLecteur(9, choix), -1);
}

TEST_F(ChoixLecteur, LecteurBrancheApresLeDemarrage) {
    // The readers are changed after Machine without a new InitReader, yet PrepareChoixLecteur sees
    // the late reader: it reads them itself.
    Machine("", {});
    faux_.lecteurs = {"Lecteur tardif"};
    CHOIX_LECTEUR choix;
    ASSERT_EQ(PrepareChoixLecteur(1, choix), 0);
    EXPECT_EQ(choix.LECTEURS_PCSC, Noms{"Lecteur tardif"});
    EXPECT_EQ(choix.ITEM, ITEM_PCSC);
}

TEST_F(ChoixLecteur, SansPortSeulPCSCPeutEtreChoisi) {
    Machine("", {"Lecteur A"});
    CHOIX_LECTEUR choix;
    ASSERT_EQ(PrepareChoixLecteur(1, choix), 0);
    // Without ports a serial item cannot be chosen, so item 1 is turned into ITEM_PCSC. With a
    // port, item 5 is PE112.
    ChoisitItemLecteur(choix, 1);
    EXPECT_EQ(choix.ITEM, ITEM_PCSC);

    Machine("ttyS0", {"Lecteur A"});
    ASSERT_EQ(PrepareChoixLecteur(1, choix), 0);
    ChoisitItemLecteur(choix, 5);
    EXPECT_EQ(choix.LecteurChoisi(), PE112);
}

TEST_F(ChoixLecteur, RafraichirRelitLesLecteurs) {
    Machine("ttyS0", {});
    CHOIX_LECTEUR choix;
    ASSERT_EQ(PrepareChoixLecteur(1, choix), 0);
    EXPECT_FALSE(choix.PCSCActif());
    EXPECT_EQ(choix.ITEM, 0);

    faux_.lecteurs = {"Lecteur A", "Lecteur B"};
    // Once readers appear, the refresh switches to the PC/SC item with reader 0. Once they are
    // gone, it drops back to -1.
    RafraichitPCSC(choix);
    EXPECT_EQ(choix.LECTEURS_PCSC, faux_.lecteurs);
    EXPECT_EQ(choix.ITEM, ITEM_PCSC);
    EXPECT_EQ(choix.NUM_PCSC, 0);

    faux_.lecteurs.clear();
    RafraichitPCSC(choix);
    EXPECT_FALSE(choix.PCSCActif());
    EXPECT_EQ(choix.NUM_PCSC, -1);
}

TEST_F(ChoixLecteur, RafraichirGardeLeLecteurDuContexte) {
    Machine("ttyS0", {"Lecteur A", "Lecteur B"});
    CHOIX_LECTEUR choix;
    ASSERT_EQ(PrepareChoixLecteur(1, choix), 0);
    choix.ITEM = ITEM_PCSC;
    choix.NUM_PCSC = 1;
    // Applying PC/SC index 1 binds the context to "Lecteur B". The refresh below finds that reader
    // again by name.
    ASSERT_TRUE(AppliqueChoixLecteur(choix));

    // A reader plugged in before ours moves it in the list: the context follows it.
    faux_.lecteurs = {"Lecteur 0", "Lecteur A", "Lecteur B"};
    ASSERT_EQ(PrepareChoixLecteur(1, choix), 0);
    RafraichitPCSC(choix);
    PCONTEXTE_CARTE c = Contexte(1);
    EXPECT_EQ(c->PCSC_NUM, 2);
    EXPECT_EQ(c->NOMLECTEUR, "Lecteur B");
    EXPECT_TRUE(c->PCSC_LEC->ReaderOpen());
    TPDU t;
    std::int32_t st = 0;
    EXPECT_TRUE(EchangeCarte(1, OP_MST, 0, 0, 0, 0, t, 0, st));
    EXPECT_EQ(st, 0);

    // Our reader unplugged: the context has none, as when it cannot be opened.
    faux_.lecteurs = {"Lecteur 0"};
    RafraichitPCSC(choix);
    EXPECT_EQ(c->PCSC_NUM, -1);
    EXPECT_EQ(c->NOMLECTEUR, Message(285));
    EXPECT_EQ(c->PORT_ES, "----");
}

TEST_F(ChoixLecteur, OKLieLeContexteAuLecteurChoisi) {
    // Two pseudo-terminals serve as real serial ports, so opening and releasing them can be
    // checked with Pris.
    TerminalEssai a, b;
    ASSERT_FALSE(a.Port().empty());
    Machine(a.Port() + "," + b.Port(), {"Lecteur A", "Lecteur B"});
    PCONTEXTE_CARTE c = Contexte(1);
    CHOIX_LECTEUR choix;

    // A serial reader on the second port.
    ASSERT_EQ(PrepareChoixLecteur(1, choix), 0);
    // Item 9 with port index 1 gives a CCETT reader on the second port, and PCSC_NUM -1.
    ChoisitItemLecteur(choix, 9);
    choix.PORT = 1;
    EXPECT_TRUE(AppliqueChoixLecteur(choix));
    EXPECT_EQ(c->LECTEUR, CCETT);
    EXPECT_EQ(c->PORT_ES, choix.PORTS[1]);
    EXPECT_EQ(c->PCSC_NUM, -1);
    EXPECT_TRUE(TerminalEssai::Pris(choix.PORTS[1]));

    // Then a PC/SC reader: the serial port is let go.
    const std::string port = c->PORT_ES;
    ASSERT_EQ(PrepareChoixLecteur(1, choix), 0);
    ChoisitItemLecteur(choix, ITEM_PCSC);
    choix.NUM_PCSC = 1;
    EXPECT_TRUE(AppliqueChoixLecteur(choix));
    EXPECT_EQ(c->LECTEUR, PCSC);
    EXPECT_EQ(c->PORT_ES, "USB ");
    EXPECT_EQ(c->PCSC_NUM, 1);
    EXPECT_EQ(c->NOMLECTEUR, "Lecteur B");
    EXPECT_FALSE(TerminalEssai::Pris(port));
    TPDU t;
    std::int32_t st = 0;
    ASSERT_TRUE(EchangeCarte(1, OP_MST, 0, 0, 0, 0, t, 0, st));

    // Back to serial: the PC/SC reader and its card are let go.
    ASSERT_EQ(PrepareChoixLecteur(1, choix), 0);
    EXPECT_EQ(choix.ITEM, ITEM_PCSC);
    ChoisitItemLecteur(choix, 1);
    EXPECT_TRUE(AppliqueChoixLecteur(choix));
    EXPECT_EQ(c->LECTEUR, TLP224);
    EXPECT_EQ(c->PORT_ES, choix.PORTS[choix.PORT]);
    EXPECT_FALSE(c->PCSC_LEC->ReaderOpen());
    EXPECT_FALSE(c->PCSC_LEC->ConnectedCard());
}

TEST_F(ChoixLecteur, OKSurUnLecteurQuiNeSOuvrePas) {
    // The port cannot be opened: applying item 0 fails, yet the type GCR200 is still stored and
    // PORT_ES becomes "----". PC/SC with no reader also fails, leaving PCSC_NUM -1.
    Machine("ttyQUIBOabsent", {"Lecteur A"});
    PCONTEXTE_CARTE c = Contexte(1);
    CHOIX_LECTEUR choix;
    ASSERT_EQ(PrepareChoixLecteur(1, choix), 0);
    ChoisitItemLecteur(choix, 0);
    EXPECT_FALSE(AppliqueChoixLecteur(choix));
    EXPECT_EQ(c->LECTEUR, GCR200);
    EXPECT_EQ(c->PORT_ES, "----");

    // PC/SC chosen with no reader selected.
    Machine("ttyQUIBOabsent", {});
    ASSERT_EQ(PrepareChoixLecteur(1, choix), 0);
    ChoisitItemLecteur(choix, ITEM_PCSC);
    EXPECT_FALSE(AppliqueChoixLecteur(choix));
    EXPECT_EQ(c->LECTEUR, PCSC);
    EXPECT_EQ(c->PORT_ES, "----");
    EXPECT_EQ(c->PCSC_NUM, -1);
    EXPECT_EQ(c->NOMLECTEUR, Message(285));
}

TEST_F(ChoixLecteur, CAD2002ResteCAD2002) {
    TerminalEssai a;
    Machine(a.Port(), {});
    Contexte(1)->LECTEUR = CAD2002;
    CHOIX_LECTEUR choix;
    ASSERT_EQ(PrepareChoixLecteur(1, choix), 0);
    // A CAD2002 context prepares to item 7 and keeps its type on OK. Choosing item 7 from a TLP224
    // context gives CAD1002.
    EXPECT_EQ(choix.ITEM, 7);
    EXPECT_TRUE(AppliqueChoixLecteur(choix));
    EXPECT_EQ(Contexte(1)->LECTEUR, CAD2002);

    // The same item chosen from another type is a CAD1002.
    Contexte(1)->LECTEUR = TLP224;
    ASSERT_EQ(PrepareChoixLecteur(1, choix), 0);
    ChoisitItemLecteur(choix, 7);
    EXPECT_TRUE(AppliqueChoixLecteur(choix));
    EXPECT_EQ(Contexte(1)->LECTEUR, CAD1002);
}

}  // namespace
