// SPDX-License-Identifier: GPL-3.0-or-later
// The console under faults: a macro that never ends stopped from the input or by a signal,
// the session ended by a signal through its normal end, the options that run or analyse
// macros, a reader option that replaces another, a reader that never answers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "model/statuts.h"
#include "support/fixtures.h"
#include "support/processus_console.h"
#include "support/terminal_essai.h"

namespace fs = std::filesystem;

namespace {

// Three lines that loop for ever (I1 counts up and never goes below zero in any test's time).
constexpr const char* MACRO_SANS_FIN = "REPEAT\nI1 = I1 + 1\nUNTIL I1 < 0\n";

class ConsoleSousFautes : public ::testing::Test {
  protected:
    void SetUp() override {
        ConfigurationModifiable()->LANGUE = "EN";
        DefinitDossierProgramme(DossierProgrammeBuild());
        OuvrirCatalogueGeneral(DossierProgramme(), Configuration().LANGUE);
        d_.Ecrit("boucle.MAC", MACRO_SANS_FIN);
    }
    void TearDown() override { FermerCatalogueGeneral(); }

    std::string Boucle() const { return d_.Fichier("boucle.MAC"); }
    static std::string Debut(const std::string& nom) {
        return "*-- " + Message(MSG_DEBUT_MACRO) + " " + nom;
    }
    static std::string Abandon() { return "*-- " + Message(302); }

    // The trace files written under the session's folder.
    std::vector<std::string> FichiersTrace() const {
        std::vector<std::string> r;
        for (const auto& e : fs::recursive_directory_iterator(d_.Chemin())) {
            if (e.path().filename().string().rfind("TRACE.", 0) == 0) r.push_back(e.path());
        }
        return r;
    }
    std::string Configuration_() const { return d_.Fichier("QUIBO/QUIBO.Config"); }
    static ino_t Inode(const std::string& chemin) {
        struct stat st {};
        return ::stat(chemin.c_str(), &st) == 0 ? st.st_ino : 0;
    }

    DossierTemporaire d_;
};

// The endless macro runs continuously; each way of stopping it leaves the console reading.
TEST_F(ConsoleSousFautes, MacroSansFinArreteeEtLaConsoleContinue) {
    struct Cas {
        const char* nom;
        bool parSignal;     // SIGINT rather than a line
        const char* ligne;  // the line typed
    };
    const Cas cas[] = {
        {"ABORT typed", false, "ABORT\n"},
        {"abort in lower case", false, "  abort \n"},
        {"SIGINT", true, ""},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        ProcessusConsole p({"--lang", "EN"}, d_.Chemin());
        ASSERT_TRUE(p.Lance());
        p.Ecrit("MACRO '" + Boucle() + "'\nCONT\n");
        ASSERT_TRUE(p.AttendLigne(Debut("boucle.MAC")));
        // Running on its own: the loop's lines go by more than once.
        ASSERT_TRUE(p.AttendLigne("UNTIL I1 < 0"));
        ASSERT_TRUE(p.AttendLigne("UNTIL I1 < 0"));
        if (c.parSignal) {
            p.Signal(SIGINT);
        } else {
            p.Ecrit(c.ligne);
        }
        ASSERT_TRUE(p.AttendLigne(Abandon())) << p.Erreurs();
        ASSERT_TRUE(p.AttendLigne("*-- " + Message(300) + " boucle.MAC"));
        // The next line runs, then the session ends with its input.
        p.Ecrit("ECHO 'apres'\n");
        EXPECT_TRUE(p.AttendLigne("apres"));
        p.FermeEntree();
        EXPECT_EQ(p.AttendFin(), 0) << p.Erreurs();
        EXPECT_FALSE(FichiersTrace().empty());
    }
}

// Every line piped at once, the input left open: Q still ends the session.
TEST_F(ConsoleSousFautes, QPendantLaMacroFinitLaSession) {
    ProcessusConsole p({"--lang", "EN"}, d_.Chemin());
    p.Ecrit("MACRO '" + Boucle() + "'\nCONT\nABORT\nQ\nECHO 'jamais'\n");
    EXPECT_EQ(p.AttendFin(), 0) << p.Erreurs();
    const auto l = p.Lignes();
    EXPECT_NE(std::find(l.begin(), l.end(), Abandon()), l.end());
    EXPECT_EQ(std::find(l.begin(), l.end(), "jamais"), l.end());

    // Q alone stops the running macro and ends the session.
    ProcessusConsole q({"--lang", "EN"}, d_.Chemin());
    q.Ecrit("MACRO '" + Boucle() + "'\nCONT\n");
    ASSERT_TRUE(q.AttendLigne("UNTIL I1 < 0"));
    q.Ecrit("Q\n");
    EXPECT_EQ(q.AttendFin(), 0) << q.Erreurs();
}

// SIGTERM, SIGHUP and a second SIGINT end the session through its normal end: the trace file
// holds the macro's lines, the configuration is written again.
TEST_F(ConsoleSousFautes, SignalDeFinPendantUneMacro) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        for (const std::string& f : FichiersTrace()) fs::remove(f);
        ProcessusConsole p({"--lang", "EN"}, d_.Chemin());
        p.Ecrit("ECHO 'pret'\n");
        ASSERT_TRUE(p.AttendLigne("pret"));
        const ino_t avant = Inode(Configuration_());
        ASSERT_NE(avant, 0u);
        p.Ecrit("MACRO '" + Boucle() + "'\nCONT\n");
        ASSERT_TRUE(p.AttendLigne("UNTIL I1 < 0"));
        if (sig == SIGINT) {
            // The first one stops the macro; the second, before any new line, ends.
            p.Signal(SIGINT);
            ASSERT_TRUE(p.AttendLigne(Abandon()));
        }
        p.Signal(sig);
        EXPECT_EQ(p.AttendFin(), 128 + sig) << p.Erreurs();
        const auto traces = FichiersTrace();
        ASSERT_EQ(traces.size(), 1u);
        const std::string trace = LitFichier(traces[0]);
        EXPECT_NE(trace.find(Debut("boucle.MAC")), std::string::npos);
        EXPECT_NE(trace.find("UNTIL I1 < 0"), std::string::npos);
        EXPECT_NE(Inode(Configuration_()), avant) << "configuration not saved";
    }
}

