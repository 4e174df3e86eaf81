// SPDX-License-Identifier: GPL-3.0-or-later
// Stored answers of the simulated ISO card: SELECT, GET RESPONSE, GPO, GET DATA, cyclic files.
#include <gtest/gtest.h>

#include "cardaccess/lecteur.h"
#include "model/configuration.h"
#include "outils_simul.h"
#include "simulation/simulation.h"
#include "support/fixtures.h"

namespace {

using Octets = std::vector<OCTET>;

// Packs the two status bytes into one word with sw1 in the high byte. For example, sw1 0x61 and
// sw2 0x10 give 0x6110, which is the form every expectation below compares.
MOT16 SW(const RETOUR& r) { return static_cast<MOT16>(r.sw1 << 8 | r.sw2); }

// Each test starts from a simulated EMV card in context 1. Its file system is encoded, written as
// an image in a temporary folder and powered on before the test body runs.
class ReponsesStockees : public ::testing::Test {
  protected:
    void SetUp() override {
        *ConfigurationModifiable() = CONFIGURATION{};
        OuvrirContexte(1);
        SYSTEME_FICHIERS sf;
        // Code reference 0x80 starts with 3 tries of 3. GetDataDuDFPuisDeLaCarte relies on this: a
        // wrong VERIFY gives 63C2, and GET DATA 9F17 then reads 02 instead of 03.
        sf.CODES.push_back({0x80, 3, 3, 0, {0x24, 0x12, 0x34}});
        // PARENT holds the index of the parent in sf.OBJETS, so the order of these calls fixes the
        // indices: MF 0, application 1, other application 2, cyclic EF 3. Each returned reference
        // is filled before the next call, because push_back may move the vector's elements.
        auto ajoute = [&](TYPE_OBJET_SF genre, MOT16 fid, MOT16 parent) -> OBJET_SF& {
            OBJET_SF o;
            o.GENRE = genre;
            o.FID = fid;
            o.PARENT = parent;
            sf.OBJETS.push_back(o);
            return sf.OBJETS.back();
        };
        // The MF has no parent, marked by SF_AUCUN; every other object hangs from index 0 or 1.
        ajoute(SF_DF, 0x3F00, SF_AUCUN);
        OBJET_SF& app = ajoute(SF_DF, 0x2000, 0);  // object 1
        app.NOM = {0xA0, 0x00, 0x00, 0x00, 0x03, 0x10, 0x10};
        // FCI is a member initialised when the fixture is built, before SetUp runs, so it already
        // holds its 16 bytes here.
        app.REPONSE_SELECT = FCI;
        // The stored GPO answer is 8 bytes. GetProcessingOptions gets 6108 for it and reads it
        // back with GET RESPONSE.
        app.REPONSE_GPO = {0x80, 0x06, 0x58, 0x00, 0x08, 0x01, 0x01, 0x00};
        OBJET_SF& autre = ajoute(SF_DF, 0x3000, 0);  // object 2: no GPO
        autre.NOM = {0xA0, 0x00, 0x00, 0x00, 0x04};
        OBJET_SF& cyc = ajoute(SF_EF_CYCLIQUE, 0x2010, 1);
        cyc.SFI = 8;
        // A record length of 2 over a 6-byte body gives three records: {1,1}, {2,2} and {3,3}.
        cyc.LG_ENREG = 2;
        cyc.CORPS = {1, 1, 2, 2, 3, 3};
        // Tag 9F36 is stored twice: tied to object 1 it answers 00 2A, and at card level
        // (SF_AUCUN) it answers FF FF. The test reads FF FF before any selection and 00 2A once
        // the application is selected.
        sf.GET_DATA.push_back({1, 0x9F36, {0x9F, 0x36, 0x02, 0x00, 0x2A}});
        sf.GET_DATA.push_back({SF_AUCUN, 0x9F36, {0x9F, 0x36, 0x02, 0xFF, 0xFF}});
        // Tag 9F17 is stored only at card level, yet it is still answered inside the application.
        // Its last byte follows the tries left on the code.
        sf.GET_DATA.push_back({SF_AUCUN, 0x9F17, {0x9F, 0x17, 0x01, 0x03}});
        std::vector<OCTET> zone;
        EncodeSystemeFichiers(sf, zone);
        // ExtensionRelueEtRefuseeQuandAbimee takes the encoded zone to start 16 bytes into this
        // file.
        d_.EcritOctets("emv.SIM", ImageISO(EMV, zone));
        Contexte(1)->SIMUL = true;
        Contexte(1)->NOMSIMUL = d_.Fichier("emv.SIM");
        // Every test relies on this power-on, so a failure shows up here rather than as a wrong
        // status later.
        EXPECT_TRUE(MiseSousTensionSimul(1).ok);
    }
    void TearDown() override { FermerContexte(1); }

