// SPDX-License-Identifier: GPL-3.0-or-later
// RSA key sets: option checks, generation with each option, the .RSA file and the key test.
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "crypto/rsa.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "model/texte.h"
#include "ssl.h"
#include "support/fixtures.h"
#include "support/hote_enregistreur.h"

namespace {

// Runs once per suite: sets the program folder to the build tree, the language to FR, and opens
// the general catalogue so that Message(n) returns texts. The folder must be set before the
// catalogue is opened from it.
class Rsa : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        DefinitDossierProgramme(DossierProgrammeBuild());
        ConfigurationModifiable()->LANGUE = "FR";
        OuvrirCatalogueGeneral(DossierProgramme(), Configuration().LANGUE);
    }
};

// A host that also answers questions and records the progress box.
class HoteRsa : public HoteEnregistreur {
  public:
    // The same answer is given to every Question call, and questions counts how many were asked.
    bool reponse = true;
    int questions = 0;
    // An empty function means never abort, because ProgressionAbandon tests it before calling.
    std::function<bool()> abandon;
    std::vector<std::string> textes;
    std::string titre;
    int fins = 0;

    bool Question(const std::string&) override {
        ++questions;
        return reponse;
    }
    // Only the latest progress title is kept; every progress text is appended, and fins counts box
    // closings.
    void ProgressionDebut(const std::string& t, int) override { titre = t; }
    void ProgressionTexte(const std::string& t) override { textes.push_back(t); }
    bool ProgressionAbandon() override { return abandon && abandon(); }
    void ProgressionFin() override { ++fins; }
};

// Matches whole lines exactly, not substrings.
bool Contient(const std::vector<std::string>& lignes, const std::string& texte) {
    return std::find(lignes.begin(), lignes.end(), texte) != lignes.end();
}

// 512-bit keys with 5 rounds per test keep generation fast; both are the lowest values the
// validation table accepts.
OPTIONS_RSA Options512() {
    OPTIONS_RSA o;
    o.TailledeCles = 512;
    o.IterSolovayStrassen = o.IterLehman = o.IterRabinMiller = 5;
    return o;
}

// Each case edits the default options and gives the expected code. For code 0, the case also gives
// whether a short-key confirmation is requested.
TEST_F(Rsa, ValidationDesOptions) {
    struct Cas {
        const char* nom;
        std::function<void(OPTIONS_RSA&)> change;
        std::int32_t attendu;
        bool confirmer;
    };
    const Cas table[] = {
        {"defaults", [](OPTIONS_RSA&) {}, 0, false},
        {"511 bits", [](OPTIONS_RSA& o) { o.TailledeCles = 511; }, 757, false},
        {"4097 bits", [](OPTIONS_RSA& o) { o.TailledeCles = 4097; }, 757, false},
        {"512 bits", [](OPTIONS_RSA& o) { o.TailledeCles = 512; }, 0, true},
        {"2047 bits", [](OPTIONS_RSA& o) { o.TailledeCles = 2047; }, 0, true},
        {"4096 bits", [](OPTIONS_RSA& o) { o.TailledeCles = 4096; }, 0, false},
        {"4 rounds", [](OPTIONS_RSA& o) { o.IterLehman = 4; }, 756, false},
        {"101 rounds", [](OPTIONS_RSA& o) { o.IterRabinMiller = 101; }, 756, false},
        {"no test", [](OPTIONS_RSA& o) { o.SolovayStrassen = o.Lehman = o.RabinMiller = false; },
         756, false},
        {"min 1", [](OPTIONS_RSA& o) { o.ExpoMin = 1; }, 769, false},
        {"min above quarter",
         [](OPTIONS_RSA& o) {
             // 513 is above a quarter of the default 2048-bit key size (512), so the lower
             // exponent bound is refused even though the upper bound is consistent.
             o.ExpoMin = 513;
             o.ExpoMax = 600;
         },
         769, false},
        {"max below min",
         [](OPTIONS_RSA& o) {
             o.ExpoMin = 40;
             o.ExpoMax = 39;
         },
         770, false},
        {"max above quarter", [](OPTIONS_RSA& o) { o.ExpoMax = 513; }, 770, false},
        {"min 2", [](OPTIONS_RSA& o) { o.ExpoMin = 2; }, 771, false},
        {"max at quarter", [](OPTIONS_RSA& o) { o.ExpoMax = 512; }, 771, false},
        {"min equals max", [](OPTIONS_RSA& o) { o.ExpoMin = o.ExpoMax = 20; }, 0, false},
        {"bounds unchecked",
         [](OPTIONS_RSA& o) {
             // With Taille off, the exponent bounds are not checked, so ExpoMin = 0 passes.
             o.Taille = false;
             o.ExpoMin = 0;
         },
         0, false},
        {"even exponent",
         [](OPTIONS_RSA& o) {
             o.ExpoImpose = true;
             // A leading # reads as hexadecimal, as the stored "#10001" → "65537" shows; #10000 is
             // even, so it is refused with 758, like 0, 1 and a malformed number.
             o.ValeurExpo = "#10000";
         },
         758, false},
        {"zero exponent",
         [](OPTIONS_RSA& o) {
             o.ExpoImpose = true;
             o.ValeurExpo = "0";
         },
         758, false},
        {"exponent 1",
         [](OPTIONS_RSA& o) {
             o.ExpoImpose = true;
             o.ValeurExpo = "1";
         },
         758, false},
        {"not a number",
         [](OPTIONS_RSA& o) {
             o.ExpoImpose = true;
             o.ValeurExpo = "6553x";
         },
         758, false},
        {"imposed 65537",
         [](OPTIONS_RSA& o) {
             o.ExpoImpose = true;
             o.ValeurExpo = "#10001";
             // An imposed exponent makes the bounds irrelevant: ExpoMin = 0 passes here although
             // it fails when the exponent is computed.
             o.ExpoMin = 0;
         },
         0, false},
        {"imposed 3",
         [](OPTIONS_RSA& o) {
             o.ExpoImpose = true;
             o.ValeurExpo = "3";
         },
         0, false},
    };
    for (const auto& c : table) {
        OPTIONS_RSA o;
        c.change(o);
        // Starts from the opposite of the expected flag, so a pass proves ValiderOptions actually
        // wrote it.
        bool confirmer = !c.confirmer;
        EXPECT_EQ(ValiderOptions(o, &confirmer), c.attendu) << c.nom;
        if (c.attendu == 0) {
            EXPECT_EQ(confirmer, c.confirmer) << c.nom;
        }
    }
}

