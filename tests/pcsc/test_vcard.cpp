// SPDX-License-Identifier: GPL-3.0-or-later
// quibo-vcard: the virtual card's answers to the reader's messages, and the program against a
// scripted virtual reader driver (a TCP listener speaking the driver's framing).
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "model/catalogue.h"
#include "support/attente.h"
#include "support/fixtures.h"
#include "support/systeme_test.h"
#include "vcard/vcard.h"

extern char** environ;

namespace {

using Octets = std::vector<OCTET>;

const Octets ATR_ECHANTILLON = {0x3F, 0xE9, 0x25, 0x08, 0x01, 0x80, 0x12,
                                0x02, 0x50, 0x31, 0xD8, 0x82, 0x90, 0x00};
// SELECT of the sample's application by name, with Le: its FCI.
const Octets SELECT_AID = {0x00, 0xA4, 0x04, 0x00, 0x07, 0xD2, 0x50,
                           0x00, 0x00, 0x51, 0x55, 0x49, 0x00};
const Octets FCI_AID = {0x6F, 0x13, 0x82, 0x01, 0x38, 0x83, 0x02, 0x50, 0x00, 0x84, 0x0A, 0xD2,
                        0x50, 0x00, 0x00, 0x51, 0x55, 0x49, 0x42, 0x4F, 0x01, 0x90, 0x00};

std::string CopieEchantillon(const DossierTemporaire& d) {
    const std::string f = d.Fichier("carte.SIM");
    std::filesystem::copy_file(DossierSources() + "data/samples/ISO7816_4.SIM", f);
    return f;
}

OCTET SousTension(const std::string& fichier) {
    return LitOctets(fichier).at(9);
}

class CarteVirtuelle : public SystemeTest {
  protected:
    DossierTemporaire d_;
};

TEST_F(CarteVirtuelle, MessagesDuLecteur) {
    const std::string f = CopieEchantillon(d_);
    TCarteVirtuelle carte(3, f);
    Octets r;
    using S = TCarteVirtuelle::Suite;
    // No answer to reset yet: the card is not there for the reader.
    EXPECT_EQ(carte.Traite({VPCD_ATR}, r), S::Deconnecter);
    EXPECT_EQ(carte.MiseSousTension(false), 0);
    EXPECT_EQ(carte.ATR(), ATR_ECHANTILLON);
    EXPECT_EQ(carte.MiseHorsTension(), 0);
    EXPECT_EQ(SousTension(f), 0);

    EXPECT_EQ(carte.Traite({}, r), S::Rien);
    EXPECT_EQ(carte.Traite({VPCD_SOUS_TENSION}, r), S::Rien);
    EXPECT_EQ(SousTension(f), 1);
    EXPECT_EQ(carte.Traite({VPCD_ATR}, r), S::Repondre);
    EXPECT_EQ(r, ATR_ECHANTILLON);

    struct CAS {
        Octets apdu;
        Octets reponse;
    };
    const CAS cas[] = {
        {{0x00, 0xA4, 0x00, 0x00}, {0x90, 0x00}},        // case 1
        {SELECT_AID, FCI_AID},                           // case 4
        {{0x00, 0xB0, 0x00, 0x00, 0x10}, {0x69, 0x86}},  // case 2, no current EF
        {{0x00, 0x20, 0x00, 0x01, 0x04, 0x31, 0x32, 0x33, 0x34}, {0x90, 0x00}},  // case 3
        {{0x00, 0xC3, 0x00, 0x00}, {0x6D, 0x00}},
        // What no transfer record carries is a wrong length.
        {{0x00, 0xA4, 0x00}, {0x67, 0x00}},
        {{0x00, 0xA4}, {0x67, 0x00}},
        {Octets(1024, 0x00), {0x67, 0x00}},
    };
    for (const CAS& c : cas) {
        EXPECT_EQ(carte.Traite(c.apdu, r), S::Repondre) << c.apdu.size();
        EXPECT_EQ(r, c.reponse) << c.apdu.size();
    }
    EXPECT_EQ(carte.Traite({0x07}, r), S::Rien);  // an unknown control byte
    EXPECT_EQ(carte.Traite({VPCD_HORS_TENSION}, r), S::Rien);
    EXPECT_EQ(SousTension(f), 0);
    // A command to the unpowered card gets no answer.
    EXPECT_EQ(carte.Traite({0x00, 0xA4, 0x00, 0x00}, r), S::Deconnecter);
    EXPECT_EQ(carte.Traite({VPCD_RESET}, r), S::Rien);
    EXPECT_EQ(SousTension(f), 1);
    EXPECT_EQ(carte.Traite({VPCD_ATR}, r), S::Repondre);

    // The card's file taken away: the next power-up leaves no answer to reset.
    std::filesystem::remove(f);
    EXPECT_EQ(carte.Traite({VPCD_SOUS_TENSION}, r), S::Rien);
    EXPECT_TRUE(carte.ATR().empty());
    EXPECT_EQ(carte.Traite({VPCD_ATR}, r), S::Deconnecter);
    EXPECT_FALSE(std::filesystem::exists(f));
}

// A listening socket on an ephemeral local port, and the connections made to it.
class LecteurVirtuel {
  public:
    LecteurVirtuel() {
        ecoute_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(ecoute_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(ecoute_, 1);
        socklen_t l = sizeof a;
        ::getsockname(ecoute_, reinterpret_cast<sockaddr*>(&a), &l);
        port_ = ntohs(a.sin_port);
    }
    ~LecteurVirtuel() {
        Ferme();
        ::close(ecoute_);
    }
    int Port() const { return port_; }

    bool Accepte(int ms = 30000) {
        Ferme();
        pollfd p{ecoute_, POLLIN, 0};
        if (::poll(&p, 1, ms) != 1) return false;
        carte_ = ::accept4(ecoute_, nullptr, nullptr, SOCK_CLOEXEC);
        return carte_ >= 0;
    }
    void Ferme() {
        if (carte_ >= 0) ::close(carte_);
        carte_ = -1;
    }
    bool Envoie(const Octets& m) {
        Octets t = {static_cast<OCTET>(m.size() >> 8), static_cast<OCTET>(m.size() & 0xFF)};
        t.insert(t.end(), m.begin(), m.end());
        return ::send(carte_, t.data(), t.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(t.size());
    }
    // One framed message; false after `ms` without it or when the card closed.
    bool Recoit(Octets& m, int ms = 30000) {
        OCTET l[2];
        if (!Lit(l, 2, ms)) return false;
        m.assign(static_cast<std::size_t>(l[0] << 8 | l[1]), 0);
        return m.empty() || Lit(m.data(), m.size(), ms);
    }
    Octets Echange(const Octets& m) {
        Octets r;
        if (!Envoie(m) || !Recoit(r)) r = {0xDE, 0xAD};
        return r;
    }

  private:
    bool Lit(OCTET* p, std::size_t n, int ms) {
        while (n > 0) {
            pollfd f{carte_, POLLIN, 0};
            if (::poll(&f, 1, ms) != 1) return false;
            ssize_t r = ::recv(carte_, p, n, 0);
            if (r <= 0) return false;
            p += r;
            n -= static_cast<std::size_t>(r);
        }
        return true;
    }
    int ecoute_ = -1;
    int carte_ = -1;
    int port_ = 0;
};

pid_t LanceVcard(const std::vector<std::string>& arguments, const std::string& journal) {
    std::vector<std::string> a = {DossierProgrammeBuild() + "quibo-vcard"};
    a.insert(a.end(), arguments.begin(), arguments.end());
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

// The exit status, or -1 when the program is still running after a long while.
int AttendFin(pid_t pid) {
    int st = 0;
    if (AttendQue([&] { return ::waitpid(pid, &st, WNOHANG) == pid; })) {
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128;
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

// Whether the process has a handler for the signal (its SigCgt mask in /proc).
bool AttrapeSignal(pid_t pid, int signal) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string ligne;
    while (std::getline(f, ligne)) {
        if (ligne.rfind("SigCgt:", 0) != 0) continue;
        const unsigned long long masque = std::stoull(ligne.substr(7), nullptr, 16);
        return (masque >> (signal - 1)) & 1u;
    }
    return false;
}

TEST(ProgrammeVcard, ServeurReconnexionEtArret) {
    DossierTemporaire d;
    const std::string f = CopieEchantillon(d);
    LecteurVirtuel lecteur;
    const pid_t pid = LanceVcard({f, "--port", std::to_string(lecteur.Port())}, d.Fichier("log"));
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(lecteur.Accepte()) << LitFichier(d.Fichier("log"));
    EXPECT_EQ(lecteur.Echange({VPCD_ATR}), ATR_ECHANTILLON);
    ASSERT_TRUE(lecteur.Envoie({VPCD_SOUS_TENSION}));
    EXPECT_EQ(lecteur.Echange({VPCD_ATR}), ATR_ECHANTILLON);
    EXPECT_EQ(lecteur.Echange(SELECT_AID), FCI_AID);
    EXPECT_EQ(SousTension(f), 1);

    // The service goes away and comes back: the card connects again by itself.
    lecteur.Ferme();
    ASSERT_TRUE(lecteur.Accepte()) << LitFichier(d.Fichier("log"));
    EXPECT_EQ(lecteur.Echange({VPCD_ATR}), ATR_ECHANTILLON);
    ASSERT_TRUE(lecteur.Envoie({VPCD_RESET}));
    EXPECT_EQ(lecteur.Echange({0x00, 0xC3, 0x00, 0x00}), (Octets{0x6D, 0x00}));

    // Stopped while it waits for the reader: it ends cleanly, its card powered down.
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_EQ(AttendFin(pid), 0);
    EXPECT_EQ(SousTension(f), 0);
    Octets rien;
    EXPECT_FALSE(lecteur.Recoit(rien, 500));
}

TEST(ProgrammeVcard, ArretSansLecteur) {
    // No driver listens: the card keeps trying, and still stops at once on SIGINT.
    DossierTemporaire d;
    const std::string f = CopieEchantillon(d);
    int port;
    {
        LecteurVirtuel libre;
        port = libre.Port();
    }
    const pid_t pid = LanceVcard({f, "--port", std::to_string(port)}, d.Fichier("log"));
    ASSERT_GT(pid, 0);
    // Signalled once its handler is in place (the kernel shows the signals it catches).
    ASSERT_TRUE(AttendQue([&] { return AttrapeSignal(pid, SIGINT); }));
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    EXPECT_EQ(AttendFin(pid), 0);
}

TEST(ProgrammeVcard, ArgumentsEtFichiersRefuses) {
    DossierTemporaire d;
    d.EcritOctets("type3.SIM", {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x90, 0, 0, 0});
    d.EcritOctets("court.SIM", {8, 0, 0});
    const std::string prog = DossierProgrammeBuild() + "quibo-vcard ";
    struct CAS {
        std::string arguments;
        int code;
    };
    const CAS cas[] = {
        {"", 2},
        {"--port", 2},
        {d.Fichier("type3.SIM") + " --port 0", 2},
        {d.Fichier("type3.SIM") + " --port x1", 2},
        {d.Fichier("type3.SIM") + " --bogus", 2},
        {d.Fichier("absent.SIM"), 1},
        {d.Fichier("type3.SIM"), 1},  // a type byte no simulated card knows
        {d.Fichier("court.SIM"), 1},  // a truncated ISO image
        {"--help", 0},
    };
    for (const CAS& c : cas) {
        std::string sortie;
        EXPECT_EQ(LanceCommande(prog + c.arguments + " 2>/dev/null", sortie), c.code)
            << c.arguments;
    }
    // The refused files are left as they were.
    EXPECT_EQ(LitOctets(d.Fichier("court.SIM")), (std::vector<unsigned char>{8, 0, 0}));
}

}  // namespace
