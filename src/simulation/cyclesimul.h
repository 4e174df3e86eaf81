// SPDX-License-Identifier: GPL-3.0-or-later
// One load-act-write cycle on a simulated card's file, shared by the ISO and memory cards.
//
// The card file is opened once, locked (flock, exclusive) for the whole cycle and read whole;
// the image goes back only when it changed. Every program that touches card files (console,
// window, quibo-vcard) goes through here, so an answered change is never lost to another
// program working on the same card.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/types.h"

// Suffix of the temporary file a rewrite goes through, beside the card ("card.SIM.quibo-tmp").
// Only the holder of the card's lock writes it, so one left over is always stale.
inline constexpr const char* SUFFIXE_TEMP_SIMUL = ".quibo-tmp";

class CYCLE_SIMUL {
  public:
    enum Etat { OUVERT, ILLISIBLE, LECTURE_SEULE };

    // `ecriture` false: a shared lock for readers that never write back (import, editors).
    explicit CYCLE_SIMUL(const std::string& chemin, bool ecriture = true);
    ~CYCLE_SIMUL();
    CYCLE_SIMUL(const CYCLE_SIMUL&) = delete;
    CYCLE_SIMUL& operator=(const CYCLE_SIMUL&) = delete;

    Etat ETAT() const { return etat_; }
    const std::vector<OCTET>& Octets() const { return octets_; }
    // The type byte (also of a card refused as read-only), -1 for an empty or unreadable file.
    int Type() const { return type_; }

    // Writes the new image back; nothing is written when it equals what was read.
    bool Ecrit(const std::vector<OCTET>& image);

  private:
    bool Ouvre(const std::string& chemin, bool ecriture);
    bool EcritParRenommage(const std::vector<OCTET>& image, bool& surPlace);
    bool EcritSurPlace(const std::vector<OCTET>& image);
    void LectureSeule();

    int fd_ = -1;
    Etat etat_ = ILLISIBLE;
    int type_ = -1;
    std::string cible_;  // the card file itself, links resolved
    struct stat st_ {};
    std::vector<OCTET> octets_;
};

// The simulated cards' acts on a cycle already open on the context's file.
void SimulerM4(int CTX, CYCLE_SIMUL& cycle, TPDU& T, std::int32_t& STATUS);
void SimulerM9(int CTX, CYCLE_SIMUL& cycle, TPDU& T, std::int32_t& STATUS);
void Simuler7816(int CTX, CYCLE_SIMUL& cycle, TPDU& T, std::int32_t& STATUS);

// A card file that nobody may write: no write bit in its mode. Checked on the mode bits so
// that it holds for root as well, which access() would let through.
bool SimulSansDroitEcriture(const struct stat& st);
