// SPDX-License-Identifier: GPL-3.0-or-later
// The EMV and IAS card walks, and the GPO parameters file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exploration/moteur.h"

void ExplorationEMV(EXPLORATION& X, std::int32_t& STATUS);
void ExplorationIAS(EXPLORATION& X, std::int32_t& STATUS);

// Records of the AFL of a GPO answer (format 1: 80 L AIP AFL; format 2: 77 L .. 94 L AFL)
// under NOEUD, each SFI once, each file from record 1 to the first failure (255 at most).
// False when the exchange itself failed (STATUS then says why).
bool LectureAFL(EXPLORATION& X, NoeudCarte* NOEUD, Octets GPO, std::int32_t& STATUS);
// The transaction log named by a log entry value (SFI, record count) as the first child of
// PARENT; once per walk. False when the exchange itself failed.
bool LectureJournal(EXPLORATION& X, NoeudCarte* PARENT, Octets ENTREE, std::int32_t& STATUS);
// A SELECT answered 69 85: warm reset, SELECT 1PAY.SYS.DDF01, the application SELECT again.
// True on 90 00; REPONSE gets the last answer.
bool ReprisePSE(EXPLORATION& X, const std::vector<OCTET>& NOM, TAdEnr& REPONSE,
                std::int32_t& STATUS);
// Direct selection candidates: mode 1 the lines of AID-PIX.txt (LIGNES, read by the caller),
// mode 2 "#A000000" + three digits up to FIN. COMPTEUR advances; false when there is none.
bool AidSuivant(int MODE, int& COMPTEUR, int FIN, const std::vector<std::string>& LIGNES,
                std::string& NOM);

// GPO.txt: one terminal data object a line, "tag;length;value;comment".
struct LIGNE_GPO {
    std::uint32_t TAG = 0;
    int LONGUEUR = 0;
    std::vector<OCTET> VALEUR;  // LONGUEUR bytes
    std::string COMMENTAIRE;
};
inline constexpr const char* FICHIER_GPO = "GPO.txt";
inline constexpr std::int32_t MSG_GPO_NON_ECRIT = 544;

// Path of GPO.txt in the working folder.
std::string CheminGPO();
// One line; false for an empty line, a comment or a line that does not parse.
bool LitLigneGPO(const std::string& LIGNE, LIGNE_GPO& L);
// The lines of a GPO file; false when it cannot be read.
bool LitGPO(const std::string& CHEMIN, std::vector<LIGNE_GPO>& LIGNES);
// The nine lines an editor starts from when there is no file (comments: the tag names).
std::vector<LIGNE_GPO> LignesGPOParDefaut(const SOURCES_DECODAGE* S = nullptr);
std::string TexteLigneGPO(const LIGNE_GPO& L);
// Written atomically; 0 or MSG_GPO_NON_ECRIT.
std::int32_t EcritGPO(const std::string& CHEMIN, const std::vector<LIGNE_GPO>& LIGNES);

// GPO data field for a PDOL: 83 L, then per entry the first GPO.txt line of that tag when its
// length fits, else zeros. Without a PDOL or without lines (nullptr: no file), 83 00.
std::vector<OCTET> DonneesGPOPour(Octets PDOL, const std::vector<LIGNE_GPO>* LIGNES);
// The GPO data of an application node: its PDOL (9F38) filled from GPO.txt when the
// preference of the interface is on, else 83 00.
std::vector<OCTET> DonneesGPO(NoeudCarte* APPLICATION, bool SANS_CONTACT);
