// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated ISO card in GSM mode: headers, CHV commands and their status words.
#include <gtest/gtest.h>

#include "cardaccess/lecteur.h"
#include "model/configuration.h"
#include "outils_simul.h"
#include "simulation/simulation.h"
#include "support/fixtures.h"

namespace {

using Octets = std::vector<OCTET>;

// Tests the simulated ISO card in GSM mode, class A0, against an image built in memory. The
// fixture encodes a small GSM tree with three codes, writes it as a SIM image in a temporary
// folder, and powers it up through context 1. Each test then drives it with raw APDUs through
// Envoie or EchangeISO. The tests check the returned status words and the headers read back by GET
// RESPONSE. The code counters and the disabled state live in the image, so a later power-up can
// show what an earlier command changed.
MOT16 SW(const RETOUR& r) { return static_cast<MOT16>(r.sw1 << 8 | r.sw2); }

// Pads a code to the 8 bytes GSM CHV commands take, copying up to 8 characters and stopping at the
// terminating NUL; "1234" gives '1','2','3','4',FF,FF,FF,FF.
Octets Code8(const char* texte) {
    Octets o(8, 0xFF);
    for (std::size_t i = 0; texte[i] != 0 && i < 8; ++i) o[i] = static_cast<OCTET>(texte[i]);
    return o;
}

// Each test gets a fresh configuration, a fresh context 1 and its own image file, so counters
// blocked in one test never reach another.
class CarteGSM : public ::testing::Test {
  protected:
    void SetUp() override {
        *ConfigurationModifiable() = CONFIGURATION{};
        OuvrirContexte(1);
        // Codes 01 and 02 take 4 digits with 3 tries; code 81 has 10 tries and 8 digits, and the
        // tests use it with UNBLOCK CHV, P2 00.
        SYSTEME_FICHIERS sf;
        sf.GSM = true;
        sf.CODES.push_back({0x01, 3, 3, 0, {'1', '2', '3', '4'}});
        sf.CODES.push_back({0x02, 3, 3, 0, {'5', '6', '7', '8'}});
        sf.CODES.push_back({0x81, 10, 10, 0, {'1', '2', '3', '4', '5', '6', '7', '8'}});
        auto ajoute = [&](TYPE_OBJET_SF genre, MOT16 fid, MOT16 parent) -> OBJET_SF& {
            OBJET_SF o;
            o.GENRE = genre;
            o.FID = fid;
            o.PARENT = parent;
            sf.OBJETS.push_back(o);
            return sf.OBJETS.back();
        };
        // PARENT holds an index into OBJETS: 0 is the MF, 2 the DF 7F20, so the object order here
        // fixes the tree.
        ajoute(SF_DF, 0x3F00, SF_AUCUN);
        ajoute(SF_EF_TRANSPARENT, 0x2FE2, 0).CORPS = Octets(10, 0x98);
        ajoute(SF_DF, 0x7F20, 0);  // object 2
        OBJET_SF& imsi = ajoute(SF_EF_TRANSPARENT, 0x6F07, 2);
        imsi.LECTURE = 0x01;
        imsi.MAJ = SF_JAMAIS;
        imsi.CORPS = {0x08, 0x29, 0x80, 0x01, 0x00, 0x00, 0x00, 0x00, 0x10};
        OBJET_SF& plmn = ajoute(SF_EF_TRANSPARENT, 0x6F30, 2);
        // 300 bytes is more than the 253 one answer can carry, so reads need an offset to reach
        // the end.
        for (int i = 0; i < 300; ++i) plmn.CORPS.push_back(static_cast<OCTET>(i));
        // Two 3-byte cyclic records, 00002A then 000014; reading needs code 01, updating and
        // INCREASE need code 02.
        OBJET_SF& acm = ajoute(SF_EF_CYCLIQUE, 0x6F39, 2);
        acm.LECTURE = 0x01;
        acm.MAJ = 0x02;
        acm.LG_ENREG = 3;
        acm.CORPS = {0x00, 0x00, 0x2A, 0x00, 0x00, 0x14};
        OBJET_SF& adn = ajoute(SF_EF_LINEAIRE, 0x6F3A, 2);
        adn.LG_ENREG = 4;
        adn.CORPS = {1, 2, 3, 4, 5, 6, 7, 8};
        std::vector<OCTET> zone;
        EncodeSystemeFichiers(sf, zone);
        d_.EcritOctets("gsm.SIM", ImageISO(SIM, zone));
        // SIMUL and NOMSIMUL must be set before the power-up, which opens the named file.
        Contexte(1)->SIMUL = true;
        Contexte(1)->NOMSIMUL = d_.Fichier("gsm.SIM");
        EXPECT_TRUE(MiseSousTensionSimul(1).ok);
    }
    void TearDown() override { FermerContexte(1); }

