// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/blocs.h"

#include <cstring>

#include "crypto/unitaes.h"
#include "crypto/unitdes.h"

// The sixteen round keys are derived from the key on each call and cleared after the block, so no
// key schedule stays on the stack.
void DesBloc(const OCTET cle[8], const OCTET entree[8], OCTET sortie[8], bool chiffre) {
    DES_TOUR k[16];
    DES_GET_K(cle, k);
    DES_EXEC(chiffre ? 1 : 0, k, entree, sortie);
    std::memset(k, 0, sizeof k);
}

void AesBloc(const OCTET* cle, int longueurCle, const OCTET entree[16], OCTET sortie[16],
             bool chiffre) {
    // Example: a 20-byte key gives 128 bits, so only its first 16 bytes are read.
    int bits = longueurCle >= 32 ? 256 : longueurCle >= 24 ? 192 : longueurCle >= 16 ? 128 : 0;
    if (bits == 0) {
        std::memset(sortie, 0, 16);
        return;
    }
    AES_CLES rk;
    if (chiffre) {
        int nr = AesPrepareChiffrement(rk, cle, bits);
        AesChiffreBloc(rk, nr, entree, sortie);
    } else {
        int nr = AesPrepareDechiffrement(rk, cle, bits);
        AesDechiffreBloc(rk, nr, entree, sortie);
    }
    rk.fill(0);
}