TEST_F(Rsa, LesOptionsSontGardeesDansLaConfiguration) {
    CONFIGURATION c;
    // A blank configuration record must give 2048 bits, no imposed exponent, and the same
    // condition flags as a default OPTIONS_RSA.
    OPTIONS_RSA d = OptionsDepuisConfiguration(c);
    OPTIONS_RSA defaut;
    // The record's defaults are the dialog's "Défaut" values.
    EXPECT_EQ(d.TailledeCles, 2048);
    EXPECT_FALSE(d.ExpoImpose);
    EXPECT_EQ(d.Taille, defaut.Taille);
    EXPECT_EQ(d.Condition2, defaut.Condition2);
    EXPECT_EQ(d.Condition3, defaut.Condition3);
    EXPECT_EQ(d.GrandsFacteurs, defaut.GrandsFacteurs);
    EXPECT_EQ(d.Diff100bits, defaut.Diff100bits);
    EXPECT_EQ(d.Condition4, defaut.Condition4);
    OPTIONS_RSA o = Options512();
    o.ExpoImpose = true;
    o.ValeurExpo = "#10001";
    o.Taille = false;
    o.Condition3 = o.Condition4 = true;
    o.Condition2 = o.GrandsFacteurs = o.Diff100bits = false;
    o.Lehman = false;
    OptionsVersConfiguration(o, c);
    // The imposed exponent is written to the configuration in decimal, so "#10001" is stored as
    // "65537" and read back in that form.
    EXPECT_EQ(c.RSA_EXPOSANT, "65537");
    OPTIONS_RSA r = OptionsDepuisConfiguration(c);
    EXPECT_EQ(r.TailledeCles, 512);
    EXPECT_TRUE(r.ExpoImpose);
    EXPECT_EQ(r.ValeurExpo, "65537");
    EXPECT_FALSE(r.Taille);
    EXPECT_TRUE(r.Condition3 && r.Condition4);
    EXPECT_FALSE(r.Condition2 || r.GrandsFacteurs || r.Diff100bits || r.Lehman);
    EXPECT_EQ(r.IterRabinMiller, 5);
}

// Checks a generated key set with OpenSSL and the options it was made with.
void VerifieJeu(const TGB_RSA& rsa, const OPTIONS_RSA& o) {
    // Checks the size of n, p·q = n and the primality of p and q, then checks that e·d ≡ 1 modulo
    // (p−1)(q−1), or modulo lambda when the exponent was imposed.
    BN_CTX* ctx = BN_CTX_new();
    BN p = VersBN(rsa.p), q = VersBN(rsa.q), n = VersBN(rsa.n), e = VersBN(rsa.e),
       d = VersBN(rsa.d);
    BN t = NouveauBN(), u = NouveauBN(), phi = NouveauBN(), g = NouveauBN();
    EXPECT_EQ(BN_num_bits(n.get()), o.TailledeCles);
    BN_mul(t.get(), p.get(), q.get(), ctx);
    EXPECT_EQ(BN_cmp(t.get(), n.get()), 0);
    EXPECT_EQ(BN_check_prime(p.get(), ctx, nullptr), 1);
    EXPECT_EQ(BN_check_prime(q.get(), ctx, nullptr), 1);
    BN p1 = NouveauBN(), q1 = NouveauBN();
    BN_sub(p1.get(), p.get(), BN_value_one());
    BN_sub(q1.get(), q.get(), BN_value_one());
    BN_mul(phi.get(), p1.get(), q1.get(), ctx);
    if (o.ExpoImpose) {  // d inverts e modulo lambda
        // Dividing (p−1)(q−1) by gcd(p−1, q−1) gives lambda; d only needs to invert e modulo this
        // smaller value.
        BN_gcd(g.get(), p1.get(), q1.get(), ctx);
        BN_div(phi.get(), nullptr, phi.get(), g.get(), ctx);
        TCALCUL attendu;
        LitNombre(o.ValeurExpo, attendu);
        EXPECT_TRUE(Egal(rsa.e, attendu));
    } else if (o.Taille) {
        EXPECT_GE(BN_num_bits(e.get()), o.ExpoMin);
        EXPECT_LE(BN_num_bits(e.get()), o.ExpoMax);
    } else {
        // With no bounds, a computed exponent must still have 16 to 32 bits.
        EXPECT_GE(BN_num_bits(e.get()), 16);
        EXPECT_LE(BN_num_bits(e.get()), 32);
    }
    EXPECT_TRUE(BN_is_odd(e.get()));
    BN_mod_mul(t.get(), e.get(), d.get(), phi.get(), ctx);
    EXPECT_TRUE(BN_is_one(t.get()));
    // p1 and q1 now hold (p−1)/2 and (q−1)/2. With Condition3 and no large-factor construction
    // both must be prime, and with Condition2 they must be coprime.
    BN_rshift1(p1.get(), p1.get());
    BN_rshift1(q1.get(), q1.get());
    if (o.Condition3 && !o.GrandsFacteurs) {
        EXPECT_EQ(BN_check_prime(p1.get(), ctx, nullptr), 1);
        EXPECT_EQ(BN_check_prime(q1.get(), ctx, nullptr), 1);
    }
    if (o.Condition2) {
        BN_gcd(g.get(), p1.get(), q1.get(), ctx);
        EXPECT_TRUE(BN_is_one(g.get()));
    }
    if (o.Diff100bits) {
        EXPECT_TRUE(Difference100Bits(rsa.p, rsa.q));
    }
    BN_CTX_free(ctx);
}