    // Sends the raw APDU with the given Lc and Le and expects a transport status of 0. It then
    // drops the last two bytes of reponse, so tests compare data only while the status stays in
    // sw1/sw2; a reponse shorter than 2 bytes is left as it is.
    RETOUR Cmd(Octets apdu, int Lc, int Le) {
        RETOUR r = Envoie(1, OP_GENERIQUE, apdu, Lc, Le);
        EXPECT_EQ(r.status, 0);
        if (r.reponse.size() >= 2) r.reponse.resize(r.reponse.size() - 2);
        return r;
    }
    // SELECTs the 7-byte AID of object 1. Under the default configuration the card answers 6110,
    // with the 16-byte FCI waiting for GET RESPONSE.
    RETOUR SelectionneApp() {
        return Cmd({0x00, 0xA4, 0x04, 0x00, 0x07, 0xA0, 0x00, 0x00, 0x00, 0x03, 0x10, 0x10}, 7,
                   0);
    }

    // The FCI is 0x10 bytes (6F 0E plus its 14 bytes of content), which is why SELECT announces
    // 6110.
    const Octets FCI = {0x6F, 0x0E, 0x84, 0x07, 0xA0, 0x00, 0x00, 0x00, 0x03, 0x10,
                        0x10, 0xA5, 0x03, 0x88, 0x01, 0x01};
    DossierTemporaire d_;
};

TEST_F(ReponsesStockees, SelectDonneLaReponseStockee) {
    // Without Le (a case 4 command sent as case 3) the answer waits for GET RESPONSE.
    RETOUR r = SelectionneApp();
    // The 16 waiting bytes are read in two steps: GET RESPONSE of 6 leaves 10 (0x0A), hence 610A,
    // and GET RESPONSE of 0x0A then takes the rest with 9000.
    EXPECT_EQ(SW(r), 0x6110);
    EXPECT_TRUE(r.reponse.empty());
    r = Cmd({0x00, 0xC0, 0x00, 0x00, 0x06}, 0, 6);
    EXPECT_EQ(SW(r), 0x610A);  // what is left keeps waiting
    EXPECT_EQ(r.reponse, Octets(FCI.begin(), FCI.begin() + 6));
    r = Cmd({0x00, 0xC0, 0x00, 0x00, 0x0A}, 0, 0x0A);
    EXPECT_EQ(SW(r), 0x9000);
    EXPECT_EQ(r.reponse, Octets(FCI.begin() + 6, FCI.end()));
    // Nothing waits any more: GET RESPONSE answers as the plain card did.
    r = Cmd({0x00, 0xC0, 0x00, 0x00, 0x10}, 0, 0x10);
    EXPECT_EQ(SW(r), 0x9000);
    EXPECT_TRUE(r.reponse.empty());

    // With Le sent after the data the answer comes at once; too short a Le gets 6C.
    ConfigurationModifiable()->C_Lecteur7816_3_Full = true;
    r = SelectionneApp();
    EXPECT_EQ(SW(r), 0x9000);
    EXPECT_EQ(r.reponse, FCI);
    r = Cmd({0x00, 0xA4, 0x04, 0x00, 0x07, 0xA0, 0x00, 0x00, 0x00, 0x03, 0x10, 0x10, 0x04}, 7, 4);
    EXPECT_EQ(SW(r), 0x6C10);
    // Setting the flag back to false makes the rest of the test send case 3 again, as it did at
    // the start.
    ConfigurationModifiable()->C_Lecteur7816_3_Full = false;

    // Another command in between drops the waiting answer.
    EXPECT_EQ(SW(SelectionneApp()), 0x6110);
    // A GET CHALLENGE of 8 bytes sits between the SELECT and the GET RESPONSE, so the following
    // GET RESPONSE finds nothing waiting.
    Cmd({0x00, 0x84, 0x00, 0x00, 0x08}, 0, 8);
    r = Cmd({0x00, 0xC0, 0x00, 0x00, 0x10}, 0, 0x10);
    EXPECT_TRUE(r.reponse.empty());

    // EchangeISO follows the 61 by itself: the node holds the whole FCI.
    TPDU t;
    const Octets aid = {0xA0, 0x00, 0x00, 0x00, 0x03, 0x10, 0x10};
    // The AID goes into the TPDU's data buffer at IDX_DONNEES, and Lc 7 is given separately in the
    // EchangeISO call.
    std::copy(aid.begin(), aid.end(), t.DATA.begin() + IDX_DONNEES);
    TAdEnr node = nullptr;
    std::int32_t status = 0;
    ChangerTypeCarte(1, EMV);
    EXPECT_TRUE(EchangeISO(1, 0x00, 0xA4, 0x0400, 7, t, 0, node, status));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Enr, FCI);
}

