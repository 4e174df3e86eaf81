// SPDX-License-Identifier: GPL-3.0-or-later
#include "cardaccess/entreessorties.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "cardaccess/echange.h"
#include "cardaccess/traceio.h"
#include "host/hote.h"

namespace {

using Horloge = std::chrono::steady_clock;

// A read waits at most this long before the silence is counted.
constexpr int TRANCHE_LECTURE_MS = 500;
// Bound on a write that the device does not take (flow control stuck, adapter gone).
constexpr int DELAI_ECRITURE_MS = 2000;

struct VITESSE {
    unsigned bauds;
    speed_t code;
};
constexpr VITESSE VITESSES[] = {
    {110, B110},   {300, B300},   {600, B600},     {1200, B1200},   {2400, B2400},
    {4800, B4800}, {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600},
};

// How long `n` characters take on a line with settings `t`: start bit, data bits, parity and
// stop bits at the line's speed (the slowest the drivers use when the speed is unknown).
long long DureeCaracteresMs(const termios& t, int n) {
    unsigned bauds = 1200;
    const speed_t code = ::cfgetispeed(&t);
    for (const VITESSE& v : VITESSES) {
        if (v.code == code) bauds = v.bauds;
    }
    const tcflag_t taille = t.c_cflag & CSIZE;
    const int donnees = taille == CS5 ? 5 : taille == CS6 ? 6 : taille == CS7 ? 7 : 8;
    const int bits = 1 + donnees + ((t.c_cflag & PARENB) ? 1 : 0) + ((t.c_cflag & CSTOPB) ? 2 : 1);
    return (static_cast<long long>(n) * bits * 1000 + bauds - 1) / bauds;
}

bool EstReserve(const std::string& nom) {
    return nom == PORT_AUCUN || nom == NOMS_LECTEURS[PCSC];
}

// Device path of a port name; empty when the name cannot be a device.
std::string CheminPort(const std::string& nom) {
    if (nom.empty()) return {};
    if (nom.front() == '/') return nom;
    if (nom.find('/') != std::string::npos) return {};
    return "/dev/" + nom;
}

// Unix98 pseudo-terminal slaves have majors 136 to 143.
bool EstPseudoTerminal(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && ::major(st.st_rdev) >= 136 &&
           ::major(st.st_rdev) <= 143;
}

void FermerDescripteur(int fd) {
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
}

// Natural order: "ttyS2" before "ttyS10", then by the whole name.
bool AvantNaturel(const std::string& a, const std::string& b) {
    auto coupe = [](const std::string& s) {
        std::size_t i = s.size();
        while (i > 0 && std::isdigit(static_cast<unsigned char>(s[i - 1]))) --i;
        unsigned long n = 0;
        for (std::size_t k = i; k < s.size() && k < i + 9; ++k) n = n * 10 + (s[k] - '0');
        return std::make_pair(s.substr(0, i), n);
    };
    auto ca = coupe(a), cb = coupe(b);
    if (ca != cb) return ca < cb;
    return a < b;
}

// An 8250-family port exists for every possible line; only those whose UART answered are
// real. The serial core tells the UART type in sysfs; without it, ask the device.
bool UartReel(const std::filesystem::path& entree, const std::string& nom) {
    std::ifstream f(entree / "type");
    int type = -1;
    if (f >> type) return type != 0;
    int fd = ::open(("/dev/" + nom).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    serial_struct s{};
    const bool reel = ::ioctl(fd, TIOCGSERIAL, &s) == 0 && s.type != PORT_UNKNOWN;
    ::close(fd);
    return reel;
}

}  // namespace

std::int32_t StatutErreurSysteme(int erreur) {
    switch (erreur) {
        case 0:
            return ST_OK;
        case ENOENT:
        case ENOTDIR:
        case ENODEV:
        case ENXIO:
        case ENOTTY:  // a file that is no terminal is no serial port
            return ST_PORT_INTROUVABLE;
        case EACCES:
        case EPERM:
        case EBUSY:
        case EWOULDBLOCK:  // another program holds the port's lock
        case EROFS:
            return ST_PORT_REFUSE;
        case EBADF:
            return ST_PORT_NON_OUVERT;
        default:
            return ST_ERREUR_LIGNE;
    }
}

void TEntreesSorties::Fermer() {
    Essai = nullptr;
    if (HandleUart >= 0) {
        FermerDescripteur(HandleUart);
        HandleUart = -1;
    }
}

void TEntreesSorties::FermerCom(std::int32_t& STATUS) {
    STATUS = ST_OK;
    Essai = nullptr;
    if (HandleUart < 0) return;
    ::ioctl(HandleUart, TIOCNXCL);
    if (::close(HandleUart) != 0 && errno != EINTR) STATUS = StatutErreurSysteme(errno);
    HandleUart = -1;
}

void TEntreesSorties::OuvrirCom(const std::string& UART, MOT16 BaudRate, OCTET ByteSize,
                                OCTET Parity, OCTET StopBits, std::int32_t& STATUS) {
    FermerCom(STATUS);
    if (STATUS != 0) return;
    if (EstReserve(UART)) {
        STATUS = ST_PORT_NON_OUVERT;
        return;
    }
    const std::string chemin = CheminPort(UART);
    if (chemin.empty()) {
        STATUS = ST_PORT_INTROUVABLE;
        return;
    }
    int fd = ::open(chemin.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        STATUS = StatutErreurSysteme(errno);
        return;
    }
    // Each step stops at its first failure; the port is then closed, never left half set.
    auto echec = [&](int erreur) {
        STATUS = StatutErreurSysteme(erreur);
        FermerDescripteur(fd);
    };
    if (!::isatty(fd)) return echec(ENOTTY);
    // TIOCEXCL keeps other openers out (but not root); the lock also covers programs that
    // take it, root included.
    if (::ioctl(fd, TIOCEXCL) != 0) return echec(errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return echec(errno);

    termios t{};
    if (::tcgetattr(fd, &t) != 0) return echec(errno);
    const auto v = std::find_if(std::begin(VITESSES), std::end(VITESSES),
                                [&](const VITESSE& x) { return x.bauds == BaudRate; });
    if (v == std::end(VITESSES) || (ByteSize != 7 && ByteSize != 8) || Parity > PARITE_ESPACE ||
        StopBits > DEUX_BITS_STOP) {
        return echec(EINVAL);
    }
    ::cfmakeraw(&t);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD | (ByteSize == 7 ? CS7 : CS8);
    switch (Parity) {
        case PARITE_IMPAIRE:
            t.c_cflag |= PARENB | PARODD;
            break;
        case PARITE_PAIRE:
            t.c_cflag |= PARENB;
            break;
        case PARITE_MARQUE:
            t.c_cflag |= PARENB | PARODD | CMSPAR;
            break;
        case PARITE_ESPACE:
            t.c_cflag |= PARENB | CMSPAR;
            break;
        default:
            break;
    }
    if (StopBits != UN_BIT_STOP) t.c_cflag |= CSTOPB;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, v->code) != 0 || ::cfsetospeed(&t, v->code) != 0) return echec(errno);
    if (::tcsetattr(fd, TCSANOW, &t) != 0) {
        // A pseudo-terminal (a reader emulator, a serial-over-network bridge) has no
        // character framing and refuses 7 data bits or a parity: bytes pass whole with 8.
        if (errno != EINVAL || !EstPseudoTerminal(fd)) return echec(errno);
        t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR);
        t.c_cflag |= CS8;
        if (::tcsetattr(fd, TCSANOW, &t) != 0) return echec(errno);
    }
    if (::tcflush(fd, TCIOFLUSH) != 0) return echec(errno);
    DCB = t;
    HandleUart = fd;
    STATUS = ST_OK;
}

