// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "support/fixtures.h"

namespace {

// The catalogue is opened in English so that Message(n) gives the same texts the console prints.
class Console : public ::testing::Test {
  protected:
    void SetUp() override {
        ConfigurationModifiable()->LANGUE = "EN";
        DefinitDossierProgramme(DossierProgrammeBuild());
        OuvrirCatalogueGeneral(DossierProgramme(), Configuration().LANGUE);
    }
    void TearDown() override { FermerCatalogueGeneral(); }

    // Runs quibo-console with `entree` on its standard input.
    int Lance(const std::string& arguments, const std::string& entree, std::string& sortie) {
        // The input is written to a file and redirected. HOME and XDG_CONFIG_HOME point at the
        // temporary folder, so the run reads and writes its settings there.
        d_.Ecrit("entree", entree);
        const std::string cmd = "HOME=" + d_.Chemin() + " XDG_CONFIG_HOME=" + d_.Chemin() + " " +
                                DossierProgrammeBuild() + "quibo-console " + arguments + " < " +
                                d_.Fichier("entree");
        return LanceCommande(cmd, sortie);
    }

    // Splits on '\n'. A final newline adds no empty last line, while empty lines in between are
    // kept: "a\n\nb" gives "a", "", "b".
    static std::vector<std::string> Lignes(const std::string& s) {
        std::vector<std::string> r;
        std::size_t debut = 0;
        while (debut < s.size()) {
            std::size_t fin = s.find('\n', debut);
            if (fin == std::string::npos) fin = s.size();
            r.push_back(s.substr(debut, fin - debut));
            debut = fin + 1;
        }
        return r;
    }

    DossierTemporaire d_;
};

// Each input line is echoed, then its results follow prefixed "*-- ". O2 = 300 keeps 300 mod 256 =
// 44, shown as #2C. T1 shows unset cells as FF, padded to 16 cells, with · for bytes that do not
// print. An unknown word gives message 40 and a bare number gives message 236.
TEST_F(Console, SessionEnAnglais) {
    std::string sortie;
    ASSERT_EQ(Lance("--lang EN", "I1 = 70000\nI1\nO2 = 300\nO2\nT1[5] = #41\nT1[0,7]\nFOO\n123\n",
                    sortie),
              0);
    std::string cellules = "FF FF FF FF FF 41 FF FF " + std::string(8 * 3, ' ');
    std::string car = "\u00B7\u00B7\u00B7\u00B7\u00B7A\u00B7\u00B7" + std::string(8, ' ');
    const std::vector<std::string> attendu = {
        "I1 = 70000",  "I1",      "*-- I1 = #1170 (70000)",
        "O2 = 300",    "O2",      "*-- O2 = #2C (44)",
        "T1[5] = #41", "T1[0,7]", "*-- T1[   0,   7] =  " + cellules + "  " + car,
        "FOO",         "FOO",     "*-- " + Message(40),
        "123",         "123",     "*-- " + Message(236),
    };
    EXPECT_EQ(Lignes(sortie), attendu);
}

// --version and --help exit 0, while an unknown option or language exits 2. -c lines run in order
// and then the program ends, so "trois" on the input never runs. Q ends a session read with CR LF
// lines.
TEST_F(Console, OptionsEtFin) {
    std::string sortie;
    EXPECT_EQ(Lance("--version", "", sortie), 0);
    EXPECT_EQ(sortie, "V 0.3.00\n");
    EXPECT_EQ(Lance("--help", "", sortie), 0);
    EXPECT_NE(sortie.find("--lang"), std::string::npos);
    EXPECT_EQ(Lance("--bogus 2>/dev/null", "", sortie), 2);
    EXPECT_EQ(Lance("--lang DE 2>/dev/null", "", sortie), 2);

    // -c lines run in order, then the program ends without reading its input.
    EXPECT_EQ(Lance("--lang EN -c \"ECHO 'un'\" -c \"ECHO 'deux'\"", "ECHO 'trois'\n", sortie), 0);
    EXPECT_EQ(Lignes(sortie), (std::vector<std::string>{"ECHO 'un'", "un", "ECHO 'deux'", "deux"}));

    // Q ends the session; CR LF lines are accepted.
    EXPECT_EQ(Lance("--lang EN", "ECHO 'a'\r\nQ\r\nECHO 'b'\r\n", sortie), 0);
    EXPECT_EQ(Lignes(sortie), (std::vector<std::string>{"ECHO 'a'", "a", "Q"}));
}

TEST_F(Console, LangueFrancaise) {
    std::string sortie;
    ASSERT_EQ(Lance("--lang FR", "FOO\n", sortie), 0);
    // The test process switches its own catalogue to French so that Message(40) can be compared
    // with what the French run printed.
    ConfigurationModifiable()->LANGUE = "FR";
    OuvrirCatalogueGeneral(DossierProgramme(), Configuration().LANGUE);
    EXPECT_EQ(Lignes(sortie).back(), "*-- " + Message(40));
    EXPECT_NE(Message(40), "Msg N° 40");
}

// The copy sits in a folder with no catalogue. It still exits 0, prints the generic "Msg N° 40"
// and reports the missing mess.o on its error output.
TEST_F(Console, CatalogueAbsentDonneLesTextesGeneriques) {
    // A copy of the program without its locale folder.
    const std::string copie = d_.Fichier("quibo-console");
    std::string sortie;
    ASSERT_EQ(LanceCommande("cp " + DossierProgrammeBuild() + "quibo-console " + copie, sortie), 0);
    d_.Ecrit("in", "FOO\n");
    const int rc = LanceCommande(
        copie + " --lang EN < " + d_.Fichier("in") + " 2>" + d_.Fichier("err"), sortie);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Lignes(sortie).back(), "*-- Msg N° 40");
    EXPECT_NE(LitFichier(d_.Fichier("err")).find("File mess.o not available."), std::string::npos);
}

