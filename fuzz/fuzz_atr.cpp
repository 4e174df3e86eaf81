// SPDX-License-Identifier: GPL-3.0-or-later
// Answer-to-reset and status word decoding of arbitrary bytes, for every card type.
// Input: byte 0 the card type, bytes 1-2 a status word, the rest the answer to reset.
#include <string>
#include <vector>

#include "atr/decodage.h"
#include "model/contextes.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const int ctx = 2;
    RazCarte(ctx);
    ChangerTypeCarte(ctx, static_cast<TYP_CARTE>(data[0] % NB_TYPES_CARTE));
    CONTEXTE_CARTE& c = *Contexte(ctx);
    std::size_t n = std::min<std::size_t>(size - 3, c.OCTET_MST.size() - 1);
    c.OCTET_MST[0] = static_cast<OCTET>(n);
    for (std::size_t i = 0; i < n; ++i) c.OCTET_MST[i + 1] = data[3 + i];
    std::vector<std::string> lignes;
    DecodeATR(ctx, lignes);
    DecodeSW(ctx, data[1], data[2], lignes);
    return 0;
}
