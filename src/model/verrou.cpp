// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/verrou.h"

#include <array>
#include <atomic>

#include "model/contextes.h"

namespace {

std::atomic<bool> g_occupe{false};
// Slot 0 stays unused: GardeContexte turns an invalid context into 0 and then touches no counter.
std::array<std::atomic<int>, NB_CONTEXTES + 1> g_marques{};

bool ContexteValide(int ctx) { return ctx >= 1 && ctx <= NB_CONTEXTES; }

}  // namespace

std::recursive_mutex& VerrouInterpreteur() {
    static std::recursive_mutex verrou;
    return verrou;
}

// exchange returns the old value, so only the guard that finds the flag false acquires it; one
// made while the flag is set leaves it alone when destroyed.
GardeOccupation::GardeOccupation() : acquise_(!g_occupe.exchange(true)) {}

GardeOccupation::~GardeOccupation() {
    if (acquise_) g_occupe.store(false);
}

std::int32_t GardeOccupation::Statut() const { return acquise_ ? ST_OK : ST_OCCUPE; }

bool OperationEnCours() { return g_occupe.load(); }

GardeContexte::GardeContexte(int ctx) : ctx_(ContexteValide(ctx) ? ctx : 0) {
    if (ctx_ != 0) g_marques[ctx_].fetch_add(1);
}

GardeContexte::~GardeContexte() {
    if (ctx_ != 0) g_marques[ctx_].fetch_sub(1);
}

bool ContexteOccupe(int ctx) { return ContexteValide(ctx) && g_marques[ctx].load() > 0; }