// The stored GPO answer is only given once the application that holds it is selected. Its data
// must be one tag 83 whose length fits Lc, and P1 must be 0.
TEST_F(ReponsesStockees, GetProcessingOptions) {
    const Octets gpo = {0x80, 0xA8, 0x00, 0x00, 0x02, 0x83, 0x00};
    // Outside an application that has one, GPO is refused.
    EXPECT_EQ(SW(Cmd(gpo, 2, -1)), 0x6985);
    // The other application (P2 0x0C asks for no answer) holds no GPO answer either, so GPO is
    // still refused with 6985.
    Cmd({0x00, 0xA4, 0x04, 0x0C, 0x05, 0xA0, 0x00, 0x00, 0x00, 0x04}, 5, -1);
    EXPECT_EQ(SW(Cmd(gpo, 2, -1)), 0x6985);
    EXPECT_EQ(SW(SelectionneApp()), 0x6110);
    struct CAS {
        const char* nom;
        Octets apdu;
        int lc;
        MOT16 sw;
    };
    // Data without tag 83, or where 83 02 carries one byte, gets 6700, and a nonzero P1 gets 6A86.
    // Both accepted forms answer 6108, with the 8 stored bytes waiting.
    const std::vector<CAS> cas = {
        {"sans 83", {0x80, 0xA8, 0x00, 0x00, 0x02, 0x84, 0x00}, 2, 0x6700},
        {"longueur fausse", {0x80, 0xA8, 0x00, 0x00, 0x03, 0x83, 0x02, 0x01}, 3, 0x6700},
        {"P1 non nul", {0x80, 0xA8, 0x01, 0x00, 0x02, 0x83, 0x00}, 2, 0x6A86},
        {"PDOL vide", gpo, 2, 0x6108},
        {"PDOL rempli", {0x80, 0xA8, 0x00, 0x00, 0x06, 0x83, 0x04, 0x02, 0x50, 0x09, 0x78}, 6,
         0x6108},
    };
    for (const CAS& c : cas) EXPECT_EQ(SW(Cmd(c.apdu, c.lc, -1)), c.sw) << c.nom;
    // The last accepted GPO leaves its answer waiting, so GET RESPONSE of 8 returns it whole with
    // 9000.
    RETOUR r = Cmd({0x00, 0xC0, 0x00, 0x00, 0x08}, 0, 8);
    EXPECT_EQ(SW(r), 0x9000);
    EXPECT_EQ(r.reponse, (Octets{0x80, 0x06, 0x58, 0x00, 0x08, 0x01, 0x01, 0x00}));
}

