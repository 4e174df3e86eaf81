// SPDX-License-Identifier: GPL-3.0-or-later
// The SIM utilities without a window: phone book rows from an explored tree, the code grid,
// and VERIFY / CHANGE CHV on a scripted SIM, with what refuses them before the card.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "carte_scriptee.h"
#include "exploration/codessim.h"
#include "exploration/moteur.h"
#include "exploration/utilsim.h"
#include "model/catalogue.h"
#include "model/verrou.h"

namespace {

using Octets = std::vector<OCTET>;

// Tests, without a window, three SIM utilities: phone book rows decoded from dialling number
// records, the code grid built from CHV counters, and VERIFY / CHANGE CHV sent through context 1.
// `Numero` builds the records. The `ArbreSIM` fixture hangs them under a DF 7F10 node as an
// explored tree, which `LignesRepertoire` and `NoeudFichierSIM` then search. For the CHV tests,
// `CodesSIM::SetUp` installs the scripted reader on context 1 and routes every response through
// `g_carte` to a `SIM_SCRIPTEE`, whose tries and codes change as commands arrive. `g_commandes`
// keeps the sent APDUs, so a test can count what actually reached the card.
Octets Texte(const std::string& s) {
    return Octets(s.begin(), s.end());
}

// A dialling number record: alpha identifier padded with FF to `alpha` bytes, BCD length,
// TON/NPI, the number's nibbles swapped and padded with F, CCP and extension FF.
Octets Numero(const std::string& nom, const std::string& chiffres, std::size_t alpha = 8,
              OCTET ton = 0x81) {
    // The name is cut or padded to exactly `alpha` bytes: with the default 8, "Moi" becomes
    // 'M','o','i' followed by five FF.
    Octets r = Texte(nom);
    r.resize(alpha, 0xFF);
    Octets bcd;
    // Each pair of digits makes one byte, with the first digit in the low nibble. For "888", i=0
    // gives 0x88, and at i=2 the lone '8' takes F as its high nibble, giving 0xF8.
    for (std::size_t i = 0; i < chiffres.size(); i += 2) {
        auto q = [](char c) -> int {
            // '*', '#' and ' ' map to A, B and C. Any other character is taken as a decimal digit.
            return c == '*' ? 0xA : c == '#' ? 0xB : c == ' ' ? 0xC : c - '0';
        };
        const int bas = q(chiffres[i]);
        const int haut = i + 1 < chiffres.size() ? q(chiffres[i + 1]) : 0xF;
        bcd.push_back(static_cast<OCTET>(haut << 4 | bas));
    }
    // The length counts the BCD bytes plus the TON/NPI byte: "888" gives 2 + 1 = 3, and an empty
    // number gives 1.
    r.push_back(static_cast<OCTET>(bcd.size() + 1));
    r.push_back(ton);
    // The number field is always 10 bytes, so a record is alpha + 14 bytes long: 22 with the
    // default alpha of 8.
    bcd.resize(10, 0xFF);
    r.insert(r.end(), bcd.begin(), bcd.end());
    r.push_back(0xFF);
    r.push_back(0xFF);
    return r;
}

TEST(UtilSIM, UneLigneParNomOuNumero) {
    Octets videFF(22, 0xFF);
    Octets nomSansNumero = Numero("Maison", "");
    nomSansNumero[8] = 0xFF;  // BCD length of an erased number
    Octets longueurFausse = Numero("", "0102");
    longueurFausse[8] = 12;
    Octets gsm = Numero("", "12");
    gsm[0] = 0x00;  // '@' in the SIM alphabet
    gsm[1] = 0x7B;  // 'ä'
    // `ligne` is what `LigneRepertoire` must return, and `attendu` is compared only when it is
    // true.
    struct CAS {
        const char* nom;
        Octets enr;
        bool ligne;
        LIGNE_REPERTOIRE attendu;
    };
    // The third expected field follows TON/NPI: 0x81 gives "0/1", 0x91 gives "1/1" and FF gives
    // nothing. "sans identifiant alpha" is a 14-byte record and is accepted, while the 13-byte
    // case gives no line.
    const std::vector<CAS> cas = {
        {"nom et numéro", Numero("Messager", "888"), true, {"Messager", "888", "0/1"}},
        {"international",
         Numero("Moi", "33612345678", 8, 0x91),
         true,
         {"Moi", "33612345678", "1/1"}},
        {"nom tout FF, un numéro", Numero("", "0144556677"), true, {"", "0144556677", "0/1"}},
        {"ni nom ni numéro", videFF, false, {}},
        {"un nom sans numéro", nomSansNumero, true, {"Maison", "", ""}},
        {"longueur BCD hors bornes", longueurFausse, false, {}},
        {"sans identifiant alpha", Numero("", "112", 0), true, {"", "112", "0/1"}},
        {"TON/NPI non renseigné", Numero("A", "1", 4, 0xFF), true, {"A", "1", ""}},
        {"étoile, dièse, espace", Numero("", "*21# 5"), true, {"", "*21# 5", "0/1"}},
        {"alphabet SIM", gsm, true, {"@\xC3\xA4", "12", "0/1"}},
        {"13 octets", Octets(13, 0x31), false, {}},
        {"vide", {}, false, {}},
    };
    for (const CAS& c : cas) {
        SCOPED_TRACE(c.nom);
        // The row is seeded with non-empty text, so the expected "" fields in a case such as "un
        // nom sans numéro" show that `LigneRepertoire` clears them.
        LIGNE_REPERTOIRE l{"x", "y", "z"};
        EXPECT_EQ(LigneRepertoire(c.enr, l), c.ligne);
        if (c.ligne) {
            EXPECT_EQ(l, c.attendu);
        }
    }
}

// A small explored tree: MF, DF 7F10 and its record files, laid out as the SIM walk does.
class ArbreSIM : public ::testing::Test {
  protected:
    // Allocates a record in `liste_` from the bytes of `o` and tags it with the walk's record
    // type, as the explored tree expects.
    TAdEnr Enr(const Octets& o, TTypeEnr type) {
        TAdEnr r = liste_.NouvelEnrCopie(static_cast<std::uint32_t>(o.size()), nullptr, o.data());
        r->TypeEnr = type;
        return r;
    }
    static Octets Entete(MOT16 fid, OCTET type, std::size_t taille = 0, OCTET structure = 1,
                         OCTET lg = 22) {
        // 15 header bytes: file size at 2..3 (big-endian), file id at 4..5, type at 6, structure
        // at 13 and record length at 14. Here 1 is used for the MF, 2 for a DF and 4 for an EF.
        Octets h = {0x00,
                    0x00,
                    static_cast<OCTET>(taille >> 8),
                    static_cast<OCTET>(taille),
                    static_cast<OCTET>(fid >> 8),
                    static_cast<OCTET>(fid),
                    type,
                    0x00,
                    0x11,
                    0x00,
                    0x44,
                    0x01,
                    0x02,
                    structure,
                    lg};
        return h;
    }
    // A record file under `parent` whose header gives `nombre` records, with these records.
    NoeudCarte* Fichier(NoeudCarte* parent, MOT16 fid, int nombre,
                        const std::vector<Octets>& enregs, const std::string& texte = "") {
        // The file size is `nombre` * 22, so 3 records give 66 bytes, which is 3 records at the
        // default length of 22. The caption defaults to the id in hex.
        NoeudCarte* f =
            parent->Ajoute(texte.empty() ? HexN(fid, 4) : texte, IMAGE_FICHIER,
                           Enr(Entete(fid, 4, static_cast<std::size_t>(nombre) * 22), EFstandard));
        // Records become children "Rec 1", "Rec 2", … in the order given, whatever the header
        // says.
        int b = 1;
        for (const Octets& e : enregs)
            f->Ajoute("Rec " + std::to_string(b++), IMAGE_ENREGISTREMENT, Enr(e, RecordStandard));
        return f;
    }
    NoeudCarte* Telecom() {
        // The MF node gets its own header before the DF is added under it.
        racine_.Enr = Enr(Entete(0x3F00, 1), MFstandard);
        return racine_.Ajoute("7F10 - DF TELECOM", IMAGE_REPERTOIRE,
                              Enr(Entete(0x7F10, 2), DFstandard));
    }
    ListeEnr liste_;
    ARBRE_CARTE arbre_;
    // A reference into `arbre_`, so every node added through it belongs to the tree. It is
    // declared after `arbre_` so that it binds to an already built member.
    NoeudCarte& racine_ = arbre_.CNodeMF;
};

TEST_F(ArbreSIM, LignesDuRepertoire) {
    NoeudCarte* telecom = Telecom();
    // The FF record in the middle gives no row, so 0x6F3A lists two lines out of three records.
    Fichier(telecom, 0x6F3A, 3,
            {Numero("Messager", "888"), Octets(22, 0xFF), Numero("", "0102030405")});
    // The header gives two records: a third node is not read as one.
    Fichier(telecom, 0x6F3B, 2,
            {Numero("Urgences", "112"), Numero("", "15"), Numero("Trop", "999")});
    // Found by the identifier of its header, whatever its caption.
    Fichier(telecom, 0x6F40, 1, {Numero("Moi", "0600")}, "sans nom");
    struct CAS {
        MOT16 fid;
        std::vector<LIGNE_REPERTOIRE> lignes;
    };
    const std::vector<CAS> cas = {
        {0x6F3A, {{"Messager", "888", "0/1"}, {"", "0102030405", "0/1"}}},
        {0x6F3B, {{"Urgences", "112", "0/1"}, {"", "15", "0/1"}}},
        {0x6F40, {{"Moi", "0600", "0/1"}}},
        {0x6F44, {}},  // not in the tree
    };
    for (const CAS& c : cas) {
        SCOPED_TRACE(HexN(c.fid, 4));
        EXPECT_EQ(LignesRepertoire(racine_, c.fid), c.lignes);
    }
}

TEST_F(ArbreSIM, FichierSansNombreDEnregistrements) {
    NoeudCarte* telecom = Telecom();
    // A header cut before the record length gives no count: its records are not listed.
    Octets court = Entete(0x6F3A, 4, 66);
    // Cutting the header to 14 bytes drops byte 14, the record length, so the size of 66 has
    // nothing to divide it into a count.
    court.resize(14);
    NoeudCarte* f = telecom->Ajoute("6F3A", IMAGE_FICHIER, Enr(court, EFstandard));
    f->Ajoute("Rec 1", IMAGE_ENREGISTREMENT, Enr(Numero("Messager", "888"), RecordStandard));
    // The node is still found by the id in its header, even though its records are not listed.
    EXPECT_EQ(NoeudFichierSIM(racine_, 0x6F3A), f);
    EXPECT_TRUE(LignesRepertoire(racine_, 0x6F3A).empty());
    // A record of the walk carries the file identifier in its Info, not a header.
    EXPECT_EQ(NoeudFichierSIM(racine_, 0x6167), nullptr);
}

TEST(UtilSIM, GrilleDesCodes) {
    auto code = [](const char* nom, bool applicable, int cpt, int rehab, bool presente) {
        TCODE7816 c;
        c.NOM = nom;
        c.APPLICABLE = applicable;
        c.INVALIDE = !applicable;
        c.COMPTEUR = static_cast<OCTET>(cpt);
        c.REHAB = static_cast<OCTET>(rehab);
        c.PRESENTE = presente;
        return c;
    };
    // The two presence texts must differ, or the grid could not tell a presented code from one
    // that is not presented.
    const std::string oui = Message(MSG_CODE_PRESENTE), non = Message(MSG_CODE_NON_PRESENTE);
    ASSERT_NE(oui, non);
    struct CAS {
        TCODE7816 code;
        LIGNE_CODE attendu;
    };
    // The expected rows show the counters as text, or "N/A" when the code is not applicable, and
    // then the CHV number taken from the name (0 for ADM1). VERIFY is offered only for an
    // applicable code with a non-zero counter, and the last field then repeats the counter,
    // otherwise it is 0.
    const std::vector<CAS> cas = {
        {code("CHV1", true, 3, 10, true), {"CHV1", "3", "10", oui, true, 1, true, 3}},
        {code("CHV2", true, 1, 9, false), {"CHV2", "1", "9", non, true, 2, true, 1}},
        // Blocked: shown, not offered for a VERIFY.
        {code("CHV2", true, 0, 10, false), {"CHV2", "0", "10", non, true, 2, false, 0}},
        {code("ADM1", false, 0, 0, false), {"ADM1", "N/A", "N/A", "N/A", false, 0, false, 0}},
        // A disabled CHV1 is neither invalid nor applicable.
        {code("CHV1", false, 3, 10, true), {"CHV1", "N/A", "N/A", "N/A", false, 1, false, 0}},
    };
    for (const CAS& c : cas) {
        SCOPED_TRACE(c.code.NOM + " " + std::to_string(c.code.COMPTEUR));
        EXPECT_EQ(LigneCode(c.code), c.attendu);
    }
}

// A GSM SIM on the scripted reader: its MF header, CHV1 and CHV2 with their tries, and the
// VERIFY / CHANGE CHV it accepts.
struct SIM_SCRIPTEE {
    // Each CHV's current code as digits, checked against the first 8 data bytes of VERIFY or
    // CHANGE.
    std::map<int, std::string> codes = {{1, "1234"}, {2, "5678"}};
    // Tries left per CHV: 3 after each success, down by one for each wrong code, and a CHV at 0 is
    // blocked.
    std::map<int, int> essais = {{1, 3}, {2, 3}};
    bool muette = false;  // SELECT MF refused