// A typed line between two SIGINTs makes the second a first one again.
TEST_F(ConsoleSousFautes, DeuxInterruptionsSepareesParUneLigne) {
    ProcessusConsole p({"--lang", "EN"}, d_.Chemin());
    for (int tour = 0; tour < 2; ++tour) {
        p.Ecrit("MACRO '" + Boucle() + "'\nCONT\n");
        ASSERT_TRUE(p.AttendLigne("UNTIL I1 < 0"));
        p.Signal(SIGINT);
        ASSERT_TRUE(p.AttendLigne(Abandon()));
        p.Ecrit("ECHO 'encore'\n");
        ASSERT_TRUE(p.AttendLigne("encore"));
    }
    p.FermeEntree();
    EXPECT_EQ(p.AttendFin(), 0) << p.Erreurs();
}

// --macro reads its input for the controls.
TEST_F(ConsoleSousFautes, MacroSansOperateurArreteeDepuisLEntree) {
    ProcessusConsole p({"--lang", "EN", "--macro", Boucle()}, d_.Chemin());
    ASSERT_TRUE(p.AttendLigne("UNTIL I1 < 0"));
    p.Ecrit("ECHO 'ignoree'\nABORT\n");
    EXPECT_EQ(p.AttendFin(), 1) << p.Erreurs();
    const auto l = p.Lignes();
    EXPECT_NE(std::find(l.begin(), l.end(), Abandon()), l.end());
    EXPECT_EQ(std::find(l.begin(), l.end(), "ignoree"), l.end());
}

TEST_F(ConsoleSousFautes, AnalyseEtMacroEnOption) {
    d_.Ecrit("bon.MAC", "ECHO 'un'\nECHO 'deux'\n");
    const std::string absent = d_.Fichier("absent.MAC");
    struct Cas {
        std::vector<std::string> args;
        int code;
        std::vector<std::string> lignes;  // in this order in the output
    };
    const Cas cas[] = {
        {{"--analyse", absent}, 1, {"*-- " + Message(70)}},
        {{"--analyse", d_.Fichier("bon.MAC")}, 0, {Debut("bon.MAC")}},
        {{"-c", "MACRO '" + absent + "'"}, 1, {"*-- " + Message(70) + " " + absent}},
        // The macro runs to its end before the next -c line.
        {{"-c", "MACRO '" + d_.Fichier("bon.MAC") + "'", "-c", "ECHO 'apres'"},
         0,
         {Debut("bon.MAC"), "un", "deux", "*-- " + Message(MSG_FIN_MACRO) + " bon.MAC", "apres"}},
    };
    for (const Cas& c : cas) {
        std::vector<std::string> args = {"--lang", "EN"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.args.back());
        ProcessusConsole p(args, d_.Chemin());
        p.FermeEntree();
        ASSERT_EQ(p.AttendFin(), c.code) << p.Sortie() << p.Erreurs();
        const auto l = p.Lignes();
        auto pos = l.begin();
        for (const std::string& attendue : c.lignes) {
            pos = std::find(pos, l.end(), attendue);
            ASSERT_NE(pos, l.end()) << attendue << "\n" << p.Sortie();
        }
    }
}

