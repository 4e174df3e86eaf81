// SPDX-License-Identifier: GPL-3.0-or-later
#include "exploration/tlv.h"

#include <array>
#include <bit>

#include "exploration/rendu.h"

// Reads one BER-TLV header at OFFSET into E without requiring the value to be complete. The tag is
// one to four bytes. The length is either a short-form byte below 0x80, or 0x81 to 0x83 followed
// by one to three big-endian bytes. It fails on 0x80, on 0x84 or above, and when the tag or length
// runs past the end. Example: 5F 2D 02 66 72 at offset 0 gives tag 0x5F2D, OCTETS_TAG 2, LONGUEUR
// 2, TAILLE_ENTETE 3 and the value "fr".
bool LitEnteteTLV(Octets ENR, std::size_t OFFSET, ELEMENT_TLV& E) {
    const std::size_t n = ENR.size();
    if (OFFSET >= n) return false;
    std::size_t p = OFFSET;
    std::uint32_t tag = ENR[p++];
    int octetsTag = 1;
    // A first byte whose low five bits are all set announces a multi-byte tag, so 9F 38 gives tag
    // 0x9F38.
    if ((tag & 0x1F) == 0x1F) {
        // Subsequent tag bytes go on while b8 is set; more than four do not fit our tags.
        OCTET b = 0;
        do {
            // The count is checked before the read, so a tag that would need a fifth byte fails
            // rather than spilling out of the 32-bit tag.
            if (p >= n || octetsTag == 4) return false;
            b = ENR[p++];
            tag = (tag << 8) | b;
            ++octetsTag;
        } while (b & 0x80);
    }
    if (p >= n) return false;
    const OCTET l = ENR[p++];
    std::uint32_t longueur = 0;
    if (l < 0x80) {
        longueur = l;
    } else {
        // suite is the number of length bytes: 82 01 2C gives suite 2 and a length of 300. The
        // size check keeps p from passing n while they are read.
        const int suite = l - 0x80;
        if (suite < 1 || suite > 3 || n - p < static_cast<std::size_t>(suite)) return false;
        for (int i = 0; i < suite; ++i) longueur = (longueur << 8) | ENR[p++];
    }
    E.TAG = tag;
    E.OCTETS_TAG = octetsTag;
    E.LONGUEUR = longueur;
    E.TAILLE_ENTETE = p - OFFSET;
    E.ENTETE = ENR.subspan(OFFSET, p - OFFSET);
    // When the stated length runs past the data, the value is left empty but LONGUEUR keeps the
    // stated number; LitTLV rejects such an element.
    E.VALEUR = longueur <= n - p ? ENR.subspan(p, longueur) : Octets();
    return true;
}

// Reads a whole element and moves OFFSET past it. On failure both E and OFFSET are left unchanged,
// because the header is first read into a local copy.
bool LitTLV(Octets ENR, std::size_t& OFFSET, ELEMENT_TLV& E) {
    ELEMENT_TLV e;
    if (!LitEnteteTLV(ENR, OFFSET, e)) return false;
    // A successful header read means OFFSET plus the header size is at most the size, so this
    // subtraction cannot wrap. An element whose value runs past the end is refused here.
    if (e.LONGUEUR > ENR.size() - OFFSET - e.TAILLE_ENTETE) return false;
    E = e;
    OFFSET += e.TAILLE_ENTETE + e.LONGUEUR;
    return true;
}

std::string TexteTag(const ELEMENT_TLV& E) {
    // Two hex digits per tag byte, so 0x9F38 becomes "9F38" and 0x5A becomes "5A".
    return HexN(E.TAG, 2 * E.OCTETS_TAG);
}

// Builds the prefix shown before each decoded value, or an empty string when O.ENTETE is off.
// One-byte tags get two extra spaces to line up with two-byte tags, and the length is padded to
// four characters: tag 0x50 with length 7 gives "T=#50   L=7   : ".
std::string EnteteTexte(const OPTIONS_DECODAGE& O, const ELEMENT_TLV& E) {
    if (!O.ENTETE) return {};
    std::string s = "T=#" + TexteTag(E);
    if (E.OCTETS_TAG == 1) s += "  ";
    std::string l = std::to_string(E.LONGUEUR);
    if (l.size() < 4) l.append(4 - l.size(), ' ');
    return s + " L=" + l + ": ";
}

// True only for the seven listed tags, each with the constructed bit 0x20 set in its first byte.
// Every other tag gives false, including constructed ones such as 0x73 or 0xA1.
bool EstGabarit(std::uint32_t TAG) {
    switch (TAG) {
        case 0x61:
        case 0x62:
        case 0x6F:
        case 0x70:
        case 0x77:
        case 0xA5:
        case 0xBF0C:
            return true;
        default:
            return false;
    }
}

namespace {

void AjouteDump(Octets v, LignesDecodage& L, bool ascii) {
    Dump(nullptr, v, L, ascii);
}

// ---- Generic ISO 7816-4 decoder ----------------------------------------------------------

}  // namespace

