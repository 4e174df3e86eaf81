// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "cardaccess/lecteur.h"
#include "model/configuration.h"
#include "outils_simul.h"
#include "support/fixtures.h"

namespace {

// The sample cards of data/samples, worked on copies.
TEST(Echantillons, ChaqueCarteRepondEtSeLit) {
    *ConfigurationModifiable() = CONFIGURATION{};
    // Context 1 serves every sample in turn: each pass only points NOMSIMUL at a fresh copy. The
    // configuration is reset first, so C_Lecteur7816_3_Full starts false for the first SELECT of
    // each row.
    OuvrirContexte(1);
    // Only copies are worked on, because a power-up rewrites the image's powered byte, and the
    // checks on offset 9 need the shipped files to stay unpowered.
    DossierTemporaire d;
    struct CAS {
        const char* fichier;
        OCTET type;
        std::vector<OCTET> debutATR;
        OCTET cla;         // the GSM SIM answers class A0 only
        MOT16 swSelect;    // SELECT 3F00 without Le
        OCTET debutFCI;    // first byte of the MF's answer to SELECT with Le, 0: none
    };
    // swSelect is compared with the whole answer of a SELECT sent without Le, where the answer
    // holds only the status word: 0x9F17 must come back as {0x9F, 0x17}.
    const std::vector<CAS> cas = {
        {"ISO7816_4.SIM",
         ISO78164,
         {0x3F, 0xE9, 0x25, 0x08, 0x01, 0x80, 0x12, 0x02, 0x50, 0x31, 0xD8, 0x82, 0x90, 0x00},
         0x00, 0x9000, 0x6F},
        {"EMV.SIM", EMV, {0x3B, 0x6E}, 0x00, 0x9000, 0x6F},
        {"EMV_SANS_CONTACT.SIM", EMV, {0x3B, 0x8E}, 0x00, 0x9000, 0x6F},
        {"IAS_ECC.SIM", IAS, {0x3B, 0xFF}, 0x00, 0x9000, 0x6F},
        // A GSM SIM answers SELECT with 9F and the length of its header, whatever Le.
        {"SIM.SIM", SIM, {0x3B, 0x3F}, 0xA0, 0x9F17, 0},
        // The Calypso MF keeps its stored answer (tag 85) for GET RESPONSE.
        {"CALYPSO.SIM", CALYPSO, {0x3B, 0x8F}, 0x00, 0x6119, 0x85},
    };
    for (const CAS& c : cas) {
        SCOPED_TRACE(c.fichier);
        const std::string source = DossierSources() + "data/samples/" + c.fichier;
        std::vector<unsigned char> original = LitOctets(source);
        // Every sample must hold more than the 16-byte header that ImageISO also writes.
        ASSERT_GT(original.size(), 16u);
        EXPECT_EQ(original[0], c.type);
        EXPECT_EQ(original[9], 0);  // delivered unpowered
        d.EcritOctets(c.fichier, original);
        Contexte(1)->SIMUL = true;
        Contexte(1)->NOMSIMUL = d.Fichier(c.fichier);

        // MiseSousTensionSimul sends OP_MST with no data; the answer is the ATR, of which only the
        // first bytes listed in debutATR are compared.
        RETOUR r = MiseSousTensionSimul(1);
        ASSERT_TRUE(r.ok);
        ASSERT_GE(r.reponse.size(), c.debutATR.size());
        EXPECT_TRUE(std::equal(c.debutATR.begin(), c.debutATR.end(), r.reponse.begin()));
        // Lc is 2, so Envoie skips the 5 header bytes and copies 3F 00 into the data area; Le -1
        // sends no Le.
        r = Envoie(1, OP_ISO_IN, {c.cla, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00}, 2, -1);
        EXPECT_EQ(r.reponse, (std::vector<OCTET>{static_cast<OCTET>(c.swSelect >> 8),
                                                 static_cast<OCTET>(c.swSelect & 0xFF)}));
        // An instruction none of the samples knows: each one must answer 6D 00.
        r = Envoie(1, OP_ISO_IN, {c.cla, 0xC3, 0x00, 0x00, 0x00}, 0, -1);
        EXPECT_EQ(r.reponse, (std::vector<OCTET>{0x6D, 0x00}));
        // With Le sent after the data, SELECT gives the MF's control information.
        ConfigurationModifiable()->C_Lecteur7816_3_Full = true;
        // The trailing 00 is copied after 3F 00 as the Le byte, and Le 0 is passed; the flag set
        // just before lets this generic order carry both Lc data and Le.
        r = Envoie(1, OP_GENERIQUE, {c.cla, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00, 0x00}, 2, 0);
        // A zero debutFCI marks the SIM row, which answers 9F whatever Le and gives no FCI to
        // check.
        if (c.debutFCI != 0) {
            EXPECT_EQ(r.sw1, 0x90);
            EXPECT_EQ(r.reponse[0], c.debutFCI);
        } else {
            EXPECT_EQ(r.sw1, 0x9F);
        }
        // Restored so that the next row's SELECT without Le runs under the default configuration
        // again.
        ConfigurationModifiable()->C_Lecteur7816_3_Full = false;
    }
    FermerContexte(1);
}

// Reads the ISO sample's demonstration files, whose last file is readable only after a PIN.
TEST(Echantillons, CarteISOFichiersDeDemonstration) {
    *ConfigurationModifiable() = CONFIGURATION{};
    // Set before the context opens, so every exchange of this test runs with the full 7816-3
    // reader.
    ConfigurationModifiable()->C_Lecteur7816_3_Full = true;
    OuvrirContexte(1);
    DossierTemporaire d;
    d.EcritOctets("iso.SIM", LitOctets(DossierSources() + "data/samples/ISO7816_4.SIM"));
    Contexte(1)->SIMUL = true;
    Contexte(1)->NOMSIMUL = d.Fichier("iso.SIM");
    ASSERT_TRUE(MiseSousTensionSimul(1).ok);
    // SELECT by name (P1 04) with 10 bytes of name, and P2 0C asking for no FCI; only SW1 is
    // checked.
    RETOUR r = Envoie(
        1, OP_GENERIQUE,
        {0x00, 0xA4, 0x04, 0x0C, 0x0A, 0xD2, 0x50, 0x00, 0x00, 0x51, 0x55, 0x49, 0x42, 0x4F, 0x01},
        10, -1);
    EXPECT_EQ(r.sw1, 0x90);
    // P1 81 has its high bit set, so under ISO 7816-4 it names the EF by short identifier 1, read
    // from offset 0. The last two bytes of the answer are the status word and are dropped before
    // comparing.
    r = Envoie(1, OP_ISO_OUT, {0x00, 0xB0, 0x81, 0x00, 0x07}, 0, 7);
    EXPECT_EQ(std::string(r.reponse.begin(), r.reponse.end() - 2), "Bonjour");
    // P2 0x14 gives short identifier 0x14 >> 3 = 2 and, in its low bits 100, a record number taken
    // from P1: record 2 of SFI 2, 16 bytes.
    r = Envoie(1, OP_ISO_OUT, {0x00, 0xB2, 0x02, 0x14, 0x10}, 0, 0x10);
    EXPECT_EQ(std::string(r.reponse.begin(), r.reponse.end() - 2), "Enregistrement 2");
    // SFI 3 is refused with SW1 69 while no PIN has been presented.
    r = Envoie(1, OP_ISO_OUT, {0x00, 0xB0, 0x83, 0x00, 0x07}, 0, 7);
    EXPECT_EQ(r.sw1, 0x69);
    // VERIFY of PIN reference 1 with four ASCII digits; the same READ BINARY of SFI 3 must then
    // succeed, so this order of steps matters.
    r = Envoie(1, OP_ISO_IN, {0x00, 0x20, 0x00, 0x01, 0x04, '1', '2', '3', '4'}, 4, -1);
    EXPECT_EQ(r.sw1, 0x90);
    r = Envoie(1, OP_ISO_OUT, {0x00, 0xB0, 0x83, 0x00, 0x07}, 0, 7);
    EXPECT_EQ(std::string(r.reponse.begin(), r.reponse.end() - 2), "Donnees");
    FermerContexte(1);
}

}  // namespace

