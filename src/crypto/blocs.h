// SPDX-License-Identifier: GPL-3.0-or-later
// One-block DES and AES for the command language and the simulated cards.
#pragma once

#include "model/types.h"

// One DES block with an 8-byte key (parity bits ignored).
void DesBloc(const OCTET cle[8], const OCTET entree[8], OCTET sortie[8], bool chiffre);

// One AES block. The key size follows longueurCle as the commands choose it: 32 or more
// gives AES-256 (first 32 bytes), 24 to 31 AES-192, 16 to 23 AES-128. A key shorter than
// 16 bytes computes nothing and clears the output.
void AesBloc(const OCTET* cle, int longueurCle, const OCTET entree[16], OCTET sortie[16],
             bool chiffre);