// Decodes a compact security attribute: an access-mode byte whose bits b7 to b1 each announce one
// condition byte, taken in order from b7. Each command shown gets a title line and then its
// condition. A value that is empty, or shorter than the mode byte plus one byte per set bit, gives
// only message 741. Example: mode 03 with 00 91 gives 732 for b2, then key 1 for b1 with 735 for
// its b8 and 738 for its b5.
void DecodeAttributsSecurite(const OPTIONS_DECODAGE& O, LignesDecodage& L, Octets VALEUR) {
    if (VALEUR.empty()) {
        L.push_back(O.M(741));
        return;
    }
    const OCTET am = VALEUR[0];
    // Counts the set bits among b7 to b1: 0x43 sets b7, b2 and b1, so three condition bytes must
    // follow.
    const int nbSC = std::popcount(static_cast<unsigned>(am & 0x7F));
    if (VALEUR.size() < static_cast<std::size_t>(1 + nbSC)) {
        L.push_back(O.M(741));
        return;
    }
    // Command wordings in the order of bits b7 to b1.
    static constexpr std::array<std::int32_t, 7> COMMANDES = {708, 709, 710, 711, 712, 713, 714};
    std::size_t suivant = 1;
    for (int i = 0; i < 7; ++i) {
        const OCTET masque = static_cast<OCTET>(0x40 >> i);
        const bool present = (am & masque) != 0;
        // The condition byte is consumed before the skip below, so a skipped command still uses up
        // its byte and later commands stay paired with theirs.
        const OCTET sc = present ? VALEUR[suivant++] : 0;
        // Without b8, b7 to b4 name commands only on IAS cards.
        if (!(am & 0x80) && masque > 0x04 && O.CARTE != IAS) continue;
        L.push_back(O.M(COMMANDES[i]));
        if (!present) {
            L.push_back(O.M(733));
            continue;
        }
        if (sc == 0x00) {
            L.push_back(O.M(732));
        } else if (sc == 0xFF) {
            L.push_back(O.M(733));
        } else {
            // The low nibble is the key reference: 0 and 0xF have their own wordings, and 1 to 14
            // are printed as a number after message 740.
            const int cle = sc & 0x0F;
            if (cle == 0) {
                L.push_back(O.M(739));
            } else if (cle == 0xF) {
                L.push_back("RFFU");
            } else {
                L.push_back(O.M(740) + std::to_string(cle));
            }
            // b8 picks one of two wordings; b7, b6 and b5 each add a line only when set.
            L.push_back(O.M((sc & 0x80) ? 735 : 734));
            if (sc & 0x40) L.push_back(O.M(736));
            if (sc & 0x20) L.push_back(O.M(737));
            if (sc & 0x10) L.push_back(O.M(738));
        }
    }
}

// Decodes only the first TLV element of ENR with generic ISO 7816-4 wording: one line per tag,
// plus dumps or security lines for some tags. Bytes after that element are ignored, and templates
// print only their title, not their content. Returns false only when that first element cannot be
// read whole; any other tag, known or not, gives true.
bool DecodeISO7816(const OPTIONS_DECODAGE& O, LignesDecodage& L, Octets ENR) {
    std::size_t off = 0;
    ELEMENT_TLV e;
    if (!LitTLV(ENR, off, e)) return false;
    const std::string h = EnteteTexte(O, e);
    const Octets v = e.VALEUR;
    switch (e.TAG) {
        case 0x4F:
            L.push_back(h + O.M(500) + (v.empty() ? "?" : HexOctets(v)));
            break;
        case 0x50:
            L.push_back(h + O.M(501) + TexteValeur(v));
            break;
        case 0x51:
            L.push_back(h + O.M(502) + TexteValeur(v));
            break;
        case 0x52:
            L.push_back(h + O.M(503));
            AjouteDump(v, L, false);
            break;
        case 0x53:
        case 0x73:
            L.push_back(h + O.M(504));
            AjouteDump(v, L, false);
            break;
        case 0x61:
            L.push_back(h + O.M(506));
            break;
        case 0x62:
            L.push_back(h + "FCP");
            break;
        case 0x6F:
            L.push_back(h + "FCI");
            break;
        case 0x70:
            L.push_back(h + O.M(499));
            break;
        case 0x80:
            L.push_back(h + O.M(558) + HexOctets(v) + " (Dec=" + DecimalGrand(v) + ")");
            break;
        case 0x82: {
            const std::size_t n = v.size();
            // The wording follows the descriptor length: 0 or 1 byte gives 547, 2 gives 548, 3 or
            // 4 gives 549, 5 or 6 gives 550, and more gives 551.
            const std::int32_t m = n <= 1 ? 547 : n == 2 ? 548 : n <= 4 ? 549 : n <= 6 ? 550 : 551;
            L.push_back(h + O.M(m) + HexEspaces(v));
            break;
        }
        case 0x83:
            // The file identifier (the short identifier has its own tag, 88).
            L.push_back(h + O.M(553) + HexEspaces(v));
            break;
        case 0x84:
            L.push_back(h + O.M(497) + TexteValeur(v));
            break;
        case 0x87:
            L.push_back(h + O.M(552));
            DecodeAttributsSecurite(O, L, v);
            break;
        case 0x88:
            if (v.size() == 1) {
                // The short identifier is the top five bits, so a value of 0x10 shows as 02 (2).
                const unsigned sfi = v[0] >> 3;
                L.push_back(h + O.M(557) + Hex2(sfi) + " (" + std::to_string(sfi) + ")");
            } else {
                L.push_back(h + O.M(754));
            }
            break;
        case 0x8A:
            L.push_back(h + O.M(554) + HexEspaces(v));
            break;
        case 0x8C:
        case 0x9C:
            // These two tags print no header prefix. The first value byte, the access mode, is
            // shown in hex before the attribute lines.
            L.push_back(O.M(e.TAG == 0x8C ? 742 : 743) + " (" + (v.empty() ? "?" : Hex2(v[0])) +
                        ")");
            DecodeAttributsSecurite(O, L, v);
            break;
        case 0xA1:
            L.push_back(h + O.M(552) + HexEspaces(v));
            DecodeAttributsSecurite(O, L, v);
            break;
        case 0xA5:
            L.push_back(h + O.M(498) + std::to_string(e.LONGUEUR));
            // With headers off, Dump gets a null pointer instead of an empty string.
            Dump(h.empty() ? nullptr : &h, v, L, true);
            break;
        default:
            // Unknown tags keep their header line when headers are on, and their value is dumped
            // with ASCII.
            if (!h.empty()) L.push_back(h);
            AjouteDump(v, L, true);
            break;
    }
    return true;
}

