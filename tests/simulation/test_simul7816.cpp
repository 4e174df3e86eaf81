// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>

#include "cardaccess/lecteur.h"
#include "model/configuration.h"
#include "outils_simul.h"
#include "simulation/fichiersimul.h"
#include "simulation/simulation.h"
#include "support/fixtures.h"

namespace {

const std::vector<OCTET> ATR_ISO = {0x3F, 0xE9, 0x25, 0x08, 0x01, 0x80, 0x12,
                                    0x02, 0x50, 0x31, 0xD8, 0x82, 0x90, 0x00};
const std::vector<OCTET> SW_9000 = {0x90, 0x00};

class Simul7816 : public ::testing::Test {
  protected:
    void SetUp() override {
        *ConfigurationModifiable() = CONFIGURATION{};
        for (int c = 1; c <= 2; ++c) OuvrirContexte(c);
    }
    void TearDown() override {
        for (int c = 1; c <= 2; ++c) FermerContexte(c);
    }
    void Simule(int ctx, const std::string& fichier) {
        Contexte(ctx)->SIMUL = true;
        Contexte(ctx)->NOMSIMUL = fichier;
    }
    DossierTemporaire d_;
};

// The card without a file system: the protocol-level behaviour.

TEST_F(Simul7816, CarteSansSystemeDeFichiers) {
    d_.EcritOctets("iso.SIM", ImageISO(ISO78164, {0xDE, 0xAD}));
    Simule(1, d_.Fichier("iso.SIM"));
    RETOUR r = MiseSousTensionSimul(1);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.reponse, ATR_ISO);
    EXPECT_EQ(Contexte(1)->ME1, 0x90);

    struct CAS {
        OCTET op;
        std::vector<OCTET> apdu;
        int lc, le;
        OCTET sw1, sw2;
    };
    const std::vector<CAS> cas = {
        {OP_ISO_IN, {0x00, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00}, 2, -1, 0x90, 0x00},
        {OP_ISO_OUT, {0x00, 0xB0, 0x00, 0x00, 0x10}, 0, 0x10, 0x90, 0x00},
        {OP_GENERIQUE, {0x00, 0xC2, 0x00, 0x00}, 0, -1, 0x90, 0x00},
        {OP_GENERIQUE, {0x00, 0xC0, 0x00, 0x00, 0x00}, 0, 0, 0x90, 0x00},
        {OP_ISO_IN, {0x00, 0xC3, 0x00, 0x00, 0x00}, 0, -1, 0x6D, 0x00},
        {OP_GENERIQUE, {0x80, 0xA8, 0x00, 0x00, 0x02, 0x83, 0x00}, 2, 0, 0x6D, 0x00},
    };
    for (const CAS& c : cas) {
        RETOUR e = Envoie(1, c.op, c.apdu, c.lc, c.le);
        EXPECT_EQ(e.status, 0);
        EXPECT_EQ(e.sw1, c.sw1) << int(c.apdu[1]);
        EXPECT_EQ(e.sw2, c.sw2) << int(c.apdu[1]);
        // No data: the answer is the status word alone.
        EXPECT_EQ(e.reponse, (std::vector<OCTET>{c.sw1, c.sw2}));
        EXPECT_EQ(e.ok, c.sw1 == 0x90);
    }
    // The last status word and the untouched data area are in the file.
    std::vector<unsigned char> f = LitOctets(d_.Fichier("iso.SIM"));
    ASSERT_EQ(f.size(), 18u);
    EXPECT_EQ(f[9], 1);
    EXPECT_EQ(f[12], 0x6D);
    EXPECT_EQ(f[11], 0x00);
    EXPECT_EQ(f[16], 0xDE);
    EXPECT_EQ(f[17], 0xAD);
}

