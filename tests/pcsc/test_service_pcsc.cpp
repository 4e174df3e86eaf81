// SPDX-License-Identifier: GPL-3.0-or-later
// End to end through the private PC/SC service of scripts/pcsc-env: pcscd, vsmartcard's
// virtual reader and the QUIBO sample card served by quibo-vcard, reached by QUIBO's PC/SC
// reader, by quibo-console and by scriptor.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <winscard.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cardaccess/echange.h"
#include "cardaccess/lecteur.h"
#include "cardaccess/pcsc.h"
#include "cardaccess/pilotes.h"
#include "environnement_pcsc.h"
#include "language/variables.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "model/contextes.h"
#include "support/attente.h"
#include "support/fixtures.h"
#include "support/systeme_test.h"

extern char** environ;

namespace {

using Octets = std::vector<OCTET>;

const std::string LECTEUR_1 = "Virtual PCD 00 00";
const std::string LECTEUR_2 = "Virtual PCD 00 01";
const std::string ATR_ECHANTILLON = "*-- ATR = 3F E9 25 08 01 80 12 02 50 31 D8 82 90 00 ";

int IndexLecteur(const std::string& nom) {
    const auto l = ListeLecteursPCSC();
    auto it = std::find(l.begin(), l.end(), nom);
    return it == l.end() ? -1 : static_cast<int>(it - l.begin());
}

class ServicePCSC : public SystemeTest {
  protected:
    void SetUp() override {
        SystemeTest::SetUp();
        EXIGE_SERVICE_PCSC();
        verrou_ = std::make_unique<VerrouPCSC>();
        ConfigurationModifiable()->CB_Trace = true;  // the bytes exchanged go to the trace zone
    }
    void TearDown() override {
        SystemeTest::TearDown();  // closing the contexts lets the cards go
        verrou_.reset();
    }

    bool Lie(int ctx, const std::string& lecteur) {
        PCONTEXTE_CARTE c = Contexte(ctx);
        c->PCSC_LEC->InitReader();
        c->LECTEUR = PCSC;
        c->PCSC_NUM = IndexLecteur(lecteur);
        c->PORT_ES = "USB ";
        return c->PCSC_NUM >= 0 && OuvrirLecteur(ctx);
    }

    static bool Contient(const std::vector<std::string>& l, const std::string& t) {
        return std::find(l.begin(), l.end(), t) != l.end();
    }