// ---- EMV decoder ---------------------------------------------------------------------------

std::string MontantBinaire(Octets V) {
    // Reads up to the first four bytes as a big-endian integer and prints it with two decimals. 00
    // 00 04 D2 gives 1234 and "12.34", 05 gives "005" then "0.05", and an empty value gives
    // "0.00". Later bytes are ignored.
    std::uint64_t n = 0;
    for (std::size_t i = 0; i < V.size() && i < 4; ++i) n = (n << 8) | V[i];
    std::string s = std::to_string(n);
    // Padding to three digits leaves at least one digit before the point.
    if (s.size() < 3) s.insert(0, 3 - s.size(), '0');
    s.insert(s.size() - 2, ".");
    return s;
}

// Reads up to six BCD bytes, strips leading zeros and adds two decimals: 00 00 00 01 23 45 gives
// "12345" then "123.45". All zeros give an empty string, then "000" and "0.00".
std::string MontantBCD(Octets V) {
    std::string s;
    for (std::size_t i = 0; i < V.size() && i < 6; ++i) {
        s += HexN(V[i] >> 4, 1);
        s += HexN(V[i] & 0xF, 1);
    }
    const std::size_t nz = s.find_first_not_of('0');
    s = nz == std::string::npos ? std::string() : s.substr(nz);
    if (s.size() < 3) s.insert(0, 3 - s.size(), '0');
    s.insert(s.size() - 2, ".");
    return s;
}

