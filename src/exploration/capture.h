// SPDX-License-Identifier: GPL-3.0-or-later
// Capture of an explored card: the walk's exchanges are kept in a journal of the context, and
// the journal becomes a simulated ISO card (.SIM) that answers the same commands the same way.
//
// The journal holds what the card answered (command, data, status word) and the answer to
// reset of the walk; the data of VERIFY, CHANGE, DISABLE, ENABLE and UNBLOCK never enters it.
// It is emptied when a walk of the context starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cardaccess/echange.h"
#include "model/types.h"

// Messages of the capture (catalogue numbers 1420 to 1439).
inline constexpr std::int32_t MSG_CAPTURE_SANS_EXPLORATION = 1420;  // nothing walked yet
inline constexpr std::int32_t MSG_CAPTURE_CARTE_CHARGEE = 1421;    // the file of a context
inline constexpr std::int32_t MSG_CAPTURE_CARTE_SERVIE = 1422;     // served by quibo-vcard
inline constexpr std::int32_t MSG_CAPTURE_ECRITURE = 1423;         // cannot be written
inline constexpr std::int32_t MSG_CAPTURE_TROP_GRANDE = 1424;      // does not fit an image
inline constexpr std::int32_t MSG_CAPTURE_CODE = 1425;             // PIN too long or malformed
inline constexpr std::int32_t MSG_CAPTURE_ECRITE = 1426;           // trace line: "written to"
inline constexpr std::int32_t MSG_CAPTURE_AVEC_CODE = 1427;        // trace: VERIFY accepts the PIN
inline constexpr std::int32_t MSG_CAPTURE_SANS_CODE = 1428;        // trace: VERIFY refused

// Mark of a capture in the ISO image header (reserved bytes 13 to 15): "QC" and 1 when
// VERIFY accepts the code given at capture time, 0 when it refuses every code.
inline constexpr OCTET ENTETE_CAPTURE_1 = 'Q';
inline constexpr OCTET ENTETE_CAPTURE_2 = 'C';

// The journal of a context, as kept.
struct JOURNAL_CARTE {
    bool OUVERT = false;      // a walk started: exchanges are kept
    std::vector<OCTET> ATR;   // the answer to reset at the start of the walk
    std::vector<ECHANGE_OBSERVE> ECHANGES;
};

// A walk of CTX starts: the journal is emptied and kept from now on.
void OuvreJournal(int CTX, const std::vector<OCTET>& ATR);
// A copy of the journal of CTX.
JOURNAL_CARTE JournalCarte(int CTX);

// The PIN of a capture from what the user typed: "#" and hex digits, or the characters
// themselves; empty: none. False when it is longer than 8 bytes or not hexadecimal.
bool CodeCapture(const std::string& TEXTE, std::vector<OCTET>& CODE);

// Builds the image of the capture from a journal (header and data area). TYPE is the card
// type byte (8 to 12); CODE empty: VERIFY refused. 0 or MSG_CAPTURE_TROP_GRANDE.
std::int32_t ImageCapture(const JOURNAL_CARTE& J, OCTET TYPE, const std::vector<OCTET>& CODE,
                          std::vector<OCTET>& IMAGE);

// Writes the capture of CTX's last walk into FICHIER (atomically). PIN as CodeCapture reads it.
// Refused when FICHIER is the file of a simulated card in use (any context) or a file served
// by quibo-vcard. 0 or a message number.
std::int32_t CaptureCarte(int CTX, const std::string& FICHIER, const std::string& PIN);

// quibo-vcard marks the file it serves for as long as it lives (a lock file beside it), so
// that no capture, from any program, replaces it.
class MARQUE_SERVICE {
  public:
    explicit MARQUE_SERVICE(const std::string& fichier);
    ~MARQUE_SERVICE();
    MARQUE_SERVICE(const MARQUE_SERVICE&) = delete;
    MARQUE_SERVICE& operator=(const MARQUE_SERVICE&) = delete;
    bool Posee() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
    std::string marque_;
};
// Whether a living quibo-vcard serves FICHIER.
bool FichierServi(const std::string& FICHIER);
