// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated card editors (M4/B4B0 and M9): the fields of the form, where each one lies
// in the card's memory, and the images they build. Creation writes a new image; a change
// re-reads the card under its lock when it is saved and writes back only the fields the
// person edited, so exchanges made meanwhile are kept. The form never holds the file open.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/types.h"

// Statuses (catalogue messages).
inline constexpr std::int32_t ST_EDITEUR_ILLISIBLE = 161;  // not a whole image of that kind
inline constexpr std::int32_t ST_EDITEUR_POINTEURS = 467;  // the keys cannot be located
inline constexpr std::int32_t ST_EDITEUR_ECRITURE = 15;    // the file cannot be written
// Question before a new card is saved.
inline constexpr std::int32_t MSG_EDITEUR_ENREGISTRER = 1341;

enum class CHAMP_CARTE : int {
    NUM_SERIE,
    NUM_ENCART,
    TYPE_APPLI,
    NI_ET_I,
    CLE_1A,
    CLE_1B,
    JEU_SECRET,
    CLE_2A,
    CLE_2B,
    CLE_FAB,
};
inline constexpr int NB_CHAMPS_CARTE = 10;

// The M9 card types the editor offers: caption, model byte, end address in nibbles.
struct TYPE_CARTE_M9 {
    const char* LIBELLE;
    OCTET MODELE;
    std::int32_t FIN;
};
inline constexpr std::array<TYPE_CARTE_M9, 8> TYPES_CARTE_M9 = {{
    {"M9 (#10E0)", 3, 0x10E0},
    {"M9 (#1900)", 34, 0x1900},
    {"M9 (#2188)", 44, 0x2188},
    {"SCOT 10/20 (#41D8)", 17, 0x41D8},
    {"SCOT 50/60 (#0A00)", 36, 0x0A00},
    {"SCOT 100/110 (#1938)", 33, 0x1938},
    {"IGEA340 (#20A0)", 82, 0x20A0},
    {"IGEA440 (#2120)", 163, 0x2120},
}};

// Where a field lies: first memory byte and number of bytes (0: nowhere, the field is only
// shown or not used), and whether saving writes it.
struct PLACE_CHAMP {
    std::int32_t OCTET = 0;
    std::int32_t N = 0;
    bool ECRIT = false;
};

struct EDITEUR_CARTE {
    bool M9 = false;
    bool ACreer = true;
    // Texts of the fields (upper-case hexadecimal digits), and as shown when the card was
    // read: a change writes only the fields whose text differs.
    std::array<std::string, NB_CHAMPS_CARTE> TEXTES;
    std::array<std::string, NB_CHAMPS_CARTE> TEXTES_LUS;
    // M4: 0 "M4", 1 "B4B0". M9: index in TYPES_CARTE_M9, -1 for a model byte not in it.
    int TYPE_CARTE = 0;
    int TYPE_LU = 0;
    // Field lengths in hexadecimal digits, and which fields the form lets the person edit.
    std::array<int, NB_CHAMPS_CARTE> CHIFFRES{};
    std::array<bool, NB_CHAMPS_CARTE> EDITABLE{};
    bool TYPE_EDITABLE = true;
    // The card read has its zones configured (the keys are where its pointers say).
    bool ZONES = false;

    std::string& Texte(CHAMP_CARTE c) { return TEXTES[static_cast<std::size_t>(c)]; }
    const std::string& Texte(CHAMP_CARTE c) const { return TEXTES[static_cast<std::size_t>(c)]; }
    int Chiffres(CHAMP_CARTE c) const { return CHIFFRES[static_cast<std::size_t>(c)]; }
    bool Editable(CHAMP_CARTE c) const { return EDITABLE[static_cast<std::size_t>(c)]; }
};

// A creation form: every field all "F".
EDITEUR_CARTE NouvelEditeur(bool M9);

// Fills a change form from a card file's bytes (161: not a whole image of the editor's kind;
// 467: zones configured but pointers invalid).
std::int32_t ChargeEditeur(EDITEUR_CARTE& e, const std::vector<OCTET>& fichier);

// Where each field lies in this image (creation positions on a card without zones).
std::array<PLACE_CHAMP, NB_CHAMPS_CARTE> PlacesChamps(const EDITEUR_CARTE& e,
                                                      const std::vector<OCTET>& fichier,
                                                      std::int32_t& STATUS);

// The image of a new card from the form.
std::vector<OCTET> ImageCreation(const EDITEUR_CARTE& e);
// Applies the edited fields to a card image read again (161 or 467: nothing applied).
std::int32_t AppliqueModification(const EDITEUR_CARTE& e, std::vector<OCTET>& fichier);

// The files: read for the form; new card saved whole; change applied under the card's lock.
std::int32_t LitCarteEditeur(EDITEUR_CARTE& e, const std::string& chemin);
std::int32_t CreeCarteEditeur(const EDITEUR_CARTE& e, const std::string& chemin);
std::int32_t ModifieCarteEditeur(const EDITEUR_CARTE& e, const std::string& chemin);

// Leaving a field: "0" in front up to its length.
std::string CompleteChamp(std::string_view texte, int chiffres);
// A key typed in a field: the character kept (upper case), or 0 when it is dropped.
char FiltreCaractereHexa(char32_t c);
