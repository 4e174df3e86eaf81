// SPDX-License-Identifier: GPL-3.0-or-later
// GSM SIM file headers, elementary files and secret code entry.
#pragma once

#include <array>
#include <string>

#include "exploration/decodage.h"

// Header accessors; each fails when the header is too short or of the wrong kind.
bool TypeFichierSIM(Octets H, int& TYPE);
bool IdentFichierSIM(Octets H, MOT16& FID);
bool StructureEFSIM(Octets H, int& STRUCTURE);
bool AccesLectureSIM(Octets H, int& CONDITION);
bool InvalideSIM(Octets H, bool& INVALIDE);
// Record length and count of an EF (0 and 1 for a transparent file).
bool EnregistrementsSIM(Octets H, int& LONGUEUR, int& NOMBRE);
// Status byte of code N (0 CHV1, 1 UNBLOCK CHV1, 2 CHV2, 3 UNBLOCK CHV2) of an MF or DF.
bool EtatCodeSIM(Octets H, int N, OCTET& ETAT);

// The 8-byte block of a code typed by the user; false (message 925) when refused.
bool CodeSecretSIM(const std::string& TEXTE, std::array<OCTET, 8>& BLOC);

// Alpha identifier bytes as UTF-8 text, bytes 0xFF left out.
std::string AlphaSIM(Octets A);
// TON/NPI byte of a dialling number as "ton/npi" (empty for 0xFF).
std::string TonNpiSIM(OCTET TON);
// BCD dialling number, low nibble first: digits, '*', '#', a space for C-E, F skipped.
std::string NumeroBCDSIM(Octets BCD);

void DecodeEnteteSIM(const OPTIONS_DECODAGE& O, Octets H, LignesDecodage& L);
void DecodeEFSIM(const OPTIONS_DECODAGE& O, Octets ENR, MOT16 FID, LignesDecodage& L);
