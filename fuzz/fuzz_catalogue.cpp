// SPDX-License-Identifier: GPL-3.0-or-later
// A compiled catalogue file of any content, opened and read over the whole number range.
// Every lookup must give a text, and that text must be well-formed UTF-8.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/catalogue.h"
#include "model/texte.h"
#include "support.h"

namespace {

void Lit(std::int32_t h, std::int32_t n) {
    std::string t = LitMessage(h, n);
    if (!EstUtf8Valide(t)) {
        std::fprintf(stderr, "message %d is not UTF-8\n", n);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string chemin = EcritFichierFuzz("catalogue.o", data, size);
    std::int32_t h = OuvrirCatalogue(chemin);
    if (h < 0) std::abort();
    for (std::int32_t n : {0, -1, -2, INT_MIN, INT_MIN + 1, INT_MAX, INT_MAX - 1, 1 << 30,
                           (1 << 30) + 1, 0x40000000 / 4 * 4, 65536, 1000000}) {
        Lit(h, n);
    }
    // Every slot the offset table can describe, and a few past its end.
    const std::int32_t dernier = static_cast<std::int32_t>(std::min<std::size_t>(size / 4, 600));
    for (std::int32_t n = 1; n <= dernier + 2; ++n) Lit(h, n);
    // Numbers named by the content itself.
    for (std::size_t i = 0; i + 4 <= size && i < 64; i += 4) {
        std::int32_t n =
            static_cast<std::int32_t>(data[i] | (data[i + 1] << 8) | (data[i + 2] << 16) |
                                      (static_cast<std::uint32_t>(data[i + 3]) << 24));
        Lit(h, n);
    }
    FermerCatalogue(h);
    // A closed handle gives the fallback text.
    if (LitMessage(h, 1) != "Msg N° 1") std::abort();
    return 0;
}
