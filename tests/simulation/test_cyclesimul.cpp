// SPDX-License-Identifier: GPL-3.0-or-later
// The card file's load-act-write cycle: links, rights, rewrites only on change, leftovers of
// killed programs, and two programs on one card.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>

#include "cardaccess/lecteur.h"
#include "model/configuration.h"
#include "outils_simul.h"
#include "simulation/cyclesimul.h"
#include "simulation/fichiersimul.h"
#include "simulation/simulation.h"
#include "support/fixtures.h"

namespace fs = std::filesystem;

namespace {

struct stat Stat(const std::string& chemin) {
    struct stat st {};
    ::stat(chemin.c_str(), &st);
    return st;
}

// Files of a folder other than those named.
std::vector<std::string> Autres(const std::string& dossier, std::vector<std::string> attendus) {
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(dossier)) {
        const std::string nom = e.path().filename().string();
        if (std::find(attendus.begin(), attendus.end(), nom) == attendus.end()) r.push_back(nom);
    }
    return r;
}

// An ISO card whose MF holds a linear fixed EF (SFI 2) of `n` records of 4 bytes.
std::vector<OCTET> CarteEnregistrements(int n) {
    SYSTEME_FICHIERS sf;
    OBJET_SF mf;
    mf.FID = 0x3F00;
    sf.OBJETS.push_back(mf);
    OBJET_SF ef;
    ef.GENRE = SF_EF_LINEAIRE;
    ef.FID = 0x2F10;
    ef.PARENT = 0;
    ef.SFI = 2;
    ef.LG_ENREG = 4;
    ef.CORPS.assign(static_cast<std::size_t>(4 * n), 0);
    sf.OBJETS.push_back(ef);
    std::vector<OCTET> zone;
    EncodeSystemeFichiers(sf, zone);
    return ImageISO(ISO78164, zone, 1);
}

class CycleSimul : public ::testing::Test {
  protected:
    void SetUp() override {
        *ConfigurationModifiable() = CONFIGURATION{};
        OuvrirContexte(1);
    }
    void TearDown() override { FermerContexte(1); }

    // One operation on the card named `fichier`, through the dispatcher's entry.
    std::int32_t Operation(const std::string& fichier, OCTET op) {
        Contexte(1)->SIMUL = true;
        Contexte(1)->NOMSIMUL = fichier;
        TPDU t;
        t.DATA[0] = op;
        t.LDATA = 0;
        std::int32_t status = 0;
        SimulerFichier(1, t, status);
        return status;
    }
    DossierTemporaire d_;
};

// An unpowered ISO card and a powered M4 card: the operation that changes each (a power-up,
// a power-down), the byte it changes, and the status of a refusal.
struct GENRE_CARTE {
    const char* nom;
    std::vector<OCTET> image;
    OCTET op;
    std::size_t octet;  // offset of the powered byte
    OCTET apres;
    std::int32_t refus;
};

std::vector<GENRE_CARTE> GenresCartes() {
    std::vector<OCTET> m4(TAILLE_IMAGE_M4, 0xFF);
    m4[0] = M4;
    m4[1283] = 1;
    return {{"ISO", ImageISO(ISO78164, {1, 2, 3}), OP_MST, 9, 1, ST_SIMUL_ISO_ILLISIBLE},
            {"M4", m4, OP_MHT, 1283, 0, ST_SIMUL_ILLISIBLE}};
}

