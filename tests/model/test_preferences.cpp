// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "model/catalogue.h"
#include "model/champs.h"
#include "model/configuration.h"
#include "model/preferences.h"
#include "support/fixtures.h"

namespace fs = std::filesystem;

namespace {

// Accepts decimal, or hexadecimal after '#', with spaces around the number and after '#'. Empty
// text, a lone '#', stray letters, inner spaces, a sign, and values beyond 32 bits are refused.
TEST(ChampsNumeriques, Lecture) {
    struct {
        const char* texte;
        bool lu;
        std::uint32_t valeur;
    } const cas[] = {
        {"0", true, 0},           {" 999 ", true, 999},     {"#FFFE", true, 0xFFFE},
        {"#ffff", true, 0xFFFF},  {"# 1F", true, 0x1F},     {"4294967295", true, 0xFFFFFFFF},
        {"", false, 0},           {"   ", false, 0},        {"#", false, 0},
        {"12a", false, 0},        {"abc", false, 0},        {"1 2", false, 0},
        {"-1", false, 0},         {"4294967296", false, 0}, {"99999999999", false, 0},
        {"#123456789", false, 0},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.texte);
        // The sentinel 77 shows that a refusal leaves the output untouched.
        std::uint32_t v = 77;
        EXPECT_EQ(LitNombreChamp(c.texte, v), c.lu);
        EXPECT_EQ(v, c.lu ? c.valeur : 77u);
    }
    std::uint32_t v = 0;
    // The overload adds an upper bound: #FFFF at the bound is accepted, and #10000, one above it,
    // is refused.
    EXPECT_TRUE(LitNombreChamp("#FFFF", 0xFFFF, v));
    EXPECT_FALSE(LitNombreChamp("#10000", 0xFFFF, v));
}

class Preferences : public ::testing::Test {
  protected:
    // A fake program folder with locale entries: upper-case FR and EN, lower-case de, readme, and
    // XY, which is a file.
    void SetUp() override {
        fs::create_directories(prog_.Chemin() + "/locale/FR");
        fs::create_directories(prog_.Chemin() + "/locale/EN");
        fs::create_directories(prog_.Chemin() + "/locale/de");
        fs::create_directories(prog_.Chemin() + "/locale/readme");
        prog_.Ecrit("locale/XY", "a file, not a folder");
        actuelle_.LANGUE = "FR";
        actuelle_.REPERTOIRE = prog_.Chemin();
        actuelle_.CB_verbeux = true;
        champs_ = ChampsPreferences(actuelle_);
    }
    std::string Programme() const { return prog_.Chemin() + "/"; }
    // Checks champs_ against the current record and the fake program folder, and fills nouvelle_.
    // Returns 0 or a status, and can name the refused field.
    std::int32_t Valide(std::string* champ = nullptr) {
        return ValidePreferences(champs_, actuelle_, Programme(), nouvelle_, champ);
    }
    DossierTemporaire prog_;
    CONFIGURATION actuelle_;
    CONFIGURATION nouvelle_;
    CHAMPS_PREFERENCES champs_;
};

// SIM bounds are shown as '#' plus four hex digits and EMV bounds in decimal. The unknown
// AFFICHAGE 7 shows as 0, and the language as its bare code.
TEST_F(Preferences, ChampsDuRecord) {
    actuelle_.SIM_DEBUT = 0x0001;
    actuelle_.SIM_FIN = 0xABCD;
    actuelle_.EMV_FIN = 500;
    actuelle_.AFFICHAGE = 7;  // unknown: shown as decoded
    const CHAMPS_PREFERENCES c = ChampsPreferences(actuelle_);
    EXPECT_EQ(c.E_deb, "#0001");
    EXPECT_EQ(c.E_Fin, "#ABCD");
    EXPECT_EQ(c.E_debEMV, "0");
    EXPECT_EQ(c.E_FinEMV, "500");
    EXPECT_EQ(c.AFFICHAGE, 0);
    EXPECT_EQ(c.Choix_Langue, "FR");
}

