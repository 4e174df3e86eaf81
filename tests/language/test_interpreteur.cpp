// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "language/interpreteur.h"
#include "language/macro.h"
#include "language/variables.h"
#include "memorycards/memoire.h"
#include "model/catalogue.h"
#include "model/contextes.h"
#include "model/trace.h"
#include "support/systeme_test.h"

namespace {

using Interpreteur = SystemeTest;

// True when l is one of the lines, compared whole.
bool Contient(const std::vector<std::string>& lignes, const std::string& l) {
    return std::find(lignes.begin(), lignes.end(), l) != lignes.end();
}

TEST_F(Interpreteur, LignesVidesCommentairesEtMotsInconnus) {
    EXPECT_EQ(Execute("   "), 0);
    EXPECT_EQ(Execute("* any text"), 0);
    EXPECT_EQ(Execute(""), 0);
    // Lignes returns and empties what is recorded, so the next checks see only their own command's
    // lines.
    Lignes();

    // A lone number gives 236, an unknown word 40. When executed, the line appears once as echo,
    // once again as the refused line, then "*-- " and the message of the status.
    EXPECT_EQ(Execute("123"), 236);
    EXPECT_EQ(Lignes(), (std::vector<std::string>{"123", "123", "*-- " + Message(236)}));
    EXPECT_EQ(Execute("FOO"), 40);
    EXPECT_EQ(Lignes(), (std::vector<std::string>{"FOO", "FOO", "*-- " + Message(40)}));
    // In analysis nothing is echoed, but a refused line is still shown.
    EXPECT_EQ(Analyse("FOO"), 40);
    EXPECT_EQ(Lignes(), (std::vector<std::string>{"FOO"}));
    // Keywords are case-insensitive identifiers.
    EXPECT_EQ(Execute("echo 'x'"), 0);
}

// Each line with its status in execution and in analysis. Analysis gives 0 where only values are
// wrong: 219 or 220 for a key of the wrong length, 222 for data of 7 or 15 bytes or past 1023, 56
// for index 2000. Both modes refuse shape errors: 236 extra text, 34 a missing parenthesis, 29 an
// argument of the wrong kind, 45 unquoted ECHO text, 13 a DECODE target that is not a T variable,
// 184 and 422 a block end with no opening.
TEST_F(Interpreteur, StatutsDesCommandesTableau) {
    ChangerTypeCarte(1, ISO78164);
    struct Cas {
        const char* ligne;
        std::int32_t exec;
        std::int32_t analyse;
    };
    const Cas cas[] = {
        {"MAP X", 236, 236},
        {"MHT X", 236, 236},
        {"ECHO Hello", 45, 45},
        {"ECHO 'Hello' ", 0, 0},
        {"ECHO", 0, 0},
        {"ECHO 12", 45, 45},
        {"CMD #00A4000002 3F00", 236, 236},
        {"CMD", 236, 236},
        {"CMD #00B0000004, 12", 13, 13},
        {"CMD #00B0000004, I1", 13, 13},
        {"CMD #00B0000004, T1 XX 3", 236, 236},
        {"FILL T1[0,3], 1)", 34, 34},
        {"FILL(12", 29, 29},
        {"FILL(I1, 1)", 29, 29},
        {"FILL(FOO, 1)", 29, 29},
        {"FILL(T1[5,1] 1)", 34, 34},
        {"FILL(T1[2000], 1)", 56, 0},
        {"FILL(T1[0,3], )", 236, 236},
        {"FILL(T3[4,2], 7)", 0, 0},
        {"FILL(T1[0,3], 7", 34, 34},
        {"DESENCRYPT #0011223344556677, #0011223344556677, T1[0,7])", 34, 34},
        {"DESENCRYPT(#00112233445566, #0011223344556677, T1[0,7])", 219, 0},
        {"DESENCRYPT(#0011223344556677, #00112233445566, T1[0,7])", 220, 0},
        {"DESENCRYPT(#0011223344556677 #0011223344556677, T1[0,7])", 236, 236},
        {"DESENCRYPT(#0011223344556677, #0011223344556677, I1)", 29, 29},
        {"DESENCRYPT(#0011223344556677, #0011223344556677, T1[0,6])", 222, 0},
        {"DESENCRYPT(#0011223344556677, #0011223344556677, T1[1017,1023])", 222, 0},
        {"DESENCRYPT(#0011223344556677, #0011223344556677, T1[0,2000])", 222, 0},
        {"AESENCRYPT(#00112233445566778899AABBCCDDEEFF, #000102030405060708090A0B0C0D0E0F, "
         "T1[1009,1023])",
         222, 0},
        {"AESENCRYPT(#00112233445566778899AABBCCDDEEFF, #0001020304050607, T1[0,15])", 220, 0},
        {"DECODE 5", 0, 0},
        {"DECODE 5, X1", 13, 13},
        {"DECODE 5, I1", 13, 13},
        {"MACRO", 16, 16},
        {"MACRO 'a.mac' VITE", 236, 236},
        {"CARTE = MACHIN", 143, 143},
        {"CARTE =", 271, 271},
        {"CCR1", 29, 29},
        {"CCR1 T1[0,2]", 221, 221},
        {"CCR1 I1", 0, 0},
        {"CCR1 Z1", 29, 29},
        {"ELSE", 184, 184},
        {"ENDIF", 184, 184},
        {"REPEAT", 422, 422},
        {"UNTIL 1", 422, 422},
    };
    for (const Cas& c : cas) {
        EXPECT_EQ(Execute(c.ligne), c.exec) << c.ligne;
        EXPECT_EQ(Analyse(c.ligne), c.analyse) << "analysis: " << c.ligne;
    }
}

TEST_F(Interpreteur, ColonneDArret) {
    EXPECT_EQ(Execute("MAP X"), 236);
    // 5 for the refused "MAP X", 8, the length of "ECHO 'a'", after success.
    EXPECT_EQ(colonne_, 5);
    EXPECT_EQ(Execute("ECHO 'a'"), 0);
    EXPECT_EQ(colonne_, 8);
}

TEST_F(Interpreteur, CartesEtFenetres) {
    // Context 1 has no card type set here: CMD gives 154 and MAP 3.
    EXPECT_EQ(Execute("CMD #00A40000023F00"), 154);
    EXPECT_EQ(Execute("MAP"), 3);
    struct Cas {
        TYP_CARTE type;
        FenetreCarte fenetre;
    };
    const Cas cas[] = {{M4, FenetreCarte::CarteM4},
                       {B4B0, FenetreCarte::CarteM4},
                       {M9, FenetreCarte::CarteM9},
                       {ISO78164, FenetreCarte::ExplorateurISO},
                       {CALYPSO, FenetreCarte::ExplorateurISO}};
    // MAP opens one window, chosen by card type, for the context given: M4 and B4B0 share one, M9
    // has its own, and ISO78164 and CALYPSO open the explorer.
    for (const Cas& c : cas) {
        ChangerTypeCarte(2, c.type);
        hote_.Vide();
        EXPECT_EQ(Execute("MAP", 2), 0);
        ASSERT_EQ(hote_.Fenetres().size(), 1u);
        EXPECT_EQ(hote_.Fenetres()[0].first, c.fenetre);
        EXPECT_EQ(hote_.Fenetres()[0].second, 2);
    }
    // A front end without such windows: the function is not in this build.
    hote_.DefinitOffreFenetres(false);
    hote_.Vide();
    EXPECT_EQ(Execute("MAP", 2), 1200);
    EXPECT_TRUE(hote_.Fenetres().empty());
    // With a headless explorer installed, an ISO card is walked by it instead; a memory card
    // still needs its window.
    std::vector<int> explores;
    // The explorer records each context and succeeds only for context 2; context 1 gets 61.
    DefinitExplorateur([&explores](int ctx) {
        explores.push_back(ctx);
        return ctx == 2 ? 0 : 61;
    });
    EXPECT_EQ(Execute("MAP", 2), 0);
    EXPECT_EQ(explores, std::vector<int>{2});
    ChangerTypeCarte(1, EMV);
    // The explorer's status is returned as MAP's own.
    EXPECT_EQ(Execute("MAP", 1), 61);
    RazCarte(1);
    ChangerTypeCarte(2, M9);
    // A memory card needs a window, so without windows M9 still gives 1200 even with an explorer
    // installed.
    EXPECT_EQ(Execute("MAP", 2), 1200);
    hote_.DefinitOffreFenetres(true);
    EXPECT_EQ(Execute("MAP", 2), 0);
    ChangerTypeCarte(2, EMV);
    EXPECT_EQ(Execute("MAP", 2), 0);
    // With windows back, EMV opens a window and the explorer is not called, so the list stays {2,
    // 1}.
    EXPECT_EQ(explores, (std::vector<int>{2, 1}));  // the window is opened instead
    DefinitExplorateur(nullptr);
    ChangerTypeCarte(2, COS32);
    // Without explorer, COS32 gives 3 like a card with no type.
    EXPECT_EQ(Execute("MAP", 2), 3);
    ChangerTypeCarte(2, EMV);
    // Without a decoder installed DECODE gives 1200 in context 2, but 403 in context 1 after
    // RazCarte.
    EXPECT_EQ(Execute("DECODE 5, T1", 2), 1200);
    EXPECT_EQ(Execute("DECODE 5, T1", 1), 403);
}

// DECODE hands the first L bytes of the variable to the installed decoder and shows its lines.
TEST_F(Interpreteur, DecodeParLeDecodeurInstalle) {
    std::vector<std::size_t> longueurs;
    std::vector<int> contextes;
    // Records each call's context and length, and emits a line only when at least two bytes start
    // with 0x50.
    DefinitDecodeur([&](int ctx, const std::uint8_t* o, std::size_t n, std::vector<std::string>& l) {
        contextes.push_back(ctx);
        longueurs.push_back(n);
        if (n >= 2 && o[0] == 0x50) l.push_back("label " + std::to_string(o[1]));
    });
    ChangerTypeCarte(2, SIM);
    Variables().T[3][0] = 0x50;
    Variables().T[3][1] = 7;
    Lignes();
    EXPECT_EQ(Execute("DECODE 2, T3", 2), 0);
    EXPECT_EQ(Lignes(), (std::vector<std::string>{"DECODE 2, T3", "*-- label 7"}));
    EXPECT_EQ(Contexte(2)->ListDec, std::vector<std::string>{"label 7"});
    // Nothing decoded: message 405, and the list of the last decoding is emptied.
    EXPECT_EQ(Execute("DECODE 1, T3", 2), 0);
    EXPECT_EQ(Lignes(), (std::vector<std::string>{"DECODE 1, T3", "*-- " + Message(405)}));
    EXPECT_TRUE(Contexte(2)->ListDec.empty());
    EXPECT_EQ(Execute("DECODE 5000, T3", 2), 0);
    EXPECT_EQ(Execute("DECODE 0-3, T3", 2), 0);
    EXPECT_EQ(Execute("DECODE 4, T3", 3), 403);
    // 5000 is cut to 1023 and "0-3" reaches the decoder as 0; the 403 call in context 3 never
    // reaches it, so every recorded context is 2.
    EXPECT_EQ(longueurs, (std::vector<std::size_t>{2, 1, 1023, 0}));
    EXPECT_EQ(contextes, (std::vector<int>{2, 2, 2, 2}));
    DefinitDecodeur(nullptr);
    EXPECT_EQ(Execute("DECODE 5, T1", 2), 1200);
}

TEST_F(Interpreteur, EchoAffichageEtTraceSeule) {
    Execute("ECHO 'it''s'");
    // Doubled quotes come out as one; ECHO with no text prints an empty line.
    EXPECT_EQ(Lignes(), (std::vector<std::string>{"ECHO 'it''s'", "it's"}));
    Execute("ECHO");
    EXPECT_EQ(Lignes(), (std::vector<std::string>{"ECHO", ""}));
    VideListeTrace();
    Execute("ECHO OFF");
    Execute("I1 = 3");
    // After ECHO OFF only that line is shown, while I1 = 3 still reaches the trace list.
    EXPECT_EQ(Lignes(), (std::vector<std::string>{"ECHO OFF"}));
    auto liste = ListeTrace();
    EXPECT_TRUE(Contient(liste, "I1 = 3"));
    // MANUEL shows itself when the echo was off, and turns it on.
    Execute("MANUEL");
    EXPECT_EQ(Lignes(), (std::vector<std::string>{"MANUEL"}));
    EXPECT_TRUE(EchoActif());
    EXPECT_EQ(ParamAnalyseur().Execution, MacroPasAPas);
}

TEST_F(Interpreteur, BlocsSiSinon) {
    // IF 2 skips its block, so a condition of 2 does not count as true.
    Execute("IF 2");
    Execute("ECHO 'x'");
    Execute("I1 = 9");
    Execute("ENDIF");
    auto l = Lignes();
    EXPECT_FALSE(Contient(l, "x"));
    EXPECT_EQ(Variables().I[1], 0);

    Execute("IF 1");
    Execute("ECHO 'vrai'");
    Execute("ELSE");
    Execute("ECHO 'faux'");
    // A second ELSE in the same block gives 184.
    EXPECT_EQ(Execute("ELSE"), 184);
    Execute("ENDIF");
    l = Lignes();
    EXPECT_TRUE(Contient(l, "vrai"));
    EXPECT_FALSE(Contient(l, "faux"));

    // A nested IF inside a skipped branch skips both its branches.
    Execute("IF 0");
    Execute("IF 1");
    Execute("ECHO 'a'");
    Execute("ELSE");
    Execute("ECHO 'b'");
    Execute("ENDIF");
    Execute("ELSE");
    Execute("ECHO 'c'");
    Execute("ENDIF");
    l = Lignes();
    EXPECT_FALSE(Contient(l, "a"));
    EXPECT_FALSE(Contient(l, "b"));
    EXPECT_TRUE(Contient(l, "c"));
    // Skipped IFs are still counted, so the nesting counter is back at 0.
    EXPECT_EQ(ParamAnalyseur().CptIf, 0);

    // Skipped lines still report what is not a command.
    Execute("IF 0");
    EXPECT_EQ(Execute("FOO"), 40);
    EXPECT_EQ(Execute("123"), 236);
    // CMD alone, which fails with 236 when run, gives 0 on a skipped line.
    EXPECT_EQ(Execute("CMD"), 0);
    Execute("ENDIF");

    // IF with a failing condition pushes nothing.
    EXPECT_EQ(Execute("IF (1"), 176);
    EXPECT_EQ(ParamAnalyseur().CptIf, 0);

    // Comparisons of the status word.
    EXPECT_EQ(Execute("IF (SW1 = #90) AND (SW2 = #00)"), 0);
    Execute("ECHO 'ok'");
    Execute("ENDIF");
    EXPECT_TRUE(Contient(Lignes(), "ok"));
    // Without parentheses the same comparison is refused with 236, as in expression evaluation.
    EXPECT_EQ(Execute("IF SW1 = #90 AND SW2 = #00"), 236);
}

TEST_F(Interpreteur, ProfondeurDesSi) {
    // Twenty IFs nest; the 21st gives 225, and an ENDIF beyond the twenty gives 184.
    for (int i = 1; i <= 20; ++i) EXPECT_EQ(Execute("IF 1"), 0) << i;
    EXPECT_EQ(Execute("IF 1"), 225);
    for (int i = 1; i <= 20; ++i) EXPECT_EQ(Execute("ENDIF"), 0);
    EXPECT_EQ(Execute("ENDIF"), 184);
    // Also inside a skipped branch.
    Execute("IF 0");
    // IF 0 counts as one level, so 19 more reach the limit inside the skipped branch too.
    for (int i = 2; i <= 20; ++i) EXPECT_EQ(Execute("IF 1"), 0);
    EXPECT_EQ(Execute("IF 1"), 225);
}

TEST_F(Interpreteur, AnalyseEquilibreLesBlocsSansSauter) {
    // Analysis keeps the block counts in balance but skips nothing, so the error in ECHO Hello is
    // still reported after IF 0.
    EXPECT_EQ(Analyse("IF 0"), 0);
    EXPECT_EQ(Analyse("ECHO Hello"), 45);  // not skipped in analysis
    EXPECT_EQ(Analyse("ELSE"), 0);
    EXPECT_EQ(Analyse("ELSE"), 184);
    EXPECT_EQ(Analyse("ENDIF"), 0);
    EXPECT_EQ(Analyse("ENDIF"), 184);
    // Analysis computes nothing.
    EXPECT_EQ(Analyse("I0 = 1 / 0"), 0);
    EXPECT_EQ(Execute("I0 = 1 / 0"), 286);
}

TEST_F(Interpreteur, RepeterJusqua) {
    // The third argument is the line number. Four REPEATs nest; a fifth gives 423.
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(Execute("REPEAT", 1, 10 + n), 0);
    EXPECT_EQ(Execute("REPEAT", 1, 20), 423);
    // UNTIL 0 jumps back to the innermost REPEAT's line; a true condition closes it.
    EXPECT_EQ(Execute("UNTIL 0", 1, 30), 0);
    EXPECT_EQ(saut_, 14);
    EXPECT_EQ(ParamAnalyseur().CptRepeat, 4);
    EXPECT_EQ(Execute("UNTIL I0 = 0", 1, 31), 0);
    EXPECT_EQ(saut_, -1);
    EXPECT_EQ(ParamAnalyseur().CptRepeat, 3);
    // In analysis UNTIL always closes its loop.
    EXPECT_EQ(Analyse("UNTIL 0", 1, 32), 0);
    EXPECT_EQ(saut_, -1);
    EXPECT_EQ(ParamAnalyseur().CptRepeat, 2);
    Execute("UNTIL 1", 1, 33);
    Execute("UNTIL 1", 1, 34);
    // After the count reaches 0 another UNTIL gives 424.
    EXPECT_EQ(Execute("UNTIL 1", 1, 35), 424);
}

TEST_F(Interpreteur, Remplissage) {
    // A reversed range writes nothing yet returns 0.
    EXPECT_EQ(Execute("FILL(T3[4,2], 7)"), 0);
    EXPECT_EQ(Variables().T[3][2], 0xFF);
    EXPECT_EQ(Variables().T[3][4], 0xFF);
    // 2 + #40 is 0x42, written to bytes 2..5 only.
    EXPECT_EQ(Execute("FILL(T3[2,5], 2 + #40)"), 0);
    EXPECT_EQ(Variables().T[3][1], 0xFF);
    for (int i = 2; i <= 5; ++i) EXPECT_EQ(Variables().T[3][i], 0x42);
    EXPECT_EQ(Variables().T[3][6], 0xFF);
    EXPECT_EQ(Execute("FILL(T4, 0)"), 0);
    EXPECT_EQ(Variables().T[4][0], 0);
    EXPECT_EQ(Variables().T[4][1023], 0);
    // Analysis writes nothing.
    EXPECT_EQ(Analyse("FILL(T5, 0)"), 0);
    EXPECT_EQ(Variables().T[5][0], 0xFF);
}

TEST_F(Interpreteur, CodesDeControle) {
    struct Cas {
        const char* init;
        const char* commande;
        std::vector<OCTET> attendu;
    };
    // Worked by hand: bit 5 alone leaves x^5+x^2+1 -> 0x25; bit 6 -> 0x4A with the code 0x0A.
    const Cas cas[] = {
        {"T1[0,3] = #00000020", "CCR1 T1[0,3]", {0x00, 0x00, 0x00, 0x25}},
        {"T1[0,3] = #8000005F", "CCR1 T1[0,3]", {0x80, 0x00, 0x00, 0x4A}},
        {"T1[0,3] = #C000001F", "CCR1 T1[0,3]", {0xC0, 0x00, 0x00, 0x00}},
        {"T1[0,3] = #00200020", "CCR2 T1[0,3]", {0x00, 0x25, 0x00, 0x25}},
        {"T1[0,3] = #4040005F", "CCR2 T1[0,3]", {0x40, 0x4A, 0x00, 0x4A}},
    };
    for (const Cas& c : cas) {
        Execute(c.init);
        EXPECT_EQ(Execute(c.commande), 0) << c.commande;
        std::vector<OCTET> obtenu(Variables().T[1].begin(), Variables().T[1].begin() + 4);
        EXPECT_EQ(obtenu, c.attendu) << c.init;
    }
    // Any word, once coded, is a multiple of x^5 + x^2 + 1 over its data and code bits.
    auto reste = [](std::uint32_t v) {
        // Long division by 0x25, that is x^5 + x^2 + 1, from bit 31 down to bit 5, leaving the
        // 5-bit remainder.
        for (int p = 31; p >= 5; --p) {
            if (v & (1u << p)) v ^= 0x25u << (p - 5);
        }
        return v;
    };
    std::uint32_t x = 0x12345678;
    for (int i = 0; i < 200; ++i) {
        // Linear congruential step, so the 200 words are the same on every run.
        x = x * 1103515245u + 12345u;
        OCTET o[4] = {OCTET(x >> 24), OCTET(x >> 16), OCTET(x >> 8), OCTET(x)};
        CalculeCCR1(o);
        std::uint32_t w = (std::uint32_t(o[0]) << 24) | (o[1] << 16) | (o[2] << 8) | o[3];
        // The two top bits are left out of the code word, as #C000001F giving a code of 0 shows;
        // bits 5 to 31 must stay as they were, only the low five bits change.
        EXPECT_EQ(reste(w & 0x3FFFFFFF), 0u);
        EXPECT_EQ(w & 0xFFFFFFE0u, x & 0xFFFFFFE0u);
    }
    // CCR acts in analysis and on skipped lines, on bytes a..a+3 of the range.
    Execute("T2[0,7] = #0000000000000020");
    EXPECT_EQ(Analyse("CCR1 T2[4,7]"), 0);
    // The code is written in analysis, to bytes 4..7.
    EXPECT_EQ(Variables().T[2][7], 0x25);
    Execute("T2[4,7] = #00000020");
    Execute("IF 0");
    EXPECT_EQ(Execute("CCR1 T2[4,7]"), 0);
    Execute("ENDIF");
    EXPECT_EQ(Variables().T[2][7], 0x25);
}

TEST_F(Interpreteur, CommandesDeMacroSansFilDesMacros) {
    // Outside a running macro, MACRO 'test.mac' gives 304, but STEP still switches execution to
    // step mode.
    EXPECT_EQ(Execute("MACRO 'test.mac'"), 304);
    EXPECT_EQ(Execute("MACRO 'test.mac' STEP"), 304);
    EXPECT_EQ(ParamAnalyseur().Execution, MacroPasAPas);
    EXPECT_EQ(Execute("CONT"), 0);
    EXPECT_EQ(ParamAnalyseur().Execution, MacroExec);
    Execute("IF 1");
    Execute("REPEAT", 1, 3);
    // ABORT resets the execution mode and the IF and REPEAT counters opened above.
    EXPECT_EQ(Execute("ABORT"), 0);
    // No macro runs: nothing is left pending for the next one.
    EXPECT_EQ(ParamAnalyseur().Execution, MacroExec);
    EXPECT_EQ(ParamAnalyseur().CptIf, 0);
    EXPECT_EQ(ParamAnalyseur().CptRepeat, 0);
    DefinitEchoActif(false);
    // STEP also turns the echo back on.
    EXPECT_EQ(Execute("STEP"), 0);
    EXPECT_TRUE(EchoActif());
    EXPECT_EQ(ParamAnalyseur().Execution, MacroPasAPas);
    EXPECT_EQ(Analyse("Q"), 0);
    EXPECT_EQ(hote_.Fins(), 0);
    // Q in analysis does not end the session; QUIT run once ends it once.
    EXPECT_EQ(Execute("QUIT"), 0);
    EXPECT_EQ(hote_.Fins(), 1);
}

TEST_F(Interpreteur, CarteAfficheEtForce) {
    // With no card type known, forcing EMV gives 142.
    EXPECT_EQ(Execute("CARTE = EMV"), 142);
    ChangerTypeCarte(1, ISO78164);
    // Once the type is ISO78164, a lower-case name with a trailing space forces SIM and sets CLA
    // to 0xA0.
    EXPECT_EQ(Execute("CARTE = sim "), 0);
    EXPECT_EQ(Contexte(1)->CARTE, SIM);
    EXPECT_EQ(Contexte(1)->CLA, 0xA0);
    Lignes();
    EXPECT_EQ(Execute("CARD"), 0);
    EXPECT_EQ(Lignes(), (std::vector<std::string>{"CARD", "*-- Carte = SIM"}));
}

}  // namespace
