// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/arbrecarte.h"

#include <algorithm>

NoeudCarte* NoeudCarte::Ajoute(std::string texte, int image, TAdEnr enr) {
    return AjouteEn(Enfants.size(), std::move(texte), image, enr);
}

// A position past the end is clamped, so 10 among 3 children appends; the node is owned by Enfants
// and the returned pointer stays valid until it is removed or the children are cleared.
NoeudCarte* NoeudCarte::AjouteEn(std::size_t position, std::string texte, int image, TAdEnr enr) {
    auto n = std::make_unique<NoeudCarte>();
    n->Texte = std::move(texte);
    n->Image = image;
    n->Enr = enr;
    n->Parent = this;
    position = std::min(position, Enfants.size());
    auto it = Enfants.insert(Enfants.begin() + static_cast<std::ptrdiff_t>(position), std::move(n));
    return it->get();
}

// Erasing the owning pointer destroys the child and its whole subtree; a pointer that is not a
// direct child leaves the tree unchanged.
void NoeudCarte::Retire(NoeudCarte* enfant) {
    auto it =
        std::find_if(Enfants.begin(), Enfants.end(),
                     [enfant](const std::unique_ptr<NoeudCarte>& e) { return e.get() == enfant; });
    if (it != Enfants.end()) Enfants.erase(it);
}

// Linear scan of the parent's children; it gives 0 both for the root and for the first child.
std::size_t NoeudCarte::Rang() const {
    if (Parent == nullptr) return 0;
    const auto& f = Parent->Enfants;
    for (std::size_t i = 0; i < f.size(); ++i)
        if (f[i].get() == this) return i;
    return 0;
}

NoeudCarte* NoeudCarte::FrereSuivant() const {
    if (Parent == nullptr) return nullptr;
    const std::size_t r = Rang() + 1;
    return r < Parent->Enfants.size() ? Parent->Enfants[r].get() : nullptr;
}

// Climbs through the ancestors and returns the first next sibling found, so after the last node of
// the tree it reaches the root and yields nullptr.
NoeudCarte* NoeudCarte::SuivantHorsSousArbre() const {
    for (const NoeudCarte* n = this; n != nullptr; n = n->Parent) {
        if (NoeudCarte* f = n->FrereSuivant()) return f;
    }
    return nullptr;
}

// Depth-first pre-order: the first child if any, else the next node outside this subtree.
NoeudCarte* NoeudCarte::NoeudSuivant() const {
    if (!Enfants.empty()) return Enfants.front().get();
    return SuivantHorsSousArbre();
}

int NoeudCarte::Niveau() const {
    int n = 0;
    for (const NoeudCarte* p = Parent; p != nullptr; p = p->Parent) ++n;
    return n;
}
