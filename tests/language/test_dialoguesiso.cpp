// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "language/dialoguesiso.h"
#include "language/variables.h"
#include "model/contextes.h"
#include "support/fixtures.h"
#include "support/systeme_test.h"

namespace {

// Tests the ISO dialog builders: each one turns a struct of typed fields into an interpreter line
// ("CMD #…", then ", Tn" for an output variable and " LC" where Le follows the data) or into an
// error status. `Verifie` checks each case the same way, and the `LignesConstruites` fixture runs
// some built lines through `Execute` against the sample ISO 7816-4 card. The class byte checks
// cover the text form (`TexteValeurCLA`, `LitValeurCLA`), the value kept per context, and
// `ClasseInterindustrie`.
struct CAS {
    const char* nom;
    LIGNE_DIALOGUE obtenu;
    std::int32_t status;
    std::string ligne;  // when status is 0
};

// A failing builder must return an empty line as well as its status, so a partial command is never
// left to send.
void Verifie(const CAS& c) {
    SCOPED_TRACE(c.nom);
    EXPECT_EQ(c.obtenu.STATUS, c.status);
    if (c.status == 0) {
        EXPECT_EQ(c.obtenu.LIGNE, c.ligne);
    } else {
        EXPECT_TRUE(c.obtenu.LIGNE.empty());
    }
}

// The class defaults to "#00" and Le to none. With `AUCUNE` as output, the line gets no ", Tn"
// suffix.
CHAMPS_SELECT Select(int p1, int occ, int rep, const char* donnees, int sortie, const char* le = "",
                     const char* cla = "#00") {
    CHAMPS_SELECT c;
    c.E_CLA = cla;
    c.P1 = p1;
    c.Occurrence = occ;
    c.Reponse = rep;
    c.Donnees = donnees;
    c.Sortie = sortie;
    c.LongueurAttendue = le;
    return c;
}

TEST(DialoguesISO, Select) {
    // P2 here is Reponse * 4 + Occurrence: 1 * 4 + 2 = 06 and 3 * 4 + 0 = 0C. Lc counts the data
    // bytes: "#3F00" gives 02, and 'l''a' gives 6C 27 61 with Lc 03. An output variable adds Le 00
    // and ", T2 LC".
    const CAS cas[] = {
        {"P1 00 et rien d'autre", LigneSelect(Select(0, 0, 0, "", AUCUNE)), 0, "CMD #00A40000"},
        {"P1 03 sans données", LigneSelect(Select(3, 0, 0, "", AUCUNE)), 0, "CMD #00A40300"},
        {"P1 04 sans données: Lc nul", LigneSelect(Select(4, 0, 0, "", AUCUNE)), 0,
         "CMD #00A4040000"},
        {"identifiant, FCP, suivante", LigneSelect(Select(0, 2, 1, "#3F00", AUCUNE)), 0,
         "CMD #00A40006023F00"},
        {"données et variable: Lc, Le et LC",
         LigneSelect(Select(4, 0, 0, "#A0000000041010", 2, "0")), 0,
         "CMD #00A4040007A000000004101000, T2 LC"},
        {"texte entre apostrophes", LigneSelect(Select(4, 0, 3, "'1PAY.SYS.DDF01'", AUCUNE)), 0,
         "CMD #00A4040C0E315041592E5359532E4444463031"},
        {"apostrophe doublée", LigneSelect(Select(4, 0, 0, "'l''a'", AUCUNE)), 0,
         "CMD #00A40400036C2761"},
        {"variable sans données: Le seul", LigneSelect(Select(0, 0, 0, "", 5, "#1C")), 0,
         "CMD #00A400001C, T5"},
        {"classe propriétaire", LigneSelect(Select(0, 0, 0, "#3F00", AUCUNE, "", "#A0")), 0,
         "CMD #A0A40000023F00"},
        {"hexadécimal impair", LigneSelect(Select(0, 0, 0, "#3F0", AUCUNE)), ST_DLG_HEXA, ""},
        {"hexadécimal faux", LigneSelect(Select(0, 0, 0, "#3G00", AUCUNE)), ST_DLG_HEXA, ""},
        {"ni # ni apostrophe", LigneSelect(Select(0, 0, 0, "3F00", AUCUNE)), ST_DLG_HEXA, ""},
        {"apostrophe non fermée", LigneSelect(Select(4, 0, 0, "'abc", AUCUNE)), ST_DLG_TEXTE, ""},
        {"caractère au-delà de 0xFF", LigneSelect(Select(4, 0, 0, "'€'", AUCUNE)), ST_DLG_TEXTE,
         ""},
        {"classe au-delà de 255", LigneSelect(Select(0, 0, 0, "", AUCUNE, "", "256")), ST_DLG_CLA,
         ""},
        {"classe suivie de texte", LigneSelect(Select(0, 0, 0, "", AUCUNE, "", "#00 x")),
         ST_DLG_CLA, ""},
        {"longueur attendue trop grande", LigneSelect(Select(0, 0, 0, "", 1, "256")),
         ST_DLG_LONGUEUR, ""},
        // 120 bytes of data: 251 characters; 126 make a line the box cannot take.
        {"ligne juste assez courte",
         LigneSelect(Select(4, 0, 0, ("#" + std::string(240, 'A')).c_str(), AUCUNE)), 0,
         "CMD #00A4040078" + std::string(240, 'A')},
        {"ligne trop longue: refusée, jamais coupée",
         LigneSelect(Select(4, 0, 0, ("#" + std::string(252, 'A')).c_str(), AUCUNE)),
         ST_DLG_LIGNE_LONGUE, ""},
    };
    for (const CAS& c : cas) Verifie(c);
}

TEST(DialoguesISO, SelectRendLaClasseTapee) {
    // The class parsed from the typed text comes back in `CLA`: "#84" gives 0x84.
    const LIGNE_DIALOGUE r = LigneSelect(Select(0, 0, 0, "", AUCUNE, "", "#84"));
    ASSERT_EQ(r.STATUS, 0);
    EXPECT_EQ(r.CLA, 0x84);
}

// The output is always T4 here, hence ", T4" in every expected line.
CHAMPS_GETDATA GetData(int ins, const char* p2, const char* p1p2, const char* lg,
                       const char* param = "") {
    CHAMPS_GETDATA c;
    c.Ins = ins;
    c.P2 = p2;
    c.P1P2 = p1p2;
    c.Longueur = lg;
    c.Param = param;
    c.Sortie = 4;
    return c;
}

TEST(DialoguesISO, GetData) {
    // Ins 0 to 3 fix P1 (00, 00, 01, 02), with P2 from the field where it is used. Ins 4 takes
    // both bytes from P1P2 and refuses "#3FFF", which CB (Ins 5) accepts. With a parameter, CB
    // sends Lc 04, the data, Le 00 and " LC".
    const CAS cas[] = {
        {"fichier de vidage", LigneGetData(GetData(0, "", "", "")), 0, "CMD #00CA00000000, T4"},
        {"tag BER d'un octet", LigneGetData(GetData(1, "#9F", "", "")), 0, "CMD #00CA009F00, T4"},
        {"propriétaire", LigneGetData(GetData(2, "5", "", "")), 0, "CMD #00CA010500, T4"},
        {"tag TLV simple", LigneGetData(GetData(3, "#42", "", "")), 0, "CMD #00CA024200, T4"},
        {"tag BER de deux octets", LigneGetData(GetData(4, "", "#9F36", "2")), 0,
         "CMD #00CA9F3602, T4"},
        {"tag de deux octets trop petit", LigneGetData(GetData(4, "", "#3FFF", "2")),
         ST_DLG_TAG_COURT, ""},
        {"P1/P2 au-delà de deux octets", LigneGetData(GetData(4, "", "#10000", "2")), ST_DLG_P1P2,
         ""},
        {"P2 au-delà d'un octet", LigneGetData(GetData(1, "256", "", "")), ST_DLG_P1P2, ""},
        {"P2 vide", LigneGetData(GetData(1, "", "", "")), ST_DLG_P1P2, ""},
        {"CB avec longueur", LigneGetData(GetData(5, "", "#3FFF", "16")), 0, "CMD #00CB3FFF10, T4"},
        {"CB avec paramètre: Lc, données, Le et LC",
         LigneGetData(GetData(5, "", "#3FFF", "", "#5C025F50")), 0,
         "CMD #00CB3FFF045C025F5000, T4 LC"},
        {"CB avec paramètre faux", LigneGetData(GetData(5, "", "#3FFF", "", "#5C0")), ST_DLG_HEXA,
         ""},
        {"CB avec paramètre sans #", LigneGetData(GetData(5, "", "#3FFF", "", "5C00")), ST_DLG_HEXA,
         ""},
        {"longueur trop grande", LigneGetData(GetData(4, "", "#9F36", "300")), ST_DLG_LONGUEUR, ""},
    };
    for (const CAS& c : cas) Verifie(c);
}

TEST(DialoguesISO, GetResponseProposeLeDuDernierStatut) {
    // After 61 1C the card holds 28 bytes: the dialog proposes Le 28.
    CHAMPS_GETRESPONSE c = ChampsGetResponse(0x00, 0x1C);
    // The proposed Le is decimal: 0x1C gives "28".
    EXPECT_EQ(c.Le, "28");
    EXPECT_EQ(c.E_CLA, "#00");
    c.Sortie = 3;
    const CAS cas[] = {
        {"Le proposé", LigneGetResponse(c), 0, "CMD #00C000001C, T3"},
        {"Le en hexadécimal", LigneGetResponse({"#80", "#10", 0}), 0, "CMD #80C0000010, T0"},
        {"Le trop grand", LigneGetResponse({"#00", "256", 1}), ST_DLG_LONGUEUR, ""},
        {"Le illisible", LigneGetResponse({"#00", "2x", 1}), ST_DLG_LONGUEUR, ""},
    };
    for (const CAS& k : cas) Verifie(k);
}

CHAMPS_READBINARY ReadBinary(int p1, const char* sfi, const char* offset, const char* lg) {
    CHAMPS_READBINARY c;
    c.P1 = p1;
    c.SFI = sfi;
    c.Offset = offset;
    c.Longueur = lg;
    c.Sortie = 1;
    return c;
}

TEST(DialoguesISO, ReadBinary) {
    // P1 0: B0 with P1 = 0x80 | SFI, so SFI 1 and offset 16 give 81 10, and the offset must fit
    // one byte. P1 1: the offset is P1P2, so 300 gives 01 2C, and 32768 is refused. P1 2 to 4: B1
    // with P1P2 0000, the SFI, or the file id, and the offset sent as a 54 object (300 gives 54 02
    // 01 2C, 255 gives 54 01 FF).
    const CAS cas[] = {
        {"B0 avec SFI", LigneReadBinary(ReadBinary(0, "1", "16", "7")), 0, "CMD #00B0811007, T1"},
        {"B0 sans SFI", LigneReadBinary(ReadBinary(1, "", "300", "#20")), 0, "CMD #00B0012C20, T1"},
        {"B1 courant, offset 300: objet 54 de deux octets",
         LigneReadBinary(ReadBinary(2, "", "300", "16")), 0, "CMD #00B10000045402012C10, T1 LC"},
        {"B1 courant, petit offset", LigneReadBinary(ReadBinary(2, "", "255", "0")), 0,
         "CMD #00B10000035401FF00, T1 LC"},
        {"B1 avec SFI", LigneReadBinary(ReadBinary(3, "#1E", "8", "4")), 0,
         "CMD #00B1001E0354010804, T1 LC"},
        {"B1 avec identifiant de fichier", LigneReadBinary(ReadBinary(4, "#2F00", "300", "1")), 0,
         "CMD #00B12F00045402012C01, T1 LC"},
        // Offsets beyond what a form carries are refused, never masked.
        {"B0 avec SFI, offset 256", LigneReadBinary(ReadBinary(0, "1", "256", "7")), ST_DLG_OFFSET,
         ""},
        {"B0 sans SFI, offset 32768", LigneReadBinary(ReadBinary(1, "", "32768", "7")),
         ST_DLG_OFFSET, ""},
        {"B1, offset 65536", LigneReadBinary(ReadBinary(2, "", "65536", "7")), ST_DLG_OFFSET, ""},
        {"SFI sur plus de 5 bits", LigneReadBinary(ReadBinary(0, "32", "0", "7")), ST_DLG_SFI, ""},
        {"SFI absent", LigneReadBinary(ReadBinary(3, "", "0", "7")), ST_DLG_SFI, ""},
        {"identifiant de fichier trop grand", LigneReadBinary(ReadBinary(4, "#12345", "0", "1")),
         ST_DLG_SFI, ""},
        {"longueur trop grande", LigneReadBinary(ReadBinary(1, "", "0", "256")), ST_DLG_LONGUEUR,
         ""},
    };
    for (const CAS& c : cas) Verifie(c);
}

TEST(DialoguesISO, GetChallenge) {
    const CAS cas[] = {
        {"T7", LigneGetChallenge({"#00", 7}), 0, "CMD #008400000800, T7"},
        {"classe fausse", LigneGetChallenge({"#100", 7}), ST_DLG_CLA, ""},
    };
    for (const CAS& c : cas) Verifie(c);
}

CHAMPS_READRECORD ReadRecord(int p2, const char* rec, const char* sfi, const char* lg,
                             const char* offset = "") {
    CHAMPS_READRECORD c;
    c.P2 = p2;
    c.Enregistrement = rec;
    c.SFI = sfi;
    c.Longueur = lg;
    c.Offset = offset;
    c.Sortie = 2;
    return c;
}

TEST(DialoguesISO, ReadRecord) {
    // P2 is SFI * 8 + mode: SFI 2 and mode 4 give 0x14, and SFI 31 and mode 5 give 0xFD. With an
    // offset the instruction becomes B3, and the offset travels as a 54 object before Le.
    const CAS cas[] = {
        {"numéro 2 du SFI 2", LigneReadRecord(ReadRecord(4, "2", "2", "16")), 0,
         "CMD #00B2021410, T2"},
        {"premier identifiant, EF courant", LigneReadRecord(ReadRecord(0, "#70", "", "0")), 0,
         "CMD #00B2700000, T2"},
        {"de n à la fin, SFI 31", LigneReadRecord(ReadRecord(5, "1", "31", "0")), 0,
         "CMD #00B201FD00, T2"},
        // With an offset: READ RECORD B3 carrying the offset object, then Le, sent with LC.
        {"avec offset", LigneReadRecord(ReadRecord(4, "1", "3", "8", "4")), 0,
         "CMD #00B3011C0354010408, T2 LC"},
        {"avec grand offset", LigneReadRecord(ReadRecord(4, "1", "3", "8", "#0120")), 0,
         "CMD #00B3011C045402012008, T2 LC"},
        {"offset trop grand", LigneReadRecord(ReadRecord(4, "1", "3", "8", "65536")), ST_DLG_OFFSET,
         ""},
        {"offset illisible", LigneReadRecord(ReadRecord(4, "1", "3", "8", "x")), ST_DLG_OFFSET, ""},
        {"enregistrement absent", LigneReadRecord(ReadRecord(4, "", "3", "8")),
         ST_DLG_ENREGISTREMENT, ""},
        {"enregistrement trop grand", LigneReadRecord(ReadRecord(4, "256", "3", "8")),
         ST_DLG_ENREGISTREMENT, ""},
        {"SFI trop grand", LigneReadRecord(ReadRecord(4, "1", "32", "8")), ST_DLG_SFI, ""},
        {"longueur trop grande", LigneReadRecord(ReadRecord(4, "1", "1", "#100")), ST_DLG_LONGUEUR,
         ""},
    };
    for (const CAS& c : cas) Verifie(c);
}

TEST(DialoguesISO, ValeurDeClasse) {
    // The class dialog shows the context's class byte as it is.
    EXPECT_EQ(TexteValeurCLA(0x00), "#00");
    EXPECT_EQ(TexteValeurCLA(0x0C), "#0C");
    struct {
        const char* texte;
        std::int32_t status;
        OCTET cla;
    } const cas[] = {{"#A0", 0, 0xA0},       {"  12 ", 0, 12},
                     {"255", 0, 0xFF},       {"256", ST_DLG_CLA, 0},
                     {"", ST_DLG_CLA, 0},    {"#", ST_DLG_CLA, 0},
                     {"1 2", ST_DLG_CLA, 0}, {"99999999999", ST_DLG_CLA, 0}};
    // On failure `v` must keep its prior value 0x55. The cases show that surrounding spaces are
    // accepted, a space inside is refused, and text without '#' is read as decimal.
    for (const auto& c : cas) {
        SCOPED_TRACE(c.texte);
        OCTET v = 0x55;
        EXPECT_EQ(LitValeurCLA(c.texte, v), c.status);
        EXPECT_EQ(v, c.status == 0 ? c.cla : 0x55);
    }
}

// The built lines run as typed ones against the simulated ISO 7816-4 card.
class LignesConstruites : public SystemeTest {
  protected:
    // Copies the sample card file into a temporary folder and opens it with MST, so every line
    // below runs against that simulated card.
    void SetUp() override {
        SystemeTest::SetUp();
        d_.EcritOctets("iso.SIM", LitOctets(DossierSources() + "data/samples/ISO7816_4.SIM"));
        ASSERT_EQ(Execute("MST FILE='" + d_.Fichier("iso.SIM") + "'"), 0);
    }
    // The first `n` bytes of the variable table T`t`, as text.
    std::string Texte(int t, std::size_t n) {
        const auto& v = Variables().T[static_cast<std::size_t>(t)];
        return std::string(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n));
    }
    DossierTemporaire d_;
};

