// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "demarrage/demarrage.h"
#include "language/commande.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "cardaccess/lecteur.h"
#include "model/contextes.h"
#include "model/fichiertrace.h"
#include "model/texte.h"
#include "model/trace.h"
#include "support/fixtures.h"
#include "support/hote_enregistreur.h"

namespace fs = std::filesystem;

namespace {

// APPDATA points at a temporary folder, so the per-user folder is <tmp>/QUIBO/. LANG is French,
// and the configuration is reset before and after each test.
class ConfigurationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("APPDATA", d_.Chemin().c_str(), 1);
        ::setenv("LANG", "fr_FR.UTF-8", 1);
        DefinitDossierProgramme(DossierProgrammeBuild());
        *ConfigurationModifiable() = CONFIGURATION{};
    }
    void TearDown() override {
        // Closes contexts 1 to 4 and the general catalogue that a start may have opened, so that
        // the next test starts clean.
        for (int c = 1; c <= 4; ++c) FermerContexte(c);
        FermerCatalogueGeneral();
        ::unsetenv("APPDATA");
        *ConfigurationModifiable() = CONFIGURATION{};
    }
    std::string Fichier() const { return d_.Chemin() + "/QUIBO/QUIBO.Config"; }
    // One start without the help file check. Its contexts are closed at once, and the result tells
    // whether the start went through.
    bool Charge() {
        OPTIONS_CONFIGURATION o;
        o.verifieAide = false;
        bool ok = PrepareDemarrage(o);
        for (int c = 1; c <= 4; ++c) FermerContexte(c);
        return ok;
    }

    DossierTemporaire d_;
    HoteEnregistreur hote_;
};

TEST_F(ConfigurationTest, PremierDemarrage) {
    ASSERT_TRUE(Charge());
    EXPECT_EQ(DossierUtilisateur(), d_.Chemin() + "/QUIBO/");
    auto o = LitOctets(Fichier());
    // The file is always 8296 bytes. The version is a length-prefixed string at 0, and the trace
    // number is 32 bits at 0x100.
    ASSERT_EQ(o.size(), 8296u);
    EXPECT_EQ(o[0], 8);
    EXPECT_EQ(std::string(o.begin() + 1, o.begin() + 9), "V 0.3.00");
    EXPECT_EQ(o[0x100], 1);  // 10 + 1 mod 10
    EXPECT_EQ(o[0x104], GCR200);
    EXPECT_EQ(o[0x108], 4);
    // The first port is a length-prefixed string: 4 then "----".
    EXPECT_EQ(std::string(o.begin() + 0x109, o.begin() + 0x10D), "----");
    EXPECT_EQ(o[0x508], 0xFF);  // PC/SC index -1
    EXPECT_EQ(o[0xD1C], 2);
    // The language has length 2 and "FR" at 0xD1C, and RSA bits are 16 bits at 0x1628 (2048).
    EXPECT_EQ(std::string(o.begin() + 0xD1D, o.begin() + 0xD1F), "FR");
    EXPECT_EQ(o[0x1628] | (o[0x1629] << 8), 2048);
    EXPECT_EQ(o[0x1E52] | (o[0x1E53] << 8), 999);
    EXPECT_EQ(o[0x1F65], 14);  // "RATP_Metro.txt"
    const CONFIGURATION& c = Configuration();
    EXPECT_EQ(c.REPERTOIRE, d_.Chemin() + "/QUIBO/");
    EXPECT_EQ(c.NUM_TRACE, 1);
    EXPECT_EQ(c.RSA_EXPOSANT, "65537");
    // The working folder is a long string: length then UTF-16 units.
    const std::string rep = c.REPERTOIRE;
    EXPECT_EQ(o[0x518], rep.size());
    EXPECT_EQ(o[0x51C], rep[0]);
    EXPECT_EQ(o[0x51D], 0);
}