    Octets EnteteMF() const {
        // The status byte of a CHV is 0x80 ORed with its tries left: 3 tries give 0x83.
        auto etat = [&](int n) { return static_cast<OCTET>(0x80 | essais.at(n)); };
        // 23 bytes, with the CHV1 status at index 18 and the CHV2 status at index 20, so the
        // header the explorer reads follows `essais`.
        return {0x00, 0x00, 0x10, 0x00, 0x3F, 0x00, 0x01,    0,    0,       0,    0,   0,
                0x0A, 0x03, 2,    1,    4,    0,    etat(1), 0x8A, etat(2), 0x8A, 0x00};
    }
    // Only class A0 commands of at least 5 bytes are answered. Any instruction other than SELECT,
    // VERIFY or CHANGE CHV gets 6D00.
    REPONSE_CARTE Repond(const Octets& c) {
        if (c.size() < 5 || c[0] != 0xA0) return Refus(0x6E, 0x00);
        if (c[1] == 0xA4) {
            // SELECT succeeds only for 3F00, and never while `muette` is set.
            if (muette || DonneesCommande(c) != Octets{0x3F, 0x00}) return Refus(0x94, 0x04);
            return {EnteteMF()};
        }
        if (c[1] == 0x20 || c[1] == 0x24) {
            // P2 names the CHV.
            const int n = c[3];
            // A blocked CHV answers 98 40 without comparing the code, and its tries do not change.
            if (essais[n] == 0) return Refus(0x98, 0x40);
            // The expected field is the code's characters padded with FF to 8 bytes, so "1234"
            // becomes '1','2','3','4',FF,FF,FF,FF.
            Octets attendu(8, 0xFF);
            std::copy(codes[n].begin(), codes[n].end(), attendu.begin());
            const Octets d = DonneesCommande(c);
            if (d.size() < 8 || Octets(d.begin(), d.begin() + 8) != attendu)
                return --essais[n] == 0 ? Refus(0x98, 0x40) : Refus(0x98, 0x04);
            essais[n] = 3;
            // For CHANGE CHV the new code is read from data bytes 8 to 11, so only four characters
            // are kept.
            if (c[1] == 0x24) codes[n] = std::string(d.begin() + 8, d.begin() + 12);
            return {};
        }
        return Refus(0x6D, 0x00);
    }
};

// The response hook is a lambda with no capture, so it reaches the current test's card through
// this pointer. `SetUp` sets it and `TearDown` clears it.
SIM_SCRIPTEE* g_carte = nullptr;

class CodesSIM : public ::testing::Test {
  protected:
    // The order matters: open context 1, put the scripted reader on it, mark it as a SIM, and only
    // then route responses. Clearing `g_commandes` makes the counts start with this test.
    void SetUp() override {
        OuvrirContexte(1);
        DefinitCarteEssai(1, CarteScriptee);
        ChangerTypeCarte(1, SIM);
        g_carte = &carte_;
        g_reponse = [](const Octets& c) { return g_carte->Repond(c); };
        g_commandes.clear();
    }
    // Undoes `SetUp` so that no later test reaches this test's card or its hook.
    void TearDown() override {
        DefinitCarteEssai(1, nullptr);
        FermerContexte(1);
        g_reponse = nullptr;
        g_carte = nullptr;
    }
    // Counts the recorded commands that have class A0 and instruction `ins`.
    std::size_t Envoyees(OCTET ins) {
        std::size_t n = 0;
        for (const Octets& c : g_commandes) n += EstCommande(c, 0xA0, ins);
        return n;
    }
    // The pointer points into `l`, so it is good only until `l` is filled again. The tests look
    // the row up again after each operation.
    static const LIGNE_CODE* Ligne(const std::vector<LIGNE_CODE>& l, const std::string& nom) {
        for (const LIGNE_CODE& c : l)
            if (c.NOM == nom) return &c;
        return nullptr;
    }
    SIM_SCRIPTEE carte_;
    std::vector<LIGNE_CODE> lignes_;
};

TEST_F(CodesSIM, VerifierPuisChangerSurLaCarte) {
    ASSERT_EQ(RemplitCodesContexte(1, lignes_), 0);
    ASSERT_NE(Ligne(lignes_, "CHV1"), nullptr);
    // Just after the grid is filled, no CHV has been presented, so CHV1 shows as not presented.
    EXPECT_EQ(Ligne(lignes_, "CHV1")->PRESENTE, Message(MSG_CODE_NON_PRESENTE));

    // A wrong code: the tries the card now gives, then the right one.
    EXPECT_EQ(VerifieCodeContexte(1, 1, "0000", lignes_), 0);
    // The wrong code left the card with 2 tries, and the grid shows what the card now reports.
    EXPECT_EQ(Ligne(lignes_, "CHV1")->RESTANTS, "2");
    EXPECT_EQ(Ligne(lignes_, "CHV1")->PRESENTE, Message(MSG_CODE_NON_PRESENTE));
    EXPECT_EQ(VerifieCodeContexte(1, 1, "1234", lignes_), 0);
    EXPECT_EQ(Ligne(lignes_, "CHV1")->RESTANTS, "3");
    EXPECT_EQ(Ligne(lignes_, "CHV1")->PRESENTE, Message(MSG_CODE_PRESENTE));

    // CHANGE CHV2: the current code then the new one, 8 bytes each.
    g_commandes.clear();
    // A wrong current code is refused by the card and costs CHV2 a try.
    EXPECT_EQ(ChangeCodeContexte(1, 2, "9999", "4321", "4321", lignes_), MSG_CHANGEMENT_REFUSE);
    EXPECT_EQ(Ligne(lignes_, "CHV2")->RESTANTS, "2");
    EXPECT_EQ(ChangeCodeContexte(1, 2, "5678", "4321", "4321", lignes_), MSG_CODE_CHANGE);
    // Lc is 0x10: the old code padded to 8 bytes with FF, then the new one padded the same way.
    const Octets change = {0xA0, 0x24, 0x00, 0x02, 0x10, '5', '6',  '7',  '8',  0xFF, 0xFF,
                           0xFF, 0xFF, '4',  '3',  '2',  '1', 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(g_commandes.back(), change);
    EXPECT_EQ(carte_.codes[2], "4321");
    EXPECT_EQ(Ligne(lignes_, "CHV2")->RESTANTS, "3");
    EXPECT_EQ(Ligne(lignes_, "CHV2")->PRESENTE, Message(MSG_CODE_PRESENTE));
}

TEST_F(CodesSIM, RefusAvantLaCarte) {
    ASSERT_EQ(RemplitCodesContexte(1, lignes_), 0);
    // CHV2 is blocked on the card, and the grid is filled again so that it knows.
    carte_.essais[2] = 0;
    ASSERT_EQ(RemplitCodesContexte(1, lignes_), 0);
    struct CAS {
        const char* nom;
        std::function<std::int32_t()> operation;
        std::int32_t status;
    };
    const std::vector<CAS> cas = {
        {"nouveaux codes différents",
         [this] { return ChangeCodeContexte(1, 1, "1234", "1111", "2222", lignes_); },
         MSG_CODES_DIFFERENTS},
        {"texte de neuf caractères",
         [this] { return VerifieCodeContexte(1, 1, "123456789", lignes_); }, MSG_CODE_SIM_REFUSE},
        {"hexadécimal illisible",
         [this] { return ChangeCodeContexte(1, 1, "#12G4", "1111", "1111", lignes_); },
         MSG_CODE_SIM_REFUSE},
        {"CHV2 bloqué", [this] { return VerifieCodeContexte(1, 2, "5678", lignes_); },
         MSG_CODE_INUTILISABLE},
        {"pas un CHV", [this] { return VerifieCodeContexte(1, 3, "1234", lignes_); },
         MSG_CODE_INUTILISABLE},
        {"coeur occupé",
         [this] {
             // Held for the whole call, so the core is busy and the verification is expected to
             // return `ST_OCCUPE`.
             GardeOccupation autre;
             return VerifieCodeContexte(1, 1, "1234", lignes_);
         },
         ST_OCCUPE},
        {"carte qui n'est plus une SIM",
         [this] {
             // The SIM type is restored before returning, so the cases after this one still run
             // against a SIM.
             ChangerTypeCarte(1, EMV);
             const std::int32_t s = VerifieCodeContexte(1, 1, "1234", lignes_);
             ChangerTypeCarte(1, SIM);
             return s;
         },
         MSG_EXPLORATION_IMPOSSIBLE},
    };
    for (const CAS& c : cas) {
        SCOPED_TRACE(c.nom);
        g_commandes.clear();
        EXPECT_EQ(c.operation(), c.status);
        // Each refusal must come before the card: no VERIFY (20) or CHANGE CHV (24) may have been
        // sent.
        EXPECT_EQ(Envoyees(0x20) + Envoyees(0x24), 0u);
    }
}

TEST_F(CodesSIM, MFIllisible) {
    // With SELECT MF refused, filling the grid fails with `MSG_ECHEC_SIM`.
    carte_.muette = true;
    EXPECT_EQ(RemplitCodesContexte(1, lignes_), MSG_ECHEC_SIM);
}

}  // namespace
