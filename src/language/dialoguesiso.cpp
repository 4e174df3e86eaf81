// SPDX-License-Identifier: GPL-3.0-or-later
#include "language/dialoguesiso.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <mutex>
#include <vector>

#include "model/champs.h"
#include "model/contextes.h"
#include "model/verrou.h"

namespace {

// Indexed by CHAMPS_SELECT::P1 (items 0..6). Its size is the bound LigneSelect checks before
// reading it.
constexpr OCTET P1_SELECT[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x08, 0x09};
// Indexed by Reponse 0..3 and OR-ed with Occurrence 0..3. Every entry has its two low bits clear,
// so Occurrence fills them without overlap.
constexpr OCTET REPONSE_SELECT[] = {0x00, 0x04, 0x08, 0x0C};

// Items of READ BINARY's P1 list.
enum : int { RB_B0_SFI, RB_B0_SANS_SFI, RB_B1_COURANT, RB_B1_SFI, RB_B1_FI };
// Items of GET DATA's INS list.
enum : int { GD_DUMP, GD_BER1, GD_PROPRIETAIRE, GD_SIMPLE, GD_BER2, GD_CB };

constexpr char CHIFFRES[] = "0123456789ABCDEF";

// Keeps only the low 8 bits of v: 0x1A5 gives "A5".
std::string Hexa2(unsigned v) {
    return {CHIFFRES[(v >> 4) & 0xF], CHIFFRES[v & 0xF]};
}

// Keeps only the low 16 bits: 0x12345 gives "2345".
std::string Hexa4(unsigned v) {
    return Hexa2(v >> 8) + Hexa2(v);
}

bool Vide(const std::string& s) {
    // True for an empty string as well as for one made only of spaces and tabs.
    return s.find_first_not_of(" \t") == std::string::npos;
}

// An optional number: an empty field reads as `defaut`.
bool LitOptionnel(const std::string& texte, std::uint32_t maximum, std::uint32_t defaut,
                  std::uint32_t& v) {
    // A blank field never reaches LitNombreChamp. A typed one is checked against `maximum` there.
    if (Vide(texte)) {
        v = defaut;
        return true;
    }
    return LitNombreChamp(texte, maximum, v);
}

// The offset data object with its length in front: 03 54 01 XX, or 04 54 02 XXXX.
std::string ObjetOffset(std::uint32_t offset) {
    // Offset 255 gives "035401FF" and offset 256 gives "0454020100". Callers bound the offset to
    // 0xFFFF before it gets here.
    return offset < 256 ? "035401" + Hexa2(offset) : "045402" + Hexa4(offset);
}

// "#" and hexadecimal bytes (blanks between digits allowed), or a text in single quotes with
// doubled quotes inside. 0, ST_DLG_HEXA or ST_DLG_TEXTE.
std::int32_t LitDonnees(const std::string& texte, std::vector<OCTET>& octets) {
    octets.clear();
    const std::size_t debut = texte.find_first_not_of(" \t");
    // A blank field gives no bytes and status 0. LigneSelect then builds a command without data.
    if (debut == std::string::npos) return ST_OK;
    const std::size_t fin = texte.find_last_not_of(" \t");
    // Outer blanks are trimmed, so t is never empty and t[0] exists.
    const std::string t = texte.substr(debut, fin - debut + 1);
    if (t[0] == '#') {
        std::string chiffres;
        for (std::size_t i = 1; i < t.size(); ++i) {
            const char c = t[i];
            if (c == ' ' || c == '\t') continue;
            if (!std::isxdigit(static_cast<unsigned char>(c))) return ST_DLG_HEXA;
            chiffres += c;
        }
        // "#" alone and odd digit counts are refused: "#1 23" fails, while "#01 23" gives 0x01,
        // 0x23.
        if (chiffres.empty() || chiffres.size() % 2 != 0) return ST_DLG_HEXA;
        for (std::size_t i = 0; i < chiffres.size(); i += 2) {
            // Each pair is read in base 16. Only hexadecimal digits reach this loop.
            octets.push_back(static_cast<OCTET>(std::stoi(chiffres.substr(i, 2), nullptr, 16)));
        }
        return ST_OK;
    }
    // A field starting with neither '#' nor a quote is reported as bad hexadecimal.
    if (t[0] != '\'') return ST_DLG_HEXA;
    // The text is UTF-8: each character's code is one byte, so none may be above 0xFF.
    bool ferme = false;
    std::size_t i = 1;
    while (i < t.size()) {
        unsigned char c = static_cast<unsigned char>(t[i]);
        if (c == '\'') {
            // A doubled quote adds a single quote byte: 'it''s' gives i, t, ', s.
            if (i + 1 < t.size() && t[i + 1] == '\'') {
                octets.push_back('\'');
                i += 2;
                continue;
            }
            // The first quote that is not doubled closes the text.
            ferme = true;
            ++i;
            break;
        }
        if (c < 0x80) {
            octets.push_back(c);
            ++i;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < t.size()) {
            const unsigned v = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(t[i + 1]) & 0x3Fu);
            if (v > 0xFF) return ST_DLG_TEXTE;
            octets.push_back(static_cast<OCTET>(v));
            i += 2;
        } else {
            return ST_DLG_TEXTE;
        }
    }
    // Refused when the text has no closing quote, has characters after it, or is empty: '' is
    // refused, while '''' gives one quote byte.
    if (!ferme || i != t.size() || octets.empty()) return ST_DLG_TEXTE;
    return ST_OK;
}

