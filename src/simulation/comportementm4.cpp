// SPDX-License-Identifier: GPL-3.0-or-later
#include "simulation/comportement.h"
#include "simulation/ordresscot.h"

namespace {

// M4RecalculeStatuts and M4MiseSousTension read the card only through this view; M4Ordre passes
// OrdreScot the same span writable, so both see the same bytes.
MEMOIRE_CARTE Vue(const IMAGE_M4& image) {
    // The byte after the card's memory is carried along, never addressed.
    return MemoireM4(std::span<const OCTET>(image.MEMOIRE.data(), FIN_M4 / 2));
}

}  // namespace

void M4RecalculeStatuts(IMAGE_M4& image) {
    image.SW2 = StatutsSW2(Vue(image), image.SW2);
}

// Every power-up clears the session flags, so a key given or a result waiting before is lost; the
// answer's third and fourth bytes tell an M4 from any other type, and its last byte is the state
// computed from memory.
void M4MiseSousTension(IMAGE_M4& image, std::vector<OCTET>& reponse, std::int32_t& STATUS) {
    STATUS = 0;
    image.SOUS_TENSION = 1;
    image.MUET = 0;
    image.PRESENTATION = 0;
    image.RESULTAT_DISPO = 0;
    image.CLE_OK = 0;
    image.ACCES = 0;
    const bool m4 = image.TYPE == M4;
    reponse = {0x3F,
               0x65,
               static_cast<OCTET>(m4 ? 0x35 : 0x25),
               static_cast<OCTET>(m4 ? 0x66 : 0x08),
               image.MODELE,
               0x04,
               OctetEtat(Vue(image))};
}

void M4Ordre(IMAGE_M4& image, const TPDU& T, std::vector<OCTET>& reponse, std::int32_t& STATUS) {
    CARTE_SCOT c;
    c.MEMOIRE = std::span<OCTET>(image.MEMOIRE.data(), FIN_M4 / 2);
    c.VUE = Vue(image);
    c.TYPE = image.TYPE;
    c.MODELE = image.MODELE;
    c.MUET = image.MUET;
    c.CLE_OK = image.CLE_OK;
    c.ACCES = image.ACCES;
    c.PRESENTATION = image.PRESENTATION;
    c.RESULTAT_DISPO = image.RESULTAT_DISPO;
    // Only the low byte of each stored word reaches the order; when OrdreScot leaves
    // RESULTAT_CHANGE unset, the words in the image keep their full value.
    for (std::size_t i = 0; i < c.RESULTAT.size(); ++i)
        c.RESULTAT[i] = static_cast<OCTET>(image.RESULTAT[i]);
    c.SW1 = image.SW1;
    c.SW2 = image.SW2;

    OrdreScot(c, T, reponse, STATUS);

    image.MUET = c.MUET;
    image.CLE_OK = c.CLE_OK;
    image.ACCES = c.ACCES;
    image.PRESENTATION = static_cast<OCTET>(c.PRESENTATION);
    image.RESULTAT_DISPO = c.RESULTAT_DISPO;
    // Each result byte is the low byte of a 32-bit word.
    if (c.RESULTAT_CHANGE) {
        for (std::size_t i = 0; i < c.RESULTAT.size(); ++i) image.RESULTAT[i] = c.RESULTAT[i];
    }
    image.SW1 = c.SW1;
    image.SW2 = c.SW2;
}
