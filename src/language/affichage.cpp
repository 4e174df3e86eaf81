// SPDX-License-Identifier: GPL-3.0-or-later
// Assignment and display lines of variables and context names.
#include <algorithm>
#include <array>

#include "atr/decodage.h"
#include "cardaccess/lecteur.h"
#include "host/hote.h"
#include "language/expression.h"
#include "language/variables.h"
#include "model/catalogue.h"
#include "model/contextes.h"
#include "model/texte.h"
#include "model/trace.h"

namespace {

// Stands in for bytes outside printable ASCII in the character column.
constexpr const char* POINT_MEDIAN = "\xC2\xB7";  // U+00B7 in UTF-8

// Right-aligns to width 4: 7 becomes "   7", and longer numbers are left as they are.
std::string Cadre4(int v) {
    std::string s = std::to_string(v);
    return s.size() < 4 ? std::string(4 - s.size(), ' ') + s : s;
}

std::string OctetsEspaces(const OCTET* o, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += Hex2(o[i]) + " ";
    return s;
}

std::string LigneIAD(const CONTEXTE_CARTE& c) {
    // The length is clamped to 0 to 1024. The value bytes are read from index 1 of IADValue.
    const int lg = std::clamp(c.IAD.IADLg, 0, 1024);
    if (lg == 0) return Message(587);
    return Message(592) + OctetsEspaces(c.IAD.IADValue.data() + 1, lg) +
           "(Lg=" + std::to_string(lg) + ")";
}

}  // namespace

void DumpOctets(const std::string& NOM, const OCTET* T, int A, int B,
                std::vector<std::string>& lignes) {
    // The range is cut to the array's bounds, and one that ends up empty prints nothing.
    A = std::max(A, 0);
    B = std::min(B, 1023);
    if (A > B) return;
    std::string precedent;
    bool pointille = false;
    bool premiere = true;
    // Rows start at multiples of 16. With A = 20 and B = 40, the rows are 16 and 32: the first has
    // the header [  20,  31] and four blank cells, the second [  32,  40].
    for (int base = A - A % 16; base <= B; base += 16) {
        const int debut = std::max(base, A);
        const int fin = std::min(B, base + 15);
        const std::string entete = NOM + "[" + Cadre4(debut) + "," + Cadre4(fin) + "] = ";
        std::string cellules = " ";
        std::string caracteres;
        for (int i = base; i < base + 16; ++i) {
            if (i < A || i > B) {
                cellules += "   ";
                caracteres += ' ';
            } else {
                cellules += Hex2(T[i]) + " ";
                if (T[i] >= 0x20 && T[i] <= 0x7E) {
                    caracteres += static_cast<char>(T[i]);
                } else {
                    caracteres += POINT_MEDIAN;
                }
            }
        }
        std::string donnees = cellules + "  " + caracteres;
        const bool derniere = base + 16 > B;
        // A middle row whose cells match the last printed row becomes a single dotted line under a
        // blank header. The first and last rows always print, with the real range in their
        // headers.
        if (!premiere && !derniere && donnees == precedent) {
            if (!pointille) {
                std::string l(entete.size(), ' ');
                for (int k = 0; k < 16; ++k) l += " ..";
                lignes.push_back(std::move(l));
                pointille = true;
            }
            continue;
        }
        // A differing row ends the run, so a later run of repeats gets a dotted line of its own.
        pointille = false;
        premiere = false;
        lignes.push_back(entete + donnees);
        precedent = std::move(donnees);
    }
}

void LignesAffichage(const ENV_EVAL& E, const std::string& NOM, GENRE_VAR GENRE, int INDEX, int A,
                     int B, std::vector<std::string>& lignes) {
    const VARIABLES_UTILISATEUR& var = Variables();
    auto decimal = [](long long v) { return " (" + std::to_string(v) + ")"; };
    if (GENRE == GENRE_VAR::T) {
        DumpOctets(NOM, var.T[INDEX].data(), A, B, lignes);
        return;
    }
    if (GENRE == GENRE_VAR::I) {
        const std::int32_t v = var.I[INDEX];
        // The hex shows only the low 16 bits, while the decimal keeps the sign: -1 shows as #FFFF
        // (-1).
        lignes.push_back(NOM + " = #" + Hex4(static_cast<unsigned>(v) & 0xFFFF) + decimal(v));
        return;
    }
    if (GENRE == GENRE_VAR::W) {
        lignes.push_back(NOM + " = #" + Hex4(var.W[INDEX]) + decimal(var.W[INDEX]));
        return;
    }
    if (GENRE == GENRE_VAR::O) {
        lignes.push_back(NOM + " = #" + Hex2(var.O[INDEX]) + decimal(var.O[INDEX]));
        return;
    }
    const PCONTEXTE_CARTE c = Contexte(E.CTX);
    if (c == nullptr) return;
    switch (GENRE) {
        case GENRE_VAR::SW1:
        case GENRE_VAR::ME1:
            lignes.push_back(Message(626) + Hex2(c->ME1) + decimal(c->ME1));
            break;
        case GENRE_VAR::SW2:
        case GENRE_VAR::ME2:
            lignes.push_back(Message(627) + Hex2(c->ME2) + decimal(c->ME2));
            break;
        case GENRE_VAR::CLA:
            lignes.push_back(NOM + " = " + Hex2(c->CLA));
            break;
        case GENRE_VAR::ADRLEC:
            lignes.push_back(NOM + " = #" + Hex2(c->ADRLEC));
            break;
        case GENRE_VAR::ATR: {
            // Byte 0 of OCTET_MST holds the count, and the answer-to-reset bytes follow it.
            const int lg = c->OCTET_MST[0];
            if (c->CARTE == XXX) {
                lignes.push_back(NOM + " = " + Message(154));
            } else if (lg == 0) {
                lignes.push_back(NOM + " = " + "Il n'y a pas d'octets");
            } else {
                lignes.push_back(Message(294) + OctetsEspaces(c->OCTET_MST.data() + 1, lg));
                std::vector<std::string> decodage;
                DecodeATR(E.CTX, decodage);
                lignes.insert(lignes.end(), decodage.begin(), decodage.end());
            }
            break;
        }
        case GENRE_VAR::IAD:
            lignes.push_back(LigneIAD(*c));
            break;
        case GENRE_VAR::CTX: {
            lignes.push_back(Message(588) + std::to_string(E.CTX));
            // A card type beyond the name table is shown under name 0.
            const int carte = c->CARTE < NB_TYPES_CARTE ? c->CARTE : 0;
            std::string type = Message(589) + std::string(NOMS_CARTES[carte]);
            if (c->SIMUL) type += " " + Message(397) + NomSansDossier(c->NOMSIMUL);
            lignes.push_back(std::move(type));
            lignes.push_back(Message(593) + Hex2(c->CLA));
            lignes.push_back(LigneIAD(*c));
            if (!c->SIMUL) {
                lignes.push_back(Message(590) + NomLecteurContexte(*c));
                lignes.push_back(Message(591) + c->PORT_ES);
            }
            break;
        }
        default:
            break;  // card type and constants show nothing
    }
}

