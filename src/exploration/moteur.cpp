// SPDX-License-Identifier: GPL-3.0-or-later
#include "exploration/moteur.h"

#include <array>
#include <atomic>
#include <mutex>

#include "cardaccess/echange.h"
#include "exploration/capture.h"
#include "exploration/emv.h"
#include "exploration/explorationsim.h"
#include "exploration/rendu.h"
#include "exploration/tlv.h"
#include "host/hote.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "model/trace.h"
#include "model/verrou.h"

namespace {

// etat and statut are atomics, read without the mutex by ArreterTout, EtatExplorateur and
// StatutExploration. ligne and infos are guarded by m. A statut of -2 means no exploration has
// finished.
struct ETAT_EXPLORATEUR {
    std::atomic<int> etat{static_cast<int>(EtatExploration::Repos)};
    std::atomic<std::int32_t> statut{-2};
    std::mutex m;
    std::string ligne;
    std::vector<std::string> infos;
};

// Indexed directly by context number from 1 to NB_CONTEXTES; index 0 is never used.
std::array<ETAT_EXPLORATEUR, NB_CONTEXTES + 1> g_etats;

bool ContexteValide(int ctx) {
    return ctx >= 1 && ctx <= NB_CONTEXTES;
}

// Four card types have a function at first use, and the other slots stay null until
// InscritExploration fills them. The function-local static is built once, on the first call.
struct TABLE_EXPLORATIONS {
    TABLE_EXPLORATIONS() {
        t[EMV].store(ExplorationEMV);
        t[IAS].store(ExplorationIAS);
        t[SIM].store(ExplorationSIM);
        t[CALYPSO].store(ExplorationCalypso);
    }
    std::array<std::atomic<FonctionExploration>, 13> t{};
};

std::array<std::atomic<FonctionExploration>, 13>& TableExplorations() {
    static TABLE_EXPLORATIONS table;
    return table.t;
}

// Stores the line under the lock, then notifies the host outside it.
void DefinitLigne(int ctx, const std::string& ligne) {
    if (!ContexteValide(ctx)) return;
    {
        std::lock_guard<std::mutex> g(g_etats[ctx].m);
        g_etats[ctx].ligne = ligne;
    }
    HoteCourant().ProgressionExploration(ctx, ligne);
}

// Templates whose values ChercheTagEnr enters.
constexpr std::uint32_t CONTENEURS[] = {0x61, 0x62, 0x6F, 0x70, 0x77, 0x85, 0xA5, 0xBF0C};

// Checks each element at this level in order. On a miss, when the element's tag is one of
// CONTENEURS, its value is searched before the next sibling. The first match in this depth-first
// order wins. Nesting stops at PROFONDEUR_TLV_MAX, and an unreadable element ends this level.
bool ChercheDans(std::uint32_t TAG, Octets ENR, std::vector<OCTET>& VALEUR, int profondeur) {
    std::size_t off = 0;
    ELEMENT_TLV e;
    while (off < ENR.size() && LitTLV(ENR, off, e)) {
        if (e.TAG == TAG) {
            VALEUR.assign(e.VALEUR.begin(), e.VALEUR.end());
            return true;
        }
        if (profondeur < PROFONDEUR_TLV_MAX) {
            for (std::uint32_t t : CONTENEURS) {
                if (e.TAG == t && ChercheDans(TAG, e.VALEUR, VALEUR, profondeur + 1)) return true;
            }
        }
    }
    return false;
}

// Clears the nodes and the root's record pointer before the records are freed, so no node keeps a
// pointer into freed records.
void LibereArbre(CONTEXTE_ISO78164& iso) {
    iso.Explo.CNodeMF.VideEnfants();
    iso.Explo.CNodeMF.Enr = nullptr;
    iso.Explo.AppliBancaire.Vide();
    iso.Arbre.LibereTousEnr();
}

}  // namespace

// True only while a stop is requested for this context; ConstruitSousArbreTLV checks it between
// elements.
bool EXPLORATION::ArreterTout() const {
    return ContexteValide(CTX) &&
           g_etats[CTX].etat.load() == static_cast<int>(EtatExploration::ArretDemande);
}

void EXPLORATION::Progression(const std::string& ligne) const {
    DefinitLigne(CTX, ligne);
}

// Tells the host the tree changed and lets it process events, so the display can follow a long
// walk.
void EXPLORATION::Pause() const {
    Hote& h = HoteCourant();
    h.ArbreExplorationModifie(CTX);
    h.TraiteEvenements();
}

