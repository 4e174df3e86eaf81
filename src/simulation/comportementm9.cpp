// SPDX-License-Identifier: GPL-3.0-or-later
#include "simulation/comportement.h"
#include "simulation/ordresscot.h"

namespace {

// The view stops at the image's own end address, which is why M9RecalculeStatuts asks
// M9ImageValide before building it.
MEMOIRE_CARTE Vue(const IMAGE_M9& image) {
    return MemoireM9(image.MEMOIRE, static_cast<std::int32_t>(image.ADFIN));
}

}  // namespace

bool M9ImageValide(const IMAGE_M9& image) {
    return FinM9Valide(image.ADFIN);
}

void M9RecalculeStatuts(IMAGE_M9& image) {
    // An end address the memory cannot hold leaves SW2 as stored.
    if (!M9ImageValide(image)) return;
    image.SW2 = StatutsSW2(Vue(image), image.SW2);
}

void M9MiseSousTension(IMAGE_M9& image, std::vector<OCTET>& reponse, std::int32_t& STATUS) {
    STATUS = 0;
    image.SOUS_TENSION = 1;
    image.MUET = 0;
    image.PRESENTATION = 0;
    image.RESULTAT_DISPO = 0;
    image.CLE_OK = 0;
    image.ACCES = 0;
    // Arms the identity answer: the next order of the card's class with instruction C0 returns the
    // eight identity bytes instead of going to OrdreScot.
    image.APRES_RESET = 1;
    reponse = {0x3F,
               0x65,
               static_cast<OCTET>(image.MODELE == 3 ? 0x35 : 0x25),
               0x00,
               image.MODELE,
               0x09,
               OctetEtat(Vue(image))};
}

void M9Ordre(IMAGE_M9& image, const TPDU& T, std::vector<OCTET>& reponse, std::int32_t& STATUS) {
    reponse.clear();
    STATUS = 0;
    // For example, after power-up a C0 order of the card's class answers the identity; any order
    // of that class then clears APRES_RESET, so a second C0 goes to OrdreScot. Orders of another
    // class leave the flag set, and a mute card never gets the identity.
    const bool scot = T.DATA[1] == CLASSE_SCOT;
    if (scot && !image.MUET && T.DATA[2] == 0xC0 && image.APRES_RESET) {
        // The first result read after a reset tells the card's size and layout.
        const std::array<OCTET, 8> id = IdentiteM9(Vue(image));
        reponse.assign(id.begin(), id.end());
    } else {
        CARTE_SCOT c;
        // Unlike the M4 view, the writable span covers the whole memory array, not only the view's
        // length.
        c.MEMOIRE = std::span<OCTET>(image.MEMOIRE.data(), image.MEMOIRE.size());
        c.VUE = Vue(image);
        c.TYPE = image.TYPE;
        c.MODELE = image.MODELE;
        c.MUET = image.MUET;
        c.CLE_OK = image.CLE_OK;
        c.ACCES = image.ACCES;
        c.PRESENTATION = image.PRESENTATION;
        c.RESULTAT_DISPO = image.RESULTAT_DISPO;
        for (std::size_t i = 0; i < c.RESULTAT.size(); ++i) {
            c.RESULTAT[i] = static_cast<OCTET>(image.RESULTAT[i]);
        }
        c.SW1 = image.SW1;
        c.SW2 = image.SW2;

        OrdreScot(c, T, reponse, STATUS);

        image.MUET = c.MUET;
        image.CLE_OK = c.CLE_OK;
        image.ACCES = c.ACCES;
        image.PRESENTATION = c.PRESENTATION;
        image.RESULTAT_DISPO = c.RESULTAT_DISPO;
        if (c.RESULTAT_CHANGE) {
            for (std::size_t i = 0; i < c.RESULTAT.size(); ++i) image.RESULTAT[i] = c.RESULTAT[i];
        }
        image.SW1 = c.SW1;
        image.SW2 = c.SW2;
    }
    // Any order of the card's class ends the identity answer, refused ones included.
    if (scot) image.APRES_RESET = 0;
}