namespace {

// What the card walks ask of the samples, through EchangeISO as they send it.
struct ETAPE {
    // Each step's trace label, shown through SCOPED_TRACE.
    const char* quoi;
    OCTET cla, ins;
    MOT16 p1p2;
    std::vector<OCTET> donnees;
    // Passed to EchangeISO as is; the CHV1 step passes -1.
    int le;
    // The return value EchangeISO must give; a refusal still leaves status at 0.
    bool ok;
    std::vector<OCTET> debut;  // first bytes of the answer
    std::size_t taille = 0;    // its length, 0: not checked
};

// Copies the named sample, powers it up, gives the context the card type, then runs the steps in
// order on the same context. The selections a step makes stay in effect for the steps after it.
void Parcourt(const char* fichier, TYP_CARTE type, const std::vector<ETAPE>& etapes) {
    *ConfigurationModifiable() = CONFIGURATION{};
    OuvrirContexte(1);
    DossierTemporaire d;
    d.EcritOctets("carte.SIM", LitOctets(DossierSources() + "data/samples/" + fichier));
    Contexte(1)->SIMUL = true;
    Contexte(1)->NOMSIMUL = d.Fichier("carte.SIM");
    ASSERT_TRUE(MiseSousTensionSimul(1).ok);
    // The type is set after the power-up, so the exchanges below follow the rules of that type.
    ChangerTypeCarte(1, type);
    for (const ETAPE& e : etapes) {
        SCOPED_TRACE(std::string(fichier) + ": " + e.quoi);
        TPDU t;
        std::copy(e.donnees.begin(), e.donnees.end(), t.DATA.begin() + IDX_DONNEES);
        TAdEnr node = nullptr;
        std::int32_t status = 0;
        bool ok = EchangeISO(1, e.cla, e.ins, e.p1p2, static_cast<int>(e.donnees.size()), t, e.le,
                             node, status);
        // Status stays 0 even for refused steps: the refusal shows only through the return value,
        // and ME1 and ME2 are printed to explain it.
        EXPECT_EQ(status, 0);
        EXPECT_EQ(ok, e.ok) << std::hex << int(Contexte(1)->ME1) << " " << int(Contexte(1)->ME2);
        // With no answer node, a refused step reads as an empty answer, which an empty debut and a
        // zero taille accept.
        std::vector<OCTET> rep = node == nullptr ? std::vector<OCTET>{} : node->Enr;
        ASSERT_GE(rep.size(), e.debut.size());
        EXPECT_TRUE(std::equal(e.debut.begin(), e.debut.end(), rep.begin()));
        if (e.taille != 0) {
            EXPECT_EQ(rep.size(), e.taille);
        }
    }
    FermerContexte(1);
}

// The bytes of the C string without its terminating null.
std::vector<OCTET> Texte(const char* s) { return std::vector<OCTET>(s, s + strlen(s)); }

// P1P2 0x010C reads record 1 of SFI 1 (0x0C >> 3); 0x015C is SFI 11, 0x0114 SFI 2 and 0x011C SFI
// 3. 80 CA takes the data object's tag in P1P2. A refused SELECT of 2PAY.SYS.DDF01 is followed by
// a new SELECT of 1PAY.SYS.DDF01 before its records are read; the "fin" steps check that the
// record after the last is refused.
TEST(Echantillons, CarteEMVContact) {
    const std::vector<OCTET> visa = {0xA0, 0x00, 0x00, 0x00, 0x03, 0x10, 0x10};
    const std::vector<OCTET> mc = {0xA0, 0x00, 0x00, 0x00, 0x04, 0x10, 0x10};
    Parcourt(
        "EMV.SIM", EMV,
        {
            {"PSE", 0x00, 0xA4, 0x0400, Texte("1PAY.SYS.DDF01"), 0, true,
             {0x6F, 0x1C, 0x84, 0x0E, '1', 'P'}},
            {"PPSE absent", 0x00, 0xA4, 0x0400, Texte("2PAY.SYS.DDF01"), 0, false, {}},
            {"PSE de nouveau", 0x00, 0xA4, 0x0400, Texte("1PAY.SYS.DDF01"), 0, true, {0x6F}},
            {"PSE enr. 1", 0x00, 0xB2, 0x010C, {}, 0, true, {0x70, 0x1B, 0x61, 0x19, 0x4F, 0x07}, 29},
            {"PSE enr. 2", 0x00, 0xB2, 0x020C, {}, 0, true, {0x70, 0x1B, 0x61}, 29},
            {"PSE fin", 0x00, 0xB2, 0x030C, {}, 0, false, {}},
            {"Visa", 0x00, 0xA4, 0x0400, visa, 0, true, {0x6F}},
            {"journal: format", 0x80, 0xCA, 0x9F4F, {}, 0, true, {0x9F, 0x4F, 0x10, 0x9A, 0x03}},
            {"journal: enr. 1 sans code", 0x00, 0xB2, 0x015C, {}, 0, true,
             {0x25, 0x11, 0x09, 0x14, 0x30, 0x12}, 17},
            {"GPO format 1", 0x80, 0xA8, 0x0000, {0x83, 0x00}, 0, true,
             {0x80, 0x0E, 0x58, 0x00, 0x08, 0x01, 0x02, 0x00, 0x10, 0x01, 0x01, 0x01, 0x18, 0x01,
              0x01, 0x00},
             16},
            {"AFL SFI 1", 0x00, 0xB2, 0x010C, {}, 0, true, {0x70}},
            {"AFL SFI 1 fin", 0x00, 0xB2, 0x020C, {}, 0, false, {}},
            {"AFL SFI 2", 0x00, 0xB2, 0x0114, {}, 0, true, {0x70}},
            {"AFL SFI 3", 0x00, 0xB2, 0x011C, {}, 0, true, {0x70}},
            {"ATC", 0x80, 0xCA, 0x9F36, {}, 0, true, {0x9F, 0x36, 0x02, 0x00, 0x2A}},
            {"9F50 absent", 0x80, 0xCA, 0x9F50, {}, 0, false, {}},
            {"compteur PIN", 0x80, 0xCA, 0x9F17, {}, 0, true, {0x9F, 0x17, 0x01, 0x03}},
            {"Mastercard", 0x00, 0xA4, 0x0400, mc, 0, true, {0x6F}},
            {"GPO format 2", 0x80, 0xA8, 0x0000, {0x83, 0x04, 0x02, 0x50, 0x09, 0x78}, 0, true,
             {0x77, 0x17, 0x82, 0x02, 0x19, 0x80, 0x94, 0x0C}},
            {"SFI 3 enr. 1", 0x00, 0xB2, 0x011C, {}, 0, true, {0x70}},
            {"SFI 3 fin", 0x00, 0xB2, 0x021C, {}, 0, false, {}},
        });
}

// The contactless sample refuses 1PAY.SYS.DDF01 but has 2PAY.SYS.DDF01. Its GPO carries tag 83
// with 14 zero bytes of PDOL data.
TEST(Echantillons, CarteEMVSansContact) {
    Parcourt("EMV_SANS_CONTACT.SIM", EMV,
             {
                 {"pas de PSE", 0x00, 0xA4, 0x0400, Texte("1PAY.SYS.DDF01"), 0, false, {}},
                 {"PPSE", 0x00, 0xA4, 0x0400, Texte("2PAY.SYS.DDF01"), 0, true, {0x6F}},
                 {"application", 0x00, 0xA4, 0x0400,
                  {0xA0, 0x00, 0x00, 0x00, 0x04, 0x10, 0x10}, 0, true, {0x6F}},
                 {"GPO avec PDOL", 0x80, 0xA8, 0x0000,
                  {0x83, 0x0E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, true, {0x77}},
                 {"AFL", 0x00, 0xB2, 0x010C, {}, 0, true, {0x70}},
             });
}

// Every order uses class A0. A selected DF answers 23 bytes and an EF 15. IMSI is refused until
// CHV1 is verified. The 300-byte PLMN file (0x012C) is read in two parts: 253 bytes from offset 0,
// then 47 from offset 0x00FD = 253, and 253 + 47 = 300.
TEST(Echantillons, CarteSIM) {
    Parcourt("SIM.SIM", SIM,
             {
                 {"MF", 0xA0, 0xA4, 0x0000, {0x3F, 0x00}, 0, true,
                  {0x00, 0x00}, 23},
                 {"ICCID", 0xA0, 0xA4, 0x0000, {0x2F, 0xE2}, 0, true, {}, 15},
                 {"ICCID lu", 0xA0, 0xB0, 0x0000, {}, 10, true, {0x98, 0x33}, 10},
                 {"DF GSM", 0xA0, 0xA4, 0x0000, {0x7F, 0x20}, 0, true, {}, 23},
                 {"IMSI", 0xA0, 0xA4, 0x0000, {0x6F, 0x07}, 0, true,
                  {0x00, 0x00, 0x00, 0x09, 0x6F, 0x07, 0x04, 0x00, 0x1F}},
                 {"IMSI sans CHV1", 0xA0, 0xB0, 0x0000, {}, 9, false, {}},
                 {"CHV1", 0xA0, 0x20, 0x0001, {'1', '2', '3', '4', 0xFF, 0xFF, 0xFF, 0xFF}, -1,
                  true, {}},
                 {"IMSI lu", 0xA0, 0xB0, 0x0000, {}, 9, true, {0x08, 0x29, 0x80, 0x01}},
                 {"PLMN de 300 octets", 0xA0, 0xA4, 0x0000, {0x6F, 0x30}, 0, true,
                  {0x00, 0x00, 0x01, 0x2C}},
                 {"PLMN, morceau 1", 0xA0, 0xB0, 0x0000, {}, 255, true, {0x62, 0xF2, 0x10}, 253},
                 {"PLMN, morceau 2", 0xA0, 0xB0, 0x00FD, {}, 47, true, {0xFF}, 47},
                 {"ACM cyclique", 0xA0, 0xA4, 0x0000, {0x6F, 0x39}, 0, true, {}, 15},
                 {"ACM enr. 1", 0xA0, 0xB2, 0x0104, {}, 3, true, {0x00, 0x00, 0x2A}, 3},
                 {"TELECOM", 0xA0, 0xA4, 0x0000, {0x7F, 0x10}, 0, true, {}, 23},
                 {"ADN", 0xA0, 0xA4, 0x0000, {0x6F, 0x3A}, 0, true, {}, 15},
                 {"ADN enr. 1", 0xA0, 0xB2, 0x0104, {}, 30, true, Texte("Messagerie"), 30},
             });
}

// Class 94 appears alongside class 00. P2 04 reads the record P1 of the selected EF, each 0x1D =
// 29 bytes long. The ICC file has one record, so record 2 is refused.
TEST(Echantillons, CarteCalypso) {
    Parcourt("CALYPSO.SIM", CALYPSO,
             {
                 {"application", 0x94, 0xA4, 0x0400, Texte("1TIC.ICA"), 0, true,
                  {0x85, 0x17, 0x00, 0x02}},
                 {"ICC", 0x00, 0xA4, 0x0000, {0x00, 0x02}, 0, true,
                  {0x85, 0x17, 0x02, 0x04, 0x02, 0x1D, 0x01}},
                 {"ICC enr. 1", 0x94, 0xB2, 0x0104, {}, 0x1D, true, {0x0A, 0x0A}, 29},
                 {"ICC fin", 0x94, 0xB2, 0x0204, {}, 0x1D, false, {}},
                 {"0018", 0x00, 0xA4, 0x0000, {0x00, 0x18}, 0, true, {0x85}},
                 {"DF 2000", 0x00, 0xA4, 0x0000, {0x20, 0x00}, 0, true, {0x85, 0x17, 0x00, 0x02}},
                 {"événements", 0x94, 0xA4, 0x0000, {0x20, 0x10}, 0, true,
                  {0x85, 0x17, 0x08, 0x04, 0x04, 0x1D, 0x03}},
                 {"événement 3", 0x94, 0xB2, 0x0304, {}, 0x1D, true, {}, 29},
                 {"contrats", 0x94, 0xA4, 0x0000, {0x20, 0x20}, 0, true, {0x85}},
                 {"contrat 4", 0x94, 0xB2, 0x0404, {}, 0x1D, true, {0x00}, 29},
             });
}

}  // namespace