// Every field is set away from its default, so a field that is written but not read back would
// break the second image comparison.
TEST_F(ConfigurationTest, ImageAllerRetourDeTousLesChamps) {
    CONFIGURATION c;
    c.NUM_TRACE = 7;
    c.LECTEUR = {TLP224, PCSC, PE112, CCETT};
    c.PORT = {"ttyUSB0", "USB ", "/dev/ttyS1", "----"};
    c.PCSC_NUM = {-1, 2, -1, -1};
    c.REPERTOIRE = "/home/élodie/cartes";
    c.LANGUE = "EN";
    c.PROGRAMME = "/opt/quibo/";
    c.HAUTEUR = 700;
    c.LARGEUR = 1000;
    c.RSA_BITS = 1024;
    c.ITER_SOLOVAY = 5;
    c.ITER_LEHMAN = 6;
    c.ITER_RABIN = 7;
    c.TEST_LEHMAN = false;
    c.RSA_OPTION = 1;
    c.RSA_EXPOSANT = "3";
    c.EXP_MIN = 2;
    c.EXP_MAX = 64;
    c.RSA_OPTIONS_A = {true, false, true};
    c.RSA_OPTIONS_B = {false, true, false};
    c.CB_legende = false;
    c.AFFICHAGE = 2;
    c.SIM_NOMMAGE = 1;
    c.SIM_DEBUT = 0x6F00;
    c.SIM_FIN = 0x6FFF;
    c.EMV_RECHERCHE = 2;
    c.EMV_DEBUT = 10;
    c.EMV_FIN = 20;
    c.DATE_RESERVEE = 46000.5;
    c.GPO_CONTACT = true;
    c.CB_verbeux = true;
    c.C_Lecteur7816_3_Full = true;
    c.E_Calypso_Nom = "Navigo";
    c.C_Calypso = false;
    c.E_Metro_Nom = "Métro.txt";
    c.CB_Trace = true;
    c.BRUT[0x1E4F] = 0x5A;  // a byte no field covers is kept
    auto image = ImageConfiguration(c);
    EXPECT_EQ(image[0x1E4F], 0x5A);
    CONFIGURATION r = LitImageConfiguration(image);
    EXPECT_EQ(ImageConfiguration(r), image);
    EXPECT_EQ(r.PORT[2], "/dev/ttyS1");
    EXPECT_EQ(r.REPERTOIRE, "/home/élodie/cartes");
    EXPECT_EQ(r.E_Metro_Nom, "Métro.txt");
    EXPECT_EQ(image[0x1F67], 0xE9);  // é in the system code page
    EXPECT_EQ(r.DATE_RESERVEE, 46000.5);
    EXPECT_EQ(r.LECTEUR[1], PCSC);
    EXPECT_EQ(r.PCSC_NUM[1], 2);
    EXPECT_TRUE(r.CB_Trace);
    EXPECT_FALSE(r.TEST_LEHMAN);

    // Out-of-range contents read back safely.
    image[0x104] = 200;
    image[0x518] = 0x01;
    image[0x519] = 0x04;  // length 1025
    r = LitImageConfiguration(image);
    EXPECT_EQ(r.LECTEUR[0], GCR200);
    EXPECT_EQ(r.REPERTOIRE, "");
    // A folder of 1025 characters is written with length 0 instead of the text.
    c.REPERTOIRE = std::string(1025, 'x');
    image = ImageConfiguration(c);
    EXPECT_EQ(image[0x518] | (image[0x519] << 8), 0);
}

// Eleven starts take the trace number through 1..9, 0, 1. Each start deletes an old TRACE file
// that carries its new number.
TEST_F(ConfigurationTest, NumerosDeFichierDeTraceSurOnzeDemarrages) {
    std::vector<int> numeros;
    for (int i = 0; i < 11; ++i) {
        // The file of the coming number exists and is removed by the start.
        const std::string rep = d_.Chemin() + "/QUIBO/";
        fs::create_directories(rep);
        const int prochain = (Configuration().NUM_TRACE + 1) % 10;
        if (i > 0) d_.Ecrit("QUIBO/TRACE." + std::to_string(prochain), "ancien");
        ASSERT_TRUE(Charge());
        numeros.push_back(Configuration().NUM_TRACE);
        EXPECT_FALSE(fs::exists(rep + "TRACE." + std::to_string(Configuration().NUM_TRACE)));
    }
    EXPECT_EQ(numeros, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1}));
}