// For each option set, the test generates keys, verifies the numbers, writes the .RSA file, checks
// its mode and layout, reads it back and runs the key test. The temporary folder is shared, so
// each case overwrites the same file.
TEST_F(Rsa, GenerationAvecChaqueOptionPuisFichierEtTest) {
    struct Cas {
        const char* nom;
        std::function<void(OPTIONS_RSA&)> change;
    };
    const Cas table[] = {
        {"strong primes, computed exponent", [](OPTIONS_RSA&) {}},
        {"drawn primes", [](OPTIONS_RSA& o) { o.GrandsFacteurs = false; }},
        {"safe primes",
         [](OPTIONS_RSA& o) {
             o.GrandsFacteurs = false;
             o.Condition3 = true;
         }},
        {"imposed 65537, P and Q written",
         [](OPTIONS_RSA& o) {
             o.ExpoImpose = true;
             o.ValeurExpo = "#10001";
             o.Condition4 = true;
         }},
        {"imposed 3, drawn primes",
         [](OPTIONS_RSA& o) {
             o.ExpoImpose = true;
             o.ValeurExpo = "3";
             o.GrandsFacteurs = false;
         }},
        {"exponent without bounds",
         [](OPTIONS_RSA& o) {
             o.Taille = false;
             o.Condition4 = true;
         }},
        {"narrow exponent bounds",
         [](OPTIONS_RSA& o) {
             o.ExpoMin = 3;
             o.ExpoMax = 4;
             o.GrandsFacteurs = false;
         }},
        {"no conditions, one test",
         [](OPTIONS_RSA& o) {
             o.Condition2 = o.Diff100bits = o.GrandsFacteurs = false;
             o.SolovayStrassen = o.Lehman = false;
         }},
    };
    DossierTemporaire dossier;
    for (const auto& c : table) {
        SCOPED_TRACE(c.nom);
        HoteRsa hote;
        TGB_RSA rsa;
        rsa.Options = Options512();
        c.change(rsa.Options);
        ASSERT_EQ(ValiderOptions(rsa.Options), 0);
        ASSERT_EQ(rsa.Generer(), Sortie);
        EXPECT_EQ(rsa.GB_Etat, Sortie);
        VerifieJeu(rsa, rsa.Options);
        EXPECT_EQ(hote.titre, Message(822));
        EXPECT_EQ(hote.fins, 1);
        // Each of these progress texts must appear during generation, whatever the options.
        for (int m : {774, 776, 793, 794, 795}) EXPECT_TRUE(Contient(hote.textes, Message(m))) << m;

        const std::string chemin = dossier.Fichier("cles.RSA");
        ASSERT_EQ(rsa.EcrireFichier(chemin), 0);
        struct stat st {};
        ASSERT_EQ(::stat(chemin.c_str(), &st), 0);
        // The key file is readable and writable by its owner only.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // The folder must hold just the key file after writing, with no temporary copy left over.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dossier.Chemin()),
                                std::filesystem::directory_iterator()),
                  1)
            << "temporary file left behind";

        std::vector<std::string> lignes;
        ASSERT_TRUE(LitFichierTexte(chemin, lignes));
        ASSERT_GE(lignes.size(), 6u);
        EXPECT_EQ(lignes[0], "*-- " + Message(778));
        EXPECT_EQ(lignes[1], "");
        EXPECT_EQ(lignes[2], "KeyLength=512");
        EXPECT_EQ(lignes[3], "Expo     =#" + VersHex(rsa.e));
        EXPECT_EQ(lignes[4], "KPub     =#" + VersHex(rsa.n));
        EXPECT_EQ(lignes[5], "KPriv    =#" + VersHex(rsa.d));
        // "KPub     =#" is 11 characters, and a 512-bit n has its top bit set, so it takes exactly
        // 128 hex digits.
        EXPECT_EQ(lignes[4].size(), 11u + 128u);
        EXPECT_EQ(Contient(lignes, "*-- " + Message(773)), rsa.Options.ExpoImpose);
        EXPECT_EQ(Contient(lignes, "*-- " + Message(775)), !rsa.Options.ExpoImpose);
        EXPECT_EQ(Contient(lignes, "*-- " + Message(763)), rsa.Options.GrandsFacteurs);
        EXPECT_EQ(Contient(lignes, "*-- " + Message(767)), rsa.Options.Condition3);
        EXPECT_EQ(Contient(lignes, "*-- " + Message(766)), rsa.Options.Condition2);
        EXPECT_EQ(Contient(lignes, "*-- " + Message(764)), rsa.Options.Diff100bits);
        // The Solovay-Strassen line carries the round count, which is 5 here, or 0 when that test
        // is disabled.
        EXPECT_TRUE(Contient(
            lignes, "*-- " + Message(780) + " " + (rsa.Options.SolovayStrassen ? "5" : "0")));

        FICHIER_RSA f;
        ASSERT_EQ(LireFichierRSA(chemin, f), 0);
        EXPECT_TRUE(Egal(f.e, rsa.e) && Egal(f.n, rsa.n) && Egal(f.d, rsa.d));
        EXPECT_EQ(f.KeyLength, 512);
        // P and Q are written to the file only when Condition4 is set.
        EXPECT_EQ(f.aP && f.aQ, rsa.Options.Condition4);
        if (rsa.Options.Condition4) {
            EXPECT_TRUE(Egal(f.p, rsa.p) && Egal(f.q, rsa.q));
        }

        std::vector<std::string> L;
        TGB_RSA testeur;
        // A fresh object tests the file. The report starts with the path, reads the key size back
        // from the file, and ends with Message(818) just before its final line.
        ASSERT_EQ(testeur.GB_Tester(chemin, L), 0);
        EXPECT_EQ(L.front(), chemin);
        EXPECT_EQ(testeur.Options.TailledeCles, 512);
        EXPECT_TRUE(Contient(L, Message(791) + " 512"));
        EXPECT_TRUE(Contient(L, Message(821)));
        EXPECT_TRUE(Contient(L, Message(823)));
        EXPECT_EQ(Contient(L, Message(792)), rsa.Options.Condition4);
        EXPECT_EQ(Contient(L, Message(797)), rsa.Options.Condition4);
        EXPECT_EQ(Contient(L, Message(799)), rsa.Options.Condition4);
        EXPECT_EQ(L[L.size() - 2], Message(818));
        EXPECT_EQ(hote.titre, Message(826));
    }
}

