// SPDX-License-Identifier: GPL-3.0-or-later
// MST, MHT and CARTE as a user types them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "atr/listepublique.h"
#include "atr/puissance.h"
#include "cardaccess/echange.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "model/contextes.h"
#include "support/fixtures.h"
#include "support/systeme_test.h"

namespace {

class Puissance : public SystemeTest {
  protected:
    // A copy of a sample card, so that the exchanges leave the sources alone.
    std::string Echantillon(const std::string& nom) {
        // Copies the bytes of data/samples/<nom> from the source folder into the temporary folder
        // under the same name and returns that copy's path. Exchanges then work on the copy: MHT,
        // for instance, writes a zero at byte 9 of the file.
        d_.EcritOctets(nom, LitOctets(DossierSources() + "data/samples/" + nom));
        return d_.Fichier(nom);
    }
    // Clears the test card function of context 1, which CarteSynchrone installs, so that it does
    // not reach the next test. The program folder is set back to the build folder after the base
    // teardown.
    void TearDown() override {
        DefinitCarteEssai(1, nullptr);
        SystemeTest::TearDown();
        DefinitDossierProgramme(DossierProgrammeBuild());
    }
    // A temporary folder for each test, holding the sample copies and the lists the tests write.
    DossierTemporaire d_;
};

// Whole-line equality, not a substring search; ListePubliqueNommeLaCarteInconnue uses its own
// substring count for pieces of lines.
bool Contient(const std::vector<std::string>& l, const std::string& s) {
    return std::find(l.begin(), l.end(), s) != l.end();
}

TEST_F(Puissance, MiseSousTensionCarteSimuleeISO) {
    const std::string f = Echantillon("ISO7816_4.SIM");
    ASSERT_EQ(Execute("MST FILE='" + f + "'"), 0);
    std::vector<std::string> l = Lignes();
    EXPECT_TRUE(Contient(l, "*-- " + Message(289) + " ISO7816_4" + Message(88))) << l.size();
    EXPECT_TRUE(Contient(l, "*-- " + Message(294) + "3F E9 25 08 01 80 12 02 50 31 D8 82 90 00 "));
    PCONTEXTE_CARTE c = Contexte(1);
    EXPECT_TRUE(c->SIMUL);
    EXPECT_EQ(c->CARTE, ISO78164);
    ASSERT_NE(c->PT_ISO(), nullptr);
    // Byte 0 of OCTET_MST holds the length of the answer to reset. The answer reported above has
    // 14 bytes, from 3F to 00.
    EXPECT_EQ(c->OCTET_MST[0], 14);
    EXPECT_FALSE(c->Emetteur.empty());

    // Select of 3F00 gets 90 00 from the simulated card. The instruction C3 gets 6D 00, the ISO
    // 7816 status for an unsupported instruction.
    EXPECT_EQ(Execute("CMD #00A40000023F00"), 0);
    EXPECT_EQ(c->ME1, 0x90);
    EXPECT_EQ(c->ME2, 0x00);
    EXPECT_EQ(Execute("CMD #00C3000000"), 0);
    EXPECT_EQ(c->ME1, 0x6D);
    EXPECT_EQ(c->ME2, 0x00);

    // After power-off the status bytes keep their last value (ME1 0x90). A further CMD fails with
    // 154 because no card is powered.
    EXPECT_EQ(Execute("MHT"), 0);
    EXPECT_FALSE(c->SIMUL);
    EXPECT_EQ(c->CARTE, XXX);
    EXPECT_EQ(c->ME1, 0x90);
    EXPECT_EQ(LitOctets(f)[9], 0);  // the card is off in its file
    EXPECT_EQ(Execute("CMD #00A40000023F00"), 154);
}

// RESET FICHIER both powers on the sample and types it. Only the SIM sample gets class byte A0;
// the others get 00.
TEST_F(Puissance, ChaqueEchantillonEstType) {
    struct CAS {
        const char* fichier;
        TYP_CARTE type;
        OCTET cla;
    };
    const std::vector<CAS> cas = {
        {"ISO7816_4.SIM", ISO78164, 0x00}, {"EMV.SIM", EMV, 0x00},
        {"IAS_ECC.SIM", IAS, 0x00},        {"SIM.SIM", SIM, 0xA0},
        {"CALYPSO.SIM", CALYPSO, 0x00},
    };
    for (const CAS& c : cas) {
        EXPECT_EQ(Execute("RESET FICHIER = '" + Echantillon(c.fichier) + "'"), 0);
        EXPECT_EQ(Contexte(1)->CARTE, c.type) << c.fichier;
        EXPECT_EQ(Contexte(1)->CLA, c.cla) << c.fichier;
    }
    // Forcing the type gives it its own class byte.
    EXPECT_EQ(Execute("CARTE = EMV"), 0);
    // The English keyword, lower-case type name and trailing blank are accepted. The class byte
    // follows the forced type, 0x94 for CALYPSO, not the sample's.
    EXPECT_EQ(Execute("CARD = calypso "), 0);
    EXPECT_EQ(Contexte(1)->CLA, 0x94);
}

TEST_F(Puissance, ResetAChaud) {
    const std::string f = Echantillon("SIM.SIM");
    EXPECT_EQ(Execute("MST CHAUD FILE='" + f + "'"), 0);
    EXPECT_EQ(Contexte(1)->CARTE, SIM);
    // Status 295 here comes with the port-not-open report line, and the context loses both its
    // simulation and its type.
    EXPECT_EQ(Execute("MST WARM"), 295);  // without FILE the context goes back to its reader
    EXPECT_FALSE(Contexte(1)->SIMUL);
    EXPECT_EQ(Contexte(1)->CARTE, XXX);
    EXPECT_TRUE(Contient(Lignes(), "*-- I/O= " + Message(ST_PORT_NON_OUVERT)));
}

TEST_F(Puissance, Syntaxe) {
    struct CAS {
        const char* ligne;
        std::int32_t statut;
    };
    const std::vector<CAS> cas = {
        {"MST FILE 'a.SIM'", 27},
        {"MST FILE = a.SIM", 38},
        {"MST FICHIER =", 38},
        {"MST FILE='a.SIM' X", 236},
        {"MST WARM 12", 236},
        {"MST 12", 236},
        {"MST CHAUD FOO BAR", 236},
        {"MST FOO", 0},
        {"MST", 0},
        {"MHT X", 236},
        {"OFF", 0},
        {"CARTE X", 236},
        {"CARTE =", 271},
        {"CARTE =   ", 271},
        {"CARTE = FOO", 143},
        {"CARTE = IAS_ECC", 0},
        {"CARD", 0},
    };
    // The chained assignment both sets NOMSIMUL and keeps the value in avant, so that the check
    // below can show that no Analyse call in the table rewrote it.
    const std::string avant = Contexte(1)->NOMSIMUL = "avant.SIM";
    for (const CAS& c : cas) EXPECT_EQ(Analyse(c.ligne), c.statut) << c.ligne;
    // Analysis leaves the context alone.
    EXPECT_EQ(Contexte(1)->NOMSIMUL, avant);
    EXPECT_FALSE(Contexte(1)->SIMUL);
}

TEST_F(Puissance, CommandeCarte) {
    // Without a powered card, forcing M4 is refused with 142, while XXX is accepted.
    EXPECT_EQ(Execute("CARTE = M4"), 142);
    EXPECT_EQ(Execute("CARTE = XXX"), 0);
    // Drains the lines produced so far, so that the next comparison sees only the echo of CARTE
    // and its answer.
    Lignes();
    EXPECT_EQ(Execute("CARTE"), 0);
    EXPECT_EQ(Lignes(), (std::vector<std::string>{"CARTE", "*-- Carte = XXX"}));

    ASSERT_EQ(Execute("MST FILE='" + Echantillon("EMV.SIM") + "'"), 0);
    EXPECT_EQ(Execute("CARTE = m4"), 0);
    PCONTEXTE_M4 m4 = Contexte(1)->PT_M4();
    ASSERT_NE(m4, nullptr);
    m4->MCE = 0x42;
    // Forcing the type the context already has keeps the same M4 record, so both the pointer and
    // the MCE value written above survive.
    EXPECT_EQ(Execute("CARTE = M4"), 0);  // same type: the record is kept
    EXPECT_EQ(Contexte(1)->PT_M4(), m4);
    EXPECT_EQ(m4->MCE, 0x42);
    EXPECT_EQ(Contexte(1)->CLA, 0xBC);
    Lignes();
    EXPECT_EQ(Execute("CARD"), 0);
    EXPECT_EQ(Lignes(), (std::vector<std::string>{"CARD", "*-- Carte = M4"}));
}

TEST_F(Puissance, FichierSimuleIllisible) {
    // Three bytes are not a readable simulation file. MST fails with 295 and message 44, and
    // leaves the file's bytes as they were. An absent file gives message 161 instead.
    d_.EcritOctets("mauvais.SIM", {8, 0, 0});
    EXPECT_EQ(Execute("MST FILE='" + d_.Fichier("mauvais.SIM") + "'"), 295);
    EXPECT_TRUE(Contient(Lignes(), "*-- I/O= " + Message(44)));
    EXPECT_FALSE(Contexte(1)->SIMUL);
    EXPECT_EQ(Contexte(1)->CARTE, XXX);
    EXPECT_EQ(LitOctets(d_.Fichier("mauvais.SIM")), (std::vector<unsigned char>{8, 0, 0}));
    EXPECT_EQ(Execute("MST FILE='" + d_.Fichier("absent.SIM") + "'"), 295);
    EXPECT_TRUE(Contient(Lignes(), "*-- I/O= " + Message(161)));
}

TEST_F(Puissance, ErreurDeLaListeSignaleeSansEchec) {
    const std::string f = Echantillon("ISO7816_4.SIM");
    d_.Ecrit("SmartCardList.txt", "* list\nATR 3F E9\n");
    DefinitDossierUtilisateur(d_.Chemin());
    EXPECT_EQ(Execute("MST FILE='" + f + "'"), 0);
    std::vector<std::string> l = Lignes();
    EXPECT_TRUE(Contient(l, "*-- " + Message(388) + " 27, " + Message(389) + " 2: " + Message(27) +
                                " (" + Message(387) + " SmartCardList.txt)"));
    EXPECT_EQ(Contexte(1)->CARTE, CAM);
    ASSERT_NE(Contexte(1)->PT_CAM(), nullptr);

    // Without the list every card is a CAM card, and nothing is said about it.
    d_.Ecrit("SmartCardList.txt", "");
    std::remove(d_.Fichier("SmartCardList.txt").c_str());
    EXPECT_EQ(Execute("MST FILE='" + f + "'"), 0);
    l = Lignes();
    EXPECT_EQ(Contexte(1)->CARTE, CAM);
    EXPECT_TRUE(Contient(l, "*-- " + Message(289) + " CAM" + Message(88)));
    EXPECT_EQ(std::count_if(l.begin(), l.end(),
                            [](const std::string& s) { return s.find("SmartCardList") != s.npos; }),
              0);
}

TEST_F(Puissance, ListePubliqueNommeLaCarteInconnue) {
    const std::string f = Echantillon("ISO7816_4.SIM");
    DefinitDossierUtilisateur(d_.Chemin());  // no SmartCardList.txt: the card is unknown
    d_.Ecrit("liste.txt",
             "3F E9 25 08 01 80 12 02 50 31 D8 82 90 ..\n\tDemo card\n\tsecond line\n"
             "3F E9 (25)\n\tunread\n");
    // Counts the report lines that contain texte, so each expected piece can be required exactly
    // once.
    auto mention = [](const std::vector<std::string>& l, const std::string& texte) {
        return std::count_if(l.begin(), l.end(),
                             [&](const std::string& s) { return s.find(texte) != s.npos; });
    };
    struct CAS {
        std::string liste;
        std::vector<std::string> attendus;  // pieces of report lines
    };
    const std::vector<CAS> cas = {
        {d_.Fichier("liste.txt"),
         {Message(1320) + " liste.txt", "  Demo card", "  second line", Message(1322) + " 1 ("}},
        {d_.Fichier("absente.txt"), {Message(1321) + " " + d_.Fichier("absente.txt")}},
        {d_.Chemin(), {Message(1321)}},  // a folder
        {"none", {}},
    };
    for (const CAS& c : cas) {
        DefinitListePublique(c.liste);
        ASSERT_EQ(Execute("MST FILE='" + f + "'"), 0);
        const std::vector<std::string> l = Lignes();
        // The list only adds report lines. In every case the type still comes from the missing
        // SmartCardList.txt, which makes it CAM.
        EXPECT_EQ(Contexte(1)->CARTE, CAM) << c.liste;  // the list never types the card
        for (const std::string& a : c.attendus) EXPECT_EQ(mention(l, a), 1) << c.liste << a;
        // Only the readable list's case has more than two expected pieces, so it is the only case
        // where the description may appear.
        EXPECT_EQ(mention(l, "Demo card"), c.attendus.size() > 2 ? 1 : 0) << c.liste;
        if (c.attendus.empty()) {
            // With "none" there is no public list: none of its three messages may appear at all.
            for (int m : {1320, 1321, 1322}) EXPECT_EQ(mention(l, Message(m)), 0);
        }
    }
    // Clears the public list so that no later test reads it.
    DefinitListePublique("");
}

// A reader answering for a synchronous card without an answer to reset.
void CarteSynchrone(int CTX, TPDU& T, std::int32_t& STATUS) {
    // Test reader function: it fills fixed bytes of the TPDU and the status 90 00, and reports
    // success through STATUS and ME1.
    T.DATA[2] = 2;
    T.DATA[5] = 2;
    T.DATA[6] = 0x90;
    T.DATA[7] = 0x00;
    Contexte(CTX)->ME1 = 0x90;
    STATUS = 0;
}

TEST_F(Puissance, CarteSynchrone) {
    // Context 1's exchanges go to CarteSynchrone instead of a reader, so MST needs no port.
    DefinitCarteEssai(1, CarteSynchrone);
    EXPECT_EQ(Execute("MST"), 295);
    EXPECT_TRUE(Contient(Lignes(), "*-- I/O= " + Message(ST_CARTE_SYNCHRONE)));
    // Typed from the list (no entry: CAM), with its record, so that CARTE = can go on.
    EXPECT_EQ(Contexte(1)->CARTE, CAM);
    EXPECT_NE(Contexte(1)->PT_CAM(), nullptr);
    // CARTE = B4B0 works because the CAM record exists. It yields an M4 record, as PT_M4 shows.
    EXPECT_EQ(Execute("CARTE = B4B0"), 0);
    EXPECT_NE(Contexte(1)->PT_M4(), nullptr);
}

}  // namespace