TEST_F(ConfigurationTest, NumeroDeTraceQuelconqueDuFichier) {
    // The record's trace number is any 32-bit value; the next one is still 0..9.
    struct Cas {
        std::int32_t lu;
        int attendu;
    };
    // The next number is the stored one taken modulo 10 into 0..9, plus one. INT32_MAX ends in 7
    // and gives 8. INT32_MIN ≡ 2 gives 3, -1 and -11 are ≡ 9 and give 0, and 123 gives 4.
    for (const Cas& k :
         {Cas{INT32_MAX, 8}, Cas{INT32_MIN, 3}, Cas{-1, 0}, Cas{-11, 0}, Cas{123, 4}}) {
        ASSERT_TRUE(Charge());
        CONFIGURATION c = Configuration();
        c.NUM_TRACE = k.lu;
        auto image = ImageConfiguration(c);
        d_.EcritOctets("QUIBO/QUIBO.Config",
                       std::vector<unsigned char>(image.begin(), image.end()));
        ASSERT_TRUE(Charge()) << k.lu;
        EXPECT_EQ(Configuration().NUM_TRACE, k.attendu) << k.lu;
        auto o = LitOctets(Fichier());
        // The corrected number is also written back as 32 little-endian bits at 0x100.
        EXPECT_EQ(o[0x100] | (o[0x101] << 8) | (o[0x102] << 16) | (o[0x103] << 24), k.attendu);
    }
}

TEST_F(ConfigurationTest, FichierCorrompuRemisAuxValeursParDefaut) {
    ASSERT_TRUE(Charge());
    auto image = ImageConfiguration(Configuration());
    // Another version: every value goes back to its default but the verbose flag.
    CONFIGURATION autre = Configuration();
    autre.VERSION = "V 0.2.99";
    autre.RSA_BITS = 512;
    autre.PORT[0] = "ttyS0";
    autre.CB_verbeux = true;
    autre.NUM_TRACE = 4;
    image = ImageConfiguration(autre);
    d_.EcritOctets("QUIBO/QUIBO.Config", std::vector<unsigned char>(image.begin(), image.end()));
    ASSERT_TRUE(Charge());
    EXPECT_EQ(Configuration().VERSION, "V 0.3.00");
    EXPECT_EQ(Configuration().RSA_BITS, 2048);
    EXPECT_EQ(Configuration().PORT[0], "----");
    EXPECT_TRUE(Configuration().CB_verbeux);
    EXPECT_EQ(Configuration().NUM_TRACE, 1);

    // A truncated or empty file, or garbage: defaults, and the file is whole again.
    for (std::size_t taille : {std::size_t{0}, std::size_t{100}, std::size_t{8295}}) {
        std::vector<unsigned char> court(taille, 0xA5);
        d_.EcritOctets("QUIBO/QUIBO.Config", court);
        ASSERT_TRUE(Charge()) << taille;
        EXPECT_EQ(Configuration().VERSION, "V 0.3.00");
        EXPECT_EQ(Configuration().LECTEUR[0], GCR200);
        EXPECT_EQ(LitOctets(Fichier()).size(), 8296u);
    }
    std::vector<unsigned char> bruit(8296, 0xFF);
    d_.EcritOctets("QUIBO/QUIBO.Config", bruit);
    ASSERT_TRUE(Charge());
    EXPECT_EQ(Configuration().VERSION, "V 0.3.00");
}