// Inverted bounds are swapped, and EMV bounds are capped at 999. "2000" and "#10" become 16 to
// 999. A SIM bound of 70000 exceeds 16 bits and is refused, naming the first bad field.
TEST_F(Preferences, Plages) {
    struct {
        const char* nom;
        int simMode;
        const char *deb, *fin;
        int emvMode;
        const char *debEMV, *finEMV;
        std::int32_t status;
        MOT16 simDebut, simFin, emvDebut, emvFin;
        const char* champ;
    } const cas[] = {
        {"SIM inversée", 2, "#FFFE", "#0001", 0, "", "", 0, 0x0001, 0xFFFE, 0, 999, ""},
        {"EMV réduite à 999", 0, "", "", 2, "0", "1500", 0, 0x0000, 0xFFFF, 0, 999, ""},
        {"EMV inversée et réduite", 0, "", "", 2, "2000", "#10", 0, 0, 0xFFFF, 16, 999, ""},
        {"SIM vide", 2, "", "#0010", 0, "", "", ST_PLAGE_INCORRECTE, 0, 0, 0, 0, "E_deb"},
        {"SIM en lettres", 2, "#0001", "abc", 0, "", "", ST_PLAGE_INCORRECTE, 0, 0, 0, 0, "E_Fin"},
        {"SIM au-delà de 16 bits", 2, "70000", "1", 0, "", "", ST_PLAGE_INCORRECTE, 0, 0, 0, 0,
         "E_deb"},
        {"EMV vide", 0, "", "", 2, "1", " ", ST_PLAGE_INCORRECTE, 0, 0, 0, 0, "E_FinEMV"},
        // Ranges of a search not chosen are not read and keep their values.
        {"plages non choisies", 1, "", "x", 1, "", "", 0, 0x0000, 0xFFFF, 0, 999, ""},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        champs_ = ChampsPreferences(actuelle_);
        champs_.SIM_NOMMAGE = c.simMode;
        champs_.E_deb = c.deb;
        champs_.E_Fin = c.fin;
        champs_.EMV_RECHERCHE = c.emvMode;
        champs_.E_debEMV = c.debEMV;
        champs_.E_FinEMV = c.finEMV;
        // Opposite sentinels. The form says false and nouvelle_ starts true, so a true after a
        // refusal proves that nothing was copied.
        champs_.CB_legende = false;
        nouvelle_ = CONFIGURATION{};
        nouvelle_.CB_legende = true;
        std::string champ;
        EXPECT_EQ(Valide(&champ), c.status);
        EXPECT_EQ(champ, c.champ);
        if (c.status != 0) {
            // Nothing taken, not even the fields read before the refused one.
            EXPECT_TRUE(nouvelle_.CB_legende);
            continue;
        }
        EXPECT_FALSE(nouvelle_.CB_legende);
        EXPECT_EQ(nouvelle_.SIM_NOMMAGE, c.simMode);
        EXPECT_EQ(nouvelle_.SIM_DEBUT, c.simDebut);
        EXPECT_EQ(nouvelle_.SIM_FIN, c.simFin);
        EXPECT_EQ(nouvelle_.EMV_DEBUT, c.emvDebut);
        EXPECT_EQ(nouvelle_.EMV_FIN, c.emvFin);
    }
}

// With tracing off, the verbose box is not read and the current true is kept. With tracing on, the
// box's false is taken.
TEST_F(Preferences, VerbeuxSeulementAvecLaTrace) {
    champs_.CB_Trace = false;
    champs_.CB_verbeux = false;
    ASSERT_EQ(Valide(), 0);
    EXPECT_TRUE(nouvelle_.CB_verbeux);
    champs_.CB_Trace = true;
    ASSERT_EQ(Valide(), 0);
    EXPECT_FALSE(nouvelle_.CB_verbeux);
    EXPECT_TRUE(nouvelle_.CB_Trace);
}

