// SPDX-License-Identifier: GPL-3.0-or-later
#include "exploration/decodeur.h"

#include "exploration/mapping.h"
#include "exploration/moteur.h"
#include "exploration/rendu.h"
#include "language/interpreteur.h"
#include "model/configuration.h"
#include "model/contextes.h"
#include "model/trace.h"
#include "model/verrou.h"

// Builds new options on every call: the card type of the context, the tag-header preference,
// decoded mode 0, and sources from the context's card catalogue and the metro file name. A missing
// context or missing bytes give no lines.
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
    // o.SOURCES points at the local sources, so the options are only valid during this call.
    o.SOURCES = &sources;
    DecodeDonneesTLV(o, Octets(OCTETS, N), LIGNES);
}

void InstalleDecodeurDonnees() {
    DefinitDecodeur(DecodeDonneesContexte);
}

// The interpreter lock is held for the whole walk and the printing. The tree is printed only when
// the context still has its ISO part, the explorer is idle and the status it recorded is this
// walk's. Otherwise only the status comes back.
std::int32_t ExploreEtTrace(int CTX) {
    std::lock_guard<std::recursive_mutex> verrou(VerrouInterpreteur());
    const std::int32_t status = ConstruitArbre(CTX);
    PCONTEXTE_CARTE c = Contexte(CTX);
    if (c == nullptr || c->PT_ISO() == nullptr || EtatExplorateur(CTX) != EtatExploration::Repos ||
        StatutExploration(CTX) != status)
        return status;
    const CONFIGURATION& conf = Configuration();
    const SOURCES_DECODAGE sources = SourcesProgramme(c->F_MSGCarte, conf.E_Metro_Nom);
    const OPTIONS_DECODAGE o = OptionsContexte(CTX, conf.AFFICHAGE, sources);
    const std::vector<std::string> lignes = LignesMapping(o, c->PT_ISO()->Explo.CNodeMF, "");
    // The header of a saved mapping (date, version) says nothing in the trace.
    const std::size_t entete = o.MODE == 2 ? 6 : 3;
    const std::size_t fin = o.MODE == 2 ? lignes.size() - 1 : lignes.size();  // without </Card>
    for (std::size_t i = entete; i < fin; ++i) {
        if (!lignes[i].empty()) AfficherTrace("*-- " + lignes[i]);
    }
    // The walk's remarks; a failure status is shown by the interpreter.
    std::vector<std::string> infos = LignesInformation(CTX);
    // The last remark is dropped only on failure.
    if (status != 0 && !infos.empty()) infos.pop_back();
    for (const std::string& l : infos) AfficherTrace("*-- " + l);
    return status;
}

void InstalleExplorateur() {
    DefinitExplorateur(ExploreEtTrace);
}
