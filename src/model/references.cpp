// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/references.h"

#include "language/lexer.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "model/texte.h"

namespace {

// A missing or unreadable file reads as no line: every lookup then keeps its default.
std::vector<std::string> Lignes(const std::string& chemin) {
    std::vector<std::string> lignes;
    // The vector is cleared because a failed read could leave part of a file in it. A failed read
    // must look exactly like an empty file.
    if (!LitFichierTexte(chemin, lignes)) lignes.clear();
    return lignes;
}

// Only spaces and tabs are trimmed: "  ab \t" gives "ab", and a line made only of blanks gives "".
std::string Rogne(const std::string& s) {
    std::size_t d = s.find_first_not_of(" \t");
    if (d == std::string::npos) return {};
    std::size_t f = s.find_last_not_of(" \t");
    return s.substr(d, f - d + 1);
}

// Changes only the ASCII letters a to z. The bytes of UTF-8 accented letters pass unchanged,
// whatever the locale.
std::string MajusculesAscii(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

std::size_t CompteSeparateurs(const std::string& s) {
    std::size_t n = 0;
    for (char c : s) n += c == ';';
    return n;
}

// Field k (from 1) of a line split by ';'; empty beyond the last one.
std::string Champ(const std::string& s, int k) {
    // Champ("a;b;c", 2) gives "b", and Champ("a;b", 3) gives "". The last field runs to the end of
    // the line.
    std::size_t debut = 0;
    for (int i = 1; i < k; ++i) {
        std::size_t p = s.find(';', debut);
        if (p == std::string::npos) return {};
        debut = p + 1;
    }
    std::size_t fin = s.find(';', debut);
    return s.substr(debut, fin == std::string::npos ? std::string::npos : fin - debut);
}

// Text after the k-th ';', or empty when the line has fewer.
std::string ApresSeparateur(const std::string& s, int k) {
    // ApresSeparateur("a;b;c;d", 2) gives "c;d", so the text it returns may itself contain ';'.
    // With k == 0 it gives the whole line.
    std::size_t p = std::string::npos;
    std::size_t debut = 0;
    for (int i = 0; i < k; ++i) {
        p = s.find(';', debut);
        if (p == std::string::npos) return {};
        debut = p + 1;
    }
    return s.substr(debut);
}

// Lines of the trimmed field style: blank lines and "*" comments carry no data.
bool LigneDeDonnees(const std::string& ligne) {
    // Expects a line that is already trimmed. A line of blanks counts as empty only after Rogne.
    return !ligne.empty() && ligne[0] != '*';
}

bool EntierDecimal(const std::string& texte, std::uint64_t& v) {
    std::string s = Rogne(texte);
    // At most 18 digits, so v * 10 cannot overflow 64 bits (10^18 < 2^64). Blanks around the
    // number are allowed, any other character refuses it: " 056 " gives 56.
    if (s.empty() || s.size() > 18) return false;
    v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    return true;
}

// Value of the leading hexadecimal digits; false when there are none.
bool HexaEnTete(const std::string& s, std::uint64_t& v) {
    v = 0;
    std::size_t n = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else {
            break;
        }
        // Digits past the sixteenth are still consumed but no longer added, so the value stays
        // within 64 bits. "3F;..." gives 0x3F and true.
        if (n < 16) v = v * 16 + static_cast<unsigned>(d);
        ++n;
    }
    return n > 0;
}

// Value of the leading decimal digits; 0 when there are none.
std::uint64_t DecimalEnTete(const std::string& s) {
    std::uint64_t v = 0;
    std::size_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        // The same 18-digit cap applies: "12a" gives 12, and "" gives 0.
        if (n++ < 18) v = v * 10 + static_cast<unsigned>(c - '0');
    }
    return v;
}

// Lexer style: places the lexer on the first non-blank character; false for a blank line or
// a "*" comment.
bool OuvreLigneLexer(LECTYPE& L, const std::string& ligne) {
    InitLexUtf8(L, ligne);
    SauteBlancs(L);
    return L.T == CARACTERE && L.CH != u'*';
}