TEST_F(Rsa, AbandonEnCoursDeGeneration) {
    HoteRsa hote;
    int appels = 0;
    // Abort is granted from the fourth check on. Generation then returns Etat_Abort with d, p and
    // q zeroed and the progress box closed exactly once.
    hote.abandon = [&] { return ++appels > 3; };
    TGB_RSA rsa;
    rsa.Options = Options512();
    EXPECT_EQ(rsa.Generer(), Etat_Abort);
    EXPECT_TRUE(EstZero(rsa.d) && EstZero(rsa.p) && EstZero(rsa.q));
    EXPECT_EQ(hote.fins, 1);
}

TEST_F(Rsa, ExposantImposeTropGrandEchoueSansBoucler) {
    HoteRsa hote;
    TGB_RSA rsa;
    rsa.Options = Options512();
    rsa.Options.GrandsFacteurs = false;
    rsa.Options.ExpoImpose = true;
    // An odd exponent larger than the 512-bit modulus passes validation, but generation must give
    // up with Etat_Pb instead of searching indefinitely.
    rsa.Options.ValeurExpo = "#1" + std::string(150, '0') + "1";  // 601 bits, above n
    ASSERT_EQ(ValiderOptions(rsa.Options), 0);
    EXPECT_EQ(rsa.Generer(), Etat_Pb);
    EXPECT_TRUE(EstZero(rsa.d));
}

TEST_F(Rsa, LaGraineSaisieEstLueEnMots) {
    TGB_RSA rsa;
    // Each entry contributes one byte, so 255 entries are not enough and the 256th is. The count
    // stops at 1020 bytes, enough to fill words 1 to 255.
    for (int i = 0; i < 255; ++i) rsa.AjouterGraine(static_cast<std::uint32_t>(0x100 + i));
    EXPECT_FALSE(rsa.GraineSuffisante());
    rsa.AjouterGraine(7);
    EXPECT_TRUE(rsa.GraineSuffisante());
    for (int i = 256; i < 1100; ++i) rsa.AjouterGraine(static_cast<std::uint32_t>(i * 13));
    EXPECT_EQ(rsa.EntreesGraine(), 1020);
    // The same bytes given directly as 255 words seed the same sequence.
    TCALCUL g;
    for (int i = 0; i < 1020; ++i) {
        // Rebuilds the same bytes by hand: each entry's low byte, stored just after the length
        // word. For example, entry 0x100 gives byte 0x00.
        g.B()[4 + i] = static_cast<OCTET>(i < 255 ? 0x100 + i : i == 255 ? 7 : i * 13);
    }
    g.W[0] = 255;
    SemerAleatoire(g);
    TCALCUL attendu;
    Aleatoire(1024, attendu);
    // Seeding from the entries empties them and reaches the same state as the hand-built seed, so
    // the next 1024-bit draws must be equal.
    rsa.SemerGraine();
    EXPECT_EQ(EtatAleatoire(), 2);
    EXPECT_EQ(rsa.EntreesGraine(), 0);
    TCALCUL obtenu;
    Aleatoire(1024, obtenu);
    EXPECT_TRUE(Egal(obtenu, attendu));
}

