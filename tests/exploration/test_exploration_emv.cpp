// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "carte_scriptee.h"
#include "exploration/emv.h"
#include "exploration/mapping.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "support/fixtures.h"
#include "support/hote_enregistreur.h"

namespace {

// The two AIDs differ only in their fifth byte.
const std::vector<OCTET> AID_VISA = {0xA0, 0x00, 0x00, 0x00, 0x03, 0x10, 0x10};
const std::vector<OCTET> AID_MC = {0xA0, 0x00, 0x00, 0x00, 0x04, 0x10, 0x10};
// The PDOL asks for 4 + 6 + 4 = 14 bytes, so the GPO data is 83 0E followed by 14 bytes, for an Lc
// of 16.
const std::vector<OCTET> PDOL = {0x9F, 0x66, 0x04, 0x9F, 0x02, 0x06, 0x9F, 0x37, 0x04};

// Copies the characters without a terminator, for comparison with SELECT data.
std::vector<OCTET> Octets(const std::string& s) {
    return {s.begin(), s.end()};
}

// An EMV card described by tables; the handler answers from them.
struct CARTE_EMV {
    bool pse = true;                                            // answers 1PAY.SYS.DDF01
    bool ppse = false;                                          // answers 2PAY.SYS.DDF01
    std::vector<std::vector<OCTET>> entreesPSE;                 // directory entries (61 templates)
    // Looked up by the exact SELECT data, so a name that is a partial AID does not match.
    std::map<std::vector<OCTET>, std::vector<OCTET>> fci;       // by AID
    std::map<std::vector<OCTET>, REPONSE_CARTE> gpo;            // by AID
    std::map<std::pair<int, int>, std::vector<OCTET>> records;  // (SFI, record)
    std::map<MOT16, std::vector<OCTET>> getData;
    bool toutesLectures = false;             // every READ RECORD answers 90 00
    std::set<std::vector<OCTET>> refus6985;  // AIDs refused once with 69 85
    // Set only by a SELECT that succeeds; GPO answers are looked up by it.
    std::vector<OCTET> courante;
    // The log already holds the current command when the handler runs. With 4, commands 1 to 4 are
    // answered and the fifth gets status 1200.
    int echecExchangeApres = -1;  // the reader fails at that command number