void LigneVariable(LECTYPE& L, const ENV_EVAL& E, const std::u16string& NOM, GENRE_VAR GENRE,
                   int INDEX, std::int32_t& STATUS) {
    STATUS = 0;
    const bool familleUtilisateur = GENRE == GENRE_VAR::T || GENRE == GENRE_VAR::I ||
                                    GENRE == GENRE_VAR::W || GENRE == GENRE_VAR::O;
    // The index is checked before anything else is read from the line, so a bad index stops here.
    if (familleUtilisateur && (INDEX < 0 || INDEX > 9)) {
        STATUS = ST_INDICE_ATTENDU;
        return;
    }
    int A = 0, B = 1023;
    // Only T takes a subscript. Without one, A and B keep the whole array, 0 to 1023.
    if (GENRE == GENRE_VAR::T && !Indice(L, E, GENRE, A, B, STATUS)) return;

    if (!LireMot(L, u"=")) {
        // Something after the name that is not "=" would otherwise be silently ignored.
        if (!LireMot(L, u"")) {
            STATUS = ST_MOT_INATTENDU;
            return;
        }
        // Without EXEC the line is still parsed and checked, but nothing is shown. The same holds
        // for assignments below.
        if (!E.EXEC) return;
        std::vector<std::string> lignes;
        LignesAffichage(E, Utf16VersUtf8(NOM), GENRE, INDEX, A, B, lignes);
        for (const std::string& l : lignes) AfficherTrace("*-- " + l);
        return;
    }

    std::int32_t valeur = 0;
    int lg = 0;
    std::array<OCTET, 1024> octets{};
    // A range such as T1[2,5] takes a byte expression of B - A + 1 bytes. A single cell takes an
    // integer, cut to its low byte, so #1FF stores FF.
    const bool plage = GENRE == GENRE_VAR::T && A != B;
    if (plage) {
        if (!ExprOctets(L, E, octets.data(), B - A + 1, STATUS, lg)) return;
    } else {
        if (!ExprEntier(L, E, valeur, STATUS)) return;
    }
    // The expression stops before "," or "]": a line going on after it is refused.
    if (!LireMot(L, u"")) {
        STATUS = ST_MOT_INATTENDU;
        return;
    }
    if (!E.EXEC) return;

    VARIABLES_UTILISATEUR& var = Variables();
    const PCONTEXTE_CARTE c = Contexte(E.CTX);
    switch (GENRE) {
        case GENRE_VAR::T:
            if (plage) {
                // The copy is limited to the room left after A: from A = 1000, at most 24 bytes
                // are written.
                std::copy_n(octets.begin(), std::clamp(lg, 0, 1024 - A), var.T[INDEX].begin() + A);
            } else {
                var.T[INDEX][A] = static_cast<OCTET>(valeur);
            }
            break;
        case GENRE_VAR::I:
            var.I[INDEX] = valeur;
            break;
        case GENRE_VAR::W:
            // Only the low 16 bits are kept.
            var.W[INDEX] = static_cast<MOT16>(valeur);
            break;
        case GENRE_VAR::O:
            var.O[INDEX] = static_cast<OCTET>(valeur);
            break;
        case GENRE_VAR::CLA:
            // Without a context, CLA and ADRLEC assignments do nothing and are not refused.
            if (c != nullptr) c->CLA = static_cast<OCTET>(valeur);
            break;
        case GENRE_VAR::ADRLEC:
            if (c != nullptr) c->ADRLEC = static_cast<OCTET>(valeur);
            break;
        case GENRE_VAR::CTX: {
            // Checked before any change, so a bad number leaves the current context in place.
            if (valeur < 1 || valeur > NB_CONTEXTES) {
                STATUS = ST_NUMERO_CONTEXTE;
                return;
            }
            const int ancien = GetCTX();
            // The host is told of the change before the switch, then refreshes its bar. The reader
            // of the new context is opened last.
            HoteCourant().ContexteChange(ancien, valeur);
            SetCTX(valeur);
            HoteCourant().MajBarreInfos();
            OuvrirLecteur(valeur);
            break;
        }
        default:
            break;  // read-only names and constants: accepted, no effect
    }
}
