// SPDX-License-Identifier: GPL-3.0-or-later
#include "language/lexer.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <array>

#include "model/texte.h"

namespace {

// First code of each run of ten Unicode decimal digits above 255 (basic plane).
constexpr std::array<char16_t, 36> DEBUTS_CHIFFRES = {
    0x0660, 0x06F0, 0x07C0, 0x0966, 0x09E6, 0x0A66, 0x0AE6, 0x0B66, 0x0BE6, 0x0C66, 0x0CE6, 0x0D66,
    0x0DE6, 0x0E50, 0x0ED0, 0x0F20, 0x1040, 0x1090, 0x17E0, 0x1810, 0x1946, 0x19D0, 0x1A80, 0x1A90,
    0x1B50, 0x1BB0, 0x1C40, 0x1C50, 0xA620, 0xA8D0, 0xA900, 0xA9D0, 0xA9F0, 0xAA50, 0xABF0, 0xFF10};

// Start of the run of ten digits holding c, or 0 when c is not a digit above 255.
char16_t DebutChiffre(char16_t c) {
    // The table must be sorted ascending. upper_bound finds the first start above c, so the entry
    // before it is the last start at or below c. c is a digit when it lies fewer than 10 codes
    // after that start; codes below the first start return 0.
    auto it = std::upper_bound(DEBUTS_CHIFFRES.begin(), DEBUTS_CHIFFRES.end(), c);
    if (it == DEBUTS_CHIFFRES.begin()) return 0;
    char16_t debut = *(it - 1);
    return c - debut < 10 ? debut : 0;
}

// Upper case of the Latin-1 and Latin Extended-A letters, for a system without a UTF-8 locale.
char16_t MajusculeTable(char16_t c) {
    // Latin-1 small letters sit 20h above their capitals, except at 0xF7.
    if (c >= u'a' && c <= u'z') return c - 0x20;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    if (c == 0xFF) return 0x178;
    // In these ranges capitals have even codes and small letters the next odd one: 0x101 gives
    // 0x100.
    if (c >= 0x100 && c <= 0x137 && c != 0x131) return c & ~1;
    if (c == 0x131) return u'I';
    // Here capitals are odd and small letters even: 0x13A gives 0x139, and odd codes stay as they
    // are.
    if (c >= 0x139 && c <= 0x148) return (c & 1) ? c : c - 1;
    if (c >= 0x14A && c <= 0x177) return c & ~1;
    if (c >= 0x179 && c <= 0x17E) return (c & 1) ? c : c - 1;
    if (c == 0x17F) return u'S';
    return c;
}

locale_t LocaleUtf8() {
    // The locale is looked up once, on first call. The first name that newlocale accepts is kept
    // for the process; when none exists the result is null, and Majuscule then uses
    // MajusculeTable.
    static locale_t loc = [] {
        for (const char* nom : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "fr_FR.UTF-8"}) {
            locale_t l = ::newlocale(LC_CTYPE_MASK, nom, static_cast<locale_t>(nullptr));
            if (l != static_cast<locale_t>(nullptr)) return l;
        }
        return static_cast<locale_t>(nullptr);
    }();
    return loc;
}

char16_t Majuscule(char16_t c) {
    // ASCII is upper-cased without the locale.
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? c - 0x20 : c;
    if (c >= 0xD800 && c <= 0xDFFF) return c;  // half of a surrogate pair: no case
    locale_t loc = LocaleUtf8();
    if (loc == static_cast<locale_t>(nullptr)) return MajusculeTable(c);
    wint_t m = ::towupper_l(static_cast<wint_t>(c), loc);
    // A result beyond the basic plane cannot fit a char16_t, so c is kept.
    return m <= 0xFFFF ? static_cast<char16_t>(m) : c;
}

char16_t PlieAscii(char16_t c) {
    // Folds ASCII letters only, with no locale rule; EstLettre, ValeurHexa and LireMot use it.
    return (c >= u'a' && c <= u'z') ? c - 0x20 : c;
}

int ValeurChiffre(char16_t c) {
    // For codes up to 255, c must already be '0'..'9', as EstChiffre checks. Above that the value
    // is the offset within its run, so 5 codes past a run start gives 5.
    if (c <= 0xFF) return c - u'0';
    return c - DebutChiffre(c);
}