    // Dispatches on CLA and INS. A two-byte command starting with FF, such as the FF 08 seen in
    // the 69 85 test, gets a default answer.
    REPONSE_CARTE Repond(const std::vector<OCTET>& c) {
        if (echecExchangeApres >= 0 && static_cast<int>(g_commandes.size()) > echecExchangeApres)
            return {{}, 0, 0, 1200};
        if (c.size() == 2 && c[0] == 0xFF) return {};
        if (EstCommande(c, 0x00, 0xA4)) {
            const std::vector<OCTET> nom = DonneesCommande(c);
            if (nom == Octets("1PAY.SYS.DDF01") && pse)
                return {Tlv(0x6F, Concat({Tlv(0x84, nom), Tlv(0xA5, Tlv(0x88, {0x01}))}))};
            if (nom == Octets("2PAY.SYS.DDF01") && ppse) {
                std::vector<OCTET> bf;
                for (const auto& e : entreesPSE) bf.insert(bf.end(), e.begin(), e.end());
                return {Tlv(0x6F, Concat({Tlv(0x84, nom), Tlv(0xA5, Tlv(0xBF0C, bf))}))};
            }
            // An unknown name gets 6A 82. A name in refus6985 is refused only once, because erase
            // removes it and returns 1. Since this check follows the FCI lookup, it applies only
            // to AIDs that have an FCI.
            auto it = fci.find(nom);
            if (it == fci.end()) return Refus(0x6A, 0x82);
            if (refus6985.erase(nom)) return Refus(0x69, 0x85);
            courante = nom;
            return {it->second};
        }
        if (EstCommande(c, 0x00, 0xB2)) {
            // Every READ RECORD gets a 70 holding a 5A of length zero, whatever the SFI or record
            // number.
            if (toutesLectures) return {Tlv(0x70, {0x5A, 0x00})};
            // P2 carries the SFI in its top five bits and P1 the record number; for example, P2
            // 0x14 gives SFI 2.
            auto it = records.find({c[3] >> 3, c[2]});
            if (it == records.end()) return Refus(0x6A, 0x83);
            return {it->second};
        }
        // The stored answer can itself be a refusal, as in the 69 84 test.
        if (EstCommande(c, 0x80, 0xA8)) {
            auto it = gpo.find(courante);
            return it == gpo.end() ? Refus(0x69, 0x85) : it->second;
        }
        if (EstCommande(c, 0x80, 0xCA)) {
            // The GET DATA tag is taken from P1 and P2.
            auto it = getData.find(static_cast<MOT16>(c[2] << 8 | c[3]));
            return it == getData.end() ? Refus(0x6A, 0x88) : REPONSE_CARTE{it->second};
        }
        return Refus(0x6D, 0x00);
    }
};

// The handler lambdas capture nothing and reach the card through this pointer, so it must be set
// before any exchange.
CARTE_EMV* g_carte = nullptr;

// Builds a 61 entry holding 4F with the AID, plus the label under the chosen tag when the label is
// not empty.
std::vector<OCTET> EntreePSE(const std::vector<OCTET>& aid, const std::string& label = "",
                             std::uint32_t etiquette = 0x50) {
    std::vector<OCTET> v = Tlv(0x4F, aid);
    if (!label.empty()) v = Concat({v, TlvTexte(etiquette, label)});
    return Tlv(0x61, v);
}

// The A5 template may be empty, as it is for applications without proprietary data.
std::vector<OCTET> FciAppli(const std::vector<OCTET>& aid, std::vector<OCTET> proprietaire = {}) {
    return Tlv(0x6F, Concat({Tlv(0x84, aid), Tlv(0xA5, proprietaire)}));
}

// A contact card with a PSE naming VISA and MASTERCARD; VISA answers GPO in format 1 with an
// AFL naming SFI 2 (records 1-2) and SFI 3 (record 1), MASTERCARD in format 2 with SFI 4.
CARTE_EMV CarteDeuxApplications() {
    CARTE_EMV c;
    c.entreesPSE = {EntreePSE(AID_VISA, "VISA"), EntreePSE(AID_MC, "MASTERCARD")};
    // SFI 1 record 1 lists both entries. Record 2 is absent, so the card answers it with 6A 83.
    c.records[{1, 1}] = Tlv(0x70, Concat({c.entreesPSE[0], c.entreesPSE[1]}));
    c.fci[AID_VISA] = FciAppli(AID_VISA, Concat({TlvTexte(0x50, "VISA"), Tlv(0x9F38, PDOL)}));
    c.fci[AID_MC] = FciAppli(AID_MC, TlvTexte(0x50, "MASTERCARD"));
    // AIP 18 00. The AFL entry 10 01 02 00 gives SFI 2, records 1 to 2; 18 01 01 00 gives SFI 3,
    // record 1.
    c.gpo[AID_VISA] = {Tlv(0x80, {0x18, 0x00, 0x10, 0x01, 0x02, 0x00, 0x18, 0x01, 0x01, 0x00})};
    // AIP 19 80, with AFL 20 01 01 00 giving SFI 4, record 1.
    c.gpo[AID_MC] = {
        Tlv(0x77, Concat({Tlv(0x82, {0x19, 0x80}), Tlv(0x94, {0x20, 0x01, 0x01, 0x00})}))};
    c.records[{2, 1}] = Tlv(0x70, Tlv(0x5A, {0x49, 0x70, 0x12, 0x34, 0x56, 0x78, 0x90, 0x12}));
    c.records[{2, 2}] = Tlv(0x70, Tlv(0x5F24, {0x28, 0x12, 0x31}));
    c.records[{3, 1}] = Tlv(0x70, Tlv(0x8E, {0, 0, 0, 0, 0, 0, 0, 0, 0x42, 0x03}));
    c.records[{4, 1}] = Tlv(0x70, Tlv(0x5A, {0x54, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}));
    // ATC 00 2A = 42 and 9F17 = 3.
    c.getData[0x9F36] = Tlv(0x9F36, {0x00, 0x2A});
    c.getData[0x9F17] = Tlv(0x9F17, {0x03});
    return c;
}

// SetUp resets the configuration, points REPERTOIRE at the temporary directory and opens context 1
// with the scripted EMV card. It then empties the command log and routes every answer to g_carte.
// TearDown undoes this and clears the globals.
class ExplorationEmv : public ::testing::Test {
  protected:
    void SetUp() override {
        *ConfigurationModifiable() = CONFIGURATION{};
        // dossier_ is a member, so it exists before SetUp runs.
        ConfigurationModifiable()->REPERTOIRE = dossier_.Chemin() + "/";
        OuvrirContexte(1);
        DefinitCarteEssai(1, CarteScriptee);
        ChangerTypeCarte(1, EMV);
        g_commandes.clear();
        g_reponse = [](const std::vector<OCTET>& c) { return g_carte->Repond(c); };
    }
    void TearDown() override {
        DefinitCarteEssai(1, nullptr);
        FermerContexte(1);
        g_reponse = nullptr;
        g_carte = nullptr;
        *ConfigurationModifiable() = CONFIGURATION{};
    }
    // g_carte must be set before ConstruitArbre, because the handler dereferences it on the first
    // command.
    std::int32_t Explore(CARTE_EMV& carte) {
        g_carte = &carte;
        return ConstruitArbre(1);
    }
    // Both refer into context 1, so they are valid only while it is open.
    NoeudCarte& Racine() { return Contexte(1)->PT_ISO()->Explo.CNodeMF; }
    TAppliBancaire& Banque() { return Contexte(1)->PT_ISO()->Explo.AppliBancaire; }
    // Returns, in the order sent, the logged commands with that CLA and INS.
    std::vector<std::vector<OCTET>> Commandes(OCTET cla, OCTET ins) const {
        std::vector<std::vector<OCTET>> r;
        for (const auto& c : g_commandes)
            if (EstCommande(c, cla, ins)) r.push_back(c);
        return r;
    }
    // Captions of the tree, one per node, indented by level.
    std::string Plan() {
        std::string s;
        // Only used in failure messages, to show the whole tree.
        for (NoeudCarte* n = &Racine(); n != nullptr; n = n->NoeudSuivant())
            s += std::string(static_cast<std::size_t>(n->Niveau()) * 2, ' ') + n->Texte + "\n";
        return s;
    }
    // Returns the first node whose caption matches exactly, or nullptr.
    NoeudCarte* Trouve(const std::string& texte) {
        for (NoeudCarte* n = &Racine(); n != nullptr; n = n->NoeudSuivant())
            if (n->Texte == texte) return n;
        return nullptr;
    }