TEST_F(CycleSimul, LiensEtDroits) {
    enum Disposition {
        SIMPLE,
        LIEN_SYMBOLIQUE,
        LIEN_DUR,
        CARTE_LECTURE_SEULE,
        DOSSIER_LECTURE_SEULE
    };
    struct CAS {
        const char* nom;
        Disposition disposition;
        bool accepte;
    };
    const CAS cas[] = {
        {"fichier simple", SIMPLE, true},
        {"lien symbolique", LIEN_SYMBOLIQUE, true},
        {"lien dur", LIEN_DUR, true},
        {"carte en lecture seule", CARTE_LECTURE_SEULE, false},
        {"dossier en lecture seule", DOSSIER_LECTURE_SEULE, true},
    };
    for (const GENRE_CARTE& g : GenresCartes()) {
        for (const CAS& c : cas) {
            SCOPED_TRACE(std::string(g.nom) + ", " + c.nom);
            DossierTemporaire d;
            const std::string dossier = d.Fichier("cartes");
            fs::create_directory(dossier);
            const std::string carte = dossier + "/carte.SIM";
            d.EcritOctets("cartes/carte.SIM", g.image);
            std::string nomme = carte;  // what the context names
            std::vector<std::string> attendus = {"carte.SIM"};
            if (c.disposition == LIEN_SYMBOLIQUE) {
                nomme = d.Fichier("lien.SIM");
                fs::create_symlink(carte, nomme);
            } else if (c.disposition == LIEN_DUR) {
                fs::create_hard_link(carte, dossier + "/autre.SIM");
                attendus.push_back("autre.SIM");
            } else if (c.disposition == CARTE_LECTURE_SEULE) {
                ::chmod(carte.c_str(), 0444);
            }
            const struct stat avant = Stat(carte);
            if (c.disposition == DOSSIER_LECTURE_SEULE) ::chmod(dossier.c_str(), 0555);

            const std::int32_t status = Operation(nomme, g.op);
            ::chmod(dossier.c_str(), 0755);

            const std::vector<unsigned char> apres = LitOctets(carte);
            ASSERT_EQ(apres.size(), g.image.size());
            if (c.accepte) {
                EXPECT_EQ(status, 0);
                EXPECT_EQ(apres[g.octet], g.apres);
            } else {
                EXPECT_EQ(status, g.refus);
                EXPECT_EQ(apres, g.image);
            }
            const struct stat st = Stat(carte);
            EXPECT_EQ(st.st_mode, avant.st_mode);
            EXPECT_EQ(st.st_uid, avant.st_uid);
            EXPECT_EQ(Autres(dossier, attendus), std::vector<std::string>{});
            if (c.disposition == LIEN_SYMBOLIQUE) {
                EXPECT_TRUE(fs::is_symlink(nomme));
            }
            if (c.disposition == LIEN_DUR) {
                EXPECT_EQ(st.st_ino, Stat(dossier + "/autre.SIM").st_ino);
                EXPECT_EQ(st.st_nlink, 2u);
            }
            // Neither link nor folder rights may lose the card's identity to a rename.
            if (c.disposition == DOSSIER_LECTURE_SEULE) {
                EXPECT_EQ(st.st_ino, avant.st_ino);
            }
        }
    }
}

TEST_F(CycleSimul, ReecritSeulementCeQuiChange) {
    const std::string carte = d_.Fichier("iso.SIM");
    d_.EcritOctets("iso.SIM", ImageISO(ISO78164, {1, 2, 3}));
    ASSERT_EQ(Operation(carte, OP_MST), 0);
    const struct stat apresMST = Stat(carte);
    // A second power-up leaves the image as it was: the file is not touched.
    ASSERT_EQ(Operation(carte, OP_MST), 0);
    const struct stat st = Stat(carte);
    EXPECT_EQ(st.st_ino, apresMST.st_ino);
    EXPECT_EQ(st.st_mtim.tv_nsec, apresMST.st_mtim.tv_nsec);
    EXPECT_EQ(st.st_mtim.tv_sec, apresMST.st_mtim.tv_sec);
    // A power-down changes it.
    ASSERT_EQ(Operation(carte, OP_MHT), 0);
    EXPECT_EQ(LitOctets(carte)[9], 0);
}

TEST_F(CycleSimul, TemporaireAbandonneSupprimeAuChargement) {
    const std::string carte = d_.Fichier("iso.SIM");
    d_.EcritOctets("iso.SIM", ImageISO(ISO78164, {1, 2, 3}, 1));
    // As a program killed during a rewrite leaves it: the card whole, the new image beside.
    d_.EcritOctets(std::string("iso.SIM") + SUFFIXE_TEMP_SIMUL, {8, 0});
    ASSERT_EQ(Operation(carte, OP_MST), 0);  // unchanged image: nothing written
    EXPECT_EQ(Autres(d_.Chemin(), {"iso.SIM"}), std::vector<std::string>{});
    // A read-only card is refused without touching anything beside it.
    d_.EcritOctets(std::string("iso.SIM") + SUFFIXE_TEMP_SIMUL, {8, 0});
    ::chmod(carte.c_str(), 0400);
    EXPECT_EQ(Operation(carte, OP_MHT), ST_SIMUL_ISO_ILLISIBLE);
    EXPECT_EQ(LitOctets(carte)[9], 1);
}

TEST_F(CycleSimul, CarteIllisibleOuSpeciale) {
    ASSERT_EQ(::mkfifo(d_.Fichier("fifo.SIM").c_str(), 0644), 0);
    d_.Ecrit("vide.SIM", "");
    struct CAS {
        std::string fichier;
        std::int32_t status;
    };
    const CAS cas[] = {
        {d_.Fichier("fifo.SIM"), ST_SIMUL_ILLISIBLE},  // never waited on
        {d_.Fichier("absent.SIM"), ST_SIMUL_ILLISIBLE},
        {d_.Chemin(), ST_SIMUL_ILLISIBLE},                // a folder
        {d_.Fichier("vide.SIM"), ST_SIMUL_TYPE_INCONNU},  // no type byte
    };
    for (const CAS& c : cas) EXPECT_EQ(Operation(c.fichier, OP_MST), c.status) << c.fichier;
    EXPECT_FALSE(fs::exists(d_.Fichier("absent.SIM")));
}