// Copies the bytes into a new record of the context's tree and types it. Returns null when there
// is no ISO part.
TAdEnr EXPLORATION::NouvelEnr(TTypeEnr type, const std::vector<OCTET>& info, Octets octets) const {
    if (ISO == nullptr) return nullptr;
    TAdEnr r = ISO->Arbre.NouvelEnrCopie(static_cast<std::uint32_t>(octets.size()), nullptr,
                                         octets.data());
    Identifie(r, type, info);
    return r;
}

// Info is cut to the size of enr->Info, and LInfo holds the count actually copied.
void EXPLORATION::Identifie(TAdEnr enr, TTypeEnr type, const std::vector<OCTET>& info) {
    if (enr == nullptr) return;
    enr->TypeEnr = type;
    const std::size_t n = std::min<std::size_t>(info.size(), sizeof enr->Info);
    std::copy_n(info.begin(), n, enr->Info);
    enr->LInfo = static_cast<OCTET>(n);
}

// Card types outside the table are ignored, and a new function replaces the old one.
void InscritExploration(TYP_CARTE carte, FonctionExploration f) {
    const int i = static_cast<int>(carte);
    if (i >= 0 && i < static_cast<int>(TableExplorations().size())) TableExplorations()[i].store(f);
}

FonctionExploration ExplorationPour(TYP_CARTE carte) {
    const int i = static_cast<int>(carte);
    if (i < 0 || i >= static_cast<int>(TableExplorations().size())) return nullptr;
    return TableExplorations()[i].load();
}

// Returns false while an exploration runs or is stopping. A context without an ISO part returns
// true with nothing done.
bool ReinitialiseArbre(int CTX) {
    std::lock_guard<std::recursive_mutex> verrou(VerrouInterpreteur());
    if (!ContexteValide(CTX)) return false;
    if (g_etats[CTX].etat.load() != static_cast<int>(EtatExploration::Repos)) return false;
    PCONTEXTE_CARTE c = Contexte(CTX);
    if (c == nullptr || c->PT_ISO() == nullptr) return true;
    LibereArbre(*c->PT_ISO());
    HoteCourant().ArbreExplorationModifie(CTX);
    return true;
}

std::int32_t ConstruitArbre(int CTX) {
    std::lock_guard<std::recursive_mutex> verrou(VerrouInterpreteur());
    if (!ContexteValide(CTX)) return ST_PAS_DE_REPONSE;
    ETAT_EXPLORATEUR& etat = g_etats[CTX];
    // A second exploration on the same context is refused until the first is back at Repos.
    if (etat.etat.load() != static_cast<int>(EtatExploration::Repos)) return ST_CONTEXTE_OCCUPE;
    PCONTEXTE_CARTE c = Contexte(CTX);
    if (c == nullptr) return ST_PAS_DE_REPONSE;
    FonctionExploration f = ExplorationPour(c->CARTE);
    if (f == nullptr || c->PT_ISO() == nullptr) return MSG_EXPLORATION_IMPOSSIBLE;
    GardeOccupation occupation;
    // When the occupation guard cannot be taken, its own status is returned and the old tree is
    // kept.
    if (!occupation.Acquise()) return occupation.Statut();
    GardeContexte marque(CTX);

    LibereArbre(*c->PT_ISO());
    HoteCourant().ArbreExplorationModifie(CTX);

    const CONFIGURATION& conf = Configuration();
    EXPLORATION X;
    X.CTX = CTX;
    X.C = c;
    X.ISO = c->PT_ISO();
    X.Racine = &X.ISO->Explo.CNodeMF;
    X.SOURCES = SourcesProgramme(c->F_MSGCarte, conf.E_Metro_Nom);
    X.O.CARTE = c->CARTE;
    X.O.ENTETE = conf.CB_tag;
    // An AFFICHAGE above 2 becomes mode 0.
    X.O.MODE = conf.AFFICHAGE <= 2 ? conf.AFFICHAGE : 0;
    X.O.SOURCES = &X.SOURCES;
    X.TRACE_TLV = conf.CB_Trace && conf.CB_verbeux;

    {
        std::lock_guard<std::mutex> g(etat.m);
        etat.infos.clear();
    }
    // EnCours is set only after setup, because DemandeArret changes only EnCours into
    // ArretDemande.
    etat.etat.store(static_cast<int>(EtatExploration::EnCours));
    DefinitLigne(CTX, "");
    {
        // The first byte of OCTET_MST is a length and is clamped to the array. A first byte of 5
        // passes bytes 1 to 5 to OuvreJournal.
        const std::size_t n = std::min<std::size_t>(c->OCTET_MST[0], c->OCTET_MST.size() - 1);
        OuvreJournal(CTX, std::vector<OCTET>(c->OCTET_MST.begin() + 1,
                                             c->OCTET_MST.begin() + 1 + static_cast<std::ptrdiff_t>(n)));
    }
    std::int32_t status = 0;
    f(X, status);
    // A root the walk left without a record is still the card's master file.
    if (X.Racine->Enr == nullptr) {
        X.Racine->Enr = X.NouvelEnr(MFstandard, {0x3F, 0x00}, {});
    }
    // A nonzero status is also added to the information lines as a message.
    if (status != 0) AjouteInformation(CTX, Message(status));
    etat.statut.store(status);
    // Repos is stored even after a stop request, so a later ConstruitArbre or ReinitialiseArbre
    // can run.
    etat.etat.store(static_cast<int>(EtatExploration::Repos));
    DefinitLigne(CTX, "");
    HoteCourant().ArbreExplorationModifie(CTX);
    return status;
}