// The rest of the line, from the current character to the end, blanks included.
std::string Reste(const LECTYPE& L) {
    // Used right after a separator is read, so a name keeps its inner and trailing blanks. It is
    // empty when the lexer is not on a character.
    if (L.T != CARACTERE || L.INDEX < 2) return {};
    return Utf16VersUtf8(
        std::u16string_view(L.BUFFER).substr(static_cast<std::size_t>(L.INDEX) - 2));
}

std::string ChiffreHexa(int d) {
    static constexpr char CHIFFRES[] = "0123456789ABCDEF";
    // Digits 0..15 give one hexadecimal character, and other values are written in decimal: 12
    // gives "C", 20 gives "20", and -1 gives "-1".
    if (d >= 0 && d < 16) return std::string(1, CHIFFRES[d]);
    return std::to_string(d);
}

}  // namespace

std::string DossierReferencesLangue() {
    // Built from the configured language at each call, so a change of language applies to the next
    // lookup.
    return DossierProgramme() + "locale/" + Configuration().LANGUE + "/";
}

std::string DossierReferencesProgramme() {
    return DossierProgramme();
}

std::string DossierReferencesUtilisateur() {
    return DossierUtilisateur();
}

// Reads the file in order. A BASE line opens a block [b, h] and may give a name for the whole
// block after a comma. A numbered line inside the current block names that one number. For
// example, with "BASE = 100, 199, Groupe" then "150, Agence" and N = 150, "Groupe" is found first
// and then replaced by "Agence".
std::string NomBanque(std::uint32_t N) {
    std::uint32_t bas = 0, haut = 0;
    std::string resultat;
    for (const std::string& ligne : Lignes(DossierReferencesUtilisateur() + FICHIER_BANQUES)) {
        LECTYPE L;
        if (!OuvreLigneLexer(L, ligne)) continue;
        LECTYPE debut = L;
        std::u16string mot;
        if (LireIdent(L, mot) && mot == u"BASE") {
            std::uint32_t b = 0, h = 0;
            if (!LireMot(L, u"=") || !LireEntier(L, b) || !LireMot(L, u",") || !LireEntier(L, h)) {
                continue;
            }
            bool nomme = LireMot(L, u",");
            bool dedans = N >= b && N <= h;
            // Once a name has been found, the first block that no longer contains N ends the
            // search.
            if (!dedans && !resultat.empty()) break;
            if (dedans && nomme) resultat = Reste(L);
            bas = b;
            haut = h;
            continue;
        }
        // Not a BASE line: the lexer is rewound so that the number is read from the start of the
        // line.
        L = debut;
        std::uint32_t numero = 0;
        if (!LireEntier(L, numero)) continue;
        // A numbered line counts only inside the current block. Before any BASE line the block is
        // 0..0, so only N == 0 can match.
        if (N >= bas && N <= haut && numero == N && LireMot(L, u",")) {
            resultat = Reste(L);
            break;
        }
    }
    return resultat;
}

// MODE 0 gives the name of one code looked up in field 1. MODE 1 takes a run of two-letter codes,
// matches each against the first two letters of field 3, and joins the names with ", " in file
// order.
std::string PaysISO3166(int MODE, const std::string& CODE) {
    std::string code = MajusculesAscii(CODE);
    std::string resultat;
    if (MODE == 1 && code.empty()) return resultat;
    // Callers give the numeric code with or without its leading zeros ("56", "056").
    std::uint64_t numero = 0;
    bool numerique = EntierDecimal(code, numero);
    for (const std::string& ligne : Lignes(DossierReferencesLangue() + FICHIER_ISO3166)) {
        if (CompteSeparateurs(ligne) < 3) continue;
        std::string f1 = Champ(ligne, 1);
        if (f1.empty()) continue;
        if (MODE == 0) {
            std::uint64_t v = 0;
            // Compares as numbers when both sides are decimal, otherwise as exact text: "056"
            // matches "56", and "BE" matches "BE".
            bool egal = numerique && EntierDecimal(f1, v) ? v == numero : f1 == code;
            if (egal) return Champ(ligne, 2);
            continue;
        }
        std::string cc = MajusculesAscii(Champ(ligne, 3));
        if (cc.size() < 2) continue;
        cc.resize(2);
        bool trouve = false;
        // Scans the codes two characters at a time and erases each pair equal to cc. For example,
        // "BEFR" on the line for FR leaves "BE", and a repeated code is removed in full, so each
        // country is named once. A trailing odd character is never compared.
        for (std::size_t i = 0; i + 1 < code.size();) {
            if (code.compare(i, 2, cc) == 0) {
                code.erase(i, 2);
                trouve = true;
            } else {
                i += 2;
            }
        }
        if (trouve) {
            if (!resultat.empty()) resultat += ", ";
            resultat += Champ(ligne, 2);
        }
        // Stops as soon as every code has been matched. Codes with no line are dropped without a
        // trace.
        if (code.empty()) break;
    }
    return resultat;
}

