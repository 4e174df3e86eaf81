// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/fichiers.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// Loops because write may take fewer bytes than asked. An interrupted call (EINTR) is retried; any
// other error, or a write of zero bytes, gives false, so the loop cannot spin forever. With n == 0
// it returns true without writing.
bool EcritTout(int fd, const OCTET* p, std::size_t n) {
    while (n > 0) {
        ssize_t k = ::write(fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

// Folder part of a path, used both to sync the folder and to scan for stale temporaries: "a/b.txt"
// gives "a", "/b.txt" gives "/", and "b.txt" gives ".".
std::string Dossier(const std::string& chemin) {
    auto pos = chemin.rfind('/');
    if (pos == std::string::npos) return ".";
    return pos == 0 ? "/" : chemin.substr(0, pos);
}

}  // namespace

bool EcrireFichierAtomique(const std::string& chemin, const OCTET* octets, std::size_t n,
                           std::optional<mode_t> mode, bool durable) {
    // mkostemp replaces the six X's in place, so the "<pid>-" part stays readable for
    // SupprimeTemporairesPerimes.
    std::string modele = chemin + ".quibo-" + std::to_string(::getpid()) + "-XXXXXX";
    int fd = ::mkostemp(modele.data(), O_CLOEXEC);
    if (fd < 0) return false;
    if (!mode) {
        struct stat st {};
        mode = ::stat(chemin.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    }
    // The data is synced before the rename, so the final name never points at blocks that are not
    // yet written.
    bool ok = ::fchmod(fd, *mode) == 0 && EcritTout(fd, octets, n) && ::fsync(fd) == 0;
    // close runs even after an earlier failure, so the descriptor is not leaked. Its own failure
    // also fails the write.
    ok = (::close(fd) == 0) && ok;
    ok = ok && std::rename(modele.c_str(), chemin.c_str()) == 0;
    // On any failure the temporary file is removed and the old file is left as it was.
    if (!ok) {
        ::unlink(modele.c_str());
        return false;
    }
    if (durable) {
        // A failure to open or sync the folder is ignored. The rename has already happened, so
        // true is still returned.
        int dfd = ::open(Dossier(chemin).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
    }
    return true;
}

void SupprimeTemporairesPerimes(const std::string& chemin) {
    const std::string dossier = Dossier(chemin);
    const auto pos = chemin.rfind('/');
    const std::string prefixe =
        (pos == std::string::npos ? chemin : chemin.substr(pos + 1)) + ".quibo-";
    DIR* d = ::opendir(dossier.c_str());
    if (d == nullptr) return;
    while (const dirent* e = ::readdir(d)) {
        const std::string nom = e->d_name;
        if (nom.compare(0, prefixe.size(), prefixe) != 0) continue;
        const char* p = nom.c_str() + prefixe.size();
        char* fin = nullptr;
        const long pid = std::strtol(p, &fin, 10);
        // Only names of the form "<prefixe><positive pid>-..." are ours. A name with no number, a
        // zero, or no '-' after the digits is skipped.
        if (fin == p || *fin != '-' || pid <= 0) continue;
        // Signal 0 only probes the process. Only ESRCH proves that it is gone, so an EPERM answer
        // (a living process of another user) keeps the file.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        ::unlink((dossier + "/" + nom).c_str());
    }
    ::closedir(d);
}
