// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/texte.h"

#include <fstream>
#include <iterator>

namespace {

// Code points of the Windows-1252 bytes 0x80..0x9F, indexed by byte minus 0x80; the entries
// 0x0081, 0x008D, 0x008F, 0x0090 and 0x009D map their byte to itself.
constexpr char16_t CP1252_80_9F[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes below 0x80 and from 0xA0 on are their own code point, as in Latin-1.
char16_t Cp1252(unsigned char c) {
    if (c >= 0x80 && c <= 0x9F) return CP1252_80_9F[c - 0x80];
    return c;
}

// Picks 1 to 4 bytes by the size of c; for example 0xE9 (below 0x800) gives 0xC0|3 = C3 then
// 0x80|0x29 = A9.
void AjouteUtf8(std::string& r, char32_t c) {
    if (c < 0x80) {
        r += static_cast<char>(c);
    } else if (c < 0x800) {
        r += static_cast<char>(0xC0 | (c >> 6));
        r += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        r += static_cast<char>(0xE0 | (c >> 12));
        r += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        r += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        r += static_cast<char>(0xF0 | (c >> 18));
        r += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        r += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        r += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one UTF-8 sequence at s[i]; returns its length, 0 when malformed.
std::size_t DecodeUtf8(std::string_view s, std::size_t i, char32_t& c) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t n;
    if (b < 0x80) {
        c = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        c = b & 0x1F;
        n = 2;
    } else if ((b & 0xF0) == 0xE0) {
        c = b & 0x0F;
        n = 3;
    } else if ((b & 0xF8) == 0xF0) {
        c = b & 0x07;
        n = 4;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text counts as malformed.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        auto d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) return 0;
        c = (c << 6) | (d & 0x3F);
    }
    // Refuses overlong forms (C0 80 decodes to 0, below the 0x80 minimum for two bytes), values
    // past 0x10FFFF and surrogate halves, so each code point has one accepted form.
    static constexpr char32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < minimum[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

std::string Utf16VersUtf8(std::u16string_view s) {
    std::string r;
    r.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        // A high surrogate followed by a low one joins into one code point: D83D DE00 gives
        // 0x10000 + 0xF400 + 0x200 = 0x1F600, and both units are consumed.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        AjouteUtf8(r, c);
    }
    return r;
}

std::u16string Utf8VersUtf16(std::string_view s) {
    std::u16string r;
    r.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        char32_t c;
        std::size_t n = DecodeUtf8(s, i, c);
        // A malformed byte is taken alone as Windows-1252 and decoding resumes at the next byte,
        // so mixed text always converts.
        if (n == 0) {
            r += Cp1252(static_cast<unsigned char>(s[i]));
            ++i;
            continue;
        }
        // Code points above 0xFFFF are split back into a surrogate pair, the inverse of the join
        // in Utf16VersUtf8.
        if (c >= 0x10000) {
            c -= 0x10000;
            r += static_cast<char16_t>(0xD800 + (c >> 10));
            r += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            r += static_cast<char16_t>(c);
        }
        i += n;
    }
    return r;
}

bool EstUtf8Valide(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        char32_t c;
        std::size_t n = DecodeUtf8(s, i, c);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::u16string Cp1252VersUtf16(std::string_view s) {
    std::u16string r;
    r.reserve(s.size());
    for (char c : s) r += Cp1252(static_cast<unsigned char>(c));
    return r;
}

std::string Utf16VersCp1252(std::u16string_view s) {
    std::string r;
    r.reserve(s.size());
    for (char16_t c : s) {
        // These ranges are one byte as is; other characters are searched in the table, and any not
        // found becomes '?'.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            r += static_cast<char>(c);
            continue;
        }
        char out = '?';
        for (int k = 0; k < 32; ++k) {
            if (CP1252_80_9F[k] == c) {
                out = static_cast<char>(0x80 + k);
                break;
            }
        }
        r += out;
    }
    return r;
}

std::string Hex2(unsigned v) {
    static constexpr char chiffres[] = "0123456789ABCDEF";
    // Only the low byte of v is written, so Hex4 takes its high byte through v >> 8.
    return {chiffres[(v >> 4) & 0xF], chiffres[v & 0xF]};
}

std::string Hex4(unsigned v) { return Hex2(v >> 8) + Hex2(v); }

std::string HexOctets(const std::uint8_t* o, std::size_t n, std::string_view separateur) {
    std::string r;
    r.reserve(n * (2 + separateur.size()));
    for (std::size_t i = 0; i < n; ++i) {
        // The separator goes between pairs only: {0x3F, 0x00} with " " gives "3F 00".
        if (i > 0) r += separateur;
        r += Hex2(o[i]);
    }
    return r;
}

bool LitFichierTexte(const std::string& chemin, std::vector<std::string>& lignes) {
    lignes.clear();
    // Binary mode keeps CR bytes so that each line's trailing CR can be removed below.
    std::ifstream f(chemin, std::ios::binary);
    if (!f) return false;
    std::string contenu((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (f.bad()) return false;
    // A leading UTF-8 byte order mark is dropped.
    if (contenu.size() >= 3 && contenu.compare(0, 3, "\xEF\xBB\xBF") == 0) contenu.erase(0, 3);
    // The whole file is judged at once: one invalid byte makes every byte read as Windows-1252,
    // including those that formed valid UTF-8.
    if (!EstUtf8Valide(contenu)) contenu = Utf16VersUtf8(Cp1252VersUtf16(contenu));
    std::size_t debut = 0;
    // A final newline adds no empty line ("a\r\nb\n" gives "a" and "b"); an empty file gives no
    // lines but still returns true.
    while (debut < contenu.size()) {
        std::size_t fin = contenu.find('\n', debut);
        if (fin == std::string::npos) fin = contenu.size();
        std::string ligne = contenu.substr(debut, fin - debut);
        if (!ligne.empty() && ligne.back() == '\r') ligne.pop_back();
        lignes.push_back(std::move(ligne));
        debut = fin + 1;
    }
    return true;
}

std::string NomSansDossier(const std::string& chemin) {
    // Both slash kinds separate folders; a path with neither is returned whole.
    auto pos = chemin.find_last_of("/\\");
    return pos == std::string::npos ? chemin : chemin.substr(pos + 1);
}