void TEntreesSorties::BrancherLigneEssai(TLigneEssai* ligne) {
    Fermer();
    Essai = ligne;
}

void TEntreesSorties::Purger() {
    if (Essai != nullptr) {
        Essai->Purger();
    } else if (HandleUart >= 0) {
        ::tcflush(HandleUart, TCIFLUSH);
    }
}

void TEntreesSorties::SEND(int L, const TPDU& PDU, const std::string& NomUART,
                           std::int32_t& STATUS) {
    if (Essai != nullptr) {
        L = std::clamp(L, 0, static_cast<int>(PDU.DATA.size()));
        Essai->Ecrire(PDU.DATA.data(), L);
        STATUS = ST_OK;
        TracerIO(NomUART, true, L, PDU.DATA.data());
        return;
    }
    if (HandleUart < 0) {
        STATUS = ST_PORT_NON_OUVERT;
        return;
    }
    L = std::clamp(L, 0, static_cast<int>(PDU.DATA.size()));
    STATUS = ST_OK;
    int ecrits = 0;
    const auto limite = Horloge::now() + std::chrono::milliseconds(DELAI_ECRITURE_MS);
    while (ecrits < L) {
        ssize_t n = ::write(HandleUart, PDU.DATA.data() + ecrits, static_cast<size_t>(L - ecrits));
        if (n > 0) {
            ecrits += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            STATUS = StatutErreurSysteme(errno);
            break;
        }
        const auto reste =
            std::chrono::duration_cast<std::chrono::milliseconds>(limite - Horloge::now()).count();
        pollfd p{HandleUart, POLLOUT, 0};
        if (reste <= 0 || ::poll(&p, 1, static_cast<int>(reste)) == 0) {
            STATUS = ST_ERREUR_LIGNE;
            break;
        }
    }
    TracerIO(NomUART, true, L, PDU.DATA.data());
}