TEST_F(LignesConstruites, SelectReadBinaryReadRecord) {
    const LIGNE_DIALOGUE sel = LigneSelect(Select(4, 0, 3, "#D2500000515549424F01", AUCUNE));
    ASSERT_EQ(sel.STATUS, 0);
    ASSERT_EQ(Execute(sel.LIGNE), 0);
    EXPECT_EQ(Contexte(1)->ME1, 0x90);

    const LIGNE_DIALOGUE rb = LigneReadBinary(ReadBinary(0, "1", "0", "7"));
    ASSERT_EQ(rb.STATUS, 0);
    ASSERT_EQ(Execute(rb.LIGNE), 0);
    EXPECT_EQ(Contexte(1)->ME1, 0x90);
    // Output 1 put the 7 bytes read into T1.
    EXPECT_EQ(Texte(1, 7), "Bonjour");

    const LIGNE_DIALOGUE rr = LigneReadRecord(ReadRecord(4, "2", "2", "16"));
    ASSERT_EQ(rr.STATUS, 0);
    ASSERT_EQ(Execute(rr.LIGNE), 0);
    EXPECT_EQ(Contexte(1)->ME1, 0x90);
    EXPECT_EQ(Texte(2, 16), "Enregistrement 2");
}

// Only four bytes and no P3 are sent, which the existing comment explains.
TEST_F(LignesConstruites, SelectDuMFSansRienDAutre) {
    // Four bytes and no P3: the interpreter takes it as Lc 0 and the card selects the MF.
    const LIGNE_DIALOGUE sel = LigneSelect(Select(0, 0, 0, "", AUCUNE));
    ASSERT_EQ(sel.STATUS, 0);
    EXPECT_EQ(Execute(sel.LIGNE), 0);
    EXPECT_EQ(Contexte(1)->ME1, 0x90);
}

