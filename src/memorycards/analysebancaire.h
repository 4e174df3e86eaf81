// SPDX-License-Identifier: GPL-3.0-or-later
// Analysis of the memory of a French bank card (B4B0 or M4 with the bank application): holder
// identity, validity, codes, authentication values, transactions, ceilings, certificates and
// bank account. Works on a memory snapshot; reads no card and never stops on bad data: each
// inconsistency becomes an entry of the anomaly journal (byte address, messb4b0 number).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "memorycards/lecturememoire.h"

inline constexpr int MAX_JOURNAL = 200;
inline constexpr int MAX_TRANSACTIONS = 200;

// Numbers of the messb4b0 catalogue the analysis adds of its own.
inline constexpr std::int32_t ANO_TRONQUE = 260;        // an area or layout runs past the memory
inline constexpr std::int32_t INFO_CLE_INCONNUE = 261;  // no key in the key file for this index
inline constexpr std::int32_t ANO_VALEUR_LONGUE = 262;  // authentication value above 259 nibbles

struct ENTREE_JOURNAL {
    std::int32_t ADR = 0;
    std::int32_t MSG = 0;
    bool operator==(const ENTREE_JOURNAL&) const = default;
};

struct JOURNAL {
    std::vector<ENTREE_JOURNAL> E;
    // Ignores a pair already there and anything once full; the 199th entry is followed by
    // the overflow marker (0, marqueur).
    void Ajoute(std::int32_t adr, std::int32_t msg, std::int32_t marqueur);
};

struct TTRANSACTION {
    int MOIS = 0, ANNEE = 0, JOUR = 0;  // ANNEE two digits as on the card
    int TYPE = 0;
    bool PLAFOND = false;
    std::uint64_t MONTANT = 0;  // in units of the exponent code
    bool operator==(const TTRANSACTION&) const = default;
};

struct TPLAFOND_TYPE {
    int TYP = 0, PERIOD = 0;
    std::uint64_t MONTANT = 0;
    bool VALID_PLAF = false;
};
struct TPLAFOND {
    bool VALID = false;
    std::int32_t AD_PLAF = -1;
    std::array<TPLAFOND_TYPE, 5> P{};  // ceiling types 1 to 4
};

struct TCERTIFICAT {
    bool VALID = false;
    std::int32_t AD_CERTIF = -1;
    bool CTR_FLUX = false;
    int NB_GRILLES = 0;
    int NB_CERTIF = 0;
    int CONSOMMES = 0;
    std::vector<int> FLUX;  // per data word, with flow control
};

struct TRIB {
    bool VALID = false;
    std::int32_t AD_RIB = -1;
    std::string ETABL, GUICH, NOCPT;
};

struct PIDENT {
    std::string NOM, NOCAR, BINREF, NOSER, NOISO2;
    std::vector<OCTET> NOISO;
    int DATDM = 0, DATDA = 0, DATFM = 0, DATFA = 0;
    int CODRSA_VA = -1, CODRSA_VS = -1;
    int CODEX = 0, CODLG = 0, CODDV = 0, CODUS = 0, CODEN = -1;
    bool MA_BANQUE = false;
    std::string SBANQUE, SDEV, SEXP, SLG, SSERV, SRISQ, SENR;
    JOURNAL JOURN_BUG, JOURN_INFO;
    std::vector<TTRANSACTION> TRANSACTION;
    TPLAFOND PLAFOND;
    TCERTIFICAT CERTIFICAT;
    TRIB RIB;
    bool ZPLUE = false;
    bool PERIMEE = false, ERR_DATE = false, ERR_ADR = false, ERR_CCR = false, ERR_AUTH = true;
    bool IDENTITE = false;  // an identity area was decoded
    bool CLE_INCONNUE = false;
    std::uint32_t NOAPPLIC = 0, NOFAB = 0;
    std::int32_t MSG_COMPOSANT = 0;
    std::string FABRICANT;  // empty with MSG_FABRICANT when unknown
    std::int32_t MSG_FABRICANT = 0;
};

struct DATE_JOUR {
    int ANNEE = 2000;  // four digits
    int MOIS = 1;
};

// Public moduli by key index (public exponent 3), from the key file.
struct CLES_BANCAIRES {
    std::map<int, std::vector<OCTET>> VA, VS;  // big-endian moduli
};

// The key file of the per-user folder and its reading: missing file, no keys. The format is
// described at the top of the file itself (and in the .cpp).
inline constexpr const char* FICHIER_CLES_BANCAIRES = "CleBancaires.txt";
std::string CheminClesBancaires();
CLES_BANCAIRES LitClesBancaires(const std::string& chemin);

// `catalogue`: handle of the messb4b0 catalogue for the text fields (-1: numbers only).
PIDENT AnalyseBancaire(const INSTANTANE_MEMOIRE& s, DATE_JOUR aujourdhui,
                       const CLES_BANCAIRES& cles, std::int32_t catalogue = -1);

// The identity blocks signed by the issuer.
std::vector<OCTET> BlocIdentiteVA(const PIDENT& p);
std::vector<OCTET> BlocIdentiteVS(const PIDENT& p);

// An amount in units of 10^(codex - 5), as decimal text (no integer overflow at any exponent).
std::string FormateMontant(std::uint64_t montant, int codex);
// "Sous-Total <mois> <année>" rows and the general total, from the last transaction to the
// first, as the transactions tab shows them.
struct LIGNE_TRANSACTION {
    bool SOUS_TOTAL = false;
    std::string TYPE, PLAFOND, DATE, MONTANT;
};
std::vector<LIGNE_TRANSACTION> LignesTransactions(const PIDENT& p, std::int32_t catalogue = -1);
std::string TotalGeneral(const PIDENT& p);

// Texts of the identity, ceilings and certificates tabs.
// "MM/AAAA -> MM/AAAA", the start and end of validity.
std::string TexteValidite(const PIDENT& p);
// The key field: VA key (messages 40, 152 or 153 and the index), " / ", VS key (216, 143 or
// 144 and the index).
std::string ChampCle(const PIDENT& p, std::int32_t catalogue);
// A ceiling period: 0 → 125, 1 to 10 → the number and 126, 11 to 14 → 75, 15 → 127, else 68.
std::string TextePeriode(int periode, std::int32_t catalogue);
// Certificates without flow control: count, remaining, "% consommation".
std::vector<std::string> LigneCertificats(const TCERTIFICAT& c);
// Certificates with flow control: one cell a month from the start of validity, "MM/AAAA -> n",
// three cells a row; a data word counts the certificates of its month as its 0 bits.
std::vector<std::vector<std::string>> GrilleFlux(const PIDENT& p);