    DossierTemporaire dossier_;
    // The trace test reads the lines it collects.
    HoteEnregistreur hote_;
};

TEST_F(ExplorationEmv, PseContactDeuxApplicationsFormats1Et2) {
    CARTE_EMV carte = CarteDeuxApplications();
    ASSERT_EQ(Explore(carte), 0);

    ASSERT_EQ(Banque().NBAppliBancaire(), 2);
    EXPECT_EQ(Banque().DFAppliBancaire[0]->Texte, "VISA");
    EXPECT_EQ(Banque().DFAppliBancaire[1]->Texte, "MASTERCARD");
    EXPECT_EQ(Banque().DFAppliBancaire[0]->Enr->TypeEnr, DFstandard);
    ASSERT_NE(Banque().EFPIN, nullptr);
    EXPECT_EQ(Banque().EFPIN->Texte, "PIN");
    EXPECT_FALSE(Contexte(1)->SANS_CONTACT);

    // READ RECORD P2 = SFI x 8 + 4: the PSE file (SFI 1), then each AFL file once.
    std::vector<std::pair<int, int>> lus;
    // Each pair is (P1, P2) = (record, SFI x 8 + 4).
    for (const auto& c : Commandes(0x00, 0xB2)) lus.emplace_back(c[2], c[3]);
    // 0x0C, 0x14, 0x1C and 0x24 are SFI 1, 2, 3 and 4. Each file is read from record 1 until the
    // card refuses, so SFI 2 is read up to record 3 even though its AFL ends at 2.
    const std::vector<std::pair<int, int>> attendu = {
        {1, 0x0C}, {2, 0x0C},                                   // PSE records 1, 2 (refused)
        {1, 0x14}, {2, 0x14}, {3, 0x14}, {1, 0x1C}, {2, 0x1C},  // VISA: SFI 2, SFI 3
        {1, 0x24}, {2, 0x24}};                                  // MASTERCARD, format 2: SFI 4
    EXPECT_EQ(lus, attendu);

    // Both applications' records are under their own node, the format 2 AFL included.
    NoeudCarte* mc = Banque().DFAppliBancaire[1];
    // MASTERCARD must have a child "EF 4" holding exactly its one record.
    bool ef4 = false;
    for (const auto& e : mc->Enfants) ef4 |= e->Texte == "EF 4" && e->Enfants.size() == 1;
    EXPECT_TRUE(ef4) << Plan();
    // Template nodes keep their value bytes.
    NoeudCarte* n = nullptr;
    std::vector<OCTET> v;
    // The +2 counts the tag byte and the one-byte length stored with the value.
    ASSERT_TRUE(ChercheTag(&Racine(), 0x6F, n, v));
    EXPECT_EQ(n->Enr->Lenr(), v.size() + 2);
    // The GET DATA answers hang under "GetData"; the temporary "Break" nodes are gone.
    EXPECT_NE(Trouve("GetData"), nullptr);
    // The tree is printed if a "Break" node remains.
    EXPECT_EQ(Trouve("Break"), nullptr) << Plan();
}

TEST_F(ExplorationEmv, ElementsDecodesALaTraceSurDemande) {
    CARTE_EMV carte = CarteDeuxApplications();
    ASSERT_EQ(Explore(carte), 0);
    // rfind at position 0 tests for the prefix. Lines accumulate across walks, so the zero count
    // after the first walk means every match later comes from the second.
    auto traces = [this] {
        int n = 0;
        for (const std::string& l : hote_.Lignes()) n += l.rfind("*--    ", 0) == 0;
        return n;
    };
    EXPECT_EQ(traces(), 0);
    // Both options are set before the second walk.
    ConfigurationModifiable()->CB_Trace = true;
    ConfigurationModifiable()->CB_verbeux = true;
    ASSERT_EQ(Explore(carte), 0);
    EXPECT_GT(traces(), 10);
    bool pan = false;
    for (const std::string& l : hote_.Lignes()) pan |= l.find("T=#5A") != std::string::npos;
    EXPECT_TRUE(pan);
}

// Shows where the PDOL values in the first GPO come from. With the contact preference on and
// GPO.txt present, they are filled from the file's default lines; otherwise the same 14-byte
// length is sent with zeros.
TEST_F(ExplorationEmv, DonneesGpoRempliesDuPdol) {
    struct CAS {
        const char* nom;
        bool preferenceContact;
        bool fichier;
        std::vector<OCTET> attendu;
    };
    // Here 83 0E is followed by the 14 bytes taken from the default GPO.txt lines.
    const std::vector<OCTET> valeurs = {0x83, 0x0E, 0xB4, 0x20, 0x40, 0x00, 0x00, 0x00,
                                        0x00, 0x00, 0x10, 0x00, 0x5F, 0x7A, 0x03, 0x32};
    std::vector<OCTET> zeros = {0x83, 0x0E};
    // 83 0E followed by 14 zero bytes, 16 in all.
    zeros.resize(16, 0x00);
    const std::vector<CAS> cas = {
        {"contact, preference on, GPO.txt", true, true, valeurs},
        {"contact, preference off: the PDOL is still filled, with zeros", false, true, zeros},
        {"no GPO.txt: zeros", true, false, zeros},
    };
    for (const CAS& k : cas) {
        SCOPED_TRACE(k.nom);
        ConfigurationModifiable()->GPO_CONTACT = k.preferenceContact;
        // The file is deleted before each case, so the cases without a file cannot reuse one
        // written earlier.
        std::remove(CheminGPO().c_str());
        if (k.fichier) {
            ASSERT_EQ(EcritGPO(CheminGPO(), LignesGPOParDefaut()), 0);
        }
        // The log is emptied so that only this case's two GPO commands are counted.
        g_commandes.clear();
        CARTE_EMV carte = CarteDeuxApplications();
        ASSERT_EQ(Explore(carte), 0);
        const auto gpo = Commandes(0x80, 0xA8);
        ASSERT_EQ(gpo.size(), 2u);
        // 2 header bytes + 14 = 16.
        EXPECT_EQ(gpo[0][4], 16);  // Lc
        EXPECT_EQ(DonneesCommande(gpo[0]), k.attendu);
        // An application without a PDOL gets the empty template.
        EXPECT_EQ(DonneesCommande(gpo[1]), (std::vector<OCTET>{0x83, 0x00}));
    }
}

// Every record answers 70 5A 00 without any 61 entry, so no application is found and all 255 reads
// are of SFI 1, with P1 from 1 to 255.
TEST_F(ExplorationEmv, LecturesSansFinArreteesA255) {
    CARTE_EMV carte = CarteDeuxApplications();
    carte.toutesLectures = true;
    // The PSE record is unused here anyway, since toutesLectures answers every read.
    carte.entreesPSE.clear();
    ASSERT_EQ(Explore(carte), 0);
    const auto lectures = Commandes(0x00, 0xB2);
    ASSERT_EQ(lectures.size(), 255u);
    EXPECT_EQ(lectures.front()[2], 1);
    EXPECT_EQ(lectures.back()[2], 255);
    NoeudCarte* ef = Trouve("EF 1");
    ASSERT_NE(ef, nullptr);
    EXPECT_EQ(ef->Enfants.size(), 255u);
}

// Shows that an application refused once with 69 85 is still explored after a retry.
TEST_F(ExplorationEmv, Select6985ResetACoudEtNouvelEssai) {
    CARTE_EMV carte = CarteDeuxApplications();
    carte.refus6985 = {AID_VISA};
    ASSERT_EQ(Explore(carte), 0);
    // SELECT VISA refused, warm reset, SELECT PSE, SELECT VISA again.
    auto it = std::find(g_commandes.begin(), g_commandes.end(), std::vector<OCTET>{0xFF, 0x08});
    // it - 1 is the refused SELECT; the bound checks that it + 1 and it + 2 exist.
    ASSERT_NE(it, g_commandes.end());
    ASSERT_GE(g_commandes.end() - it, 3);
    EXPECT_EQ(DonneesCommande(*(it - 1)), AID_VISA);
    EXPECT_EQ(DonneesCommande(*(it + 1)), Octets("1PAY.SYS.DDF01"));
    EXPECT_EQ(DonneesCommande(*(it + 2)), AID_VISA);
    // The retry succeeds because refus6985 forgot VISA after the first refusal, so both
    // applications are found and VISA's AFL file is still read.
    EXPECT_EQ(Banque().NBAppliBancaire(), 2);
    EXPECT_NE(Trouve("EF 2"), nullptr) << Plan();
}

TEST_F(ExplorationEmv, Gpo6984PasserEnContact) {
    CARTE_EMV carte = CarteDeuxApplications();
    // VISA's GPO is refused with 69 84.
    carte.gpo[AID_VISA] = Refus(0x69, 0x84);
    ASSERT_EQ(Explore(carte), 0);
    const auto infos = LignesInformation(1);
    EXPECT_NE(std::find(infos.begin(), infos.end(), "GPO : passer en contact"), infos.end());
    // No AFL for VISA, but its GET DATA objects and the next application are still read.
    EXPECT_NE(Trouve("GetData"), nullptr);
    // VISA gets no AFL reads, so no EF 2 appears, while MASTERCARD's EF 4 is still read.
    EXPECT_EQ(Trouve("EF 2"), nullptr);
    EXPECT_NE(Trouve("EF 4"), nullptr);
}

// Replaces the two-entry directory with eleven entries, so that none is dropped.
TEST_F(ExplorationEmv, OnzeApplicationsToutesParcourues) {
    CARTE_EMV carte = CarteDeuxApplications();
    std::vector<OCTET> rec;
    for (int i = 0; i < 11; ++i) {
        // The AIDs differ only in their last byte, i.
        std::vector<OCTET> aid = {0xA0, 0x00, 0x00, 0x00, 0x42, 0x00, static_cast<OCTET>(i)};
        const std::string label = "APP" + std::to_string(i + 1);
        const auto e = EntreePSE(aid, label);
        rec.insert(rec.end(), e.begin(), e.end());
        carte.fci[aid] = FciAppli(aid, TlvTexte(0x50, label));
    }
    carte.records[{1, 1}] = Tlv(0x70, rec);
    ASSERT_EQ(Explore(carte), 0);
    ASSERT_EQ(Banque().NBAppliBancaire(), 11);
    EXPECT_EQ(Banque().DFAppliBancaire[10]->Texte, "APP11");
    // The two original AIDs are not in this directory and are never selected.
    EXPECT_EQ(Commandes(0x00, 0xA4).size(), 12u);  // PSE + 11 applications
}

TEST_F(ExplorationEmv, LibellesDeLeurPropreEntree) {
    CARTE_EMV carte = CarteDeuxApplications();
    // The first entry has no label: it must not take the second one's.
    const std::vector<OCTET> rec =
        Concat({EntreePSE(AID_VISA), EntreePSE(AID_MC, "MC PREF", 0x9F12)});
    // Replaces SFI 1 record 1 with the two entries built above.
    carte.records[{1, 1}] = Tlv(0x70, rec);
    ASSERT_EQ(Explore(carte), 0);
    ASSERT_EQ(Banque().NBAppliBancaire(), 2);
    // Without a label, the caption falls back to # followed by the AID in hex.
    EXPECT_EQ(Banque().DFAppliBancaire[0]->Texte, "#A0000000031010");
    // The label stored under 9F12 is used as the caption.
    EXPECT_EQ(Banque().DFAppliBancaire[1]->Texte, "MC PREF");
}

// Shows where the log comes from: its entry comes from the selected application's FCI, and its
// format from GET DATA 9F4F.
TEST_F(ExplorationEmv, JournalDeLApplicationSelectionnee) {
    CARTE_EMV carte = CarteDeuxApplications();
    // The log entry (SFI 11, 3 records) is in VISA's own answer, not in the directory.
    carte.fci[AID_VISA] = FciAppli(
        AID_VISA, Concat({TlvTexte(0x50, "VISA"), Tlv(0xBF0C, Tlv(0x9F4D, {0x0B, 0x03}))}));
    // The format is 9A of 3 bytes followed by 9F02 of 6 bytes, so each 9-byte record below fits it
    // exactly.
    carte.getData[0x9F4F] = Tlv(0x9F4F, {0x9A, 0x03, 0x9F, 0x02, 0x06});
    carte.records[{11, 1}] = {0x26, 0x12, 0x01, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00};
    carte.records[{11, 2}] = {0x26, 0x12, 0x02, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00};
    ASSERT_EQ(Explore(carte), 0);
    ASSERT_NE(Banque().EFLog, nullptr);
    EXPECT_EQ(Banque().EFLog->Texte, "EF 11 (Common LOG)");
    EXPECT_EQ(Banque().EFLog->Enr->TypeEnr, EMVLogEF);
    // The log format, then the two records read (the third is refused).
    ASSERT_EQ(Banque().EFLog->Enfants.size(), 3u);
    // Enfants[0] holds the format, and records 1 and 2 follow it.
    EXPECT_EQ(Banque().EFLog->Enfants[2]->Texte, "Rec 2");
    EXPECT_EQ(Banque().EFLog->Enfants[2]->Enr->TypeEnr, EMVLogRecord);
    // Log records are read with P2 = 11 x 8 + 4, three at most.
    int lectures = 0;
    // 11 x 8 + 4 = 92 = 0x5C, and no other SFI produces that P2.
    for (const auto& c : Commandes(0x00, 0xB2)) lectures += c[3] == 0x5C;
    EXPECT_EQ(lectures, 3);
}

// With pse false, 1PAY.SYS.DDF01 has no FCI and is refused with 6A 82, so the directory is reached
// through 2PAY.SYS.DDF01 and the walk counts as contactless.
TEST_F(ExplorationEmv, PpseSansContact) {
    CARTE_EMV carte = CarteDeuxApplications();
    carte.pse = false;
    carte.ppse = true;
    // GPO.txt is written so that the contactless PDOL values come from it.
    ASSERT_EQ(EcritGPO(CheminGPO(), LignesGPOParDefaut()), 0);
    ASSERT_EQ(Explore(carte), 0);
    EXPECT_TRUE(Contexte(1)->SANS_CONTACT);
    ASSERT_EQ(Banque().NBAppliBancaire(), 2);
    EXPECT_EQ(Racine().Enfants[0]->Texte, "2PAY.SYS.DDF01");
    // Contactless: GPO.txt values by default.
    const auto gpo = Commandes(0x80, 0xA8);
    ASSERT_FALSE(gpo.empty());
    // Byte 2 is the first value byte after 83 0E, the same 0xB4 as in the PDOL test.
    EXPECT_EQ(DonneesCommande(gpo[0])[2], 0xB4);
    EXPECT_EQ(Trouve("Break"), nullptr);
}

// The PSE answer here carries no A5 template, so no SFI is given. Only the directory node is
// added, no application is found, and no GET DATA is sent.
TEST_F(ExplorationEmv, PseSansSfiSeulementLeRepertoire) {
    CARTE_EMV carte = CarteDeuxApplications();
    g_carte = &carte;
    // Replaces the handler installed by SetUp. Commands other than this SELECT still go to the
    // scripted card.
    g_reponse = [](const std::vector<OCTET>& c) {
        if (EstCommande(c, 0x00, 0xA4) && DonneesCommande(c) == Octets("1PAY.SYS.DDF01"))
            return REPONSE_CARTE{Tlv(0x6F, Tlv(0x84, Octets("1PAY.SYS.DDF01")))};
        return g_carte->Repond(c);
    };
    // ConstruitArbre is called directly, since g_carte is already set.
    ASSERT_EQ(ConstruitArbre(1), 0);
    ASSERT_EQ(Racine().Enfants.size(), 1u);
    EXPECT_EQ(Racine().Enfants[0]->Texte, "1PAY.SYS.DDF01");
    EXPECT_EQ(Banque().EFPIN, nullptr);
    EXPECT_TRUE(Commandes(0x80, 0xCA).empty());
}

TEST_F(ExplorationEmv, EchecDuLecteurFinitLExplorationAvecSonStatut) {
    CARTE_EMV carte = CarteDeuxApplications();
    // The fifth command fails.
    carte.echecExchangeApres = 4;
    const std::int32_t st = Explore(carte);
    EXPECT_EQ(st, 1200);
    EXPECT_EQ(StatutExploration(1), 1200);
    // The failing command is logged, so the count is 5.
    EXPECT_EQ(g_commandes.size(), 5u);  // nothing sent after the failure
    // The failure still returns the explorer to rest, removes the temporary nodes and ends the
    // information lines with the status message.
    EXPECT_EQ(EtatExplorateur(1), EtatExploration::Repos);
    EXPECT_EQ(Trouve("Break"), nullptr) << Plan();
    const auto infos = LignesInformation(1);
    ASSERT_FALSE(infos.empty());
    EXPECT_EQ(infos.back(), Message(1200));
}

// With EMV_RECHERCHE 2, the AIDs A0 00 00 00 03 and A0 00 00 00 04 are selected directly, with the
// last byte running from EMV_DEBUT to EMV_FIN, and no PSE is tried.
TEST_F(ExplorationEmv, SelectionDirecteParPlage) {
    ConfigurationModifiable()->EMV_RECHERCHE = 2;
    ConfigurationModifiable()->EMV_DEBUT = 3;
    ConfigurationModifiable()->EMV_FIN = 4;
    CARTE_EMV carte = CarteDeuxApplications();
    const std::vector<OCTET> aid3 = {0xA0, 0x00, 0x00, 0x00, 0x03};
    carte.fci[aid3] = FciAppli(aid3, TlvTexte(0x50, "CB"));
    ASSERT_EQ(Explore(carte), 0);
    const auto selects = Commandes(0x00, 0xA4);
    ASSERT_EQ(selects.size(), 2u);
    EXPECT_EQ(DonneesCommande(selects[0]), aid3);
    EXPECT_EQ(DonneesCommande(selects[1]), (std::vector<OCTET>{0xA0, 0x00, 0x00, 0x00, 0x04}));
    ASSERT_EQ(Banque().NBAppliBancaire(), 1);
    EXPECT_EQ(Banque().DFAppliBancaire[0]->Texte, "CB");
    // Only A0 00 00 00 03 has an FCI, so the single application hangs directly under the root.
    EXPECT_EQ(Banque().DFAppliBancaire[0]->Parent, &Racine());
}

// A host that asks for a stop after a number of pauses of the walk.
class HoteArret : public HoteEnregistreur {
  public:
    // The stop request is sent at the pause whose number equals this value. Since the counter
    // reaches 1 before it is compared, 0 or -1 never trigger a stop.
    int pausesAvantArret = 0;
    int pauses = 0;
    void TraiteEvenements() override {
        // Asks for the walk of context 1 to stop.
        if (++pauses == pausesAvantArret) DemandeArret(1);
    }
};

// The cleanup at the end runs only if every ASSERT before it passes.
TEST(ExplorationArret, ArretGardeLArbreQuiSeSauve) {
    *ConfigurationModifiable() = CONFIGURATION{};
    DossierTemporaire dossier;
    OuvrirContexte(1);
    DefinitCarteEssai(1, CarteScriptee);
    ChangerTypeCarte(1, EMV);
    HoteArret hote;
    CARTE_EMV carte = CarteDeuxApplications();
    g_carte = &carte;
    g_reponse = [](const std::vector<OCTET>& c) { return g_carte->Repond(c); };

    // A whole walk first, to know how many commands it sends.
    g_commandes.clear();
    ASSERT_EQ(ConstruitArbre(1), 0);
    // The command count and record count of a full walk serve as references for the later walks.
    const std::size_t toutes = g_commandes.size();
    const std::size_t enrTout = Contexte(1)->PT_ISO()->Arbre.Taille();

    // A second walk frees the first tree before it builds its own.
    g_commandes.clear();
    ASSERT_EQ(ConstruitArbre(1), 0);
    // The record count is unchanged rather than doubled, which shows the first tree was freed.
    EXPECT_EQ(Contexte(1)->PT_ISO()->Arbre.Taille(), enrTout);
    EXPECT_EQ(g_commandes.size(), toutes);

    g_commandes.clear();
    hote.pauses = 0;
    // The stop request is sent at the sixth pause of this walk.
    hote.pausesAvantArret = 6;
    ASSERT_EQ(ConstruitArbre(1), 0);
    // The walk ended early but returned 0.
    EXPECT_LT(g_commandes.size(), toutes);
    EXPECT_EQ(EtatExplorateur(1), EtatExploration::Repos);
    NoeudCarte& racine = Contexte(1)->PT_ISO()->Explo.CNodeMF;
    EXPECT_FALSE(racine.Enfants.empty());
    const std::string fichier = dossier.Fichier("arret.xml");
    EXPECT_EQ(SauveMappingContexte(1, fichier), 0);
    // The partial tree is still saved, and the saved file includes the PSE directory.
    EXPECT_NE(LitFichier(fichier).find("1PAY.SYS.DDF01"), std::string::npos);

    // The stop request does not outlive its walk.
    g_commandes.clear();
    // pauses is not reset and -1 never matches, so a full command count shows that the earlier
    // stop request was not kept.
    hote.pausesAvantArret = -1;
    ASSERT_EQ(ConstruitArbre(1), 0);
    EXPECT_EQ(g_commandes.size(), toutes);

    DefinitCarteEssai(1, nullptr);
    FermerContexte(1);
    g_reponse = nullptr;
}

TEST(ExplorationAutres, CartesSansExploration) {
    *ConfigurationModifiable() = CONFIGURATION{};
    OuvrirContexte(1);
    ChangerTypeCarte(1, ISO78164);
    // Neither card type can be explored, and both are refused with the same status.
    EXPECT_EQ(ConstruitArbre(1), MSG_EXPLORATION_IMPOSSIBLE);
    ChangerTypeCarte(1, M4);
    EXPECT_EQ(ConstruitArbre(1), MSG_EXPLORATION_IMPOSSIBLE);
    FermerContexte(1);
}

TEST(ExplorationAutres, OccupationRefusee) {
    *ConfigurationModifiable() = CONFIGURATION{};
    OuvrirContexte(1);
    ChangerTypeCarte(1, IAS);
    // While this guard is held, ConstruitArbre is refused with ST_OCCUPE. The guard is released
    // when it goes out of scope at the end of the test.
    GardeOccupation autre;
    ASSERT_TRUE(autre.Acquise());
    EXPECT_EQ(ConstruitArbre(1), ST_OCCUPE);
    FermerContexte(1);
}

TEST(ExplorationIas, RacineEfDirEtSesEnregistrements) {
    *ConfigurationModifiable() = CONFIGURATION{};
    OuvrirContexte(1);
    DefinitCarteEssai(1, CarteScriptee);
    ChangerTypeCarte(1, IAS);
    g_commandes.clear();
    // SELECT with P1 P2 00 00 answers a 62 holding 83 3F 00, and SELECT with P1 02 answers 83 2F
    // 00. READ RECORD answers records 1 and 2, whose 4F value ends with the record number. Every
    // other command gets 6A 83.
    g_reponse = [](const std::vector<OCTET>& c) -> REPONSE_CARTE {
        if (EstCommande(c, 0x00, 0xA4) && c[2] == 0x00 && c[3] == 0x00)
            return {Tlv(0x62, Tlv(0x83, {0x3F, 0x00}))};
        if (EstCommande(c, 0x00, 0xA4) && c[2] == 0x02 && c[3] == 0x00)
            return {Tlv(0x62, Tlv(0x83, {0x2F, 0x00}))};
        if (EstCommande(c, 0x00, 0xB2) && c[2] <= 2)
            return {Tlv(0x61, Tlv(0x4F, {0xE8, 0x28, 0xBD, 0x08, 0x0F, c[2]}))};
        return Refus(0x6A, 0x83);
    };
    ASSERT_EQ(ConstruitArbre(1), 0);
    NoeudCarte& racine = Contexte(1)->PT_ISO()->Explo.CNodeMF;
    ASSERT_NE(racine.Enr, nullptr);
    EXPECT_EQ(racine.Enr->Enr[0], 0x62);
    ASSERT_EQ(racine.Enfants.size(), 1u);
    EXPECT_EQ(racine.Enfants[0]->Texte, "EF.DIR");
    ASSERT_EQ(racine.Enfants[0]->Enfants.size(), 2u);
    EXPECT_EQ(racine.Enfants[0]->Enfants[1]->Texte, "Record 2");
    EXPECT_EQ(racine.Enr->TypeEnr, MFstandard);
    EXPECT_EQ(racine.Enfants[0]->Enr->TypeEnr, EFstandard);
    EXPECT_EQ(racine.Enfants[0]->Enfants[0]->Enr->TypeEnr, RecordStandard);
    EXPECT_EQ(racine.Enfants[0]->Enfants[0]->Enfants.size(), 1u);  // its 61 template
    EXPECT_EQ(racine.Enfants[0]->Enfants[1]->Image, IMAGE_ENREGISTREMENT);
    // The second command sent is SELECT with P1 02 and P2 00.
    const auto& sel = g_commandes[1];
    EXPECT_EQ(std::vector<OCTET>(sel.begin(), sel.begin() + 4),
              (std::vector<OCTET>{0x00, 0xA4, 0x02, 0x00}));
    // Records are read with P2 = 04 until the first refusal.
    EXPECT_EQ(g_commandes[2], (std::vector<OCTET>{0x00, 0xB2, 0x01, 0x04, 0x00}));
    // The five commands are SELECT MF, SELECT EF.DIR, READ 1, READ 2 and READ 3, which is refused.
    EXPECT_EQ(g_commandes.size(), 5u);
    DefinitCarteEssai(1, nullptr);
    FermerContexte(1);
    g_reponse = nullptr;
}

}  // namespace

