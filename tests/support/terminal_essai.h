// SPDX-License-Identifier: GPL-3.0-or-later
// A pseudo-terminal standing for a serial port that can be opened: its slave path is the
// port name. Nothing answers on the other end.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "cardaccess/entreessorties.h"

class TerminalEssai {
  public:
    TerminalEssai() {
        maitre_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char nom[128];
        if (maitre_ >= 0 && ::grantpt(maitre_) == 0 && ::unlockpt(maitre_) == 0 &&
            ::ptsname_r(maitre_, nom, sizeof nom) == 0) {
            esclave_ = nom;
        }
    }
    ~TerminalEssai() {
        if (maitre_ >= 0) ::close(maitre_);
    }
    TerminalEssai(const TerminalEssai&) = delete;
    TerminalEssai& operator=(const TerminalEssai&) = delete;

    // Full path of the slave side ("/dev/pts/N"), empty when none could be made.
    const std::string& Port() const { return esclave_; }

    // True when someone holds the port: another opener is refused.
    static bool Pris(const std::string& port) {
        TEntreesSorties autre;
        std::int32_t st = 0;
        autre.OuvrirCom(port, 9600, 8, PARITE_AUCUNE, UN_BIT_STOP, st);
        return st == ST_PORT_REFUSE;
    }

  private:
    int maitre_ = -1;
    std::string esclave_;
};