// A context bound to a serial port and then, on the same command line, to a PC/SC reader
// leaves the port free for others.
TEST_F(ConsoleSousFautes, LecteurPCSCApresUnLecteurSerieLibereLePort) {
    TerminalEssai port;
    ASSERT_FALSE(port.Port().empty());
    struct Cas {
        std::vector<std::string> lecteurs;
        bool pris;
    };
    const Cas cas[] = {
        {{"--reader", "1=TLP224:" + port.Port()}, true},
        {{"--reader", "1=TLP224:" + port.Port(), "--reader", "1=PCSC:0"}, false},
        {{"--reader", "2=GCR200:" + port.Port(), "--reader", "2=PCSC:3"}, false},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.lecteurs.back());
        std::vector<std::string> args = {"--lang", "EN"};
        args.insert(args.end(), c.lecteurs.begin(), c.lecteurs.end());
        ProcessusConsole p(args, d_.Chemin());
        p.Ecrit("ECHO 'pret'\n");
        ASSERT_TRUE(p.AttendLigne("pret")) << p.Erreurs();
        EXPECT_EQ(TerminalEssai::Pris(port.Port()), c.pris);
        p.FermeEntree();
        EXPECT_EQ(p.AttendFin(), 0);
    }
}

// A reader that never answers: the status -1 is told with its own text, never the
// catalogue's stand-in.
TEST_F(ConsoleSousFautes, LecteurMuetDitCeQuiSEstPasse) {
    TerminalEssai port;
    ASSERT_FALSE(port.Port().empty());
    ProcessusConsole p({"--lang", "EN", "--reader", "1=TLP224:" + port.Port()}, d_.Chemin());
    p.Ecrit("MST\n");
    p.FermeEntree();
    EXPECT_EQ(p.AttendFin(), 0);
    const auto l = p.Lignes();
    const std::string texte = Message(MSG_PAS_DE_REPONSE);
    EXPECT_TRUE(std::any_of(l.begin(), l.end(), [&](const std::string& s) {
        return s.size() > texte.size() && s.rfind("*-- ", 0) == 0 &&
               s.compare(s.size() - texte.size(), texte.size(), texte) == 0;
    })) << p.Sortie();
    EXPECT_EQ(p.Sortie().find("Msg N"), std::string::npos) << p.Sortie();
}

// The options both front ends share, and the console's own.
TEST(OptionsConsole, Lecture) {
    struct Cas {
        std::vector<const char*> args;
        int code;
    };
    const Cas cas[] = {
        {{"--lang", "fr", "-c", "ECHO 'a'", "--trace-io", "--macro", "m.MAC"}, -1},
        {{"--lang"}, 2},
        {{"--lang", "DE"}, 2},
        {{"--bits", "0"}, 2},
        {{"--bits", "512", "--exponent-bits", "3:17"}, -1},
        {{"--exponent-bits", "17:3"}, 2},
        {{"--reader", "9=TLP224:x"}, 2},
        {{"-style", "fusion"}, 2},
        {{"--analyze", "a.MAC"}, -1},
    };
    for (const Cas& c : cas) {
        std::vector<const char*> argv = {"quibo-console"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        OPTIONS_CONSOLE o;
        EXPECT_EQ(LitOptionsConsole(static_cast<int>(argv.size()), argv.data(), o), c.code)
            << c.args[0];
    }
    OPTIONS_CONSOLE o;
    const char* argv[] = {"quibo-console", "--lang", "fr",  "-c",       "A",       "-c", "B",
                          "--trace-io",    "--bits", "768", "--reader", "2=PCSC:1"};
    ASSERT_EQ(LitOptionsConsole(12, argv, o), -1);
    EXPECT_EQ(o.langue, "FR");
    EXPECT_EQ(o.lignes, (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(o.traceIO);
    EXPECT_EQ(o.rsaBits, 768);
    ASSERT_EQ(o.lecteurs.size(), 1u);
    EXPECT_EQ(o.lecteurs[0].type, PCSC);
}

// The window's reading: Qt's single-dash options are left for Qt before it has taken them,
// refused after; help and version end the reading whatever follows.
TEST(OptionsCommunes, AvantEtApresQt) {
    struct Cas {
        std::vector<const char*> args;
        bool avantQt;
        int code;
    };
    const Cas cas[] = {
        {{"-platform", "offscreen", "--lang", "EN"}, true, -1},
        {{"-platform", "offscreen"}, false, 2},
        {{"--bogus"}, true, 2},
        {{"--screenshots"}, true, 2},
        {{"--screenshots", "/tmp/x", "-c", "Q"}, false, -1},
        {{"--help", "--bogus"}, false, 0},
        {{"--version"}, true, 0},
    };
    for (const Cas& c : cas) {
        std::vector<const char*> argv = {"quibo"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string captures;
        bool aide = false;
        REGLES_OPTIONS r;
        r.programme = "quibo";
        r.aide = [&aide] { aide = true; };
        r.laisseInconnues = c.avantQt;
        r.propres = {{{"--screenshots"}, true, [&captures](const std::string& v, std::string&) {
                          captures = v;
                          return true;
                      }}};
        OPTIONS_COMMUNES o;
        EXPECT_EQ(AnalyseOptions(static_cast<int>(argv.size()), argv.data(), r, o), c.code)
            << c.args[0];
        EXPECT_EQ(aide, std::string(c.args[0]) == "--help");
        if (c.code == -1 && c.args[0] == std::string("--screenshots")) {
            EXPECT_EQ(captures, "/tmp/x");
            EXPECT_EQ(o.lignes, std::vector<std::string>{"Q"});
        }
    }
}

}  // namespace
