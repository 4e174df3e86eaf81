// SPDX-License-Identifier: GPL-3.0-or-later
// Message catalogue compiler.
//
//   quibo-msgc OUTPUT SOURCE...
//
// Each source is UTF-8 text, one message a line: the number, a tab, the text. Empty lines
// and lines starting with '#' are skipped. In a text, "\n" stands for a line feed, "\r" for
// a carriage return, "\t" for a tab and "\\" for a backslash. Every number from 1 to the
// highest one gets a slot; a number no source gives holds the generic "Msg N° n" text.
//
// Output: an offset table of N + 1 little-endian 32-bit entries, then the texts in UTF-16LE;
// message n lies between entries n - 1 and n. A text of 255 bytes or more, a duplicate
// number or a malformed line is refused, naming the file and the line.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool Utf8VersUtf16(const std::string& s, std::u16string& r) {
    r.clear();
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        char32_t c;
        std::size_t n;
        if (b < 0x80) {
            c = b;
            n = 1;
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
            return false;
        }
        if (i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            c = (c << 6) | (d & 0x3F);
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            r += static_cast<char16_t>(0xD800 + (c >> 10));
            r += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            r += static_cast<char16_t>(c);
        }
        i += n;
    }
    return true;
}

bool Deseche(const std::string& s, std::string& r) {
    r.clear();
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            r += s[i];
            continue;
        }
        if (++i >= s.size()) return false;
        switch (s[i]) {
            case 'n': r += '\n'; break;
            case 'r': r += '\r'; break;
            case 't': r += '\t'; break;
            case '\\': r += '\\'; break;
            default: return false;
        }
    }
    return true;
}

struct Erreur {
    std::string texte;
};

void Refuse(const std::string& fichier, int ligne, const std::string& raison) {
    throw Erreur{fichier + ":" + std::to_string(ligne) + ": " + raison};
}

void LitSource(const std::string& fichier, std::map<std::uint32_t, std::u16string>& messages,
               std::map<std::uint32_t, std::string>& origines) {
    std::ifstream f(fichier, std::ios::binary);
    if (!f) throw Erreur{fichier + ": cannot be read"};
    std::string ligne;
    int numero = 0;
    while (std::getline(f, ligne)) {
        ++numero;
        if (!ligne.empty() && ligne.back() == '\r') ligne.pop_back();
        if (ligne.empty() || ligne[0] == '#') continue;
        std::size_t tab = ligne.find('\t');
        if (tab == std::string::npos || tab == 0) Refuse(fichier, numero, "expected NUMBER<TAB>TEXT");
        std::string nombre = ligne.substr(0, tab);
        for (char c : nombre) {
            if (c < '0' || c > '9') Refuse(fichier, numero, "message number is not a decimal number");
        }
        if (nombre.size() > 6) Refuse(fichier, numero, "message number too large");
        auto n = static_cast<std::uint32_t>(std::stoul(nombre));
        if (n == 0) Refuse(fichier, numero, "message numbers start at 1");
        std::string texte;
        if (!Deseche(ligne.substr(tab + 1), texte)) Refuse(fichier, numero, "bad escape sequence");
        std::u16string utf16;
        if (!Utf8VersUtf16(texte, utf16)) Refuse(fichier, numero, "text is not valid UTF-8");
        if (utf16.size() * 2 >= 255) {
            Refuse(fichier, numero,
                   "text of message " + nombre + " is " + std::to_string(utf16.size() * 2) +
                       " bytes in UTF-16; at most 254 are allowed");
        }
        std::string ici = fichier + ":" + std::to_string(numero);
        auto [it, nouveau] = messages.emplace(n, utf16);
        if (!nouveau) Refuse(fichier, numero, "duplicate message number " + nombre + " (first at " + origines[n] + ")");
        origines[n] = ici;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: quibo-msgc OUTPUT SOURCE...\n";
        return 2;
    }
    std::map<std::uint32_t, std::u16string> messages;
    std::map<std::uint32_t, std::string> origines;
    try {
        for (int i = 2; i < argc; ++i) LitSource(argv[i], messages, origines);
    } catch (const Erreur& e) {
        std::cerr << "quibo-msgc: " << e.texte << "\n";
        return 1;
    }
    std::uint32_t max = messages.empty() ? 0 : messages.rbegin()->first;
    std::vector<std::u16string> textes(max + 1);
    for (std::uint32_t n = 1; n <= max; ++n) {
        auto it = messages.find(n);
        if (it != messages.end()) {
            textes[n] = it->second;
        } else {
            std::string generique = "Msg N\xC2\xB0 " + std::to_string(n);
            Utf8VersUtf16(generique, textes[n]);
        }
    }
    std::string sortie;
    std::uint32_t position = 4 * (max + 1);
    auto ecrit32 = [&sortie](std::uint32_t v) {
        for (int k = 0; k < 4; ++k) sortie += static_cast<char>((v >> (8 * k)) & 0xFF);
    };
    ecrit32(position);  // entry 0: start of message 1
    for (std::uint32_t n = 1; n <= max; ++n) {
        position += static_cast<std::uint32_t>(textes[n].size() * 2);
        ecrit32(position);
    }
    for (std::uint32_t n = 1; n <= max; ++n) {
        for (char16_t c : textes[n]) {
            sortie += static_cast<char>(c & 0xFF);
            sortie += static_cast<char>(c >> 8);
        }
    }
    std::string temporaire = std::string(argv[1]) + ".tmp";
    {
        std::ofstream f(temporaire, std::ios::binary | std::ios::trunc);
        f.write(sortie.data(), static_cast<std::streamsize>(sortie.size()));
        if (!f) {
            std::cerr << "quibo-msgc: cannot write " << temporaire << "\n";
            return 1;
        }
    }
    if (std::rename(temporaire.c_str(), argv[1]) != 0) {
        std::cerr << "quibo-msgc: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
