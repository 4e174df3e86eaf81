// SPDX-License-Identifier: GPL-3.0-or-later
#include "environnement_pcsc.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace {

// Returns null unless all five variables are set, and then the tests skip. atoi gives 0 for a port
// that is not a number.
std::unique_ptr<ENVIRONNEMENT_PCSC> Lit() {
    const char* dossier = std::getenv("QUIBO_PCSC_ENV");
    const char* socket = std::getenv("QUIBO_PCSC_SOCKET");
    const char* carte = std::getenv("QUIBO_VCARD_FILE");
    const char* vcard = std::getenv("QUIBO_VCARD_BIN");
    const char* port = std::getenv("QUIBO_VPCD_PORT");
    if (!dossier || !socket || !carte || !vcard || !port) return nullptr;
    auto e = std::make_unique<ENVIRONNEMENT_PCSC>();
    e->dossier = dossier;
    e->socket = socket;
    e->fichierCarte = carte;
    e->vcard = vcard;
    e->port = std::atoi(port);
    // pcsc-lite reads the socket's name once, at its first call: before any test.
    ::setenv("PCSCLITE_CSOCK_NAME", socket, 1);
    return e;
}

// Built during static initialisation, so PCSCLITE_CSOCK_NAME is set before main runs any test.
const std::unique_ptr<ENVIRONNEMENT_PCSC> g_env = Lit();

}  // namespace

const ENVIRONNEMENT_PCSC* EnvironnementPCSC() {
    return g_env.get();
}

// Takes an exclusive flock on "verrou" in the service folder, blocking until another test process
// lets it go. If the file cannot be opened, no lock is held and no error is raised. The destructor
// unlocks and closes.
VerrouPCSC::VerrouPCSC() {
    if (g_env == nullptr) return;
    fd_ = ::open((g_env->dossier + "/verrou").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
}

VerrouPCSC::~VerrouPCSC() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
}