bool Contient(const std::vector<std::string>& l, const std::string& s) {
    return std::find(l.begin(), l.end(), s) != l.end();
}

TEST_F(Console, CarteSimuleeDeBoutEnBout) {
    // The sample is copied because the simulated card writes its state back into its file.
    d_.EcritOctets("ISO7816_4.SIM", LitOctets(DossierSources() + "data/samples/ISO7816_4.SIM"));
    const std::string carte = d_.Fichier("ISO7816_4.SIM");
    std::string sortie;
    ASSERT_EQ(Lance("--lang EN --trace-io",
                    "MST FILE='" + carte +
                        "'\nCMD #00A40000023F00\nCMD #00C3000000\nMHT\n"
                        "CMD #00A40000023F00\n",
                    sortie),
              0);
    const auto l = Lignes(sortie);
    // Power-up names the card type found for the file, between messages 289 and 88.
    EXPECT_TRUE(Contient(l, "*-- " + Message(289) + " ISO7816_4" + Message(88))) << sortie;
    EXPECT_TRUE(Contient(l, "*-- " + Message(294) + "3F E9 25 08 01 80 12 02 50 31 D8 82 90 00 "));
    // The exchanged bytes as dump lines, both ways.
    EXPECT_TRUE(
        Contient(l, "*-- CTX1 -> 00 A4 00 00 02 3F 00" + std::string(30, ' ') + "| .....?."));
    EXPECT_TRUE(Contient(l, "*-- CTX1 <- 90 00" + std::string(45, ' ') + "| .."));
    EXPECT_TRUE(Contient(l, "*-- CTX1 <- 6D 00" + std::string(45, ' ') + "| m."));
    // After MHT the context has no card.
    EXPECT_EQ(l.back(), "*-- " + Message(154));
    // The card keeps its state in its file: it was powered down.
    EXPECT_EQ(LitOctets(carte)[9], 0);

    // An ISO OUT carrying data (the LC form) gets the card's response, here the DF's FCI.
    ASSERT_EQ(Lance("--lang EN",
                    "MST FILE='" + carte +
                        "'\nCMD #00A404000AD2500000515549424F0100, T1 LC\n"
                        "T1[0,2]\n",
                    sortie),
              0);
    // The LC form makes the ISO OUT command send its data and store the answer in T1, whose first
    // bytes are the FCI's 6F tag.
    EXPECT_EQ(Lignes(sortie).back().substr(0, 30), "*-- T1[   0,   2] =  6F 13 82 ") << sortie;
}

