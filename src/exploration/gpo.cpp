// SPDX-License-Identifier: GPL-3.0-or-later
// GPO.txt and the GET PROCESSING OPTIONS data built from it.
#include <algorithm>

#include "exploration/emv.h"
#include "model/configuration.h"
#include "model/fichiers.h"
#include "model/texte.h"

namespace {

// Trims spaces, tabs, CR and LF at both ends. An empty or all-blank string returns early, so the
// find_last_not_of call only runs when a non-blank character exists.
std::string Nettoie(const std::string& s) {
    const std::size_t d = s.find_first_not_of(" \t\r\n");
    if (d == std::string::npos) return {};
    return s.substr(d, s.find_last_not_of(" \t\r\n") - d + 1);
}

// Value of one hexadecimal digit in either case, or -1 for any other character; callers treat -1
// as a rejected line.
int Chiffre(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

struct DEFAUT {
    const char* ligne;
};
// Built-in lines in the file's own "tag;length;value;" form. They are parsed by LitLigneGPO, so
// they follow the same rules as lines read from the file.
constexpr DEFAUT DEFAUTS[] = {
    {"95;5;0000000000;"}, {"9A;3;140501;"},         {"9C;1;21;"},
    {"5F2A;2;0978;"},     {"9F02;6;000000001000;"}, {"9F03;6;000000000100;"},
    {"9F1A;2;0250;"},     {"9F37;4;5F7A0332;"},     {"9F66;4;B4204000;"},
};

}  // namespace

// Adds a slash only when the configured directory lacks one. An empty directory leaves the bare
// file name, which is relative to the working directory.
std::string CheminGPO() {
    std::string d = Configuration().REPERTOIRE;
    if (!d.empty() && d.back() != '/') d += '/';
    return d + FICHIER_GPO;
}

// Accepts "tag;length;value;comment". Blank lines and lines starting with '*' return false. Two
// semicolons are required and the third is optional. Everything after the third semicolon is the
// comment, further semicolons included.
bool LitLigneGPO(const std::string& LIGNE, LIGNE_GPO& L) {
    const std::string l = Nettoie(LIGNE);
    if (l.empty() || l[0] == '*') return false;
    const std::size_t p1 = l.find(';');
    if (p1 == std::string::npos) return false;
    const std::size_t p2 = l.find(';', p1 + 1);
    if (p2 == std::string::npos) return false;
    std::size_t p3 = l.find(';', p2 + 1);
    const std::string tag = Nettoie(l.substr(0, p1));
    const std::string lg = Nettoie(l.substr(p1 + 1, p2 - p1 - 1));
    const std::string val =
        Nettoie(l.substr(p2 + 1, p3 == std::string::npos ? std::string::npos : p3 - p2 - 1));
    // The tag may have at most four hex digits and the length at most three decimal digits. These
    // checks run before the digit loops, so neither the tag nor the length can overflow.
    if (tag.empty() || tag.size() > 4 || lg.empty() || lg.size() > 3) return false;
    std::uint32_t t = 0;
    for (char c : tag) {
        const int v = Chiffre(c);
        if (v < 0) return false;
        t = t * 16 + static_cast<std::uint32_t>(v);
    }
    int n = 0;
    for (char c : lg) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n >= 255) return false;
    // The value is sized by the declared length, not by the digits given, and digits beyond 2n are
    // ignored. For example, "AB;2;123" gives tag 0xAB with value {0x12, 0x30}.
    std::vector<OCTET> valeur(static_cast<std::size_t>(n), 0);
    // Missing digits count as zero; an odd last digit is the high nibble of its byte.
    for (std::size_t i = 0; i < val.size() && i / 2 < valeur.size(); ++i) {
        const int v = Chiffre(val[i]);
        if (v < 0) return false;
        valeur[i / 2] = static_cast<OCTET>(valeur[i / 2] | (i % 2 == 0 ? v << 4 : v));
    }
    // L is written only after every check has passed, so a rejected line leaves the caller's
    // LIGNE_GPO unchanged.
    L.TAG = t;
    L.LONGUEUR = n;
    L.VALEUR = std::move(valeur);
    L.COMMENTAIRE = p3 == std::string::npos ? std::string() : l.substr(p3 + 1);
    return true;
}

// LIGNES is cleared first, so it is empty when the file cannot be read. The function returns true
// even when no line of the file is valid.
bool LitGPO(const std::string& CHEMIN, std::vector<LIGNE_GPO>& LIGNES) {
    std::vector<std::string> brutes;
    LIGNES.clear();
    if (!LitFichierTexte(CHEMIN, brutes)) return false;
    for (const std::string& b : brutes) {
        LIGNE_GPO l;
        if (LitLigneGPO(b, l)) LIGNES.push_back(std::move(l));
    }
    return true;
}

