// SPDX-License-Identifier: GPL-3.0-or-later
// The bank application view of an explored EMV card: identity, transaction log, counters and
// PIN presentation. Reading the tree sends nothing; only the counters and the PIN, when the
// person asks for them, talk to the card.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exploration/decodage.h"
#include "model/arbrecarte.h"

inline constexpr std::int32_t MSG_PAS_D_APPLICATION = 1401;  // no bank application in the tree
inline constexpr std::int32_t MSG_PIN_ECHEC = 1402;          // the PIN could not be presented
inline constexpr std::int32_t MSG_PIN_BLOQUE = 1403;         // no try left
inline constexpr std::int32_t MSG_PIN_FORMAT = 1406;         // not 4 to 12 digits
inline constexpr std::int32_t MSG_PRESENTATIONS_FAUSSES = 63;

// What the "Identité" tab shows; an empty field had no element in the application.
struct IDENTITE_BANCAIRE {
    std::string LANGUES;   // 5F2D codes, then their names
    std::string PRIORITE;  // 87, decimal
    std::string DEBUT;     // 5F25, dd/mm/yy
    std::string FIN;       // 5F24
    std::string PAN;       // 5A, 16-bit groups each followed by a space
    std::string BANQUE;    // bank of the PAN's first six digits
    std::string USAGE;     // 9F07 bytes
    LignesDecodage LIGNES_USAGE;
    std::string CODE_SERVICE;  // 5F30 bytes
    LignesDecodage LIGNES_SERVICE;
    std::string PISTE1;    // 9F1F as characters
    std::string PAYS;      // 5F28 code and name
    std::string PORTEUR;   // 5F20
    std::string MONNAIE;   // 9F42, else 9F51: code and name
    std::string EXPOSANT;  // 9F44 in decimal and as that many zeros
};

// Identity of an application node, from the first element of each tag in its subtree.
IDENTITE_BANCAIRE IdentiteBancaire(const OPTIONS_DECODAGE& O, NoeudCarte* APPLICATION);

// The transaction log tab: titles, separator, then one line per record.
LignesDecodage JournalBancaire(const OPTIONS_DECODAGE& O, const NoeudCarte* EFLOG);

// Counters as last read; -1: not shown.
struct COMPTEURS_BANCAIRES {
    int PIN_RESTANTS = -1;
    bool PIN_POSSIBLE = false;  // the PIN may be presented (tries left)
    int ATC = -1;
    int ATC_EN_LIGNE = -1;
};
// Reads the PIN try counter, selects the application again and sends GPO (contact), then reads
// both transaction counters; each step only when its element is in the tree, whose records
// take the new values. 0 or the status of a failed exchange.
std::int32_t ActualiseCompteurs(int CTX, NoeudCarte* APPLICATION, COMPTEURS_BANCAIRES& C);

// Plaintext PIN block: 2N, the N digits in BCD, F nibbles; nothing unless 4 to 12 digits.
std::optional<std::array<OCTET, 8>> BlocPIN(const std::string& PIN);
// VERIFY with the PIN block. 0 when accepted; otherwise the message to show in TEXTE (with
// its number returned): 1406 bad format (nothing sent), 63 wrong code with the count of
// wrong presentations, 1403 no try left, 1402 any other failure.
std::int32_t PresentePIN(int CTX, const std::string& PIN, std::string& TEXTE);
