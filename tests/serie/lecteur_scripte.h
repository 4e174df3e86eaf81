// SPDX-License-Identifier: GPL-3.0-or-later
// A scripted reader in place of a serial device: it takes what the driver writes and answers
// the bytes it was given, then stays silent.
#pragma once

#include <string>

#include "cardaccess/entreessorties.h"

class LecteurScripte final : public TLigneEssai {
  public:
    std::string aEnvoyer;
    std::string recu;
    void Ecrire(const OCTET* o, int n) override { recu.append(o, o + n); }
    bool Lire(OCTET& o) override {
        if (aEnvoyer.empty()) return false;
        o = static_cast<OCTET>(aEnvoyer.front());
        aEnvoyer.erase(0, 1);
        return true;
    }
};