TEST_F(Console, MacroSansOperateurEtAnalyse) {
    // The good macro doubles I1 from 2 until it passes 100: 2, 4, … 64, 128, shown as #0080. The
    // bad one stops at FOO on its second line, so 'b' never runs and the exit code is 1; a missing
    // macro exits 1 as well.
    d_.Ecrit("bon.MAC", "I1 = 2\nREPEAT\nI1 = I1 * 2\nUNTIL I1 > 100\nI1\n");
    d_.Ecrit("mauvais.MAC", "ECHO 'a'\nFOO\nECHO 'b'\n");
    std::string sortie;
    EXPECT_EQ(Lance("--lang EN --macro " + d_.Fichier("bon.MAC"), "", sortie), 0);
    EXPECT_TRUE(Contient(Lignes(sortie), "*-- I1 = #0080 (128)")) << sortie;
    EXPECT_EQ(Lance("--lang EN --macro " + d_.Fichier("mauvais.MAC"), "", sortie), 1);
    auto l = Lignes(sortie);
    EXPECT_TRUE(Contient(l, "a"));
    EXPECT_FALSE(Contient(l, "b"));
    EXPECT_EQ(Lance("--lang EN --macro " + d_.Fichier("absent.MAC"), "", sortie), 1);

    // --analyse only checks the macro and writes a .Err file: empty for the good one, and for the
    // bad one the line number and message 40. No line runs, so 'a' is not printed.
    EXPECT_EQ(Lance("--lang EN --analyse " + d_.Fichier("bon.MAC"), "", sortie), 0);
    EXPECT_EQ(LitFichier(d_.Fichier("bon.Err")), "");
    EXPECT_EQ(Lance("--lang EN --analyse " + d_.Fichier("mauvais.MAC"), "", sortie), 1);
    EXPECT_EQ(LitFichier(d_.Fichier("mauvais.Err")), "00002 - " + Message(40) + "\n");
    EXPECT_FALSE(Contient(Lignes(sortie), "a"));
}

// MACRO … STEP runs one line ('un') and returns to the input, where 'tape' runs. STEP runs 'deux',
// and ABORT drops 'trois' and prints message 302 before the next input line.
TEST_F(Console, MacroPiloteeDepuisLEntree) {
    d_.Ecrit("pas.MAC", "ECHO 'un'\nECHO 'deux'\nECHO 'trois'\n");
    std::string sortie;
    ASSERT_EQ(Lance("--lang EN",
                    "MACRO '" + d_.Fichier("pas.MAC") +
                        "' STEP\nECHO 'tape'\nSTEP\nABORT\n"
                        "ECHO 'fin'\n",
                    sortie),
              0);
    auto l = Lignes(sortie);
    auto pos = [&l](const std::string& s) { return std::find(l.begin(), l.end(), s) - l.begin(); };
    EXPECT_LT(pos("un"), pos("tape"));
    EXPECT_LT(pos("tape"), pos("deux"));
    EXPECT_FALSE(Contient(l, "trois"));
    EXPECT_LT(pos("*-- " + Message(302)), pos("fin"));
}

TEST_F(Console, ClesRSA) {
    const std::string f = d_.Fichier("cles.RSA");
    std::string sortie;
    // The key file is created with mode 0600 and records the key length; --rsa-test prints the
    // file name first.
    ASSERT_EQ(Lance("--lang EN --rsa-generate " + f + " --bits 512 --exponent 65537 --rounds 5", "",
                    sortie),
              0)
        << sortie;
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(LitFichier(f).find("KeyLength=512"), std::string::npos);
    EXPECT_EQ(Lance("--lang EN --rsa-test " + f, "", sortie), 0) << sortie;
    EXPECT_EQ(Lignes(sortie).front(), "*-- " + f);
    // A damaged key set fails the test; bad options are refused.
    std::string contenu = LitFichier(f);
    // Cutting the file in half must make the test fail with exit code 1. An exponent of 1 is
    // refused with 1, while an unreadable --bits value is an option error, code 2.
    contenu.resize(contenu.size() / 2);
    d_.Ecrit("abime.RSA", contenu);
    EXPECT_EQ(Lance("--lang EN --rsa-test " + d_.Fichier("abime.RSA"), "", sortie), 1);
    EXPECT_EQ(Lance("--lang EN --rsa-generate " + f + " --bits 512 --exponent 1", "", sortie), 1);
    EXPECT_EQ(Lance("--lang EN --rsa-generate " + f + " --bits x 2>/dev/null", "", sortie), 2);
}