// Each radio index is stored as the same byte value, 0 to 2.
TEST_F(Preferences, BoutonsRadio) {
    struct {
        int affichage, sim, emv;
        OCTET a, s, e;
    } const cas[] = {{0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}, {2, 0, 0, 2, 0, 0}};
    for (const auto& c : cas) {
        champs_.AFFICHAGE = c.affichage;
        champs_.SIM_NOMMAGE = c.sim;
        champs_.EMV_RECHERCHE = c.emv;
        ASSERT_EQ(Valide(), 0);
        EXPECT_EQ(nouvelle_.AFFICHAGE, c.a);
        EXPECT_EQ(nouvelle_.SIM_NOMMAGE, c.s);
        EXPECT_EQ(nouvelle_.EMV_RECHERCHE, c.e);
    }
}

TEST_F(Preferences, ListeDesLangues) {
    // One entry per folder named by an upper-case code, where the catalogues are looked for
    // ("de" is not one); files and other names are not languages. The configured code is
    // there even without its folder.
    fs::create_directories(prog_.Chemin() + "/locale/PT");
    // Entries are a lower-case code, a dash and a name. "IT" is listed only because it is the
    // configured code.
    const std::vector<std::string> l = ListeLangues(Programme(), "IT");
    const std::vector<std::string> attendue = {"en-English", "fr-Français", "it-Italien",
                                               "pt-Portugais"};
    EXPECT_EQ(l, attendue);
    // The lookup ignores case: "FR" finds "fr-Français". A code with no entry gives -1.
    EXPECT_EQ(IndexLangue(l, "FR"), 1);
    EXPECT_EQ(IndexLangue(l, "en"), 0);
    EXPECT_EQ(IndexLangue(l, "DE"), -1);
    EXPECT_EQ(CodeLangue("en-English"), "EN");
    // A missing locale folder gives an empty list, and the empty configured code adds nothing.
    EXPECT_EQ(ListeLangues(Programme() + "absent/", "").size(), 0u);
}

TEST_F(Preferences, Langue) {
    champs_.Choix_Langue = "en-English";
    ASSERT_EQ(Valide(), 0);
    // The stored code is the entry's prefix in upper case.
    EXPECT_EQ(nouvelle_.LANGUE, "EN");
    // The folder must be there, named as the code.
    champs_.Choix_Langue = "it-Italien";
    std::string champ;
    EXPECT_EQ(Valide(&champ), ST_LANGUE_ABSENTE);
    EXPECT_EQ(champ, "Choix_Langue");
    // The same language needs no folder.
    actuelle_.LANGUE = "IT";
    EXPECT_EQ(Valide(), 0);
    EXPECT_EQ(nouvelle_.LANGUE, "IT");
}

TEST_F(Preferences, DossierDeTravail) {
    champs_.Repertoire = prog_.Chemin();
    EXPECT_FALSE(DossierTravailAbsent(champs_));
    champs_.Repertoire = prog_.Chemin() + "/absent";
    EXPECT_TRUE(DossierTravailAbsent(champs_));
    champs_.Repertoire = "";
    EXPECT_TRUE(DossierTravailAbsent(champs_));
    // Taken all the same: the start-up falls back on the per-user folder.
    champs_.Repertoire = prog_.Chemin() + "/absent";
    ASSERT_EQ(Valide(), 0);
    EXPECT_EQ(nouvelle_.REPERTOIRE, prog_.Chemin() + "/absent");
}