std::string Sortie(int n) {
    // n 3 gives ", T3", the result variable added after the bytes.
    return ", T" + std::to_string(n);
}

LIGNE_DIALOGUE Refus(std::int32_t status, const char* champ) {
    // Only STATUS and CHAMP are set, so a refused line has an empty LIGNE and CLA 0.
    LIGNE_DIALOGUE r;
    r.STATUS = status;
    r.CHAMP = champ;
    return r;
}

// The class byte, then the line checked against the box.
bool LitCLA(const std::string& texte, LIGNE_DIALOGUE& r) {
    std::uint32_t v = 0;
    if (!LitNombreChamp(texte, 0xFF, v)) {
        r = Refus(ST_DLG_CLA, "E_CLA");
        return false;
    }
    r.CLA = static_cast<OCTET>(v);
    return true;
}

LIGNE_DIALOGUE Termine(LIGNE_DIALOGUE r, const std::string& octets, const std::string& suite) {
    // The length checked includes the "CMD #" prefix and the suffix, not only the bytes.
    std::string ligne = "CMD #" + octets + suite;
    // Never cut: a line the box cannot take is refused.
    if (ligne.size() > LONGUEUR_ZONE_COMMANDE) return Refus(ST_DLG_LIGNE_LONGUE, "");
    r.LIGNE = std::move(ligne);
    return r;
}

int SortieValide(int n) {
    // Any value outside 0..9, AUCUNE included, becomes T1. SELECT does not use this and reads such
    // a value as no answer.
    return n >= 0 && n <= 9 ? n : 1;
}

}  // namespace

std::string TexteCLA(OCTET cla) {
    // 0x0A gives "#0A".
    return "#" + Hexa2(cla);
}

LIGNE_DIALOGUE LigneSelect(const CHAMPS_SELECT& c) {
    LIGNE_DIALOGUE r;
    if (!LitCLA(c.E_CLA, r)) return r;
    // An Occurrence or Reponse out of range is also reported on the P1 control.
    if (c.P1 < 0 || c.P1 >= static_cast<int>(std::size(P1_SELECT)) || c.Occurrence < 0 ||
        c.Occurrence > 3 || c.Reponse < 0 || c.Reponse > 3) {
        return Refus(ST_DLG_P1P2, "P1");
    }
    std::vector<OCTET> donnees;
    if (std::int32_t s = LitDonnees(c.Donnees, donnees); s != ST_OK) return Refus(s, "Donnees");
    // More than 255 bytes cannot be counted by the one-byte length.
    if (donnees.size() > 255) return Refus(ST_DLG_LIGNE_LONGUE, "Donnees");
    // Only 0..9 asks for an answer. Otherwise LongueurAttendue is not read at all.
    const bool sortie = c.Sortie >= 0 && c.Sortie <= 9;
    std::uint32_t le = 0;
    // A blank expected length gives Le 00.
    if (sortie && !LitOptionnel(c.LongueurAttendue, 0xFF, 0, le)) {
        return Refus(ST_DLG_LONGUEUR, "LongueurAttendue");
    }
    const OCTET p1 = P1_SELECT[c.P1];
    const OCTET p2 = static_cast<OCTET>(REPONSE_SELECT[c.Reponse] | c.Occurrence);
    // The four header bytes: the class, the instruction, P1 and P2.
    std::string octets = Hexa2(r.CLA) + "A4" + Hexa2(p1) + Hexa2(p2);
    std::string suite;
    if (!donnees.empty()) {
        // The data count as one byte, then the data bytes.
        octets += Hexa2(static_cast<unsigned>(donnees.size()));
        for (OCTET o : donnees) octets += Hexa2(o);
        // Data and an answer: LC makes the interpreter send the data, then Le.
        if (sortie) {
            octets += Hexa2(le);
            suite = Sortie(c.Sortie) + " LC";
        }
    } else if (sortie) {
        octets += Hexa2(le);
        suite = Sortie(c.Sortie);
    } else if (p1 != 0x00 && p1 != 0x03) {
        octets += "00";
    }
    return Termine(r, octets, suite);
}

