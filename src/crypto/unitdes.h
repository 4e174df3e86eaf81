// SPDX-License-Identifier: GPL-3.0-or-later
// DES, one block at a time (electronic code book, no padding).
#pragma once

#include "model/types.h"

// One round key: the eight 6-bit values fed to the S-boxes, S-box 1 first.
struct DES_TOUR {
    OCTET S[8];
};

// The working tables are built at compile time, so these two only keep the start-up and
// shutdown calls; DES_EXEC works before DES_OPEN and after DES_CLOSE alike.
void DES_OPEN();
void DES_CLOSE();

// Round keys of an 8-byte key into k[0..15], round 1 first; parity bits are ignored.
void DES_GET_K(const OCTET* cle, DES_TOUR* k);

// One block: mode 1 encrypts, 0 decrypts (round keys taken from 16 down to 1).
void DES_EXEC(int mode, const DES_TOUR* k, const OCTET* entree, OCTET* sortie);
