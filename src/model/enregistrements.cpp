// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/enregistrements.h"

#include <algorithm>
#include <new>

// Given `enr`, the record grows by zero bytes in place and the links are untouched. Otherwise a
// record is appended to the std::list, whose addresses stay stable, and linked right after the
// head: head H, then N1 gives H,N1, then N2 gives H,N2,N1. Allocation failure gives nullptr.
TAdEnr ListeEnr::NouvelEnr(std::uint32_t taille, TAdEnr enr) {
    try {
        if (enr != nullptr) {
            enr->LInfo = 0;
            enr->Enr.resize(enr->Enr.size() + taille, 0);
            return enr;
        }
        TstructEnr& nouveau = stockage_.emplace_back();
        nouveau.Enr.assign(taille, 0);
        if (tete_ == nullptr) {
            tete_ = &nouveau;
        } else {
            nouveau.Precedent = tete_;
            nouveau.Suivant = tete_->Suivant;
            if (tete_->Suivant != nullptr) tete_->Suivant->Precedent = &nouveau;
            tete_->Suivant = &nouveau;
        }
        return &nouveau;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

TAdEnr ListeEnr::NouvelEnrCopie(std::uint32_t taille, TAdEnr enr, const OCTET* octets) {
    TAdEnr r = NouvelEnr(taille, enr);
    if (r != nullptr && taille > 0) {
        // The bytes go into the last `taille` bytes: the whole of a new record, or the added tail
        // of a grown one.
        std::copy(octets, octets + taille, r->Enr.end() - taille);
    }
    return r;
}

// Neighbours are relinked and the head moves on when it is the record removed. Storage is then
// found by address, and the caller's pointer is set to nullptr.
void ListeEnr::LibereEnr(TAdEnr& enr) {
    if (enr == nullptr) return;
    TAdEnr cible = enr;
    if (cible->Precedent != nullptr) cible->Precedent->Suivant = cible->Suivant;
    if (cible->Suivant != nullptr) cible->Suivant->Precedent = cible->Precedent;
    if (tete_ == cible) tete_ = cible->Suivant;
    stockage_.remove_if([cible](const TstructEnr& e) { return &e == cible; });
    enr = nullptr;
}

void ListeEnr::LibereTousEnr() {
    // Every TAdEnr taken from this list stops being valid.
    stockage_.clear();
    tete_ = nullptr;
}
