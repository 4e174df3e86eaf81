// SPDX-License-Identifier: GPL-3.0-or-later
#include "exploration/decodeur.h"

#include "exploration/rendu.h"
#include "language/interpreteur.h"
#include "model/configuration.h"
#include "model/contextes.h"

void DecodeDonneesContexte(int CTX, const std::uint8_t* OCTETS, std::size_t N,
                           std::vector<std::string>& LIGNES) {
    PCONTEXTE_CARTE c = Contexte(CTX);
    if (c == nullptr || OCTETS == nullptr) return;
    const CONFIGURATION& conf = Configuration();
    const SOURCES_DECODAGE sources = SourcesProgramme(c->F_MSGCarte, conf.E_Metro_Nom);
    OPTIONS_DECODAGE o;
    o.CARTE = c->CARTE;
    o.ENTETE = conf.CB_tag;
    o.MODE = 0;
    o.SOURCES = &sources;
    DecodeDonneesTLV(o, Octets(OCTETS, N), LIGNES);
}

void InstalleDecodeurDonnees() {
    DefinitDecodeur(DecodeDonneesContexte);
}