#include "exploration/banque.h"

namespace {

// Shows that both the identity and the log are rebuilt from the tree without sending any command.
// Only refreshing the counters talks to the card again.
TEST_F(ExplorationEmv, ApplicationBancaireSansCommandeNonDemandee) {
    CARTE_EMV carte = CarteDeuxApplications();
    // SFI 2 record 2 now also holds the effective date, service code, holder name, exponent and
    // currency.
    carte.records[{2, 2}] =
        Tlv(0x70, Concat({Tlv(0x5F24, {0x28, 0x12, 0x31}), Tlv(0x5F25, {0x24, 0x01, 0x15}),
                          Tlv(0x5F30, {0x02, 0x01}), TlvTexte(0x5F20, "DUPONT/JEAN"),
                          Tlv(0x9F44, {0x02}), Tlv(0x9F42, {0x09, 0x78})}));
    carte.fci[AID_VISA] =
        FciAppli(AID_VISA, Concat({TlvTexte(0x50, "VISA"), TlvTexte(0x5F2D, "fren"),
                                   Tlv(0x87, {0x01}), Tlv(0xBF0C, Tlv(0x9F4D, {0x0B, 0x02}))}));
    carte.getData[0x9F4F] = Tlv(0x9F4F, {0x9A, 0x03, 0x9F, 0x02, 0x06});
    // Only record 1 exists, so the log table has a single row.
    carte.records[{11, 1}] = {0x26, 0x12, 0x01, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00};
    carte.getData[0x9F13] = Tlv(0x9F13, {0x00, 0x05});
    ASSERT_EQ(Explore(carte), 0);
    ASSERT_EQ(Banque().NBAppliBancaire(), 2);
    NoeudCarte* visa = Banque().DFAppliBancaire[0];

    // Identity and log come from the tree alone.
    g_commandes.clear();
    const SOURCES_DECODAGE sources = SourcesProgramme(-1, "");
    OPTIONS_DECODAGE o;
    o.CARTE = EMV;
    o.SOURCES = &sources;
    const IDENTITE_BANCAIRE id = IdentiteBancaire(o, visa);
    // The PAN bytes 49 70 12 34 56 78 90 12 are grouped by four.
    EXPECT_EQ(id.PAN, "4970 1234 5678 9012 ");
    // The dates are stored as YY MM DD: 28 12 31 gives 31/12/28, and 24 01 15 gives 15/01/24.
    EXPECT_EQ(id.FIN, "31/12/28");
    EXPECT_EQ(id.DEBUT, "15/01/24");
    EXPECT_EQ(id.PRIORITE, "1");
    EXPECT_EQ(id.PORTEUR, "DUPONT/JEAN");
    EXPECT_EQ(id.EXPOSANT, "2 00");
    // 09 78 gives "0978 " followed by the currency name.
    EXPECT_EQ(id.MONNAIE.substr(0, 5), "0978 ");
    EXPECT_GT(id.MONNAIE.size(), 5u);  // and its name
    EXPECT_EQ(id.LANGUES.substr(0, 4), "fren");
    // 5F30 02 01 gives 0201.
    EXPECT_EQ(id.CODE_SERVICE, "0201");
    EXPECT_EQ(id.LIGNES_SERVICE.size(), 3u);
    const LignesDecodage journal = JournalBancaire(o, Banque().EFLog);
    ASSERT_EQ(journal.size(), 3u);  // titles, separator, one record
    EXPECT_NE(journal[2].find("10.00"), std::string::npos) << journal[2];
    // The tree alone is used, and nothing was sent.
    EXPECT_TRUE(g_commandes.empty());

    // The counters: PIN try counter, the application selected again and GPO, both ATCs.
    carte.getData[0x9F17] = Tlv(0x9F17, {0x02});
    // The card's counters change, so the values read must be the new ones.
    carte.getData[0x9F36] = Tlv(0x9F36, {0x00, 0x2B});
    carte.getData[0x9F13] = Tlv(0x9F13, {0x00, 0x06});
    COMPTEURS_BANCAIRES cpt;
    ASSERT_EQ(ActualiseCompteurs(1, visa, cpt), 0);
    EXPECT_EQ(cpt.PIN_RESTANTS, 2);
    EXPECT_TRUE(cpt.PIN_POSSIBLE);
    // 0x2B = 43 and 0x0006 = 6.
    EXPECT_EQ(cpt.ATC, 0x2B);
    EXPECT_EQ(cpt.ATC_EN_LIGNE, 6);
    ASSERT_EQ(g_commandes.size(), 5u);
    // The first command is GET DATA 9F17, with Le equal to 4, the size of the whole answer 9F 17
    // 01 02.
    EXPECT_EQ(g_commandes[0], (std::vector<OCTET>{0x80, 0xCA, 0x9F, 0x17, 0x04}));
    EXPECT_EQ(DonneesCommande(g_commandes[1]), AID_VISA);
    EXPECT_TRUE(EstCommande(g_commandes[2], 0x80, 0xA8));
    // GET DATA 9F36 is sent after the SELECT and GPO, with Le 5, the size of 9F 36 02 00 2B.
    EXPECT_EQ(g_commandes[3], (std::vector<OCTET>{0x80, 0xCA, 0x9F, 0x36, 0x05}));
    NoeudCarte* n = nullptr;
    std::vector<OCTET> v;
    ASSERT_TRUE(ChercheTag(visa, 0x9F36, n, v));
    // The refreshed ATC replaces the value stored in the tree.
    EXPECT_EQ(v, (std::vector<OCTET>{0x00, 0x2B}));  // the tree took the new value
}

TEST_F(ExplorationEmv, PresentationDuPin) {
    CARTE_EMV carte;
    g_carte = &carte;
    // The block holds a control byte 2N, then the digits packed two per byte, padded with F to 8
    // bytes. For 6 digits that is 26 12 34 56 followed by four FF; for 5 it is 25 12 34 5F
    // followed by four FF.
    EXPECT_EQ(BlocPIN("123456"),
              (std::array<OCTET, 8>{0x26, 0x12, 0x34, 0x56, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(BlocPIN("12345"),
              (std::array<OCTET, 8>{0x25, 0x12, 0x34, 0x5F, 0xFF, 0xFF, 0xFF, 0xFF}));
    // Three digits, thirteen digits, a non-digit or an empty string all give no block.
    for (const char* refuse : {"123", "1234567890123", "12a4", ""})
        EXPECT_FALSE(BlocPIN(refuse)) << refuse;

    struct CAS {
        OCTET sw1, sw2;
        std::int32_t attendu;
        std::string debutTexte;
    };
    // Each status word returned to VERIFY maps to its own result code. For 63 C2 the text begins
    // with "1 ".
    const std::vector<CAS> cas = {
        {0x90, 0x00, 0, ""},
        {0x63, 0xC2, MSG_PRESENTATIONS_FAUSSES, "1 "},
        {0x63, 0xC0, MSG_PIN_BLOQUE, ""},
        {0x69, 0x83, MSG_PIN_ECHEC, ""},
    };
    for (const CAS& k : cas) {
        SCOPED_TRACE(k.attendu);
        g_commandes.clear();
        // k is captured by reference. The handler is replaced on each pass, so it never outlives
        // the case it serves.
        g_reponse = [&k](const std::vector<OCTET>&) { return REPONSE_CARTE{{}, k.sw1, k.sw2, 0}; };
        std::string texte;
        EXPECT_EQ(PresentePIN(1, "1234", texte), k.attendu);
        EXPECT_EQ(texte.substr(0, k.debutTexte.size()), k.debutTexte);
        ASSERT_EQ(g_commandes.size(), 1u);
        // VERIFY is 00 20 00 80 with Lc 08, then the block for "1234": 24 12 34 and five FF.
        EXPECT_EQ(g_commandes[0], (std::vector<OCTET>{0x00, 0x20, 0x00, 0x80, 0x08, 0x24, 0x12,
                                                      0x34, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    }
    g_commandes.clear();
    std::string texte;
    // A PIN with a non-digit is refused before anything is sent.
    EXPECT_EQ(PresentePIN(1, "12x4", texte), MSG_PIN_FORMAT);
    EXPECT_TRUE(g_commandes.empty());
}

}  // namespace

namespace {

// A host that, at the first pause of the walk, tries what must wait for its end.
class HoteIntrus : public HoteEnregistreur {
  public:
    // The fields start at the opposite of the expected results, so each assertion proves the call
    // ran and was refused.
    bool essaye = false;
    bool oubliee = true;
    std::int32_t secondeExploration = 0;
    std::int32_t reinitialise = true;
    void TraiteEvenements() override {
        // Acts at the first pause only.
        if (essaye) return;
        essaye = true;
        oubliee = RazCarte(1);
        secondeExploration = ConstruitArbre(1);
        reinitialise = ReinitialiseArbre(1);
    }
};

// RazCarte, a second ConstruitArbre and ReinitialiseArbre are all refused during the walk. The
// walk then still finishes with both applications, and RazCarte succeeds once it is over.
TEST(ExplorationProtegee, RienNeLibereLArbrePendantLaMarche) {
    *ConfigurationModifiable() = CONFIGURATION{};
    OuvrirContexte(1);
    DefinitCarteEssai(1, CarteScriptee);
    ChangerTypeCarte(1, EMV);
    HoteIntrus hote;
    CARTE_EMV carte = CarteDeuxApplications();
    g_carte = &carte;
    g_reponse = [](const std::vector<OCTET>& c) { return g_carte->Repond(c); };
    ASSERT_EQ(ConstruitArbre(1), 0);
    EXPECT_TRUE(hote.essaye);
    EXPECT_FALSE(hote.oubliee);
    EXPECT_EQ(hote.secondeExploration, ST_CONTEXTE_OCCUPE);
    EXPECT_FALSE(hote.reinitialise);
    EXPECT_EQ(Contexte(1)->PT_ISO()->Explo.AppliBancaire.NBAppliBancaire(), 2);
    // Once the walk is over the card can be forgotten, tree and all.
    EXPECT_TRUE(RazCarte(1));
    DefinitCarteEssai(1, nullptr);
    FermerContexte(1);
    g_reponse = nullptr;
}

TEST(ExplorationProtegee, GabaritsProfondsBornes) {
    *ConfigurationModifiable() = CONFIGURATION{};
    OuvrirContexte(1);
    ChangerTypeCarte(1, EMV);
    // Builds the exploration state by hand around context 1, so ConstruitSousArbreTLV can be
    // called without a card.
    EXPLORATION X;
    X.CTX = 1;
    X.C = Contexte(1);
    X.ISO = X.C->PT_ISO();
    X.Racine = &X.ISO->Explo.CNodeMF;
    std::vector<OCTET> profond = Tlv(0x5A, {0x01});
    // Sixty nested 70 templates wrap a single 5A.
    for (int i = 0; i < 60; ++i) profond = Tlv(0x70, profond);
    ASSERT_TRUE(ConstruitSousArbreTLV(X, X.Racine, profond));
    int niveaux = 0;
    for (NoeudCarte* n = X.Racine; n != nullptr; n = n->NoeudSuivant())
        niveaux = std::max(niveaux, n->Niveau());
    // Nesting is cut off at PROFONDEUR_TLV_MAX, and the call still succeeds.
    EXPECT_EQ(niveaux, PROFONDEUR_TLV_MAX + 1);
    // Bytes that stop parsing end the walk of that record; the elements before stay.
    X.Racine->VideEnfants();
    // The 50 element is complete. 9F 36 05 announces 5 bytes but only one follows, so parsing
    // stops after the 50 element.
    ASSERT_TRUE(
        ConstruitSousArbreTLV(X, X.Racine, Concat({Tlv(0x50, {0x41}), {0x9F, 0x36, 0x05, 0x00}})));
    ASSERT_EQ(X.Racine->Enfants.size(), 1u);
    EXPECT_EQ(X.Racine->Enfants[0]->Texte.rfind("T=#50 ", 0), 0u);
    FermerContexte(1);
}

}  // namespace
