// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "cartes_test.h"
#include "memorycards/editeurcarte.h"
#include "memorycards/memoire.h"

namespace {

using C = CHAMP_CARTE;

// A personalised M4 card: key 1B [528, 544), key 1A [544, 560), computation blocks
// [560, 800), key 2A [800, 808), key 2B [808, 824), counter [824, 888), confidential zone
// [888, 1024), transaction zone [1024, 2048), free reading from 2048.
constexpr int ADS = 560, AD2 = 800, ADM = 824, ADC = 888, ADT = 1024, ADL = 2048;

// Positions given to Memoire and Nibble are card addresses, twice the memory byte index. Key 1B at
// 528 fills bytes 264 to 271, key 1A at ADS - 16 fills bytes 272 to 279, key 2A at AD2 starts at
// byte 400, and key 2B at ADM - 16 fills bytes 404 to 411.
ImageTest Personnalisee() {
    ImageTest im = ImageTest::M4();
    im.PointeursM4(ADL, ADT, ADC, ADM, AD2, ADS);
    im.Nibble(2556, 0xB);  // S6: zones configured
    im.Memoire(528, {0x31, 0xB2, 0xB3, 0xB4, 0x35, 0xB6, 0xB7, 0xB8});
    im.Memoire(ADS - 16, {0x21, 0xA2, 0xA3, 0xA4, 0x25, 0xA6, 0xA7, 0xA8});
    // One byte every two addresses puts 0x10 to 0x27 in consecutive bytes 280 to 303. The editor
    // later shows these as the 48-digit secret set, starting "1011" and ending "2627".
    for (int k = 0; k < 24; ++k) im.Memoire(ADS + 2 * k, {static_cast<OCTET>(0x10 + k)});
    im.Memoire(AD2, {0x12, 0x34, 0x56, 0x78});
    im.Memoire(ADM - 16, {0x21, 0x43, 0x65, 0x87, 0x09, 0xCB, 0xED, 0x0F});
    im.Etat(&ETATS_IMAGE::sousTension, 0);
    return im;
}

// Memory byte k of a card file.
std::size_t M(std::int32_t k) {
    // The two header bytes come first, so M(260) is file byte 262.
    return 2 + static_cast<std::size_t>(k);
}

MEMOIRE_CARTE Vue4(const Octets& f) {
    // Skips the two header bytes, leaving the 1280 bytes of M4 memory.
    return MemoireM4(std::span<const OCTET>(f.data() + 2, 1280));
}

class EditeurCarte : public CarteSimulee {
  protected:
    std::string Chemin() const { return d_.Fichier("carte.SIM"); }
};

TEST_F(EditeurCarte, NouvelleCarteM4) {
    // Type 0 creates an M4 card and type 1 a B4B0 card; both must come out at the M4 image size.
    for (int type : {0, 1}) {
        SCOPED_TRACE(type == 0 ? "M4" : "B4B0");
        EDITEUR_CARTE e = NouvelEditeur(false);
        // A new M4 form takes key 2A as 8 hex digits and does not let key 2B be entered.
        EXPECT_EQ(e.Chiffres(C::CLE_2A), 8);
        EXPECT_FALSE(e.Editable(C::CLE_2B));
        e.TYPE_CARTE = type;
        e.Texte(C::NUM_SERIE) = "00000012";
        e.Texte(C::NUM_ENCART) = "1234";
        e.Texte(C::TYPE_APPLI) = "0101";
        e.Texte(C::NI_ET_I) = "C123";
        e.Texte(C::CLE_FAB) = "9A345678";
        e.Texte(C::CLE_1B) = "B1B2B3B4B5B6B7B8";
        e.Texte(C::CLE_1A) = "A1A2A3A4A5A6A7A8";
        e.Texte(C::JEU_SECRET) = "016EEEDED5894FFA98B19D3E";
        e.Texte(C::CLE_2A) = "04D23FFF";
        ASSERT_EQ(CreeCarteEditeur(e, Chemin()), 0);
        const Octets f = Fichier();
        ASSERT_EQ(f.size(), TAILLE_IMAGE_M4);
        EXPECT_EQ(f[0], type == 0 ? M4 : B4B0);
        // Keys at the creation positions; key 2A filled up to 8 bytes with FF.
        EXPECT_EQ(Octets(f.begin() + M(260), f.begin() + M(264)),
                  (Octets{0x1A, 0x34, 0x56, 0x78}));  // first bit cleared
        EXPECT_EQ(f[M(264)], 0xB1);
        EXPECT_EQ(f[M(272)], 0xA1);
        // The 12-byte secret set starts at byte 280, so its last byte, 0x0C, lands at byte 291.
        EXPECT_EQ(f[M(291)], 0x0C);
        EXPECT_EQ(Octets(f.begin() + M(292), f.begin() + M(300)),
                  (Octets{0x04, 0xD2, 0x3F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
        EXPECT_EQ(f[M(300)], 0xFF);  // key 2B not written
        // Identity words and their fixed bits.
        EXPECT_EQ(f[M(1264)], 0xC1);
        EXPECT_EQ(f[M(1266)], 0x21);
        EXPECT_EQ(f[M(1267)], 0x9F);
        EXPECT_EQ(f[M(1276)], 0x01);
        EXPECT_EQ(f[M(1278)], 0xDF);
        // Check codes: each word is its own check-code image.
        std::array<OCTET, 4> serie = {f[M(1272)], f[M(1273)], f[M(1274)], f[M(1275)]};
        // Recomputing a correct check code leaves the word unchanged: CCR1 applies to the serial
        // word at 1272 and CCR2 to the word at 1268.
        CalculeCCR1(serie.data());
        EXPECT_TRUE(std::equal(serie.begin(), serie.end(), f.begin() + M(1272)));
        std::array<OCTET, 4> mot = {f[M(1268)], f[M(1269)], f[M(1270)], f[M(1271)]};
        CalculeCCR2(mot.data());
        EXPECT_TRUE(std::equal(mot.begin(), mot.end(), f.begin() + M(1268)));
        // The low five bits of byte 1269 are left out of this comparison.
        EXPECT_EQ(f[M(1268)] * 256 + (f[M(1269)] & 0xE0), 0x0840);
        EXPECT_EQ(f[M(1270)], 0x12);
        // Manufactured, zones not configured.
        EXPECT_EQ(OctetEtat(Vue4(f)), S5_LF);
        // State: not powered, status word 90 00.
        EXPECT_EQ(Octets(f.begin() + 1283, f.begin() + 1289), Octets(6, 0));
        EXPECT_EQ(f[ETATS_M4.sw1], 0x90);
        EXPECT_EQ(f[ETATS_M4.sw2], 0x00);
    }
}

// The manufacturing key is the key the new card compares in its presentations.
TEST_F(EditeurCarte, CleDeFabricationDUneNouvelleCarteM4) {
    EDITEUR_CARTE e = NouvelEditeur(false);
    e.Texte(C::CLE_FAB) = "11223344";
    ASSERT_EQ(CreeCarteEditeur(e, Chemin()), 0);
    const REPONSE atr = MiseSousTension();
    ASSERT_EQ(atr.status, 0);
    EXPECT_EQ(atr.donnees.back(), 0x20);  // S
    // The presentation compares the typed bytes with the manufacturing key as stored, and the
    // validation (0x40) that follows opens access.
    EXPECT_EQ(Ordre(0x20, 0, {0x11, 0x22, 0x33, 0x44}).status, 0);
    EXPECT_EQ(Ordre(0x40, 0).status, 0);
    EXPECT_EQ(Fichier()[ETATS_M4.acces], 1);
    // A wrong key leaves access closed.
    ASSERT_EQ(MiseSousTension().status, 0);
    // A wrong key is not refused by status: both orders still return 0, and only the access byte
    // stays 0.
    EXPECT_EQ(Ordre(0x20, 0, {0x11, 0x22, 0x33, 0x45}).status, 0);
    EXPECT_EQ(Ordre(0x40, 0).status, 0);
    EXPECT_EQ(Fichier()[ETATS_M4.acces], 0);
}

TEST_F(EditeurCarte, NouvelleCarteM9DeChaqueType) {
    // Each M9 type must be written with its own model byte and its own end address E.
    for (std::size_t t = 0; t < TYPES_CARTE_M9.size(); ++t) {
        const TYPE_CARTE_M9& type = TYPES_CARTE_M9[t];
        SCOPED_TRACE(type.LIBELLE);
        EDITEUR_CARTE e = NouvelEditeur(true);
        // M9 forms take both keys 2A and 2B as 16 hex digits, and key 2B is typed here.
        EXPECT_EQ(e.Chiffres(C::CLE_2A), 16);
        EXPECT_EQ(e.Chiffres(C::CLE_2B), 16);
        e.TYPE_CARTE = static_cast<int>(t);
        e.Texte(C::NUM_SERIE) = "01020304";
        e.Texte(C::NUM_ENCART) = "5600";
        e.Texte(C::TYPE_APPLI) = "0708";
        e.Texte(C::NI_ET_I) = "F90A";
        e.Texte(C::CLE_FAB) = "FFEEDDCC";
        e.Texte(C::CLE_2B) = "2B2B2B2B2B2B2B2B";
        ASSERT_EQ(CreeCarteEditeur(e, Chemin()), 0);
        const Octets f = Fichier();
        ASSERT_EQ(f.size(), TAILLE_IMAGE_M9);
        EXPECT_EQ(f[0], M9);
        EXPECT_EQ(f[1], type.MODELE);
        const std::int32_t E = type.FIN;
        // E is stored little-endian in file bytes 8476 to 8479. The identity bytes sit relative to
        // it at (E - 40) / 2 and so on, because E is an address and a byte index is half of one.
        EXPECT_EQ(f[8476] | f[8477] << 8 | f[8478] << 16 | f[8479] << 24, E);
        EXPECT_EQ(f[M((E - 40) / 2)], 0xC7);
        EXPECT_EQ(f[M((E - 20) / 2)], 0x56);
        EXPECT_EQ(f[M((E - 18) / 2)], 0x1F);
        EXPECT_EQ(f[M((E - 16) / 2)], 0xC1);
        EXPECT_EQ(f[M((E - 10) / 2)], 0x1F);
        EXPECT_EQ(f[M((E - 8) / 2)], 0x39);
        EXPECT_EQ(f[M((E - 4) / 2)], 0xDF);
        // On M9 the first byte of the manufacturing key keeps only its low six bits, so 0xFF
        // becomes 0x3F and the presentation below must send 3F EE DD CC.
        EXPECT_EQ(f[M(260)], 0x3F);
        // Unlike M4, key 2B is written, starting at byte 300.
        EXPECT_EQ(f[M(300)], 0x2B);
        EXPECT_EQ(f[ETATS_M9.sw1], 0x90);
        // The M9 memory view is 8429 bytes long and needs E.
        const MEMOIRE_CARTE m = MemoireM9(std::span<const OCTET>(f.data() + 2, 8429), E);
        EXPECT_EQ(OctetEtat(m), S5_LF);
        const REPONSE atr = MiseSousTension();
        ASSERT_EQ(atr.status, 0);
        // Byte 4 of the answer to reset carries the model.
        EXPECT_EQ(atr.donnees[4], type.MODELE);
        EXPECT_EQ(Ordre(0x20, 0, {0x3F, 0xEE, 0xDD, 0xCC}).status, 0);
        EXPECT_EQ(Ordre(0x40, 0).status, 0);
        EXPECT_EQ(Fichier()[ETATS_M9.acces], 1);
    }
}

TEST_F(EditeurCarte, FichierDUnAutreGenreRefuse) {
    const Octets m4 = Personnalisee().o;
    Octets court = m4;
    court.pop_back();
    Octets iso(16 + 4, 0);
    iso[0] = ISO78164;
    iso[4] = 4;
    Octets m9FinFausse = ImageTest::M9().o;
    m9FinFausse[8476] = 0x01;  // odd end address
    struct {
        const char* nom;
        bool M9;
        Octets fichier;
    } const cas[] = {
        {"M4 file of 1327 bytes", false, court},
        {"M4 file grown by a byte", false, [&] { Octets o = m4; o.push_back(0); return o; }()},
        {"M9 image in the M4 editor", false, ImageTest::M9().o},
        {"M4 image in the M9 editor", true, m4},
        {"ISO image", false, iso},
        {"M9 image with an odd end address", true, m9FinFausse},
        {"empty file", true, {}},
    };
    // Each case must be refused both when read and when saved, and the file must come back byte
    // for byte.
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        d_.EcritOctets("carte.SIM", c.fichier);
        EDITEUR_CARTE e = NouvelEditeur(c.M9);
        EXPECT_EQ(LitCarteEditeur(e, Chemin()), ST_EDITEUR_ILLISIBLE);
        // The form is switched to modification with an edited field, so the refused save has
        // something it could have written.
        e.ACreer = false;
        e.Texte(C::CLE_FAB) = "00000000";
        EXPECT_EQ(ModifieCarteEditeur(e, Chemin()), ST_EDITEUR_ILLISIBLE);
        EXPECT_EQ(Fichier(), c.fichier);
    }
    EDITEUR_CARTE e = NouvelEditeur(false);
    // A file that does not exist is reported in the same way.
    EXPECT_EQ(LitCarteEditeur(e, d_.Fichier("absent.SIM")), ST_EDITEUR_ILLISIBLE);
}

TEST_F(EditeurCarte, PointeursInvalidesRefuses) {
    ImageTest im = Personnalisee();
    im.PointeursM4(ADL, ADT, ADC, ADM, AD2, 512);  // ADS below the key 1 area
    Pose(im);
    EDITEUR_CARTE e = NouvelEditeur(false);
    // Pointers are checked on reading: ADS at 512 lies below key 1B at 528.
    EXPECT_EQ(LitCarteEditeur(e, Chemin()), ST_EDITEUR_POINTEURS);

    // Pointers spoilt while the form was open: nothing is written.
    Pose(Personnalisee());
    // The pointers are checked again when saving. The form was read from a sound card, the file
    // was then spoilt, and the save must leave im.o as it is.
    ASSERT_EQ(LitCarteEditeur(e, Chemin()), 0);
    e.Texte(C::CLE_1A) = "0000000000000000";
    Pose(im);
    EXPECT_EQ(ModifieCarteEditeur(e, Chemin()), ST_EDITEUR_POINTEURS);
    EXPECT_EQ(Fichier(), im.o);
}

TEST_F(EditeurCarte, ChampsMontresDUneCartePersonnalisee) {
    Pose(Personnalisee());
    EDITEUR_CARTE e = NouvelEditeur(false);
    ASSERT_EQ(LitCarteEditeur(e, Chemin()), 0);
    EXPECT_FALSE(e.ACreer);
    EXPECT_TRUE(e.ZONES);
    EXPECT_EQ(e.Texte(C::CLE_2A), "12345678");
    EXPECT_EQ(e.Chiffres(C::CLE_2A), 8);
    EXPECT_EQ(e.Texte(C::CLE_1A), "21A2A3A425A6A7A8");
    EXPECT_EQ(e.Texte(C::CLE_1B), "31B2B3B435B6B7B8");
    // Key 2B starts at ADM - 16 = 808, but only its second half, from byte (ADM - 8) / 2 = 408, is
    // shown.
    EXPECT_EQ(e.Texte(C::CLE_2B), "09CBED0F");  // (ADM - 8) div 2, shown only
    EXPECT_FALSE(e.Editable(C::CLE_2B));
    // The whole secret set: six words.
    ASSERT_EQ(e.Chiffres(C::JEU_SECRET), 48);
    EXPECT_EQ(e.Texte(C::JEU_SECRET).size(), 48u);
    // "1011" comes from the 0x10 and 0x11 written at ADS and ADS + 2.
    EXPECT_EQ(e.Texte(C::JEU_SECRET).substr(0, 4), "1011");
    EXPECT_EQ(e.Texte(C::JEU_SECRET).substr(44), "2627");
    // TYPE_CARTE 0 matches the M4 type byte of the image.
    EXPECT_EQ(e.TYPE_CARTE, 0);
    // Identity is shown, never edited in a change.
    EXPECT_FALSE(e.Editable(C::NUM_SERIE));
    EXPECT_FALSE(e.Editable(C::NUM_ENCART));
    EXPECT_FALSE(e.Editable(C::TYPE_APPLI));
}

// Only the edited fields are written, on the card as it is when the form is saved.
TEST_F(EditeurCarte, ModificationGardeLesEchangesFaitsPendantLeDialogue) {
    Pose(Personnalisee());
    EDITEUR_CARTE e = NouvelEditeur(false);
    ASSERT_EQ(LitCarteEditeur(e, Chemin()), 0);
    e.Texte(C::CLE_1A) = "C1C2C3C4C5C6C7C8";
    e.Texte(C::JEU_SECRET) = std::string(48, 'F');

    // Meanwhile the card works: presentation, validation, a write in the transaction zone.
    ASSERT_EQ(MiseSousTension().status, 0);
    // These exchanges change the file after the form was read. The expected result is therefore
    // built from avant, the file as it stands after them.
    ASSERT_EQ(Ordre(0x20, 0, {0x12, 0x34, 0x56, 0x78}).status, 0);
    ASSERT_EQ(Ordre(0x40, 0).status, 0);
    ASSERT_EQ(Ordre(0xD0, ADT + 16, {0x11, 0x22, 0x33, 0x44}).status, 0);
    const Octets avant = Fichier();
    ASSERT_NE(avant, Personnalisee().o);

    ASSERT_EQ(ModifieCarteEditeur(e, Chemin()), 0);
    // Key 1A C1C2C3C4C5C6C7C8 is stored with the first byte of each four-byte word masked, so 0xC1
    // becomes 0x01 and 0xC5 becomes 0x05. This is the same form as the 0x21 and 0x25 the image
    // already held.
    std::map<std::size_t, OCTET> changes = {
        {M(272), 0x01}, {M(273), 0xC2}, {M(274), 0xC3}, {M(275), 0xC4},
        {M(276), 0x05}, {M(277), 0xC6}, {M(278), 0xC7}, {M(279), 0xC8},
    };
    // Each four-byte word of the all-F secret set is likewise stored as 0x3F then 0xFF three
    // times, over bytes 280 to 303.
    for (int k = 0; k < 24; ++k) changes[M(280 + k)] = k % 4 == 0 ? 0x3F : 0xFF;
    const Octets apres = Fichier();
    EXPECT_EQ(apres, Avec(avant, changes)) << Differences(apres, Avec(avant, changes));

    // Saving a form nobody edited changes nothing.
    ASSERT_EQ(LitCarteEditeur(e, Chemin()), 0);
    // The form was read again first, so saving it unedited must write nothing.
    ASSERT_EQ(ModifieCarteEditeur(e, Chemin()), 0);
    EXPECT_EQ(Fichier(), apres);
}

// A card the editor made has no zones: its keys are changed where creation put them.
TEST_F(EditeurCarte, CarteCreeeModifieeAuxPositionsDeCreation) {
    for (bool M9 : {false, true}) {
        SCOPED_TRACE(M9 ? "M9" : "M4");
        EDITEUR_CARTE n = NouvelEditeur(M9);
        n.Texte(C::CLE_FAB) = "11223344";
        n.Texte(C::CLE_2A) = M9 ? "2A2A2A2A2A2A2A2A" : "2A2A2A2A";
        ASSERT_EQ(CreeCarteEditeur(n, Chemin()), 0);
        const Octets avant = Fichier();

        EDITEUR_CARTE e = NouvelEditeur(M9);
        ASSERT_EQ(LitCarteEditeur(e, Chemin()), 0);
        // Creation sets no zone pointers, so ZONES is false and the secret set is the 12 creation
        // bytes, 24 digits.
        EXPECT_FALSE(e.ZONES);
        EXPECT_EQ(e.Texte(C::CLE_FAB), "11223344");
        EXPECT_EQ(e.Texte(C::CLE_2A), M9 ? "2A2A2A2A2A2A2A2A" : "2A2A2A2A");
        EXPECT_EQ(e.Chiffres(C::JEU_SECRET), 24);
        e.Texte(C::CLE_FAB) = "15667788";
        e.Texte(C::CLE_2A) = M9 ? "0102030405060708" : "01020304";
        ASSERT_EQ(ModifieCarteEditeur(e, Chemin()), 0);
        // Only the manufacturing key at byte 260 and key 2A at byte 292 change. 0x15 already has
        // its top bits clear, so it is stored as typed.
        std::map<std::size_t, OCTET> changes = {
            {M(260), 0x15}, {M(261), 0x66}, {M(262), 0x77}, {M(263), 0x88},
            {M(292), 0x01}, {M(293), 0x02}, {M(294), 0x03}, {M(295), 0x04},
        };
        // An M9 key 2A is eight bytes long, so it reaches byte 299.
        if (M9) {
            changes.insert({{M(296), 0x05}, {M(297), 0x06}, {M(298), 0x07}, {M(299), 0x08}});
        }
        EXPECT_EQ(Fichier(), Avec(avant, changes)) << Differences(Fichier(), Avec(avant, changes));
        // The new manufacturing key opens the card.
        ASSERT_EQ(MiseSousTension().status, 0);
        EXPECT_EQ(Ordre(0x20, 0, {0x15, 0x66, 0x77, 0x88}).status, 0);
        EXPECT_EQ(Ordre(0x40, 0).status, 0);
        EXPECT_EQ(Fichier()[M9 ? ETATS_M9.acces : ETATS_M4.acces], 1);
    }
}

TEST_F(EditeurCarte, TypeM4ChangeSeulQuandChoisi) {
    Pose(Personnalisee());
    EDITEUR_CARTE e = NouvelEditeur(false);
    ASSERT_EQ(LitCarteEditeur(e, Chemin()), 0);
    // Choosing type 1 on a card read as type 0 changes only file byte 0, to B4B0.
    e.TYPE_CARTE = 1;
    ASSERT_EQ(ModifieCarteEditeur(e, Chemin()), 0);
    EXPECT_EQ(Fichier(), Avec(Personnalisee().o, {{0, B4B0}}));
}

TEST_F(EditeurCarte, EcritureImpossibleSignalee) {
    // A card nobody may write: 15, and the card stays as it was.
    Pose(Personnalisee());
    EDITEUR_CARTE e = NouvelEditeur(false);
    ASSERT_EQ(LitCarteEditeur(e, Chemin()), 0);
    e.Texte(C::CLE_1A) = "0000000000000000";
    // With the file read-only, both modification and creation must fail with ST_EDITEUR_ECRITURE
    // and leave the file unchanged; the mode is put back afterwards.
    ASSERT_EQ(::chmod(Chemin().c_str(), 0444), 0);
    EXPECT_EQ(ModifieCarteEditeur(e, Chemin()), ST_EDITEUR_ECRITURE);
    EXPECT_EQ(CreeCarteEditeur(NouvelEditeur(false), Chemin()), ST_EDITEUR_ECRITURE);
    EXPECT_EQ(Fichier(), Personnalisee().o);
    ::chmod(Chemin().c_str(), 0644);
    // A folder that does not exist.
    EXPECT_EQ(CreeCarteEditeur(NouvelEditeur(true), d_.Fichier("absent/carte.SIM")),
              ST_EDITEUR_ECRITURE);
}

TEST(EditeurCarteSaisie, ChampsCompletesEtCaracteresFiltres) {
    // CompleteChamp pads on the left with '0' up to the given width, and an empty entry becomes
    // all zeros.
    EXPECT_EQ(CompleteChamp("12", 8), "00000012");
    EXPECT_EQ(CompleteChamp("", 4), "0000");
    EXPECT_EQ(CompleteChamp("ABCD", 4), "ABCD");
    struct {
        char32_t saisi;
        char garde;
    } const cas[] = {{U'0', '0'}, {U'9', '9'}, {U'A', 'A'}, {U'F', 'F'}, {U'a', 'A'},
                     {U'f', 'F'}, {U'g', 0},   {U'G', 0},   {U'#', 0},   {U'é', 0},
                     {U' ', 0}};
    // Lower-case a to f are turned into upper case. Any other character outside 0-9 and A-F, an
    // accented letter or a space included, gives 0.
    for (const auto& c : cas) EXPECT_EQ(FiltreCaractereHexa(c.saisi), c.garde);
}

}  // namespace
