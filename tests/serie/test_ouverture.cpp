// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the serial reader of a context: at start-up, after a reader change, and from
// quibo-console with a context bound to an emulated reader.
#include <gtest/gtest.h>
#include <termios.h>

#include <algorithm>

#include "cardaccess/lecteur.h"
#include "cardaccess/pilotes.h"
#include "cardaccess/pilotes_serie.h"
#include "emulateur_tlp224.h"
#include "lecteur_test.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "support/fixtures.h"

namespace {

// Opens and binds serial readers on pseudo-terminal pairs, then checks whether each port is still
// held.
class OuvertureLecteur : public LecteurSerie {
  protected:
    // True when another opener is kept out of the port.
    static bool PortPris(const std::string& port) {
        // A second object tries the same port. Status 396 means the port is busy, so someone else
        // holds it.
        TEntreesSorties autre;
        std::int32_t st = 0;
        autre.OuvrirCom(port, 9600, 8, PARITE_AUCUNE, UN_BIT_STOP, st);
        return st == 396;
    }
};

// The reader is opened from the configuration: context 1 is closed, the type and port are written
// in, and then it is reopened.
TEST_F(OuvertureLecteur, AuDemarrageSelonLaConfiguration) {
    PaireTerminal p;
    FermerContexte(1);
    ConfigurationModifiable()->LECTEUR[0] = TLP224;
    ConfigurationModifiable()->PORT[0] = p.Esclave();
    EXPECT_TRUE(OuvrirContexte(1));
    EXPECT_TRUE(Contexte(1)->ES->EstOuvert());
    EXPECT_EQ(Contexte(1)->PORT_ES, p.Esclave());
    EXPECT_TRUE(PortPris(p.Esclave()));
    // Released with the context.
    FermerContexte(1);
    EXPECT_FALSE(PortPris(p.Esclave()));
    // Context 1 is reopened on the pair's port so that the test ends with the context open again.
    // The result is not checked.
    OuvrirContexte(1);
}

TEST_F(OuvertureLecteur, ChangementDeLecteur) {
    PaireTerminal a, b;
    // Binding a new reader to context 1 releases the port held by the previous one.
    ASSERT_TRUE(Lie(TLP224, a.Esclave()));
    EXPECT_TRUE(PortPris(a.Esclave()));
    ASSERT_TRUE(Lie(CCETT, b.Esclave()));
    EXPECT_FALSE(PortPris(a.Esclave()));
    EXPECT_TRUE(PortPris(b.Esclave()));

    // A port that cannot be opened leaves the context without one.
    EXPECT_FALSE(Lie(GCR200, "ttyQUIBOabsent"));
    EXPECT_EQ(Contexte(1)->PORT_ES, "----");
    EXPECT_FALSE(PortPris(b.Esclave()));
    TPDU t;
    std::int32_t st = 0;
    EXPECT_FALSE(EchangeCarte(1, OP_MST, 0, 0, 0, 0, t, 0, st));
    EXPECT_EQ(st, 384);

    // A reader type beyond the table answers whether the context is simulated.
    Contexte(1)->LECTEUR = static_cast<TYP_LEC>(12);
    Contexte(1)->SIMUL = true;
    EXPECT_TRUE(OuvrirLecteur(1));
    Contexte(1)->SIMUL = false;
    EXPECT_FALSE(OuvrirLecteur(1));
}

TEST_F(OuvertureLecteur, ReglagesDeChaqueType) {
    struct Cas {
        TYP_LEC type;
        speed_t vitesse;
    };
    const Cas cas[] = {
        {TLP124, B9600},     {TLP224, B9600}, {SCR110, B9600},  {LECAM, B1200},
        {GCR200, B9600},     {CCETT, B9600},  {CAD1002, B9600}, {CAD2002, B9600},
        {PINPADLINK, B9600}, {TLU502, B9600}, {PE112, B9600},
    };
    // Each type is bound on a fresh pair and its output speed read back. LECAM is the only one at
    // 1200. The context's line is closed before the pair goes away.
    for (const Cas& k : cas) {
        PaireTerminal p;
        EXPECT_TRUE(Lie(k.type, p.Esclave())) << NOMS_LECTEURS[k.type];
        termios t{};
        ASSERT_EQ(::tcgetattr(p.Garde(), &t), 0);
        EXPECT_EQ(::cfgetospeed(&t), k.vitesse) << NOMS_LECTEURS[k.type];
        Contexte(1)->ES->Fermer();
    }
}

// Splits on '\n'. A trailing newline adds no empty line, while "a\n\nb" gives "a", "", "b".
std::vector<std::string> Lignes(const std::string& s) {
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

TEST(ConsoleSerie, SessionSurUnLecteurTLP224) {
    // The English language and catalogue are set so the console's messages are in English.
    ConfigurationModifiable()->LANGUE = "EN";
    DefinitDossierProgramme(DossierProgrammeBuild());
    OuvrirCatalogueGeneral(DossierProgramme(), Configuration().LANGUE);
    DossierTemporaire d;
    EmulateurTLP224 lecteur;
    d.Ecrit("entree", "MST\nCMD #00A40000023F00\nCMD #00B0000003,T1\nT1[0,2]\nMHT\n");
    std::string sortie;
    const std::string port = lecteur.Port();
    // Runs the console on the emulated TLP224 with APPDATA in a temporary folder, I/O tracing on
    // and stderr merged into the output that is checked.
    const int rc =
        LanceCommande("APPDATA=" + d.Chemin() + " " + DossierProgrammeBuild() +
                          "quibo-console --lang EN --trace-io --reader 1=TLP224:" + port + " < " +
                          d.Fichier("entree") + " 2>&1",
                      sortie);
    EXPECT_EQ(rc, 0) << sortie;
    const auto l = Lignes(sortie);
    auto contient = [&l](const std::string& s) {
        return std::find(l.begin(), l.end(), s) != l.end();
    };
    const std::string retrait = "*-- " + std::string(port.size() + 4, ' ');
    // The power-up frame as it went on the line, and the answer to reset it brought.
    EXPECT_TRUE(contient("*-- " + port +
                         " -> 36 30 30 34 36 45 30 31  30 30 30 30 30 42 03     | 60046E0100000B."))
        << sortie;
    EXPECT_TRUE(
        contient("*-- CTX1 <- 3B 3F 00 00 9C 11 01 01  03" + std::string(23, ' ') + "| ;?......."));
    // The two commands, card bytes and frames.
    EXPECT_TRUE(contient("*-- CTX1 -> 00 A4 00 00 02 3F 00" + std::string(30, ' ') + "| .....?."));
    EXPECT_TRUE(contient("*-- " + port + " <- 36 30 30 33 30 30 39 30  30 30 46 33 03" +
                         std::string(11, ' ') + "| 6003009000F3."));
    EXPECT_TRUE(contient("*-- CTX1 -> 00 B0 00 00 03" + std::string(36, ' ') + "| ....."));
    EXPECT_TRUE(contient("*-- CTX1 <- 00 01 02 90 00" + std::string(36, ' ') + "| ....."));
    EXPECT_TRUE(contient("*-- " + port + " -> 36 30 30 31 34 44 32 43  03" + std::string(23, ' ') +
                         "| 60014D2C."));

    // The four frames are power-up, the two commands and power-down. Their third bytes, 0x6E and
    // 0x4D at the ends, match the traced power frames.
    const auto cmd = lecteur.Commandes();
    ASSERT_EQ(cmd.size(), 4u) << sortie;
    EXPECT_EQ(cmd[0][2], 0x6E);
    EXPECT_EQ(cmd[1][2], 0xDA);
    EXPECT_EQ(cmd[2][2], 0xDB);
    EXPECT_EQ(cmd[3][2], 0x4D);
    FermerCatalogueGeneral();
}

}  // namespace
