// SPDX-License-Identifier: GPL-3.0-or-later
// Node records of a card file tree and the list that owns them.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "model/types.h"

enum TTypeEnr : OCTET {
    EFstandard = 0,
    DFstandard = 1,
    MFstandard = 2,
    RecordStandard = 3,
    TLVStandard = 4,
    EMVLogRecord = 5,
    EMVLogEF = 6,
};

struct TstructEnr;
using TAdEnr = TstructEnr*;

struct TstructEnr {
    std::vector<OCTET> Enr;  // the bytes the card returned; Lenr() is its size
    OCTET Info[16] = {};
    OCTET LInfo = 0;
    TTypeEnr TypeEnr = EFstandard;
    TAdEnr Suivant = nullptr;
    TAdEnr Precedent = nullptr;

    std::uint32_t Lenr() const { return static_cast<std::uint32_t>(Enr.size()); }
};

// Every node record of a context lives here; freeing the list frees them all.
// The records are linked through Suivant/Precedent, the head being RACINE.
class ListeEnr {
public:
    ListeEnr() = default;
    ListeEnr(const ListeEnr&) = delete;
    ListeEnr& operator=(const ListeEnr&) = delete;

    TAdEnr RACINE() const { return tete_; }
    std::size_t Taille() const { return stockage_.size(); }

    // New record of `taille` bytes right after the head, or grows `enr` by `taille` bytes.
    TAdEnr NouvelEnr(std::uint32_t taille, TAdEnr enr);
    TAdEnr NouvelEnrCopie(std::uint32_t taille, TAdEnr enr, const OCTET* octets);
    void LibereEnr(TAdEnr& enr);
    void LibereTousEnr();

private:
    std::list<TstructEnr> stockage_;
    TAdEnr tete_ = nullptr;
};
