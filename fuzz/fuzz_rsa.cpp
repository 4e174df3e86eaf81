// SPDX-License-Identifier: GPL-3.0-or-later
// An RSA key file (.RSA) of any content: read as the key test reads it, then tested.
// The test of large keys takes seconds by design (101 encryption rounds, primality tests of
// p and q: about a second for a 512-bit key under the sanitizers): files with larger numbers
// are only read.
#include <cstdlib>
#include <string>
#include <vector>

#include "crypto/rsa.h"
#include "support.h"

namespace {
// Bits of the largest number a file may hold for the whole test to run here.
constexpr int BITS_TEST_MAX = 160;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 16384) return 0;
    const std::string chemin = EcritFichierFuzz("cles.RSA", data, size);
    FICHIER_RSA f;
    const std::int32_t st = LireFichierRSA(chemin, f);
    if (st != 0 && st != 784) std::abort();
    if (st != 0) {
        // A refused file leaves nothing behind.
        if (f.aE || f.aN || f.aD || f.aP || f.aQ || f.aKeyLength) std::abort();
    }
    bool petit = true;
    for (const TCALCUL* x : {&f.e, &f.n, &f.d, &f.p, &f.q}) {
        if (NombreDeBits(*x) > BITS_TEST_MAX) petit = false;
    }
    if (st == 0 && !petit) return 0;
    std::vector<std::string> rapport;
    bool valide = false;
    const std::int32_t st2 = TesterFichierRSA(chemin, rapport, &valide);
    if (st2 != st) std::abort();
    if (st2 == 0 && rapport.empty()) std::abort();
    return 0;
}
