// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/champs.h"

#include "language/lexer.h"

// Accepts a '#' hexadecimal form or a decimal form, with blanks around it and nothing else; on
// failure valeur is left untouched.
bool LitNombreChamp(std::string_view texte, std::uint32_t& valeur) {
    LECTYPE L;
    InitLexUtf8(L, texte);
    SauteBlancs(L);
    if (L.T == FINLIGNE) return false;
    std::uint32_t v = 0;
    if (L.CH == u'#') {
        if (!LireHexa32(L, v)) return false;
    } else {
        // The lexer's decimal reader wraps round: count the digits first.
        const std::int32_t debut = L.INDEX;
        int chiffres = 0;
        while (L.T == CARACTERE && EstChiffre(L.CH)) {
            ++chiffres;
            LireCar(L);
        }
        // Ten digits is the most a 32-bit value needs, so the 64-bit sum below cannot overflow:
        // 4294967296 passes this count but fails the range check.
        if (chiffres == 0 || chiffres > 10) return false;
        // Rewinds the lexer to the first digit for the second pass.
        L.INDEX = debut - 1;
        LireCar(L);
        std::uint64_t large = 0;
        while (L.T == CARACTERE && EstChiffre(L.CH)) {
            large = large * 10u + static_cast<std::uint64_t>(ValeurHexa(L.CH));
            LireCar(L);
        }
        if (large > 0xFFFFFFFFu) return false;
        v = static_cast<std::uint32_t>(large);
    }
    SauteBlancs(L);
    if (L.T != FINLIGNE) return false;
    valeur = v;
    return true;
}

// The maximum is inclusive.
bool LitNombreChamp(std::string_view texte, std::uint32_t maximum, std::uint32_t& valeur) {
    std::uint32_t v = 0;
    if (!LitNombreChamp(texte, v) || v > maximum) return false;
    valeur = v;
    return true;
}
