// SPDX-License-Identifier: GPL-3.0-or-later
// The interpreter lock and the busy guard: the thread rules of the core.
//
// Two threads share the core: the user-interface thread (typed and built lines, dialogs,
// windows) and the macro thread (macro lines). The rules:
// - VerrouInterpreteur() guards the contexts (records, card-type contexts, node trees), the
//   user variables, the interpreter's state (TParamAnalyseur, IF states), the trace list and
//   the configuration record. It is held for a whole command line, a whole card walk and a
//   whole memory read. It is recursive: a line run from inside a walk (events let through)
//   takes it again on the same thread.
// - The configuration changes only under that lock: Configuration() reads it,
//   ConfigurationModifiable() hands it out for writing and holds the lock as long as its
//   result lives.
// - A long operation (command line of a window, walk, memory read, key generation, reader
//   choice) takes a GardeOccupation. A second one while the first runs is refused with
//   ST_OCCUPE, never queued: a window pumping events must not start another long action.
// - What walks or reads a context, or shows its node tree, marks it with a GardeContexte.
//   While a context is marked, the commands that forget its card (MST, RESET, MHT, CARTE,
//   from either thread) refuse with ST_CONTEXTE_OCCUPE and RazCarte frees nothing, so a node
//   tree is never freed under its reader. A forgotten card is told to the windows through
//   the host (Hote::CarteOubliee).
// - The core never waits on a window: host calls that open windows are posted
//   (Hote::OuvreFenetre), and what the front end offers is asked separately
//   (Hote::OffreFenetre).
#pragma once

#include <cstdint>
#include <mutex>

#include "model/statuts.h"

// Held for a whole command line, walk or memory read (see above).
std::recursive_mutex& VerrouInterpreteur();

// One long operation at a time, from any thread; refused, not queued.
class GardeOccupation {
  public:
    GardeOccupation();
    ~GardeOccupation();
    GardeOccupation(const GardeOccupation&) = delete;
    GardeOccupation& operator=(const GardeOccupation&) = delete;
    bool Acquise() const { return acquise_; }
    // 0, or ST_OCCUPE when another long operation holds the core.
    std::int32_t Statut() const;

  private:
    bool acquise_;
};

// Whether a long operation holds the core.
bool OperationEnCours();

// Marks context ctx as walked or read while it lives; marks nest.
class GardeContexte {
  public:
    explicit GardeContexte(int ctx);
    ~GardeContexte();
    GardeContexte(const GardeContexte&) = delete;
    GardeContexte& operator=(const GardeContexte&) = delete;

  private:
    int ctx_;
};

// Whether something walks, reads or shows the card of context ctx.
bool ContexteOccupe(int ctx);