    std::unique_ptr<VerrouPCSC> verrou_;
    DossierTemporaire d_;
};

TEST_F(ServicePCSC, LecteursListes) {
    const auto l = ListeLecteursPCSC();
    EXPECT_TRUE(std::find(l.begin(), l.end(), LECTEUR_1) != l.end());
    EXPECT_TRUE(std::find(l.begin(), l.end(), LECTEUR_2) != l.end());
    // A context created with a PC/SC reader in its configuration is bound to it.
    FermerContexte(1);
    ConfigurationModifiable()->LECTEUR[0] = PCSC;
    ConfigurationModifiable()->PCSC_NUM[0] = IndexLecteur(LECTEUR_1);
    OuvrirContexte(1);
    EXPECT_EQ(Contexte(1)->LECTEUR, PCSC);
    EXPECT_EQ(Contexte(1)->NOMLECTEUR, LECTEUR_1);
    EXPECT_EQ(Contexte(1)->PORT_ES, "USB ");

    std::string sortie;
    ASSERT_EQ(LanceCommande(DossierProgrammeBuild() + "quibo-console --list-readers", sortie), 0);
    EXPECT_NE(sortie.find("  " + std::to_string(IndexLecteur(LECTEUR_1)) + ": " + LECTEUR_1 + "\n"),
              std::string::npos)
        << sortie;
}

// The same lines in context 1 (the served card, through pcscd) and context 2 (a copy of its
// file, simulated by QUIBO itself) give the same trace.
TEST_F(ServicePCSC, SessionCommeLeSimulateur) {
    ASSERT_TRUE(Lie(1, LECTEUR_1));
    const std::string copie = d_.Fichier("copie.SIM");
    std::filesystem::copy_file(EnvironnementPCSC()->fichierCarte, copie);

    EXPECT_EQ(Execute("MST", 1), 0);
    auto l1 = Lignes();
    EXPECT_TRUE(Contient(l1, ATR_ECHANTILLON)) << ::testing::PrintToString(l1);
    EXPECT_EQ(Contexte(1)->CARTE, ISO78164);
    EXPECT_EQ(Execute("MST FILE='" + copie + "'", 2), 0);
    Lignes();

    auto memeTrace = [&](const std::string& ligne1, const std::string& ligne2) {
        SCOPED_TRACE(ligne1);
        std::int32_t s1 = Execute(ligne1, 1);
        auto t1 = Lignes();
        std::int32_t s2 = Execute(ligne2, 2);
        auto t2 = Lignes();
        for (std::string& l : t2) {
            if (l.rfind("*-- CTX2", 0) == 0) l.replace(4, 4, "CTX1");
            if (l == ligne2) l = ligne1;
            // The card-type line tells which context simulates.
            if (auto p = l.find(Message(88)); p != std::string::npos) l.erase(p);
        }
        EXPECT_EQ(s1, s2);
        EXPECT_EQ(t1, t2);
        return t1;
    };
    struct CAS {
        std::string ligne;
        bool le7816Complet;
    };
    const std::string cas[] = {
        "CMD #00A4000000",                // case 1: select MF
        "CMD #00A4040007D2500000515549",  // case 3: select by name
        "CMD #00B0000010, T1",            // case 2: no current EF
        "CMD #00A40000025003",
        "CMD #00B0000000, T2",      // protected by the code
        "CMD #002000010431323334",  // VERIFY 1234
        "CMD #00B0000000, T2",
        "CMD #00C3000000",  // unknown instruction
    };
    for (const std::string& ligne : cas) memeTrace(ligne, ligne);

    // Case 4, with its Le: CMD sends it as ISO OUT with data, which the simulated card of
    // context 2 does not read as case 4; the generic exchange does.
    ConfigurationModifiable()->C_Lecteur7816_3_Full = true;
    EXPECT_EQ(Execute("CMD #00A4040007D250000051554900, T1 LC", 1), 0);
    TPDU T;
    const Octets aid = {0xD2, 0x50, 0x00, 0x00, 0x51, 0x55, 0x49};
    std::copy(aid.begin(), aid.end(), T.DATA.begin() + IDX_DONNEES);
    std::int32_t status = 0;
    EXPECT_TRUE(EchangeCarte(2, OP_GENERIQUE, 0x00, 0xA4, 0x0400, 7, T, 0, status));
    const Octets fci(T.DATA.begin() + IDX_DONNEES, T.DATA.begin() + IDX_DONNEES + T.DATA[5]);
    ASSERT_EQ(fci.size(), 23u);  // the simulated card counts SW1 SW2 in
    EXPECT_TRUE(std::equal(fci.begin(), fci.end() - 2, Variables().T[1].begin()));
    EXPECT_EQ(Contexte(1)->ME1, 0x90);
    ConfigurationModifiable()->C_Lecteur7816_3_Full = false;
    Lignes();
    // What PC/SC returned is the data alone.
    const std::string lu(Variables().T[2].begin(), Variables().T[2].begin() + 34);
    EXPECT_EQ(lu, "Donnees protegees par le code 1234");

    // A warm reset reaches the card: its presentation of the code is forgotten.
    auto t = memeTrace("MST WARM", "MST WARM FILE='" + copie + "'");
    EXPECT_TRUE(Contient(t, ATR_ECHANTILLON));
    memeTrace("CMD #00A4040007D2500000515549", "CMD #00A4040007D2500000515549");
    memeTrace("CMD #00A40000025003", "CMD #00A40000025003");
    t = memeTrace("CMD #00B0000000, T2", "CMD #00B0000000, T2");
    EXPECT_EQ(Contexte(1)->ME1, 0x69);
    EXPECT_EQ(Contexte(1)->ME2, 0x82);

    EXPECT_EQ(Execute("MHT", 1), 0);
    EXPECT_EQ(Execute("MHT", 2), 0);
    // The served card's file went through what the copy went through. The service powers a
    // released card down a moment after its release.
    auto memeFichier = [&] {
        return LitOctets(EnvironnementPCSC()->fichierCarte) == LitOctets(copie);
    };
    EXPECT_TRUE(AttendQue(memeFichier, ATTENTE_MAX, std::chrono::milliseconds(50)));

    // No card connected any more: 158, and the reader is still usable afterwards.
    EXPECT_FALSE(EchangeCarte(1, OP_GENERIQUE, 0x00, 0xA4, 0x0000, 0, T, -1, status));
    EXPECT_EQ(status, 158);
    EXPECT_EQ(Execute("MST", 1), 0);
    EXPECT_EQ(Execute("MHT", 1), 0);
}

pid_t LanceVcard(const std::string& fichier, int port, const std::string& journal) {
    std::vector<std::string> a = {EnvironnementPCSC()->vcard, fichier, "--port",
                                  std::to_string(port), "--verbose"};
    std::vector<char*> argv;
    for (std::string& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, journal.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int Arrete(pid_t pid) {
    ::kill(pid, SIGTERM);
    int st = 0;
    if (AttendQue([&] { return ::waitpid(pid, &st, WNOHANG) == pid; })) {
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128;
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

// The service's view of a reader: whether a card is in, and its count of card events (the
// high word of the event state, moved by its polling thread at each insertion and removal).
struct ETAT_LECTEUR {
    bool lu = false;
    bool present = false;
    unsigned evenements = 0;
};

ETAT_LECTEUR EtatLecteur(const std::string& lecteur) {
    ETAT_LECTEUR e;
    SCARDCONTEXT c = 0;
    if (SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &c) != SCARD_S_SUCCESS) return e;
    SCARD_READERSTATE etat{};
    etat.szReader = lecteur.c_str();
    etat.dwCurrentState = SCARD_STATE_UNAWARE;
    if (SCardGetStatusChange(c, 0, &etat, 1) == SCARD_S_SUCCESS) {
        e.lu = true;
        e.present = (etat.dwEventState & SCARD_STATE_PRESENT) != 0;
        e.evenements = (etat.dwEventState >> 16) & 0xFFFF;
    }
    SCardReleaseContext(c);
    return e;
}

// Waits until the service's polling thread has seen the card leave: the reader empty and its
// event count moved on from `avant` (a failed exchange alone may show it empty before that).
bool AttendRetrait(const std::string& lecteur, unsigned avant) {
    return AttendQue(
        [&] {
            const ETAT_LECTEUR e = EtatLecteur(lecteur);
            return e.lu && !e.present && e.evenements != avant;
        },
        ATTENTE_MAX, std::chrono::milliseconds(100));
}

// Powers the card of the context up, retrying while the card is not yet in the reader.
std::int32_t MiseSousTensionAttendue(int ctx) {
    std::int32_t status = -1;
    AttendQue([&] {
        TPDU T;
        return EchangeCarte(ctx, OP_MST, 0, 0, 0, 0, T, 0, status);
    }, ATTENTE_MAX, std::chrono::milliseconds(100));
    return status;
}

// The card served in the second slot is stopped while the context is using it.
TEST_F(ServicePCSC, CarteServieArreteeEnPleineSession) {
    const std::string fichier = d_.Fichier("carte2.SIM");
    std::filesystem::copy_file(DossierSources() + "data/samples/ISO7816_4.SIM", fichier);
    pid_t pid = LanceVcard(fichier, EnvironnementPCSC()->port + 1, d_.Fichier("vcard.log"));
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(Lie(3, LECTEUR_2));
    ASSERT_EQ(MiseSousTensionAttendue(3), 0) << LitFichier(d_.Fichier("vcard.log"));
    EXPECT_EQ(Execute("MST", 3), 0);
    EXPECT_EQ(Execute("CMD #00A4040007D2500000515549", 3), 0);

    const ETAT_LECTEUR avant = EtatLecteur(LECTEUR_2);
    ASSERT_TRUE(avant.lu && avant.present);
    EXPECT_EQ(Arrete(pid), 0);
    const auto debut = std::chrono::steady_clock::now();
    Lignes();
    EXPECT_EQ(Execute("CMD #00A4040007D2500000515549", 3), 295);
    // The service tells the card gone, or the exchange that could not be made, as it
    // noticed first.
    auto t = Lignes();
    EXPECT_TRUE(Contient(t, "*-- I/O= " + Message(145)) || Contient(t, "*-- I/O= " + Message(382)))
        << ::testing::PrintToString(t);
    TPDU T;
    std::int32_t status = 0;
    EXPECT_FALSE(EchangeCarte(3, OP_MST, 0, 0, 0, 0, T, 0, status));
    EXPECT_EQ(status, 145);
    EXPECT_FALSE(EchangeCarte(3, OP_RESET_CHAUD, 0, 0, 0, 0, T, 0, status));
    EXPECT_NE(status, 0);
    // No hang: the bound is far above any wait of the service or the driver.
    EXPECT_LT(std::chrono::steady_clock::now() - debut, std::chrono::seconds(30));

    // The card put back in is found again by the same context, once the service has seen it
    // leave (it polls the reader: a card put back before would not be a new card for it).
    ASSERT_TRUE(AttendRetrait(LECTEUR_2, avant.evenements));
    pid = LanceVcard(fichier, EnvironnementPCSC()->port + 1, d_.Fichier("vcard2.log"));
    ASSERT_GT(pid, 0);
    EXPECT_EQ(MiseSousTensionAttendue(3), 0) << LitFichier(d_.Fichier("vcard2.log"));
    EXPECT_EQ(Execute("CMD #00C3000000", 3), 0);
    EXPECT_EQ(Contexte(3)->ME1, 0x6D);
    EXPECT_EQ(Execute("MHT", 3), 0);
    EXPECT_EQ(Arrete(pid), 0);
}

struct COMMANDE {
    std::string apdu;  // as scriptor reads it
    std::string cmd;   // the same command as a CMD line
};

const COMMANDE COMMANDES[] = {
    {"00 A4 00 00", "CMD #00A4000000"},
    {"00 A4 04 00 07 D2 50 00 00 51 55 49 00", "CMD #00A4040007D250000051554900, T1 LC"},
    {"00 B0 00 00 10", "CMD #00B0000010, T1"},
    {"00 A4 00 00 02 50 03", "CMD #00A40000025003"},
    {"00 20 00 01 04 31 32 33 34", "CMD #002000010431323334"},
    {"00 B0 00 00 00", "CMD #00B0000000, T2"},
    {"00 B0 00 00 08", "CMD #00B0000008, T2"},
    {"00 C3 00 00", "CMD #00C3000000"},
};

// The answers of scriptor's output: "< " and hex bytes, over lines, up to " : ".
std::vector<Octets> ReponsesScriptor(const std::string& sortie) {
    std::vector<Octets> r;
    std::istringstream in(sortie);
    std::string ligne;
    bool dans = false;
    while (std::getline(in, ligne)) {
        std::istringstream mots(ligne);
        std::string m;
        if (ligne.rfind("< ", 0) == 0) {
            r.emplace_back();
            dans = true;
            mots >> m;
        }
        while (dans && mots >> m) {
            if (m == ":") {
                dans = false;
                break;
            }
            r.back().push_back(static_cast<OCTET>(std::stoi(m, nullptr, 16)));
        }
    }
    return r;
}

// The answers in quibo-console's I/O trace: "*-- CTX1 <- " dumps and their following lines.
std::vector<Octets> ReponsesQuibo(const std::string& sortie) {
    std::vector<Octets> r;
    std::istringstream in(sortie);
    std::string ligne;
    bool dans = false;
    while (std::getline(in, ligne)) {
        std::string hex;
        if (ligne.rfind("*-- CTX1 <- ", 0) == 0) {
            r.emplace_back();
            dans = true;
            hex = ligne.substr(12);
        } else if (dans && ligne.rfind("*--         ", 0) == 0) {
            hex = ligne.substr(12);
        } else {
            dans = false;
            continue;
        }
        std::istringstream mots(hex.substr(0, hex.find(" | ")));
        std::string m;
        while (mots >> m) r.back().push_back(static_cast<OCTET>(std::stoi(m, nullptr, 16)));
    }
    return r;
}

TEST_F(ServicePCSC, ScriptorEtQuiboConsoleRecoiventLesMemesReponses) {
    const int index = IndexLecteur(LECTEUR_1);
    ASSERT_GE(index, 0);
    std::string apdus, lignes = "MST\n";
    for (const COMMANDE& c : COMMANDES) {
        apdus += c.apdu + "\n";
        lignes += c.cmd + "\n";
    }
    lignes += "MHT\n";
    d_.Ecrit("apdus", apdus);
    d_.Ecrit("lignes", lignes);
    // quibo-console sends the Le of case 4 commands too, as scriptor does.
    CONFIGURATION conf;
    conf.C_Lecteur7816_3_Full = true;
    std::filesystem::create_directories(d_.Fichier("QUIBO"));
    const auto image = ImageConfiguration(conf);
    d_.EcritOctets("QUIBO/QUIBO.Config", {image.begin(), image.end()});

    std::string s1, s2;
    ASSERT_EQ(
        LanceCommande("timeout 20 scriptor -r '" + LECTEUR_1 + "' " + d_.Fichier("apdus") + " 2>&1",
                      s1),
        0)
        << s1;
    const std::string env =
        "env -u APPDATA HOME=" + d_.Chemin() + " XDG_CONFIG_HOME=" + d_.Chemin();
    ASSERT_EQ(LanceCommande(env + " timeout 20 " + DossierProgrammeBuild() +
                                "quibo-console --lang EN --trace-io --reader 1=PCSC:" +
                                std::to_string(index) + " < " + d_.Fichier("lignes") + " 2>&1",
                            s2),
              0)
        << s2;
    EXPECT_NE(s2.find(ATR_ECHANTILLON), std::string::npos) << s2;

    const auto rs = ReponsesScriptor(s1);
    auto rq = ReponsesQuibo(s2);
    ASSERT_FALSE(rq.empty()) << s2;
    rq.erase(rq.begin());  // the answer to reset
    ASSERT_EQ(rs.size(), std::size(COMMANDES)) << s1;
    EXPECT_EQ(rq, rs) << s1 << s2;
    // Answers that carry data are among them.
    EXPECT_EQ(rs[1].size(), 23u);
    EXPECT_EQ(rs[6], (Octets{'D', 'o', 'n', 'n', 'e', 'e', 's', ' ', 0x90, 0x00}));
}

}  // namespace
