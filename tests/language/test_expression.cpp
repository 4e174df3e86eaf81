// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "language/expression.h"
#include "language/lexer.h"
#include "language/variables.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "cardaccess/lecteur.h"
#include "model/contextes.h"
#include "model/texte.h"
#include "support/fixtures.h"
#include "support/hote_enregistreur.h"

namespace {

// Marker the dump prints in its character column for a byte not shown as itself; the tests below
// expect it for 0x1F, 0x7F and 0xFF, while 0x20, 0x41 and 0x7E appear as characters.
const std::string POINT = "\xC2\xB7";

// Concatenates s n times; n of zero or less gives an empty string. Used to build long or deeply
// nested inputs and the padding of expected dump lines.
std::string Repete(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

// Records the context switches as well.
class HoteTest : public HoteEnregistreur {
  public:
    // Each switch appends the pair (old, new), so a test can check both that a switch happened and
    // between which contexts; FailedAssignmentsChangeNothing requires the list to stay empty.
    void ContexteChange(int ancien, int nouveau) override { changes.emplace_back(ancien, nouveau); }
    std::vector<std::pair<int, int>> changes;
};

// Fixture for every expression test: the catalogue and all card contexts are opened once per
// suite, and each test then starts from fresh user variables, context 1 and the same card state in
// every context.
class Expressions : public ::testing::Test {
  protected:
    // Runs once for the suite. The language is set to EN before the catalogue is opened, because
    // the catalogue is opened with Configuration().LANGUE; then each context from 1 to
    // NB_CONTEXTES is opened.
    static void SetUpTestSuite() {
        DefinitDossierProgramme(DossierProgrammeBuild());
        ConfigurationModifiable()->LANGUE = "EN";
        OuvrirCatalogueGeneral(DossierProgramme(), Configuration().LANGUE);
        for (int c = 1; c <= NB_CONTEXTES; ++c) OuvrirContexte(c);
    }

    void SetUp() override {
        InitVariables();
        SetCTX(1);
        for (int n = 1; n <= NB_CONTEXTES; ++n) {
            RazCarte(n);
            CONTEXTE_CARTE& c = *Contexte(n);
            c.ME1 = 0x90;
            c.ME2 = 0x00;
            c.ADRLEC = 0x43;
            c.OCTET_MST.fill(0);
            c.SIMUL = false;
            c.NOMSIMUL.clear();
        }
        hote.Vide();
    }

    // Returns a reference, so a test can change a context's fields in place; n defaults to context
    // 1.
    static CONTEXTE_CARTE& Ctx(int n = 1) { return *Contexte(n); }

    // Evaluates e through Evalue and returns its status, 0 on success; v receives the integer, or
    // stays 0. exec false runs in analysis mode. longmax is the length limit, which also decides
    // whether a hexadecimal literal takes the width of the other operand (see
    // AdaptiveLiteralFollowsLONGMAX). st starts at -99, so a status that is never written counts
    // as a failure. Any byte result in t is discarded.
    static std::int32_t Entier(const std::string& e, std::int32_t& v, bool exec = true,
                               int longmax = 1024) {
        LECTYPE L;
        InitLexUtf8(L, e);
        std::int32_t st = -99;
        int lg = 0;
        std::array<OCTET, 1024> t{};
        v = 0;
        Evalue(L, ENV_EVAL{1, exec}, false, v, st, lg, longmax, t.data());
        return st;
    }

    // Evaluates e as a byte-string expression of at most longmax bytes. The buffer is pre-filled
    // with 0xEE and lg starts at -1, so unwritten bytes and an unset length can be told apart;
    // only the first lg bytes are copied into o, and none when lg stays negative.
    static std::int32_t Octets(const std::string& e, int longmax, std::vector<OCTET>& o,
                               bool exec = true) {
        LECTYPE L;
        InitLexUtf8(L, e);
        std::array<OCTET, 1024> t{};
        t.fill(0xEE);
        int lg = -1;
        std::int32_t st = -99;
        ExprOctets(L, ENV_EVAL{1, exec}, t.data(), longmax, st, lg);
        o.assign(t.begin(), t.begin() + std::max(lg, 0));
        return st;
    }

    // A variable line as the interpreter runs it: name, then assignment or display.
    static std::int32_t Ligne(const std::string& ligne, bool exec = true) {
        // Returns -2 when the line does not start with an identifier, and RecVariable's status
        // when the name is unknown; otherwise LigneVariable reads the rest of the line in the
        // current context and either assigns or displays.
        LECTYPE L;
        InitLexUtf8(L, ligne);
        std::u16string nom;
        if (!LireIdent(L, nom)) return -2;
        GENRE_VAR genre;
        int index = 0;
        std::int32_t st = 0;
        if (!RecVariable(nom, genre, index, st)) return st;
        LigneVariable(L, ENV_EVAL{GetCTX(), exec}, nom, genre, index, st);
        return st;
    }

    // Recording host: SetUp and each display case clear its lines, and it also collects context
    // switches.
    HoteTest hote;
};

// ---------------------------------------------------------------- names

TEST_F(Expressions, RecVariable) {
    // Expected outcome for one name: whether it is recognised, its kind and index, and the status
    // RecVariable leaves (0, or 32 or 59 on refusal).
    struct Cas {
        std::u16string nom;
        bool ok;
        GENRE_VAR genre;
        int index;
        std::int32_t status;
    };
    // Register names, card-type constants (M9 gives index 7, IAS_ECC 10) and the four indexed
    // kinds with one digit 0 to 9 are accepted. A two-digit index, an unknown letter, a bare
    // letter or an empty name give 32; a letter followed by a non-digit, including a non-ASCII
    // digit, gives 59.
    const Cas cas[] = {
        {u"CLA", true, GENRE_VAR::CLA, 0, 0},
        {u"SW2", true, GENRE_VAR::SW2, 0, 0},
        {u"CARD", true, GENRE_VAR::CARD, 0, 0},
        {u"M9", true, GENRE_VAR::CONSTANTE, 7, 0},
        {u"ISO7816_4", true, GENRE_VAR::CONSTANTE, 8, 0},
        {u"IAS_ECC", true, GENRE_VAR::CONSTANTE, 10, 0},
        {u"T0", true, GENRE_VAR::T, 0, 0},
        {u"W9", true, GENRE_VAR::W, 9, 0},
        {u"O3", true, GENRE_VAR::O, 3, 0},
        {u"I7", true, GENRE_VAR::I, 7, 0},
        {u"T10", false, GENRE_VAR::T, 0, 32},
        {u"X1", false, GENRE_VAR::T, 0, 32},
        {u"T", false, GENRE_VAR::T, 0, 32},
        {u"", false, GENRE_VAR::T, 0, 32},
        {u"TA", false, GENRE_VAR::T, 0, 59},
        {u"I\u0663", false, GENRE_VAR::T, 0, 59},
        {u"CALYPSO", false, GENRE_VAR::T, 0, 32},  // no constant for type 12
    };
    for (const Cas& c : cas) {
        // Outputs start at values that no case expects, so a call that leaves them untouched fails
        // the checks.
        GENRE_VAR g = GENRE_VAR::CTX;
        int i = -1;
        std::int32_t st = -1;
        EXPECT_EQ(RecVariable(c.nom, g, i, st), c.ok) << Utf16VersUtf8(c.nom);
        EXPECT_EQ(st, c.status) << Utf16VersUtf8(c.nom);
        if (c.ok) {
            EXPECT_EQ(g, c.genre) << Utf16VersUtf8(c.nom);
            EXPECT_EQ(i, c.index) << Utf16VersUtf8(c.nom);
        }
    }
}

// ---------------------------------------------------------------- integer results

TEST_F(Expressions, IntegerValues) {
    // Operands for the width cases: I1 = 70000 does not fit 16 bits, I2 / I3 is INT_MIN / -1, O3 =
    // 0x10, CLA = 0xBC.
    VARIABLES_UTILISATEUR& v = Variables();
    v.I[1] = 70000;
    v.I[2] = INT_MIN;
    v.I[3] = -1;
    v.O[3] = 0x10;
    Ctx().CLA = 0xBC;
    struct Cas {
        const char* expr;
        std::int32_t valeur;
    };
    // Each expression must give status 0 and the listed value. 7 - 1 SL 2 = 3 shows SL binding
    // tighter than minus, and 10 - 2 - 3 = 5 shows left association. The left operand sets the
    // width: O1 + 1 is 0xFF + 1 wrapped to 8 bits = 0, but 1 + O1 = 256; I1 * I1 = 4900000000
    // wraps in 32 bits to 605032704. Shift results are masked to 16 bits, so 1 SL 16 = 0. A ")" at
    // the outermost level is skipped.
    const Cas cas[] = {
        // precedence and associativity
        {"2 + 3 * 4", 14},
        {"(2 + 3) * 4", 20},
        {"-5 + 1", -4},
        {"1 + 6 AND 3", 3},
        {"2 * 3 + 4 * 5", 26},
        {"10 - 2 - 3", 5},
        {"100 / 7 / 2", 7},
        {"2 + 3 * 4 * 2", 26},
        {"2 + 3 * 4 - 1", 13},
        {"-2 * 3", -6},
        {"-(2 + 3) * 4", -20},
        {"NOT 0", -1},
        {"NOT 5 AND 3", 2},
        {"12 OR 3 XOR 5", 10},
        {"7 - 1 SL 2", 3},
        {"1 + 2)", 3},  // a ")" at the outermost level is ignored
        // widths: the left operand decides
        {"O1 + 1", 0},
        {"1 + O1", 256},
        {"W1 + 1", 0},
        {"I1 * I1", 605032704},
        {"I2 / I3", INT_MIN},
        {"O3 / 256", 0},
        {"NOT O0", 0},
        {"NOT W0", 0},
        // adaptive literals
        {"#FF + 1", 256},
        {"#FF + #01", 256},
        {"#FFFF + W1", 0xFFFE},
        {"W1 + #0001", 0},
        {"-#FFFF", -65535},
        {"#01 - 2", -1},
        {"#1234", 0x1234},
        // shifts
        {"1 SL 16", 0},
        {"1 SL 15", 32768},
        {"-1 SR 4", 0xFFFF},  // masked to 16 bits after the shift
        {"O1 SL 8", 0},
        {"O1 SR 4", 0x0F},
        {"I1 SL 0", 70000 & 0xFFFF},
        // comparisons
        {"1 = 1", 1},
        {"2 > 3", 0},
        {"-1 < 0", 1},
        {"W1 > 0", 1},
        {"2 <= 2", 1},
        {"3 >= 4", 0},
        {"1 <> 2", 1},
        {"(SW1 = #90) AND (SW2 = #00)", 1},
        {"(SW1 = #90) AND (SW2 = #01)", 0},
        {"SW1 = #90", 1},
        {"ME1 = 144", 1},
        {"T1[0,1] = #FFFF", 1},
        {"T1[0,1] <> #FFFE", 1},
        {"T1[0,1] = T2[4,5]", 1},
        {"T1 = T2", 1},
        {"T1[1 + 1, 2 * 2] = #FFFFFF", 1},
        {"(1 = 1) = 1", 1},
        {"1 = 1) AND (2 = 2)", 1},
        {"((((((((((1))))))))))", 1},
        {"(((((((((1 = 1)))))))))", 1},
        // names
        {"T1[3]", 255},
        {"CTX", 1},
        {"CLA", 0xBC},
        {"ADRLEC", 0x43},
        {"CARTE = XXX", 1},
        {"CARD", 0},
        {"SIM", 11},
        {"ISO7816_4", 8},
        // a byte-string result leaves the integer at 0
        {"T1", 0},
    };
    // The value starts at 12345, so an evaluation that never writes it fails the check.
    for (const Cas& c : cas) {
        std::int32_t val = 12345;
        EXPECT_EQ(Entier(c.expr, val), 0) << c.expr;
        EXPECT_EQ(val, c.valeur) << c.expr;
    }
}

// ExprEntier stops without error at a comma or a closing bracket and leaves the lexer on it, so a
// caller reading an argument list or a subscript can go on from there; the value read up to that
// point is 5.
TEST_F(Expressions, ExpressionStopsBeforeCommaOrBracket) {
    for (const char* e : {"5, 6", "5 ] 6"}) {
        LECTYPE L;
        InitLexUtf8(L, e);
        std::int32_t v = 0, st = -1;
        ASSERT_TRUE(ExprEntier(L, ENV_EVAL{1, true}, v, st)) << e;
        EXPECT_EQ(v, 5);
        EXPECT_TRUE(L.CH == u',' || L.CH == u']') << e;
    }
}

// Statuses: 286 division by zero, 185 a minus after a sign or NOT, 186 NOT anywhere but at the
// start, 180 an operator where an operand belongs, 176 an unclosed parenthesis, 226 too deep
// (eleven levels around 1, ten around 1 = 1), 181 ordering byte strings, 134 mixing types, 229 a
// shift count beyond the left operand's width or negative, 221 lengths that differ, 178 a bad
// subscript, 401 a quoted string. 236 covers unknown names, stray tokens, empty input and
// comparisons mixed with other operators without parentheses.
TEST_F(Expressions, Failures) {
    Variables().I[3] = -1;
    struct Cas {
        const char* expr;
        std::int32_t status;
    };
    const Cas cas[] = {
        {"1 / 0", 286},
        {"3 - -1", 236},
        {"NOT -1", 185},
        {"- -1", 185},
        {"1 + NOT 1", 186},
        {"- NOT 1", 186},
        {"1 NOT", 186},
        {"* 3", 180},
        {"1 + * 2", 180},
        {"= 1", 180},
        {"(+1)", 180},
        // mixtures of comparisons
        {"SW1 = #90 AND SW2 = #00", 236},
        {"1 = 2 = 3", 236},
        {"1 = 1 AND (2 = 2)", 236},
        {"1 = (2 = 2)", 236},
        {"(1 = 1) = (2 = 2)", 236},
        {"1 = 1) = 1", 236},
        {"1 = 1) + 1", 236},
        {"(1 = 1", 236},
        // parentheses and levels
        {"(1 + 2", 176},
        {"((1)", 176},
        {"(", 176},
        {"(((((((((((1)))))))))))", 226},
        {"((((((((((1 = 1))))))))))", 226},
        // types
        {"T1 < T2", 181},
        {"T1[0,1] >= #0000", 181},
        {"T1 = 1", 134},
        {"1 = T1", 134},
        {"-W1", 134},
        {"-T1", 134},
        {"NOT (1 = 1)", 134},
        {"(1 = 1) + 1", 134},
        {"(1 = 1) AND 1", 134},
        {"T1 + 1", 134},
        {"(1 = 1) SL 1", 134},
        {"T1 SL (1 = 1)", 134},
        // shifts and lengths
        {"O1 SL 9", 229},
        {"W1 SL 17", 229},
        {"1 SL I3", 229},
        {"T1[0,1] SR 256", 229},
        {"T1[0,1] XOR T2[0,2]", 221},
        // subscripts inside an expression
        {"T1[1024]", 178},
        {"T1[5,4]", 178},
        {"T1[", 178},
        {"T1[1", 178},
        {"T1[1,2", 178},
        {"T1[]", 178},
        {"T1[1/0]", 178},
        // strings, names, stray tokens
        {"'AB'", 401},
        {"FOO", 236},
        {"T10", 236},
        {"1 2", 236},
        {"", 236},
        {"1 +", 236},
        {"1 ;", 236},
        {"#", 236},
        {"#G", 236},
        {"SW1 SW2", 236},
        {"(1) (2)", 236},
        {")", 236},
    };
    for (const Cas& c : cas) {
        std::int32_t v = 0;
        EXPECT_EQ(Entier(c.expr, v), c.status) << c.expr;
    }
}

TEST_F(Expressions, AdaptiveLiteralFollowsLONGMAX) {
    // O1 = 1, so #FF + O1 is 0x100, which wraps to 0 when the literal takes the 8-bit width.
    Variables().O[1] = 1;
    std::int32_t v = 0;
    // Adaptive: the literal takes the byte type of O1, so the sum wraps in 8 bits.
    EXPECT_EQ(Entier("#FF + O1", v, true, 1024), 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(Entier("O1 + #FF", v, true, 1024), 0);
    EXPECT_EQ(v, 0);
    // LONGMAX 0, or smaller than the literal: an integer.
    EXPECT_EQ(Entier("#FFFF + W0", v, true, 1), 0);
    // 0x1FFFE shows W0 holds 0xFFFF: as an integer the literal keeps the full sum, while with
    // LONGMAX 1024 it takes 16 bits and the sum wraps to 0xFFFE.
    EXPECT_EQ(v, 0x1FFFE);
    EXPECT_EQ(Entier("#FFFF + W0", v, true, 1024), 0);
    EXPECT_EQ(v, 0xFFFE);
    EXPECT_EQ(Entier("#FF + O1", v, true, 0), 0);
    // With LONGMAX 0 the literal is an integer, so #FF + 1 = 0x100 instead of wrapping.
    EXPECT_EQ(v, 0x100);
}

// With LONGMAX 1024 a literal of 1023 bytes passes; 1024 bytes, 1023 bytes plus a lone digit
// (which makes a 1024th byte), or 50000 bytes give 179, in integer expressions too.
TEST_F(Expressions, HexadecimalLiteralLimits) {
    std::vector<OCTET> o;
    EXPECT_EQ(Octets("#" + Repete("AB", 1023), 1024, o), 0);
    ASSERT_EQ(o.size(), 1023u);
    EXPECT_EQ(o[1022], 0xAB);
    EXPECT_EQ(Octets("#" + Repete("AB", 1024), 1024, o), 179);
    EXPECT_EQ(Octets("#" + Repete("AB", 1023) + "C", 1024, o), 179);
    EXPECT_EQ(Octets("#" + Repete("12", 50000), 1024, o), 179);
    std::int32_t v = 0;
    EXPECT_EQ(Entier("#" + Repete("AB", 1024), v), 179);
}

// ---------------------------------------------------------------- byte strings

TEST_F(Expressions, ByteStrings) {
    // OCTET_MST holds a length byte (4) and then the four bytes ATR returns; with LONGMAX 3 ATR
    // gives 221.
    Ctx().CARTE = CAM;
    Ctx().OCTET_MST[0] = 4;
    Ctx().OCTET_MST[1] = 0x3B;
    Ctx().OCTET_MST[2] = 0x02;
    Ctx().OCTET_MST[3] = 0x14;
    Ctx().OCTET_MST[4] = 0x50;
    struct Cas {
        std::string expr;
        int longmax;
        std::int32_t status;
        std::vector<OCTET> octets;
    };
    // A lone last digit becomes its own byte (#123 gives 12 03) and "#" may restart inside a
    // literal. In quoted text a doubled quote gives one quote and é gives the byte E9; empty or
    // 300-character text gives 401. An integer that fits a byte becomes that byte (65 gives 41);
    // 300 gives 134. Byte operations need equal lengths (221), and shifts carry bits across bytes:
    // #8001 SL 1 gives 00 02. IAD with no data yields zero bytes.
    const Cas cas[] = {
        {"#0102", 4, 0, {0x01, 0x02}},
        {"#010203", 2, 221, {}},
        {"#123", 1024, 0, {0x12, 0x03}},
        {"#01#02# 03", 1024, 0, {0x01, 0x02, 0x03}},
        {"'AB'", 1024, 0, {0x41, 0x42}},
        {"'it''s'", 1024, 0, {'i', 't', '\'', 's'}},
        {"'\xC3\xA9'", 1024, 0, {0xE9}},
        {"'ABC'", 2, 401, {}},
        {"''", 1024, 401, {}},
        {"'" + std::string(300, 'x') + "'", 1024, 401, {}},
        {"'AB' XOR 'CD'", 1024, 236, {}},
        {"(#01) XOR 'A'", 1024, 236, {}},
        {"65", 1024, 0, {0x41}},
        {"300", 1024, 134, {}},
        {"#0102 + 1", 1024, 134, {}},
        {"T1[2,3] = #FFFF", 1024, 134, {}},
        {"#00 XOR #0000", 1024, 221, {}},
        {"#0F0F XOR #FFFF", 1024, 0, {0xF0, 0xF0}},
        {"#0F0F AND #F0FF", 1024, 0, {0x00, 0x0F}},
        {"#0F0F OR #F000", 1024, 0, {0xFF, 0x0F}},
        {"NOT #00FF", 1024, 0, {0xFF, 0x00}},
        {"#8001 SL 1", 1024, 0, {0x00, 0x02}},
        {"#8001 SR 1", 1024, 0, {0x40, 0x00}},
        {"#0001 SL 9", 1024, 0, {0x02, 0x00}},
        {"#8000 SR 9", 1024, 0, {0x00, 0x40}},
        {"#FFFF SL 16", 1024, 0, {0x00, 0x00}},
        {"#01 SL #02", 1024, 0, {0x04}},
        {"#0102 SL #0102", 1024, 134, {}},
        {"T1[0,1] SR 300", 1024, 229, {}},
        {"T1[0,3]", 4, 0, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"T1", 4, 221, {}},
        {"T1[0,4]", 4, 221, {}},
        {"ATR", 1024, 0, {0x3B, 0x02, 0x14, 0x50}},
        {"ATR", 3, 221, {}},
        {"IAD", 1024, 0, {}},
    };
    // Failing cases list no bytes, so the bytes are compared only on success.
    for (const Cas& c : cas) {
        std::vector<OCTET> o;
        EXPECT_EQ(Octets(c.expr, c.longmax, o), c.status) << c.expr;
        if (c.status == 0) {
            EXPECT_EQ(o, c.octets) << c.expr;
        }
    }
}

// ---------------------------------------------------------------- analysis

TEST_F(Expressions, AnalysisChecksSyntaxAndTypesOnly) {
    // Each expression runs in execution and in analysis. Analysis still reports the syntax and
    // type errors of the cases whose analysis status is non-zero, but errors that depend on values
    // (division by zero, shift counts, lengths, subscripts) give 0; T1[0,1] SL #0102 is refused
    // with 134 only in execution.
    struct Cas {
        std::string expr;
        bool octets;
        int longmax;
        std::int32_t enExecution;
        std::int32_t enAnalyse;
    };
    const Cas cas[] = {
        {"1 / 0", false, 1024, 286, 0},
        {"O1 SL 9", false, 1024, 229, 0},
        {"#010203", true, 2, 221, 0},
        {"#00 XOR #0000", true, 1024, 221, 0},
        {"'ABC'", true, 2, 401, 0},
        {"T1[1024]", false, 1024, 178, 0},
        {"T1[5,2] = #0102", false, 1024, 178, 0},
        {"T1[0,1] SL #0102", true, 1024, 134, 0},
        {"T1[1,5] XOR #0102030405", true, 1024, 0, 0},
        {"'AB'", false, 1024, 401, 401},
        {"3 - -1", false, 1024, 236, 236},
        {"T1 < T2", false, 1024, 181, 181},
        {"-W1", false, 1024, 134, 134},
        {"T1[1] + T1[2,3]", false, 1024, 134, 134},
        {"(1 + 2", false, 1024, 176, 176},
        {"(((((((((((1)))))))))))", false, 1024, 226, 226},
    };
    for (const Cas& c : cas) {
        for (bool exec : {true, false}) {
            std::int32_t st;
            if (c.octets) {
                std::vector<OCTET> o;
                st = Octets(c.expr, c.longmax, o, exec);
            } else {
                std::int32_t v = 0;
                st = Entier(c.expr, v, exec, c.longmax);
            }
            EXPECT_EQ(st, exec ? c.enExecution : c.enAnalyse)
                << c.expr << (exec ? "" : " (analysis)");
        }
    }
    // Nothing is copied out in analysis.
    LECTYPE L;
    InitLexUtf8(L, "#0102");
    std::array<OCTET, 1024> t{};
    t.fill(0xEE);
    // lg at -7 and t filled with 0xEE reveal any write of length or bytes.
    int lg = -7;
    std::int32_t st = -1;
    EXPECT_TRUE(ExprOctets(L, ENV_EVAL{1, false}, t.data(), 1024, st, lg));
    EXPECT_EQ(lg, -7);
    EXPECT_EQ(t[0], 0xEE);
}

// Analysis reads a subscript's shape without evaluating it: one index gives A = B = 0 even when
// out of range (2000); two indexes or none give 0 and 1023, whatever the expressions.
TEST_F(Expressions, SubscriptsInAnalysisKeepTheirShape) {
    for (const auto& [texte, a, b] :
         std::vector<std::tuple<std::string, int, int>>{{"[2000]", 0, 0},
                                                        {"[7]", 0, 0},
                                                        {"[9, 3]", 0, 1023},
                                                        {"[I1, I2]", 0, 1023},
                                                        {"", 0, 1023}}) {
        LECTYPE L;
        InitLexUtf8(L, texte);
        int A = -1, B = -1;
        std::int32_t st = -1;
        EXPECT_TRUE(Indice(L, ENV_EVAL{1, false}, GENRE_VAR::T, A, B, st)) << texte;
        EXPECT_EQ(A, a) << texte;
        EXPECT_EQ(B, b) << texte;
    }
}

// No subscript means the whole variable 0..1023 and one index means A = B. An index beyond 1023, a
// negative one, a reversed pair, a missing bracket or a wrong separator return false with status
// 56. 65536 + 3 keeps its low 16 bits, giving 3.
TEST_F(Expressions, SubscriptsInExecution) {
    struct Cas {
        const char* texte;
        bool ok;
        int a, b;
    };
    const Cas cas[] = {
        {"", true, 0, 1023},         {"[5]", true, 5, 5},
        {"[2, 9]", true, 2, 9},      {"[1 + 1, 3 * 3]", true, 2, 9},
        {"[4, 4]", true, 4, 4},      {"[1023]", true, 1023, 1023},
        {"[1024]", false, 0, 0},     {"[3, 2]", false, 0, 0},
        {"[0, 1024]", false, 0, 0},  {"[-1]", false, 0, 0},
        {"[65536 + 3]", true, 3, 3},  // taken as 16 bits
        {"[1", false, 0, 0},         {"[1,", false, 0, 0},
        {"[1;2]", false, 0, 0},
    };
    for (const Cas& c : cas) {
        LECTYPE L;
        InitLexUtf8(L, c.texte);
        int A = -1, B = -1;
        std::int32_t st = -1;
        EXPECT_EQ(Indice(L, ENV_EVAL{1, true}, GENRE_VAR::T, A, B, st), c.ok) << c.texte;
        if (c.ok) {
            EXPECT_EQ(st, 0);
            EXPECT_EQ(A, c.a) << c.texte;
            EXPECT_EQ(B, c.b) << c.texte;
        } else {
            EXPECT_EQ(st, 56) << c.texte;
        }
    }
}

// ---------------------------------------------------------------- assignment

TEST_F(Expressions, Assignments) {
    VARIABLES_UTILISATEUR& v = Variables();
    // Assignment converts to the target's width: 300 into O2 keeps 300 mod 256 = 0x2C, and #FFFF +
    // 1 into W3 wraps to 0. Names are case-insensitive (i0).
    EXPECT_EQ(Ligne("I1 = 70000"), 0);
    EXPECT_EQ(v.I[1], 70000);
    EXPECT_EQ(Ligne("O2 = 300"), 0);
    EXPECT_EQ(v.O[2], 0x2C);
    EXPECT_EQ(Ligne("W3 = #FFFF + 1"), 0);
    EXPECT_EQ(v.W[3], 0);
    EXPECT_EQ(Ligne("W1 = 1 SL 16"), 0);
    EXPECT_EQ(v.W[1], 0);
    EXPECT_EQ(Ligne("O1 = 1 SL 9"), 0);
    EXPECT_EQ(v.O[1], 0);
    EXPECT_EQ(Ligne("I0 = 2 + 3 * 4"), 0);
    EXPECT_EQ(v.I[0], 14);
    EXPECT_EQ(Ligne("I0 = (2 + 3) * 4"), 0);
    EXPECT_EQ(v.I[0], 20);
    EXPECT_EQ(Ligne("i0 = -5 + 1"), 0);
    EXPECT_EQ(v.I[0], -4);

    // A byte string shorter than the target range overwrites only its own bytes; bytes 2 and 3
    // keep 0xFF. The same holds for a whole variable (T2 = 'AB').
    EXPECT_EQ(Ligne("T1[0,3] = #0102"), 0);
    EXPECT_EQ(v.T[1][0], 0x01);
    EXPECT_EQ(v.T[1][1], 0x02);
    EXPECT_EQ(v.T[1][2], 0xFF);
    EXPECT_EQ(v.T[1][3], 0xFF);

    EXPECT_EQ(Ligne("T2 = 'AB'"), 0);
    EXPECT_EQ(v.T[2][0], 0x41);
    EXPECT_EQ(v.T[2][1], 0x42);
    EXPECT_EQ(v.T[2][2], 0xFF);

    EXPECT_EQ(Ligne("T3[5] = #41"), 0);
    EXPECT_EQ(v.T[3][5], 0x41);
    // 263 is 0x107, so the single byte receives 0x07.
    EXPECT_EQ(Ligne("T3[1,1] = 263"), 0);  // equal bounds: a single byte
    EXPECT_EQ(v.T[3][1], 7);
    EXPECT_EQ(Ligne("T4[1020,1023] = #01020304"), 0);
    EXPECT_EQ(v.T[4][1023], 0x04);
    // 01 02 03 04 XOR FF FF FF FF gives FE FD FC FB, written from T5[0]; T5[4] keeps 0xFF.
    EXPECT_EQ(Ligne("T5 = T4[1020,1023] XOR #FFFFFFFF"), 0);
    EXPECT_EQ(v.T[5][0], 0xFE);
    EXPECT_EQ(v.T[5][3], 0xFB);
    EXPECT_EQ(v.T[5][4], 0xFF);

    // SW1 = 0 is accepted but leaves ME1 as it was; SIM = 3 is accepted as well.
    Ctx().ME1 = 0x6A;
    EXPECT_EQ(Ligne("SW1 = 0"), 0);
    EXPECT_EQ(Ctx().ME1, 0x6A);
    EXPECT_EQ(Ligne("SIM = 3"), 0);
    EXPECT_EQ(Ligne("CLA = #1A4"), 0);  // bytes 1A 04: a lone last digit is a byte of its own
    EXPECT_EQ(Ctx().CLA, 0x04);
    EXPECT_EQ(Ligne("CLA = #1BC"), 0);
    EXPECT_EQ(Ctx().CLA, 0x0C);
    EXPECT_EQ(Ligne("CLA = #01BC"), 0);
    EXPECT_EQ(Ctx().CLA, 0xBC);
    EXPECT_EQ(Ligne("ADRLEC = 5"), 0);
    EXPECT_EQ(Ctx().ADRLEC, 5);

    v.I[1] = 5;
    EXPECT_EQ(Ligne("I1 = T1"), 0);  // a byte string counts as 0
    EXPECT_EQ(v.I[1], 0);
}

// Each line must fail with its status and leave I0, I1, O1, all of T1, the current context and the
// recorded switches as they were. 56 covers bad target subscripts, 60 a context number refused (5
// or 0, while 3 passes in ContextSwitch), 236 anything left after the expression such as ", 6" or
// "]".
TEST_F(Expressions, FailedAssignmentsChangeNothing) {
    VARIABLES_UTILISATEUR& v = Variables();
    v.I[0] = 9;
    v.I[1] = 9;
    v.O[1] = 0x11;
    struct Cas {
        const char* ligne;
        std::int32_t status;
    };
    const Cas cas[] = {
        {"T1[0,1] = #010203", 221},
        {"T1 = #00 XOR #0000", 221},
        {"T1[0,1] = T2", 221},
        {"T1[0,3] = 300", 134},
        {"I0 = 'AB'", 401},
        {"I0 = 1 / 0", 286},
        {"I0 = 3 - -1", 236},
        {"O1 = O2 SL 9", 229},
        {"T1[1024] = 1", 56},
        {"T1[3,2] = 1", 56},
        {"T1[-1] = 1", 56},
        {"T1[1 = 1", 56},
        {"I1 5", 236},
        {"I1 = 5, 6", 236},
        {"I1 = 5]", 236},
        {"I1 =", 236},
        {"CTX = 5", 60},
        {"CTX = 0", 60},
    };
    for (const Cas& c : cas) {
        EXPECT_EQ(Ligne(c.ligne), c.status) << c.ligne;
    }
    EXPECT_EQ(v.I[0], 9);
    EXPECT_EQ(v.I[1], 9);
    EXPECT_EQ(v.O[1], 0x11);
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(v.T[1][i], 0xFF) << i;
    EXPECT_EQ(GetCTX(), 1);
    EXPECT_TRUE(hote.changes.empty());
}

// Assigning CTX makes context 3 current and notifies the host once with (1, 3); reading CTX in the
// new context then gives 3.
TEST_F(Expressions, ContextSwitch) {
    EXPECT_EQ(Ligne("CTX = 3"), 0);
    EXPECT_EQ(GetCTX(), 3);
    ASSERT_EQ(hote.changes.size(), 1u);
    EXPECT_EQ(hote.changes[0], std::make_pair(1, 3));
    std::int32_t v = 0;
    LECTYPE L;
    InitLexUtf8(L, "CTX");
    std::int32_t st = -1;
    ExprEntier(L, ENV_EVAL{GetCTX(), true}, v, st);
    EXPECT_EQ(v, 3);
}

// The extra argument lets Indice accept a reversed pair, returned as is (4, 2) with status 0; an
// index beyond 1023 gives 56 either way.
TEST_F(Expressions, ReversedRangeOnlyWhenAllowed) {
    for (bool vide : {false, true}) {
        LECTYPE L;
        InitLexUtf8(L, "[4,2]");
        int A = -1, B = -1;
        std::int32_t st = -1;
        EXPECT_EQ(Indice(L, ENV_EVAL{1, true}, GENRE_VAR::T, A, B, st, vide), vide);
        EXPECT_EQ(st, vide ? 0 : 56);
        if (vide) {
            EXPECT_EQ(A, 4);
            EXPECT_EQ(B, 2);
        }
        InitLexUtf8(L, "[4,1024]");
        EXPECT_FALSE(Indice(L, ENV_EVAL{1, true}, GENRE_VAR::T, A, B, st, vide));
        EXPECT_EQ(st, 56);
    }
}

// Analysis stores nothing, displays nothing and does not report value errors (1 / 0, an over-long
// string, CTX = 9, index 2000); text left after the name (236) and a quoted string assigned to an
// integer (401) still fail.
TEST_F(Expressions, AnalysisStoresAndShowsNothing) {
    VARIABLES_UTILISATEUR& v = Variables();
    EXPECT_EQ(Ligne("I1 = 5", false), 0);
    EXPECT_EQ(v.I[1], 0);
    EXPECT_EQ(Ligne("T1[0,1] = #010203", false), 0);
    EXPECT_EQ(v.T[1][0], 0xFF);
    EXPECT_EQ(Ligne("I0 = 1 / 0", false), 0);
    EXPECT_EQ(Ligne("CTX = 9", false), 0);
    EXPECT_EQ(GetCTX(), 1);
    EXPECT_EQ(Ligne("T1[2000] = 1", false), 0);
    EXPECT_EQ(Ligne("I1", false), 0);
    EXPECT_EQ(Ligne("T1[0,7]", false), 0);
    EXPECT_EQ(Ligne("I1 x", false), 236);
    EXPECT_EQ(Ligne("I0 = 'AB'", false), 401);
    EXPECT_TRUE(hote.Lignes().empty());
}

// ---------------------------------------------------------------- display

TEST_F(Expressions, DisplayLines) {
    CONTEXTE_CARTE& c = Ctx();
    VARIABLES_UTILISATEUR& v = Variables();
    v.I[0] = -4;
    struct Cas {
        const char* ligne;
        std::vector<std::string> attendu;
    };
    ASSERT_EQ(Ligne("I1 = 70000"), 0);
    ASSERT_EQ(Ligne("O2 = 300"), 0);
    c.CLA = 0xBC;
    // Integers show as #hex then decimal, the hex cut to 16 bits: 70000 is 0x11170 and shows #1170
    // (70000), and -4 shows #FFFC (-4). ME2 shows under the name SW2, CLA without "#", ADRLEC with
    // it. CARTE and M9 display nothing. T1[5] is a dump line whose single byte sits in column 5.
    const Cas cas[] = {
        {"I1", {"*-- I1 = #1170 (70000)"}},
        {"I0", {"*-- I0 = #FFFC (-4)"}},
        {"O2", {"*-- O2 = #2C (44)"}},
        {"W1", {"*-- W1 = #FFFF (65535)"}},
        {"o0", {"*-- O0 = #FF (255)"}},
        {"SW1", {"*-- SW1 = #90 (144)"}},
        {"ME2", {"*-- SW2 = #00 (0)"}},
        {"CLA", {"*-- CLA = BC"}},
        {"ADRLEC", {"*-- ADRLEC = #43"}},
        {"IAD", {"*-- No initial access data (IAD)"}},
        {"ATR", {"*-- ATR = Unidentified card (type XXX): power it up first"}},
        {"CARTE", {}},
        {"M9", {}},
        {"T1[5]",
         {"*-- T1[   5,   5] =  " + std::string(15, ' ') + "FF " + std::string(30, ' ') + "  " +
          std::string(5, ' ') + POINT + std::string(10, ' ')}},
    };
    for (const Cas& k : cas) {
        hote.Vide();
        EXPECT_EQ(Ligne(k.ligne), 0) << k.ligne;
        EXPECT_EQ(hote.Lignes(), k.attendu) << k.ligne;
    }
}

TEST_F(Expressions, DisplayOfTheCardContext) {
    // With a CAM card and an empty buffer, ATR shows a line saying there are no bytes.
    CONTEXTE_CARTE& c = Ctx();
    c.CARTE = CAM;
    hote.Vide();
    EXPECT_EQ(Ligne("ATR"), 0);
    EXPECT_EQ(hote.Lignes(), std::vector<std::string>{"*-- ATR = Il n'y a pas d'octets"});

    // Three bytes after the length byte are shown in hex, each followed by a space; only the first
    // line is checked.
    c.OCTET_MST[0] = 3;
    c.OCTET_MST[1] = 0x3B;
    c.OCTET_MST[2] = 0x00;
    c.OCTET_MST[3] = 0x9F;
    hote.Vide();
    EXPECT_EQ(Ligne("ATR"), 0);
    ASSERT_FALSE(hote.Lignes().empty());
    EXPECT_EQ(hote.Lignes()[0], "*-- ATR = 3B 00 9F ");

    c.IAD.IADLg = 4;
    hote.Vide();
    EXPECT_EQ(Ligne("IAD"), 0);
    EXPECT_EQ(hote.Lignes(), std::vector<std::string>{"*-- IAD = 00 B0 00 00 (Lg=4)"});

    c.CLA = 0xA0;
    hote.Vide();
    // CTX lists the context, card type, class byte and IAD, then the reader and its port.
    EXPECT_EQ(Ligne("CTX"), 0);
    const std::vector<std::string> lecteur = {"*-- Context = 1",
                                              "*-- Card type = CAM",
                                              "*-- Class byte CLA = A0",
                                              "*-- IAD = 00 B0 00 00 (Lg=4)",
                                              "*-- Reader = " + NomLecteurContexte(c),
                                              "*-- Port = " + c.PORT_ES};
    EXPECT_EQ(hote.Lignes(), lecteur);

    // When simulated, the card type line names the simulation file without its folder, there are
    // no reader lines, and IAD of length 0 shows the no-data message.
    c.SIMUL = true;
    c.NOMSIMUL = "/tmp/cartes/BANQUE.SIM";
    c.IAD.IADLg = 0;
    hote.Vide();
    EXPECT_EQ(Ligne("CTX"), 0);
    const std::vector<std::string> simule = {
        "*-- Context = 1", "*-- Card type = CAM simulated by BANQUE.SIM", "*-- Class byte CLA = A0",
        "*-- No initial access data (IAD)"};
    EXPECT_EQ(hote.Lignes(), simule);
}

TEST_F(Expressions, DumpOfTheKnownExample) {
    // Byte 5 becomes 0x41, so the dump shows 41 among FF bytes; the eight absent hex columns take
    // 8 × 3 = 24 spaces, and the character column, five markers, A, two markers, is padded with 8
    // spaces.
    ASSERT_EQ(Ligne("T1[5] = #41"), 0);
    hote.Vide();
    ASSERT_EQ(Ligne("T1[0,7]"), 0);
    const std::string attendu = "*-- T1[   0,   7] =  FF FF FF FF FF 41 FF FF " +
                                std::string(24, ' ') + "  " + Repete(POINT, 5) + "A" +
                                Repete(POINT, 2) + std::string(8, ' ');
    EXPECT_EQ(hote.Lignes(), std::vector<std::string>{attendu});
}

TEST_F(Expressions, DumpCompressesRepeatedLines) {
    std::array<OCTET, 1024> t{};
    t.fill(0xFF);
    // Expected body of a full line of 0xFF bytes, and the line that replaces a run of identical
    // lines.
    const std::string pleine = " " + Repete("FF ", 16) + "  " + Repete(POINT, 16);
    const std::string pointilles = std::string(16, ' ') + Repete(" ..", 16);

    std::vector<std::string> l;
    // Of 64 identical lines only the first and last are shown; the 62 between them become one line
    // of dots.
    DumpOctets("T1", t.data(), 0, 1023, l);
    EXPECT_EQ(l, (std::vector<std::string>{"T1[   0,  15] = " + pleine, pointilles,
                                           "T1[1008,1023] = " + pleine}));

    // A differing line ends the run; a new run is compressed again.
    t[100] = 0x41;
    l.clear();
    DumpOctets("T1", t.data(), 0, 1023, l);
    ASSERT_EQ(l.size(), 6u);
    EXPECT_EQ(l[1], pointilles);
    EXPECT_EQ(l[2].substr(0, 16), "T1[  96, 111] = ");
    EXPECT_EQ(l[3], "T1[ 112, 127] = " + pleine);
    EXPECT_EQ(l[4], pointilles);
    EXPECT_EQ(l[5], "T1[1008,1023] = " + pleine);

    // The last line is shown even when equal to the one before.
    l.clear();
    DumpOctets("T1", t.data(), 0, 31, l);
    EXPECT_EQ(l,
              (std::vector<std::string>{"T1[   0,  15] = " + pleine, "T1[  16,  31] = " + pleine}));
    // With three identical lines only the middle one collapses.
    l.clear();
    DumpOctets("T1", t.data(), 0, 47, l);
    EXPECT_EQ(l, (std::vector<std::string>{"T1[   0,  15] = " + pleine, pointilles,
                                           "T1[  32,  47] = " + pleine}));
}

TEST_F(Expressions, DumpLineLayout) {
    std::array<OCTET, 1024> t{};
    t.fill(0xFF);
    // 0x1F and 0x7F show as the marker, 0x20 and 0x7E as themselves; the twelve missing columns
    // pad with 36 spaces in hex and 12 in characters.
    t[0] = 0x1F;
    t[1] = 0x20;
    t[2] = 0x7E;
    t[3] = 0x7F;
    std::vector<std::string> l;
    DumpOctets("T7", t.data(), 0, 3, l);
    EXPECT_EQ(l, std::vector<std::string>{"T7[   0,   3] =  1F 20 7E 7F " + std::string(36, ' ') +
                                          "  " + POINT + " ~" + POINT + std::string(12, ' ')});

    // A first line that does not start on a multiple of 16 shows the indexes it holds.
    l.clear();
    // A first line from 5 keeps columns 0..4 blank (15 spaces in hex, 5 in characters); the last
    // line holds 32..40 and pads the 7 missing columns with 21 spaces.
    DumpOctets("T7", t.data(), 5, 40, l);
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0], "T7[   5,  15] =  " + std::string(15, ' ') + Repete("FF ", 11) + "  " +
                        std::string(5, ' ') + Repete(POINT, 11));
    EXPECT_EQ(l[1].substr(0, 16), "T7[  16,  31] = ");
    EXPECT_EQ(l[2], "T7[  32,  40] =  " + Repete("FF ", 9) + std::string(21, ' ') + "  " +
                        Repete(POINT, 9) + std::string(7, ' '));

    l.clear();
    // An end past 1023 is cut to 1023, and the four bytes 1020..1023 sit in columns 12..15.
    DumpOctets("T7", t.data(), 1020, 5000, l);
    EXPECT_EQ(
        l, std::vector<std::string>{"T7[1020,1023] =  " + std::string(36, ' ') + Repete("FF ", 4) +
                                    "  " + std::string(12, ' ') + Repete(POINT, 4)});
    l.clear();
    // A start above the end produces no lines.
    DumpOctets("T7", t.data(), 9, 8, l);
    EXPECT_TRUE(l.empty());
}

// ---------------------------------------------------------------- robustness

TEST_F(Expressions, PathologicalLinesEndWithAStatus) {
    // Each input must end with a status: 5000 nested parentheses 226, 100000 minus signs 185,
    // 10000 NOTs 186, 50 nested subscripts 178 while 9 pass, an unclosed quote 401, a run of "#"
    // 236. Extra closing parentheses are skipped and a 20001-term sum is evaluated. T1[0] is 0, so
    // every nested subscript T1[...T1[0]...] evaluates to 0.
    Variables().T[1][0] = 0;
    std::int32_t v = 0;
    EXPECT_EQ(Entier(Repete("(", 5000) + "1" + Repete(")", 5000), v), 226);
    EXPECT_EQ(Entier(Repete("-", 100000) + "1", v), 185);
    EXPECT_EQ(Entier(Repete("NOT ", 10000) + "1", v), 186);
    EXPECT_EQ(Entier("1" + Repete(")", 1000), v), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(Entier(Repete("T1[", 50) + "0" + Repete("]", 50), v), 178);
    EXPECT_EQ(Entier(Repete("T1[", 9) + "0" + Repete("]", 9), v), 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(Entier(Repete("1 + ", 20000) + "1", v), 0);
    EXPECT_EQ(v, 20001);
    std::vector<OCTET> o;
    EXPECT_EQ(Octets("'" + std::string(10000, 'x'), 1024, o), 401);
    EXPECT_EQ(Octets(Repete("#", 10000), 1024, o), 236);
}

TEST_F(Expressions, RandomLinesNeverEscapeTheStatusTable) {
    // Every status the evaluator and LigneVariable may return; anything else fails the test.
    const std::set<std::int32_t> permis = {0,   32,  56,  59,  134, 176, 178, 179, 180, 181,
                                           182, 185, 186, 221, 226, 229, 236, 286, 401};
    const char* jetons[] = {
        "(",   ")",   "*",  "/",   "+",   "-",     "<=",       ">=",      "<>",
        "=",   "<",   ">",  "#",   "#01", "#0203", "#040506",  "'",       "'ab'",
        "5",   "300", "OR", "XOR", "AND", "SL",    "SR",       "NOT",     "T1",
        "T2[", "]",   ",",  "I1",  "W2",  "O3",    "SW1",      "ATR",     "IAD",
        "CTX", "M4",  " ",  "FOO", "[",   ";",     "\xC3\xA9", "T1[0,3]", "0"};
    // A fixed seed makes the 3000 lines, and any failure, the same on every run.
    std::mt19937 alea(20240601);
    std::uniform_int_distribution<int> choix(0, static_cast<int>(std::size(jetons)) - 1);
    std::uniform_int_distribution<int> longueur(0, 40);
    const char* prefixes[] = {"I1 = ", "T1[0,3] = ", "T2 = ", "T1[3] = ", "O1 ", "T3"};
    for (int n = 0; n < 3000; ++n) {
        std::string e;
        for (int k = longueur(alea); k > 0; --k) {
            e += jetons[choix(alea)];
            if (alea() % 3 != 0) e += ' ';  // mostly separate tokens, sometimes glue them
        }
        for (bool exec : {true, false}) {
            std::int32_t v = 0;
            EXPECT_EQ(permis.count(Entier(e, v, exec)), 1u) << e;
            std::vector<OCTET> o;
            // LONGMAX varies from 1 to 1024 with n, and the prefixes cycle through assignments to
            // each target shape and a display line.
            EXPECT_EQ(permis.count(Octets(e, 1 + n % 1024, o, exec)), 1u) << e;
            const std::string ligne = prefixes[n % std::size(prefixes)] + e;
            EXPECT_EQ(permis.count(Ligne(ligne, exec)), 1u) << ligne;
        }
    }
}

}  // namespace