std::string PaysGSM(MOT16 MCC) {
    // MCC 901 is answered from the catalogue, without reading the file.
    if (MCC == 901) return Message(1013);
    for (const std::string& ligne : Lignes(DossierReferencesProgramme() + FICHIER_GSM_PAYS)) {
        LECTYPE L;
        if (!OuvreLigneLexer(L, ligne)) continue;
        std::uint32_t v = 0;
        if (!LireEntier(L, v) || v != MCC) continue;
        std::u16string cc;
        // The first line with this MCC decides. If it has no "; code" after the number, the result
        // is empty even when a later line has one.
        if (LireMot(L, u";") && LireIdent(L, cc)) return PaysISO3166(1, Utf16VersUtf8(cc));
        return {};
    }
    return {};
}

std::string OperateurGSM(MOT16 MCC, MOT16 MNC) {
    for (const std::string& ligne : Lignes(DossierReferencesProgramme() + FICHIER_GSM_OPERATEURS)) {
        LECTYPE L;
        if (!OuvreLigneLexer(L, ligne)) continue;
        std::uint32_t mcc = 0, mnc = 0;
        // Both numbers must match. A line with the right MCC but another MNC is skipped, and the
        // search goes on.
        if (!LireEntier(L, mcc) || mcc != MCC || !LireMot(L, u";")) continue;
        if (!LireEntier(L, mnc) || mnc != MNC) continue;
        if (LireMot(L, u";")) return Reste(L);
    }
    return {};
}

std::string NomCBMI(MOT16 ID) {
    for (const std::string& ligne : Lignes(DossierReferencesLangue() + FICHIER_CBMI)) {
        LECTYPE L;
        if (!OuvreLigneLexer(L, ligne)) continue;
        MOT16 bas = 0, haut = 0;
        // A line is "bas[-haut];name". A single value is a range of one, and a '-' with no
        // readable upper bound skips the line.
        if (!LireHexa16(L, bas)) continue;
        haut = bas;
        if (LireMot(L, u"-") && !LireHexa16(L, haut)) continue;
        if (ID >= bas && ID <= haut && LireMot(L, u";")) return Reste(L);
    }
    return {};
}

// Adds exactly three entries, one per digit, or only message 623 when the file cannot be read.
// Each digit is looked up in its own section, headed DIGIT1 to DIGIT3. Its default text is message
// 624 with the digit in hexadecimal.
void CodeServiceISO7813(int D1, int D2, int D3, std::vector<std::string>& LISTE) {
    std::vector<std::string> lignes;
    if (!LitFichierTexte(DossierReferencesLangue() + FICHIER_ISO7813, lignes)) {
        LISTE.push_back(Message(623));
        return;
    }
    const int chiffres[3] = {D1, D2, D3};
    for (int k = 0; k < 3; ++k) {
        std::string texte = Message(624) + " (" + ChiffreHexa(chiffres[k]) + ")";
        std::u16string entete = u"DIGIT" + Utf8VersUtf16(std::to_string(k + 1));
        bool dansSection = false;
        for (const std::string& ligne : lignes) {
            LECTYPE L;
            if (!OuvreLigneLexer(L, ligne)) continue;
            if (!dansSection) {
                std::u16string mot;
                dansSection = LireIdent(L, mot) && mot == entete;
                continue;
            }
            std::uint32_t v = 0;
            if (!LireEntier(L, v)) break;  // the section ends at its first non-digit line
            // A negative digit never matches, so it keeps the default text.
            if (chiffres[k] >= 0 && v == static_cast<std::uint32_t>(chiffres[k]) &&
                LireMot(L, u";")) {
                texte = Reste(L);
                break;
            }
        }
        LISTE.push_back(texte);
    }
}

