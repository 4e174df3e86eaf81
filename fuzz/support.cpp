#include "support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/demarrage.h"
#include "model/configuration.h"

namespace {
std::string g_dossier;

void Nettoie() {
    ArreteSysteme();
    std::error_code ec;
    if (!g_dossier.empty()) std::filesystem::remove_all(g_dossier, ec);
}
}  // namespace

const std::string& DossierFuzz() {
    return g_dossier;
}

std::string EcritFichierFuzz(const std::string& nom, const std::uint8_t* data, std::size_t size) {
    std::string chemin = g_dossier + nom;
    std::ofstream f(chemin, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return chemin;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* prog = std::getenv("QUIBO_PROGDIR");
    DefinitDossierProgramme(prog != nullptr && *prog != '\0' ? prog : QUIBO_PROGDIR);
    char modele[] = "/tmp/quibo-fuzz-XXXXXX";
    if (mkdtemp(modele) == nullptr) std::abort();
    g_dossier = std::string(modele) + "/";
    DefinitDossierUtilisateur(g_dossier);
    OPTIONS_DEMARRAGE options;
    options.langue = "FR";
    options.verifieAide = false;
    if (!DemarreSysteme(options)) std::abort();
    std::atexit(Nettoie);
    return 0;
}