LIGNE_DIALOGUE LigneGetData(const CHAMPS_GETDATA& c) {
    LIGNE_DIALOGUE r;
    if (!LitCLA(c.E_CLA, r)) return r;
    // GET DATA always names a result variable: T1 unless Sortie is 0..9.
    const int sortie = SortieValide(c.Sortie);
    std::string octets = Hexa2(r.CLA);
    std::string suite = Sortie(sortie);
    std::uint32_t v = 0, lg = 0;
    switch (c.Ins) {
        // Fixed bytes. No field but the class is read.
        case GD_DUMP:
            octets += "CA00000000";
            break;
        case GD_BER1:
        case GD_PROPRIETAIRE:
        case GD_SIMPLE:
            if (!LitNombreChamp(c.P2, 0xFF, v)) return Refus(ST_DLG_P1P2, "P2");
            // P1 is the item's distance from GD_BER1, so 0, 1 or 2. GD_SIMPLE with P2 5 gives CLA
            // CA 02 05 00.
            octets += "CA" + Hexa2(static_cast<unsigned>(c.Ins - GD_BER1)) + Hexa2(v) + "00";
            break;
        case GD_BER2:
            if (!LitNombreChamp(c.P1P2, 0xFFFF, v)) return Refus(ST_DLG_P1P2, "P1P2");
            // A two-byte tag must be at least 0x4000: 0x3FFF is refused and 0x4000 is taken.
            if (v < 0x4000) return Refus(ST_DLG_TAG_COURT, "P1P2");
            if (!LitOptionnel(c.Longueur, 0xFF, 0, lg)) return Refus(ST_DLG_LONGUEUR, "Longueur");
            octets += "CA" + Hexa4(v) + Hexa2(lg);
            break;
        case GD_CB: {
            if (!LitNombreChamp(c.P1P2, 0xFFFF, v)) return Refus(ST_DLG_P1P2, "P1P2");
            if (!LitOptionnel(c.Longueur, 0xFF, 0, lg)) return Refus(ST_DLG_LONGUEUR, "Longueur");
            // Here any 16-bit P1P2 is taken; the 0x4000 floor applies only to GD_BER2.
            octets += "CB" + Hexa4(v);
            const std::size_t d = c.Param.find_first_not_of(" \t");
            // Only a '#' parameter becomes data. Any other non-blank text, a quoted one included,
            // is refused below.
            if (d != std::string::npos && c.Param[d] == '#') {
                std::vector<OCTET> param;
                if (std::int32_t s = LitDonnees(c.Param, param); s != ST_OK) {
                    return Refus(s, "Param");
                }
                if (param.size() > 255) return Refus(ST_DLG_LIGNE_LONGUE, "Param");
                octets += Hexa2(static_cast<unsigned>(param.size()));
                for (OCTET o : param) octets += Hexa2(o);
                // Le comes after the data, and " LC" is added as for SELECT with data and an
                // answer.
                octets += Hexa2(lg);
                suite += " LC";
            } else if (d != std::string::npos) {
                return Refus(ST_DLG_HEXA, "Param");
            } else {
                // A blank Param gives no data, only Le after P1P2.
                octets += Hexa2(lg);
            }
            break;
        }
        default:
            // An Ins outside items 0..5 is reported on the Ins control.
            return Refus(ST_DLG_P1P2, "Ins");
    }
    return Termine(r, octets, suite);
}

CHAMPS_GETRESPONSE ChampsGetResponse(OCTET cla, OCTET me2) {
    CHAMPS_GETRESPONSE c;
    c.E_CLA = TexteCLA(cla);
    // ME2 is shown in decimal: 0x1C gives "28".
    c.Le = std::to_string(me2);
    return c;
}