std::vector<LIGNE_GPO> LignesGPOParDefaut(const SOURCES_DECODAGE* S) {
    std::vector<LIGNE_GPO> r;
    for (const DEFAUT& d : DEFAUTS) {
        LIGNE_GPO l;
        if (!LitLigneGPO(d.ligne, l)) continue;
        // Passes each line's comment, empty in every built-in line, to the same TagEMV callback
        // that TexteNoeudTLV uses to name a tag.
        if (S != nullptr && S->TagEMV) S->TagEMV(l.TAG, l.COMMENTAIRE);
        r.push_back(std::move(l));
    }
    return r;
}

// Writes the tag with two hex digits up to 0xFF and four above, the length in decimal, then the
// value and the comment. This is the field order LitLigneGPO reads.
std::string TexteLigneGPO(const LIGNE_GPO& L) {
    return HexN(L.TAG, L.TAG > 0xFF ? 4 : 2) + ";" + std::to_string(L.LONGUEUR) + ";" +
           HexOctets(L.VALEUR) + ";" + L.COMMENTAIRE;
}

std::int32_t EcritGPO(const std::string& CHEMIN, const std::vector<LIGNE_GPO>& LIGNES) {
    std::string texte;
    for (const LIGNE_GPO& l : LIGNES) texte += TexteLigneGPO(l) + "\r\n";
    const bool ok =
        EcrireFichierAtomique(CHEMIN, reinterpret_cast<const OCTET*>(texte.data()), texte.size());
    return ok ? 0 : MSG_GPO_NON_ECRIT;
}

// Each PDOL entry is a tag, two bytes when the low five bits of the first are all set, followed by
// a one-byte length. A line is used only when its length equals the requested one; otherwise that
// many zeros are written. For example, PDOL 9F 66 04 9F 02 06 with a four-byte line for 9F66 only
// gives 83 0A, then the four bytes, then six zeros.
std::vector<OCTET> DonneesGPOPour(Octets PDOL, const std::vector<LIGNE_GPO>* LIGNES) {
    std::vector<OCTET> d = {0x83, 0x00};
    if (LIGNES == nullptr) return d;
    std::size_t i = 0;
    while (i + 2 <= PDOL.size()) {
        std::uint32_t tag = PDOL[i++];
        if ((tag & 0x1F) == 0x1F) tag = tag << 8 | PDOL[i++];
        // A two-byte tag at the very end with no length byte after it ends the walk.
        if (i >= PDOL.size()) break;
        const int lg = PDOL[i++];
        const auto l = std::find_if(LIGNES->begin(), LIGNES->end(),
                                    [tag](const LIGNE_GPO& x) { return x.TAG == tag; });
        const std::size_t lc = d.size();
        // An entry that would bring the data to 255 bytes or more is left out, while later,
        // shorter entries can still be added.
        if (lc + static_cast<std::size_t>(lg) >= 255) continue;
        if (l != LIGNES->end() && l->LONGUEUR == lg) {
            d.insert(d.end(), l->VALEUR.begin(), l->VALEUR.end());
        } else {
            d.insert(d.end(), static_cast<std::size_t>(lg), 0x00);
        }
    }
    // The length byte is set after the walk to the size without the two header bytes. The 255
    // check keeps this value within one byte.
    d[1] = static_cast<OCTET>(d.size() - 2);
    return d;
}

std::vector<OCTET> DonneesGPO(NoeudCarte* APPLICATION, bool SANS_CONTACT) {
    const CONFIGURATION& conf = Configuration();
    NoeudCarte* n = nullptr;
    std::vector<OCTET> pdol;
    // Searches the application node's subtree for the PDOL. When there is none, the result is the
    // empty template "83 00". The file is read again on every call.
    if (!ChercheTag(APPLICATION, 0x9F38, n, pdol)) return {0x83, 0x00};
    std::vector<LIGNE_GPO> lignes;
    const bool fichier = LitGPO(CheminGPO(), lignes);
    // With the preference of the interface off, or no file, the card's PDOL is still filled:
    // with zeros, which a card accepts where it would refuse an empty template.
    const bool valeurs = fichier && (SANS_CONTACT ? conf.GPO_SANS_CONTACT : conf.GPO_CONTACT);
    const std::vector<LIGNE_GPO> vide;
    return DonneesGPOPour(pdol, valeurs ? &lignes : &vide);
}
