// SPDX-License-Identifier: GPL-3.0-or-later
#include "emulateur.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

#include "support/attente.h"

// The master side is opened, granted and unlocked, and the slave path is then taken from it. Any
// failure throws, so a built pair always has both descriptors open.
PaireTerminal::PaireTerminal() {
    maitre_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (maitre_ < 0 || ::grantpt(maitre_) != 0 || ::unlockpt(maitre_) != 0) {
        throw std::runtime_error("posix_openpt");
    }
    char nom[128];
    if (::ptsname_r(maitre_, nom, sizeof nom) != 0) throw std::runtime_error("ptsname");
    esclave_ = nom;
    garde_ = ::open(nom, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (garde_ < 0) throw std::runtime_error("pts");
    // Raw mode is set through the guard descriptor before any driver opens the slave, so bytes
    // pass through without line editing or translation.
    termios t{};
    ::tcgetattr(garde_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(garde_, TCSANOW, &t);
}

PaireTerminal::~PaireTerminal() {
    if (garde_ >= 0) ::close(garde_);
    if (maitre_ >= 0) ::close(maitre_);
}

// Closing both the master and the guard leaves the driver's slave descriptor with no other end.
// The -1 values keep the destructor from closing them a second time.
void PaireTerminal::FermeMaitre() {
    if (maitre_ >= 0) ::close(maitre_);
    maitre_ = -1;
    if (garde_ >= 0) ::close(garde_);
    garde_ = -1;
}

// The wait is cut into 10 ms polls so that a stop request is seen within one slice. Elapsed time
// is counted in 10 ms steps, not measured.
bool Canal::LitAvant(int ms, OCTET& o) {
    int attendu = 0;
    while (Actif() && attendu < ms) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 10) > 0 && (p.revents & POLLIN)) {
            if (::read(fd_, &o, 1) == 1) return true;
        }
        attendu += 10;
    }
    return false;
}

// This blocks in 100 ms slices until a byte arrives, and returns false only once the emulator is
// stopping.
bool Canal::Lit(OCTET& o) {
    while (Actif()) {
        if (LitAvant(100, o)) return true;
    }
    return false;
}

// On a stop it returns false with `o` holding the bytes read so far.
bool Canal::LitN(std::size_t n, Octets& o) {
    o.clear();
    OCTET x = 0;
    while (o.size() < n) {
        if (!Lit(x)) return false;
        o.push_back(x);
    }
    return true;
}

// At least one byte is read, and the end byte is kept as the last element of `o`.
bool Canal::LitJusqua(OCTET fin, Octets& o) {
    o.clear();
    OCTET x = 0;
    do {
        if (!Lit(x)) return false;
        o.push_back(x);
    } while (x != fin);
    return true;
}

// Partial writes are continued. An error or a zero-byte write ends the call silently, with the
// rest unsent.
void Canal::Ecrit(const Octets& o) {
    std::size_t fait = 0;
    while (fait < o.size()) {
        ssize_t n = ::write(fd_, o.data() + fait, o.size() - fait);
        if (n <= 0) return;
        fait += static_cast<std::size_t>(n);
    }
}

// The thread must be joined before the members it uses are destroyed. A subclass whose loop calls
// its own methods has to call Arrete in its own destructor, as this one runs only after the
// subclass's part is gone.
Emulateur::~Emulateur() {
    Arrete();
}

// The turn counter is incremented only after `boucle` returns, so a noted command counts as done
// once its answer has been written. The stop flag is checked before each turn.
void Emulateur::Demarre(std::function<void(Canal&)> boucle) {
    fil_ = std::thread([this, boucle] {
        Canal c(paire_.Maitre(), arret_);
        while (c.Actif()) {
            boucle(c);
            std::lock_guard<std::mutex> g(m_);
            ++tours_;
        }
    });
}

// Joining only when the thread is joinable makes a second call harmless.
void Emulateur::Arrete() {
    arret_.store(true);
    if (fil_.joinable()) fil_.join();
}

void Emulateur::Prevoir(std::initializer_list<Defaut> d) {
    std::lock_guard<std::mutex> g(m_);
    defauts_.insert(defauts_.end(), d.begin(), d.end());
}

// Faults are taken first in, first out; with none queued the answer is left as it is.
Defaut Emulateur::Suivant() {
    std::lock_guard<std::mutex> g(m_);
    if (defauts_.empty()) return Defaut::Aucun;
    Defaut d = defauts_.front();
    defauts_.pop_front();
    return d;
}

// `notees_` keeps growing while OublieCommandes clears only the list, so AttendRepos still counts
// forgotten commands.
void Emulateur::Note(const Octets& commande) {
    std::lock_guard<std::mutex> g(m_);
    commandes_.push_back(commande);
    ++notees_;
}

// A turn that returns without Note, such as on a frame that does not decode, still counts.
// `tours_` can thus exceed `notees_`, hence the >= test.
bool Emulateur::AttendRepos() {
    return AttendQue([this] {
        std::lock_guard<std::mutex> g(m_);
        return tours_ >= notees_;
    });
}

std::vector<Octets> Emulateur::Commandes() const {
    std::lock_guard<std::mutex> g(m_);
    return commandes_;
}

void Emulateur::OublieCommandes() {
    std::lock_guard<std::mutex> g(m_);
    commandes_.clear();
}

// For example, p2 0x10 with le 3 gives 10 11 12; values past 0xFF wrap to 0x00.
Octets DonneesCarte(OCTET p2, int le) {
    Octets d;
    for (int i = 0; i < le; ++i) d.push_back(static_cast<OCTET>(p2 + i));
    return d;
}

std::pair<OCTET, OCTET> SWCarte(OCTET ins) {
    return ins == 0x20 ? std::make_pair<OCTET, OCTET>(0x63, 0xC1)
                       : std::make_pair<OCTET, OCTET>(0x90, 0x00);
}

// The range stops at the vector's end, so the default `fin` covers the whole vector.
OCTET XorOctets(const Octets& o, std::size_t debut, std::size_t fin) {
    OCTET x = 0;
    for (std::size_t i = debut; i < o.size() && i < fin; ++i) x ^= o[i];
    return x;
}

// The appended byte is the XOR of every byte before it, so the XOR of the whole result is 0.
Octets AvecLrc(Octets o) {
    o.push_back(XorOctets(o));
    return o;
}
