// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/hote.h"

#include <atomic>

namespace {

class HoteMuet final : public Hote {
public:
    void LigneTrace(const std::string&) override {}
    void Boite(GenreBoite, const std::string&) override {}
};

HoteMuet g_muet;
// Atomic so that a host installed on one thread is seen by the macro thread. Null restores the
// silent host.
std::atomic<Hote*> g_hote{&g_muet};

}  // namespace

Hote& HoteCourant() { return *g_hote.load(); }

void DefinitHote(Hote* hote) { g_hote.store(hote != nullptr ? hote : &g_muet); }
