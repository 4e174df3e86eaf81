// SPDX-License-Identifier: GPL-3.0-or-later
// Wordings and lookups for decoder tests: message n reads "<n>", Calypso message n "<Cn>",
// so that expected lines show which wording each line uses; a few tags and codes are named.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "exploration/decodage.h"

// Every lookup is a lambda; `textes` is captured by value, so the returned sources stay usable
// after the map argument is gone, and its entries override the "<n>" wording for those message
// numbers only.
inline SOURCES_DECODAGE SourcesEssai(std::map<int, std::string> textes = {}) {
    SOURCES_DECODAGE s;
    s.Message = [textes](std::int32_t n) {
        auto it = textes.find(n);
        // An unlisted number n gives "<n>", e.g. 1290 gives "<1290>", so an expected line names
        // the message it used.
        return it != textes.end() ? it->second : "<" + std::to_string(n) + ">";
    };
    s.MessageCarte = [](std::int32_t n) { return "<C" + std::to_string(n) + ">"; };
    // Only the tags in this table are named; any other tag returns false.
    s.TagEMV = [](std::uint32_t tag, std::string& nom) {
        static const std::map<std::uint32_t, std::string> noms = {
            {0x50, "Application Label"},
            {0x57, "Track 2 Equivalent Data"},
            {0x5A, "PAN"},
            {0x77, "Response Message Template Format 2"},
            {0x82, "Application Interchange Profile"},
            {0x84, "DF Name"},
            {0x87, "Application Priority Indicator"},
            {0x88, "SFI"},
            {0x8E, "CVM List"},
            {0x94, "Application File Locator"},
            {0xA5, "FCI Proprietary Template"},
            {0x5F24, "Application Expiration Date"},
            {0x5F28, "Issuer Country Code"},
            {0x5F2D, "Language Preference"},
            {0x9F07, "Application Usage Control"},
            {0x9F0D, "IAC Default"},
            {0x9F1A, "Terminal Country Code"},
            {0x9F36, "ATC"},
            {0x9F38, "PDOL"},
            {0x9F4D, "Log Entry"},
            {0x9F54, "Cumulative Total Transaction Amount Limit"},
            {0xBF0C, "FCI Issuer Discretionary Data"},
        };
        auto it = noms.find(tag);
        // On a miss `nom` is left as the caller passed it.
        if (it == noms.end()) return false;
        nom = it->second;
        return true;
    };
    s.NomAID = [](const std::string& aid, std::string& f, std::string& a) {
        f.clear();
        a.clear();
        // Both outputs are cleared first, so for any other AID string they come back empty with
        // false; only this one '#'-prefixed string is known.
        if (aid != "#A0000000031010") return false;
        f = "Visa";
        a = "Visa Credit";
        return true;
    };
    s.PaysISO3166 = [](int mode, const std::string& code) {
        // Only mode 0 with code "250" is named; everything else gives an empty string.
        return mode == 0 && code == "250" ? std::string("France") : std::string();
    };
    s.LangueISO639 = [](const std::string& codes) {
        if (codes == "FREN") return std::string("French, English");
        if (codes == "FR") return std::string("French");
        if (codes == "EN") return std::string("English");
        // Unknown language codes give "<595>", the same form as the Message fallback.
        return std::string("<595>");
    };
    s.MonnaieISO4217 = [](const std::string& code) {
        return code == "978" ? std::string("Euro") : std::string("<507>");
    };
    s.CodeServiceISO7813 = [](int a, int b, int c, LignesDecodage& l) {
        // Appends one line per digit, in the order a, b, c.
        for (int d : {a, b, c}) l.push_back("digit " + std::to_string(d));
    };
    s.NomFichierSIM = [](MOT16 fid, std::string& nom) {
        static const std::map<MOT16, std::string> noms = {{0x6F07, "IMSI"}, {0x7F20, "GSM"}};
        auto it = noms.find(fid);
        // The name always starts with the FID as HexN(fid, 4); an unknown FID still gets a name,
        // ending in "<905>", while the lambda returns false.
        nom = HexN(fid, 4) + " - " + (it != noms.end() ? it->second : "<905>");
        return it != noms.end();
    };
    s.PaysGSM = [](MOT16 mcc) { return mcc == 208 ? std::string("France") : std::string(); };
    s.OperateurGSM = [](MOT16 mcc, MOT16 mnc) {
        return mcc == 208 && mnc == 10 ? std::string("SFR") : std::string();
    };
    s.NomCBMI = [](MOT16 id) { return id == 0x1103 ? std::string("Alerts") : std::string(); };
    // `a` alone decides the line ("Cité" for 1); the station is named only for a == 1 and b == 4,
    // so other pairs leave one or both outputs empty.
    s.StationMetro = [](std::uint32_t a, std::uint32_t b, std::string& st, std::string& li) {
        st.clear();
        li.clear();
        if (a == 1) li = "Cité";
        if (a == 1 && b == 4) st = "Odéon";
    };
    return s;
}

// Spaces are dropped, then each pair of digits is read in base 16, e.g. "A5 0F" gives {0xA5,
// 0x0F}; an odd last digit is ignored.
inline std::vector<OCTET> Hex(const std::string& h) {
    std::vector<OCTET> o;
    std::string chiffres;
    for (char c : h) {
        if (c != ' ') chiffres += c;
    }
    for (std::size_t i = 0; i + 1 < chiffres.size(); i += 2) {
        o.push_back(static_cast<OCTET>(std::stoi(chiffres.substr(i, 2), nullptr, 16)));
    }
    return o;
}

// Builds the Octets value the decoders take from the vector's data pointer and size.
inline Octets Vue(const std::vector<OCTET>& v) {
    return Octets(v.data(), v.size());
}