    // Strips the two status-word bytes so the result holds only the data; answers shorter than two
    // bytes are left as they are.
    RETOUR Cmd(Octets apdu, int Lc, int Le) {
        RETOUR r = Envoie(1, OP_GENERIQUE, apdu, Lc, Le);
        EXPECT_EQ(r.status, 0);
        if (r.reponse.size() >= 2) r.reponse.resize(r.reponse.size() - 2);
        return r;
    }
    MOT16 Selectionne(MOT16 fid) {
        return SW(Cmd({0xA0, 0xA4, 0x00, 0x00, 0x02, static_cast<OCTET>(fid >> 8),
                       static_cast<OCTET>(fid)},
                      2, -1));
    }
    // A 9F status word carries the header length in SW2, so GET RESPONSE asks for exactly that:
    // 9F17 gives Le 0x17, 23 bytes. Any other status word yields an empty vector.
    Octets Entete(MOT16 fid) {
        MOT16 sw = Selectionne(fid);
        if ((sw >> 8) != 0x9F) return {};
        return Cmd({0xA0, 0xC0, 0x00, 0x00, static_cast<OCTET>(sw & 0xFF)}, 0, sw & 0xFF).reponse;
    }
    MOT16 Code(OCTET ins, OCTET p2, const Octets& donnees) {
        // The Lc byte is the data size; 8 for one Code8 code, 16 for Deux.
        Octets apdu = {0xA0, ins, 0x00, p2, static_cast<OCTET>(donnees.size())};
        apdu.insert(apdu.end(), donnees.begin(), donnees.end());
        return SW(Cmd(apdu, static_cast<int>(donnees.size()), -1));
    }
    // CHANGE and UNBLOCK CHV take two padded codes back to back, 16 bytes in all.
    static Octets Deux(const char* a, const char* b) {
        Octets o = Code8(a);
        Octets s = Code8(b);
        o.insert(o.end(), s.begin(), s.end());
        return o;
    }
    DossierTemporaire d_;
};

TEST_F(CarteGSM, EntetesDeSelection) {
    // The bodies hold 10+9+300+6+8 = 333 bytes, and 0x2000 - 333 = 0x1EB3, bytes 2 and 3 of the MF
    // header below.
    EXPECT_EQ(Selectionne(0x3F00), 0x9F17);
    // MF: 23 bytes; free memory 0x2000 less the 333 bytes held, the codes' states.
    EXPECT_EQ(Entete(0x3F00),
              (Octets{0x00, 0x00, 0x1E, 0xB3, 0x3F, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                      0x0A, 0x03, 0x01, 0x01, 0x03, 0x00, 0x83, 0x8A, 0x83, 0x00, 0x00}));
    // EF: 15 bytes; READ CHV1, UPDATE never, transparent.
    EXPECT_EQ(Entete(0x7F20)[6], 0x02);
    // Bytes 2 and 3 give the body size, 9 here and 6 for the two cyclic records. Byte 13 is the
    // structure, 00 transparent and 03 cyclic, and byte 14 is the record length.
    EXPECT_EQ(Entete(0x6F07), (Octets{0x00, 0x00, 0x00, 0x09, 0x6F, 0x07, 0x04, 0x00, 0x1F, 0xF0,
                                      0x44, 0x01, 0x02, 0x00, 0x00}));
    // Cyclic: INCREASE allowed, its condition that of UPDATE.
    EXPECT_EQ(Entete(0x6F39), (Octets{0x00, 0x00, 0x00, 0x06, 0x6F, 0x39, 0x04, 0x40, 0x12, 0x20,
                                      0x44, 0x01, 0x02, 0x03, 0x03}));
    struct CAS {
        const char* nom;
        Octets apdu;
        int lc, le;
        MOT16 sw;
    };
    // GSM status words replace the ISO ones: a missing FID gives 9404 rather than 6A82, class 00
    // gives 6E00, and GET RESPONSE with no pending header gives 6F00.
    const std::vector<CAS> cas = {
        {"absent", {0xA0, 0xA4, 0x00, 0x00, 0x02, 0x6F, 0x99}, 2, -1, 0x9404},
        {"classe ISO", {0x00, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00}, 2, -1, 0x6E00},
        {"P1 non nul", {0xA0, 0xA4, 0x04, 0x00, 0x02, 0x3F, 0x00}, 2, -1, 0x6B00},
        {"trois octets", {0xA0, 0xA4, 0x00, 0x00, 0x03, 0x3F, 0x00, 0x00}, 3, -1, 0x6702},
        {"GET RESPONSE sans rien", {0xA0, 0xC0, 0x00, 0x00, 0x0F}, 0, 0x0F, 0x6F00},
        {"instruction ISO", {0xA0, 0x84, 0x00, 0x00, 0x08}, 0, 8, 0x6D00},
        {"STATUS", {0xA0, 0xF2, 0x00, 0x00, 0x17}, 0, 0x17, 0x9000},
    };
    for (const CAS& c : cas) EXPECT_EQ(SW(Cmd(c.apdu, c.lc, c.le)), c.sw) << c.nom;
    // GET RESPONSE asking for more than the header gets 67 and the length.
    Selectionne(0x6F07);
    // SW2 0x0F is the 15-byte EF header length.
    EXPECT_EQ(SW(Cmd({0xA0, 0xC0, 0x00, 0x00, 0x20}, 0, 0x20)), 0x670F);
}

TEST_F(CarteGSM, LecturesEtConditionsDAcces) {
    Selectionne(0x7F20);
    // 9400: only a DF is current. 9804: code 01 has not been presented. 9408: a record read on a
    // transparent file.
    EXPECT_EQ(SW(Cmd({0xA0, 0xB0, 0x00, 0x00, 0x09}, 0, 9)), 0x9400);  // no EF yet
    Selectionne(0x6F07);
    EXPECT_EQ(SW(Cmd({0xA0, 0xB0, 0x00, 0x00, 0x09}, 0, 9)), 0x9804);
    EXPECT_EQ(SW(Cmd({0xA0, 0xB2, 0x01, 0x04, 0x09}, 0, 9)), 0x9408);
    Selectionne(0x6F30);
    struct CAS {
        OCTET p1, p2, le;
        MOT16 sw;
        std::size_t n;
    };
    // Offset 0xFD is 253 and the 300-byte body leaves 47 = 0x2F bytes. Le 0x30 overruns by one,
    // and offset 0x012C = 300 is the end itself.
    const std::vector<CAS> cas = {
        {0x00, 0x00, 0xFF, 0x6CFD, 0},  // more than one answer carries
        {0x00, 0x00, 0xFD, 0x9000, 253},
        {0x00, 0xFD, 0x2F, 0x9000, 47},
        {0x00, 0xFD, 0x30, 0x672F, 0},  // past the end: the length left
        {0x01, 0x2C, 0x01, 0x9402, 0},  // offset 300
    };
    for (const CAS& c : cas) {
        RETOUR r = Cmd({0xA0, 0xB0, c.p1, c.p2, c.le}, 0, c.le);
        EXPECT_EQ(SW(r), c.sw);
        EXPECT_EQ(r.reponse.size(), c.n);
    }
    // Records: absolute mode only, exact length, record in range.
    Selectionne(0x6F3A);
    EXPECT_EQ(Cmd({0xA0, 0xB2, 0x02, 0x04, 0x04}, 0, 4).reponse, (Octets{5, 6, 7, 8}));
    // The file has 2 records, so record 3 is out of range. Le 5 is refused with 67 and the 4-byte
    // record length, and P2 02 (next record) with 6B00.
    EXPECT_EQ(SW(Cmd({0xA0, 0xB2, 0x03, 0x04, 0x04}, 0, 4)), 0x9402);
    EXPECT_EQ(SW(Cmd({0xA0, 0xB2, 0x01, 0x04, 0x05}, 0, 5)), 0x6704);
    EXPECT_EQ(SW(Cmd({0xA0, 0xB2, 0x01, 0x02, 0x04}, 0, 4)), 0x6B00);
    EXPECT_EQ(SW(Cmd({0xA0, 0xB0, 0x00, 0x00, 0x01}, 0, 1)), 0x9408);
}

TEST_F(CarteGSM, VerificationCompteurEtBlocage) {
    Selectionne(0x6F07);
    EXPECT_EQ(Code(0x20, 0x01, Code8("0000")), 0x9804);
    // Byte 18 is code 01's state: 0x80 set, low bits the tries left, so a wrong code takes 83 to
    // 82.
    EXPECT_EQ(Entete(0x3F00)[18], 0x82);  // the try count is in the MF header
    EXPECT_EQ(Code(0x20, 0x01, Code8("1234")), 0x9000);
    EXPECT_EQ(Entete(0x3F00)[18], 0x83);
    Selectionne(0x7F20);
    Selectionne(0x6F07);
    RETOUR r = Cmd({0xA0, 0xB0, 0x00, 0x00, 0x09}, 0, 9);
    EXPECT_EQ(SW(r), 0x9000);
    EXPECT_EQ(r.reponse[1], 0x29);
    // Wrong length, unknown code, wrong P2.
    EXPECT_EQ(Code(0x20, 0x01, {'1', '2', '3', '4'}), 0x6708);
    EXPECT_EQ(Code(0x20, 0x03, Code8("1234")), 0x6B00);
    // Three wrong codes block CHV2; its right code is refused then.
    EXPECT_EQ(Code(0x20, 0x02, Code8("0")), 0x9804);
    EXPECT_EQ(Code(0x20, 0x02, Code8("0")), 0x9804);
    // The third wrong try blocks the code: 9840, and byte 20 (code 02's state) falls to 80.
    EXPECT_EQ(Code(0x20, 0x02, Code8("0")), 0x9840);
    EXPECT_EQ(Code(0x20, 0x02, Code8("5678")), 0x9840);
    EXPECT_EQ(Entete(0x3F00)[20], 0x80);
    // CHV2 has no unblock code on this card.
    EXPECT_EQ(Code(0x2C, 0x02, Deux("87654321", "1111")), 0x9802);
    // A power-up forgets CHV1's presentation, not the counters.
    MiseSousTensionSimul(1);
    Selectionne(0x7F20);
    Selectionne(0x6F07);
    EXPECT_EQ(SW(Cmd({0xA0, 0xB0, 0x00, 0x00, 0x09}, 0, 9)), 0x9804);
    EXPECT_EQ(Code(0x20, 0x02, Code8("5678")), 0x9840);
}

TEST_F(CarteGSM, ChangementDeblocageDesactivation) {
    // CHANGE CHV: the old code checked, the new one in force.
    EXPECT_EQ(Code(0x24, 0x01, Deux("9999", "4321")), 0x9804);
    EXPECT_EQ(Code(0x24, 0x01, Deux("1234", "4321")), 0x9000);
    EXPECT_EQ(Code(0x20, 0x01, Code8("1234")), 0x9804);
    EXPECT_EQ(Code(0x20, 0x01, Code8("4321")), 0x9000);
    // Blocked, then unblocked with P2 = 00 for CHV1 and a new code.
    for (int i = 0; i < 3; ++i) Code(0x20, 0x01, Code8("0"));
    EXPECT_EQ(Entete(0x3F00)[18], 0x80);
    // A wrong unblock code costs one of its 10 tries: byte 19 goes from 8A to 89. A right one
    // restores both counters, 83 and 8A, and installs the new code.
    EXPECT_EQ(Code(0x2C, 0x00, Deux("00000000", "2222")), 0x9804);
    EXPECT_EQ(Entete(0x3F00)[19], 0x89);
    EXPECT_EQ(Code(0x2C, 0x01, Deux("12345678", "2222")), 0x6B00);
    EXPECT_EQ(Code(0x2C, 0x00, Deux("12345678", "2222")), 0x9000);
    Octets mf = Entete(0x3F00);
    EXPECT_EQ(mf[18], 0x83);
    EXPECT_EQ(mf[19], 0x8A);
    EXPECT_EQ(Code(0x20, 0x01, Code8("2222")), 0x9000);
    // DISABLE CHV1: shown in the MF header, CHV1 files open, VERIFY contradicts it.
    MiseSousTensionSimul(1);
    // 28 is ENABLE and 26 DISABLE; each answers 9808 when the code is already in that state. While
    // disabled, byte 13 of the MF header has 0x80 set and VERIFY is refused the same way.
    EXPECT_EQ(Code(0x28, 0x01, Code8("2222")), 0x9808);  // enabled already
    EXPECT_EQ(Code(0x26, 0x02, Code8("5678")), 0x6B00);
    EXPECT_EQ(Code(0x26, 0x01, Code8("2222")), 0x9000);
    EXPECT_EQ(Entete(0x3F00)[13], 0x83);
    EXPECT_EQ(Code(0x26, 0x01, Code8("2222")), 0x9808);
    EXPECT_EQ(Code(0x20, 0x01, Code8("2222")), 0x9808);
    Selectionne(0x7F20);
    Selectionne(0x6F07);
    EXPECT_EQ(SW(Cmd({0xA0, 0xB0, 0x00, 0x00, 0x09}, 0, 9)), 0x9000);
    // The disabled state is in the file; ENABLE needs the code again.
    MiseSousTensionSimul(1);
    EXPECT_EQ(Entete(0x3F00)[13], 0x83);
    EXPECT_EQ(Code(0x28, 0x01, Code8("2222")), 0x9000);
    EXPECT_EQ(Entete(0x3F00)[13], 0x03);
}

TEST_F(CarteGSM, FichierCycliqueEtIncrease) {
    Selectionne(0x7F20);
    Selectionne(0x6F39);
    EXPECT_EQ(SW(Cmd({0xA0, 0xB2, 0x01, 0x04, 0x03}, 0, 3)), 0x9804);
    Code(0x20, 0x01, Code8("1234"));
    EXPECT_EQ(Cmd({0xA0, 0xB2, 0x01, 0x04, 0x03}, 0, 3).reponse, (Octets{0x00, 0x00, 0x2A}));
    // UPDATE and INCREASE need CHV2 here.
    EXPECT_EQ(SW(Cmd({0xA0, 0x32, 0x00, 0x00, 0x03, 0x00, 0x00, 0x02}, 3, -1)), 0x9804);
    Code(0x20, 0x02, Code8("5678"));
    // INCREASE adds 000002 to the newest record, 00002A, and stores 00002C as the new record 1.
    // The 9F06 answer holds that value followed by the amount added.
    EXPECT_EQ(SW(Cmd({0xA0, 0x32, 0x00, 0x00, 0x03, 0x00, 0x00, 0x02}, 3, -1)), 0x9F06);
    RETOUR r = Cmd({0xA0, 0xC0, 0x00, 0x00, 0x06}, 0, 6);
    EXPECT_EQ(r.reponse, (Octets{0x00, 0x00, 0x2C, 0x00, 0x00, 0x02}));
    EXPECT_EQ(Cmd({0xA0, 0xB2, 0x02, 0x04, 0x03}, 0, 3).reponse, (Octets{0x00, 0x00, 0x2A}));
    // The oldest record goes: record 2 (0x14) was the last of two.
    EXPECT_EQ(SW(Cmd({0xA0, 0xDC, 0x00, 0x03, 0x03, 0x00, 0x01, 0x00}, 3, -1)), 0x9000);
    EXPECT_EQ(Cmd({0xA0, 0xB2, 0x01, 0x04, 0x03}, 0, 3).reponse, (Octets{0x00, 0x01, 0x00}));
    EXPECT_EQ(Cmd({0xA0, 0xB2, 0x02, 0x04, 0x03}, 0, 3).reponse, (Octets{0x00, 0x00, 0x2C}));
    // Past the largest value the card refuses.
    EXPECT_EQ(SW(Cmd({0xA0, 0x32, 0x00, 0x00, 0x03, 0xFF, 0xFF, 0xFF}, 3, -1)), 0x9850);
}

TEST_F(CarteGSM, EchangeISOSuitLe9FEtLe6C) {
    ChangerTypeCarte(1, SIM);
    TPDU t;
    t.DATA[IDX_DONNEES] = 0x3F;
    t.DATA[IDX_DONNEES + 1] = 0x00;
    TAdEnr node = nullptr;
    std::int32_t status = 0;
    // The data for SELECT sits at IDX_DONNEES. On 9F17 EchangeISO follows with GET RESPONSE, so
    // the node ends up holding the 23-byte MF header.
    EXPECT_TRUE(EchangeISO(1, 0xA0, 0xA4, 0x0000, 2, t, 0, node, status));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Lenr(), 23u);
    Selectionne(0x7F20);
    Selectionne(0x6F30);
    // Le 255: the card asks for 253 and EchangeISO sends it again.
    EXPECT_TRUE(EchangeISO(1, 0xA0, 0xB0, 0x0000, 0, t, 0xFF, node, status));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Lenr(), 253u);
    EXPECT_EQ(node->Enr[252], 252);
}

}  // namespace
