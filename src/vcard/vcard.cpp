// SPDX-License-Identifier: GPL-3.0-or-later
#include "vcard/vcard.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "cardaccess/echange.h"
#include "cardaccess/pilotes_serie.h"
#include "model/contextes.h"
#include "model/texte.h"
#include "simulation/simulation.h"

namespace {

constexpr int PAUSE_CARTE_SORTIE_MS = 1000;

std::string Hex(const std::vector<OCTET>& o) {
    std::string s;
    for (OCTET b : o) s += Hex2(b) + " ";
    return s;
}

// Waits until the socket is ready or `ms` have passed (-1: no limit); signals get through only
// here. 1: ready; 0: time-out or signal; -1: the socket failed.
int Attend(int fd, short evenements, int ms) {
    sigset_t aucun;
    sigemptyset(&aucun);
    pollfd p{fd, evenements, 0};
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    int r = ::ppoll(&p, fd >= 0 ? 1 : 0, ms < 0 ? nullptr : &t, &aucun);
    if (r < 0) return errno == EINTR ? 0 : -1;
    if (r == 0) return 0;
    return (p.revents & POLLNVAL) != 0 ? -1 : 1;
}

void Pause(int ms) {
    Attend(-1, 0, ms);
}

bool LitTout(int fd, OCTET* p, std::size_t n, const std::atomic<bool>& arret) {
    while (n > 0) {
        if (arret.load()) return false;
        const int pret = Attend(fd, POLLIN, -1);
        if (pret < 0) return false;
        if (pret == 0) continue;
        ssize_t r = ::recv(fd, p, n, 0);
        if (r == 0) return false;  // the reader closed the connection
        if (r < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        // The driver writes a length and its bytes in two sends: the second waits for our
        // acknowledgement of the first, which must not be delayed. The kernel clears this
        // flag by itself, so it is set again after every read.
        int un = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &un, sizeof un);
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

bool EcritTout(int fd, const OCTET* p, std::size_t n, const std::atomic<bool>& arret) {
    while (n > 0) {
        if (arret.load()) return false;
        ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
        if (r < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                Attend(fd, POLLOUT, 1000);
                continue;
            }
            return false;
        }
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

// One framed message; the length and the bytes go in one write, so that no delay slips in
// between them.
bool EnvoieMessage(int fd, const std::vector<OCTET>& octets, const std::atomic<bool>& arret) {
    std::vector<OCTET> trame;
    trame.reserve(2 + octets.size());
    trame.push_back(static_cast<OCTET>(octets.size() >> 8));
    trame.push_back(static_cast<OCTET>(octets.size() & 0xFF));
    trame.insert(trame.end(), octets.begin(), octets.end());
    return EcritTout(fd, trame.data(), trame.size(), arret);
}

bool RecoitMessage(int fd, std::vector<OCTET>& octets, const std::atomic<bool>& arret) {
    OCTET l[2];
    if (!LitTout(fd, l, 2, arret)) return false;
    octets.assign(static_cast<std::size_t>(l[0] << 8 | l[1]), 0);
    return octets.empty() || LitTout(fd, octets.data(), octets.size(), arret);
}

int Connecte(const OPTIONS_VCARD& o) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(o.port));
    if (::inet_pton(AF_INET, o.hote.c_str(), &a.sin_addr) != 1) return -1;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int un = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &un, sizeof un);
    int r = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    if (r < 0 && errno == EINPROGRESS && Attend(fd, POLLOUT, 1000) > 0) {
        int erreur = 0;
        socklen_t l = sizeof erreur;
        r = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &erreur, &l) == 0 && erreur == 0 ? 0 : -1;
    }
    if (r < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

TCarteVirtuelle::TCarteVirtuelle(int CTX, const std::string& fichier)
    : ctx_(CTX), fichier_(fichier) {}

std::int32_t TCarteVirtuelle::Operation(TPDU& T) {
    PCONTEXTE_CARTE c = Contexte(ctx_);
    if (c == nullptr) return ST_PAS_DE_REPONSE;
    // The dispatcher drops simulation after a failure; this card stays in its file.
    c->SIMUL = true;
    c->NOMSIMUL = fichier_;
    std::int32_t STATUS = 0;
    // Memory cards of type M4 know only ISO IN and ISO OUT: a command of any case becomes
    // one of them, as serial readers do it. The card file is locked for the whole exchange,
    // as in the console and the window.
    SimulerFichier(ctx_, T, STATUS, [](int type, TPDU& t) {
        if (type == M4 || type == B4B0) ConvertirCode9(t);
    });
    return STATUS;
}

std::int32_t TCarteVirtuelle::MiseSousTension(bool chaud) {
    TPDU T;
    T.DATA[0] = chaud ? OP_RESET_CHAUD : OP_MST;
    std::int32_t STATUS = Operation(T);
    // Simulated cards count the whole answer to reset in DATA[5].
    if (STATUS == 0 && T.DATA[5] > 0) {
        atr_.assign(T.DATA.begin() + IDX_DONNEES, T.DATA.begin() + IDX_DONNEES + T.DATA[5]);
    } else {
        atr_.clear();
        if (STATUS == 0) STATUS = ST_PAS_DE_REPONSE;
    }
    return STATUS;
}

std::int32_t TCarteVirtuelle::MiseHorsTension() {
    TPDU T;
    T.DATA[0] = OP_MHT;
    return Operation(T);
}

std::int32_t TCarteVirtuelle::Commande(const std::vector<OCTET>& apdu,
                                       std::vector<OCTET>& reponse) {
    reponse.clear();
    // What the transfer record cannot carry as a command is a wrong length for the card.
    if (apdu.size() < 4 || apdu.size() > MAX_APDU_VCARD) {
        reponse = {0x67, 0x00};
        return 0;
    }
    TPDU T;
    T.DATA[0] = OP_GENERIQUE;
    std::copy(apdu.begin(), apdu.end(), T.DATA.begin() + 1);
    T.LDATA = static_cast<MOT16>(apdu.size());
    std::int32_t STATUS = Operation(T);
    if (STATUS != 0) return STATUS;
    const int n = T.DATA[5];
    if (n < 2) return ST_PAS_DE_REPONSE;
    reponse.assign(T.DATA.begin() + IDX_DONNEES, T.DATA.begin() + IDX_DONNEES + n);
    return 0;
}

TCarteVirtuelle::Suite TCarteVirtuelle::Traite(const std::vector<OCTET>& message,
                                               std::vector<OCTET>& reponse) {
    reponse.clear();
    if (message.empty()) return Suite::Rien;
    if (message.size() == 1) {
        switch (message[0]) {
            case VPCD_HORS_TENSION:
                MiseHorsTension();
                return Suite::Rien;
            case VPCD_SOUS_TENSION:
            case VPCD_RESET:
                // A failed power-up leaves no answer to reset: the next request for it
                // shows the card gone.
                MiseSousTension(message[0] == VPCD_RESET);
                return Suite::Rien;
            case VPCD_ATR:
                if (atr_.empty()) return Suite::Deconnecter;
                reponse = atr_;
                return Suite::Repondre;
            default:
                return Suite::Rien;  // a control byte this card does not know
        }
    }
    return Commande(message, reponse) == 0 ? Suite::Repondre : Suite::Deconnecter;
}

void ServirCarte(TCarteVirtuelle& carte, const OPTIONS_VCARD& options,
                 const std::atomic<bool>& arret) {
    bool connecteSignale = false;
    while (!arret.load()) {
        if (carte.ATR().empty()) {
            // The card failed: it comes back when its file answers a power-up again.
            if (carte.MiseSousTension(false) != 0) {
                Pause(1000);
                continue;
            }
            carte.MiseHorsTension();
        }
        int fd = Connecte(options);
        if (fd < 0) {
            Pause(options.pauseMs);
            continue;
        }
        if (options.bavard || !connecteSignale) {
            std::fprintf(stderr, "quibo-vcard: connected to the virtual reader on port %d\n",
                         options.port);
            connecteSignale = true;
        }
        std::vector<OCTET> message, reponse;
        bool carteSortie = false;
        while (RecoitMessage(fd, message, arret)) {
            const TCarteVirtuelle::Suite s = carte.Traite(message, reponse);
            if (options.bavard) {
                std::fprintf(stderr, "quibo-vcard: <- %s\n", Hex(message).c_str());
                if (s == TCarteVirtuelle::Suite::Repondre) {
                    std::fprintf(stderr, "quibo-vcard: -> %s\n", Hex(reponse).c_str());
                }
            }
            if (s == TCarteVirtuelle::Suite::Deconnecter) {
                carteSortie = true;
                break;
            }
            if (s == TCarteVirtuelle::Suite::Repondre && !EnvoieMessage(fd, reponse, arret)) break;
        }
        ::close(fd);
        if (options.bavard) std::fprintf(stderr, "quibo-vcard: connection closed\n");
        // A card that left stays out longer than the service's polling period, so that the
        // service sees it go before it comes back.
        if (!arret.load()) Pause(carteSortie ? PAUSE_CARTE_SORTIE_MS : options.pauseMs);
    }
}