EtatExploration EtatExplorateur(int CTX) {
    if (!ContexteValide(CTX)) return EtatExploration::Repos;
    return static_cast<EtatExploration>(g_etats[CTX].etat.load());
}

void DemandeArret(int CTX) {
    if (!ContexteValide(CTX)) return;
    int attendu = static_cast<int>(EtatExploration::EnCours);
    // The compare-exchange changes only EnCours; a request made while idle or already stopping has
    // no effect.
    g_etats[CTX].etat.compare_exchange_strong(attendu,
                                              static_cast<int>(EtatExploration::ArretDemande));
}

std::string LigneProgression(int CTX) {
    if (!ContexteValide(CTX)) return {};
    std::lock_guard<std::mutex> g(g_etats[CTX].m);
    return g_etats[CTX].ligne;
}

void AjouteInformation(int CTX, const std::string& LIGNE) {
    if (!ContexteValide(CTX)) return;
    {
        std::lock_guard<std::mutex> g(g_etats[CTX].m);
        g_etats[CTX].infos.push_back(LIGNE);
    }
    // After adding the line, the host is given the current progress line again, read under the
    // lock.
    HoteCourant().ProgressionExploration(CTX, LigneProgression(CTX));
}

std::vector<std::string> LignesInformation(int CTX) {
    if (!ContexteValide(CTX)) return {};
    std::lock_guard<std::mutex> g(g_etats[CTX].m);
    return g_etats[CTX].infos;
}

// Returns -2 for an invalid context or before any exploration has finished.
std::int32_t StatutExploration(int CTX) {
    return ContexteValide(CTX) ? g_etats[CTX].statut.load() : -2;
}

// Writes two hex digits per tag byte, with at least two. Tag 0x9F38 with OCTETS_TAG 2 gives
// "T=#9F38 " followed by the callback's name.
std::string TexteNoeudTLV(const SOURCES_DECODAGE& S, std::uint32_t TAG, int OCTETS_TAG) {
    std::string nom;
    if (S.TagEMV) S.TagEMV(TAG, nom);
    return "T=#" + HexN(TAG, std::max(2, 2 * OCTETS_TAG)) + " " + nom;
}

// Each element gets its own node holding a copy of the whole element. Templates are entered up to
// PROFONDEUR_TLV_MAX, and deeper ones stay single nodes. An unreadable element or a stop request
// ends the level with true. False comes only when a record cannot be made.
bool ConstruitSousArbreTLV(EXPLORATION& X, NoeudCarte* NOEUD, Octets ENR, int PROFONDEUR) {
    if (NOEUD == nullptr) return true;
    std::size_t off = 0;
    while (off < ENR.size() && !X.ArreterTout()) {
        const std::size_t debut = off;
        ELEMENT_TLV e;
        if (!LitTLV(ENR, off, e)) break;
        const Octets element = ENR.subspan(debut, off - debut);
        // Templates keep their whole element too, so that their own rows can be decoded.
        TAdEnr r = X.NouvelEnr(TLVStandard, {}, element);
        if (r == nullptr) return false;
        NoeudCarte* n = NOEUD->Ajoute(TexteNoeudTLV(X.SOURCES, e.TAG, e.OCTETS_TAG), IMAGE_TLV, r);
        if (EstGabarit(e.TAG)) {
            if (PROFONDEUR < PROFONDEUR_TLV_MAX &&
                !ConstruitSousArbreTLV(X, n, e.VALEUR, PROFONDEUR + 1))
                return false;
        } else if (X.TRACE_TLV) {
            LignesDecodage lignes;
            RenduNoeud(X.O, lignes, false, *r);
            for (const std::string& l : lignes) AfficherTrace("*--    " + l);
        }
    }
    return true;
}