namespace {

// The number of a numeric code such as a country or currency: the low nibble of the first
// byte, then the second byte's two digits.
std::string NumeroCode(Octets v) {
    // Every caller first checks for exactly two bytes. The first byte's high nibble is dropped: 08
    // 26 gives "826", and 00 00 gives "0".
    std::string s = HexN(v[0] & 0x0F, 1) + Hex2(v[1]);
    const std::size_t nz = s.find_first_not_of('0');
    return nz == std::string::npos ? "0" : s.substr(nz);
}

// Prints the first two bytes as the AIP, decoding only the first of them bit by bit, then the rest
// as four-byte AFL entries; v must hold at least two bytes. The single " " line between the two
// parts is the marker that the 0x82 and 0x94 cases of DecodeEMV use to split this output.
void LignesAIPAFL(const OPTIONS_DECODAGE& O, LignesDecodage& L, Octets v) {
    L.push_back("AIP = #" + HexEspaces(v.first(2)));
    const OCTET a = v[0];
    // b8 and b2 each add message 418 only when set; each of the other five bits chooses between
    // two wordings.
    if (a & 0x80) L.push_back(O.M(418));
    L.push_back(O.M((a & 0x40) ? 406 : 407));
    L.push_back(O.M((a & 0x20) ? 408 : 409));
    L.push_back(O.M((a & 0x10) ? 410 : 411));
    L.push_back(O.M((a & 0x08) ? 412 : 413));
    L.push_back(O.M((a & 0x04) ? 414 : 415));
    L.push_back(O.M((a & 0x01) ? 416 : 417));
    if (a & 0x02) L.push_back(O.M(418));
    L.push_back(" ");
    const Octets afl = v.subspan(2);
    L.push_back("AFL = #" + HexEspaces(afl));
    // k numbers the entries from 1. Each entry shows its SFI (the top five bits of its first byte)
    // and its next three bytes in decimal. A last entry shorter than four bytes shows what it has
    // plus an incomplete line. Example: 08 01 01 00 gives SFI 01, then 1, 1 and 0.
    for (std::size_t i = 0, k = 1; i < afl.size(); i += 4, ++k) {
        const std::size_t reste = afl.size() - i;
        L.push_back(O.M(MSG_ENTREE_AFL) + " " + std::to_string(k));
        L.push_back("   SFI = #" + Hex2(afl[i] >> 3));
        if (reste > 1) L.push_back("   " + O.M(419) + std::to_string(afl[i + 1]));
        if (reste > 2) L.push_back("   " + O.M(420) + std::to_string(afl[i + 2]));
        if (reste > 3) L.push_back("   " + O.M(421) + std::to_string(afl[i + 3]));
        if (reste < 4) L.push_back("   " + O.M(MSG_DONNEES_INCOMPLETES));
    }
}

// A CVM list is two four-byte binary amounts followed by two-byte rules. Anything shorter than ten
// bytes, or of odd length, is shown as raw hex under message 430.
void LignesCVM(const OPTIONS_DECODAGE& O, LignesDecodage& L, Octets v) {
    if (v.size() < 9 || v.size() % 2 != 0) {
        L.push_back("  " + O.M(430) + HexEspaces(v));
        return;
    }
    L.push_back("  " + O.M(431) + MontantBinaire(v.subspan(0, 4)));
    L.push_back("  " + O.M(432) + MontantBinaire(v.subspan(4, 4)));
    // Each rule is a method byte followed by a condition byte. The method checks run in this order
    // because later masks also match earlier cases; for example, 0x3F would also match the 0x30
    // test.
    for (std::size_t i = 8; i + 1 < v.size(); i += 2) {
        const OCTET b = v[i];
        const OCTET c = v[i + 1];
        // m is the method without b8 and b7; codes 6 to 0x1D match no case and print no method
        // line. Example: rule 42 03 has m 2 giving 451, condition 3 giving 438, and b7 set giving
        // 448.
        const int m = b & 0x3F;
        std::int32_t methode = 0;
        if (b == 0x00)
            methode = 445;
        else if (m == 0x3F)
            methode = 459;
        else if ((b & 0x30) == 0x30)
            methode = 458;
        else if ((b & 0x30) == 0x20)
            methode = 457;
        else if (m == 0x1F)
            methode = 456;
        else if ((b & 0x3E) == 0x1E)
            methode = 455;
        else if (m <= 5)
            methode = 449 + m;
        if (methode != 0) L.push_back("  " + O.M(methode));
        // Conditions 0 to 9 have their own wordings, 435 to 444; 10 to 127 share 445, and 128 to
        // 255 share 446.
        L.push_back("  " + O.M(c <= 9 ? 435 + c : c <= 127 ? 445 : 446));
        // A rule byte of 00 prints no b7 line.
        if (b != 0x00) L.push_back("  " + O.M((b & 0x40) ? 448 : 447));
    }
}

// A data object list holds tags with one length byte each and no values. Each entry prints its
// tag, its length and its name, or 465 when O.NomTag knows none. Listing stops at the first entry
// whose tag or length byte is cut off, which prints "?" and an incomplete line. Example: 9F 02 06
// gives "  T=#9F02 - L=6, " followed by the name.
void LignesDOL(const OPTIONS_DECODAGE& O, LignesDecodage& L, Octets v) {
    std::size_t p = 0;
    while (p < v.size()) {
        // A tag and one length byte, read as element headers are.
        ELEMENT_TLV e;
        std::size_t q = p;
        std::uint32_t tag = v[q++];
        int octets = 1;
        bool complet = true;
        if ((tag & 0x1F) == 0x1F) {
            OCTET b = 0;
            do {
                if (q >= v.size() || octets == 4) {
                    complet = false;
                    break;
                }
                b = v[q++];
                tag = (tag << 8) | b;
                ++octets;
            } while (b & 0x80);
        }
        e.TAG = tag;
        e.OCTETS_TAG = octets;
        // One-byte tags get two more spaces so their lengths line up with those of two-byte tags.
        std::string t = "  T=#" + TexteTag(e) + (octets == 1 ? "   - L=" : " - L=");
        if (!complet || q >= v.size()) {
            L.push_back(t + "? " + O.M(MSG_DONNEES_INCOMPLETES));
            return;
        }
        const std::string nom = O.NomTag(tag);
        L.push_back(t + std::to_string(v[q]) + ", " + (nom.empty() ? O.M(465) : nom));
        p = q + 1;
    }
}

// Reads track 2 nibbles through a state machine. State 0 collects the PAN in groups of four until
// the separator D, state 1 takes four digits as "YY/MM", state 2 takes the three-digit service
// code, and state 3 keeps the rest. F nibbles are skipped everywhere. Example: 47 61 D2 51 22 01
// gives the PAN "4761 ", then "25/12", then "201".
void LignesPiste2(const OPTIONS_DECODAGE& O, LignesDecodage& L, Octets v) {
    int etat = 0;
    std::string texte;
    int chiffres = 0;
    for (OCTET b : v) {
        for (int q : {b >> 4, b & 0x0F}) {
            if (q == 0xF) continue;
            switch (etat) {
                case 0:
                    // Only state 0 treats D as the separator; later states keep it as a digit.
                    if (q == 0xD) {
                        L.push_back(O.M(475) + texte);
                        texte.clear();
                        chiffres = 0;
                        etat = 1;
                        break;
                    }
                    texte += HexN(static_cast<std::uint32_t>(q), 1);
                    if (++chiffres % 4 == 0) texte += ' ';
                    break;
                case 1:
                    texte += HexN(static_cast<std::uint32_t>(q), 1);
                    // The slash goes in after two digits, so the fifth character completes
                    // "YY/MM".
                    if (texte.size() == 2) texte += '/';
                    if (texte.size() == 5) {
                        L.push_back(O.M(476) + texte);
                        texte.clear();
                        etat = 2;
                    }
                    break;
                case 2:
                    texte += HexN(static_cast<std::uint32_t>(q), 1);
                    if (texte.size() == 3) {
                        L.push_back(O.M(477) + texte);
                        texte.clear();
                        etat = 3;
                    }
                    break;
                default:
                    texte += HexN(static_cast<std::uint32_t>(q), 1);
                    break;
            }
        }
    }
    // Data that stops before the service code: show what came and say that the rest is missing.
    static constexpr std::array<std::int32_t, 4> TITRES = {475, 476, 477, 478};
    // Leftover digits get the title of the state they were read in, so a cut-off PAN still shows
    // under 475.
    if (!texte.empty()) L.push_back(O.M(TITRES[etat]) + texte);
    if (etat < 3) L.push_back(O.M(MSG_DONNEES_INCOMPLETES));
}

// Each of the five bytes gets a hex line, then one line per set bit from b8 down; v must hold five
// bytes, which the caller checks. Example: byte 1 = 0x84 sets bits 0 and 5, giving 1087 and 1092.
// Byte 5 = 0x08 is bit 4, past its four named bits, so it gets the shared 1093.
void LignesTVR(const OPTIONS_DECODAGE& O, LignesDecodage& L, Octets v) {
    // First wording of each byte from b8, and how many bits have their own wording.
    static constexpr std::array<std::int32_t, 5> PREMIER = {1087, 1094, 1099, 1105, 1110};
    static constexpr std::array<int, 5> NOMMES = {6, 5, 6, 5, 4};
    for (int k = 0; k < 5; ++k) {
        L.push_back(O.M(1114) + " " + std::to_string(k + 1) + " = #" + Hex2(v[k]));
        for (int bit = 0; bit < 8; ++bit) {
            if (!(v[k] & (0x80 >> bit))) continue;
            L.push_back(O.M(bit < NOMMES[k] ? PREMIER[k] + bit : 1093));
        }
    }
}

void LignesUsage(const OPTIONS_DECODAGE& O, LignesDecodage& L, Octets v) {
    if (v.size() >= 1) {
        for (int bit = 0; bit < 8; ++bit) {
            if (v[0] & (0x80 >> bit)) L.push_back(O.M(1076 + bit));
        }
    }
    if (v.size() >= 2) {
        if (v[1] & 0x80) L.push_back(O.M(1084));
        if (v[1] & 0x40) L.push_back(O.M(1085));
        if (v[1] & 0x3F) L.push_back(O.M(1086));
    }
    if (v.size() < 2) L.push_back(O.M(MSG_DONNEES_INCOMPLETES));
}

void LignesCPLC(const OPTIONS_DECODAGE& O, LignesDecodage& L, Octets v) {
    struct Champ {
        int taille;
        std::int32_t message;
    };
    // Eighteen fixed-width fields whose sizes add up to 42 bytes, shown in hex in this order. v
    // must hold at least 42 bytes, which the caller's n == 42 check ensures.
    static constexpr std::array<Champ, 18> CHAMPS = {{{2, 483},
                                                      {2, 484},
                                                      {2, 485},
                                                      {2, 486},
                                                      {2, 487},
                                                      {2, 488},
                                                      {4, 489},
                                                      {2, 490},
                                                      {2, 491},
                                                      {2, 492},
                                                      {2, 493},
                                                      {2, 494},
                                                      {2, 495},
                                                      {2, 496},
                                                      {4, 509},
                                                      {2, 510},
                                                      {2, 511},
                                                      {4, 512}}};
    std::size_t p = 0;
    for (const Champ& c : CHAMPS) {
        L.push_back(O.M(c.message) + HexOctets(v.subspan(p, c.taille)));
        p += c.taille;
    }
}

}  // namespace

