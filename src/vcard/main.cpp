// SPDX-License-Identifier: GPL-3.0-or-later
// quibo-vcard: serves one QUIBO simulated card to the PC/SC service through vsmartcard's
// virtual reader driver (vpcd).
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>

#include "model/catalogue.h"
#include "model/configuration.h"
#include "cardaccess/lecteur.h"
#include "model/contextes.h"
#include "exploration/capture.h"
#include "vcard/vcard.h"

namespace {

std::atomic<bool> g_arret{false};

void Arrete(int) {
    g_arret.store(true);
}

void Aide() {
    std::puts(
        "Usage: quibo-vcard FILE [--port P] [--verbose]\n"
        "Serves the QUIBO simulated card FILE (.SIM) to the PC/SC service through the virtual\n"
        "reader driver of vsmartcard (vpcd): any PC/SC program then sees it as a card in the\n"
        "reader \"Virtual PCD\". The card keeps its state in its file.\n"
        "It serves the ISO 7816-4 family cards (ISO7816_4, EMV, IAS, SIM, CALYPSO files). The\n"
        "bank memory cards (M4, B4B0, M9 files) are not ISO cards: PC/SC programs cannot talk\n"
        "to them through it; use them in QUIBO itself.\n"
        "\n"
        "  --port P     TCP port of the virtual reader slot on 127.0.0.1 (default 35963, the\n"
        "               first slot; 35964 is the second)\n"
        "  --verbose    show every message exchanged with the reader on standard error\n"
        "  --help       show this help and exit\n"
        "\n"
        "It reconnects when the PC/SC service restarts, and stops on SIGTERM or SIGINT.");
}

std::string DossierExecutable() {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("./") : p.parent_path().string() + "/";
}

}  // namespace

int main(int argc, char** argv) {
    OPTIONS_VCARD options;
    std::string fichier;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            Aide();
            return 0;
        } else if (a == "--port" && i + 1 < argc) {
            const std::string v = argv[++i];
            if (v.empty() || v.size() > 5 ||
                v.find_first_not_of("0123456789") != std::string::npos || std::stoi(v) < 1 ||
                std::stoi(v) > 65535) {
                std::fprintf(stderr, "quibo-vcard: --port takes a TCP port number (1-65535)\n");
                return 2;
            }
            options.port = std::stoi(v);
        } else if (a == "--verbose" || a == "-v") {
            options.bavard = true;
        } else if (!a.empty() && a[0] != '-' && fichier.empty()) {
            fichier = a;
        } else {
            std::fprintf(stderr, "quibo-vcard: unexpected argument %s (see --help)\n", a.c_str());
            return 2;
        }
    }
    if (fichier.empty()) {
        std::fprintf(stderr, "quibo-vcard: name a simulated card file (see --help)\n");
        return 2;
    }

    // The signals that stop the card are let through only while it waits for the reader.
    sigset_t arret;
    sigemptyset(&arret);
    sigaddset(&arret, SIGTERM);
    sigaddset(&arret, SIGINT);
    sigprocmask(SIG_BLOCK, &arret, nullptr);
    struct sigaction sa {};
    sa.sa_handler = Arrete;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);

    DefinitDossierProgramme(DossierExecutable());
    ConfigurationModifiable()->LANGUE = LangueDemarrage();
    OuvrirCatalogueGeneral(DossierProgramme(), Configuration().LANGUE);
    // A context with no reader of its own: the card is reached only through its file.
    OuvrirContexte(1);

    std::error_code ec;
    const std::string chemin = std::filesystem::absolute(fichier, ec).string();
    TCarteVirtuelle carte(1, ec ? fichier : chemin);
    // As a reader does with a card put in: power it up for its answer to reset, and leave it
    // unpowered until the service powers it.
    std::int32_t status = carte.MiseSousTension(false);
    if (status != 0) {
        std::fprintf(stderr, "quibo-vcard: %s: %s (%d)\n", fichier.c_str(), Message(status).c_str(),
                     status);
        FermerContexte(1);
        return 1;
    }
    carte.MiseHorsTension();

    // No capture, from any program, replaces the card while it is served.
    MARQUE_SERVICE marque(ec ? fichier : chemin);
    ServirCarte(carte, options, g_arret);

    // A card taken out of its reader loses power.
    carte.MiseHorsTension();
    FermerContexte(1);
    FermerCatalogueGeneral();
    return 0;
}
