// SPDX-License-Identifier: GPL-3.0-or-later
// Every status number the program returns or compares, named once. A status is 0 for
// success, -1 when no reader type or context answers, otherwise the number of the
// catalogue message that tells the failure. Several names may share a number: each
// names the failure where it happens, the text is the same.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------------------
// General
// ---------------------------------------------------------------------------------------
inline constexpr std::int32_t ST_OK = 0;               // success
inline constexpr std::int32_t ST_PAS_DE_REPONSE = -1;  // no reader type or context answers

// ---------------------------------------------------------------------------------------
// Command language
// ---------------------------------------------------------------------------------------
inline constexpr std::int32_t ST_EGAL_ATTENDU = 27;         // "=" expected
inline constexpr std::int32_t ST_TYPE_CARTE_LISTE = 31;     // card type not in the list
inline constexpr std::int32_t ST_NOM_FICHIER_ATTENDU = 38;  // file name expected
inline constexpr std::int32_t ST_TYPE_CARTE_VIDE = 271;     // empty card type
inline constexpr std::int32_t ST_MOT_INATTENDU = 236;       // a word the line does not expect here
// The function exists in the command language but its module is not in this build.
inline constexpr std::int32_t ST_NON_DISPONIBLE = 1200;

// ---------------------------------------------------------------------------------------
// Command language: reading and running a line
// ---------------------------------------------------------------------------------------
inline constexpr std::int32_t ST_COMMANDE_OCTETS_ATTENDUE =
    10;                                                     // card command expected (a byte string)
inline constexpr std::int32_t ST_ENTIER_ATTENDU = 12;       // integer value expected
inline constexpr std::int32_t ST_VARIABLE_T_ATTENDUE = 13;  // a T0..T9 variable expected
inline constexpr std::int32_t ST_VARIABLE_T_RESULTAT =
    29;  // a T0..T9 variable expected for the result
inline constexpr std::int32_t ST_FICHIER_APOSTROPHES = 16;  // file name expected between quotes
inline constexpr std::int32_t ST_VARIABLE_INCONNUE = 32;    // unknown variable name
inline constexpr std::int32_t ST_PARENTHESE_VIRGULE = 34;   // parenthesis or comma expected
inline constexpr std::int32_t ST_MOT_CLE_INCONNU = 40;      // unknown keyword or variable
inline constexpr std::int32_t ST_ON_OFF_TEXTE = 45;         // ON, OFF or quoted text expected
inline constexpr std::int32_t ST_INDICE_REFUSE =
    56;  // index outside 0..1023 or second below the first
inline constexpr std::int32_t ST_INDICE_ATTENDU = 59;          // variable without its index digit
inline constexpr std::int32_t ST_NUMERO_CONTEXTE = 60;         // context number outside 1..4
inline constexpr std::int32_t ST_TYPES_INCOMPATIBLES = 134;    // operand types the operator refuses
inline constexpr std::int32_t ST_CARTE_NON_IDENTIFIEE = 154;   // card type XXX: power it up first
inline constexpr std::int32_t ST_PARENTHESE_NON_FERMEE = 176;  // opening parenthesis never closed
inline constexpr std::int32_t ST_INDICE_T_REFUSE =
    178;                                                // T variable index refused in an expression
inline constexpr std::int32_t ST_HEXA_TROP_LONG = 179;  // hexadecimal value longer than 1023 bytes
inline constexpr std::int32_t ST_COMPARAISON_OCTETS =
    181;  // byte strings compare with = and <> only
inline constexpr std::int32_t ST_EXPRESSION_INCORRECTE = 182;  // too many operands or levels
inline constexpr std::int32_t ST_SINON_SANS_SI = 184;          // ELSE or ENDIF without IF
inline constexpr std::int32_t ST_NOT_MAL_PLACE = 186;          // NOT only at the head of a level
inline constexpr std::int32_t ST_BLOC_DONNEES_COURT = 219;     // data block missing or too short
inline constexpr std::int32_t ST_CLE_COURTE = 220;             // key missing or too short
inline constexpr std::int32_t ST_LONGUEURS_OCTETS =
    221;  // byte strings of different lengths, or too long
inline constexpr std::int32_t ST_RESULTAT_COURT = 222;  // result variable too short or out of range
inline constexpr std::int32_t ST_TROP_DE_SI = 225;      // more than 20 nested IF
inline constexpr std::int32_t ST_TROP_DE_NIVEAUX =
    226;  // more than 10 levels of parentheses or comparisons