// The image holds one empty object and no GPO answer anywhere. GPO then gets 6D00 rather than the
// 6985 of the card above, while GET DATA 9F36 still ends with 9000.
TEST_F(ReponsesStockees, GpoInconnuDUneCarteSansReponseGpo) {
    // A card whose file system stores no GPO answer keeps refusing the instruction.
    SYSTEME_FICHIERS sf;
    sf.OBJETS.push_back({});
    std::vector<OCTET> zone;
    EncodeSystemeFichiers(sf, zone);
    d_.EcritOctets("nu.SIM", ImageISO(EMV, zone));
    Contexte(1)->NOMSIMUL = d_.Fichier("nu.SIM");
    // SIMUL is still true from SetUp, so changing NOMSIMUL and powering on again loads the new
    // image.
    MiseSousTensionSimul(1);
    EXPECT_EQ(SW(Cmd({0x80, 0xA8, 0x00, 0x00, 0x02, 0x83, 0x00}, 2, -1)), 0x6D00);
    EXPECT_EQ(SW(Cmd({0x80, 0xCA, 0x9F, 0x36, 0x00}, 0, 0)), 0x9000);
}

TEST_F(ReponsesStockees, GetDataDuDFPuisDeLaCarte) {
    struct CAS {
        const char* nom;
        MOT16 p1p2;
        MOT16 sw;
        Octets donnees;
    };
    // Before any application: the card's own objects.
    RETOUR r = Cmd({0x80, 0xCA, 0x9F, 0x36, 0x00}, 0, 0);
    EXPECT_EQ(r.reponse, (Octets{0x9F, 0x36, 0x02, 0xFF, 0xFF}));
    SelectionneApp();
    // Once the application is selected, its own 9F36 entry wins, 9F17 falls back to the card
    // level, and 9F13, found in neither, gets 6A88 with no data.
    const std::vector<CAS> cas = {
        {"ATC de l'application", 0x9F36, 0x9000, {0x9F, 0x36, 0x02, 0x00, 0x2A}},
        {"compteur PIN", 0x9F17, 0x9000, {0x9F, 0x17, 0x01, 0x03}},
        {"absent", 0x9F13, 0x6A88, {}},
    };
    for (const CAS& c : cas) {
        r = Cmd({0x80, 0xCA, static_cast<OCTET>(c.p1p2 >> 8), static_cast<OCTET>(c.p1p2), 0x00},
                0, 0);
        EXPECT_EQ(SW(r), c.sw) << c.nom;
        EXPECT_EQ(r.reponse, c.donnees) << c.nom;
    }
    // An Le of 3 against the 5-byte 9F36 object gets 6C05, the exact length.
    EXPECT_EQ(SW(Cmd({0x80, 0xCA, 0x9F, 0x36, 0x03}, 0, 3)), 0x6C05);
    // The PIN try counter follows the code.
    EXPECT_EQ(SW(Cmd({0x00, 0x20, 0x00, 0x80, 0x02, 0x99, 0x99}, 2, -1)), 0x63C2);
    r = Cmd({0x80, 0xCA, 0x9F, 0x17, 0x00}, 0, 0);
    EXPECT_EQ(r.reponse, (Octets{0x9F, 0x17, 0x01, 0x02}));
}

