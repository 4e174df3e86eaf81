// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "language/commande.h"
#include "language/interpreteur.h"
#include "language/macro.h"
#include "language/variables.h"
#include "model/catalogue.h"
#include "model/texte.h"
#include "model/statuts.h"
#include "support/fixtures.h"
#include "support/systeme_test.h"

namespace {

// The macro thread is started in SetUp and stopped in TearDown before unattended mode is reset, so
// each test runs against a live thread.
class Macros : public SystemeTest {
protected:
    void SetUp() override {
        SystemeTest::SetUp();
        DemarreFilMacro();
    }
    void TearDown() override {
        ArreteFilMacro();
        DefinitModeSansOperateur(false);
        SystemeTest::TearDown();
    }
    // Runs a typed line, then waits until the macro it drives ends or waits for a step.
    std::int32_t Tape(const std::string& ligne) {
        std::int32_t st = ExecuteCommandeSaisie(ligne);
        AttendFinMacro();
        return st;
    }
    // Writes the macro into the temporary folder and returns its full path, ready to quote in a
    // MACRO line.
    std::string Macro(const std::string& nom, const std::string& contenu) {
        d_.Ecrit(nom, contenu);
        return d_.Fichier(nom);
    }
    static bool Contient(const std::vector<std::string>& l, const std::string& s) {
        return std::find(l.begin(), l.end(), s) != l.end();
    }
    // Returns l.size() when s is absent, which is why callers compare the result with the list
    // size.
    static long Position(const std::vector<std::string>& l, const std::string& s) {
        return std::find(l.begin(), l.end(), s) - l.begin();
    }
    DossierTemporaire d_;
};

TEST_F(Macros, AnalyseEcritLeFichierDErreurs) {
    std::string contenu = "* essai\nFOO\n";
    for (int i = 3; i < 40; ++i) contenu += "I1 = " + std::to_string(i) + "\n";
    contenu += "ECHO Hello\nECHO 'fin'\n";
    const std::string f = Macro("essai.MAC", contenu);
    ParamAnalyseur().Execution = MacroSyntaxe;
    EXPECT_EQ(Tape("MACRO '" + f + "'"), 0);
    EXPECT_EQ(ParamAnalyseur().Execution, MacroPasAPas);
    const std::string err = LitFichier(d_.Fichier("essai.Err"));
    EXPECT_EQ(err, "00002 - " + Message(40) + "\n" + "00040 - " + Message(45) + "\n");
    auto l = Lignes();
    EXPECT_TRUE(Contient(l, "*-- 2 " + Message(299)));
    EXPECT_TRUE(Contient(l, "*-- " + Message(388) + " n°45, " + Message(389) + " 40 : ECHO Hello"));
    EXPECT_FALSE(Contient(l, "fin"));  // nothing is executed
    EXPECT_EQ(ParamAnalyseur().CptPile, 0);
    EXPECT_EQ(Variables().I[1], 0);
    EXPECT_EQ(ParamAnalyseur().CptErr, 2);
    ASSERT_EQ(ParamAnalyseur().FichierErreurSyntaxe.size(), 1u);

    // A file without errors gets an empty error file.
    const std::string propre = Macro("propre.mac", "ECHO 'x'\n");
    ParamAnalyseur().Execution = MacroSyntaxe;
    EXPECT_EQ(Tape("MACRO '" + propre + "'"), 0);
    EXPECT_EQ(LitFichier(d_.Fichier("propre.Err")), "");
    EXPECT_EQ(ParamAnalyseur().CptErr, 0);
}

// The error file sits beside the macro file; a macro file that already bears the error
// extension is never overwritten by its own error list.
TEST_F(Macros, FichierDErreursNeRemplacePasLaMacro) {
    struct Cas {
        const char* macro;
        const char* erreurs;
    };
    // The last extension is replaced by ".Err" ("c.mac.txt" gives "c.mac.Err"). A name without one
    // gets ".Err" appended. A name already ending in ".Err" gets a second ".Err".
    for (const Cas& c : {Cas{"a.MAC", "a.Err"}, Cas{"b", "b.Err"}, Cas{"c.mac.txt", "c.mac.Err"},
                         Cas{"d.Err", "d.Err.Err"}}) {
        SCOPED_TRACE(c.macro);
        EXPECT_EQ(FichierErreur(d_.Fichier(c.macro)), d_.Fichier(c.erreurs));
    }
    const std::string contenu = "ECHO 'garde'\nFOO\n";
    const std::string f = Macro("essai.Err", contenu);
    ParamAnalyseur().Execution = MacroSyntaxe;
    EXPECT_EQ(Tape("MACRO '" + f + "'"), 0);
    EXPECT_EQ(LitFichier(f), contenu);
    EXPECT_EQ(LitFichier(d_.Fichier("essai.Err.Err")), "00002 - " + Message(40) + "\n");
}

// A macro that calls itself is entered ten times, and the eleventh call prints Message(508) once.
// Since the check leaves step mode on, CONT is needed for the run, which prints "x" ten times
// under the same bound.
TEST_F(Macros, AnalyseRecursiveArreteeAuOnziemeNiveau) {
    const std::string f = Macro("soi.MAC", "");
    Macro("soi.MAC", "ECHO 'x'\nMACRO '" + f + "'\n");
    ParamAnalyseur().Execution = MacroSyntaxe;
    Tape("MACRO '" + f + "'");
    auto l = Lignes();
    EXPECT_EQ(std::count(l.begin(), l.end(), "*-- " + Message(508)), 1);
    EXPECT_EQ(std::count(l.begin(), l.end(), "*-- " + Message(MSG_DEBUT_MACRO) + " soi.MAC"), 10);
    EXPECT_EQ(ParamAnalyseur().CptPile, 0);
    // Execution has the same bound.
    Tape("MACRO '" + f + "'");
    Tape("CONT");
    l = Lignes();
    EXPECT_EQ(std::count(l.begin(), l.end(), "*-- " + Message(508)), 1);
    EXPECT_EQ(std::count(l.begin(), l.end(), "x"), 10);
    EXPECT_EQ(ParamAnalyseur().CptPile, 0);
}

// In step mode the first line runs at once and the macro then waits with one stack level. STEP and
// PASAPAS each advance one line. The step after the last line prints the end message and empties
// the stack.
TEST_F(Macros, PasAPasUneLigneParPas) {
    const std::string f = Macro("pas.mac", "ECHO 'un'\nECHO 'deux'\nECHO 'trois'\n");
    EXPECT_EQ(Tape("MACRO '" + f + "' PASAPAS"), 0);
    auto l = Lignes();
    EXPECT_TRUE(Contient(l, "un"));
    EXPECT_FALSE(Contient(l, "deux"));
    EXPECT_EQ(ParamAnalyseur().CptPile, 1);
    Tape("STEP");
    l = Lignes();
    EXPECT_TRUE(Contient(l, "deux"));
    EXPECT_FALSE(Contient(l, "trois"));
    Tape("PASAPAS");
    Tape("PASAPAS");
    l = Lignes();
    EXPECT_TRUE(Contient(l, "trois"));
    EXPECT_TRUE(Contient(l, "*-- " + Message(MSG_FIN_MACRO) + " pas.mac"));
    EXPECT_EQ(ParamAnalyseur().CptPile, 0);
}

// The caret line has as many dashes as the UTF-16 width of the prefix plus 9. That puts the '^'
// under the tenth character of "ECHO Hello". The UTF-16 width is used because the prefix contains
// a non-ASCII character. After the error the run switches to step mode, and CONT then prints "b".
TEST_F(Macros, ErreurEnContinuPasseEnPasAPasAvecLeCurseur) {
    const std::string f = Macro("err.mac", "ECHO 'a'\nECHO Hello\nECHO 'b'\n");
    ParamAnalyseur().Execution = MacroExec;
    Tape("MACRO '" + f + "'");
    auto l = Lignes();
    const std::string p = "*-- " + Message(388) + " n°45, " + Message(389) + " 2 : ";
    const long i = Position(l, p + "ECHO Hello");
    ASSERT_LT(i, static_cast<long>(l.size()) - 1);
    // Reading stopped after the word "Hello": the caret stands under its last letter.
    const std::size_t largeur = Utf8VersUtf16(p).size();
    EXPECT_EQ(l[i + 1], std::string(largeur + 10 - 1, '-') + "^");
    EXPECT_FALSE(Contient(l, "b"));
    EXPECT_EQ(ParamAnalyseur().Execution, MacroPasAPas);
    Tape("CONT");
    EXPECT_TRUE(Contient(Lignes(), "b"));
}

// With two nested levels waiting, one ABORT unwinds both. It prints Message(302) twice and
// Message(300) once per file, and neither "i2" nor "e3" is run.
TEST_F(Macros, AbandonDUneMacroImbriquee) {
    const std::string interne = Macro("interne.mac", "ECHO 'i1'\nECHO 'i2'\nECHO 'i3'\n");
    const std::string externe =
        Macro("externe.mac", "ECHO 'e1'\nMACRO '" + interne + "'\nECHO 'e3'\n");
    Tape("MACRO '" + externe + "' STEP");
    Tape("STEP");  // the MACRO line
    Tape("STEP");  // i1
    EXPECT_EQ(ParamAnalyseur().CptPile, 2);
    Lignes();
    Tape("ABORT");
    auto l = Lignes();
    EXPECT_EQ(std::count(l.begin(), l.end(), "*-- " + Message(302)), 2);
    EXPECT_TRUE(Contient(l, "*-- " + Message(300) + " interne.mac"));
    EXPECT_TRUE(Contient(l, "*-- " + Message(300) + " externe.mac"));
    EXPECT_FALSE(Contient(l, "i2"));
    EXPECT_FALSE(Contient(l, "e3"));
    EXPECT_EQ(ParamAnalyseur().CptPile, 0);
    // The next macro runs again.
    const std::string autre = Macro("autre.mac", "ECHO 'encore'\n");
    ParamAnalyseur().Execution = MacroExec;
    Tape("MACRO '" + autre + "'");
    EXPECT_TRUE(Contient(Lignes(), "encore"));
}

// ABORT with no macro running returns 0 and leaves no pending abort for the next macro.
TEST_F(Macros, AbandonSansMacroNArretePasLaSuivante) {
    const std::string f = Macro("suivante.mac", "ECHO 'premiere'\nECHO 'seconde'\n");
    ParamAnalyseur().Execution = MacroExec;
    EXPECT_EQ(Tape("ABORT"), 0);
    Lignes();
    Tape("MACRO '" + f + "'");
    auto l = Lignes();
    EXPECT_TRUE(Contient(l, "seconde"));
    EXPECT_FALSE(Contient(l, "*-- " + Message(302)));
}

TEST_F(Macros, RepeterJusquaEtSautImpossible) {
    const std::string f = Macro("boucle.mac",
                                "I0 = 0\n* boucle\nREPEAT\nI0 = I0 + 1\nECHO 'tour'\nUNTIL I0 = 5\n");
    ParamAnalyseur().Execution = MacroExec;
    Tape("MACRO '" + f + "'");
    auto l = Lignes();
    EXPECT_EQ(Variables().I[0], 5);
    EXPECT_EQ(std::count(l.begin(), l.end(), "tour"), 5);

    const std::string court = Macro("court.mac", "ECHO 'a'\nECHO 'b'\nREPEAT\nUNTIL 0\nECHO 'c'\n");
    ParamAnalyseur().Execution = MacroExec;
    Tape("MACRO '" + court + "'");
    l = Lignes();
    EXPECT_TRUE(Contient(l, "*-- " + Message(388) + " n°425, " + Message(389) + " 4 : UNTIL 0"));
    EXPECT_FALSE(Contient(l, "c"));
    Tape("ABORT");
}

// An IF still open when the macro ends is reset (CptIf 0), so a later typed line runs.
TEST_F(Macros, SiOuvertNeDebordePasApresLaMacro) {
    const std::string f = Macro("si.mac", "IF 0\nECHO 'cache'\n");
    ParamAnalyseur().Execution = MacroExec;
    Tape("MACRO '" + f + "'");
    EXPECT_EQ(ParamAnalyseur().CptIf, 0);
    Lignes();
    Tape("ECHO 'visible'");
    EXPECT_TRUE(Contient(Lignes(), "visible"));
}

// With MacroATraiter set, ExecuteLigne on a MACRO line yields status 304. A missing file prints
// Message(70) with the path and pushes nothing.
TEST_F(Macros, AppelEnAttenteEtFichierAbsent) {
    const std::string f = Macro("deux.mac", "MACRO 'a.mac'\nMACRO 'b.mac'\n");
    std::int32_t st = 0, col = 0, saut = 0;
    ParamAnalyseur().MacroATraiter = true;
    ExecuteLigne(1, "MACRO '" + f + "'", true, st, col, saut, -1);
    EXPECT_EQ(st, 304);
    ParamAnalyseur().MacroATraiter = false;

    ParamAnalyseur().Execution = MacroExec;
    Tape("MACRO '" + d_.Fichier("absent.mac") + "'");
    EXPECT_TRUE(Contient(Lignes(), "*-- " + Message(70) + " " + d_.Fichier("absent.mac")));
    EXPECT_EQ(ParamAnalyseur().CptPile, 0);
}

// In unattended mode the MANUEL line does not stop the run and "b" prints. FOO ends it with one
// counted error and the end line, but without Message(302).
TEST_F(Macros, ModeSansOperateurArreteSurErreur) {
    DefinitModeSansOperateur(true);
    PrendErreursMacro();
    const std::string f = Macro("auto.mac", "ECHO 'a'\nMANUEL\nECHO 'b'\nFOO\nECHO 'c'\n");
    ParamAnalyseur().Execution = MacroExec;
    Tape("MACRO '" + f + "'");
    auto l = Lignes();
    EXPECT_TRUE(Contient(l, "b"));
    EXPECT_FALSE(Contient(l, "c"));
    // The run stops on the error: no "requested by the user" line.
    EXPECT_TRUE(Contient(l, "*-- " + Message(300) + " auto.mac"));
    EXPECT_FALSE(Contient(l, "*-- " + Message(302)));
    EXPECT_EQ(PrendErreursMacro(), 1);
    EXPECT_EQ(ParamAnalyseur().CptPile, 0);
}

// The first line sets I2 to 1, the typed line adds 100 (101), and the first STEP adds 10 (111).
// The second STEP ends the macro.
TEST_F(Macros, LignesTapeesPendantUneMacroEnPasAPas) {
    // A typed line runs between two steps; the macro then goes on.
    const std::string f = Macro("mix.mac", "I2 = 1\nI2 = I2 + 10\n");
    Tape("MACRO '" + f + "'");
    Tape("I2 = I2 + 100");
    Tape("STEP");
    Tape("STEP");
    EXPECT_EQ(Variables().I[2], 111);
    EXPECT_EQ(ParamAnalyseur().CptPile, 0);
}

// Q stops the macro before "apres" and makes the host record one end. ArreteFilMacro is called
// here before the output is read, and TearDown calls it again.
TEST_F(Macros, QuitTermineLeFil) {
    const std::string f = Macro("q.mac", "ECHO 'avant'\nQ\nECHO 'apres'\n");
    ParamAnalyseur().Execution = MacroExec;
    Tape("MACRO '" + f + "'");
    ArreteFilMacro();
    auto l = Lignes();
    EXPECT_TRUE(Contient(l, "avant"));
    EXPECT_FALSE(Contient(l, "apres"));
    EXPECT_EQ(hote_.Fins(), 1);
}

}  // namespace