// Decodes the first TLV element of ENR with EMV wording, using the tag name from O.NomTag. Returns
// false when the element cannot be read whole, when its tag has no case here, or for 0x82 outside
// a GPO context; otherwise returns true. A value of the wrong size for its tag gives message 619
// after the header instead of its fields.
bool DecodeEMV(const OPTIONS_DECODAGE& O, LignesDecodage& L, Octets ENR) {
    std::size_t off = 0;
    ELEMENT_TLV e;
    if (!LitTLV(ENR, off, e)) return false;
    const std::string h = EnteteTexte(O, e);
    const Octets v = e.VALEUR;
    const std::size_t n = v.size();
    const std::string nom = O.NomTag(e.TAG);
    const std::string hn = h + nom;
    const std::string egal = hn + " = ";
    const std::string invalide = h + O.M(619);
    auto ligne = [&](const std::string& s) { L.push_back(s); };
    switch (e.TAG) {
        case 0x4F:
        case 0x84: {
            if (n == 0) {
                ligne(egal + "?");
                break;
            }
            const std::string t = TexteValeur(v);
            ligne(egal + t);
            std::string fournisseur, application;
            // The NomAID lookup is optional. When it succeeds, provider and application are joined
            // by "/" if both are set; otherwise whichever is set is shown alone.
            if (O.SOURCES && O.SOURCES->NomAID && O.SOURCES->NomAID(t, fournisseur, application)) {
                if (!fournisseur.empty() && !application.empty())
                    ligne(fournisseur + "/" + application);
                else
                    ligne(fournisseur + application);
            }
            break;
        }
        case 0x50:
        case 0x5F20:
        case 0x9F12:
            ligne(egal + (n == 0 ? "?" : CaracteresValeur(v)));
            break;
        case 0x57:
            // Only values under 20 bytes are read as track 2; longer ones are shown as invalid.
            if (n < 20) {
                ligne(hn);
                LignesPiste2(O, L, v);
            } else {
                ligne(invalide);
            }
            break;
        case 0x5A: {
            std::string pan;
            int chiffres = 0;
            for (OCTET b : v) {
                for (int q : {b >> 4, b & 0x0F}) {
                    if (q == 0xF) continue;  // padding of an odd-length number
                    pan += HexN(static_cast<std::uint32_t>(q), 1);
                    if (++chiffres % 4 == 0) pan += ' ';
                }
            }
            // The loop already adds a space after every fourth digit, so this makes every
            // non-empty PAN end in exactly one space: 15 digits give "1234 5678 9012 345 ".
            if (chiffres % 4 != 0) pan += ' ';
            ligne(h + "PAN=" + pan);
            break;
        }
        case 0x77:
        case 0xA5:
        case 0xBF0C:
            ligne(hn);
            break;
        case 0x80:
            if (n < 2) {
                ligne(invalide);
                break;
            }
            ligne(h + "AIP-AFL");
            LignesAIPAFL(O, L, v);
            break;
        case 0x82:
            // In a GPO answer (template 77) this is the AIP; elsewhere the file descriptor.
            if (!(O.PARENT == 0x77 || (O.PARENT == 0 && n == 2))) return false;
            if (n != 2) {
                ligne(invalide);
                break;
            }
            ligne(egal + "#" + HexEspaces(v));
            {
                LignesDecodage aip;
                LignesAIPAFL(O, aip, v);
                // Keep the AIP lines, drop the empty AFL part.
                for (std::size_t i = 1; i < aip.size() && aip[i] != " "; ++i) L.push_back(aip[i]);
            }
            break;
        case 0x94: {
            // AFL of a template answer (format 2).
            ligne(hn);
            // Two zero bytes go in front so that LignesAIPAFL reads v as its AFL. Only the lines
            // after its " " separator are kept, starting with "AFL = #".
            std::vector<OCTET> aipAfl = {0, 0};
            aipAfl.insert(aipAfl.end(), v.begin(), v.end());
            LignesDecodage afl;
            LignesAIPAFL(O, afl, aipAfl);
            bool apres = false;
            for (const std::string& s : afl) {
                if (apres) L.push_back(s);
                if (s == " ") apres = true;
            }
            break;
        }
        case 0x87: {
            std::string s;
            // Each byte is shown in decimal, followed by a space.
            for (OCTET b : v) s += std::to_string(b) + " ";
            ligne(egal + s);
            break;
        }
        case 0x88:
        case 0x8F:
            ligne(egal + HexEspaces(v));
            break;
        case 0x8C:
        case 0x8D:
        case 0x9F38:
        case 0x9F49:
        case 0x9F4F:
            ligne(hn);
            LignesDOL(O, L, v);
            break;
        case 0x8E:
            ligne(hn);
            LignesCVM(O, L, v);
            break;
        case 0x90:
        case 0x92:
        case 0x93:
        case 0x9F46:
        case 0x9F47:
        case 0x9F48:
        case 0xDF61:
        case 0x9F32:
            ligne(hn);
            Dump(nullptr, v, L, false);
            break;
        case 0x5F24:
        case 0x5F25:
            // Dates are three BCD bytes, YY MM DD, shown as DD/MM/YY: 25 12 31 gives "31/12/25".
            if (n == 3)
                ligne(egal + Hex2(v[2]) + "/" + Hex2(v[1]) + "/" + Hex2(v[0]));
            else
                ligne(invalide);
            break;
        case 0x5F28:
            if (n == 2) {
                const std::string num = NumeroCode(v);
                const std::string pays = O.SOURCES && O.SOURCES->PaysISO3166
                                             ? O.SOURCES->PaysISO3166(0, num)
                                             : std::string();
                ligne(egal + num + " (" + pays + ")");
            } else {
                ligne(invalide);
            }
            break;
        case 0x5F2D: {
            const std::string codes = CaracteresValeur(v);
            std::string majuscules;
            // Only ASCII a to z are upper-cased for the lookup, and the line still shows the value
            // as stored. The parentheses stay empty when there is no lookup.
            for (OCTET b : v) majuscules += static_cast<char>(b >= 'a' && b <= 'z' ? b - 32 : b);
            const std::string langues = O.SOURCES && O.SOURCES->LangueISO639
                                            ? O.SOURCES->LangueISO639(majuscules)
                                            : std::string();
            ligne(egal + codes + " (" + langues + ")");
            break;
        }
        case 0x5F30:
            if (n == 0) {
                ligne(egal + "?");
                break;
            }
            ligne(egal + "#" + HexEspaces(v));
            if (n >= 2) {
                LignesDecodage service;
                if (O.SOURCES && O.SOURCES->CodeServiceISO7813) {
                    // The service code's three digits are the low nibble of the first byte and
                    // both nibbles of the second: 02 01 gives 2, 0 and 1.
                    O.SOURCES->CodeServiceISO7813(v[0] & 0x0F, v[1] >> 4, v[1] & 0x0F, service);
                }
                for (const std::string& s : service) ligne("  " + s);
            } else {
                ligne("  " + O.M(MSG_DONNEES_INCOMPLETES));
            }
            break;
        case 0x5F34:
        case 0x9F14:
        case 0x9F23:
        case 0x9F44:
        case 0x9F53:
            if (n == 1)
                ligne(egal + std::to_string(v[0]));
            else
                ligne(invalide);
            break;
        case 0x9F17:
            ligne(egal + (n == 0 ? "?" : std::to_string(v[0])));
            break;
        case 0x9F07:
            ligne(egal + "#" + HexOctets(v));
            LignesUsage(O, L, v);
            break;
        case 0x9F08:
            if (n == 2) {
                ligne(egal + "#" + Hex2(v[0]) + " " + Hex2(v[1]) +
                      " (Dec=" + std::to_string(v[0] * 256 + v[1]) + ")");
            } else {
                ligne(invalide);
            }
            break;
        case 0x9F0D:
        case 0x9F0E:
        case 0x9F0F:
            if (n == 5) {
                ligne(hn);
                LignesTVR(O, L, v);
            } else {
                ligne(invalide);
            }
            break;
        case 0x9F11:
        case 0x9F4A:
        case 0x9F4C:
            ligne(egal + "#" + HexEspaces(v));
            break;
        case 0x9F13:
        case 0x9F36:
            if (n == 2)
                ligne(egal + std::to_string(v[0] * 256 + v[1]));
            else
                ligne(invalide);
            break;
        case 0x9F1F:
            ligne(egal + CaracteresValeur(v));
            break;
        case 0x9F42:
        case 0x9F51:
            if (n == 2) {
                const std::string num = NumeroCode(v);
                const std::string monnaie = O.SOURCES && O.SOURCES->MonnaieISO4217
                                                ? O.SOURCES->MonnaieISO4217(num)
                                                : std::string();
                ligne(egal + num + " (" + monnaie + ")");
            } else {
                ligne(invalide);
            }
            break;
        case 0x9F45:
            if (n == 2)
                ligne(egal + "#" + Hex2(v[0]) + " " + Hex2(v[1]));
            else
                ligne(invalide);
            break;
        case 0x9F4D:
        case 0xDF60:
            if (n == 2)
                ligne(hn + ", EF = " + Hex2(v[0]) + ", Nb = " + std::to_string(v[1]));
            else
                ligne(invalide);
            break;
        case 0x9F54:
        case 0x9F5C:
        case 0x9F5D:
        case 0x9F5E:
            // A short value is still shown, followed by the incomplete note.
            ligne(egal + MontantBCD(v) +
                  (n < 6 ? " " + O.M(MSG_DONNEES_INCOMPLETES) : std::string()));
            break;
        case 0x9F58:
        case 0x9F59:
            if (n == 1)
                ligne(egal + std::to_string(v[0]) + " ");
            else
                ligne(invalide);
            break;
        case 0x9F7F:
            if (n == 42) {
                ligne(hn);
                LignesCPLC(O, L, v);
            } else {
                ligne(invalide);
            }
            break;
        default:
            return false;
    }
    return true;
}

