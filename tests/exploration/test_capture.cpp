// SPDX-License-Identifier: GPL-3.0-or-later
// Capture of a card from the journal of its exchanges: a simulated card is questioned through
// EchangeISO as a walk does, captured, and the capture must answer the same commands the same
// way; what was refused stays refused; codes never reach the journal nor the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "../simulation/outils_simul.h"
#include "cardaccess/echange.h"
#include "cardaccess/lecteur.h"
#include "exploration/capture.h"
#include "model/configuration.h"
#include "model/contextes.h"
#include "simulation/fichiersimul.h"
#include "support/fixtures.h"

namespace {

using Octets = std::vector<OCTET>;

// One command of the walk; DONNEES is the command data and LE is passed to EchangeISO as it
// stands, -1 in the VERIFY commands.
struct COMMANDE {
    const char* nom;
    OCTET CLA, INS;
    MOT16 P1P2;
    Octets DONNEES;
    int LE;
};

// Everything that must match between the card and its capture: EchangeISO's result, its status,
// the response data and both SW bytes.
struct RESULTAT {
    bool ok = false;
    std::int32_t status = 0;
    Octets donnees;
    OCTET sw1 = 0, sw2 = 0;
    bool operator==(const RESULTAT& o) const {
        return ok == o.ok && status == o.status && donnees == o.donnees && sw1 == o.sw1 &&
               sw2 == o.sw2;
    }
};

// Used by gtest on a mismatch; std::hex stays set, so the data bytes print in hex too.
std::ostream& operator<<(std::ostream& os, const RESULTAT& r) {
    os << "status " << r.status << " SW " << std::hex << int(r.sw1) << " " << int(r.sw2) << " [";
    for (OCTET b : r.donnees) os << int(b) << " ";
    return os << "]";
}

// The same AID is the application's NOM and the 84 value in its SELECT answer.
const Octets AID = {0xA0, 0x00, 0x00, 0x00, 0x04, 0x10, 0x10};
// The card's code, as ASCII digits.
const Octets CODE = {'1', '2', '3', '4'};

// What a walk of the test card asks, in order.
const std::vector<COMMANDE>& Parcours() {
    // Indexes matter to the tests: 9 is record 2 (3 bytes), 10 asks for a record past the last, 12
    // is the read of the protected EF. Le 0xFF from offset 0, then 0x2F (47) from 253, covers the
    // 300-byte EF. P2 0x0C is SFI 1 shifted left by 3 plus 4, with the record number in P1.
    static const std::vector<COMMANDE> p = {
        {"SELECT MF", 0x00, 0xA4, 0x0000, {0x3F, 0x00}, 0},
        {"SELECT the application", 0x00, 0xA4, 0x0400, AID, 0},
        {"GPO", 0x80, 0xA8, 0x0000, {0x83, 0x00}, 0},
        {"GET DATA ATC", 0x80, 0xCA, 0x9F36, {}, 0},
        {"GET DATA refused", 0x80, 0xCA, 0x9F13, {}, 0},
        {"SELECT the big EF", 0x00, 0xA4, 0x0000, {0x10, 0x01}, 0},
        {"READ BINARY 0", 0x00, 0xB0, 0x0000, {}, 0xFF},
        {"READ BINARY 253", 0x00, 0xB0, 0x00FD, {}, 0x2F},
        {"READ RECORD 1 SFI 1", 0x00, 0xB2, 0x010C, {}, 0},
        {"READ RECORD 2 SFI 1", 0x00, 0xB2, 0x020C, {}, 0},
        {"READ RECORD 3 SFI 1", 0x00, 0xB2, 0x030C, {}, 0},
        {"SELECT the protected EF", 0x00, 0xA4, 0x0000, {0x10, 0x02}, 0},
        {"READ BINARY refused", 0x00, 0xB0, 0x0000, {}, 0},
        {"SELECT an absent EF", 0x00, 0xA4, 0x0000, {0x10, 0x09}, 0},
    };
    return p;
}

class Capture : public ::testing::Test {
  protected:
    void SetUp() override {
        *ConfigurationModifiable() = CONFIGURATION{};
        OuvrirContexte(1);
        ChangerTypeCarte(1, EMV);
        SYSTEME_FICHIERS sf;
        sf.ATR = {0x3B, 0x02, 0x14, 0x50};
        // Code reference 0x01, the one VERIFY names in P2 and that the protected EF requires
        // through LECTURE.
        sf.CODES.push_back({0x01, 3, 3, 0, CODE});
        // Returns a reference into sf.OBJETS; a later push_back may reallocate, so each object is
        // filled in before the next ajoute call.
        auto ajoute = [&](TYPE_OBJET_SF genre, MOT16 fid, MOT16 parent) -> OBJET_SF& {
            OBJET_SF o;
            o.GENRE = genre;
            o.FID = fid;
            o.PARENT = parent;
            sf.OBJETS.push_back(o);
            return sf.OBJETS.back();
        };
        ajoute(SF_DF, 0x3F00, SF_AUCUN);
        // PARENT holds the parent's index in OBJETS; the trailing numbers are each object's own
        // index.
        OBJET_SF& app = ajoute(SF_DF, 0x1000, 0);  // 1
        app.NOM = AID;
        app.REPONSE_SELECT = {0x6F, 0x09, 0x84, 0x07, 0xA0, 0x00, 0x00, 0x00, 0x04, 0x10, 0x10};
        app.REPONSE_GPO = {0x80, 0x06, 0x19, 0x80, 0x08, 0x01, 0x02, 0x00};
        OBJET_SF& grand = ajoute(SF_EF_TRANSPARENT, 0x1001, 1);  // 2
        for (int i = 0; i < 300; ++i) grand.CORPS.push_back(static_cast<OCTET>(i * 7));
        // LONGUEURS gives record 1 six bytes and record 2 three (70 01 09); the FF bytes are
        // padding, and there is no record 3.
        OBJET_SF& enr = ajoute(SF_EF_LINEAIRE, 0x1003, 1);  // 3: records of their own lengths
        enr.SFI = 1;
        enr.LG_ENREG = 6;
        enr.CORPS = {0x70, 0x04, 1, 2, 3, 4, 0x70, 0x01, 9, 0xFF, 0xFF, 0xFF};
        enr.LONGUEURS = {6, 3};
        OBJET_SF& protege = ajoute(SF_EF_TRANSPARENT, 0x1002, 1);  // 4
        // Reading needs code 0x01 to have been presented.
        protege.LECTURE = 0x01;
        protege.CORPS = {'s', 'e', 'c', 'r', 'e', 't'};
        // Answer to GET DATA 9F36 under object 1, the application.
        sf.GET_DATA.push_back({1, 0x9F36, {0x9F, 0x36, 0x02, 0x00, 0x2A}});
        std::vector<OCTET> zone;
        EncodeSystemeFichiers(sf, zone);
        image_ = ImageISO(EMV, zone);
        // image_ keeps the bytes so a test can rewrite the card file as made.
        d_.EcritOctets("carte.SIM", image_);
        Charge(d_.Fichier("carte.SIM"));
    }
    void TearDown() override {
        // Clears the observer before the context it watched is closed.
        DefinitObservateurEchanges(nullptr);
        FermerContexte(1);
    }