bool EstChiffreHexaAscii(char16_t c) {
    // Upper case only, since LireCar has already upper-cased CH.
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F');
}

}  // namespace

bool EstBlanc(char16_t c) {
    return c == u' ' || c == u'\t';
}

bool EstChiffre(char16_t c) {
    if (c <= 0xFF) return c >= u'0' && c <= u'9';
    return DebutChiffre(c) != 0;
}

bool EstLettre(char16_t c) {
    c = PlieAscii(c);
    // Every code above 0x80 counts as a letter, so identifiers may hold any non-ASCII character,
    // Unicode digits included.
    return (c >= u'A' && c <= u'Z') || c == u'_' || c > 0x80;
}

bool EstChiffreHexa(char16_t ch) {
    // Letters A-F are upper case only; within the lexer CH is already upper case.
    return EstChiffre(ch) || (ch >= u'A' && ch <= u'F');
}

// A Unicode digit above 255 counts for its decimal value, as the ASCII digits do.
int ValeurHexa(char16_t c) {
    if (EstChiffre(c)) return ValeurChiffre(c);
    // 'A' (41h) - 37h = 10, and 'F' gives 15.
    return PlieAscii(c) - 0x37;
}

void InitLex(LECTYPE& L) {
    while (!L.BUFFER.empty() && L.BUFFER.back() == u' ') L.BUFFER.pop_back();
    L.INDEX = 1;
    LireCar(L);
}

void InitLexUtf8(LECTYPE& L, std::string_view ligne) {
    L.BUFFER = Utf8VersUtf16(ligne);
    InitLex(L);
}

void LireCar(LECTYPE& L) {
    // At the end T becomes FINLIGNE and INDEX stops moving.
    if (L.INDEX < 1 || static_cast<std::size_t>(L.INDEX) > L.BUFFER.size()) {
        L.T = FINLIGNE;
        L.CH = 0;
        return;
    }
    L.CL = L.BUFFER[static_cast<std::size_t>(L.INDEX) - 1];
    // CL keeps the character as typed and CH holds its upper case: keywords and identifiers use
    // CH, while strings copy CL.
    L.CH = Majuscule(L.CL);
    L.T = CARACTERE;
    ++L.INDEX;
}

void SauteBlancs(LECTYPE& L) {
    while (L.T == CARACTERE && EstBlanc(L.CH)) LireCar(L);
}

bool LireMot(LECTYPE& L, std::u16string_view K) {
    SauteBlancs(L);
    // An empty K is the end-of-line test and consumes nothing.
    if (K.empty()) return L.T == FINLIGNE;
    // Compared from the current character, which at the end of the line is still the last one.
    const std::size_t taille = L.BUFFER.size();
    std::size_t j = L.INDEX >= 2 ? static_cast<std::size_t>(L.INDEX) - 2 : taille;  // 0-based
    std::size_t i = 0;
    // K is compared with the buffer as typed, not with CH.
    while (i < K.size() && j < taille && K[i] == L.BUFFER[j]) {
        ++i;
        ++j;
    }
    if (i < K.size()) return false;
    // On a match the next character becomes current, folded to ASCII upper case only. Example:
    // with "(A" and '(' current, j = 0 matches, then CL = 'A' and INDEX = 3.
    if (j < taille) {
        L.CL = L.BUFFER[j];
        L.CH = PlieAscii(L.CL);
        L.T = CARACTERE;
        L.INDEX = static_cast<std::int32_t>(j) + 2;
    } else {
        L.CH = u' ';
        L.CL = u' ';
        L.T = FINLIGNE;
        L.INDEX = static_cast<std::int32_t>(taille) + 1;
    }
    return true;
}

bool LireIdent(LECTYPE& L, std::u16string& S) {
    S.clear();
    SauteBlancs(L);
    if (L.T == FINLIGNE || !EstLettre(L.CH)) return false;
    // Identifiers are built from CH, so "t1" returns "T1"; digits may follow the first letter.
    while (L.T == CARACTERE && (EstLettre(L.CH) || EstChiffre(L.CH))) {
        S += L.CH;
        LireCar(L);
    }
    return true;
}