// ---- Transaction log -----------------------------------------------------------------------

namespace {

// One transaction log column: the tag of a field and the message number of its title.
struct COLONNE_LOG {
    std::uint32_t tag;
    std::int32_t titre;
};

// Title messages for the tags a log format may name. Tags missing from this table get ten question
// marks as their title in TableLog.
constexpr COLONNE_LOG COLONNES_LOG[] = {
    {0x81, 701},   {0x8A, 702},   {0x95, 698},    {0x98, 703},   {0x99, 704},   {0x9A, 699},
    {0x9C, 700},   {0xCA, 1117},  {0xCB, 1118},   {0xD5, 1119},  {0x5F2A, 689}, {0x5F36, 690},
    {0x5F57, 688}, {0x9F01, 687}, {0x9F02, 685},  {0x9F03, 683}, {0x9F04, 684}, {0x9F06, 681},
    {0x9F09, 680}, {0x9F15, 677}, {0x9F16, 676},  {0x9F1A, 669}, {0x9F1B, 670}, {0x9F1C, 671},
    {0x9F1D, 672}, {0x9F21, 694}, {0x9F22, 678},  {0x9F23, 697}, {0x9F27, 696}, {0x9F33, 668},
    {0x9F34, 679}, {0x9F35, 673}, {0x9F36, 1116}, {0x9F37, 695}, {0x9F39, 674}, {0x9F3A, 682},
    {0x9F3C, 691}, {0x9F3D, 692}, {0x9F40, 686},  {0x9F41, 693}, {0x9F4E, 675}, {0x9F52, 1115},
};

// Linear search that returns 0 when the tag is absent.
std::int32_t TitreLog(std::uint32_t tag) {
    for (const COLONNE_LOG& c : COLONNES_LOG) {
        if (c.tag == tag) return c.titre;
    }
    return 0;
}

// Formats one log field as a table cell. Tags without a case are shown in hex, as are dates,
// currencies and countries of the wrong size.
std::string CelluleLog(const OPTIONS_DECODAGE& O, std::uint32_t tag, Octets v) {
    const std::size_t n = v.size();
    switch (tag) {
        case 0x81:
        case 0x9F04:
            return MontantBinaire(v);
        case 0x8A: {
            std::string s;
            // Each byte is shown as a character on its own, with a zero byte shown as a space.
            for (OCTET b : v) s += b == 0 ? std::string(" ") : CaracteresValeur(Octets(&b, 1));
            return s;
        }
        case 0x98:
        case 0x99:
        case 0x9F06:
            // These fields always get an empty cell.
            return {};
        case 0x9A:
            return n == 3 ? Hex2(v[2]) + "/" + Hex2(v[1]) + "/" + Hex2(v[0]) : HexOctets(v);
        case 0x5F2A:
            if (n != 2) return HexOctets(v);
            return O.SOURCES && O.SOURCES->MonnaieISO4217 ? O.SOURCES->MonnaieISO4217(NumeroCode(v))
                                                          : NumeroCode(v);
        case 0x5F36:
            return n >= 1 ? std::to_string(v[0]) : std::string();
        case 0x5F57:
            if (n < 1) return {};
            // An empty value gives an empty cell. The four listed account types have wordings, and
            // any other value shows RFFU.
            switch (v[0]) {
                case 0x00:
                    return O.M(479);
                case 0x10:
                    return O.M(480);
                case 0x20:
                    return O.M(481);
                case 0x30:
                    return O.M(482);
                default:
                    return "RFFU";
            }
        case 0x9F02:
        case 0x9F03:
            return MontantBCD(v);
        case 0x9F1A: {
            if (n != 2) return HexOctets(v);
            std::string pays = O.SOURCES && O.SOURCES->PaysISO3166
                                   ? O.SOURCES->PaysISO3166(0, NumeroCode(v))
                                   : std::string();
            return pays.empty() ? "???" : pays;
        }
        case 0x9F21: {
            std::string s;
            // Bytes are joined by colons: 14 30 05 gives "14:30:05".
            for (std::size_t i = 0; i < n; ++i) s += (i ? ":" : "") + Hex2(v[i]);
            return s;
        }
        case 0x9F36:
            return n == 2 ? std::to_string(v[0] * 256 + v[1]) : "??";
        default:
            return HexOctets(v);
    }
}

}  // namespace