// Each sample card powers up typed by the card list, and ATR shows its decoded answer to reset.
TEST_F(Console, ReponseAuResetDesCartesDExemple) {
    // The memory cards also show their model byte (and the M9 its end address).
    const struct {
        const char* fichier;
        const char* type;
        // nullptr means the card type has no extra decoded line to look for.
        const char* decodage;
    } cartes[] = {{"ISO7816_4.SIM", "ISO7816_4", nullptr}, {"EMV.SIM", "EMV", nullptr},
                  {"IAS_ECC.SIM", "IAS_ECC", nullptr},     {"SIM.SIM", "SIM", nullptr},
                  {"CALYPSO.SIM", "CALYPSO", nullptr},     {"M4.SIM", "M4", "*-- MCF   = #31"},
                  {"B4B0.SIM", "B4B0", "*-- MCF   = #33"}, {"M9.SIM", "M9", "*-- MCE   = #03"}};
    for (const auto& [fichier, type, decodage] : cartes) {
        d_.EcritOctets(fichier, LitOctets(DossierSources() + "data/samples/" + fichier));
        std::string sortie;
        ASSERT_EQ(Lance("--lang EN", "MST FILE='" + d_.Fichier(fichier) + "'\nATR\n", sortie), 0);
        const auto l = Lignes(sortie);
        EXPECT_TRUE(Contient(l, "*-- " + Message(289) + " " + type + Message(88))) << sortie;
        const auto atr = std::find(l.begin(), l.end(), "ATR");
        ASSERT_NE(atr, l.end());
        // At least four lines must follow ATR: the bytes, then the decoding starting with TS.
        ASSERT_GT(l.end() - atr, 4) << sortie;
        EXPECT_EQ(atr[1].rfind("*-- " + Message(294), 0), 0u) << sortie;
        // The same bytes as at power-up, then the decoding, TS first.
        EXPECT_EQ(std::count(l.begin(), l.end(), atr[1]), 2) << sortie;
        EXPECT_EQ(atr[2].rfind("*-- TS", 0), 0u) << sortie;
        // This card's ATR ends with its historical bytes and no TCK: the decoding says so once,
        // shows status word 90 00 as normal processing, and prints no TCK value.
        if (std::string(type) == "ISO7816_4") {
            // T=1 announced, no TCK sent: all nine historical bytes, status indicator included.
            EXPECT_EQ(std::count(atr, l.end(),
                                 "*-- TCK   missing: the ATR ends with its historical bytes"),
                      1)
                << sortie;
            const auto sw = std::find(atr, l.end(), "*-- Status word: 90 00");
            ASSERT_NE(sw, l.end()) << sortie;
            ASSERT_NE(sw + 1, l.end());
            EXPECT_EQ(sw[1], "*-- Normal processing");
            EXPECT_EQ(std::find_if(atr, l.end(),
                                   [](const std::string& x) {
                                       return x.find("TCK   = #") != std::string::npos;
                                   }),
                      l.end())
                << sortie;
        }
        if (decodage != nullptr) {
            EXPECT_TRUE(std::any_of(atr, l.end(), [&](const std::string& x) {
                return x.rfind(decodage, 0) == 0;
            })) << sortie;
        }
    }
    // The M9 card's end address comes from its identity answer.
    std::string sortie;
    // The M9 card's end address, #10E0, must appear in the ATR output.
    ASSERT_EQ(Lance("--lang EN", "MST FILE='" + d_.Fichier("M9.SIM") + "'\nATR\n", sortie), 0);
    EXPECT_NE(sortie.find("#10E0"), std::string::npos) << sortie;
}