// The wizard's dialogs, played from a script.
class AssistantScripte : public AssistantRSA {
  public:
    // Each queued function edits the options and returns whether the dialog was accepted; an empty
    // queue behaves as cancel.
    std::deque<std::function<bool(OPTIONS_RSA&)>> options;
    std::deque<ChoixGraine> graines;
    std::deque<std::string> chemins;
    int appelsOptions = 0, appelsGraine = 0, appelsSauvegarde = 0;

    bool DialogueOptions(OPTIONS_RSA& o) override {
        ++appelsOptions;
        if (options.empty()) return false;
        auto f = options.front();
        options.pop_front();
        return f(o);
    }
    ChoixGraine DialogueGraine(TGB_RSA& rsa) override {
        ++appelsGraine;
        ChoixGraine c = graines.empty() ? ChoixGraine::Annuler : graines.front();
        if (!graines.empty()) graines.pop_front();
        // Generer adds 400 entries, more than the 256 that GraineSuffisante requires, before
        // returning.
        if (c == ChoixGraine::Generer) {
            for (int i = 0; i < 400; ++i)
                rsa.AjouterGraine(static_cast<std::uint32_t>(i * 37 + 11));
        }
        return c;
    }
    bool DialogueSauvegarde(std::string& chemin) override {
        ++appelsSauvegarde;
        if (chemins.empty()) return false;
        chemin = chemins.front();
        chemins.pop_front();
        return true;
    }
};

TEST_F(Rsa, AssistantOptionsGraineGenerationSauvegarde) {
    HoteRsa hote;
    DossierTemporaire dossier;
    // The seed dialog appears only when the generator is not already in state 2. Otherwise the
    // fourth options answer is never used, which is why the expected counts depend on this flag.
    const bool graineAttendue = EtatAleatoire() != 2;
    auto taille = [&hote](int bits, bool oui) {
        return [&hote, bits, oui](OPTIONS_RSA& o) {
            o = Options512();
            o.TailledeCles = bits;
            o.GrandsFacteurs = false;
            hote.reponse = oui;  // answer to the short-key warning
            return true;
        };
    };
    // 511 bits is refused; 512 asks for confirmation, refused once then accepted; the seed
    // dialog goes back once to the options.
    AssistantScripte a;
    // Sequence: 511 fails with box 757. 512 is asked about and refused. 512 is confirmed, then the
    // seed dialog returns Precedent. 512 is confirmed again and the seed is generated. The first
    // save path is in a missing folder and gives box 777; the second succeeds.
    a.options = {taille(511, true), taille(512, false), taille(512, true), taille(512, true)};
    a.graines = {ChoixGraine::Precedent, ChoixGraine::Generer};
    a.chemins = {dossier.Fichier("absent/cles.RSA"), dossier.Fichier("cles.RSA")};
    TGB_RSA rsa;
    EXPECT_EQ(rsa.GB_Generer(a), 0);
    auto boites = hote.Boites();
    ASSERT_EQ(boites.size(), 2u);
    EXPECT_EQ(boites[0].second, Message(757));
    EXPECT_EQ(boites[1].second, Message(777));
    EXPECT_EQ(a.appelsOptions, graineAttendue ? 4 : 3);
    EXPECT_EQ(hote.questions, graineAttendue ? 3 : 2);
    EXPECT_EQ(a.appelsGraine, graineAttendue ? 2 : 0);
    EXPECT_EQ(a.appelsSauvegarde, 2);
    EXPECT_EQ(EtatAleatoire(), 2);
    FICHIER_RSA f;
    ASSERT_EQ(LireFichierRSA(dossier.Fichier("cles.RSA"), f), 0);
    EXPECT_TRUE(Egal(f.n, rsa.n));
    // The chosen key size is kept in the configuration.
    EXPECT_EQ(Configuration().RSA_BITS, 512);
}

TEST_F(Rsa, AssistantAnnule) {
    HoteRsa hote;
    AssistantScripte a;  // options dialog closed at once
    TGB_RSA rsa;
    // With the options queue empty, the first dialog cancels: 768 is returned, no message box
    // opens, and the seed dialog is never reached.
    EXPECT_EQ(rsa.GB_Generer(a), 768);
    EXPECT_TRUE(hote.Boites().empty());
    EXPECT_EQ(a.appelsGraine, 0);
}

TCALCUL Entier1() {
    TCALCUL u;
    DepuisEntier(1, u);
    return u;
}

// A key file written by hand, line by line.
std::string Fichier(const std::vector<std::string>& lignes) {
    std::string s;
    for (const auto& l : lignes) s += l + "\r\n";
    return s;
}

struct JeuOpenSSL {
    TCALCUL p, q, n, e, d;
};