    void Charge(const std::string& fichier) {
        Contexte(1)->SIMUL = true;
        Contexte(1)->NOMSIMUL = fichier;
        RETOUR r = MiseSousTensionSimul(1);
        ASSERT_EQ(r.status, 0);
        // The answer to reset as the power-up keeps it.
        PCONTEXTE_CARTE c = Contexte(1);
        // OCTET_MST holds the ATR length, then its bytes.
        c->OCTET_MST[0] = static_cast<OCTET>(r.reponse.size());
        std::copy(r.reponse.begin(), r.reponse.end(), c->OCTET_MST.begin() + 1);
        atr_ = r.reponse;
    }

    RESULTAT Envoie(const COMMANDE& k) {
        TPDU t;
        // The command data goes at IDX_DONNEES of the TPDU.
        std::copy(k.DONNEES.begin(), k.DONNEES.end(), t.DATA.begin() + IDX_DONNEES);
        RESULTAT r;
        TAdEnr rep = nullptr;
        r.ok = EchangeISO(1, k.CLA, k.INS, k.P1P2, static_cast<int>(k.DONNEES.size()), t, k.LE,
                          rep, r.status);
        // The response record belongs to the context's ISO tree; it is copied, then freed there.
        if (rep != nullptr) {
            r.donnees = rep->Enr;
            Contexte(1)->PT_ISO()->Arbre.LibereEnr(rep);
        }
        r.sw1 = Contexte(1)->ME1;
        r.sw2 = Contexte(1)->ME2;
        return r;
    }

