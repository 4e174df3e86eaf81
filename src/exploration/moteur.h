// SPDX-License-Identifier: GPL-3.0-or-later
// The exploration engine: one walk of an ISO 7816-4 family card into the context's node tree,
// the explorer state of each context, and the operations every card-family walk shares.
//
// A walk runs under the interpreter lock, with the core's busy guard and the context marked
// (GardeContexte), so the tree is never freed under it. It reaches the person only through
// the host: the progress line, the tree growing, the SIM code question.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exploration/decodage.h"
#include "model/arbrecarte.h"
#include "model/contextes.h"

enum class EtatExploration { Repos, EnCours, ArretDemande };

// Texts of the explorer (general catalogue).
inline constexpr std::int32_t MSG_EXPLORATION_IMPOSSIBLE = 28;  // not for this card type
inline constexpr std::int32_t MSG_PROGRESSION_EMV = 1400;       // progress prefix of the EMV walk

// Bound of the "read records until one fails" loops: record numbers are one byte.
inline constexpr int DERNIER_ENREGISTREMENT = 255;
// Depth bound of the TLV sub-tree walk.
inline constexpr int PROFONDEUR_TLV_MAX = 16;

// What a walk works with: the context, its tree and the decoding options of the run.
struct EXPLORATION {
    int CTX = 0;
    PCONTEXTE_CARTE C = nullptr;
    PCONTEXTE_ISO78164 ISO = nullptr;
    NoeudCarte* Racine = nullptr;  // "3F00 - Master File"
    SOURCES_DECODAGE SOURCES;
    OPTIONS_DECODAGE O;      // card type, headers, display mode
    bool TRACE_TLV = false;  // decoded primitive elements go to the trace

    // The stop request of the context (tested before every card command).
    bool ArreterTout() const;
    // Progress line: shown by the host, kept by the explorer state.
    void Progression(const std::string& ligne) const;
    // After a file, record or GET DATA: the tree has grown; pending events may run.
    void Pause() const;

    // A new node record in the context's list (nullptr when memory is exhausted).
    TAdEnr NouvelEnr(TTypeEnr type, const std::vector<OCTET>& info, Octets octets) const;
    // The record as given (an answer of EchangeISO) with its kind and identification set.
    static void Identifie(TAdEnr enr, TTypeEnr type, const std::vector<OCTET>& info);
};

// Card-family walk: adds nodes under X.Racine; STATUS 0 or a message number.
using FonctionExploration = void (*)(EXPLORATION& X, std::int32_t& STATUS);
// Walks by card type. EMV and IAS are built in; other walks register at start-up.
void InscritExploration(TYP_CARTE carte, FonctionExploration f);
FonctionExploration ExplorationPour(TYP_CARTE carte);

// One exploration of context CTX (ConstruitArbre): the previous tree is freed, the walk of the
// card type runs, its status is kept and returned. ST_OCCUPE when another long operation holds
// the core, ST_CONTEXTE_OCCUPE when the context is being walked, 28 for a card type without
// a walk.
std::int32_t ConstruitArbre(int CTX);
// Frees the tree and every node record of the context (refused, false, during its walk).
bool ReinitialiseArbre(int CTX);

// Explorer state of a context.
EtatExploration EtatExplorateur(int CTX);
void DemandeArret(int CTX);  // the "Stop" button: the walk ends after the current command
std::string LigneProgression(int CTX);
std::int32_t StatutExploration(int CTX);  // status of the last walk (-2: none yet)
// Information lines of the last walk (below the progress line): a walk's remarks, then the
// text of a failure status.
void AjouteInformation(int CTX, const std::string& LIGNE);
std::vector<std::string> LignesInformation(int CTX);

// Shared operations of the walks.
// One child of NOEUD per BER-TLV element of ENR, named "T=#tag name"; templates keep their
// whole element and are walked under their node (depth bounded). Stops at the first element
// that does not parse, at the end or on a stop request. False when a record cannot be had.
bool ConstruitSousArbreTLV(EXPLORATION& X, NoeudCarte* NOEUD, Octets ENR, int PROFONDEUR = 0);
// The N-th node (N <= 1: the first) of NOEUD's subtree, in tree order, whose record parses as
// a TLV element tagged TAG; VALEUR gets the element's value.
bool ChercheTag(NoeudCarte* NOEUD, std::uint32_t TAG, NoeudCarte*& TROUVE,
                std::vector<OCTET>& VALEUR, int N = 1);
// Value of the first element tagged TAG in ENR, looking into the values of 61, 62, 6F, 70,
// 77, 85, A5 and BF0C as well.
bool ChercheTagEnr(std::uint32_t TAG, Octets ENR, std::vector<OCTET>& VALEUR);
// Caption "T=#tag name" of a TLV node.
std::string TexteNoeudTLV(const SOURCES_DECODAGE& S, std::uint32_t TAG, int OCTETS_TAG);
// A name as SELECT data: "#" and hex digits (a last odd digit is dropped), the root caption
// as 3F 00, any other text as its characters, one byte each (Latin-1).
std::vector<OCTET> NomEnDonnees(const std::string& NOM);
// One ISO command through EchangeISO (class, INS, P1P2, data, Le; Le < 0: none). The answer
// becomes a node record of the context (REPONSE, nullptr when there is no data). True on
// 90 00; STATUS is the exchange's.
bool CommandeISO(const EXPLORATION& X, OCTET CLA, OCTET INS, MOT16 P1P2,
                 const std::vector<OCTET>& DONNEES, int LE, TAdEnr& REPONSE, std::int32_t& STATUS);
// The bytes of a node record (empty for nullptr).
Octets OctetsDe(TAdEnr enr);
