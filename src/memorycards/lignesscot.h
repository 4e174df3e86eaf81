// SPDX-License-Identifier: GPL-3.0-or-later
// Command lines of the SCOT order dialogs (class 0xBC of the M4/B4B0 and M9 cards): the
// dialog collects its fields as typed, the builder checks them and gives one CMD line or the
// number of the message that tells what is wrong. No card is touched here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/types.h"

// Statuses of the builders (catalogue messages).
inline constexpr std::int32_t ST_SCOT_LONGUEUR = 150;          // LG out of range for the order
inline constexpr std::int32_t ST_SCOT_NOMBRE = 831;            // data or value is not a number
inline constexpr std::int32_t ST_SCOT_CLE_CARACTERES = 832;    // key text: bad character, empty
inline constexpr std::int32_t ST_SCOT_CLE_LONGUEUR = 833;      // key digits are not 2 x LG
inline constexpr std::int32_t ST_SCOT_CALCUL_DONNEES = 834;    // computation data not 6 bytes
inline constexpr std::int32_t ST_SCOT_ADRESSE = 835;           // address not a 16-bit number
inline constexpr std::int32_t ST_SCOT_EFFACEMENT_BORNES = 836; // erase start not below its end
inline constexpr std::int32_t ST_SCOT_CODE_PORTEUR = 837;      // holder code data not 4 bytes
inline constexpr std::int32_t ST_SCOT_PIN = 141;               // the PIN is not 4 decimal digits
// The line would not fit in the command box: refused rather than cut.
inline constexpr std::int32_t ST_SCOT_LIGNE_TROP_LONGUE = 1340;
// Caption and prompt of the PIN input box.
inline constexpr std::int32_t MSG_SCOT_PIN_TITRE = 62;
inline constexpr std::int32_t MSG_SCOT_PIN_INVITE = 55;

// The command box takes lines of at most this many characters.
inline constexpr std::size_t LONGUEUR_MAX_LIGNE_COMMANDE = 256;

// The orders of the menu "Ordres M4 et M9 (SCOT)", by the tag of their entry.
enum class ORDRE_SCOT : int {
    LECTURE = 1,
    ECRITURE = 2,
    PRESENTATION_2 = 3,
    PRESENTATION_1A = 4,
    PRESENTATION_1B = 5,
    VALIDATION_LECTURE = 6,
    VALIDATION_ECRITURE = 7,
    CALCUL = 8,
    LECTURE_RESULTAT = 9,
    VERROUS = 10,
    RECHERCHE = 11,
    EFFACEMENT = 12,
    ALEA = 13,
    CHANGEMENT_PIN = 14,
};
inline constexpr int NB_ORDRES_SCOT = 14;

// The fields of a dialog, as typed. Each order reads the ones it shows.
struct CHAMPS_SCOT {
    std::string ADRESSE;      // A1/A2 (start address of an erase)
    std::string ADRESSE_FIN;  // end address of an erase
    std::string LG;           // number of bytes
    std::string DONNEES;      // typed data, or the value searched
    // Input table chosen instead of a typed value: the bytes of that T variable.
    std::optional<std::vector<OCTET>> TABLE_ENTREE;
    int TABLE_SORTIE = 1;  // T0..T9
    // Locks ticked.
    bool LU = false, LC = false, LF = false, IV = false;
    // Search: a written word ("Recherche mot non vierge") instead of an erased one; with a
    // value ("Recherche valeur").
    bool NON_VIERGE = false;
    bool AVEC_VALEUR = false;
};

// One line for the order, or a status (the line is then empty).
std::int32_t ConstruitLigneScot(ORDRE_SCOT ordre, const CHAMPS_SCOT& champs, std::string& ligne);

// INS of a key presentation order (0x10, 0x20, 0x30); 0 for the other orders.
int OrdrePresentation(ORDRE_SCOT ordre);

// A number as the command lexer reads it: decimal, or hexadecimal after "#"; blanks around
// it are allowed, nothing else. False when it is not one or exceeds `max`.
bool LitNombreScot(std::string_view texte, std::uint32_t max, std::uint32_t& valeur);

// The holder code d1 d2 d3 d4 as the card keeps it: each digit in 4 bits from bit 29 down to
// bit 14, bits 13 to 0 set, bits 31 and 30 clear. ST_SCOT_PIN unless exactly 4 digits.
std::int32_t CodePIN(std::string_view chiffres, std::uint32_t& valeur);
// The value as the data field shows it: "#" and 8 hexadecimal digits.
std::string TexteDonneesPIN(std::uint32_t valeur);

// The lock value from 0xFFFF: LU clears bit 15, LC bit 14, LF bit 13, IV bits 12 and 11.
MOT16 ValeurVerrous(bool LU, bool LC, bool LF, bool IV);
