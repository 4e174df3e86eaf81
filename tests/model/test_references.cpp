// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model/catalogue.h"
#include "model/configuration.h"
#include "model/references.h"
#include "model/texte.h"
#include "support/fixtures.h"
#include "support/hote_enregistreur.h"

namespace {

using Lignes = std::vector<std::string>;

// Reference files are made by each test in a program folder of its own (language files in
// locale/FR/) and a per-user folder; the catalogue stays the one of the build.
class References : public ::testing::Test {
  protected:
    // Resets the configuration and sets the language to FR. The general catalogue is opened while
    // the program folder is still the build's, so Message() texts come from the build. Only after
    // that does the program folder switch to the temporary one, where the reference files are
    // written. If the two steps were swapped, the catalogue would be opened from the empty
    // temporary folder.
    void SetUp() override {
        *ConfigurationModifiable() = CONFIGURATION{};
        ConfigurationModifiable()->LANGUE = "FR";
        DefinitDossierProgramme(DossierProgrammeBuild());
        OuvrirCatalogueGeneral(DossierProgramme(), Configuration().LANGUE);
        DefinitDossierProgramme(programme_.Chemin());
        std::filesystem::create_directories(programme_.Chemin() + "/locale/FR");
        // The user folder is the QUIBO subfolder, and it is created on disk so that files written
        // by Utilisateur() land where the lookups read.
        DefinitDossierUtilisateur(utilisateur_.Chemin() + "/QUIBO");
        std::filesystem::create_directories(utilisateur_.Chemin() + "/QUIBO");
    }
    // Points both folders back to the build and to no user folder, so a later test,
    // ReferencesLivrees included, never reads this test's temporary folders.
    void TearDown() override {
        FermerCatalogueGeneral();
        DefinitDossierUtilisateur("");
        DefinitDossierProgramme(DossierProgrammeBuild());
        *ConfigurationModifiable() = CONFIGURATION{};
    }
    // Writes under locale/FR, the folder this fixture's language-dependent lookups read.
    void Langue(const std::string& nom, const std::string& contenu) {
        programme_.Ecrit("locale/FR/" + nom, contenu);
    }
    // Writes at the root of the program folder, where the GSM files are read.
    void Programme(const std::string& nom, const std::string& contenu) {
        programme_.Ecrit(nom, contenu);
    }
    // Writes under QUIBO in the user folder, where the banks, Calypso and metro files are read.
    void Utilisateur(const std::string& nom, const std::string& contenu) {
        utilisateur_.Ecrit("QUIBO/" + nom, contenu);
    }