// p = 3 and q = 7 modulo 8 for the even-exponent scheme when `williams`.
JeuOpenSSL FaitJeu(int bits, bool williams) {
    // Both primes have bits/2 bits. With williams, OpenSSL's add = 8 and rem = 3 or 7 force p ≡ 3
    // and q ≡ 7 (mod 8), and d = ((p−1)(q−1)/4 + 1)/2. For example, p = 3 and q = 7 give 12/4 + 1
    // = 4, so d = 2. Otherwise e = 65537 and d is its inverse modulo (p−1)(q−1).
    JeuOpenSSL j;
    BN_CTX* ctx = BN_CTX_new();
    BN p = NouveauBN(), q = NouveauBN(), huit = NouveauBN(), trois = NouveauBN(),
       sept = NouveauBN();
    BN_set_word(huit.get(), 8);
    BN_set_word(trois.get(), 3);
    BN_set_word(sept.get(), 7);
    BN_generate_prime_ex(p.get(), bits / 2, 0, williams ? huit.get() : nullptr,
                         williams ? trois.get() : nullptr, nullptr);
    BN_generate_prime_ex(q.get(), bits / 2, 0, williams ? huit.get() : nullptr,
                         williams ? sept.get() : nullptr, nullptr);
    BN n = NouveauBN(), e = NouveauBN(), d = NouveauBN(), p1 = NouveauBN(), q1 = NouveauBN(),
       phi = NouveauBN();
    BN_mul(n.get(), p.get(), q.get(), ctx);
    BN_sub(p1.get(), p.get(), BN_value_one());
    BN_sub(q1.get(), q.get(), BN_value_one());
    BN_mul(phi.get(), p1.get(), q1.get(), ctx);
    if (williams) {  // e = 2, d = (phi/4 + 1)/2
        BN_set_word(e.get(), 2);
        BN_rshift(d.get(), phi.get(), 2);
        BN_add(d.get(), d.get(), BN_value_one());
        BN_rshift1(d.get(), d.get());
    } else {
        BN_set_word(e.get(), 65537);
        BN_mod_inverse(d.get(), e.get(), phi.get(), ctx);
    }
    j.p = DepuisBN(p.get());
    j.q = DepuisBN(q.get());
    j.n = DepuisBN(n.get());
    j.e = DepuisBN(e.get());
    j.d = DepuisBN(d.get());
    BN_CTX_free(ctx);
    return j;
}

TEST_F(Rsa, TestDeFichiersEcritsALaMain) {
    HoteRsa hote;
    DossierTemporaire dossier;
    const JeuOpenSSL j = FaitJeu(1024, false);
    const JeuOpenSSL w = FaitJeu(512, true);
    TCALCUL pFaux = j.p;
    // Flipping bit 1 keeps p odd but moves it by 2, so P·Q no longer equals N.
    pFaux.W[1] ^= 2;
    TCALCUL impair;  // the odd part of p - 1: odd, and shares its factors with p - 1
    Soustraire(j.p, Entier1(), impair);
    while (!EstImpair(impair)) DecalerDroite(impair, 1);
    TCALCUL dTronque = j.d;
    // Dropping the low 40 bits gives a shorter d that no longer inverts e.
    DecalerDroite(dTronque, 40);
    struct Cas {
        const char* nom;
        std::string contenu;
        std::int32_t statut;
        std::vector<std::int32_t> presents, absents;
        std::string ligne;  // one more line expected in the report
    };
    // The first case shows that key names are case-insensitive, spaces around = and after the #
    // are tolerated, decimal values are accepted, and a missing KeyLength line is replaced by the
    // size read from N. Malformed cases must give 784.
    const Cas table[] = {
        {"full set, no KeyLength line, blanks and small letters",
         Fichier({"*-- comment", "", "  expo = 65537", "kpub=#" + VersHex(j.n),
                  "KPRIV =  #" + VersHex(j.d), "P=#" + VersHex(j.p), "q=" + VersDecimal(j.q)}),
         0,
         {827, 829, 792, 941, 797, 799, 805, 807, 823, 818},
         {786, 788, 789, 790, 787, 824},
         Message(791) + " 1024"},
        {"KeyLength differs",
         Fichier(
             {"KeyLength=2048", "Expo=#10001", "KPub=#" + VersHex(j.n), "KPriv=#" + VersHex(j.d)}),
         0,
         {823, 818, 820},
         {827, 792},
         Message(786) + " (N=1024, Keylength=2048)"},
        {"P*Q differs from N",
         Fichier({"KeyLength=1024", "Expo=#10001", "KPub=#" + VersHex(j.n), "P=#" + VersHex(pFaux),
                  "Q=#" + VersHex(j.q)}),
         0,
         {787, 790, 817},
         {792, 818, 823},
         ""},
        {"private exponent cut short",
         Fichier({"Expo=#10001", "KPub=#" + VersHex(j.n), "KPriv=#" + VersHex(dTronque)}),
         0,
         {824, 817},
         {823, 818},
         ""},
        {"public key only",
         Fichier({"Expo=#10001", "KPub=#" + VersHex(j.n)}),
         0,
         {790, 825},
         {817, 818},
         ""},
        {"even exponent, Williams key",
         Fichier({"KeyLength=512", "Expo=#2", "KPub=#" + VersHex(w.n), "KPriv=#" + VersHex(w.d),
                  "P=#" + VersHex(w.p), "Q=#" + VersHex(w.q)}),
         0,
         {792, 797, 799, 809, 811, 815, 823, 818, 821},
         {816, 824},
         ""},
        {"exponent sharing a factor with p - 1",
         Fichier({"Expo=#" + VersHex(impair), "KPub=#" + VersHex(j.n), "P=#" + VersHex(j.p),
                  "Q=#" + VersHex(j.q)}),
         0,
         {806, 818, 819},
         {805},
         ""},
        {"unknown key", Fichier({"Expo=#10001", "Modulus=#1234"}), 784, {784, 761}, {}, ""},
        {"line without =", Fichier({"Expo=#10001", "KPri"}), 784, {784, 761}, {}, ""},
        {"bad digits", Fichier({"Expo=#10001", "KPub=#12G4"}), 784, {784, 761}, {}, ""},
        {"binary garbage", std::string("\x00\x01\xFF\xFE=\x80", 6), 784, {784, 761}, {}, ""},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.nom);
        // The same file is rewritten for each case and tested by a fresh object; the first report
        // line is always the path.
        dossier.Ecrit("t.RSA", c.contenu);
        std::vector<std::string> L;
        TGB_RSA rsa;
        EXPECT_EQ(rsa.GB_Tester(dossier.Fichier("t.RSA"), L), c.statut);
        ASSERT_FALSE(L.empty());
        EXPECT_EQ(L[0], dossier.Fichier("t.RSA"));
        for (auto m : c.presents) EXPECT_TRUE(Contient(L, Message(m))) << m;
        for (auto m : c.absents) EXPECT_FALSE(Contient(L, Message(m))) << m;
        if (!c.ligne.empty()) {
            EXPECT_TRUE(Contient(L, c.ligne)) << c.ligne;
        }
    }
    std::vector<std::string> L{"old"};
    TGB_RSA rsa;
    // An empty path returns 0 and clears the report that held "old"; a missing file gives 784 with
    // a three-line report.
    EXPECT_EQ(rsa.GB_Tester("", L), 0);
    EXPECT_TRUE(L.empty());
    EXPECT_EQ(rsa.GB_Tester(dossier.Fichier("absent.RSA"), L), 784);
    EXPECT_EQ(L.size(), 3u);
}