// Walks NOEUD's subtree in NoeudSuivant order, stopping at the first node outside it, and compares
// the first TLV of each record. Returns the N-th match, treating N below 1 as 1. TROUVE is null on
// failure.
bool ChercheTag(NoeudCarte* NOEUD, std::uint32_t TAG, NoeudCarte*& TROUVE,
                std::vector<OCTET>& VALEUR, int N) {
    TROUVE = nullptr;
    if (NOEUD == nullptr) return false;
    if (N < 1) N = 1;
    const NoeudCarte* fin = NOEUD->SuivantHorsSousArbre();
    for (NoeudCarte* n = NOEUD; n != nullptr && n != fin; n = n->NoeudSuivant()) {
        if (n->Enr == nullptr) continue;
        ELEMENT_TLV e;
        std::size_t off = 0;
        if (!LitTLV(OctetsDe(n->Enr), off, e) || e.TAG != TAG) continue;
        if (--N == 0) {
            TROUVE = n;
            VALEUR.assign(e.VALEUR.begin(), e.VALEUR.end());
            return true;
        }
    }
    return false;
}

bool ChercheTagEnr(std::uint32_t TAG, Octets ENR, std::vector<OCTET>& VALEUR) {
    return ChercheDans(TAG, ENR, VALEUR, 0);
}

// With a '#' prefix the name is read as hex pairs, an invalid digit counts as 0, and an odd
// trailing digit is dropped, so "#3F0" gives {0x3F}. Other names are decoded from UTF-8: a
// two-byte sequence keeps the low 8 bits of its code point, so "é" (C3 A9) gives 0xE9. Longer
// sequences give '?'.
std::vector<OCTET> NomEnDonnees(const std::string& NOM) {
    std::vector<OCTET> d;
    if (!NOM.empty() && NOM[0] == '#') {
        auto chiffre = [](char ch) -> int {
            if (ch >= '0' && ch <= '9') return ch - '0';
            if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
            if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
            return 0;
        };
        for (std::size_t i = 1; i + 1 < NOM.size(); i += 2)
            d.push_back(static_cast<OCTET>(chiffre(NOM[i]) * 16 + chiffre(NOM[i + 1])));
        return d;
    }
    if (NOM == TEXTE_RACINE) return {0x3F, 0x00};
    // UTF-8 back to one byte a character.
    for (std::size_t i = 0; i < NOM.size();) {
        const unsigned char b = static_cast<unsigned char>(NOM[i]);
        if (b < 0x80) {
            d.push_back(b);
            ++i;
        } else if ((b & 0xE0) == 0xC0 && i + 1 < NOM.size()) {
            d.push_back(static_cast<OCTET>(((b & 0x1F) << 6) | (NOM[i + 1] & 0x3F)));
            i += 2;
        } else {
            d.push_back('?');
            ++i;
            while (i < NOM.size() && (static_cast<unsigned char>(NOM[i]) & 0xC0) == 0x80) ++i;
        }
    }
    return d;
}

bool CommandeISO(const EXPLORATION& X, OCTET CLA, OCTET INS, MOT16 P1P2,
                 const std::vector<OCTET>& DONNEES, int LE, TAdEnr& REPONSE, std::int32_t& STATUS) {
    REPONSE = nullptr;
    TPDU t;
    // Data beyond the TPDU buffer past IDX_DONNEES, less one byte, is dropped, and the copied
    // count is what EchangeISO receives.
    const std::size_t n = std::min<std::size_t>(DONNEES.size(), t.DATA.size() - IDX_DONNEES - 1);
    std::copy_n(DONNEES.begin(), n, t.DATA.begin() + IDX_DONNEES);
    return EchangeISO(X.CTX, CLA, INS, P1P2, static_cast<int>(n), t, LE, REPONSE, STATUS);
}

// A view over the record's bytes, empty for a null record.
Octets OctetsDe(TAdEnr enr) {
    if (enr == nullptr) return {};
    return Octets(enr->Enr.data(), enr->Enr.size());
}