TEST_F(ConfigurationTest, DossierDeTravailAbsentRevientAuDossierUtilisateur) {
    ASSERT_TRUE(Charge());
    CONFIGURATION c = Configuration();
    // A working folder that does not exist falls back to the per-user folder. An existing one is
    // kept.
    c.REPERTOIRE = d_.Chemin() + "/nexistepas";
    auto image = ImageConfiguration(c);
    d_.EcritOctets("QUIBO/QUIBO.Config", std::vector<unsigned char>(image.begin(), image.end()));
    ASSERT_TRUE(Charge());
    EXPECT_EQ(Configuration().REPERTOIRE, d_.Chemin() + "/QUIBO/");
    // An existing one is kept.
    fs::create_directories(d_.Chemin() + "/travail");
    c.REPERTOIRE = d_.Chemin() + "/travail";
    image = ImageConfiguration(c);
    d_.EcritOctets("QUIBO/QUIBO.Config", std::vector<unsigned char>(image.begin(), image.end()));
    ASSERT_TRUE(Charge());
    EXPECT_EQ(Configuration().REPERTOIRE, d_.Chemin() + "/travail");
}

TEST_F(ConfigurationTest, DossierUtilisateurImpossible) {
    // APPDATA names a regular file, so the per-user folder cannot be made. The start fails with
    // one box, in the language LANG selects.
    d_.Ecrit("fichier", "x");
    ::setenv("APPDATA", d_.Fichier("fichier").c_str(), 1);
    EXPECT_FALSE(Charge());
    ASSERT_EQ(hote_.Boites().size(), 1u);
    EXPECT_EQ(hote_.Boites()[0].second, "Impossible de créer le fichier de configuration");
    ::setenv("LANG", "en_GB.UTF-8", 1);
    hote_.Vide();
    EXPECT_FALSE(Charge());
    EXPECT_EQ(hote_.Boites()[0].second, "Cannot created configuration file. Program stopped");
}

TEST_F(ConfigurationTest, LangueForceePourLeRunSeulement) {
    ASSERT_TRUE(Charge());
    OPTIONS_CONFIGURATION o;
    o.verifieAide = false;
    // The forced language holds for the run and for saving. The file keeps "FR".
    o.langue = "EN";
    ASSERT_TRUE(PrepareDemarrage(o));
    EXPECT_EQ(Configuration().LANGUE, "EN");
    EXPECT_EQ(SauveConfiguration(), ST_OK);
    EXPECT_EQ(Configuration().LANGUE, "EN");
    auto image = LitOctets(Fichier());
    EXPECT_EQ(std::string(image.begin() + 0xD1D, image.begin() + 0xD1F), "FR");
}

TEST_F(ConfigurationTest, AideEtFichiersDeReferenceManquants) {
    OPTIONS_CONFIGURATION o;
    o.fichierAide = "absent.html";
    ASSERT_TRUE(PrepareDemarrage(o));
    bool aide = false;
    // The missing help file is reported as a warning whose text starts with the file name line.
    for (const auto& [genre, texte] : hote_.Boites()) {
        if (texte.rfind("Fichier d'aide de l'application absent.html introuvable\n\r", 0) == 0) {
            aide = true;
            EXPECT_EQ(genre, GenreBoite::Avertissement);
        }
    }
    EXPECT_TRUE(aide);
    // What the program folder has is copied to the per-user folder, once.
    for (const FICHIER_REFERENCE& f : FICHIERS_REFERENCE) {
        EXPECT_EQ(fs::exists(d_.Chemin() + "/QUIBO/" + f.nom),
                  fs::exists(DossierProgrammeBuild() + f.nom))
            << f.nom;
    }
    d_.Ecrit("QUIBO/SmartCardList.txt", "* la mienne\n");
    CopieFichiersReference();
    EXPECT_EQ(LitFichier(d_.Chemin() + "/QUIBO/SmartCardList.txt"), "* la mienne\n");
}