    std::vector<RESULTAT> Parcourt() {
        std::vector<RESULTAT> v;
        for (const COMMANDE& k : Parcours()) v.push_back(Envoie(k));
        return v;
    }

    // Walks the test card with the journal open, a wrong VERIFY among the commands.
    std::vector<RESULTAT> ParcoursJournalise() {
        // The journal is opened before the walk so that every exchange is recorded, and the wrong
        // VERIFY comes last; 0x63 means the code was refused.
        OuvreJournal(1, atr_);
        std::vector<RESULTAT> v = Parcourt();
        const RESULTAT faux = Envoie({"VERIFY", 0x00, 0x20, 0x0001, {'9', '9', '9', '9'}, -1});
        EXPECT_EQ(faux.sw1, 0x63);
        return v;
    }

    DossierTemporaire d_;
    Octets atr_;
    Octets image_;  // the test card as made, its codes untried
};

TEST_F(Capture, LaCaptureRepondCommeLaCarte) {
    ASSERT_NE(Contexte(1)->PT_ISO(), nullptr);
    const std::vector<RESULTAT> carte = ParcoursJournalise();
    // The walk met the cases that matter: data, a refusal, records to the last one.
    EXPECT_EQ(carte[12].sw1, 0x69);
    EXPECT_EQ(carte[10].sw2, 0x83);
    EXPECT_EQ(carte[9].donnees.size(), 3u);
    const std::string fichier = d_.Fichier("capture.SIM");
    // An empty code: the capture is made without one.
    ASSERT_EQ(CaptureCarte(1, fichier, ""), 0);

    Charge(fichier);
    // The capture gives back the card's ATR.
    EXPECT_EQ(atr_, Octets({0x3B, 0x02, 0x14, 0x50}));
    const std::vector<RESULTAT> capture = Parcourt();
    for (std::size_t i = 0; i < Parcours().size(); ++i) {
        SCOPED_TRACE(Parcours()[i].nom);
        // Refusals too must come back with the same status and SW.
        EXPECT_EQ(capture[i], carte[i]);
    }
}

TEST_F(Capture, LesCodesNeSontNiJournalisesNiCaptures) {
    ParcoursJournalise();
    // The journal keeps VERIFY's INS and P1P2 but none of its data.
    const JOURNAL_CARTE j = JournalCarte(1);
    const auto verify = std::find_if(j.ECHANGES.begin(), j.ECHANGES.end(),
                                     [](const ECHANGE_OBSERVE& e) { return e.INS == 0x20; });
    ASSERT_NE(verify, j.ECHANGES.end());
    EXPECT_TRUE(verify->DONNEES.empty());
    EXPECT_EQ(verify->P1P2, 0x0001);

    struct CAS {
        const char* pin;
        OCTET marque;
        MOT16 swVerifyJuste;  // VERIFY with the card's code
    };
    // With no code, a VERIFY with the card's code gets 6A88 from the capture; "1234" and
    // "#31323334" (the same four bytes in hex) store it and get 9000.
    const CAS cas[] = {{"", 0, 0x6A88}, {"1234", 1, 0x9000}, {"#31323334", 1, 0x9000}};
    for (const CAS& k : cas) {
        SCOPED_TRACE(k.pin);
        // Rewrites the card as made so that each case starts from the untried code.
        d_.EcritOctets("carte.SIM", image_);
        Charge(d_.Fichier("carte.SIM"));
        ParcoursJournalise();
        const std::string fichier = d_.Fichier("capture.SIM");
        ASSERT_EQ(CaptureCarte(1, fichier, k.pin), 0);
        const Octets octets = LitOctets(fichier);
        // Byte 15 of the capture is expected to be 1 exactly when a code was given.
        EXPECT_EQ(octets[15], k.marque);
        // Neither the wrong code of the walk nor what the protected file holds.
        for (const Octets& absent : {Octets{'9', '9', '9', '9'}, Octets{'s', 'e', 'c', 'r', 'e', 't'}})
            EXPECT_EQ(std::search(octets.begin(), octets.end(), absent.begin(), absent.end()),
                      octets.end());
        Charge(fichier);
        const COMMANDE selection = {"", 0x00, 0xA4, 0x0000, {0x10, 0x02}, 0};
        Envoie({"", 0x00, 0xA4, 0x0400, AID, 0});
        Envoie(selection);
        RESULTAT r = Envoie({"", 0x00, 0xB0, 0x0000, {}, 0});
        // Before any VERIFY the protected EF is refused with 6982.
        EXPECT_EQ(r.sw1 << 8 | r.sw2, 0x6982);
        if (k.marque != 0) {
            // One wrong try answers 63C2, where the low nibble is the tries left as in ISO 7816-4.
            r = Envoie({"", 0x00, 0x20, 0x0001, {'0', '0', '0', '0'}, -1});
            EXPECT_EQ(r.sw1 << 8 | r.sw2, 0x63C2);
        }
        r = Envoie({"", 0x00, 0x20, 0x0001, CODE, -1});
        EXPECT_EQ(r.sw1 << 8 | r.sw2, k.swVerifyJuste);
        // The code opens the file, but what the walk could not read is not made up.
        r = Envoie({"", 0x00, 0xB0, 0x0000, {}, 0});
        // Even with the file opened, a capture that never saw its bytes answers no data.
        EXPECT_TRUE(r.donnees.empty());
    }
}

TEST_F(Capture, RefusDeRemplacerUneCarteEnUsageOuServie) {
    ParcoursJournalise();
    const std::string carte = d_.Fichier("carte.SIM");
    const Octets avant = LitOctets(carte);
    // The file loaded in context 1 cannot be overwritten, and its bytes stay as they were.
    EXPECT_EQ(CaptureCarte(1, carte, ""), MSG_CAPTURE_CARTE_CHARGEE);
    // Another context's card counts too, under any spelling of its path.
    OuvrirContexte(2);
    d_.EcritOctets("autre.SIM", avant);
    Contexte(2)->NOMSIMUL = d_.Fichier("autre.SIM");
    // "/./" in the path still matches context 2's file.
    EXPECT_EQ(CaptureCarte(1, d_.Chemin() + "/./autre.SIM", ""), MSG_CAPTURE_CARTE_CHARGEE);
    FermerContexte(2);
    EXPECT_EQ(LitOctets(carte), avant);

    const std::string servie = d_.Fichier("servie.SIM");
    d_.EcritOctets("servie.SIM", avant);
    {
        // The mark lasts while `marque` is in scope.
        MARQUE_SERVICE marque(servie);
        ASSERT_TRUE(marque.Posee());
        EXPECT_TRUE(FichierServi(servie));
        EXPECT_EQ(CaptureCarte(1, servie, ""), MSG_CAPTURE_CARTE_SERVIE);
        EXPECT_EQ(LitOctets(servie), avant);
    }
    // The server gone, its mark is gone or dead.
    EXPECT_FALSE(FichierServi(servie));
    EXPECT_EQ(CaptureCarte(1, servie, ""), 0);
    // Nine characters is past the 8 that CodeCapture takes.
    EXPECT_EQ(CaptureCarte(1, d_.Fichier("x.SIM"), "123456789"), MSG_CAPTURE_CODE);
    // A missing directory makes the write fail.
    EXPECT_EQ(CaptureCarte(1, d_.Fichier("absent/x.SIM"), ""), MSG_CAPTURE_ECRITURE);
}

TEST_F(Capture, SansParcoursRienACapturer) {
    OuvrirContexte(3);
    // Context 3 never walked a card, so nothing is written.
    EXPECT_EQ(CaptureCarte(3, d_.Fichier("x.SIM"), ""), MSG_CAPTURE_SANS_EXPLORATION);
    EXPECT_FALSE(std::filesystem::exists(d_.Fichier("x.SIM")));
    FermerContexte(3);
}

TEST(CodeCapture, Lecture) {
    struct CAS {
        const char* texte;
        bool ok;
        Octets code;
    };
    // Plain text of up to 8 characters is kept as ASCII; after '#' an even number of hex digits,
    // up to 16 (8 bytes), is kept as bytes. An odd count, no digits, a non-hex digit or 9 bytes
    // are refused.
    const CAS cas[] = {
        {"", true, {}},
        {"1234", true, {'1', '2', '3', '4'}},
        {"#241234FFFFFFFFFF", true, {0x24, 0x12, 0x34, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"12345678", true, {'1', '2', '3', '4', '5', '6', '7', '8'}},
        {"123456789", false, {}},
        {"#123", false, {}},
        {"#", false, {}},
        {"#12GG", false, {}},
        {"#112233445566778899", false, {}},
    };
    for (const CAS& k : cas) {
        SCOPED_TRACE(k.texte);
        // Preset to 0xEE to show that `code` is emptied on failure and for an empty text.
        Octets code = {0xEE};
        EXPECT_EQ(CodeCapture(k.texte, code), k.ok);
        EXPECT_EQ(code, k.code);
    }
}

// The two entries a capture may add to the extension: read back as written, refused damaged.
TEST(ExtensionCapture, RefusEtLongueursRelus) {
    SYSTEME_FICHIERS sf;
    OBJET_SF mf;
    sf.OBJETS.push_back(mf);
    OBJET_SF enr;
    enr.GENRE = SF_EF_LINEAIRE;
    enr.FID = 0x2001;
    enr.PARENT = 0;
    enr.LG_ENREG = 4;
    enr.CORPS = {1, 2, 3, 4, 5, 0xFF, 0xFF, 0xFF};
    enr.LONGUEURS = {4, 1};
    sf.OBJETS.push_back(enr);
    // A refusal under object 0, the MF: INS CA, P1P2 9F13, SW 6A88.
    sf.REFUS.push_back({0, 0xCA, 0x9F13, 0x6A88});
    Octets zone;
    EncodeSystemeFichiers(sf, zone);
    SYSTEME_FICHIERS relu;
    std::size_t taille = 0;
    ASSERT_TRUE(DecodeSystemeFichiers(zone.data(), zone.size(), relu, taille));
    // taille reports the bytes read, here the whole zone.
    EXPECT_EQ(taille, zone.size());
    EXPECT_EQ(relu.OBJETS[1].LONGUEURS, enr.LONGUEURS);
    ASSERT_EQ(relu.REFUS.size(), 1u);
    EXPECT_EQ(relu.REFUS[0].INS, 0xCA);
    EXPECT_EQ(relu.REFUS[0].P1P2, 0x9F13);
    EXPECT_EQ(relu.REFUS[0].SW, 0x6A88);

    struct CAS {
        const char* nom;
        Octets longueurs;
        MOT16 objetRefus;
    };
    // Each damaged case changes one thing: a length of 5 above LG_ENREG 4, one length for the two
    // 4-byte records in CORPS, or the refusal placed under object 1, an EF.
    const CAS abimes[] = {
        {"a length above the record length", {5, 1}, 0},
        {"one length too few", {4}, 0},
        {"a refusal given to an EF", {4, 1}, 1},
    };
    for (const CAS& k : abimes) {
        SCOPED_TRACE(k.nom);
        SYSTEME_FICHIERS x = sf;
        x.OBJETS[1].LONGUEURS = k.longueurs;
        x.REFUS[0].OBJET = k.objetRefus;
        Octets z;
        EncodeSystemeFichiers(x, z);
        EXPECT_FALSE(DecodeSystemeFichiers(z.data(), z.size(), relu, taille));
    }
}

}  // namespace
