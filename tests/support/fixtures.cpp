// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fixtures.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

// QUIBO_PROGDIR in the environment wins over the compiled-in path. Callers append file names
// directly, as in + "quibo-console", so the value must end with a separator.
std::string DossierProgrammeBuild() {
    if (const char* e = std::getenv("QUIBO_PROGDIR")) return e;
    return QUIBO_PROGDIR;
}

std::string DossierSources() { return QUIBO_SOURCE_DIR; }

DossierTemporaire::DossierTemporaire() {
    // mkdtemp replaces XXXXXX inside modele's own buffer, so on success modele holds the created
    // folder.
    std::string modele = (std::filesystem::temp_directory_path() / "quibo-test-XXXXXX").string();
    if (::mkdtemp(modele.data()) == nullptr) throw std::runtime_error("mkdtemp");
    chemin_ = modele;
}

DossierTemporaire::~DossierTemporaire() {
    // The error_code form keeps the destructor from throwing if removal fails; such a failure is
    // ignored.
    std::error_code ec;
    std::filesystem::remove_all(chemin_, ec);
}

void DossierTemporaire::Ecrit(const std::string& nom, const std::string& contenu) const {
    std::ofstream f(Fichier(nom), std::ios::binary);
    f << contenu;
}

void DossierTemporaire::EcritOctets(const std::string& nom,
                                    const std::vector<unsigned char>& octets) const {
    std::ofstream f(Fichier(nom), std::ios::binary);
    f.write(reinterpret_cast<const char*>(octets.data()), static_cast<std::streamsize>(octets.size()));
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string LitFichier(const std::string& chemin) {
    std::ifstream f(chemin, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::vector<unsigned char> LitOctets(const std::string& chemin) {
    std::string s = LitFichier(chemin);
    return {s.begin(), s.end()};
}

int LanceCommande(const std::string& commande, std::string& sortie) {
    sortie.clear();
    FILE* p = ::popen(commande.c_str(), "r");
    if (p == nullptr) return -1;
    char tampon[4096];
    std::size_t n;
    while ((n = std::fread(tampon, 1, sizeof tampon, p)) > 0) sortie.append(tampon, n);
    int st = ::pclose(p);
    // Returns the command's exit status, or -1 if popen failed or the command did not exit
    // normally, for instance when killed by a signal.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}