// A process that updates its own record `n` times with a value of its own, reading it back
// after each update; it writes one byte per round to `progres` and exits with the number of
// rounds whose read did not give back what was just written (a lost change).
int Ecrivain(const std::string& carte, OCTET enreg, int n, int progres) {
    Contexte(1)->SIMUL = true;
    Contexte(1)->NOMSIMUL = carte;
    int perdus = 0;
    for (int i = 0; i < n; ++i) {
        const std::vector<OCTET> valeur = {enreg, static_cast<OCTET>(i >> 16),
                                           static_cast<OCTET>(i >> 8), static_cast<OCTET>(i)};
        std::vector<OCTET> maj = {0x00, 0xDC, enreg, 0x14, 0x04};
        maj.insert(maj.end(), valeur.begin(), valeur.end());
        RETOUR e = Envoie(1, OP_ISO_IN, maj, 4, -1);
        RETOUR l = Envoie(1, OP_ISO_OUT, {0x00, 0xB2, enreg, 0x14, 0x04}, 0, 4);
        Contexte(1)->SIMUL = true;  // a failed exchange drops it
        if (e.status != 0 || e.sw1 != 0x90 || l.status != 0 || l.reponse.size() != 6 ||
            !std::equal(valeur.begin(), valeur.end(), l.reponse.begin())) {
            ++perdus;
        }
        const char c = 1;
        if (progres >= 0 && ::write(progres, &c, 1) != 1) progres = -1;
    }
    return std::min(perdus, 255);
}

TEST_F(CycleSimul, DeuxProgrammesNePerdentAucuneModification) {
    const std::string carte = d_.Fichier("partagee.SIM");
    d_.EcritOctets("partagee.SIM", CarteEnregistrements(2));
    constexpr int TOURS = 300;
    pid_t fils[2];
    for (int k = 0; k < 2; ++k) {
        fils[k] = ::fork();
        ASSERT_GE(fils[k], 0);
        if (fils[k] == 0) ::_exit(Ecrivain(carte, static_cast<OCTET>(k + 1), TOURS, -1));
    }
    for (pid_t p : fils) {
        int etat = 0;
        ASSERT_EQ(::waitpid(p, &etat, 0), p);
        ASSERT_TRUE(WIFEXITED(etat));
        EXPECT_EQ(WEXITSTATUS(etat), 0) << "changes lost by one of the programs";
    }
    // Each program's last value is in the card.
    Contexte(1)->SIMUL = true;
    Contexte(1)->NOMSIMUL = carte;
    for (OCTET enreg : {1, 2}) {
        RETOUR l = Envoie(1, OP_ISO_OUT, {0x00, 0xB2, enreg, 0x14, 0x04}, 0, 4);
        EXPECT_EQ(l.reponse,
                  (std::vector<OCTET>{enreg, 0, (TOURS - 1) >> 8, (TOURS - 1) & 0xFF, 0x90, 0x00}));
    }
}

TEST_F(CycleSimul, TueEnPleinEchangeLaCarteResteEntiere) {
    const std::string carte = d_.Fichier("tuee.SIM");
    const std::vector<OCTET> vierge = CarteEnregistrements(1);
    d_.EcritOctets("tuee.SIM", vierge);
    std::mt19937 alea(12345);
    for (int k = 0; k < 30; ++k) {
        int tube[2];
        ASSERT_EQ(::pipe(tube), 0);
        pid_t p = ::fork();
        ASSERT_GE(p, 0);
        if (p == 0) {
            ::close(tube[0]);
            Ecrivain(carte, 1, 1000000, tube[1]);
            ::_exit(0);
        }
        ::close(tube[1]);
        // Let it get going, then kill it a random number of rounds later, at any point of one.
        const int rounds = 1 + static_cast<int>(alea() % 20);
        char c;
        for (int i = 0; i < rounds; ++i) ASSERT_EQ(::read(tube[0], &c, 1), 1);
        const auto fin = std::chrono::steady_clock::now() + std::chrono::microseconds(alea() % 400);
        while (std::chrono::steady_clock::now() < fin) {
        }
        ::kill(p, SIGKILL);
        int etat = 0;
        ASSERT_EQ(::waitpid(p, &etat, 0), p);
        ::close(tube[0]);

        // The card is whole: same size, a file system that decodes.
        const std::vector<unsigned char> image = LitOctets(carte);
        ASSERT_EQ(image.size(), vierge.size()) << "kill " << k;
        SYSTEME_FICHIERS sf;
        std::size_t taille = 0;
        ASSERT_TRUE(DecodeSystemeFichiers(image.data() + 16, image.size() - 16, sf, taille));
        // The next exchange removes what the killed program left beside the card.
        Contexte(1)->SIMUL = true;
        Contexte(1)->NOMSIMUL = carte;
        RETOUR l = Envoie(1, OP_ISO_OUT, {0x00, 0xB2, 0x01, 0x14, 0x04}, 0, 4);
        EXPECT_EQ(l.status, 0);
        EXPECT_EQ(Autres(d_.Chemin(), {"tuee.SIM"}), std::vector<std::string>{}) << "kill " << k;
    }
}

}  // namespace
