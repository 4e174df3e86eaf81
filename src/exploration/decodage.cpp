// SPDX-License-Identifier: GPL-3.0-or-later
#include "exploration/decodage.h"

#include <algorithm>

#include "model/catalogue.h"
#include "model/references.h"

// Gives an empty text when no sources or no message function is set. MC and NomTag behave the same
// way.
std::string OPTIONS_DECODAGE::M(std::int32_t n) const {
    return SOURCES && SOURCES->Message ? SOURCES->Message(n) : std::string();
}

std::string OPTIONS_DECODAGE::MC(std::int32_t n) const {
    return SOURCES && SOURCES->MessageCarte ? SOURCES->MessageCarte(n) : std::string();
}

std::string OPTIONS_DECODAGE::NomTag(std::uint32_t tag) const {
    std::string nom;
    if (SOURCES && SOURCES->TagEMV) SOURCES->TagEMV(tag, nom);
    return nom;
}

// CATALOGUE_CARTE and METRO are captured by value, so the returned sources do not depend on the
// caller's strings staying alive.
SOURCES_DECODAGE SourcesProgramme(std::int32_t CATALOGUE_CARTE, const std::string& METRO) {
    SOURCES_DECODAGE s;
    s.Message = [](std::int32_t n) { return Message(n); };
    s.MessageCarte = [CATALOGUE_CARTE](std::int32_t n) { return LitMessage(CATALOGUE_CARTE, n); };
    // The tag dictionary holds tags of one and two bytes.
    s.TagEMV = [](std::uint32_t tag, std::string& nom) {
        std::string format;
        // Larger tags are refused before the cast to MOT16, which would otherwise fold them onto a
        // two-byte tag.
        if (tag > 0xFFFF) return false;
        return TagEMV(static_cast<MOT16>(tag), nom, format);
    };
    s.NomAID = [](const std::string& aid, std::string& f, std::string& a) {
        return NomAID(aid, f, a);
    };
    s.PaysISO3166 = [](int mode, const std::string& code) { return PaysISO3166(mode, code); };
    s.LangueISO639 = [](const std::string& codes) { return LangueISO639(codes); };
    s.MonnaieISO4217 = [](const std::string& code) { return MonnaieISO4217(code); };
    s.CodeServiceISO7813 = [](int a, int b, int c, LignesDecodage& l) {
        CodeServiceISO7813(a, b, c, l);
    };
    s.NomFichierSIM = [](MOT16 fid, std::string& nom) { return NomFichierSIM(fid, nom); };
    s.PaysGSM = [](MOT16 mcc) { return PaysGSM(mcc); };
    s.OperateurGSM = [](MOT16 mcc, MOT16 mnc) { return OperateurGSM(mcc, mnc); };
    s.NomCBMI = [](MOT16 id) { return NomCBMI(id); };
    s.StationMetro = [METRO](std::uint32_t a, std::uint32_t b, std::string& st, std::string& li) {
        StationMetro(METRO, a, b, st, li);
    };
    return s;
}

// Gives at least `chiffres` digits, zero-padded, and more when v needs them. For example,
// HexN(0x1A3, 2) gives "1A3", HexN(5, 3) gives "005" and HexN(0, 0) gives "".
std::string HexN(std::uint32_t v, int chiffres) {
    static constexpr char H[] = "0123456789ABCDEF";
    std::string s;
    while (v != 0 || static_cast<int>(s.size()) < chiffres) {
        s.insert(s.begin(), H[v & 0xF]);
        v >>= 4;
    }
    return s;
}

std::string HexOctets(Octets o) {
    std::string s;
    for (OCTET b : o) s += Hex2(b);
    return s;
}

std::string HexEspaces(Octets o) {
    std::string s;
    // Every byte is followed by a space, the last one included.
    for (OCTET b : o) s += Hex2(b) + " ";
    return s;
}

std::string TexteValeur(Octets o) {
    // Printable ASCII is returned as text and anything else as "#" plus hex. An empty value passes
    // all_of and gives an empty string.
    if (std::all_of(o.begin(), o.end(), [](OCTET b) { return b >= 0x20 && b <= 0x7E; })) {
        return std::string(o.begin(), o.end());
    }
    return "#" + HexOctets(o);
}

std::string CaracteresValeur(Octets o) {
    std::string s;
    for (OCTET b : o) {
        if (b >= 0x20 && b <= 0x7E) {
            s += static_cast<char>(b);
        } else if (b >= 0xA0) {
            s += static_cast<char>(0xC0 | (b >> 6));
            s += static_cast<char>(0x80 | (b & 0x3F));
        } else {
            s += "\xC2\xB7";
        }
    }
    return s;
}

// Each pass divides the whole number by ten and prepends the remainder, stopping when the quotient
// is zero. For example, 01 00 gives the digits 6, then 5, then 2, forming "256". An empty input
// gives "0".
std::string DecimalGrand(Octets o) {
    // Repeated division by ten of the big-endian number, in base 256.
    std::vector<OCTET> n(o.begin(), o.end());
    std::string chiffres;
    bool zero = false;
    while (!zero) {
        unsigned reste = 0;
        zero = true;
        for (OCTET& b : n) {
            unsigned v = reste * 256 + b;
            b = static_cast<OCTET>(v / 10);
            reste = v % 10;
            if (b != 0) zero = false;
        }
        chiffres.insert(chiffres.begin(), static_cast<char>('0' + reste));
    }
    return chiffres;
}

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx), so a two-byte character from
// CaracteresValeur counts as one.
std::size_t LargeurTexte(const std::string& s) {
    return static_cast<std::size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}
