#include "model/fichiers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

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

std::string Dossier(const std::string& chemin) {
    auto pos = chemin.rfind('/');
    if (pos == std::string::npos) return ".";
    return pos == 0 ? "/" : chemin.substr(0, pos);
}

}  // namespace

bool EcrireFichierAtomique(const std::string& chemin, const OCTET* octets, std::size_t n,
                           std::optional<mode_t> mode, bool durable) {
    std::string modele = chemin + ".XXXXXX";
    int fd = ::mkostemp(modele.data(), O_CLOEXEC);
    if (fd < 0) return false;
    if (!mode) {
        struct stat st {};
        mode = ::stat(chemin.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    }
    bool ok = ::fchmod(fd, *mode) == 0 && EcritTout(fd, octets, n) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && std::rename(modele.c_str(), chemin.c_str()) == 0;
    if (!ok) {
        ::unlink(modele.c_str());
        return false;
    }
    if (durable) {
        int dfd = ::open(Dossier(chemin).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
    }
    return true;
}
