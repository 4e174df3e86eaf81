// SPDX-License-Identifier: GPL-3.0-or-later
// MAP in quibo-console on the sample cards, and --map: the saved mappings are compared with
// the expected ones kept beside this file (their date line aside).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/catalogue.h"
#include "model/configuration.h"
#include "support/fixtures.h"

namespace {

class ConsoleMap : public ::testing::Test {
  protected:
    void SetUp() override {
        ConfigurationModifiable()->LANGUE = "EN";
        DefinitDossierProgramme(DossierProgrammeBuild());
        OuvrirCatalogueGeneral(DossierProgramme(), Configuration().LANGUE);
    }
    void TearDown() override { FermerCatalogueGeneral(); }

    // A copy of a sample: running the console rewrites it.
    std::string Copie(const std::string& nom) {
        d_.EcritOctets(nom, LitOctets(DossierSources() + "data/samples/" + nom));
        return d_.Fichier(nom);
    }
    int Lance(const std::string& arguments, std::string& sortie, const std::string& entree = "") {
        d_.Ecrit("entree", entree);
        const std::string cmd = "HOME=" + d_.Chemin() + " XDG_CONFIG_HOME=" + d_.Chemin() + " " +
                                DossierProgrammeBuild() + "quibo-console --lang EN " + arguments +
                                " < " + d_.Fichier("entree") + " 2>" + d_.Fichier("erreurs");
        return LanceCommande(cmd, sortie);
    }
    std::string Erreurs() { return LitFichier(d_.Fichier("erreurs")); }
    // The mapping without its date line.
    static std::string SansDate(std::string s) {
        const std::string marque = "Mapping made on ";
        const std::size_t p = s.find(marque);
        if (p == std::string::npos) return s;
        const std::size_t fin = s.find("\r\n", p);
        return s.erase(p + marque.size(), fin - p - marque.size());
    }
    static std::string Attendu(const std::string& nom) {
        return LitFichier(DossierSources() + "tests/console/cartographies/" + nom);
    }

    DossierTemporaire d_;
};

TEST_F(ConsoleMap, EchantillonsCartographies) {
    struct CAS {
        const char* carte;
        const char* extension;
        const char* ligneTrace;  // a line MAP prints
    };
    const std::vector<CAS> cas = {
        {"EMV", "xml", "*--     *** 1PAY.SYS.DDF01 ***"},
        {"EMV", "txt", "*--         *** VISA CREDIT ***"},
        {"EMV_SANS_CONTACT", "xml", "*--     *** 2PAY.SYS.DDF01 ***"},
        {"EMV_SANS_CONTACT", "txt", "*--         *** MASTERCARD ***"},
        {"IAS_ECC", "xml", "*--     *** EF.DIR ***"},
        {"IAS_ECC", "txt", "*--         Record 1"},
    };
    for (const CAS& k : cas) {
        const std::string nom = std::string(k.carte) + "." + k.extension;
        SCOPED_TRACE(nom);
        const std::string carte = Copie(std::string(k.carte) + ".SIM");
        const std::string sortieMap = d_.Fichier(nom);
        std::string sortie;
        ASSERT_EQ(Lance("-c \"MST FILE='" + carte + "'\" -c MAP --map " + sortieMap, sortie), 0)
            << sortie << Erreurs();
        EXPECT_NE(sortie.find(std::string("\n") + k.ligneTrace + "\n"), std::string::npos)
            << sortie;
        EXPECT_EQ(SansDate(LitFichier(sortieMap)), SansDate(Attendu(nom)));
        if (std::string(k.extension) == "xml") {
            // A real XML parser reads it; the card's tree is one MasterFile under Card.
            std::string lu;
            ASSERT_EQ(LanceCommande("python3 -c \"import sys, xml.etree.ElementTree as E; "
                                    "r = E.parse(sys.argv[1]).getroot(); "
                                    "print(r.tag, [c.tag for c in r])\" " +
                                        sortieMap,
                                    lu),
                      0);
            EXPECT_EQ(lu, "Card ['MasterFile']\n");
        }
    }
}

TEST_F(ConsoleMap, EchecsDeLaSauvegarde) {
    const std::string carte = Copie("EMV.SIM");
    std::string sortie;
    // No walk: nothing to save.
    EXPECT_EQ(Lance("-c \"MST FILE='" + carte + "'\" --map " + d_.Fichier("rien.xml"), sortie), 1);
    EXPECT_NE(Erreurs().find(Message(1405)), std::string::npos) << Erreurs();
    // A folder that does not exist.
    EXPECT_EQ(
        Lance("-c \"MST FILE='" + carte + "'\" -c MAP --map " + d_.Fichier("absent/m.xml"), sortie),
        1);
    EXPECT_NE(Erreurs().find(Message(1404)), std::string::npos) << Erreurs();
    // Neither .xml nor .txt.
    EXPECT_EQ(Lance("--map " + d_.Fichier("m.doc"), sortie), 2);
    // A memory card has no explorer in the console.
    const std::string m4 = Copie("M4.SIM");
    EXPECT_EQ(Lance("-c \"MST FILE='" + m4 + "'\" -c MAP --map " + d_.Fichier("m4.xml"), sortie),
              1);
}

}  // namespace

#include <iostream>
#include <sstream>

#include "console/console.h"

namespace {

// The SIM code question reads one line of standard input, and only when the input is free.
TEST(ConsoleCodeSIM, UneLigneDeLEntree) {
    struct CAS {
        const char* nom;
        bool surEntree;
        const char* entree;
        bool donne;
        const char* code;
        const char* reste;  // what is left to read afterwards
    };
    const CAS cas[] = {
        {"a code", true, "1234\nMAP\n", true, "1234", "MAP\n"},
        {"a code ended by CR LF", true, "#31323334\r\n", true, "#31323334", ""},
        {"an empty line: no code", true, "\nMAP\n", false, "", "MAP\n"},
        {"end of input: no code", true, "", false, "", ""},
        {"input not free: nothing read", false, "1234\n", false, "", "1234\n"},
    };
    for (const CAS& k : cas) {
        SCOPED_TRACE(k.nom);
        std::istringstream entree(k.entree);
        std::streambuf* ancien = std::cin.rdbuf(entree.rdbuf());
        std::cin.clear();
        HoteConsole hote;
        hote.DefinitCodesSurEntree(k.surEntree);
        std::string code;
        const bool donne = hote.CodeSIM(1, 1, 3, code);
        std::cin.rdbuf(ancien);
        std::cin.clear();
        EXPECT_EQ(donne, k.donne);
        if (donne) {
            EXPECT_EQ(code, k.code);
        }
        std::string reste((std::istreambuf_iterator<char>(entree)),
                          std::istreambuf_iterator<char>());
        EXPECT_EQ(reste, k.reste);
    }
}

}  // namespace