TEST_F(Simul7816, ReponseCompleteDuSimulateur) {
    d_.EcritOctets("iso.SIM", ImageISO(EMV, {}));
    Simule(1, d_.Fichier("iso.SIM"));
    TPDU t;
    t.DATA.fill(0xEE);
    t.DATA[0] = OP_MST;
    std::int32_t status = -2;
    Simuler7816(1, t, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(t.DATA[1], OP_MST);
    EXPECT_EQ(t.DATA[5], 14);
    EXPECT_EQ(t.LDATA, 19);
    EXPECT_EQ(t.DATA[0], 19);
    EXPECT_EQ(t.DATA[19], 0x00);  // SW2, last byte of the ATR
    for (std::size_t i = 20; i < t.DATA.size(); ++i) ASSERT_EQ(t.DATA[i], 0) << i;
    // A warm reset of a powered card answers the same.
    Envoie(1, OP_ISO_IN, {0x00, 0xC3, 0x00, 0x00}, 0, -1);
    RETOUR r = MiseSousTensionSimul(1, true);
    EXPECT_EQ(r.reponse, ATR_ISO);
}

TEST_F(Simul7816, CarteHorsTension) {
    d_.EcritOctets("iso.SIM", ImageISO(SIM, {}, 1));
    Simule(1, d_.Fichier("iso.SIM"));
    TPDU t;
    std::int32_t status = 0;
    EXPECT_TRUE(EchangeCarte(1, OP_MHT, 0, 0, 0, 0, t, 0, status));
    EXPECT_EQ(LitOctets(d_.Fichier("iso.SIM"))[9], 0);
    RETOUR r = Envoie(1, OP_ISO_IN, {0x00, 0xA4, 0x00, 0x00}, 0, -1);
    EXPECT_EQ(r.status, ST_SIMUL_ISO_HORS_TENSION);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.reponse.empty());
    EXPECT_FALSE(Contexte(1)->SIMUL);
    EXPECT_EQ(LitOctets(d_.Fichier("iso.SIM"))[9], 0);
}

TEST_F(Simul7816, ContexteNonSimule) {
    TPDU t;
    t.DATA[0] = OP_MST;
    std::int32_t status = 0;
    Simuler7816(1, t, status);
    EXPECT_EQ(status, -1);
    Simuler7816(7, t, status);
    EXPECT_EQ(status, -1);
    Simule(1, "");
    Simuler7816(1, t, status);
    EXPECT_EQ(status, ST_SIMUL_SANS_FICHIER);
}

