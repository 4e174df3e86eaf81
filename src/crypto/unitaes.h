// SPDX-License-Identifier: GPL-3.0-or-later
// AES (128-, 192- and 256-bit keys), one block at a time.
#pragma once

#include <array>
#include <cstdint>

#include "model/types.h"

// Round keys for up to 14 rounds: 4 words per round plus the initial one.
using AES_CLES = std::array<std::uint32_t, 60>;

// Key set-up; `bits` is 128, 192 or 256. Return the number of rounds (10, 12 or 14), or 0
// for any other key size (the round keys are then left cleared).
int AesPrepareChiffrement(AES_CLES& rk, const OCTET* cle, int bits);
int AesPrepareDechiffrement(AES_CLES& rk, const OCTET* cle, int bits);

// One block with round keys from the matching set-up.
void AesChiffreBloc(const AES_CLES& rk, int nr, const OCTET* entree, OCTET* sortie);
void AesDechiffreBloc(const AES_CLES& rk, int nr, const OCTET* entree, OCTET* sortie);
