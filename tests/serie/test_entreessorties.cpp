// SPDX-License-Identifier: GPL-3.0-or-later
// The serial line on a pseudo-terminal pair, and the list of the machine's serial ports.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <thread>

#include "cardaccess/echange.h"
#include "cardaccess/entreessorties.h"
#include "cardaccess/traceio.h"
#include "emulateur.h"
#include "lecteur_scripte.h"
#include "lecteur_test.h"
#include "support/fixtures.h"
#include "support/attente.h"
#include "support/hote_enregistreur.h"

namespace {

class LigneSerie : public ::testing::Test {
  protected:
    void SetUp() override { DefinitTraceIOVisible(true); }
    void TearDown() override { DefinitTraceIOVisible(false); }

    void Ouvre(TEntreesSorties& es, std::int32_t& st, MOT16 bauds = 9600, OCTET bits = 8,
               OCTET parite = PARITE_AUCUNE, OCTET stop = UN_BIT_STOP) {
        es.OuvrirCom(paire_.Esclave(), bauds, bits, parite, stop, st);
    }
    // Bytes waiting to be read on the driver's side.
    int OctetsEnAttente() {
        int n = 0;
        return ::ioctl(paire_.Garde(), FIONREAD, &n) == 0 ? n : -1;
    }
    void EcritMaitre(const std::string& s) {
        ASSERT_EQ(::write(paire_.Maitre(), s.data(), s.size()), static_cast<ssize_t>(s.size()));
    }
    std::string LitMaitre(std::size_t n) {
        std::string s;
        Canal c(paire_.Maitre(), arret_);
        OCTET o;
        while (s.size() < n && c.LitAvant(10000, o)) s += static_cast<char>(o);
        return s;
    }