// Applied to the record of the run: stored under the lock, the catalogue reopened, the file
// written at once.
class PreferencesAppliquees : public ::testing::Test {
  protected:
    // The user folder is a temporary one, so the configuration file lands there. The catalogue
    // opens in French so that message texts can be compared.
    void SetUp() override {
        DefinitDossierUtilisateur(utilisateur_.Chemin() + "/");
        DefinitDossierProgramme(DossierProgrammeBuild());
        *ConfigurationModifiable() = CONFIGURATION{};
        ConfigurationModifiable()->LANGUE = "FR";
        ConfigurationModifiable()->REPERTOIRE = utilisateur_.Chemin();
        OuvrirCatalogueGeneral(DossierProgramme(), "FR");
    }
    void TearDown() override {
        FermerCatalogueGeneral();
        DefinitDossierUtilisateur("");
    }
    std::string Fichier() const { return utilisateur_.Fichier(FICHIER_CONFIGURATION); }
    DossierTemporaire utilisateur_;
};

// An empty EMV start is refused. The record keeps every value, even the legend and the language
// read before it, no file is written, and the catalogue stays French.
TEST_F(PreferencesAppliquees, PlageVideNeStockeRien) {
    CHAMPS_PREFERENCES c = ChampsPreferences(Configuration());
    c.CB_legende = false;
    c.Choix_Langue = "en-English";
    c.EMV_RECHERCHE = 2;
    c.E_debEMV = "";
    const RESULTAT_PREFERENCES r = AppliquePreferences(c);
    EXPECT_EQ(r.STATUS, ST_PLAGE_INCORRECTE);
    EXPECT_EQ(r.CHAMP, "E_debEMV");
    EXPECT_TRUE(Configuration().CB_legende);
    EXPECT_EQ(Configuration().LANGUE, "FR");
    EXPECT_EQ(Configuration().EMV_RECHERCHE, 0);
    EXPECT_FALSE(fs::exists(Fichier()));
    EXPECT_EQ(Message(301), "Pas de macro en cours");
}

// On success the record is updated, the catalogue reopens in the new language, and a file of
// TAILLE_CONFIGURATION bytes is written.
TEST_F(PreferencesAppliquees, ChangementDeLangueEtSauvegarde) {
    CHAMPS_PREFERENCES c = ChampsPreferences(Configuration());
    c.CB_legende = false;
    c.Choix_Langue = "en-English";
    c.SIM_NOMMAGE = 2;
    c.E_deb = "#FFFE";
    c.E_Fin = "#0001";
    const RESULTAT_PREFERENCES r = AppliquePreferences(c);
    ASSERT_EQ(r.STATUS, 0);
    EXPECT_TRUE(r.LANGUE_CHANGEE);
    EXPECT_TRUE(r.ECRITE);
    EXPECT_EQ(Configuration().LANGUE, "EN");
    EXPECT_FALSE(Configuration().CB_legende);
    // The catalogue speaks the new language at once.
    EXPECT_EQ(Message(301), "No macro running");
    // And the file holds the new record.
    const std::vector<unsigned char> o = LitOctets(Fichier());
    // The size is checked first, so the copy into the fixed image below cannot overrun it.
    ASSERT_EQ(o.size(), TAILLE_CONFIGURATION);
    std::array<OCTET, TAILLE_CONFIGURATION> image{};
    std::copy(o.begin(), o.end(), image.begin());
    const CONFIGURATION lu = LitImageConfiguration(image);
    EXPECT_EQ(lu.LANGUE, "EN");
    EXPECT_FALSE(lu.CB_legende);
    EXPECT_EQ(lu.SIM_NOMMAGE, 2);
    EXPECT_EQ(lu.SIM_DEBUT, 0x0001);
    // The SIM range entered inverted was stored swapped.
    EXPECT_EQ(lu.SIM_FIN, 0xFFFE);

    // The same language again: nothing to reopen.
    const RESULTAT_PREFERENCES r2 = AppliquePreferences(ChampsPreferences(Configuration()));
    EXPECT_EQ(r2.STATUS, 0);
    EXPECT_FALSE(r2.LANGUE_CHANGEE);
}

}  // namespace