// Every refused load leaves the file byte for byte as it was.
TEST_F(Simul7816, FichiersRefusesLaissesIntacts) {
    std::vector<unsigned char> grand = ImageISO(ISO78164, std::vector<OCTET>(100, 1));
    grand[4] = 0x40;  // N = 40000
    grand[5] = 0x9C;
    std::vector<unsigned char> limite = ImageISO(ISO78164, std::vector<OCTET>(32768, 0));
    std::vector<unsigned char> coupe = ImageISO(ISO78164, {1, 2, 3, 4});
    coupe.pop_back();
    std::vector<unsigned char> typeM4 = ImageISO(ISO78164, {});
    typeM4[0] = M4;

    // A file system cut short, and one whose tree loops back on itself.
    SYSTEME_FICHIERS sf;
    sf.OBJETS.push_back({});
    OBJET_SF ef;
    ef.GENRE = SF_EF_TRANSPARENT;
    ef.FID = 0x0001;
    ef.PARENT = 0;
    ef.CORPS = {1, 2, 3};
    sf.OBJETS.push_back(ef);
    std::vector<OCTET> zone;
    EncodeSystemeFichiers(sf, zone);
    std::vector<OCTET> zoneCoupee(zone.begin(), zone.end() - 1);
    std::vector<OCTET> zoneBouclee = zone;
    // The EF is the last object: 28 bytes of header, then its 3 bytes; its parent at +3.
    zoneBouclee[zoneBouclee.size() - 3 - 28 + 3] = 1;  // itself

    const std::vector<std::pair<std::string, std::vector<unsigned char>>> fichiers = {
        {"entete.SIM", {8, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"grand.SIM", grand},
        {"limite.SIM", limite},
        {"coupe.SIM", coupe},
        {"m4.SIM", typeM4},
        {"sf_coupe.SIM", ImageISO(ISO78164, zoneCoupee)},
        {"sf_boucle.SIM", ImageISO(ISO78164, zoneBouclee)},
    };
    for (const auto& [nom, octets] : fichiers) {
        d_.EcritOctets(nom, octets);
        Simule(1, d_.Fichier(nom));
        TPDU t;
        t.DATA[0] = OP_MST;
        std::int32_t status = 0;
        Simuler7816(1, t, status);
        EXPECT_EQ(status, ST_SIMUL_ISO_ILLISIBLE) << nom;
        EXPECT_EQ(LitOctets(d_.Fichier(nom)), octets) << nom;
    }
    // The same file system whole is accepted.
    d_.EcritOctets("sf.SIM", ImageISO(ISO78164, zone));
    Simule(1, d_.Fichier("sf.SIM"));
    EXPECT_TRUE(MiseSousTensionSimul(1).ok);
    // Only the image and the file itself are in the folder: no temporary file is left.
    std::size_t n = 0;
    for (auto& e : std::filesystem::directory_iterator(d_.Chemin())) {
        (void)e;
        ++n;
    }
    EXPECT_EQ(n, fichiers.size() + 1);
}

// The card with a file system.

class CarteSF : public Simul7816 {
  protected:
    void SetUp() override {
        Simul7816::SetUp();
        SYSTEME_FICHIERS sf;
        sf.CODES.push_back({0x01, 3, 3, 0, {'1', '2', '3', '4'}});
        auto ajoute = [&](TYPE_OBJET_SF genre, MOT16 fid, MOT16 parent) -> OBJET_SF& {
            OBJET_SF o;
            o.GENRE = genre;
            o.FID = fid;
            o.PARENT = parent;
            sf.OBJETS.push_back(o);
            return sf.OBJETS.back();
        };
        ajoute(SF_DF, 0x3F00, SF_AUCUN);
        ajoute(SF_EF_TRANSPARENT, 0x2F02, 0).CORPS = {0xA0, 0xA1, 0xA2};
        OBJET_SF& df = ajoute(SF_DF, 0x5000, 0);  // object 2
        df.NOM = {0xD2, 0x50, 0x00, 0x00, 0x51};
        OBJET_SF& bin = ajoute(SF_EF_TRANSPARENT, 0x5001, 2);
        bin.SFI = 1;
        bin.MAJ = 0x01;
        for (int i = 0; i < 300; ++i) bin.CORPS.push_back(static_cast<OCTET>(i));
        OBJET_SF& rec = ajoute(SF_EF_LINEAIRE, 0x5002, 2);
        rec.SFI = 2;
        rec.LG_ENREG = 4;
        rec.CORPS = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
        OBJET_SF& secret = ajoute(SF_EF_TRANSPARENT, 0x5003, 2);
        secret.LECTURE = 0x01;
        secret.CORPS = {0x53, 0x45, 0x43};
        std::vector<OCTET> zone;
        EncodeSystemeFichiers(sf, zone);
        zone.push_back(0x77);  // bytes after the file system are carried along
        d_.EcritOctets("sf.SIM", ImageISO(IAS, zone));
        Simule(1, d_.Fichier("sf.SIM"));
        Simule(2, d_.Fichier("sf.SIM"));
        EXPECT_TRUE(MiseSousTensionSimul(1).ok);
    }
    // A command through EchangeCarte, OP 9; the answer's data without the status word.
    RETOUR Cmd(std::vector<OCTET> apdu, int Lc, int Le, int ctx = 1) {
        RETOUR r = Envoie(ctx, OP_GENERIQUE, apdu, Lc, Le);
        EXPECT_EQ(r.status, 0);
        if (r.reponse.size() >= 2) r.reponse.resize(r.reponse.size() - 2);
        return r;
    }
    static MOT16 SW(const RETOUR& r) { return static_cast<MOT16>(r.sw1 << 8 | r.sw2); }
};

TEST_F(CarteSF, Selection) {
    ConfigurationModifiable()->C_Lecteur7816_3_Full = true;
    struct CAS {
        const char* nom;
        std::vector<OCTET> apdu;
        int lc, le;
        MOT16 sw;
    };
    const std::vector<CAS> cas = {
        {"MF par FID", {0x00, 0xA4, 0x00, 0x0C, 0x02, 0x3F, 0x00}, 2, -1, 0x9000},
        {"DF par FID", {0x00, 0xA4, 0x00, 0x0C, 0x02, 0x50, 0x00}, 2, -1, 0x9000},
        {"EF du DF", {0x00, 0xA4, 0x02, 0x0C, 0x02, 0x50, 0x02}, 2, -1, 0x9000},
        {"EF absent", {0x00, 0xA4, 0x00, 0x0C, 0x02, 0x6F, 0x07}, 2, -1, 0x6A82},
        {"EF du MF vu du DF", {0x00, 0xA4, 0x00, 0x0C, 0x02, 0x2F, 0x02}, 2, -1, 0x9000},
        {"par nom partiel", {0x00, 0xA4, 0x04, 0x0C, 0x03, 0xD2, 0x50, 0x00}, 3, -1, 0x9000},
        {"nom inconnu", {0x00, 0xA4, 0x04, 0x0C, 0x02, 0xA0, 0x00}, 2, -1, 0x6A82},
        {"chemin depuis le MF",
         {0x00, 0xA4, 0x08, 0x0C, 0x04, 0x50, 0x00, 0x50, 0x01},
         4,
         -1,
         0x9000},
        {"chemin impair", {0x00, 0xA4, 0x08, 0x0C, 0x03, 0x50, 0x00, 0x50}, 3, -1, 0x6700},
        {"P1 inconnu", {0x00, 0xA4, 0x07, 0x0C}, 0, -1, 0x6A86},
        {"FID de 3 octets", {0x00, 0xA4, 0x00, 0x0C, 0x03, 0x3F, 0x00, 0x00}, 3, -1, 0x6700},
    };
    for (const CAS& c : cas) {
        RETOUR r = Cmd(c.apdu, c.lc, c.le);
        EXPECT_EQ(SW(r), c.sw) << c.nom;
        EXPECT_TRUE(r.reponse.empty()) << c.nom;
    }
    // With Le the card gives the file's control parameters.
    RETOUR r = Cmd({0x00, 0xA4, 0x04, 0x04, 0x05, 0xD2, 0x50, 0x00, 0x00, 0x51}, 5, 0);
    EXPECT_EQ(SW(r), 0x9000);
    EXPECT_EQ(r.reponse, (std::vector<OCTET>{0x62, 0x0E, 0x82, 0x01, 0x38, 0x83, 0x02, 0x50, 0x00,
                                             0x84, 0x05, 0xD2, 0x50, 0x00, 0x00, 0x51}));
    r = Cmd({0x00, 0xA4, 0x00, 0x00, 0x02, 0x50, 0x02}, 2, 4);
    EXPECT_EQ(SW(r), 0x6C14);  // the FCI template is 20 bytes long
    // Record EF of SFI 2: record layout, FID, size, and the SFI in bits 8 to 4 of tag 88.
    r = Cmd({0x00, 0xA4, 0x00, 0x00, 0x02, 0x50, 0x02}, 2, 0x14);
    EXPECT_EQ(SW(r), 0x9000);
    EXPECT_EQ(r.reponse, (std::vector<OCTET>{0x6F, 0x12, 0x82, 0x05, 0x02, 0x21, 0x00, 0x04, 0x03,
                                             0x83, 0x02, 0x50, 0x02, 0x80, 0x02, 0x00, 0x0C,
                                             0x88, 0x01, 0x10}));
    // Without the Le-after-data preference a case 4 command reaches the card as case 3.
    ConfigurationModifiable()->C_Lecteur7816_3_Full = false;
    r = Cmd({0x00, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00}, 2, 0);
    EXPECT_EQ(SW(r), 0x9000);
    EXPECT_TRUE(r.reponse.empty());
}

TEST_F(CarteSF, LectureBinaire) {
    RETOUR r = Cmd({0x00, 0xB0, 0x00, 0x00, 0x02}, 0, 2);
    EXPECT_EQ(SW(r), 0x6986);                       // no current EF yet
    r = Cmd({0x00, 0xB0, 0x81, 0x02, 0x03}, 0, 3);  // SFI 1 of the MF: none
    EXPECT_EQ(SW(r), 0x6A82);
    Cmd({0x00, 0xA4, 0x00, 0x0C, 0x02, 0x50, 0x00}, 2, -1);
    struct CAS {
        std::vector<OCTET> apdu;
        int le;
        MOT16 sw;
        std::vector<OCTET> donnees;
    };
    const std::vector<CAS> cas = {
        {{0x00, 0xB0, 0x81, 0x02, 0x03}, 3, 0x9000, {2, 3, 4}},  // by SFI
        {{0x00, 0xB0, 0x01, 0x2A, 0x02}, 2, 0x9000, {42, 43}},   // offset 298
        {{0x00, 0xB0, 0x01, 0x2A, 0x05}, 5, 0x6282, {42, 43}},
        {{0x00, 0xB0, 0x01, 0x2D, 0x01}, 1, 0x6B00, {}},
    };
    for (const CAS& c : cas) {
        RETOUR e = Cmd(c.apdu, 0, c.le);
        EXPECT_EQ(SW(e), c.sw);
        EXPECT_EQ(e.reponse, c.donnees);
    }
    // Le 0 reads what one answer can carry.
    r = Cmd({0x00, 0xB0, 0x00, 0x00, 0x00}, 0, 0);
    EXPECT_EQ(SW(r), 0x9000);
    EXPECT_EQ(r.reponse.size(), 253u);
    // The ISO OUT of CMD with a variable reads the same way.
    r = Envoie(1, OP_ISO_OUT, {0x00, 0xB0, 0x00, 0x01, 0x02}, 0, 2);
    EXPECT_EQ(r.reponse, (std::vector<OCTET>{1, 2, 0x90, 0x00}));
    // A record EF is not read as binary.
    Cmd({0x00, 0xA4, 0x00, 0x0C, 0x02, 0x50, 0x02}, 2, -1);
    EXPECT_EQ(SW(Cmd({0x00, 0xB0, 0x00, 0x00, 0x01}, 0, 1)), 0x6981);
}

TEST_F(CarteSF, LectureEnregistrement) {
    Cmd({0x00, 0xA4, 0x00, 0x0C, 0x02, 0x50, 0x00}, 2, -1);
    struct CAS {
        std::vector<OCTET> apdu;
        int le;
        MOT16 sw;
        std::vector<OCTET> donnees;
    };
    const std::vector<CAS> cas = {
        {{0x00, 0xB2, 0x02, 0x14, 0x04}, 4, 0x9000, {2, 2, 2, 2}},  // SFI 2, record 2
        {{0x00, 0xB2, 0x03, 0x04, 0x00}, 0, 0x9000, {3, 3, 3, 3}},  // current EF, Le 0
        {{0x00, 0xB2, 0x01, 0x04, 0x10}, 0x10, 0x6C04, {}},
        {{0x00, 0xB2, 0x04, 0x04, 0x04}, 4, 0x6A83, {}},
        {{0x00, 0xB2, 0x01, 0x02, 0x04}, 4, 0x6A86, {}},
        {{0x00, 0xB2, 0x01, 0x0C, 0x04}, 4, 0x6981, {}},  // SFI 1 is transparent
    };
    for (const CAS& c : cas) {
        RETOUR e = Cmd(c.apdu, 0, c.le);
        EXPECT_EQ(SW(e), c.sw);
        EXPECT_EQ(e.reponse, c.donnees);
    }
}

TEST_F(CarteSF, CodeSecretEtCompteur) {
    Cmd({0x00, 0xA4, 0x00, 0x0C, 0x02, 0x50, 0x00}, 2, -1);
    const std::vector<OCTET> lire = {0x00, 0xA4, 0x02, 0x0C, 0x02, 0x50, 0x03};
    Cmd(lire, 2, -1);
    EXPECT_EQ(SW(Cmd({0x00, 0xB0, 0x00, 0x00, 0x03}, 0, 3)), 0x6982);
    const std::vector<OCTET> faux = {0x00, 0x20, 0x00, 0x01, 0x04, '0', '0', '0', '0'};
    const std::vector<OCTET> bon = {0x00, 0x20, 0x00, 0x01, 0x04, '1', '2', '3', '4'};
    EXPECT_EQ(SW(Cmd({0x00, 0x20, 0x00, 0x01}, 0, -1)), 0x63C3);
    EXPECT_EQ(SW(Cmd(faux, 4, -1)), 0x63C2);
    EXPECT_EQ(SW(Cmd(faux, 4, -1)), 0x63C1);
    // A good code restores the tries and opens the file; padding with FF is accepted.
    EXPECT_EQ(
        SW(Cmd({0x00, 0x20, 0x00, 0x01, 0x08, '1', '2', '3', '4', 0xFF, 0xFF, 0xFF, 0xFF}, 8, -1)),
        0x9000);
    EXPECT_EQ(SW(Cmd({0x00, 0x20, 0x00, 0x01}, 0, -1)), 0x9000);
    RETOUR r = Cmd({0x00, 0xB0, 0x00, 0x00, 0x03}, 0, 3);
    EXPECT_EQ(SW(r), 0x9000);
    EXPECT_EQ(r.reponse, (std::vector<OCTET>{0x53, 0x45, 0x43}));
    // A power-up forgets the presentation.
    MiseSousTensionSimul(1);
    Cmd({0x00, 0xA4, 0x08, 0x0C, 0x04, 0x50, 0x00, 0x50, 0x03}, 4, -1);
    EXPECT_EQ(SW(Cmd({0x00, 0xB0, 0x00, 0x00, 0x03}, 0, 3)), 0x6982);
    // Three wrong codes block it, even for the right code afterwards.
    EXPECT_EQ(SW(Cmd(faux, 4, -1)), 0x63C2);
    EXPECT_EQ(SW(Cmd(faux, 4, -1)), 0x63C1);
    EXPECT_EQ(SW(Cmd(faux, 4, -1)), 0x63C0);
    EXPECT_EQ(SW(Cmd(bon, 4, -1)), 0x6983);
    EXPECT_EQ(SW(Cmd({0x00, 0x20, 0x00, 0x01}, 0, -1)), 0x6983);
    EXPECT_EQ(SW(Cmd({0x00, 0x20, 0x00, 0x02, 0x04, '1', '2', '3', '4'}, 4, -1)), 0x6A88);
    EXPECT_EQ(SW(Cmd({0x00, 0x20, 0x01, 0x01, 0x04, '1', '2', '3', '4'}, 4, -1)), 0x6A86);
    // The blocked counter is in the file, for the next run too.
    MiseSousTensionSimul(1);
    EXPECT_EQ(SW(Cmd({0x00, 0x20, 0x00, 0x01}, 0, -1)), 0x6983);
}

TEST_F(CarteSF, GetResponseEtInstructionInconnue) {
    RETOUR r = Cmd({0x00, 0xC0, 0x00, 0x00, 0x10}, 0, 0x10);
    EXPECT_EQ(SW(r), 0x9000);
    EXPECT_TRUE(r.reponse.empty());
    EXPECT_EQ(SW(Cmd({0x00, 0xC3, 0x00, 0x00}, 0, -1)), 0x6D00);
    EXPECT_EQ(SW(Cmd({0x00, 0x84, 0x00, 0x00, 0x08}, 0, 8)), 0x9000);
}

TEST_F(CarteSF, DeuxContextesPartagentLeFichier) {
    // Context 2 sees the power-up made through context 1 and writes; context 1 reads it.
    Cmd({0x00, 0xA4, 0x08, 0x0C, 0x04, 0x50, 0x00, 0x50, 0x01}, 4, -1, 2);
    EXPECT_EQ(SW(Cmd({0x00, 0xD6, 0x00, 0x00, 0x02, 0xCA, 0xFE}, 2, -1, 2)), 0x6982);
    EXPECT_EQ(SW(Cmd({0x00, 0x20, 0x00, 0x01, 0x04, '1', '2', '3', '4'}, 4, -1, 2)), 0x9000);
    EXPECT_EQ(SW(Cmd({0x00, 0xD6, 0x00, 0x00, 0x02, 0xCA, 0xFE}, 2, -1, 2)), 0x9000);
    EXPECT_EQ(SW(Cmd({0x00, 0xD6, 0x01, 0x2B, 0x02, 0xCA, 0xFE}, 2, -1, 2)), 0x6700);
    RETOUR r = Cmd({0x00, 0xB0, 0x00, 0x00, 0x03}, 0, 3, 1);
    EXPECT_EQ(r.reponse, (std::vector<OCTET>{0xCA, 0xFE, 0x02}));
    // Records too.
    EXPECT_EQ(SW(Cmd({0x00, 0xDC, 0x01, 0x14, 0x04, 9, 8, 7, 6}, 4, -1, 1)), 0x9000);
    EXPECT_EQ(SW(Cmd({0x00, 0xDC, 0x01, 0x14, 0x03, 9, 8, 7}, 3, -1, 1)), 0x6700);
    r = Cmd({0x00, 0xB2, 0x01, 0x14, 0x04}, 0, 4, 2);
    EXPECT_EQ(r.reponse, (std::vector<OCTET>{9, 8, 7, 6}));
    // What follows the file system in the data area is still there.
    EXPECT_EQ(LitOctets(d_.Fichier("sf.SIM")).back(), 0x77);
}

TEST_F(CarteSF, EchangeISOSurLaCarteSimulee) {
    ChangerTypeCarte(1, IAS);
    Cmd({0x00, 0xA4, 0x00, 0x0C, 0x02, 0x50, 0x00}, 2, -1);
    TPDU t;
    TAdEnr node = nullptr;
    std::int32_t status = 0;
    // A wrong Le is corrected by the 6C follow-up; the node holds the data only.
    EXPECT_TRUE(EchangeISO(1, 0x00, 0xB2, 0x0114, 0, t, 0x20, node, status));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Enr, (std::vector<OCTET>{1, 1, 1, 1}));
    // A command without data leaves no node.
    EXPECT_TRUE(EchangeISO(1, 0x00, 0xA4, 0x000C, 0, t, -1, node, status));
    EXPECT_EQ(node, nullptr);
}

}  // namespace