    HoteEnregistreur hote_;
    DossierTemporaire programme_;
    DossierTemporaire utilisateur_;
};

// With no file written, every lookup falls back: an empty string, a catalogue message, or false.
TEST_F(References, FichiersAbsentsDonnentLesValeursParDefaut) {
    std::string s;
    EXPECT_EQ(NomBanque(30004), "");
    EXPECT_EQ(PaysISO3166(0, "250"), "");
    EXPECT_EQ(PaysGSM(208), "");
    EXPECT_EQ(OperateurGSM(208, 1), "");
    EXPECT_EQ(NomCBMI(0x1100), "");
    EXPECT_EQ(LangueISO639("FR"), Message(595));
    EXPECT_EQ(MonnaieISO4217("978"), Message(507));
    // Even on failure, s is filled with the four-digit hex id, " - " and message 905.
    EXPECT_FALSE(NomFichierSIM(0x6F07, s));
    EXPECT_EQ(s, "6F07 - " + Message(905));
    std::string f, a;
    EXPECT_FALSE(NomAID("#A0000000031010", f, a));
    EXPECT_EQ(f + a, "");
    EXPECT_FALSE(TagEMV(0x5A, f, a));
    EXPECT_EQ(CodeCalypso(FICHIER_CALYPSO_COMPOSANT, 1), Message(465));
    StationMetro(FICHIER_METRO, 1, 2, f, a);
    EXPECT_EQ(f + a, "");
    // The lines are appended, so "avant" is kept, and a single fallback line is added for the
    // whole code.
    Lignes l{"avant"};
    CodeServiceISO7813(1, 0, 1, l);
    EXPECT_EQ(l, (Lignes{"avant", Message(623)}));
    // The international code needs no file.
    EXPECT_EQ(PaysGSM(901), Message(1013));
    // Checks that the message text itself carries the code 901.
    EXPECT_NE(Message(1013).find("901"), std::string::npos);
}

// A line "#first - #last ; name" covers a closed hex range. The text after ';' is kept with its
// leading space, as in " Alerts". A line without ';' names nothing, so 0x2001 takes its name from
// the later "#2000 - #2FFF" line. 0x1108, one past the range, gives "".
TEST_F(References, CBMIParPlage) {
    Langue(FICHIER_CBMI,
           "* identifiants\n"
           "#1100 - #1107 ; Alerts\n"
           "#2000 - #20FF sans séparateur\n"
           "#2000 - #2FFF;Seconde ligne\n"
           "#1112;Présidentielle\n");
    EXPECT_EQ(NomCBMI(0x1100), " Alerts");
    EXPECT_EQ(NomCBMI(0x1103), " Alerts");
    EXPECT_EQ(NomCBMI(0x1107), " Alerts");
    EXPECT_EQ(NomCBMI(0x1108), "");
    EXPECT_EQ(NomCBMI(0x1112), "Présidentielle");
    EXPECT_EQ(NomCBMI(0x1113), "");
    EXPECT_EQ(NomCBMI(0x2001), "Seconde ligne");
}

// The input is two-letter codes run together, in any case. Each code's name is everything after
// the second ';', and the names are joined with ", " in the order asked, repeats included. A line
// without a name ("IT;ita") counts as absent.
TEST_F(References, LanguesDansLOrdreDemande) {
    Langue(FICHIER_ISO639,
           "* codes ISO 639-1\n"
           "DE;deu;allemand\n"
           "EN;eng;anglais\n"
           "ES;spa;espagnol; castillan\n"
           "FR;fra;français\n"
           "IT;ita\n");
    EXPECT_EQ(LangueISO639("FREN"), "français, anglais");
    EXPECT_EQ(LangueISO639("ENFR"), "anglais, français");
    EXPECT_EQ(LangueISO639("fren"), "français, anglais");
    EXPECT_EQ(LangueISO639("ESFRFR"), "espagnol; castillan, français, français");
    // A code absent from the file ends the lookup.
    EXPECT_EQ(LangueISO639("XXFR"), Message(595));
    // The lookup stops at the first unknown code, keeping what came before it. When nothing was
    // found, the result is message 595, also for empty input.
    EXPECT_EQ(LangueISO639("FRXXEN"), "français");
    EXPECT_EQ(LangueISO639("IT"), Message(595));
    EXPECT_EQ(LangueISO639(""), Message(595));
}

// The tags are read in file order and the lookup stops at the first tag greater than the one
// wanted. A search for 0x57 therefore stops at 0x5A and never reaches the misplaced line, while
// 0x82 and 0x9F02 further down are still found. Fields are trimmed, and a failed lookup clears
// nom.
TEST_F(References, DictionnaireEMVTrieArreteLaLecture) {
    Langue(FICHIER_EMV,
           "* tag;nom;format;\n"
           "50;Libellé;ans 1-16;\n"
           "5A;PAN;cn 19;\n"
           "57;Mal rangé;b;\n"
           "82 ; AIP ; b 2\n"
           "9F02;Montant;n 12;\n");
    std::string nom, format;
    EXPECT_TRUE(TagEMV(0x5A, nom, format));
    EXPECT_EQ(nom, "PAN");
    EXPECT_EQ(format, "cn 19");
    // 0x57 comes after 0x5A: the reading stopped there.
    EXPECT_FALSE(TagEMV(0x57, nom, format));
    EXPECT_EQ(nom, "");
    EXPECT_TRUE(TagEMV(0x82, nom, format));
    EXPECT_EQ(nom, "AIP");
    // The format is taken only when it is closed by a third ';'.
    EXPECT_EQ(format, "");  // no third ';'
    EXPECT_TRUE(TagEMV(0x9F02, nom, format));
    EXPECT_EQ(nom, "Montant");
    EXPECT_FALSE(TagEMV(0x9F03, nom, format));
}

// The id may start with '#' and may be in any case. The supplier is found in FICHIER_AID from the
// first ten characters, and the application in FICHIER_AID_PIX from the whole id. A known supplier
// alone is enough for true, with an empty application. An id shorter than ten characters, or with
// an unknown supplier, gives false.
TEST_F(References, AIDCoupeEnFournisseurEtApplication) {
    Langue(FICHIER_AID,
           "* RID\n"
           "A000000003 ; Visa International\n"
           "A000000004;Mastercard\n");
    Langue(FICHIER_AID_PIX,
           "A0000000031010;Visa crédit/débit\n"
           "A000000004;Pas un AID complet\n");
    std::string f, a;
    EXPECT_TRUE(NomAID("#A0000000031010", f, a));
    EXPECT_EQ(f, "Visa International");
    EXPECT_EQ(a, "Visa crédit/débit");
    EXPECT_TRUE(NomAID("a0000000032010", f, a));
    EXPECT_EQ(f, "Visa International");
    EXPECT_EQ(a, "");
    EXPECT_TRUE(NomAID("A000000004", f, a));
    EXPECT_EQ(f, "Mastercard");
    EXPECT_EQ(a, "Pas un AID complet");
    EXPECT_FALSE(NomAID("A0000000", f, a));
    EXPECT_FALSE(NomAID("A000000099", f, a));
}

// The id may be hex after '#' or decimal: 12032 is 0x2F00. Without a ';', the rest of the line
// after the id is the name. The result is always "XXXX - " followed by the name or message 905.
TEST_F(References, NomsDeFichiersSIM) {
    Langue(FICHIER_NOMS_SIM,
           "* fichiers\n"
           "#6F07;EF IMSI\n"
           "12032;EF DIR en décimal\n"
           "#7F20 DF GSM sans séparateur\n");
    std::string s;
    EXPECT_TRUE(NomFichierSIM(0x6F07, s));
    EXPECT_EQ(s, "6F07 - EF IMSI");
    EXPECT_TRUE(NomFichierSIM(0x2F00, s));
    EXPECT_EQ(s, "2F00 - EF DIR en décimal");
    EXPECT_TRUE(NomFichierSIM(0x7F20, s));
    EXPECT_EQ(s, "7F20 - DF GSM sans séparateur");
    EXPECT_FALSE(NomFichierSIM(0x6F08, s));
    EXPECT_EQ(s, "6F08 - " + Message(905));

    // The line index starts at 1, so 0 and 7 fail for these six lines. Fields are trimmed at both
    // ends of the line only, so " Billettique" keeps its inner space. Everything after the second
    // ';' is the description, later ';' included. Comment lines, lines without ';' and empty lines
    // succeed with genre 4 and empty fields.
    const Lignes liste = {"* Calypso",       "  1TIC.ICA ; AID ; Billettique  ",
                          "#3F00;MF",        "#2010;EF;Événements;suite",
                          "sans séparateur", ""};
    std::string nom, description;
    int genre = -1;
    EXPECT_TRUE(LigneFichierSIM(2, liste, nom, genre, description));
    EXPECT_EQ(nom, "1TIC.ICA");
    EXPECT_EQ(genre, 0);
    EXPECT_EQ(description, " Billettique");
    EXPECT_TRUE(LigneFichierSIM(3, liste, nom, genre, description));
    EXPECT_EQ(genre, 1);
    EXPECT_EQ(description, "");
    EXPECT_TRUE(LigneFichierSIM(4, liste, nom, genre, description));
    EXPECT_EQ(nom, "#2010");
    EXPECT_EQ(genre, 3);
    EXPECT_EQ(description, "Événements;suite");
    for (int n : {1, 5, 6}) {
        EXPECT_TRUE(LigneFichierSIM(n, liste, nom, genre, description)) << n;
        EXPECT_EQ(genre, 4) << n;
        EXPECT_EQ(nom + description, "") << n;
    }
    EXPECT_FALSE(LigneFichierSIM(0, liste, nom, genre, description));
    EXPECT_FALSE(LigneFichierSIM(7, liste, nom, genre, description));
}

// In mode 0 the numeric code is compared as a number, so "56" and "056" both find Belgique. A line
// with fewer than four fields is ignored.
TEST_F(References, PaysEtReseauxMobiles) {
    Langue(FICHIER_ISO3166,
           "* numérique;nom;alpha-2;alpha-3;\n"
           "999;Trop peu de champs;XX\n"
           "056;Belgique;BE;BEL;\n"
           "250;France;FR;FRA;\n"
           "826;Royaume-Uni;GB;GBR;\n"
           "831;Guernesey;gg;GGY;\n");
    EXPECT_EQ(PaysISO3166(0, "250"), "France");
    // EMV gives the number in decimal, Calypso in three digits: both name the country.
    EXPECT_EQ(PaysISO3166(0, "56"), "Belgique");
    EXPECT_EQ(PaysISO3166(0, "056"), "Belgique");
    EXPECT_EQ(PaysISO3166(0, "999"), "");
    // In mode 1 the two-letter codes run together and match in any case ("gg" in the file). Names
    // are joined in the order given. Unlike languages, an unknown code is skipped: "XXFR" still
    // gives France.
    EXPECT_EQ(PaysISO3166(1, "GGGB"), "Royaume-Uni, Guernesey");
    EXPECT_EQ(PaysISO3166(1, "fr"), "France");
    EXPECT_EQ(PaysISO3166(1, "XXFR"), "France");
    EXPECT_EQ(PaysISO3166(1, "XX"), "");

    // The MCC file lists two-letter codes, which are named through the ISO 3166 file. 901 gives
    // message 1013 even though the file lists it. Among operator lines, the first match wins, "01"
    // matches MNC 1, and a line without a name gives "".
    Programme(FICHIER_GSM_PAYS, "* MCC\n208 ; FR\n234;GBGG\n901;FR\n");
    Programme(FICHIER_GSM_OPERATEURS, "* opérateurs\n208;01;Orange\n208;1;Doublon\n208;10\n");
    EXPECT_EQ(PaysGSM(208), "France");
    EXPECT_EQ(PaysGSM(234), "Royaume-Uni, Guernesey");
    EXPECT_EQ(PaysGSM(901), Message(1013));
    EXPECT_EQ(PaysGSM(310), "");
    EXPECT_EQ(OperateurGSM(208, 1), "Orange");
    EXPECT_EQ(OperateurGSM(208, 10), "");
    EXPECT_EQ(OperateurGSM(209, 1), "");
}

// Codes are compared as numbers, so "0978" finds 978. A non-numeric code, in the file or asked
// for, finds nothing. The name is the fourth field onward, later ';' included.
TEST_F(References, Monnaies) {
    Langue(FICHIER_ISO4217,
           "* numérique;alpha;;nom\n"
           "abc;XXX;;Pas un nombre\n"
           "978;EUR;2;Euro\n"
           "250;FRF;;Franc français;ancien\n");
    EXPECT_EQ(MonnaieISO4217("978"), "Euro");
    EXPECT_EQ(MonnaieISO4217("0978"), "Euro");
    EXPECT_EQ(MonnaieISO4217("250"), "Franc français;ancien");
    EXPECT_EQ(MonnaieISO4217("999"), Message(507));
    EXPECT_EQ(MonnaieISO4217("97a"), Message(507));
}

// Each DIGITn section lists digit;text, and FIN closes a section, so "4;Trop tard" is never used.
// Blank and '*' lines inside a section are skipped. Each digit gives one line; an unknown digit
// gives message 624 followed by the digit in parentheses.
TEST_F(References, CodeService) {
    Langue(FICHIER_ISO7813,
           "* chiffres du code service\n"
           "DIGIT1\n"
           "1;International\n"
           "2;International, puce\n"
           "DIGIT2\n"
           "0;Normale\n"
           "FIN\n"
           "4;Trop tard\n"
           "DIGIT3\n"
           "\n"
           "* commentaire dans la section\n"
           "1;Sans restriction\n");
    Lignes l;
    CodeServiceISO7813(2, 0, 1, l);
    EXPECT_EQ(l, (Lignes{"International, puce", "Normale", "Sans restriction"}));
    l.clear();
    CodeServiceISO7813(8, 4, 1, l);
    EXPECT_EQ(l, (Lignes{Message(624) + " (8)", Message(624) + " (4)", "Sans restriction"}));
}

// Fields are comma-separated. A "BASE = low, high, name" line opens a section whose name is the
// default for numbers in its range. An entry counts only within a section whose range holds the
// number: 30003, listed under the 400000-499999 section, gets the first section's default. A
// section without a name, or a number in no range, gives "".
TEST_F(References, BanquesParSection) {
    Utilisateur(FICHIER_BANQUES,
                "* banques\n"
                "BASE = 10000, 99999,Banque française\n"
                "30004,BNP Paribas\n"
                "BASE = 400000, 499999,Visa\n"
                "30003,Hors de la plage\n"
                "497010,Banque X\n"
                "BASE = 510000, 559999\n"
                "512345,Banque Y\n");
    EXPECT_EQ(NomBanque(30004), "BNP Paribas");
    EXPECT_EQ(NomBanque(30005), "Banque française");
    EXPECT_EQ(NomBanque(30003), "Banque française");
    EXPECT_EQ(NomBanque(497010), "Banque X");
    EXPECT_EQ(NomBanque(450000), "Visa");
    EXPECT_EQ(NomBanque(512345), "Banque Y");
    EXPECT_EQ(NomBanque(520000), "");
    EXPECT_EQ(NomBanque(5), "");
}

// Codes are hex, trimmed and matched in any case. A present but empty name gives "", not message
// 465.
TEST_F(References, CodesCalypsoEtStationsDeMetro) {
    Utilisateur(FICHIER_CALYPSO_COMPOSANT, "* composants\n 0a ; Composant A \n1F;\n");
    EXPECT_EQ(CodeCalypso(FICHIER_CALYPSO_COMPOSANT, 0x0A), "Composant A");
    EXPECT_EQ(CodeCalypso(FICHIER_CALYPSO_COMPOSANT, 0x1F), "");
    EXPECT_EQ(CodeCalypso(FICHIER_CALYPSO_COMPOSANT, 0x99), Message(465));

    // The fields are sector;station;sector name;station name;. The sector name comes from any line
    // of the sector. The station name needs its closing ';', so (2,3) gets only "Rennes". The
    // non-numeric sector "x" is matched by sector 0.
    Utilisateur("Metro.txt",
                "* secteur;station;ligne;station;\n"
                "1;0;Cité\n"
                "1;4;Cité;Odéon;\n"
                "2;3;Rennes;Saint-Placide\n"
                "x;0;Sans numéro;Zéro;\n");
    std::string station, ligne;
    StationMetro("Metro.txt", 1, 4, station, ligne);
    EXPECT_EQ(station, "Odéon");
    EXPECT_EQ(ligne, "Cité");
    StationMetro("Metro.txt", 1, 9, station, ligne);
    EXPECT_EQ(station, "");
    EXPECT_EQ(ligne, "Cité");
    StationMetro("Metro.txt", 2, 3, station, ligne);
    EXPECT_EQ(station, "");
    EXPECT_EQ(ligne, "Rennes");
    StationMetro("Metro.txt", 0, 0, station, ligne);
    EXPECT_EQ(station, "Zéro");
    EXPECT_EQ(ligne, "Sans numéro");
}

// The files shipped with the program, read as the lookups read them.
class ReferencesLivrees : public ::testing::Test {
  protected:
    // Uses the build's own files. The language is set by each test, and since the folders are
    // never switched, no temporary folder is involved.
    void SetUp() override {
        *ConfigurationModifiable() = CONFIGURATION{};
        DefinitDossierProgramme(DossierProgrammeBuild());
        OuvrirCatalogueGeneral(DossierProgramme(), Configuration().LANGUE);
    }
    void TearDown() override {
        FermerCatalogueGeneral();
        *ConfigurationModifiable() = CONFIGURATION{};
        // Undoes the user folder that StationsDuMetro points at the build.
        DefinitDossierUtilisateur("");
    }
    HoteEnregistreur hote_;
};

// Checks that each shipped EMV dictionary is strictly increasing by tag, since the lookup stops at
// the first larger tag. It also checks that every tag can be found with a name and a format, and
// that each file has more than 100 entries. The tag is parsed as hex up to the first ';'.
TEST_F(ReferencesLivrees, DictionnaireEMVTrieDansChaqueLangue) {
    for (const char* langue : {"FR", "EN"}) {
        ConfigurationModifiable()->LANGUE = langue;
        Lignes lignes;
        ASSERT_TRUE(LitFichierTexte(DossierReferencesLangue() + FICHIER_EMV, lignes)) << langue;
        unsigned precedent = 0;
        int nombre = 0;
        for (const std::string& l : lignes) {
            if (l.empty() || l[0] == '*') continue;
            unsigned tag = std::stoul(l.substr(0, l.find(';')), nullptr, 16);
            EXPECT_GT(tag, precedent) << langue << " " << l;
            precedent = tag;
            std::string nom, format;
            EXPECT_TRUE(TagEMV(static_cast<MOT16>(tag), nom, format)) << langue << " " << l;
            EXPECT_FALSE(nom.empty()) << l;
            EXPECT_FALSE(format.empty()) << l;
            ++nombre;
        }
        EXPECT_GT(nombre, 100) << langue;
    }
}

// Changing LANGUE without reopening anything switches the folder the lookups read, as the English
// answers after the switch show.
TEST_F(ReferencesLivrees, ConsultationsCourantes) {
    ConfigurationModifiable()->LANGUE = "FR";
    EXPECT_EQ(PaysGSM(208), "France");
    EXPECT_EQ(OperateurGSM(208, 1), "Orange");
    EXPECT_EQ(PaysISO3166(0, "56"), "Belgique");
    EXPECT_EQ(LangueISO639("FREN"), "français, anglais");
    EXPECT_EQ(MonnaieISO4217("978"), "Euro");
    std::string f, a;
    EXPECT_TRUE(NomAID("A0000000421010", f, a));
    EXPECT_EQ(a, "CB (Cartes Bancaires)");
    EXPECT_TRUE(NomFichierSIM(0x6F07, f));
    Lignes service;
    CodeServiceISO7813(2, 0, 1, service);
    EXPECT_EQ(service.size(), 3u);
    EXPECT_EQ(service[2], "Sans restriction");
    EXPECT_EQ(NomCBMI(0x1100), "ETWS : alerte séisme");
    ConfigurationModifiable()->LANGUE = "EN";
    EXPECT_EQ(PaysGSM(234), "United Kingdom, Guernsey, Jersey, Isle of Man");
    EXPECT_EQ(LangueISO639("DE"), "German");
    EXPECT_EQ(MonnaieISO4217("250"), "French Franc (withdrawn in 2002)");
}

// The metro file is a per-user file: read it where start-up seeds it from.
TEST_F(ReferencesLivrees, StationsDuMetro) {
    // The metro file is read from the user folder, here the build folder, under the name given by
    // the configuration.
    DefinitDossierUtilisateur(DossierProgrammeBuild());
    struct Cas {
        std::uint32_t secteur, station;
        const char* nomStation;
        const char* nomSecteur;
    } cas[] = {
        {1, 8, "Châtelet", "Cité"},
        {18, 0, "", "Étoile"},          // sector known, station not listed
        {31, 14, "La Fourche", "Pigalle"},  // last line of the file
        {99, 1, "", ""},                // unknown sector
    };
    for (const Cas& c : cas) {
        std::string station, secteur;
        StationMetro(Configuration().E_Metro_Nom, c.secteur, c.station, station, secteur);
        EXPECT_EQ(station, c.nomStation) << c.secteur << "/" << c.station;
        EXPECT_EQ(secteur, c.nomSecteur) << c.secteur << "/" << c.station;
    }
}

}  // namespace
