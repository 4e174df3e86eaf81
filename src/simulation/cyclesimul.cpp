// SPDX-License-Identifier: GPL-3.0-or-later
#include "simulation/cyclesimul.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

// Images are at most a few kilobytes; anything far beyond is not a card and is not loaded.
constexpr off_t TAILLE_MAX_SIMUL = 16 * 1024 * 1024;

// A card replaced under us again and again is given up rather than waited on forever.
constexpr int ESSAIS_OUVERTURE = 1000;

bool EcritTout(int fd, const OCTET* p, std::size_t n, off_t position) {
    while (n > 0) {
        ssize_t k = position >= 0 ? ::pwrite(fd, p, n, position) : ::write(fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= static_cast<std::size_t>(k);
        if (position >= 0) position += k;
    }
    return true;
}

bool LitTout(int fd, std::vector<OCTET>& octets, off_t taille) {
    octets.resize(static_cast<std::size_t>(taille));
    std::size_t lu = 0;
    for (;;) {
        if (lu == octets.size()) octets.resize(octets.size() + 4096);  // grew since fstat
        ssize_t k = ::pread(fd, octets.data() + lu, octets.size() - lu, static_cast<off_t>(lu));
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) return false;
        if (k == 0) break;
        lu += static_cast<std::size_t>(k);
        if (lu > static_cast<std::size_t>(TAILLE_MAX_SIMUL)) return false;
    }
    octets.resize(lu);
    return true;
}

bool VerrouFichier(int fd, int genre) {
    while (::flock(fd, genre) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

}  // namespace

bool SimulSansDroitEcriture(const struct stat& st) {
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

CYCLE_SIMUL::CYCLE_SIMUL(const std::string& chemin, bool ecriture) {
    if (Ouvre(chemin, ecriture)) return;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    octets_.clear();
}

CYCLE_SIMUL::~CYCLE_SIMUL() {
    if (fd_ >= 0) ::close(fd_);  // releases the lock
}

bool CYCLE_SIMUL::Ouvre(const std::string& chemin, bool ecriture) {
    if (chemin.empty()) return false;
    cible_ = chemin;
    // O_NONBLOCK: a FIFO named as a card must never hold the program. O_NOFOLLOW: a link is
    // resolved first, so that the rewrite replaces the card it points to, not the link.
    const int drapeaux = (ecriture ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;
    for (int essai = 0; essai < ESSAIS_OUVERTURE; ++essai) {
        fd_ = ::open(cible_.c_str(), drapeaux);
        if (fd_ < 0 && errno == ELOOP) {
            char reel[PATH_MAX];
            if (::realpath(chemin.c_str(), reel) == nullptr) return false;
            cible_ = reel;
            fd_ = ::open(cible_.c_str(), drapeaux);
        }
        if (fd_ < 0) {
            if (errno == EACCES || errno == EROFS || errno == EPERM) {
                // Readable but not writable: the caller refuses it with its own status.
                fd_ = ::open(cible_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
                if (fd_ >= 0 && ::fstat(fd_, &st_) == 0 && S_ISREG(st_.st_mode)) LectureSeule();
            }
            return false;
        }
        if (::fstat(fd_, &st_) != 0 || !S_ISREG(st_.st_mode) || st_.st_size > TAILLE_MAX_SIMUL) {
            return false;
        }
        if (ecriture && SimulSansDroitEcriture(st_)) {
            LectureSeule();
            return false;
        }
        if (!VerrouFichier(fd_, ecriture ? LOCK_EX : LOCK_SH)) return false;
        // Another program may have renamed a new image over the card while we waited: the
        // lock we hold is then on the old one, so start again on the current file.
        struct stat actuel {};
        if (::stat(cible_.c_str(), &actuel) != 0) return false;
        if (actuel.st_dev == st_.st_dev && actuel.st_ino == st_.st_ino) {
            if (::fstat(fd_, &st_) != 0) return false;
            break;
        }
        ::close(fd_);
        fd_ = -1;
    }
    if (fd_ < 0) return false;
    if (ecriture) {
        // A temporary file left by a program killed in the middle of a rewrite.
        ::unlink((cible_ + SUFFIXE_TEMP_SIMUL).c_str());
    }
    if (!LitTout(fd_, octets_, st_.st_size)) return false;
    etat_ = OUVERT;
    type_ = octets_.empty() ? -1 : octets_[0];
    return true;
}

void CYCLE_SIMUL::LectureSeule() {
    etat_ = LECTURE_SEULE;
    OCTET premier = 0;
    type_ = ::pread(fd_, &premier, 1, 0) == 1 ? premier : -1;
}

bool CYCLE_SIMUL::Ecrit(const std::vector<OCTET>& image) {
    if (etat_ != OUVERT || fd_ < 0) return false;
    if (image == octets_) return true;
    bool surPlace = st_.st_nlink > 1;  // a hard-linked card keeps all of its names
    bool ok = !surPlace && EcritParRenommage(image, surPlace);
    if (surPlace) ok = EcritSurPlace(image);
    if (ok) octets_ = image;
    return ok;
}

bool CYCLE_SIMUL::EcritParRenommage(const std::vector<OCTET>& image, bool& surPlace) {
    // A folder nobody may write (by its mode bits, as for the card, so root too) takes no
    // temporary file: the card is rewritten in place, under the lock.
    const auto pos = cible_.rfind('/');
    const std::string dossier = pos == std::string::npos ? "."
                                : pos == 0               ? "/"
                                                         : cible_.substr(0, pos);
    struct stat sd {};
    if (::stat(dossier.c_str(), &sd) == 0 && SimulSansDroitEcriture(sd)) {
        surPlace = true;
        return false;
    }
    const std::string temp = cible_ + SUFFIXE_TEMP_SIMUL;
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        // The folder cannot take a temporary file but the card is writable (we hold it open
        // for writing): rewrite it in place, under the lock.
        surPlace = errno == EACCES || errno == EPERM || errno == EROFS || errno == ENOSPC ||
                   errno == EDQUOT;
        return false;
    }
    // The new image keeps the card's rights and owner; when the owner cannot be kept, the
    // card is rewritten in place rather than handed to us.
    bool ok = ::fchmod(fd, st_.st_mode & 07777) == 0;
    if (ok && (st_.st_uid != ::geteuid() || st_.st_gid != ::getegid()) &&
        ::fchown(fd, st_.st_uid, st_.st_gid) != 0) {
        ::close(fd);
        ::unlink(temp.c_str());
        surPlace = true;
        return false;
    }
    ok = ok && EcritTout(fd, image.data(), image.size(), -1) && ::fdatasync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && std::rename(temp.c_str(), cible_.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

// Unlike the rename, a kill in the middle of this write can leave the image half new: only
// hard-linked cards and cards in folders nobody may write take this road.
bool CYCLE_SIMUL::EcritSurPlace(const std::vector<OCTET>& image) {
    bool ok = EcritTout(fd_, image.data(), image.size(), 0);
    if (ok && image.size() < octets_.size())
        ok = ::ftruncate(fd_, static_cast<off_t>(image.size())) == 0;
    return ok && ::fdatasync(fd_) == 0;
}
