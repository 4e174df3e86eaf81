// SPDX-License-Identifier: GPL-3.0-or-later
// The private PC/SC service that scripts/pcsc-env starts for the tests (pcscd with the two
// "Virtual PCD" slots, quibo-vcard serving a card in the first one), when there is one.
#pragma once

#include <string>

struct ENVIRONNEMENT_PCSC {
    std::string dossier;       // QUIBO_PCSC_ENV
    std::string socket;        // QUIBO_PCSC_SOCKET
    std::string fichierCarte;  // QUIBO_VCARD_FILE, served in the first slot
    std::string vcard;         // QUIBO_VCARD_BIN
    int port = 0;              // QUIBO_VPCD_PORT, the first slot
};

// nullptr when the tests run without the service.
const ENVIRONNEMENT_PCSC* EnvironnementPCSC();

// The tests that use the service take it in turn (ctest runs tests side by side).
class VerrouPCSC {
  public:
    VerrouPCSC();
    ~VerrouPCSC();
    VerrouPCSC(const VerrouPCSC&) = delete;
    VerrouPCSC& operator=(const VerrouPCSC&) = delete;

  private:
    int fd_ = -1;
};

#define EXIGE_SERVICE_PCSC()                                                                    \
    if (EnvironnementPCSC() == nullptr)                                                         \
    GTEST_SKIP() << "no private PC/SC service: QUIBO_PCSC_ENV is not set (scripts/test starts " \
                    "it with scripts/pcsc-env)"