TEST_F(Rsa, FichierTronqueAChaqueLongueur) {
    // Every prefix of a key file either reads (and tests) or gives 784; nothing else.
    HoteRsa hote;
    DossierTemporaire dossier;
    const JeuOpenSSL j = FaitJeu(512, false);
    const std::string complet =
        Fichier({"*-- x", "KeyLength=512", "Expo     =#" + VersHex(j.e),
                 "KPub     =#" + VersHex(j.n), "KPriv    =#" + VersHex(j.d)});
    // Cutting every 7 bytes lands inside names, digits and CRLF pairs. A successful read must end
    // its report with one of the four closing messages.
    for (std::size_t l = 0; l <= complet.size(); l += 7) {
        dossier.Ecrit("t.RSA", complet.substr(0, l));
        std::vector<std::string> L;
        TGB_RSA rsa;
        std::int32_t st = rsa.GB_Tester(dossier.Fichier("t.RSA"), L);
        ASSERT_TRUE(st == 0 || st == 784) << l;
        if (st == 0) {
            const std::string& fin = L.back();
            ASSERT_TRUE(fin == Message(825) || fin == Message(817) || fin == Message(819) ||
                        fin == Message(820))
                << l;
        }
    }
}

TEST_F(Rsa, FonctionsDeLaConsole) {
    HoteRsa hote;
    DossierTemporaire dossier;
    const std::string chemin = dossier.Fichier("console.RSA");
    OPTIONS_RSA o = Options512();
    // The console path uses the same checks as the wizard: 511 bits gives 757 and a missing folder
    // gives 777.
    EXPECT_EQ(GenererFichierRSA(chemin, 511, o), 757);
    EXPECT_EQ(GenererFichierRSA(dossier.Fichier("absent/x.RSA"), 512, o), 777);
    ASSERT_EQ(GenererFichierRSA(chemin, 512, o), 0);
    std::vector<std::string> rapport;
    EXPECT_EQ(TesterFichierRSA(chemin, rapport), 0);
    EXPECT_TRUE(Contient(rapport, Message(823)));
    EXPECT_EQ(rapport[rapport.size() - 2], Message(818));
    // The private exponent never reaches the trace or a message box.
    FICHIER_RSA f;
    ASSERT_EQ(LireFichierRSA(chemin, f), 0);
    // The first 16 hex digits of d are searched for in the trace, the message boxes and the
    // report.
    const std::string secret = VersHex(f.d).substr(0, 16);
    for (const auto& l : hote.Lignes()) EXPECT_EQ(l.find(secret), std::string::npos);
    for (const auto& b : hote.Boites()) EXPECT_EQ(b.second.find(secret), std::string::npos);
    for (const auto& l : rapport) EXPECT_EQ(l.find(secret), std::string::npos);
}

struct LibereCle {
    // Deleter that lets unique_ptr free the key with EVP_PKEY_free.
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using CleSSL = std::unique_ptr<EVP_PKEY, LibereCle>;

// An OpenSSL key from the numbers; the private one also carries the CRT values, which
// OpenSSL 3.0 wants next to the factors.
CleSSL CleOpenSSL(const FICHIER_RSA& f, bool privee) {
    // dp = d mod (p−1), dq = d mod (q−1) and qinv = q⁻¹ mod p are computed even for a public key,
    // but only pushed when privee is set.
    BN n = VersBN(f.n), e = VersBN(f.e), d = VersBN(f.d), p = VersBN(f.p), q = VersBN(f.q);
    BN dp = NouveauBN(), dq = NouveauBN(), qinv = NouveauBN(), t = NouveauBN();
    BN_CTX* ctx = BN_CTX_new();
    BN_sub(t.get(), p.get(), BN_value_one());
    BN_mod(dp.get(), d.get(), t.get(), ctx);
    BN_sub(t.get(), q.get(), BN_value_one());
    BN_mod(dq.get(), d.get(), t.get(), ctx);
    BN_mod_inverse(qinv.get(), q.get(), p.get(), ctx);
    BN_CTX_free(ctx);
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, n.get());
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, e.get());
    if (privee) {
        OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_D, d.get());
        OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_FACTOR1, p.get());
        OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_FACTOR2, q.get());
        OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_EXPONENT1, dp.get());
        OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_EXPONENT2, dq.get());
        OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_COEFFICIENT1, qinv.get());
    }
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY* cle = nullptr;
    // On any failure the key stays null, so the caller's ASSERT catches it.
    if (EVP_PKEY_fromdata_init(pctx) != 1 ||
        EVP_PKEY_fromdata(pctx, &cle, privee ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params) !=
            1) {
        cle = nullptr;
    }
    EVP_PKEY_CTX_free(pctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    return CleSSL(cle);
}