// Takes codes two characters at a time from the front and looks each one up from the top of the
// file. The first code without a line ends the search: "FRXXDE" names only FR. When nothing is
// found, the result is message 595.
std::string LangueISO639(const std::string& CODES) {
    std::string codes = MajusculesAscii(CODES);
    std::vector<std::string> lignes = Lignes(DossierReferencesLangue() + FICHIER_ISO639);
    std::string resultat;
    bool relance = true;
    while (relance && !codes.empty()) {
        relance = false;
        for (const std::string& ligne : lignes) {
            if (CompteSeparateurs(ligne) < 2) continue;
            std::string f1 = Champ(ligne, 1);
            if (f1.empty()) continue;
            if (MajusculesAscii(f1.substr(0, 2)) != codes.substr(0, 2)) continue;
            codes.erase(0, 2);
            if (!resultat.empty()) resultat += ", ";
            // Everything after the second ';' is kept, so a name may itself contain ';'.
            resultat += ApresSeparateur(ligne, 2);
            relance = true;  // the next code is looked for from the top again
            break;
        }
    }
    return resultat.empty() ? Message(595) : resultat;
}

std::string MonnaieISO4217(const std::string& CODE) {
    std::uint64_t code = 0;
    // A code that is not decimal, or that has no line, gives message 507. Field 1 is compared as a
    // number, so "036" matches "36".
    if (EntierDecimal(CODE, code)) {
        for (const std::string& ligne : Lignes(DossierReferencesLangue() + FICHIER_ISO4217)) {
            if (CompteSeparateurs(ligne) < 3) continue;
            std::uint64_t v = 0;
            std::string f1 = Champ(ligne, 1);
            if (f1.empty() || !EntierDecimal(f1, v)) continue;
            if (v == code) return ApresSeparateur(ligne, 3);
        }
    }
    return Message(507);
}

bool NomFichierSIM(MOT16 FID, std::string& NOM) {
    // The FID in hexadecimal and " - " prefix NOM in both outcomes. Only the name part falls back
    // on message 905, and the return value tells whether a line was found.
    std::string entete = Hex4(FID) + " - ";
    for (const std::string& ligne : Lignes(DossierReferencesLangue() + FICHIER_NOMS_SIM)) {
        LECTYPE L;
        if (!OuvreLigneLexer(L, ligne)) continue;
        MOT16 v = 0;
        if (!LireMot16(L, v) || v != FID) continue;
        // The result is ignored, so the ';' after the FID is optional.
        LireMot(L, u";");
        NOM = entete + Reste(L);
        return true;
    }
    NOM = entete + Message(905);
    return false;
}

// N counts from 1. The result is false only when N is out of range. A blank, comment or ';'-less
// line gives true with an empty NOM and GENRE 4. The kinds map to AID 0, MF 1, DF 2 and EF 3, and
// an unknown kind keeps 4.
bool LigneFichierSIM(int N, const std::vector<std::string>& LISTE, std::string& NOM, int& GENRE,
                     std::string& DESCRIPTION) {
    NOM.clear();
    DESCRIPTION.clear();
    GENRE = 4;
    if (N < 1 || static_cast<std::size_t>(N) > LISTE.size()) return false;
    std::string ligne = Rogne(LISTE[static_cast<std::size_t>(N) - 1]);
    if (!LigneDeDonnees(ligne) || ligne.find(';') == std::string::npos) return true;
    NOM = Rogne(Champ(ligne, 1));
    std::string genre = Rogne(Champ(ligne, 2));
    if (genre == "MF") {
        GENRE = 1;
    } else if (genre == "AID") {
        GENRE = 0;
    } else if (genre == "EF") {
        GENRE = 3;
    } else if (genre == "DF") {
        GENRE = 2;
    }
    // The description is everything after the second ';', untrimmed, so it may contain ';'.
    DESCRIPTION = ApresSeparateur(ligne, 2);
    return true;
}

