// SPDX-License-Identifier: GPL-3.0-or-later
// The node tree of an explored card: captions, images and the node records they show.
// The records themselves live in the context's ListeEnr; a node only points at one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/enregistrements.h"

// Images of the tree nodes.
inline constexpr int IMAGE_RACINE = 1;
inline constexpr int IMAGE_REPERTOIRE = 2;
inline constexpr int IMAGE_FICHIER = 3;
inline constexpr int IMAGE_ENREGISTREMENT = 4;
inline constexpr int IMAGE_TLV = 5;

inline constexpr const char* TEXTE_RACINE = "3F00 - Master File";

struct NoeudCarte {
    std::string Texte;  // caption in the tree
    int Image = 0;
    TAdEnr Enr = nullptr;  // node record in the context's list, or none
    NoeudCarte* Parent = nullptr;
    std::vector<std::unique_ptr<NoeudCarte>> Enfants;

    // New last child (or at POSITION among the children when given).
    NoeudCarte* Ajoute(std::string texte, int image, TAdEnr enr);
    NoeudCarte* AjouteEn(std::size_t position, std::string texte, int image, TAdEnr enr);
    // Removes a child and its subtree (their records stay in the context's list).
    void Retire(NoeudCarte* enfant);
    void VideEnfants() { Enfants.clear(); }

    NoeudCarte* PremierEnfant() const { return Enfants.empty() ? nullptr : Enfants.front().get(); }
    // Next sibling, or nullptr.
    NoeudCarte* FrereSuivant() const;
    // Next node in tree order (depth first), or nullptr after the last one.
    NoeudCarte* NoeudSuivant() const;
    // Next node in tree order that is not inside this node's subtree.
    NoeudCarte* SuivantHorsSousArbre() const;
    // 0 for the root.
    int Niveau() const;
    std::size_t Rang() const;  // position among the parent's children
};

// The bank applications an EMV walk found, in the order found.
struct TAppliBancaire {
    std::vector<NoeudCarte*> DFAppliBancaire;
    NoeudCarte* EFPIN = nullptr;
    NoeudCarte* EFLog = nullptr;
    int NBAppliBancaire() const { return static_cast<int>(DFAppliBancaire.size()); }
    void Vide() {
        DFAppliBancaire.clear();
        EFPIN = nullptr;
        EFLog = nullptr;
    }
};

// The explorer's tree of one context: the root "3F00 - Master File" and what a walk hung under it.
struct ARBRE_CARTE {
    ARBRE_CARTE() {
        CNodeMF.Texte = TEXTE_RACINE;
        CNodeMF.Image = IMAGE_RACINE;
    }
    NoeudCarte CNodeMF;
    TAppliBancaire AppliBancaire;
};