    HoteEnregistreur hote_;
    PaireTerminal paire_;
    std::atomic<bool> arret_{false};
};

TEST_F(LigneSerie, NomsDePortRefusesOuIntrouvables) {
    DossierTemporaire d;
    d.Ecrit("fichier", "pas un terminal");
    struct Cas {
        std::string nom;
        std::int32_t status;
    };
    const Cas cas[] = {
        {"----", 384},
        {"USB ", 384},
        {"", 395},
        {"ttyQUIBOabsent", 395},
        {"/dev/ttyQUIBOabsent", 395},
        {"../tmp/ttyS0", 395},
        {d.Fichier("fichier"), 395},  // a file is no serial port
    };
    for (const Cas& k : cas) {
        TEntreesSorties es;
        std::int32_t st = -5;
        es.OuvrirCom(k.nom, 9600, 8, PARITE_AUCUNE, UN_BIT_STOP, st);
        EXPECT_EQ(st, k.status) << k.nom;
        EXPECT_FALSE(es.EstOuvert()) << k.nom;
    }
}

TEST_F(LigneSerie, ErreursDuSysteme) {
    const std::pair<int, std::int32_t> cas[] = {
        {0, 0},       {ENOENT, 395}, {ENODEV, 395},      {ENXIO, 395}, {ENOTTY, 395}, {EACCES, 396},
        {EPERM, 396}, {EBUSY, 396},  {EWOULDBLOCK, 396}, {EBADF, 384}, {EIO, 81},     {EINVAL, 81},
    };
    for (auto [erreur, statut] : cas) EXPECT_EQ(StatutErreurSysteme(erreur), statut) << erreur;
}

TEST_F(LigneSerie, ReglagesDeLaLigneEnModeBrut) {
    struct Cas {
        MOT16 bauds;
        OCTET bits, parite, stop;
        speed_t vitesse;
        tcflag_t taille, pariteAttendue;
        bool deuxStop;
    };
    // A pseudo-terminal has no character framing: it refuses 7 bits and parity, and the
    // line is opened with 8 bits, whole bytes passing.
    const Cas cas[] = {
        {9600, 8, PARITE_AUCUNE, UN_BIT_STOP, B9600, CS8, 0, false},
        {9600, 7, PARITE_PAIRE, UN_BIT_STOP, B9600, CS8, 0, false},
        {1200, 7, PARITE_PAIRE, UN_BIT_STOP, B1200, CS8, 0, false},
        {4800, 8, PARITE_AUCUNE, DEUX_BITS_STOP, B4800, CS8, 0, true},
    };
    for (const Cas& k : cas) {
        TEntreesSorties es;
        std::int32_t st = -5;
        Ouvre(es, st, k.bauds, k.bits, k.parite, k.stop);
        ASSERT_EQ(st, 0);
        termios t{};
        ASSERT_EQ(::tcgetattr(paire_.Garde(), &t), 0);
        EXPECT_EQ(::cfgetospeed(&t), k.vitesse);
        EXPECT_EQ(t.c_cflag & CSIZE, k.taille);
        EXPECT_EQ(t.c_cflag & (PARENB | PARODD), k.pariteAttendue);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, k.deuxStop);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(t.c_iflag & (IXON | ICRNL | ISTRIP), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
    }
    // A speed the line does not know is refused, and the port stays closed.
    TEntreesSorties es;
    std::int32_t st = 0;
    Ouvre(es, st, 1234);
    EXPECT_EQ(st, 81);
    EXPECT_FALSE(es.EstOuvert());
}

TEST_F(LigneSerie, UsageExclusifDuPort) {
    TEntreesSorties a, b;
    std::int32_t st = -5;
    Ouvre(a, st);
    ASSERT_EQ(st, 0);
    Ouvre(b, st);
    EXPECT_EQ(st, 396);
    EXPECT_FALSE(b.EstOuvert());
    a.FermerCom(st);
    EXPECT_EQ(st, 0);
    EXPECT_FALSE(a.EstOuvert());
    Ouvre(b, st);
    EXPECT_EQ(st, 0);
    // Opening again closes first: the same object may reopen its own port.
    Ouvre(b, st);
    EXPECT_EQ(st, 0);
}

TEST_F(LigneSerie, EnvoiEtReceptionTraces) {
    TEntreesSorties es;
    std::int32_t st = -5;
    Ouvre(es, st);
    ASSERT_EQ(st, 0);
    const std::string port = paire_.Esclave();

    TPDU t;
    const std::string envoi = "60\x03";
    std::copy(envoi.begin(), envoi.end(), t.DATA.begin());
    es.SEND(3, t, port, st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(LitMaitre(3), envoi);

    // The end character stops the read and is counted; what follows waits for the next read.
    EcritMaitre(
        "AB\x03"
        "CD");
    TPDU r;
    int l = 10;
    es.RECEIVE(l, 0x03, 1, r, port, st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(l, 3);
    EXPECT_EQ(r.LDATA, 3);
    EXPECT_EQ(std::string(r.DATA.begin(), r.DATA.begin() + 3), "AB\x03");
    l = 2;
    es.RECEIVE(l, -1, 1, r, port, st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(std::string(r.DATA.begin(), r.DATA.begin() + l), "CD");

    const std::vector<std::string> attendu = {
        port + " -> 36 30 03" + std::string(42, ' ') + "| 60.",
        port + " <- 41 42 03" + std::string(42, ' ') + "| AB.",
        port + " <- 43 44" + std::string(45, ' ') + "| CD",
    };
    EXPECT_EQ(hote_.LignesIO(), attendu);

    // Nothing to send: the write's result, no trace line.
    hote_.Vide();
    es.SEND(0, t, port, st);
    EXPECT_EQ(st, 0);
    EXPECT_TRUE(hote_.LignesIO().empty());
}

TEST_F(LigneSerie, DelaiEntreDeuxOctets) {
    TEntreesSorties es;
    std::int32_t st = -5;
    Ouvre(es, st);
    ASSERT_EQ(st, 0);
    TPDU r;
    int l = 10;
    // A silent line: -1 once the time-out has passed, nothing read, nothing traced. A loaded
    // machine only makes it later: the upper bound is a hang guard, far above the time-out.
    double s = Duree([&] { es.RECEIVE(l, 0x03, 1, r, "P", st); });
    EXPECT_EQ(st, -1);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(r.LDATA, 0);
    EXPECT_GE(s, 0.95);
    EXPECT_LT(s, 10.0);
    EXPECT_TRUE(hote_.LignesIO().empty());

    // Bytes that trickle in are all taken while the silence between two stays short (the
    // whole read is bounded by the frame's time plus the time-out).
    std::thread goutte([this] {
        for (char c : std::string("xyz")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            EcritMaitre(std::string(1, c));
        }
    });
    l = 3;
    s = Duree([&] { es.RECEIVE(l, -1, 3, r, "P", st); });
    goutte.join();
    EXPECT_EQ(st, 0);
    EXPECT_EQ(l, 3);
    EXPECT_GT(s, 1.7);
}

TEST_F(LigneSerie, PurgeEtPortFerme) {
    TEntreesSorties es;
    std::int32_t st = -5;
    TPDU r;
    int l = 5;
    es.RECEIVE(l, -1, 1, r, "P", st);
    EXPECT_EQ(st, 384);
    es.SEND(2, r, "P", st);
    EXPECT_EQ(st, 384);
    EXPECT_TRUE(hote_.LignesIO().empty());

    Ouvre(es, st);
    ASSERT_EQ(st, 0);
    EcritMaitre("vieux");
    // Purged once it has reached the port's input queue.
    ASSERT_TRUE(AttendQue([&] { return OctetsEnAttente() >= 5; }));
    es.Purger();
    EcritMaitre("neuf");
    l = 4;
    es.RECEIVE(l, -1, 1, r, "P", st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(std::string(r.DATA.begin(), r.DATA.begin() + l), "neuf");
}

TEST_F(LigneSerie, LigneQuiDisparait) {
    TEntreesSorties es;
    std::int32_t st = -5;
    Ouvre(es, st);
    ASSERT_EQ(st, 0);
    paire_.FermeMaitre();
    TPDU r;
    int l = 5;
    // Reported at once, not after the (long) time-out.
    const double s = Duree([&] { es.RECEIVE(l, -1, 60, r, "P", st); });
    EXPECT_EQ(st, 81);
    EXPECT_LT(s, 20.0);
}

TEST_F(LigneSerie, LigneScripteeCommeUnPeripherique) {
    TEntreesSorties es;
    LecteurScripte lecteur;
    es.BrancherLigneEssai(&lecteur);
    EXPECT_TRUE(es.EstOuvert());
    std::int32_t st = -5;
    TPDU t;
    t.DATA[0] = '6';
    t.DATA[1] = '0';
    es.SEND(2, t, "P", st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(lecteur.recu, "60");

    // Reads stop at the end character as on a device; once the reader has nothing more the
    // silence is reported at once, with what came before it.
    lecteur.aEnvoyer =
        "AB\x03"
        "CD";
    TPDU r;
    int l = 10;
    es.RECEIVE(l, 0x03, 1, r, "P", st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(l, 3);
    l = 10;
    const double s = Duree([&] { es.RECEIVE(l, -1, 60, r, "P", st); });
    EXPECT_EQ(st, -1);
    EXPECT_EQ(l, 2);
    EXPECT_EQ(r.LDATA, 2);
    EXPECT_LT(s, 20.0);
    const std::vector<std::string> attendu = {
        "P -> 36 30" + std::string(45, ' ') + "| 60",
        "P <- 41 42 03" + std::string(42, ' ') + "| AB.",
        "P <- 43 44" + std::string(45, ' ') + "| CD",
    };
    EXPECT_EQ(hote_.LignesIO(), attendu);

    // Closing unplugs the scripted reader: the line is a closed port again.
    es.Fermer();
    EXPECT_FALSE(es.EstOuvert());
    es.SEND(2, t, "P", st);
    EXPECT_EQ(st, 384);
}

TEST(PortsSerie, ListeDesPeripheriquesMateriels) {
    DossierTemporaire d;
    namespace fs = std::filesystem;
    struct Entree {
        const char* nom;
        bool peripherique;
        const char* type;  // UART type, nullptr when the file is absent
    };
    const Entree entrees[] = {
        {"ttyS0", true, "4"},       {"ttyS1", true, "0"},       {"ttyS10", true, "4"},
        {"ttyS2", true, "4"},       {"ttyUSB0", true, nullptr}, {"ttyACM0", true, nullptr},
        {"tty0", false, nullptr},   {"ptmx", false, nullptr},   {"console", false, nullptr},
        {"ttyUSB1", true, nullptr},
    };
    for (const Entree& e : entrees) {
        fs::create_directories(fs::path(d.Chemin()) / e.nom);
        if (e.peripherique) fs::create_directory(fs::path(d.Chemin()) / e.nom / "device");
        if (e.type != nullptr) d.Ecrit(std::string(e.nom) + "/type", std::string(e.type) + "\n");
    }
    EXPECT_EQ(
        ListePortsSysfs(d.Chemin()),
        (std::vector<std::string>{"ttyACM0", "ttyS0", "ttyS2", "ttyS10", "ttyUSB0", "ttyUSB1"}));
    EXPECT_TRUE(ListePortsSysfs(d.Fichier("absent")).empty());

    // The machine's own list holds only devices with hardware behind them.
    for (const std::string& p : ListePortsSerie()) {
        EXPECT_TRUE(fs::exists("/sys/class/tty/" + p + "/device")) << p;
    }
}

class HoteCompteur : public HoteEnregistreur {
  public:
    void TraiteEvenements() override { ++appels; }
    std::atomic<int> appels{0};
};

TEST(Attente, LaisseTournerLesEvenementsDeLHote) {
    HoteCompteur hote;
    const double s = Duree([] { Attendre(300); });
    EXPECT_GE(s, 0.3);
    EXPECT_GE(hote.appels.load(), 2);
}

}  // namespace
