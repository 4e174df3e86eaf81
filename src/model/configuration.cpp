#include "model/configuration.h"

#include <unistd.h>

#include <climits>

namespace {

CONFIGURATION g_configuration;

std::string DossierExecutable() {
    char chemin[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", chemin, sizeof chemin - 1);
    if (n <= 0) return "./";
    std::string s(chemin, static_cast<std::size_t>(n));
    auto pos = s.rfind('/');
    return pos == std::string::npos ? std::string("./") : s.substr(0, pos + 1);
}

std::string& DossierProgrammeMutable() {
    static std::string dossier = DossierExecutable();
    return dossier;
}

}  // namespace

CONFIGURATION& Configuration() { return g_configuration; }

const std::string& DossierProgramme() { return DossierProgrammeMutable(); }

void DefinitDossierProgramme(const std::string& dossier) {
    std::string d = dossier;
    if (d.empty() || d.back() != '/') d += '/';
    DossierProgrammeMutable() = d;
}