TEST_F(ConfigurationTest, ChaqueLigneDeTraceUneFoisDansLOrdre) {
    OPTIONS_DEMARRAGE o;
    o.langue = "EN";
    o.verifieAide = false;
    ASSERT_TRUE(DemarreSysteme(o));
    const std::string trace = CheminFichierTrace();
    const std::string entete = Message(292);
    // Each echoed line is in the trace once and in order, even though CLEAR runs between them.
    // Only the two CLEARs blank the screen.
    ExecuteCommandeSaisie("ECHO 'un'");
    ExecuteCommandeSaisie("CLEAR");
    ExecuteCommandeSaisie("ECHO 'deux'");
    ExecuteCommandeSaisie("CLEAR");
    ExecuteCommandeSaisie("ECHO 'trois'");
    ArreteSysteme();
    std::vector<std::string> lignes;
    ASSERT_TRUE(LitFichierTexte(trace, lignes));
    ASSERT_GE(lignes.size(), 3u);
    EXPECT_EQ(lignes[0], entete);
    // The trace starts with message 292, then a line starting "*--  ".
    EXPECT_EQ(lignes[1].rfind("*--  ", 0), 0u);
    auto compte = [&lignes](const std::string& l) {
        return std::count(lignes.begin(), lignes.end(), l);
    };
    EXPECT_EQ(compte("un"), 1);
    EXPECT_EQ(compte("deux"), 1);
    EXPECT_EQ(compte("trois"), 1);
    auto pos = [&lignes](const std::string& l) {
        return std::find(lignes.begin(), lignes.end(), l) - lignes.begin();
    };
    EXPECT_LT(pos("un"), pos("deux"));
    EXPECT_LT(pos("deux"), pos("trois"));
    EXPECT_EQ(hote_.Effacements(), 2);
}

TEST_F(ConfigurationTest, EchecDEcritureDeLaTraceGardeLesLignes) {
    OPTIONS_DEMARRAGE o;
    o.verifieAide = false;
    ASSERT_TRUE(DemarreSysteme(o));
    const std::string bon = Configuration().REPERTOIRE;
    // With the folder pointing nowhere, writing the trace fails and shows message 426. The pending
    // line is kept and written by the next successful write, before "ensuite".
    ConfigurationModifiable()->REPERTOIRE = d_.Chemin() + "/absent/";
    AfficherTrace("perdue ?");
    EXPECT_FALSE(EcritFichierTrace());
    ASSERT_FALSE(hote_.Boites().empty());
    EXPECT_EQ(hote_.Boites().back().second, Message(426));
    ConfigurationModifiable()->REPERTOIRE = bon;
    AfficherTrace("ensuite");
    EXPECT_TRUE(EcritFichierTrace());
    std::vector<std::string> lignes;
    ASSERT_TRUE(LitFichierTexte(CheminFichierTrace(), lignes));
    EXPECT_EQ(lignes.back(), "ensuite");
    EXPECT_EQ(lignes[lignes.size() - 2], "perdue ?");
    EXPECT_EQ(lignes[0], Message(292));
    ArreteSysteme();
}

TEST_F(ConfigurationTest, EchecDeSauvegardeMontre427) {
    OPTIONS_DEMARRAGE o;
    o.verifieAide = false;
    ASSERT_TRUE(DemarreSysteme(o));
    // A file size limit makes the write fail (permissions would not stop root).
    const std::string texte = Message(427);
    struct rlimit avant {};
    ::getrlimit(RLIMIT_FSIZE, &avant);
    struct rlimit petite = avant;
    // A 100-byte file size limit makes the save at stop fail even as root. SIGXFSZ is ignored so
    // that the process is not killed, and both settings are restored before checking.
    petite.rlim_cur = 100;
    auto ancien = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &petite);
    ArreteSysteme();
    ::setrlimit(RLIMIT_FSIZE, &avant);
    std::signal(SIGXFSZ, ancien);
    ASSERT_FALSE(hote_.Boites().empty());
    EXPECT_EQ(hote_.Boites().back().second, texte);
    // The failed save shows message 427 and leaves the earlier 8296-byte file intact.
    EXPECT_EQ(LitOctets(Fichier()).size(), 8296u);  // the old file is whole
}

}  // namespace