// Builds one row of the transaction log table by walking a data object list, where each entry's
// length takes the next bytes of ENR_LOG. In mode 0 it fills TITRES, VALEURS and SEPARATEUR as
// aligned columns. In other modes TITRES gets each tag and length in hex, VALEURS gets the raw
// hex, and SEPARATEUR stays empty. All three strings are cleared first, so they hold only this
// record.
void TableLog(const OPTIONS_DECODAGE& O, bool SANS_FORMAT, Octets FORMAT, std::string& VALEURS,
              std::string& SEPARATEUR, std::string& TITRES, Octets ENR_LOG) {
    static constexpr std::array<OCTET, 16> FORMAT_INTEGRE = {
        0x9F, 0x02, 6, 0x9F, 0x27, 1, 0x9F, 0x1A, 2, 0x5F, 0x2A, 2, 0x9A, 3, 0x9C, 1};
    // With SANS_FORMAT, the built-in list (9F02, 9F27, 9F1A, 5F2A, 9A, 9C, 15 value bytes in all)
    // is used and the record is read from its third byte. Otherwise FORMAT is read from its fourth
    // byte, and a FORMAT of three bytes or fewer gives no columns.
    Octets dol = SANS_FORMAT         ? Octets(FORMAT_INTEGRE)
                 : FORMAT.size() > 3 ? FORMAT.subspan(3)
                                     : Octets();
    std::size_t pos = SANS_FORMAT ? 2 : 0;
    VALEURS.clear();
    SEPARATEUR.clear();
    TITRES.clear();
    std::size_t p = 0;
    while (p < dol.size()) {
        std::uint32_t tag = dol[p++];
        int octets = 1;
        if ((tag & 0x1F) == 0x1F) {
            OCTET b = 0;
            do {
                if (p >= dol.size() || octets == 4) {
                    // Moving p past the end makes the check below end the loop on a tag that is
                    // cut off.
                    p = dol.size() + 1;
                    break;
                }
                b = dol[p++];
                tag = (tag << 8) | b;
                ++octets;
            } while (b & 0x80);
        }
        if (p >= dol.size()) break;  // an entry without its length byte
        const std::size_t longueur = dol[p++];
        Octets valeur;
        // A value that does not fit wholly in the record is left empty, but pos still moves on by
        // its length, so every later column falls outside the record too.
        const bool dedans = pos <= ENR_LOG.size() && longueur <= ENR_LOG.size() - pos;
        if (dedans) valeur = ENR_LOG.subspan(pos, longueur);
        pos += longueur;
        if (O.MODE == 0) {
            const std::int32_t t = TitreLog(tag);
            const std::string titre = t != 0 ? O.M(t) : std::string(10, '?');
            std::string cellule = dedans ? CelluleLog(O, tag, valeur) : std::string();
            for (char& c : cellule) {
                if (c == '\0') c = ' ';
            }
            // The title's display width sets the column width. A longer cell is cut below, and a
            // shorter one is right-aligned with spaces.
            const std::size_t largeur = LargeurTexte(titre);
            std::size_t lc = LargeurTexte(cellule);
            if (lc > largeur) {
                // Cut to the title's width, on a character boundary.
                std::size_t i = 0, vus = 0;
                // Counts one character per lead byte and skips the UTF-8 continuation bytes
                // (10xxxxxx) that follow it, so no character is split.
                while (i < cellule.size() && vus < largeur) {
                    ++i;
                    while (i < cellule.size() &&
                           (static_cast<unsigned char>(cellule[i]) & 0xC0) == 0x80)
                        ++i;
                    ++vus;
                }
                cellule.resize(i);
                lc = largeur;
            }
            TITRES += titre + "|";
            // Example: a title of width 7 and the cell "12.34" give "  12.34|" and "-------+".
            VALEURS += std::string(largeur - lc, ' ') + cellule + "|";
            SEPARATEUR += std::string(largeur, '-') + "+";
        } else {
            ELEMENT_TLV e;
            e.TAG = tag;
            e.OCTETS_TAG = octets;
            // A space ends each title so that the last column keeps its length digits.
            TITRES += TexteTag(e) + Hex2(static_cast<unsigned>(longueur)) + " ";
            VALEURS += HexEspaces(valeur);
        }
    }
    // Each non-empty row loses its last character; in mode 0 that is the '|' or '+' closing the
    // final column.
    for (std::string* s : {&VALEURS, &SEPARATEUR, &TITRES}) {
        if (!s->empty()) s->pop_back();
    }
}