TEST_F(LignesConstruites, ClasseDuContexte) {
    // Context 2 accepts a class, which can then be read back both by `LitCLAContexte` and from the
    // context itself.
    EXPECT_TRUE(EcritCLAContexte(2, 0xA0));
    EXPECT_EQ(LitCLAContexte(2), 0xA0);
    EXPECT_EQ(Contexte(2)->CLA, 0xA0);
    // Writing the class of context 5 fails.
    EXPECT_FALSE(EcritCLAContexte(5, 0x00));
    EXPECT_EQ(LitCLAContexte(0), 0);
}

}  // namespace

namespace {

// Expected bytes for type 0: the channel sits in bits 1..0 and is capped at 3 (channel 9 gives
// 03), SM sits in bits 3..2 (channel 1, SM 3 gives 0x0D), and chaining adds 0x10. For type 1: 0x40
// | channel, with SM 1 giving 0x20, so channel 15 gives 0x6F and channel 4 with chaining gives
// 0x54.
TEST(DialoguesISO, ClasseDesListes) {
    struct {
        int type, canal, sm;
        bool chainage;
        OCTET cla;
    } const cas[] = {
        {0, 0, 0, false, 0x00},  {0, 3, 0, false, 0x03}, {0, 1, 3, false, 0x0D},
        {0, 0, 2, true, 0x18},   {0, 9, 0, false, 0x03}, {1, 0, 0, false, 0x40},
        {1, 15, 1, false, 0x6F}, {1, 4, 0, true, 0x54},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.canal << " " << c.sm);
        EXPECT_EQ(ClasseInterindustrie(c.type, c.canal, c.sm, c.chainage), c.cla);
    }
}

}  // namespace