namespace {

// Text after the first ';' of the first data line whose key is CLE; empty when none.
std::string ChercheCle(const std::string& chemin, const std::string& cle) {
    for (const std::string& brute : Lignes(chemin)) {
        std::string ligne = Rogne(brute);
        if (!LigneDeDonnees(ligne)) continue;
        std::size_t p = ligne.find(';');
        if (p == std::string::npos) continue;
        // Only the line's key is upper-cased, so callers pass `cle` already in upper case, as
        // NomAID does.
        std::string k = MajusculesAscii(Rogne(ligne.substr(0, p)));
        if (k.empty() || k != cle) continue;
        if (p == 1) return {};
        return Rogne(ligne.substr(p + 1));
    }
    return {};
}

}  // namespace

bool NomAID(const std::string& AID, std::string& FOURNISSEUR, std::string& APPLICATION) {
    FOURNISSEUR.clear();
    APPLICATION.clear();
    // A leading '#' is dropped. An AID shorter than ten characters is looked up in neither file,
    // so both names stay empty.
    std::string aid = MajusculesAscii(Rogne(AID));
    if (!aid.empty() && aid[0] == '#') aid.erase(0, 1);
    if (aid.size() >= 10) {
        // The first ten characters are looked up for the provider, and the whole AID for the
        // application. The result is true when either one was found.
        FOURNISSEUR = ChercheCle(DossierReferencesLangue() + FICHIER_AID, aid.substr(0, 10));
        APPLICATION = ChercheCle(DossierReferencesLangue() + FICHIER_AID_PIX, aid);
    }
    return !FOURNISSEUR.empty() || !APPLICATION.empty();
}

bool TagEMV(MOT16 TAG, std::string& NOM, std::string& FORMAT) {
    NOM.clear();
    FORMAT.clear();
    for (const std::string& brute : Lignes(DossierReferencesLangue() + FICHIER_EMV)) {
        std::string ligne = Rogne(brute);
        if (!LigneDeDonnees(ligne)) continue;
        std::uint64_t tag = 0;
        if (!HexaEnTete(ligne, tag)) continue;
        // The early stop relies on the file being sorted by tag; an unsorted file would hide later
        // lines.
        if (tag > TAG) break;  // the dictionary is sorted by tag
        if (tag != TAG) continue;
        NOM = Rogne(Champ(ligne, 2));
        if (CompteSeparateurs(ligne) >= 3) FORMAT = Rogne(Champ(ligne, 3));
        return true;
    }
    return false;
}

// Each line is "hexcode;text", and the code is read up to the first non-hexadecimal character. A
// matching line without ';' gives an empty text. No match at all gives message 465.
std::string CodeCalypso(const std::string& FICHIER, MOT16 CODE) {
    for (const std::string& brute : Lignes(DossierReferencesUtilisateur() + FICHIER)) {
        std::string ligne = Rogne(brute);
        if (!LigneDeDonnees(ligne)) continue;
        std::uint64_t code = 0;
        if (!HexaEnTete(ligne, code) || code != CODE) continue;
        std::size_t p = ligne.find(';');
        return p == std::string::npos ? std::string() : Rogne(ligne.substr(p + 1));
    }
    return Message(465);
}

// The fields are A;B;line;station. LIGNE comes from the first line for A that has at least three
// ';'. STATION comes from the first line matching both A and B that has at least four. When no
// station matches, STATION stays empty while LIGNE may still be set.
void StationMetro(const std::string& FICHIER, std::uint32_t A, std::uint32_t B,
                  std::string& STATION, std::string& LIGNE) {
    STATION.clear();
    LIGNE.clear();
    bool ligneConnue = false;
    for (const std::string& brute : Lignes(DossierReferencesUtilisateur() + FICHIER)) {
        std::string ligne = Rogne(brute);
        if (!LigneDeDonnees(ligne)) continue;
        if (DecimalEnTete(Rogne(Champ(ligne, 1))) != A) continue;
        std::size_t separateurs = CompteSeparateurs(ligne);
        if (!ligneConnue && separateurs >= 3) {
            LIGNE = Rogne(Champ(ligne, 3));
            ligneConnue = true;
        }
        if (DecimalEnTete(Rogne(Champ(ligne, 2))) == B && separateurs >= 4) {
            STATION = Rogne(Champ(ligne, 4));
            return;
        }
    }
}