LIGNE_DIALOGUE LigneGetResponse(const CHAMPS_GETRESPONSE& c) {
    LIGNE_DIALOGUE r;
    if (!LitCLA(c.E_CLA, r)) return r;
    std::uint32_t le = 0;
    if (!LitOptionnel(c.Le, 0xFF, 0, le)) return Refus(ST_DLG_LONGUEUR, "Le");
    // P1 and P2 are 00. Le comes from the field, and a blank one gives 00.
    return Termine(r, Hexa2(r.CLA) + "C00000" + Hexa2(le), Sortie(SortieValide(c.Sortie)));
}

bool ReadBinaryAvecSFI(int p1) {
    // RB_B0_SANS_SFI and RB_B1_COURANT take no SFI, and their SFI field is never read.
    return p1 == RB_B0_SFI || p1 == RB_B1_SFI || p1 == RB_B1_FI;
}

LIGNE_DIALOGUE LigneReadBinary(const CHAMPS_READBINARY& c) {
    LIGNE_DIALOGUE r;
    if (!LitCLA(c.E_CLA, r)) return r;
    if (c.P1 < RB_B0_SFI || c.P1 > RB_B1_FI) return Refus(ST_DLG_P1P2, "P1");
    // The largest offset each form carries: a larger one is refused, never masked.
    const std::uint32_t offsetMax = c.P1 == RB_B0_SFI        ? 0xFF
                                    : c.P1 == RB_B0_SANS_SFI ? 0x7FFF
                                                             : 0xFFFF;
    std::uint32_t offset = 0, lg = 0, sfi = 0;
    // The range depends on the form: RB_B0_SFI takes 0..0xFF and RB_B0_SANS_SFI 0..0x7FFF, so
    // 0x8000 is refused there; the B1 forms take up to 0xFFFF.
    if (!LitOptionnel(c.Offset, offsetMax, 0, offset)) return Refus(ST_DLG_OFFSET, "Offset");
    if (ReadBinaryAvecSFI(c.P1)) {
        // The file identifier item takes two bytes and the SFI items take 0..0x1F. For these items
        // the field is required, not optional.
        const std::uint32_t sfiMax = c.P1 == RB_B1_FI ? 0xFFFF : 0x1F;
        if (!LitNombreChamp(c.SFI, sfiMax, sfi)) return Refus(ST_DLG_SFI, "SFI");
    }
    if (!LitOptionnel(c.Longueur, 0xFF, 0, lg)) return Refus(ST_DLG_LONGUEUR, "Longueur");
    std::string octets = Hexa2(r.CLA);
    std::string suite = Sortie(SortieValide(c.Sortie));
    switch (c.P1) {
        case RB_B0_SFI:
            // The SFI goes in P1 with bit 0x80 set: SFI 3, offset 0x10, length blank gives B0 83
            // 10 00.
            octets += "B0" + Hexa2(0x80 | sfi) + Hexa2(offset) + Hexa2(lg);
            break;
        case RB_B0_SANS_SFI:
            // The offset is at most 0x7FFF, so the top bit of P1 stays clear.
            octets += "B0" + Hexa4(offset) + Hexa2(lg);
            break;
        case RB_B1_COURANT:
            // P1 and P2 are 0000. The offset travels as a data object with its length in front,
            // then Le, so " LC" is added.
            octets += "B10000" + ObjetOffset(offset) + Hexa2(lg);
            suite += " LC";
            break;
        case RB_B1_SFI:
            // P1 is 00 and P2 is the SFI.
            octets += "B100" + Hexa2(sfi) + ObjetOffset(offset) + Hexa2(lg);
            suite += " LC";
            break;
        default:
            // Only RB_B1_FI reaches this case after the range check: the file identifier fills P1
            // and P2.
            octets += "B1" + Hexa4(sfi) + ObjetOffset(offset) + Hexa2(lg);
            suite += " LC";
            break;
    }
    return Termine(r, octets, suite);
}

LIGNE_DIALOGUE LigneGetChallenge(const CHAMPS_GETCHALLENGE& c) {
    LIGNE_DIALOGUE r;
    if (!LitCLA(c.E_CLA, r)) return r;
    // Fixed bytes after the class. Only the class and the result variable come from fields.
    return Termine(r, Hexa2(r.CLA) + "8400000800", Sortie(SortieValide(c.Sortie)));
}

bool ReadRecordParNumero(int p2) {
    // P2 items 4..6 take a record number; items 0..3 take an identifier.
    return p2 >= 4;
}

