// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up against what killed programs leave behind: reference copies seeded whole and seeded
// again when unusable, stale temporary files removed, the configuration always whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "cardaccess/lecteur.h"
#include "demarrage/demarrage.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "model/contextes.h"
#include "model/fichiers.h"
#include "support/fixtures.h"
#include "support/hote_enregistreur.h"

namespace fs = std::filesystem;

namespace {

// APPDATA points at a temporary folder, so the per-user folder QUIBO is created inside it. The
// program folder is the build's.
class DemarrageTue : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("APPDATA", d_.Chemin().c_str(), 1);
        DefinitDossierProgramme(DossierProgrammeBuild());
        *ConfigurationModifiable() = CONFIGURATION{};
    }
    void TearDown() override {
        FermerCatalogueGeneral();
        ::unsetenv("APPDATA");
        *ConfigurationModifiable() = CONFIGURATION{};
    }
    // Runs the whole start-up with the help check off. It then closes contexts 1 to 4 so that the
    // next call starts from closed contexts.
    bool Charge() {
        OPTIONS_CONFIGURATION o;
        o.verifieAide = false;
        bool ok = PrepareDemarrage(o);
        for (int c = 1; c <= 4; ++c) FermerContexte(c);
        return ok;
    }
    std::string Utilisateur(const std::string& nom) const { return d_.Chemin() + "/QUIBO/" + nom; }
    std::string Maitre(const std::string& nom) const { return DossierProgrammeBuild() + nom; }
    // Per-user files whose names contain ".quibo-", sorted so that comparing against an expected
    // list does not depend on directory order.
    std::vector<std::string> Temporaires() const {
        std::vector<std::string> r;
        for (const auto& e : fs::directory_iterator(d_.Chemin() + "/QUIBO")) {
            const std::string nom = e.path().filename().string();
            if (nom.find(".quibo-") != std::string::npos) r.push_back(nom);
        }
        std::sort(r.begin(), r.end());
        return r;
    }

    DossierTemporaire d_;
    HoteEnregistreur hote_;
};

// The number of a process that has ended.
pid_t PidTermine() {
    // The child exits at once and is reaped, so the returned pid belongs to a process known to
    // have ended.
    pid_t p = ::fork();
    if (p == 0) ::_exit(0);
    ::waitpid(p, nullptr, 0);
    return p;
}

// A first start makes the copy equal to the master. Each case then damages the copy. Absent, empty
// and dangling-link copies are copied again, while a user's own non-empty file is kept.
TEST_F(DemarrageTue, CopiesDeReferenceInutilisablesRecopiees) {
    ASSERT_TRUE(Charge());
    const std::string maitre = LitFichier(Maitre("SmartCardList.txt"));
    ASSERT_FALSE(maitre.empty());
    const std::string copie = Utilisateur("SmartCardList.txt");
    EXPECT_EQ(LitFichier(copie), maitre);
    struct CAS {
        const char* nom;
        void (*prepare)(const std::string& copie);
        bool recopiee;
    };
    const CAS cas[] = {
        {"absente", [](const std::string& c) { fs::remove(c); }, true},
        {"vide", [](const std::string& c) { fs::resize_file(c, 0); }, true},
        {"lien vers rien",
         [](const std::string& c) {
             fs::remove(c);
             fs::create_symlink(c + ".disparu", c);
         },
         true},
        {"celle de l'utilisateur",
         [](const std::string& c) {
             fs::remove(c);
             std::FILE* f = std::fopen(c.c_str(), "wb");
             std::fputs("* la mienne\n", f);
             std::fclose(f);
         },
         false},
    };
    for (const CAS& c : cas) {
        SCOPED_TRACE(c.nom);
        c.prepare(copie);
        ASSERT_TRUE(Charge());
        // symlink_status does not follow links. A dangling link therefore passes only if the link
        // itself was replaced by a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(copie)));
        EXPECT_EQ(LitFichier(copie) == maitre, c.recopiee);
    }
}

// Temporaries whose name carries the pid of an ended process are removed. Those carrying a live
// pid (this test's own) are kept, as are names with no pid.
TEST_F(DemarrageTue, TemporairesPerimesSupprimes) {
    ASSERT_TRUE(Charge());
    const std::string mort = std::to_string(PidTermine());
    const std::string vivant = std::to_string(::getpid());
    d_.Ecrit("QUIBO/QUIBO.Config.quibo-" + mort + "-a1b2c3", "moitie");
    d_.Ecrit("QUIBO/SmartCardList.txt.quibo-" + mort + "-d4e5f6", "");
    // Being written by a program that is still running: left alone.
    d_.Ecrit("QUIBO/QUIBO.Config.quibo-" + vivant + "-g7h8i9", "en cours");
    // Not of our making.
    d_.Ecrit("QUIBO/QUIBO.Config.quibo-notes", "a moi");
    ASSERT_TRUE(Charge());
    EXPECT_EQ(Temporaires(), (std::vector<std::string>{"QUIBO.Config.quibo-" + vivant + "-g7h8i9",
                                                       "QUIBO.Config.quibo-notes"}));
}

TEST_F(DemarrageTue, TueAuDemarrageToutResteEntier) {
    // A fixed seed makes the kill delays repeatable, each between 0 and 2999 µs.
    std::mt19937 alea(2026);
    const std::string maitre = LitFichier(Maitre("SmartCardList.txt"));
    for (int k = 0; k < 30; ++k) {
        SCOPED_TRACE("kill " + std::to_string(k));
        // Every third round starts from an empty per-user folder: a first start is killed too.
        if (k % 3 == 0) fs::remove_all(d_.Chemin() + "/QUIBO");
        pid_t p = ::fork();
        ASSERT_GE(p, 0);
        if (p == 0) {
            // The child repeats the start-up until it is killed, so the kill lands at an arbitrary
            // point.
            for (;;) Charge();
        }
        const auto fin =
            std::chrono::steady_clock::now() + std::chrono::microseconds(alea() % 3000);
        while (std::chrono::steady_clock::now() < fin) {
        }
        ::kill(p, SIGKILL);
        ASSERT_EQ(::waitpid(p, nullptr, 0), p);

        // Whatever files the killed start-up left must already be whole: the configuration exactly
        // 8296 bytes, and the list equal to the master. A half-written file fails here.
        std::error_code ec;
        if (fs::exists(Utilisateur("QUIBO.Config"), ec)) {
            EXPECT_EQ(fs::file_size(Utilisateur("QUIBO.Config")), 8296u);
        }
        if (fs::exists(Utilisateur("SmartCardList.txt"), ec)) {
            EXPECT_EQ(LitFichier(Utilisateur("SmartCardList.txt")), maitre);
        }
        // A clean start must then succeed and remove every temporary, including the dead child's.
        ASSERT_TRUE(Charge());
        EXPECT_EQ(fs::file_size(Utilisateur("QUIBO.Config")), 8296u);
        EXPECT_EQ(LitFichier(Utilisateur("SmartCardList.txt")), maitre);
        EXPECT_EQ(Temporaires(), std::vector<std::string>{});
    }
}

}  // namespace