// Signs with SHA-256 in two passes. The first call with no buffer gets the maximum length, the
// second fills the buffer and gives the real length. Any failure returns an empty vector.
std::vector<unsigned char> Signe(EVP_PKEY* cle, const std::string& message) {
    std::vector<unsigned char> sig;
    EVP_MD_CTX* m = EVP_MD_CTX_new();
    std::size_t l = 0;
    const auto* o = reinterpret_cast<const unsigned char*>(message.data());
    if (EVP_DigestSignInit(m, nullptr, EVP_sha256(), nullptr, cle) == 1 &&
        EVP_DigestSign(m, nullptr, &l, o, message.size()) == 1) {
        sig.resize(l);
        if (EVP_DigestSign(m, sig.data(), &l, o, message.size()) == 1) {
            sig.resize(l);
        } else {
            sig.clear();
        }
    }
    EVP_MD_CTX_free(m);
    return sig;
}

bool Verifie(EVP_PKEY* cle, const std::vector<unsigned char>& sig, const std::string& message) {
    EVP_MD_CTX* m = EVP_MD_CTX_new();
    // True only if both the initialisation and the verification return 1.
    bool ok = EVP_DigestVerifyInit(m, nullptr, EVP_sha256(), nullptr, cle) == 1 &&
              EVP_DigestVerify(m, sig.data(), sig.size(),
                               reinterpret_cast<const unsigned char*>(message.data()),
                               message.size()) == 1;
    EVP_MD_CTX_free(m);
    // Expected verification failures leave errors queued; clearing them keeps them from showing up
    // after later OpenSSL calls.
    ERR_clear_error();
    return ok;
}

// Full-size key sets with the default options, checked by OpenSSL from the file alone.
TEST_F(Rsa, JeuxParDefautValidesParOpenSSL) {
    HoteRsa hote;
    DossierTemporaire dossier;
    OPTIONS_RSA o;
    // Condition4 puts P and Q in the file, so OpenSSL can rebuild the private key from the file
    // alone.
    o.Condition4 = true;
    for (int bits : {1024, 2048}) {
        SCOPED_TRACE(bits);
        const std::string chemin = dossier.Fichier("defaut" + std::to_string(bits) + ".RSA");
        ASSERT_EQ(GenererFichierRSA(chemin, bits, o), 0);
        FICHIER_RSA f;
        ASSERT_EQ(LireFichierRSA(chemin, f), 0);
        ASSERT_TRUE(f.aE && f.aN && f.aD && f.aP && f.aQ);
        EXPECT_EQ(f.KeyLength, bits);

        BN_CTX* ctx = BN_CTX_new();
        BN p = VersBN(f.p), q = VersBN(f.q), n = VersBN(f.n), e = VersBN(f.e), d = VersBN(f.d);
        BN t = NouveauBN(), p1 = NouveauBN(), q1 = NouveauBN(), lambda = NouveauBN(),
           g = NouveauBN();
        EXPECT_EQ(BN_num_bits(n.get()), bits);
        BN_mul(t.get(), p.get(), q.get(), ctx);
        EXPECT_EQ(BN_cmp(t.get(), n.get()), 0);
        EXPECT_EQ(BN_check_prime(p.get(), ctx, nullptr), 1);
        EXPECT_EQ(BN_check_prime(q.get(), ctx, nullptr), 1);
        BN_sub(p1.get(), p.get(), BN_value_one());
        BN_sub(q1.get(), q.get(), BN_value_one());
        BN_mul(lambda.get(), p1.get(), q1.get(), ctx);
        BN_gcd(g.get(), p1.get(), q1.get(), ctx);
        // Lambda = (p−1)(q−1) / gcd(p−1, q−1); d must invert e modulo this value.
        BN_div(lambda.get(), nullptr, lambda.get(), g.get(), ctx);
        BN_mod_mul(t.get(), e.get(), d.get(), lambda.get(), ctx);
        EXPECT_TRUE(BN_is_one(t.get()));
        BN_CTX_free(ctx);

        CleSSL privee = CleOpenSSL(f, true), publique = CleOpenSSL(f, false);
        ASSERT_TRUE(privee && publique);
        const std::string message = "QUIBO RSA " + std::to_string(bits);
        const std::vector<unsigned char> sig = Signe(privee.get(), message);
        // An RSA signature is as long as the modulus: 128 bytes for 1024 bits and 256 for 2048.
        ASSERT_EQ(sig.size(), static_cast<std::size_t>(bits / 8));
        EXPECT_TRUE(Verifie(publique.get(), sig, message));
        // Verification must fail for one extra character in the message or for one flipped bit in
        // the signature.
        EXPECT_FALSE(Verifie(publique.get(), sig, message + "."));
        std::vector<unsigned char> sigFausse = sig;
        sigFausse[sig.size() / 2] ^= 1;
        EXPECT_FALSE(Verifie(publique.get(), sigFausse, message));
    }
}

}  // namespace