TEST_F(ReponsesStockees, FichierCyclique) {
    SelectionneApp();
    // In READ RECORD, P2 0x44 is SFI 8 shifted left by three (0x40) plus 4, so P1 is the record
    // number.
    auto lit = [&](OCTET n) { return Cmd({0x00, 0xB2, n, 0x44, 0x02}, 0, 2).reponse; };
    EXPECT_EQ(lit(1), (Octets{1, 1}));
    EXPECT_EQ(lit(3), (Octets{3, 3}));
    // Writing the "previous" record replaces the oldest, which becomes record 1.
    EXPECT_EQ(SW(Cmd({0x00, 0xDC, 0x00, 0x43, 0x02, 9, 9}, 2, -1)), 0x9000);
    EXPECT_EQ(lit(1), (Octets{9, 9}));
    EXPECT_EQ(lit(2), (Octets{1, 1}));
    EXPECT_EQ(lit(3), (Octets{2, 2}));
    // The control parameters say cyclic.
    ConfigurationModifiable()->C_Lecteur7816_3_Full = true;
    // SELECT of EF 2010 with P2 04 asks for the FCP. Bytes 2 to 6 are the 82 tag with its
    // descriptor, read after the template's own tag and length.
    RETOUR r = Cmd({0x00, 0xA4, 0x02, 0x04, 0x02, 0x20, 0x10, 0x00}, 2, 0);
    ASSERT_GE(r.reponse.size(), 7u);
    EXPECT_EQ(Octets(r.reponse.begin() + 2, r.reponse.begin() + 7),
              (Octets{0x82, 0x05, 0x06, 0x21, 0x00}));
}

TEST_F(ReponsesStockees, ExtensionRelueEtRefuseeQuandAbimee) {
    std::vector<OCTET> fichier = LitOctets(d_.Fichier("emv.SIM"));
    // The first 16 bytes of the image are its header; the encoded zone is what follows.
    std::vector<OCTET> zone(fichier.begin() + 16, fichier.end());
    SYSTEME_FICHIERS sf;
    std::size_t taille = 0;
    ASSERT_TRUE(DecodeSystemeFichiers(zone.data(), zone.size(), sf, taille));
    // Decoding must use up the whole zone, and encoding the result again must give the same bytes.
    EXPECT_EQ(taille, zone.size());
    EXPECT_EQ(sf.OBJETS[1].REPONSE_SELECT, FCI);
    EXPECT_EQ(sf.OBJETS[3].GENRE, SF_EF_CYCLIQUE);
    ASSERT_EQ(sf.GET_DATA.size(), 3u);
    // Entry 1 is the card-level 9F36, in the order the entries were pushed in SetUp.
    EXPECT_EQ(sf.GET_DATA[1].OBJET, SF_AUCUN);
    std::vector<OCTET> encore;
    EncodeSystemeFichiers(sf, encore);
    EXPECT_EQ(encore, zone);
    // A cut extension, an unknown kind of entry, a GPO answer given to an EF.
    const std::size_t debut = static_cast<std::size_t>(
        std::search(zone.begin(), zone.end(), MAGIQUE_SX.begin(), MAGIQUE_SX.end()) -
        zone.begin());
    ASSERT_LT(debut, zone.size());
    // Drops the last byte, which cuts the extension.
    std::vector<OCTET> coupee(zone.begin(), zone.end() - 1);
    std::vector<OCTET> inconnue = zone;
    inconnue[debut + 6] = 9;
    SYSTEME_FICHIERS gpoSurEF = sf;
    // Gives a GPO answer to object 3, the cyclic EF.
    gpoSurEF.OBJETS[3].REPONSE_GPO = {0x80, 0x00};
    std::vector<OCTET> zoneGpoEF;
    EncodeSystemeFichiers(gpoSurEF, zoneGpoEF);
    // Each damaged image must be refused at power-on with ST_SIMUL_ISO_ILLISIBLE, and its file
    // must be left byte for byte as it was written.
    for (const auto& z : {coupee, inconnue, zoneGpoEF}) {
        d_.EcritOctets("abime.SIM", ImageISO(EMV, z));
        Contexte(1)->NOMSIMUL = d_.Fichier("abime.SIM");
        RETOUR r = MiseSousTensionSimul(1);
        EXPECT_EQ(r.status, ST_SIMUL_ISO_ILLISIBLE);
        EXPECT_EQ(LitOctets(d_.Fichier("abime.SIM")), ImageISO(EMV, z));
        // Sets SIMUL back to true before the next image, so each image is powered on the same way.
        Contexte(1)->SIMUL = true;
    }
}

}  // namespace