bool LireChaine(LECTYPE& L, char16_t D, std::u16string& S) {
    S.clear();
    SauteBlancs(L);
    // D == ' ' reads a bare word up to the next blank, with no opening delimiter.
    if (L.CH != D && D != u' ') return false;
    if (D != u' ') LireCar(L);
    bool ferme = false;
    while (!ferme && S.size() < 255 && L.T == CARACTERE) {
        if (L.CH != D) {
            S += L.CL;
            LireCar(L);
        } else {
            LireCar(L);
            // A doubled delimiter stands for one: 'it''s' gives it's.
            if (L.T == CARACTERE && L.CH == D && D != u' ') {
                S += L.CL;
                LireCar(L);
            } else {
                ferme = true;
            }
        }
    }
    // A string cut off by the end of the line is accepted, and an empty one is refused: '' returns
    // false. At 255 characters the read stops, and it then succeeds only if the line has ended.
    return (ferme || L.T == FINLIGNE) && !S.empty();
}

bool LireHexa32(LECTYPE& L, std::uint32_t& V) {
    // The '#' may be followed by blanks. Example: "#1A2B" gives 1A2Bh, while more than 8 digits
    // give false.
    if (!LireMot(L, u"#")) return false;
    SauteBlancs(L);
    if (L.T != CARACTERE || !EstChiffreHexa(L.CH)) return false;
    V = 0;
    int n = 0;
    while (L.T == CARACTERE && EstChiffreHexa(L.CH)) {
        V = V * 16u + static_cast<std::uint32_t>(ValeurHexa(L.CH));
        ++n;
        LireCar(L);
    }
    return n <= 8;
}

bool LireHexa16(LECTYPE& L, MOT16& W) {
    std::uint32_t v = 0;
    // "#10000" and above are refused.
    if (!LireHexa32(L, v) || v >= 0x10000) return false;
    W = static_cast<MOT16>(v);
    return true;
}

bool LireEntier(LECTYPE& L, std::uint32_t& V) {
    SauteBlancs(L);
    V = 0;
    bool lu = false;
    while (L.T == CARACTERE && EstChiffre(L.CH)) {
        V = V * 10u + static_cast<std::uint32_t>(ValeurChiffre(L.CH));
        lu = true;
        LireCar(L);
    }
    return lu;
}

bool LireEntier(LECTYPE& L, std::int32_t& V) {
    std::uint32_t u = 0;
    bool r = LireEntier(L, u);
    V = static_cast<std::int32_t>(u);
    return r;
}

bool LireDecimal16(LECTYPE& L, MOT16& W) {
    std::uint32_t u = 0;
    bool r = LireEntier(L, u);
    // Only the low 16 bits are kept: 70000 gives 4464.
    W = static_cast<MOT16>(u);
    return r;
}

bool LireMot16(LECTYPE& L, MOT16& W) {
    SauteBlancs(L);
    // A leading '#' selects hex; anything else is read as decimal.
    if (L.T == CARACTERE && L.CH == u'#') return LireHexa16(L, W);
    return LireDecimal16(L, W);
}

bool LireOctetHexa(LECTYPE& L, OCTET& B) {
    // The '#' is optional, and one or two digits make the byte: "#5" gives 5 and "A3" gives A3h. A
    // third digit is left for the next read.
    if (L.T == CARACTERE && L.CH == u'#') {
        LireCar(L);
        SauteBlancs(L);
    }
    if (L.T != CARACTERE || !EstChiffreHexa(L.CH)) return false;
    B = static_cast<OCTET>(ValeurHexa(L.CH));
    LireCar(L);
    if (L.T == CARACTERE && EstChiffreHexa(L.CH)) {
        B = static_cast<OCTET>(B * 16 + ValeurHexa(L.CH));
        LireCar(L);
    }
    return true;
}