// DECODE turns a record read from the sample EMV card into its decoded lines; bytes that hold
// no element give message 405.
TEST_F(Console, DecodeUnEnregistrementDeLaCarteEMV) {
    d_.EcritOctets("EMV.SIM", LitOctets(DossierSources() + "data/samples/EMV.SIM"));
    std::string sortie;
    // Selects the application with T3 and the LC form, reads record 1 into T1, and decodes 54
    // bytes of it. It then decodes three bytes, 01 02 03, that hold no element.
    ASSERT_EQ(Lance("--lang EN", "MST FILE='" + d_.Fichier("EMV.SIM") +
                                     "'\nCMD #00A4040007A000000003101000, T3 LC\nCMD #00B2010C00, T1\nDECODE 54, T1\nT2[0,2] = #010203\nDECODE 3, T2\n",
                    sortie),
              0);
    const auto l = Lignes(sortie);
    const auto debut = std::find(l.begin(), l.end(), "DECODE 54, T1");
    ASSERT_NE(debut, l.end()) << sortie;
    ASSERT_GT(l.end() - debut, 7) << sortie;
    // Template 70 with L=52 fills the 54 bytes: two bytes of tag and length plus 52 of value.
    EXPECT_EQ(debut[1], "*-- T=#70   L=52  : " + Message(499));
    EXPECT_EQ(debut[2].rfind("*-- T=#57   L=18  : ", 0), 0u) << debut[2];
    // The card number is printed in groups of four digits, followed by the expiry and the service
    // code.
    EXPECT_EQ(debut[3], "*-- " + Message(475) + "4761 7390 0101 0010 ");
    EXPECT_EQ(debut[4], "*-- " + Message(476) + "30/12");
    EXPECT_EQ(debut[5], "*-- " + Message(477) + "201");
    EXPECT_EQ(debut[7].rfind("*-- T=#5F20 L=16  : ", 0), 0u) << debut[7];
    EXPECT_NE(debut[7].find(" = CARTE/TEST QUIBO"), std::string::npos) << debut[7];
    const auto rien = std::find(l.begin(), l.end(), "DECODE 3, T2");
    ASSERT_NE(rien, l.end()) << sortie;
    ASSERT_GT(l.end() - rien, 1);
    EXPECT_EQ(rien[1], "*-- " + Message(405));
}

// Every sample macro runs to its end without a failing line, from a copy of the samples folder.
TEST_F(Console, MacrosDExemple) {
    namespace fs = std::filesystem;
    const std::string exemples = d_.Fichier("exemples");
    // The samples are copied so that files the macros write stay in the temporary folder; APPDATA
    // points there too.
    fs::copy(DossierSources() + "data/samples", exemples);
    int vues = 0;
    for (const auto& e : fs::directory_iterator(exemples)) {
        if (e.path().extension() != ".MAC") continue;
        ++vues;
        std::string sortie;
        const std::string cmd = "cd " + exemples + " && APPDATA=" + d_.Chemin() + " " +
                                DossierProgrammeBuild() + "quibo-console --lang EN --macro " +
                                e.path().filename().string();
        EXPECT_EQ(LanceCommande(cmd + " 2>&1", sortie), 0) << e.path() << "\n" << sortie;
        // Message 1202 followed by the macro's name is printed when a macro reaches its end.
        EXPECT_NE(sortie.find("*-- " + Message(1202) + " " + e.path().filename().string()),
                  std::string::npos)
            << sortie;
    }
    // Guards against an empty copy, which would let the loop pass without running a single macro.
    EXPECT_GE(vues, 5);
}

// The form is context=TYPE:port. The type is read without regard to case, and a PC/SC port must be
// a number. Contexts 0, 5 and 12 are refused, as are a missing or empty port, an unknown type and
// empty text.
TEST(OptionLecteur, Formes) {
    struct Cas {
        const char* texte;
        bool ok;
        int ctx;
        TYP_LEC type;
        const char* port;
    };
    const Cas cas[] = {
        {"1=TLP224:ttyUSB0", true, 1, TLP224, "ttyUSB0"},
        {"4=gcr200:/dev/ttyS1", true, 4, GCR200, "/dev/ttyS1"},
        {"2=PCSC:0", true, 2, PCSC, "0"},
        {"3=TLU502:ttyS0", true, 3, TLU502, "ttyS0"},
        {"2=PCSC:x", false, 0, TLP124, ""},
        {"5=TLP224:ttyS0", false, 0, TLP124, ""},
        {"0=TLP224:ttyS0", false, 0, TLP124, ""},
        {"1=FOO:ttyS0", false, 0, TLP124, ""},
        {"1=TLP224", false, 0, TLP124, ""},
        {"1=TLP224:", false, 0, TLP124, ""},
        {"12=TLP224:ttyS0", false, 0, TLP124, ""},
        {"", false, 0, TLP124, ""},
    };
    for (const Cas& c : cas) {
        // Fields are compared only when the parse succeeds; a failed parse may leave them in any
        // state.
        OPTIONS_CONSOLE::LECTEUR_SESSION l{};
        EXPECT_EQ(LitOptionLecteur(c.texte, l), c.ok) << c.texte;
        if (c.ok) {
            EXPECT_EQ(l.ctx, c.ctx);
            EXPECT_EQ(l.type, c.type);
            EXPECT_EQ(l.port, c.port);
        }
    }
}

}  // namespace