inline constexpr std::int32_t ST_DECALAGE_TROP_GRAND = 229;  // shift too large for the operand
inline constexpr std::int32_t ST_DIVISION_PAR_ZERO = 286;    // division by zero
inline constexpr std::int32_t ST_ERREUR_ES_LECTEUR = 295;    // input/output error with the reader
inline constexpr std::int32_t ST_MACRO_EN_ATTENTE =
    304;  // a macro call is pending or the macro thread is gone
inline constexpr std::int32_t ST_CHAINE_INTERDITE =
    401;  // quoted string not allowed here or too long
inline constexpr std::int32_t ST_DECODAGE_ISO_SEUL =
    403;  // decoding only for an ISO 7816-4 family card
inline constexpr std::int32_t ST_REPEAT_HORS_MACRO = 422;  // REPEAT and UNTIL only in a macro file
inline constexpr std::int32_t ST_TROP_DE_REPEAT = 423;     // more than 4 nested REPEAT
inline constexpr std::int32_t ST_UNTIL_SANS_REPEAT = 424;  // UNTIL without REPEAT
inline constexpr std::int32_t ST_UNTIL_TROP_PROCHE =
    425;  // UNTIL less than two lines after its REPEAT
inline constexpr std::int32_t ST_TROP_DE_MACROS = 508;  // more than 10 nested macros

// ---------------------------------------------------------------------------------------
// Contexts and long operations
// ---------------------------------------------------------------------------------------
inline constexpr std::int32_t ST_CARTE_SYNCHRONE = 89;      // a synchronous card has no ATR
inline constexpr std::int32_t ST_PAS_DE_CARTE = 142;        // no card in the context
inline constexpr std::int32_t ST_TYPE_CARTE_INCONNU = 143;  // unknown card type
inline constexpr std::int32_t ST_OCCUPE = 1313;             // a long operation is already running
// The context's card is being walked or read: it cannot be forgotten now.
inline constexpr std::int32_t ST_CONTEXTE_OCCUPE = 1311;

// ---------------------------------------------------------------------------------------
// Configuration
// ---------------------------------------------------------------------------------------
// The per-user folder or the configuration file cannot be created.
inline constexpr std::int32_t ST_CONFIGURATION_IMPOSSIBLE = 1312;
// The configuration could not be saved at shutdown.
inline constexpr std::int32_t ST_CONFIGURATION_NON_SAUVEE = 427;

// ---------------------------------------------------------------------------------------
// Exchange dispatcher and reader choice
// ---------------------------------------------------------------------------------------
inline constexpr std::int32_t ST_PORT_NON_OUVERT = 384;        // a driver cannot reach its port
inline constexpr std::int32_t ST_ENREGISTREMENT_REPONSE = 59;  // response record not created
inline constexpr std::int32_t ST_CHOIX_IMPOSSIBLE = 149;  // neither serial port nor PC/SC reader
inline constexpr std::int32_t ST_CONTEXTE_SIMULE = 152;   // a simulated card has no reader

// ---------------------------------------------------------------------------------------
// Serial line
// ---------------------------------------------------------------------------------------
inline constexpr std::int32_t ST_PORT_INTROUVABLE = 395;
inline constexpr std::int32_t ST_PORT_REFUSE = 396;
inline constexpr std::int32_t ST_ERREUR_LIGNE = 81;

// ---------------------------------------------------------------------------------------
// Serial reader drivers
// ---------------------------------------------------------------------------------------
// A command longer than the reader's framing can carry (its length field would overflow).
inline constexpr std::int32_t ST_COMMANDE_TROP_LONGUE = 1230;
// An error the reader reports with a status byte of its own that no message tells (the byte
// is in the I/O trace).
inline constexpr std::int32_t ST_ERREUR_LECTEUR = 1281;
inline constexpr std::int32_t ST_AUTRE = 160;  // a reader status byte outside the driver's table
inline constexpr std::int32_t ST_LRC_CCETT = 58;
inline constexpr std::int32_t ST_LRC_SCR110 = 9;
inline constexpr std::int32_t ST_RECEPTION_SCR110 = 56;
inline constexpr std::int32_t ST_POIGNEE_SCR110 = 391;
inline constexpr std::int32_t ST_AUTRE_60 = 160;    // PE112: 0x60 with an unknown second byte
inline constexpr std::int32_t ST_90_NON_NUL = 147;  // PE112: 0x90 with a non-zero second byte
inline constexpr std::int32_t ST_TROP_DE_DONNEES_IN = 34;   // LECAM: ISO IN data too long
inline constexpr std::int32_t ST_TROP_DE_DONNEES_OUT = 33;  // LECAM: ISO OUT length too long
inline constexpr std::int32_t ST_COMMANDE_LECTEUR = 6;      // TLP: status bytes 1 to 9
inline constexpr std::int32_t ST_CARTE_REFUSEE = 8;         // TLP: the card kind is refused

