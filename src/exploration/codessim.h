// SPDX-License-Identifier: GPL-3.0-or-later
// The secret codes of a GSM SIM: the context's code list read from the card, VERIFY and
// CHANGE CHV.
//
// CHV1 and CHV2 come from the status bytes of the MF header (a standard SIM); the key files
// of some proprietary cards (0000, 0100, 000A, 0010 ...) add their own entries when the card
// has them. A disabled CHV1 (b8 of the MF header's byte 13) is kept as an entry that is
// neither applicable nor invalid: it asks for nothing and its files are open.
#pragma once

#include <cstdint>
#include <string>

#include "model/arbrecarte.h"
#include "model/contextes.h"

// Texts of the SIM codes (general catalogue).
inline constexpr std::int32_t MSG_CODE_SIM_REFUSE = 925;  // the typed text is no code
inline constexpr std::int32_t MSG_ECHEC_SIM = 926;        // exchange failed, MF header unreadable
inline constexpr std::int32_t MSG_CODES_DIFFERENTS = 1072;
inline constexpr std::int32_t MSG_CODE_CHANGE = 1073;
inline constexpr std::int32_t MSG_CHANGEMENT_REFUSE = 1074;

// SELECT 3F00 (the MF header replaces the root's record, kind MFstandard) and rebuilds the
// context's code list: CHV1, CHV2, then the key files the card answers. The presented state
// of CHV1 and CHV2 is carried over. False when the SELECT fails or gives no header.
bool RemplitCodesSIM(int CTX, NoeudCarte* RACINE);
// "CHV" + N found (from the end), applicable, tries left; INDEX its position from 1 (0: none).
bool CodeUtilisable(int CTX, int N, int& INDEX);
// "CHV" + N applicable and presented.
bool CodePresente(int CTX, int N);
// Files under CHV N may be read: presented, or CHV1 disabled.
bool CodeSatisfait(int CTX, int N);
// VERIFY CHV N with the typed text. 0 when the card answered (PRESENTE and ATTEMPTS tell how:
// 3 after a right code, else the count read back from the card's MF header), 925 for a text
// that is no code (nothing sent), 926 when an exchange fails or the header is unreadable.
// The code list's entry is updated too.
std::int32_t VerifieCHV(int CTX, int N, NoeudCarte* RACINE, const std::string& TEXTE,
                        bool& PRESENTE, int& ESSAIS);
// CHANGE CHV N: 1073 when the card took the new code, 1074 when it refused (the count read
// back), 1072 when NOUVEAU and CONFIRMATION differ, 925 or 926 as for VerifieCHV.
std::int32_t ChangeCHV(int CTX, int N, NoeudCarte* RACINE, const std::string& ACTUEL,
                       const std::string& NOUVEAU, const std::string& CONFIRMATION,
                       bool& PRESENTE, int& ESSAIS);