bool LireOctets(LECTYPE& L, int OFS, int& N, OCTET* BUF) {
    N = 0;
    SauteBlancs(L);
    // Bytes go to BUF[OFS + 1] onward. The first digit of each pair is stored at once and the
    // second completes it, so N counts whole bytes.
    if (L.T != CARACTERE || L.CH != u'#' || OFS < 0) return false;
    bool haut = true;
    for (;;) {
        LireCar(L);
        if (L.T != CARACTERE || !EstChiffreHexaAscii(L.CH)) break;
        // The read stops when OFS + N reaches 1023, so BUF needs 1024 bytes and the last slot
        // written is 1023. Only ASCII hex digits count here.
        if (OFS + N >= 1023) break;
        const int v = ValeurHexa(L.CH);
        OCTET& o = BUF[OFS + N + 1];
        if (haut) {
            o = static_cast<OCTET>(v);
        } else {
            o = static_cast<OCTET>(o * 16 + v);
            ++N;
        }
        haut = !haut;
    }
    // Example: "#0A1B2" with OFS 0 gives BUF[1] = 0Ah, BUF[2] = 1Bh and N = 2; the lone 2 is
    // stored in BUF[3] but not counted.
    return N > 0;
}

namespace {

// One nibble pattern; `ensemble` gets bit v set for each value v it accepts. False for a
// malformed list.
bool LireMotifQuartet(LECTYPE& L, std::uint16_t& ensemble) {
    ensemble = 0;
    // At end of line, or on another character, the set stays empty and the read succeeds, so
    // CompareMotif then matches nothing.
    if (L.T != CARACTERE) return true;
    if (L.CH == u'.') {
        ensemble = 0xFFFF;
        LireCar(L);
        return true;
    }
    if (EstChiffreHexa(L.CH)) {
        int v = ValeurHexa(L.CH);
        if (v >= 0 && v < 16) ensemble = static_cast<std::uint16_t>(1u << v);
        LireCar(L);
        return true;
    }
    if (L.CH != u'[') return true;
    LireCar(L);

    // The list holds single digits and ranges a..b separated by commas: "[1,3..5]" sets bits 1, 3,
    // 4 and 5, giving 003Ah.
    enum { ATTEND_ELEMENT, APRES_ELEMENT, ATTEND_FIN_PLAGE, APRES_PLAGE } etat = ATTEND_ELEMENT;
    int memoire = 0;
    auto ajoute = [&](int de, int a) {
        for (int v = de; v <= a; ++v) {
            if (v >= 0 && v < 16) ensemble = static_cast<std::uint16_t>(ensemble | (1u << v));
        }
    };
    for (;;) {
        if (L.T != CARACTERE) return false;
        const char16_t c = L.CH;
        switch (etat) {
            case ATTEND_ELEMENT:
                if (!EstChiffreHexa(c)) return false;
                memoire = ValeurHexa(c);
                LireCar(L);
                etat = APRES_ELEMENT;
                break;
            case APRES_ELEMENT:
                if (c == u']') {
                    ajoute(memoire, memoire);
                    LireCar(L);
                    return true;
                } else if (c == u',') {
                    ajoute(memoire, memoire);
                    LireCar(L);
                    etat = ATTEND_ELEMENT;
                } else if (c == u'.') {
                    LireCar(L);
                    if (L.T != CARACTERE || L.CH != u'.') return false;
                    LireCar(L);
                    etat = ATTEND_FIN_PLAGE;
                } else {
                    return false;
                }
                break;
            case ATTEND_FIN_PLAGE: {
                if (!EstChiffreHexa(c)) return false;
                int fin = ValeurHexa(c);
                // A descending range such as [5..3] is malformed.
                if (fin < memoire) return false;
                ajoute(memoire, fin);
                LireCar(L);
                etat = APRES_PLAGE;
                break;
            }
            case APRES_PLAGE:
                if (c == u']') {
                    LireCar(L);
                    return true;
                } else if (c == u',') {
                    LireCar(L);
                    etat = ATTEND_ELEMENT;
                } else {
                    return false;
                }
                break;
        }
    }
}

}  // namespace

bool CompareMotif(LECTYPE& L, OCTET V) {
    SauteBlancs(L);
    std::uint16_t haut = 0, bas = 0;
    if (!LireMotifQuartet(L, haut)) return false;
    if (!LireMotifQuartet(L, bas)) return false;
    // The first pattern tests the high nibble and the second the low one: "9." matches 9Ch, since
    // bit 9 is in the first set and the second accepts every value.
    return ((haut >> (V >> 4)) & 1) && ((bas >> (V & 0x0F)) & 1);
}