// ---------------------------------------------------------------------------------------
// PC/SC
// ---------------------------------------------------------------------------------------
inline constexpr std::int32_t ST_CARTE_MUETTE = 147;        // SCARD_W_UNRESPONSIVE_CARD
inline constexpr std::int32_t ST_CARTE_HORS_TENSION = 232;  // SCARD_W_UNPOWERED_CARD
inline constexpr std::int32_t ST_ERREUR_PCSC = 382;         // the other PC/SC errors and warnings
inline constexpr std::int32_t ST_ERREUR_INCONNUE = 160;
inline constexpr std::int32_t ST_PAS_DE_CARTE_CONNECTEE = 158;
inline constexpr std::int32_t ST_ATR_VIDE = 383;
inline constexpr std::int32_t ST_TAMPON_INSUFFISANT = 705;

// ---------------------------------------------------------------------------------------
// Simulated cards
// ---------------------------------------------------------------------------------------
inline constexpr std::int32_t ST_SIMUL_SANS_FICHIER = 5;
inline constexpr std::int32_t ST_SIMUL_ILLISIBLE = 161;
inline constexpr std::int32_t ST_SIMUL_M4_SANS_FICHIER = 1615;
inline constexpr std::int32_t ST_SIMUL_TYPE_INCONNU = 273;
inline constexpr std::int32_t ST_SIMUL_HORS_TENSION = 232;
inline constexpr std::int32_t ST_SIMUL_MUETTE = 100;
inline constexpr std::int32_t ST_SIMUL_ISO_ILLISIBLE = 44;
inline constexpr std::int32_t ST_SIMUL_ISO_HORS_TENSION = 39;

// ---------------------------------------------------------------------------------------
// Memory maps
// ---------------------------------------------------------------------------------------
inline constexpr std::int32_t ST_MAP_LECTURE = 61;      // a read or presentation failed
inline constexpr std::int32_t ST_MAP_FORMAT_PIN = 141;  // the holder code is not 4 digits
inline constexpr std::int32_t ST_MAP_ESSAIS = 63;       // wrong code, failures so far
inline constexpr std::int32_t ST_MAP_BLOQUEE = 104;     // three wrong codes
inline constexpr std::int32_t ST_MAP_TITRE = 282;       // title of the progress box
inline constexpr std::int32_t ST_MAP_PAS_DE_CARTE = 3;  // context without a memory card
inline constexpr std::int32_t ST_MAP_FIN_M9 = 665;      // end address the map cannot hold
inline constexpr std::int32_t ST_MAP_ECRITURE = 15;     // the capture could not be written

// ---------------------------------------------------------------------------------------
// Simulated card files
// ---------------------------------------------------------------------------------------
inline constexpr std::int32_t ST_SIMUL_ECRITURE = 15;  // the simulated card file cannot be written

// ---------------------------------------------------------------------------------------
// RSA key generation
// ---------------------------------------------------------------------------------------
inline constexpr std::int32_t ST_RSA_ITERATIONS = 756;  // iteration count outside 5..100
inline constexpr std::int32_t ST_RSA_TAILLE_CLE = 757;  // key size outside 512..4096 bits
inline constexpr std::int32_t ST_RSA_EXPOSANT =
    758;  // imposed public exponent not odd or not above 1
inline constexpr std::int32_t ST_RSA_ANNULE = 768;        // generation cancelled
inline constexpr std::int32_t ST_RSA_EXPO_MIN = 769;      // minimum exponent size out of range
inline constexpr std::int32_t ST_RSA_EXPO_MAX = 770;      // maximum exponent size out of range
inline constexpr std::int32_t ST_RSA_EXPO_TAILLES = 771;  // exponent sizes inconsistent
inline constexpr std::int32_t ST_RSA_ECHEC = 772;         // generation failed
inline constexpr std::int32_t ST_RSA_ECRITURE = 777;      // key file cannot be written
inline constexpr std::int32_t ST_RSA_LECTURE = 784;       // key file cannot be read

// ---------------------------------------------------------------------------------------
// Message numbers the program adds to the catalogue for its own lines
// ---------------------------------------------------------------------------------------
// Start and end lines of a macro file run or analysed ("*-- " text file-name). They have
// their own numbers: the numbers a run would otherwise share are card statuses.
inline constexpr std::int32_t MSG_DEBUT_MACRO = 1201;
inline constexpr std::int32_t MSG_FIN_MACRO = 1202;
// The text shown for status -1: the reader (or the context) did not answer in time.
inline constexpr std::int32_t MSG_PAS_DE_REPONSE = 1280;
// The answer to reset owes a TCK but ends right after its historical bytes.
inline constexpr std::int32_t MSG_TCK_ABSENT = 1310;