LIGNE_DIALOGUE LigneReadRecord(const CHAMPS_READRECORD& c) {
    LIGNE_DIALOGUE r;
    if (!LitCLA(c.E_CLA, r)) return r;
    if (c.P2 < 0 || c.P2 > 6) return Refus(ST_DLG_P1P2, "P2");
    std::uint32_t rec = 0, sfi = 0, lg = 0, offset = 0;
    // The record field is required and takes one byte.
    if (!LitNombreChamp(c.Enregistrement, 0xFF, rec)) {
        return Refus(ST_DLG_ENREGISTREMENT, "Enregistrement");
    }
    // The SFI is optional, and a blank one gives 0.
    if (!LitOptionnel(c.SFI, 0x1F, 0, sfi)) return Refus(ST_DLG_SFI, "SFI");
    if (!LitOptionnel(c.Longueur, 0xFF, 0, lg)) return Refus(ST_DLG_LONGUEUR, "Longueur");
    // Any non-blank Offset switches to B3 with an offset object and " LC".
    const bool avecOffset = !Vide(c.Offset);
    if (avecOffset && !LitNombreChamp(c.Offset, 0xFFFF, offset)) {
        return Refus(ST_DLG_OFFSET, "Offset");
    }
    // The item goes in the low 3 bits and the SFI in the high 5: item 4 with SFI 2 gives 4 + 16 =
    // 0x14. The maximum, 0x1F*8+6 = 254, fits a byte.
    const unsigned p2 = static_cast<unsigned>(c.P2) + sfi * 8;
    std::string octets = Hexa2(r.CLA) + (avecOffset ? "B3" : "B2") + Hexa2(rec) + Hexa2(p2);
    std::string suite = Sortie(SortieValide(c.Sortie));
    if (avecOffset) {
        octets += ObjetOffset(offset) + Hexa2(lg);
        suite += " LC";
    } else {
        octets += Hexa2(lg);
    }
    return Termine(r, octets, suite);
}

std::string TexteValeurCLA(OCTET cla) {
    return TexteCLA(cla);
}

OCTET ClasseInterindustrie(int type, int canal, int sm, bool chainage) {
    // Both forms set bit 0x10 for chaining.
    const unsigned chaine = chainage ? 0x10u : 0u;
    if (type == 1) {
        // Only type 1 takes this form; any other type takes the first form. Channel 5, sm 1 and
        // chaining give 0x40|0x20|0x10|0x05 = 0x75.
        const unsigned c = static_cast<unsigned>(std::clamp(canal, 0, 15));
        // Any non-zero sm sets the single bit 0x20.
        const unsigned s = sm != 0 ? 0x20u : 0u;
        return static_cast<OCTET>(0x40u | s | chaine | c);
    }
    const unsigned c = static_cast<unsigned>(std::clamp(canal, 0, 3));
    // Secure messaging 0..3 goes in bits 2..3: canal 2, sm 3, no chaining gives 0x0C|0x02 = 0x0E.
    const unsigned s = static_cast<unsigned>(std::clamp(sm, 0, 3)) << 2;
    return static_cast<OCTET>(s | chaine | c);
}

std::int32_t LitValeurCLA(const std::string& texte, OCTET& cla) {
    std::uint32_t v = 0;
    // The same check LitCLA makes on E_CLA in the dialogs.
    if (!LitNombreChamp(texte, 0xFF, v)) return ST_DLG_CLA;
    cla = static_cast<OCTET>(v);
    return ST_OK;
}

OCTET LitCLAContexte(int ctx) {
    // The lock is held for as long as the context pointer is used.
    std::lock_guard<std::recursive_mutex> verrou(VerrouInterpreteur());
    PCONTEXTE_CARTE c = Contexte(ctx);
    // An unknown context and a class byte of 0 give the same result.
    return c != nullptr ? c->CLA : 0;
}

OCTET LitME2Contexte(int ctx) {
    std::lock_guard<std::recursive_mutex> verrou(VerrouInterpreteur());
    PCONTEXTE_CARTE c = Contexte(ctx);
    return c != nullptr ? c->ME2 : 0;
}

bool EcritCLAContexte(int ctx, OCTET cla) {
    std::lock_guard<std::recursive_mutex> verrou(VerrouInterpreteur());
    PCONTEXTE_CARTE c = Contexte(ctx);
    // An unknown context is left untouched, and false is returned.
    if (c == nullptr) return false;
    c->CLA = cla;
    return true;
}