void TEntreesSorties::RECEIVE(int& L, int CAR_FIN, int TIMEOUT, TPDU& PDU,
                              const std::string& NomUART, std::int32_t& STATUS) {
    const int voulus = std::clamp(L, 0, static_cast<int>(PDU.DATA.size()));
    L = 0;
    PDU.LDATA = 0;
    if (Essai != nullptr) {
        STATUS = ST_OK;
        OCTET o = 0;
        while (L < voulus) {
            if (!Essai->Lire(o)) {
                STATUS = ST_PAS_DE_REPONSE;
                break;
            }
            PDU.DATA[L++] = o;
            if (CAR_FIN != -1 && o == CAR_FIN) break;
        }
        PDU.LDATA = static_cast<MOT16>(L);
        TracerIO(NomUART, false, L, PDU.DATA.data());
        return;
    }
    if (HandleUart < 0) {
        STATUS = ST_PORT_NON_OUVERT;
        return;
    }
    STATUS = ST_OK;
    // The silence allowed between two bytes, counted in whole read slices.
    const int silenceMax = std::max(TIMEOUT * 1000, TRANCHE_LECTURE_MS);
    auto debutSilence = Horloge::now();
    // A reader that keeps sending without ever ending its frame would restart the silence
    // at each byte: the whole receive is bounded by the time the wanted count takes on the
    // line, plus the silence allowed.
    const auto limite =
        debutSilence + std::chrono::milliseconds(DureeCaracteresMs(DCB, voulus) + silenceMax);
    bool raccroche = false;
    while (L < voulus) {
        OCTET o = 0;
        ssize_t n = ::read(HandleUart, &o, 1);
        if (n == 1) {
            PDU.DATA[L++] = o;
            debutSilence = Horloge::now();
            if (CAR_FIN != -1 && o == CAR_FIN) break;
            if (L < voulus && debutSilence >= limite) {
                STATUS = ST_ERREUR_LIGNE;
                break;
            }
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            STATUS = StatutErreurSysteme(errno);
            break;
        }
        if (raccroche) {
            // The device went away (adapter unplugged, other end of the line closed).
            STATUS = ST_ERREUR_LIGNE;
            break;
        }
        const auto silence =
            std::chrono::duration_cast<std::chrono::milliseconds>(Horloge::now() - debutSilence)
                .count();
        if (silence >= silenceMax) {
            STATUS = ST_PAS_DE_REPONSE;
            break;
        }
        pollfd p{HandleUart, POLLIN, 0};
        const int attente =
            static_cast<int>(std::min<long long>(TRANCHE_LECTURE_MS, silenceMax - silence));
        // A hang-up is only taken once what the line still held has been read.
        raccroche = ::poll(&p, 1, attente) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
    }
    PDU.LDATA = static_cast<MOT16>(L);
    TracerIO(NomUART, false, L, PDU.DATA.data());
}

std::vector<std::string> ListePortsSysfs(const std::string& racine) {
    namespace fs = std::filesystem;
    std::vector<std::string> ports;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(racine, ec)) {
        const std::string nom = e.path().filename().string();
        // Virtual consoles, pseudo-terminals and the like have no device behind them.
        if (!fs::exists(e.path() / "device", ec)) continue;
        if (nom.rfind("ttyS", 0) == 0 && nom.size() > 4 &&
            std::isdigit(static_cast<unsigned char>(nom[4])) && !UartReel(e.path(), nom)) {
            continue;
        }
        ports.push_back(nom);
    }
    std::sort(ports.begin(), ports.end(), AvantNaturel);
    return ports;
}

std::vector<std::string> ListePortsSerie() {
    return ListePortsSysfs("/sys/class/tty");
}

std::string ListeCom() {
    std::string texte;
    for (const std::string& p : ListePortsSerie()) {
        if (!texte.empty()) texte += ',';
        texte += p;
    }
    return texte;
}

void Attendre(int ms) {
    const auto fin = Horloge::now() + std::chrono::milliseconds(std::max(ms, 0));
    do {
        HoteCourant().TraiteEvenements();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (Horloge::now() <= fin);
}
