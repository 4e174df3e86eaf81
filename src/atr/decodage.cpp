// SPDX-License-Identifier: GPL-3.0-or-later
#include "atr/decodage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "model/catalogue.h"
#include "model/contextes.h"
#include "model/references.h"
#include "model/statuts.h"
#include "model/texte.h"

namespace {

using Lignes = std::vector<std::string>;

// Shorthand for the catalogue wording number n.
std::string M(int n) {
    return Message(n);
}

// Conversion factors and frequencies of ISO 7816-3, by nibble of TA(1).
constexpr std::array<std::string_view, 16> FI = {"372",  "372",  "558",  "744", "1116", "1488",
                                                 "1860", "RFFU", "RFFU", "512", "768",  "1024",
                                                 "1536", "2048", "RFFU", "RFFU"};
constexpr std::array<std::string_view, 16> FMAX = {"4",  "5",    "6",    "8",   "12",  "16",
                                                   "20", "RFFU", "RFFU", "5",   "7.5", "10",
                                                   "15", "20",   "RFFU", "RFFU"};
// FI and FMAX are indexed by the high nibble of TA(1) and DI by its low nibble: TA(1) = 0x96 gives
// FI 512, fmax 5 and Di 32.
constexpr std::array<std::string_view, 16> DI = {"RFFU", "1",    "2",    "4",   "8",    "16",
                                                 "32",   "RFFU", "12",   "20",  "RFFU", "RFFU",
                                                 "RFFU", "RFFU", "RFFU", "RFFU"};

// Classes of use of TA(i) for i >= 3 (bits 6-1), by value.
std::string_view ClassesTension(int u) {
    // Callers pass the low six bits, so u runs from 0 to 63; 0, 5 and every value from 8 up read
    // RFFU.
    switch (u) {
        case 1:
            return "A";
        case 2:
            return "B";
        case 3:
            return "A + B";
        case 4:
            return "C";
        case 6:
            return "B + C";
        case 7:
            return "A + B + C";
        default:
            return "RFFU";
    }
}

// Wording of each protocol number T of a TD byte.
constexpr std::array<int, 16> MESSAGES_PROTOCOLE = {73, 74, 75, 75, 76, 77, 77, 77,
                                                    77, 77, 77, 77, 77, 77, 78, 79};
// The mask keeps the index from 0 to 15 whatever t is.
int MessageProtocole(int t) {
    return MESSAGES_PROTOCOLE[static_cast<std::size_t>(t & 0x0F)];
}

// Bits 4 to 7 of y announce TA, TB, TC and TD in that order: y = 0x90 with groupe 2 gives "TA(2)
// TD(2) ".
std::string Presence(OCTET y, int groupe) {
    static constexpr std::array<std::string_view, 4> NOMS = {"TA(", "TB(", "TC(", "TD("};
    std::string s;
    for (int k = 0; k < 4; ++k) {
        if (y & (0x10 << k)) s += std::string(NOMS[k]) + std::to_string(groupe) + ") ";
    }
    return s;
}

// Each byte is followed by a space, so a non-empty result ends with one.
std::string HexListe(const OCTET* o, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += Hex2(o[i]) + " ";
    return s;
}

// Data bytes of an object, after its caption.
std::string Donnees(const OCTET* o, std::size_t n) {
    // Zero bytes give an empty string and not a stray space; otherwise the leading space separates
    // the bytes from the caption.
    return n == 0 ? std::string() : " " + HexOctets(o, n, " ");
}

// ---- Status words ---------------------------------------------------------------------------

std::string LigneSW2(OCTET sw2, int msg) {
    return M(627) + Hex2(sw2) + " : " + M(msg);
}

// CAM status words are shown as their two raw values only, with no meaning attached.
void SWCam(OCTET sw1, OCTET sw2, Lignes& out) {
    out.push_back(M(626) + Hex2(sw1) + " - " + M(627) + Hex2(sw2));
}

// Reads SW1 alone; an SW1 outside the listed values gets the generic wording together with its hex
// value.
void SW1Bancaire(OCTET sw1, Lignes& out) {
    switch (sw1) {
        case 0x67:
            out.push_back(M(111));
            break;
        case 0x6B:
            out.push_back(M(110));
            break;
        case 0x6D:
            out.push_back(M(109));
            break;
        case 0x6E:
            out.push_back(M(108));
            break;
        case 0x90:
            out.push_back(M(113));
            break;
        default:
            out.push_back(M(626) + Hex2(sw1) + " : " + M(112));
            break;
    }
}

// One line per set bit of SW2, as the M4, M9 and D1 masks report them.
void BitsSW2(OCTET sw2, const std::array<int, 8>& messages, Lignes& out) {
    // Bits 4 and 5 are skipped here because they are read as a pair below, so the zeros at indexes
    // 4 and 5 of the message tables are never used.
    for (int b : {0, 1, 2, 3, 6, 7}) {
        if (sw2 & (1 << b)) out.push_back(LigneSW2(sw2, messages[static_cast<std::size_t>(b)]));
    }
    bool b4 = (sw2 & 0x10) != 0;
    bool b5 = (sw2 & 0x20) != 0;
    // A line is added only when exactly one of bits 4 and 5 is set: SW2 = 0x10 reads 106, 0x20
    // reads 107, and 0x30 adds nothing.
    if (b4 != b5) out.push_back(LigneSW2(sw2, b4 ? 106 : 107));
}

void SWBancaire(OCTET sw1, OCTET sw2, Lignes& out) {
    SW1Bancaire(sw1, out);
    // An SW2 of zero gets a single "00" line and no bit lines.
    if (sw2 == 0) {
        out.push_back(M(627) + "00");
        return;
    }
    BitsSW2(sw2, {100, 101, 102, 103, 0, 0, 104, 105}, out);
}

// For M64 only bit 1 of SW2 carries a wording; every other value is shown in hex only.
void SW2M64(OCTET sw2, Lignes& out) {
    std::string s = M(627) + Hex2(sw2);
    if (sw2 & 0x02) s += " : " + M(100);
    out.push_back(s);
}

// D1 maps SW1 to its own wordings; 0x6E and any unlisted SW1 fall to the generic wording 112.
void SWD1(OCTET sw1, OCTET sw2, Lignes& out) {
    int m;
    switch (sw1) {
        case 0x67:
            m = 110;
            break;
        case 0x6B:
            m = 109;
            break;
        case 0x6D:
            m = 108;
            break;
        case 0x90:
            m = 113;
            break;
        default:
            m = 112;
            break;
    }
    out.push_back(M(626) + Hex2(sw1) + " : " + M(m));
    if (sw2 == 0) {
        out.push_back(M(627) + "00");
    } else if ((sw2 & 0x0F) == 0x0F) {
        out.push_back(LigneSW2(sw2, 213));
    } else if ((sw2 & 0x0F) == 0x01) {
        out.push_back(LigneSW2(sw2, 214));
    } else {
        BitsSW2(sw2, {100, 211, 210, 103, 0, 0, 104, 105}, out);
    }
}

// COS32 produces exactly one line, whatever the status word.
void SWCos32(OCTET sw1, OCTET sw2, Lignes& out) {
    int m = 112;
    switch (sw1) {
        case 0x60:
            m = 261;
            break;
        case 0x67:
            m = 240;
            break;
        case 0x6B:
            m = 241;
            break;
        case 0x6D:
            m = 242;
            break;
        case 0x6E:
            m = 243;
            break;
        case 0x91:
            m = 262;
            break;
        case 0x92:
            m = 263;
            break;
        case 0x94:
            m = 264;
            break;
        case 0x98:
            m = 265;
            break;
        default:
            // An unlisted SW1 with bits 7 and 4 both set (0x9X, 0xBX, 0xDX, 0xFX) reads SW2, and
            // only 00 or a single set bit has a wording; any other SW1 keeps 112.
            if ((sw1 & 0x90) == 0x90) {
                switch (sw2) {
                    case 0x00:
                        m = 113;
                        break;
                    case 0x01:
                        m = 100;
                        break;
                    case 0x02:
                        m = 103;
                        break;
                    case 0x04:
                        m = 266;
                        break;
                    case 0x08:
                        m = 267;
                        break;
                    case 0x10:
                        m = 268;
                        break;
                    case 0x40:
                        m = 269;
                        break;
                    case 0x80:
                        m = 270;
                        break;
                    default:
                        m = 112;
                        break;
                }
            }
            break;
    }
    out.push_back(M(m));
}

// ISO 7816-4 meanings of SW2 by class: SW2 from `min` to `max` reads message `msg`, or
// `msg` plus its distance from `min` when each value has its own (`suite`).
struct SensSW2 {
    OCTET sw1, min, max;
    int msg;
    bool suite;
};
// Entries are tried in order and the first match wins; the ranges of one SW1 do not overlap. For
// example, 6A 82 matches the last entry and reads 337 + (0x82 - 0x80) = 339.
constexpr std::array<SensSW2, 9> SENS_SW2_ISO = {{{0x62, 0x81, 0x84, 310, true},
                                                  {0x62, 0x02, 0x80, 309, false},
                                                  {0x63, 0x81, 0x81, 315, false},
                                                  {0x63, 0xC0, 0xFF, 316, false},
                                                  {0x64, 0x01, 0x01, 318, false},
                                                  {0x65, 0x81, 0x81, 319, false},
                                                  {0x68, 0x81, 0x84, 323, true},
                                                  {0x69, 0x81, 0x88, 328, true},
                                                  {0x6A, 0x80, 0x8A, 337, true}}};

// ISO 7816-4 meaning of SW2 within its class; 0 when SW2 has none.
int SensSW2ISO(OCTET sw1, OCTET sw2) {
    // An SW2 of 00 has a wording for the whole class, tested before the table: 317 for SW1 0x64
    // and 308 for any other.
    if (sw2 == 0) return sw1 == 0x64 ? 317 : 308;
    for (const SensSW2& e : SENS_SW2_ISO) {
        if (e.sw1 == sw1 && sw2 >= e.min && sw2 <= e.max) {
            return e.suite ? e.msg + (sw2 - e.min) : e.msg;
        }
    }
    return 0;
}

// Class wording of SW1 from 0x62 to 0x6F.
constexpr std::array<int, 14> CLASSES_SW1_ISO = {307, 314, 307, 314, 320, 321, 322,
                                                 327, 336, 348, 349, 351, 352, 353};
// Index sw1 - 0x62 covers 0x62 to 0x6F, the 14 entries of the table; any other SW1 gives 0.
int ClasseSW1ISO(OCTET sw1) {
    if (sw1 < 0x62 || sw1 > 0x6F) return 0;
    return CLASSES_SW1_ISO[static_cast<std::size_t>(sw1 - 0x62)];
}

void SWISO(OCTET sw1, OCTET sw2, Lignes& out) {
    // With 61 XX, SW2 is a byte count and is also shown in decimal.
    if (sw1 == 0x61) {
        out.push_back(M(400));
        out.push_back(LigneSW2(sw2, 306) + " " + std::to_string(sw2));
        return;
    }
    if (sw1 >= 0x62 && sw1 <= 0x6F) {
        out.push_back(M(626) + Hex2(sw1) + " : " + M(ClasseSW1ISO(sw1)));
        // With 6C XX, SW2 is a length shown in decimal; 6C 00 goes through the table path instead.
        if (sw1 == 0x6C && sw2 != 0) {
            out.push_back(LigneSW2(sw2, 350) + " " + std::to_string(sw2));
            return;
        }
        int sens = SensSW2ISO(sw1, sw2);
        // An SW2 with no listed meaning falls back to the generic wording 305.
        out.push_back(LigneSW2(sw2, sens != 0 ? sens : 305));
        return;
    }
    if (sw1 == 0x90) {
        out.push_back(M(113));
        if (sw2 != 0) out.push_back(LigneSW2(sw2, 305));
        return;
    }
    out.push_back(M(626) + Hex2(sw1) + " : " + M(112));
}

void SWSIM(OCTET sw1, OCTET sw2, Lignes& out) {
    auto generique = [&] {
        out.push_back(M(626) + Hex2(sw1) + ", " + M(627) + Hex2(sw2) + " : " + M(305));
    };
    // The first pair whose value equals SW2 gives the line; when none matches, both bytes are
    // shown with the generic wording.
    auto selon = [&](std::initializer_list<std::pair<int, int>> table) {
        for (auto [valeur, msg] : table) {
            if (sw2 == valeur) {
                out.push_back(M(msg));
                return;
            }
        }
        generique();
    };
    switch (sw1) {
        case 0x90:
            out.push_back(M(113));
            if (sw2 != 0) out.push_back(LigneSW2(sw2, 305));
            break;
        case 0x9F:
            out.push_back(M(838));
            out.push_back(LigneSW2(sw2, 350));
            break;
        case 0x92:
            if (sw2 == 0x40) {
                out.push_back(M(839));
            } else if (sw2 & 0xF0) {
                generique();
            } else {
                out.push_back(M(914) + " " + std::to_string(sw2));
            }
            break;
        case 0x94:
            selon({{0x08, 839}, {0x04, 906}, {0x02, 907}});
            break;
        case 0x98:
            selon({{0x02, 909},
                   {0x04, 841},
                   {0x08, 910},
                   {0x10, 911},
                   {0x34, 842},
                   {0x40, 912},
                   {0x50, 913}});
            break;
        case 0x63:
            if (sw2 == 0xC2) {
                out.push_back(M(917));
            } else if (sw2 == 0xC1) {
                out.push_back(M(918));
            } else if (sw2 == 0xC0) {
                out.push_back(M(919));
            } else {
                out.push_back(M(920) + " " + M(921));
            }
            break;
        case 0x69:
            if (sw2 == 0x83) {
                out.push_back(M(923));
            } else if (sw2 == 0x85) {
                out.push_back(M(924));
            } else {
                out.push_back(M(924) + " " + M(921));
            }
            break;
        case 0x6F:
            out.push_back(sw2 == 0 ? M(843) : M(844) + " " + M(845));
            break;
        case 0x67:
        case 0x6B:
        case 0x6D:
        case 0x6E:
            // These four SW1 values share the ISO class wording; SW2 00 gets 308 and any other SW2
            // gets 305.
            out.push_back(M(ClasseSW1ISO(sw1)));
            out.push_back(sw2 == 0 ? LigneSW2(sw2, 308) : LigneSW2(sw2, 305));
            break;
        default:
            out.push_back(M(626) + Hex2(sw1) + " : " + M(112));
            out.push_back(M(627) + Hex2(sw2));
            break;
    }
}

void LignesSW(TYP_CARTE carte, OCTET sw1, OCTET sw2, Lignes& out) {
    switch (carte) {
        case CAM:
            SWCam(sw1, sw2, out);
            break;
        case M4:
        case B4B0:
        case M9:
            SWBancaire(sw1, sw2, out);
            break;
        case M64:
            SW1Bancaire(sw1, out);
            SW2M64(sw2, out);
            break;
        case D1:
            SWD1(sw1, sw2, out);
            break;
        case COS32:
            SWCos32(sw1, sw2, out);
            break;
        case SIM:
            SWSIM(sw1, sw2, out);
            break;
        default:
            SWISO(sw1, sw2, out);
            break;  // ISO family, and a card not typed yet
    }
}

// ---- Answer to reset ------------------------------------------------------------------------

// The answer to reset of a context, read without ever going past its length.
// Positions count from 1, as in the context's OCTET_MST.
class Atr {
  public:
    // The size is stored once as an int, so positions compare without sign conversions.
    explicit Atr(std::span<const OCTET> o) : o_(o), n_(static_cast<int>(o.size())) {}
    int n() const { return n_; }
    bool Present(int pos) const { return pos >= 1 && pos <= n_; }
    // A position outside 1..n() reads as 0 instead of touching memory; callers that must tell a
    // real zero from a missing byte test Present first.
    OCTET operator[](int pos) const {
        return Present(pos) ? o_[static_cast<std::size_t>(pos - 1)] : 0;
    }
    // Only called with a position from 1 to n() + 1 (an empty run at the end).
    const OCTET* Adresse(int pos) const { return o_.data() + (pos - 1); }
    // "XX", or "--" for a byte the answer does not have.
    std::string Hex(int pos) const { return Present(pos) ? Hex2((*this)[pos]) : "--"; }

  private:
    std::span<const OCTET> o_;
    int n_;
};

// The decoder's view: the card type and what the lines show of the context before, and the
// result being filled.
struct Analyse {
    TYP_CARTE CARTE;
    // Both members are references, so an Analyse must not outlive the AVANT_ATR and the
    // RESULTAT_ATR it was built on.
    const AVANT_ATR& avant;
    RESULTAT_ATR& r;
};

struct Historique {
    int debut = 0;                              // position of H1
    int nombre = 0;                             // historical bytes actually present (at most K)
    int fin() const { return debut + nombre; }  // position after the last one
};

// Builds a caption such as "TA(1) = #11 : " for Tete('A', 1, 0x11).
std::string Tete(char nom, int groupe, OCTET b) {
    return std::string("T") + nom + "(" + std::to_string(groupe) + ") = #" + Hex2(b) + " : ";
}

std::string TexteTA(int groupe, OCTET b, bool t15) {
    if (groupe == 1) {
        return "FI = " + std::string(FI[b >> 4]) + ", fmax = " + std::string(FMAX[b >> 4]) +
               ", Di = " + std::string(DI[b & 0x0F]);
    }
    if (groupe == 2) {
        // TA(2): bit 8 and bit 5 each select one of two wordings, and the low nibble is the
        // protocol number.
        return M((b & 0x80) ? 166 : 165) + ", " + M((b & 0x10) ? 170 : 167) +
               ", Protocole = " + std::to_string(b & 0x0F);
    }
    // TA(i) for i >= 3 is decoded only after a TD byte has announced T=15; otherwise only its
    // caption is shown.
    if (!t15) return {};
    static constexpr std::array<int, 4> ARRET = {172, 173, 239, 284};
    // The top two bits index the four clock-stop wordings, and the low six bits give the class of
    // use.
    return "X = " + M(ARRET[b >> 6]) + ", U = " + std::string(ClassesTension(b & 0x3F));
}

std::string TexteTB(int groupe, OCTET b) {
    if (groupe == 1) {
        // TB(1): PI1 sits in the low five bits, and a zero PI1 gives wording 162 with no Vpp or
        // Ipp; the two bits above PI1 select the current.
        int pi1 = b & 0x1F;
        if (pi1 == 0) return M(162);
        int ii = (b >> 5) & 0x03;
        return "Vpp = " + std::to_string(pi1) + "V, Ipp = " +
               (ii == 0   ? "25mA"
                : ii == 1 ? "50mA"
                          : "RFFU");
    }
    // TB(2) = 0x32 (50) reads "Vpp = 5.0V".
    if (groupe == 2) {
        // PI2 counts tenths of a volt.
        return "Vpp = " + std::to_string(b / 10) + "." + std::to_string(b % 10) + "V";
    }
    return {};
}

std::string TexteTC(int groupe, OCTET b) {
    if (groupe != 1) return {};
    // Only TC(1) is decoded; 0xFF has its own wording and any other value is shown in decimal.
    return "Extra Guard Time = " +
           (b == 0xFF ? std::string("T=0 -> 12 etu, T=1 -> 11 etu") : std::to_string(b));
}

// Interface bytes, TCK and the historical byte count check. Returns the historical bytes.
Historique DecodeInterface(Analyse& a, const Atr& atr, Lignes& out) {
    Historique h;
    RESULTAT_ATR& c = a.r;
    // PT_HISTO and L_HISTO are zeroed first, so the early returns below leave them at zero.
    c.PT_HISTO = 0;
    c.L_HISTO = 0;
    const int n = atr.n();
    // An empty answer adds no lines and yields no historical bytes.
    if (n == 0) return h;
    const OCTET ts = atr[1];
    out.push_back("TS    = #" + Hex2(ts) + " : " + M(ts == 0x3F ? 47 : ts == 0x3B ? 46 : 48));
    if (n == 1) return h;
    const OCTET t0 = atr[2];
    // K, the low nibble of T0, is the number of historical bytes the answer announces.
    const int k = t0 & 0x0F;
    out.push_back("T0    = #" + Hex2(t0) + " : " + Presence(t0, 1) + std::to_string(k) + " " +
                  M(72));
    c.L_HISTO = k;

    // pos is the last byte consumed; each interface byte is read at pos + 1, and TS and T0 take
    // positions 1 and 2.
    int pos = 2;  // last byte read
    int groupe = 1;
    OCTET y = t0;
    bool t15 = false;
    bool autreQueT0 = false;
    int nbTD = 0;
    bool ta1 = false;
    bool coupe = false;
    // Each pass decodes one group: y holds that group's presence bits, taken from T0 for group 1
    // and from the group's TD for the next one.
    while (pos <= n && y != 0 && !coupe) {
        bool td = false;
        OCTET octetTD = 0;
        for (int i = 0; i < 4; ++i) {
            if (!(y & (0x10 << i))) continue;
            // When the answer ends before an announced byte, both loops stop, and PT_HISTO then
            // points just past the last byte.
            if (pos + 1 > n) {
                coupe = true;  // the answer ends before the byte announced
                break;
            }
            const OCTET b = atr[++pos];
            switch (i) {
                case 0:
                    out.push_back(Tete('A', groupe, b) + TexteTA(groupe, b, t15));
                    if (groupe == 1) ta1 = true;
                    break;
                case 1:
                    out.push_back(Tete('B', groupe, b) + TexteTB(groupe, b));
                    break;
                case 2:
                    out.push_back(Tete('C', groupe, b) + TexteTC(groupe, b));
                    break;
                default: {
                    const int t = b & 0x0F;
                    if (t == 15) t15 = true;
                    if (t != 0) autreQueT0 = true;
                    out.push_back(Tete('D', groupe, b) + Presence(b, groupe + 1) +
                                  M(MessageProtocole(t)));
                    td = true;
                    octetTD = b;
                    ++nbTD;
                    break;
                }
            }
        }
        // A group without a TD byte ends the interface bytes.
        if (!td) break;
        ++groupe;
        y = octetTD;
    }
    // The historical bytes start right after the last interface byte. Example: 3B 90 11 00 has
    // TA(1) at position 3 and TD(1) = 00 at position 4, which announces nothing more, so PT_HISTO
    // = 5.
    c.PT_HISTO = pos + 1;

    if (nbTD == 0) out.push_back(M(163));
    if (!ta1) out.push_back(M(164));

    // TCK closes every answer that indicates a protocol other than T=0.
    bool tck = autreQueT0;
    // Example: with n = 10, PT_HISTO = 6 and K = 5, the bytes from 6 to 10 are exactly the
    // historical bytes, which leaves no room for a TCK.
    if (tck && n - c.PT_HISTO + 1 == k) {
        // Exactly the interface and K historical bytes: the card left its TCK out.
        tck = false;
        c.TCK_ABSENT = true;
        out.push_back(M(MSG_TCK_ABSENT));
    } else if (tck) {
        OCTET x = 0;
        // XOR from T0 through the last byte, TCK included, must come out as 0 for the check byte
        // to be correct.
        for (int i = 2; i <= n; ++i) x ^= atr[i];
        out.push_back(M(928) + Hex2(atr[n]) + " : " + M(x == 0 ? 929 : 930));
        // With a TCK, the bytes after the interface should number K + 1; without one (below),
        // exactly K.
        if (n - c.PT_HISTO != k) out.push_back(M(296));
    } else if (k != n - c.PT_HISTO + 1) {
        out.push_back(M(296));
    }

    h.debut = c.PT_HISTO;
    // The TCK is not counted among the available bytes, and nombre is clamped to 0..K. Example: K
    // = 5, n = 8, PT_HISTO = 6, no TCK gives 3 available, so nombre = 3.
    const int disponibles = n - c.PT_HISTO + 1 - (tck ? 1 : 0);
    h.nombre = std::max(0, std::min(k, disponibles));
    return h;
}

// aussiME marks a status word that AppliqueATR also copies into the context's current ME1 and ME2,
// not only into ME1ATR and ME2ATR.
void PoseSWAtr(Analyse& a, OCTET sw1, OCTET sw2, bool aussiME) {
    a.r.ME1ATR = sw1;
    a.r.ME2ATR = sw2;
    a.r.SW_PRESENT = true;
    a.r.ME_AUSSI = aussiME;
}

// M9 first adds a line from the low two bits; then bits 2 to 7 each add either an "active" or an
// "inactive" wording, which makes six lines, or seven for M9.
void LignesMCH(OCTET mch, bool m9, Lignes& out) {
    const std::string tete = "MCH   = #" + Hex2(mch) + " : ";
    if (m9) out.push_back(tete + M(461 + (mch & 0x03)));
    struct Bit {
        int bit, actif, inactif;
    };
    static constexpr std::array<Bit, 6> BITS = {
        {{2, 114, 120}, {3, 115, 121}, {4, 116, 122}, {5, 117, 125}, {6, 124, 123}, {7, 118, 119}}};
    for (const Bit& b : BITS) out.push_back(tete + M((mch & (1 << b.bit)) ? b.actif : b.inactif));
}

struct MasqueM9 {
    OCTET mce;
    std::string_view nom;
    std::uint32_t fin;
};
// Known M9 masks keyed by the MCE byte, each with a display name and an end address; an unknown
// MCE keeps "M9 Inconnue" and 0x10E0.
constexpr std::array<MasqueM9, 8> MASQUES_M9 = {{{0x03, "M9", 0x10E0},
                                                 {0x11, "SCOT10 - SCOT20", 0x41D8},
                                                 {0x21, "SCOT100 - SCOT110", 0x1938},
                                                 {0x22, "M9 Vitale", 0x1900},
                                                 {0x24, "SCOT50 - SCOT60", 0x0A00},
                                                 {0x2C, "M9 Vitale", 0x2188},
                                                 {0x52, "M9 IGEA340", 0x20A0},
                                                 {0xA3, "M9 IGEA440", 0x2120}}};

// M4, B4B0 and M9 bank cards: mask bytes, state byte and the status word of the answer.
void HistoriqueBancaire(Analyse& a, const Atr& atr, const Historique& h, Lignes& out) {
    // H(j) is the j-th historical byte, counting from 1; a position past the answer reads 0
    // through Atr.
    auto H = [&](int j) { return atr[h.debut + j - 1]; };
    const bool m9 = a.CARTE == M9;
    // M9 labels the first historical byte MCE and the second MCF, while the other bank cards label
    // them the other way round; r.MCE still takes byte 1 in both cases.
    if (m9) {
        if (h.nombre >= 1) {
            out.push_back("MCE   = #" + Hex2(H(1)) + " : " + M(159) + " " + a.avant.NomCarteM9 +
                          ", " + M(402) + "= #" + Hex4(a.avant.ADFINM9 & 0xFFFF));
        }
        if (h.nombre >= 2) out.push_back("MCF   = #" + Hex2(H(2)) + " : " + M(218));
        if (h.nombre >= 1) {
            MasqueM9 masque{H(1), "M9 Inconnue", 0x10E0};
            // The loop keeps the last match, and the MCE values in the table are all distinct, so
            // at most one entry applies.
            for (const MasqueM9& m : MASQUES_M9) {
                if (m.mce == H(1)) masque = m;
            }
            a.r.NOM_M9 = std::string(masque.nom);
            a.r.FIN_M9 = masque.fin;
        }
    } else {
        if (h.nombre >= 1) out.push_back("MCF   = #" + Hex2(H(1)) + " : " + M(159));
        if (h.nombre >= 2) out.push_back("MCE   = #" + Hex2(H(2)) + " : " + M(218));
    }
    // NB_MODELE (0 to 3) tells AppliqueATR how many of MCE, MCF and MCH were set.
    a.r.NB_MODELE = std::min(h.nombre, 3);
    if (h.nombre >= 1) a.r.MCE = H(1);
    if (h.nombre >= 2) a.r.MCF = H(2);
    if (h.nombre >= 3) a.r.MCH = H(3);
    if (h.nombre >= 3) LignesMCH(H(3), m9, out);
    // Historical bytes 4 and 5 are the status word, which also becomes the context's current one.
    if (h.nombre >= 5) {
        PoseSWAtr(a, H(4), H(5), true);
        LignesSW(a.CARTE, H(4), H(5), out);
    }
}

// COS32, M64 and D1 cards carry their status word in the two bytes before PT_HISTO.
bool SWAvantHistorique(const Analyse& a, const Atr& atr, OCTET& sw1, OCTET& sw2) {
    // These are the two bytes just before the historical bytes: with PT_HISTO = 8 they are
    // positions 6 and 7. When either one is missing, the function returns false and leaves sw1 and
    // sw2 untouched.
    const int p = a.r.PT_HISTO - 2;
    if (!atr.Present(p) || !atr.Present(p + 1)) return false;
    sw1 = atr[p];
    sw2 = atr[p + 1];
    return true;
}

void HistoriqueCos32(Analyse& a, const Atr& atr, Lignes& out) {
    // The context's previous status word is the default, so the line still shows values when the
    // answer has none; only a status word found in the answer is recorded.
    OCTET sw1 = a.avant.ME1, sw2 = a.avant.ME2;
    const bool sw = SWAvantHistorique(a, atr, sw1, sw2);
    std::string s = M(626) + Hex2(sw1) + " - " + M(627) + Hex2(sw2);
    // Positions 6 to 15 are read at fixed places whatever the interface layout; missing bytes show
    // as "--".
    s += " Comp = #" + atr.Hex(6) + " COS  = #" + atr.Hex(7) + " Vers = #" + atr.Hex(8);
    s += " Emet = #" + atr.Hex(9) + atr.Hex(10) + atr.Hex(11) + atr.Hex(12);
    s += " Rat  = #" + atr.Hex(13) + " Locks= #" + atr.Hex(14);
    out.push_back(s);
    if (atr.Present(15)) {
        const OCTET b = atr[15];
        // Bits 0 to 3 of byte 15 each select one of two wordings.
        out.push_back(M((b & 0x01) ? 17 : 259));
        out.push_back(M((b & 0x02) ? 18 : 260));
        out.push_back(M((b & 0x04) ? 19 : 23));
        out.push_back(M((b & 0x08) ? 20 : 22));
    }
    if (sw) {
        PoseSWAtr(a, sw1, sw2, true);
        LignesSW(COS32, sw1, sw2, out);
    }
}

void HistoriqueM64(Analyse& a, const Atr& atr, Lignes& out) {
    OCTET sw1 = 0, sw2 = 0;
    if (!SWAvantHistorique(a, atr, sw1, sw2)) return;
    PoseSWAtr(a, sw1, sw2, true);
    SW1Bancaire(sw1, out);
    SW2M64(sw2, out);
}

void HistoriqueD1(Analyse& a, const Atr& atr, const Historique& h, Lignes& out) {
    if (h.nombre >= 3) {
        // T3 is the third historical byte; bits 5, 4, 3 and 2 each select one of two wordings.
        const OCTET t3 = atr[h.debut + 2];
        const std::string tete = "T3    = #" + Hex2(t3) + " : ";
        out.push_back(tete + M((t3 & 0x20) ? 202 : 201));
        out.push_back(tete + M((t3 & 0x10) ? 203 : 204));
        out.push_back(tete + M((t3 & 0x08) ? 206 : 205));
        out.push_back(tete + M((t3 & 0x04) ? 208 : 207));
    }
    OCTET sw1 = 0, sw2 = 0;
    if (!SWAvantHistorique(a, atr, sw1, sw2)) return;
    PoseSWAtr(a, sw1, sw2, true);
    LignesSW(D1, sw1, sw2, out);
}

void HistoriqueCam(Analyse& a, const Atr& atr, const Historique& h, Lignes& out) {
    OCTET sw1 = a.avant.ME1, sw2 = a.avant.ME2;
    // The last two historical bytes are the status word: with debut = 5 and nombre = 4, fin() = 9,
    // so positions 7 and 8 are used.
    if (h.nombre >= 2) {
        sw1 = atr[h.fin() - 2];
        sw2 = atr[h.fin() - 1];
        PoseSWAtr(a, sw1, sw2, true);
    }
    // "Syst" lists the whole answer, TS included, and not just the historical bytes.
    out.push_back(M(626) + Hex2(sw1) + " - " + M(627) + Hex2(sw2) + " Syst= #" +
                  HexListe(atr.Adresse(1), static_cast<std::size_t>(atr.n())));
}

// ---- ISO 7816-4 historical bytes ------------------------------------------------------------

void CycleDeVie(OCTET lcs, Lignes& out) {
    // The life cycle byte falls into classes; 0x00, 0x02 and 0x08 to 0x0B all fall to wording 939.
    int m;
    if (lcs == 0x01) {
        m = 933;
    } else if (lcs == 0x03) {
        m = 934;
    } else if (lcs == 0x05 || lcs == 0x07) {
        m = 935;
    } else if (lcs == 0x04 || lcs == 0x06) {
        m = 936;
    } else if (lcs >= 0x0C && lcs <= 0x0F) {
        m = 937;
    } else if (lcs >= 0x10) {
        m = 938;
    } else {
        m = 939;
    }
    out.push_back(M(931) + Hex2(lcs) + " : " + M(m));
}

// Bits 7 to 4 each add a line when set; bits 3 to 1 select the access wording (0x08, 0x00 and 0x04
// have their own, any other value 370), and bit 0 picks between two wordings.
void ServicesCarte(OCTET b, Lignes& out) {
    static constexpr std::array<std::pair<int, int>, 4> BITS = {
        {{0x80, 363}, {0x40, 364}, {0x20, 365}, {0x10, 366}}};
    for (auto [masque, msg] : BITS) {
        if (b & masque) out.push_back("  " + M(msg));
    }
    int acces;
    switch (b & 0x0E) {
        case 0x08:
            acces = 367;
            break;
        case 0x00:
            acces = 368;
            break;
        case 0x04:
            acces = 369;
            break;
        default:
            acces = 370;
            break;
    }
    out.push_back("  " + M(acces) + ", " + M((b & 0x01) ? 371 : 372));
}

// First byte: one line for each set bit, from bit 7 (wording 562) down to bit 0 (wording 569).
void CapacitesCarte(const OCTET* d, int l, Lignes& out) {
    if (l >= 1) {
        for (int bit = 7; bit >= 0; --bit) {
            if (d[0] & (1 << bit)) out.push_back("  " + M(562 + (7 - bit)));
        }
    }
    if (l >= 2) {
        const OCTET b = d[1];
        if (b & 0x80) out.push_back("  " + M(570));
        out.push_back("  " + M(571 + ((b >> 5) & 0x03)));
        // Data unit size: a power of two quartets.
        out.push_back("  " + M(575) + std::to_string(1u << (b & 0x0F)));
        out.push_back("  " + M((b & 0x10) ? 577 : 576));
    }
    if (l >= 3) {
        const OCTET b = d[2];
        if (b & 0x80) out.push_back("  " + M(578));
        if (b & 0x40) out.push_back("  " + M(579));
        // Bits 4 and 3 index the table, whose order maps value 1 to 582 and value 2 to 581.
        static constexpr std::array<int, 4> CANAUX = {580, 582, 581, 583};
        out.push_back("  " + M(CANAUX[(b >> 3) & 0x03]));
        // The channel count is the low three bits plus one: 0x03 shows 4.
        out.push_back("  " + M(584) + std::to_string(1 + (b & 0x07)));
    }
}

void AccesInitial(Analyse& a, const OCTET* d, int l, Lignes& out) {
    // Lengths 3 and 4 only add a wording; the inherited command is left untouched and not marked
    // present.
    if (l == 3 || l == 4) {
        out.push_back("  " + M(585));
        return;
    }
    // The command builds on the one the context holds (or an earlier IAD of this answer).
    if (!a.r.IAD_PRESENT) a.r.IAD = a.avant.IAD;
    a.r.IAD_PRESENT = true;
    TIAD& iad = a.r.IAD;
    // IADValue is filled from index 1, and IADLg counts bytes from there; one byte replaces only
    // index 5 and keeps the rest of the inherited command.
    if (l == 1) {
        iad.IADValue[5] = d[0];
        iad.IADLg = 5;
    } else if (l == 2) {
        if (d[0] & 0x80) {
            iad.IADValue[3] = d[0];
        } else {
            iad.IADValue[2] = 0xB2;
            iad.IADValue[3] = 0x01;
            iad.IADValue[4] = static_cast<OCTET>(d[0] * 8 + 6);
        }
        iad.IADValue[5] = d[1];
        iad.IADLg = 5;
    } else if (l > 4) {
        std::copy(d, d + l, iad.IADValue.begin() + 1);
        iad.IADLg = l;
    }
    out.push_back("  " + M(586) + " " +
                  HexOctets(iad.IADValue.data() + 1, static_cast<std::size_t>(iad.IADLg), " "));
}

void ChampsCalypso(const Analyse& a, const OCTET* d, int l, Lignes& out) {
    // Wordings here come from the card's own message catalogue and not from M.
    const std::int32_t catalogue = a.avant.F_MSGCarte;
    if (l >= 1) {
        out.push_back(LitMessage(catalogue, 25) + CodeCalypso(FICHIER_CALYPSO_COMPOSANT, d[0]));
    }
    if (l >= 2) {
        out.push_back(LitMessage(catalogue, 24) + CodeCalypso(FICHIER_CALYPSO_TYPE_CARTE, d[1]));
    }
    if (l >= 4) {
        out.push_back(LitMessage(catalogue, 23) + CodeCalypso(FICHIER_CALYPSO_FABRICANT, d[3]));
    }
    // The serial number is data bytes 7 to 10 read big-endian, shown in decimal.
    if (l >= 10) {
        std::uint32_t serie = (std::uint32_t{d[6]} << 24) | (std::uint32_t{d[7]} << 16) |
                              (std::uint32_t{d[8]} << 8) | d[9];
        out.push_back(LitMessage(catalogue, 22) + std::to_string(serie));
    }
}

void IdentifiantPreEmission(const Analyse& a, OCTET tag, const OCTET* d, int l, Lignes& out) {
    // A non-IAS card gets one raw line; an IAS card of length 4 splits into two single bytes and a
    // 16-bit value, and any other length is shown raw.
    if (a.CARTE != IAS) {
        out.push_back("PID   = #" + Hex2(tag) + " : " + M(375) +
                      Donnees(d, static_cast<std::size_t>(l)));
        return;
    }
    out.push_back("PID   = #" + Hex2(tag));
    if (l == 4) {
        out.push_back(M(746) + Hex2(d[0]));
        out.push_back(M(747) + Hex2(d[1]));
        out.push_back(M(748) + Hex4(d[2] * 256u + d[3]));
    } else {
        out.push_back(M(749) + Donnees(d, static_cast<std::size_t>(l)));
    }
}

// Compact-TLV objects from position `debut` up to (not including) `fin`; a length running
// past `fin` is cut there.
void ObjetsCompactTLV(Analyse& a, const Atr& atr, int debut, int fin, Lignes& out) {
    // Example: a tag 0x45 at p announces 5 bytes, so the next tag is read at p + 6; when fewer
    // bytes remain before fin, l is cut short, but p still jumps past fin and the loop ends.
    int p = debut;
    while (p < fin) {
        const OCTET tag = atr[p];
        const int annonce = tag & 0x0F;
        // p < fin keeps l at 0 or above.
        const int l = std::min(annonce, fin - p - 1);
        const OCTET* d = atr.Adresse(p + 1);
        const std::size_t nd = static_cast<std::size_t>(l);
        const std::string t = Hex2(tag);
        // The high nibble of the tag selects the object; the low nibble is its announced length.
        switch (tag >> 4) {
            case 0x1:
                out.push_back("CC    = #" + t + " : " + M(360) + Donnees(d, nd));
                break;
            case 0x2:
                out.push_back("CC    = #" + t + " : " + M(361) + Donnees(d, nd));
                break;
            case 0x4:
                out.push_back("IAD   = #" + t + " : " + M(373) + Donnees(d, nd));
                AccesInitial(a, d, l, out);
                break;
            case 0x5:
                out.push_back("CID   = #" + t + " : " + M(374) + Donnees(d, nd));
                if (a.CARTE == CALYPSO) ChampsCalypso(a, d, l, out);
                break;
            case 0x6:
                IdentifiantPreEmission(a, tag, d, l, out);
                break;
            default:
                if (tag == 0x31) {
                    out.push_back(M(362) + Donnees(d, nd));
                    if (l >= 1) ServicesCarte(d[0], out);
                } else if (tag >= 0x71 && tag <= 0x73) {
                    out.push_back("Capab.= #" + t + " : " + M(376) + Donnees(d, nd));
                    CapacitesCarte(d, l, out);
                } else if (tag == 0x81) {
                    out.push_back(M(377) + Donnees(d, nd));
                    if (l >= 1) CycleDeVie(d[0], out);
                } else if (tag == 0x82) {
                    out.push_back(M(846) + Donnees(d, nd));
                    // Tag 0x82 carries only a status word; 0x83 carries a life cycle byte and then
                    // one. Neither is copied into the current ME.
                    if (l >= 2) PoseSWAtr(a, d[0], d[1], false);
                } else if (tag == 0x83) {
                    out.push_back(M(847) + Donnees(d, nd));
                    if (l >= 1) CycleDeVie(d[0], out);
                    if (l >= 3) PoseSWAtr(a, d[1], d[2], false);
                } else {
                    out.push_back("Tag   = #" + t + " : " + M(932) + Donnees(d, nd));
                }
                break;
        }
        p += 1 + annonce;
    }
}

void HistoriqueISO(Analyse& a, const Atr& atr, const Historique& h, Lignes& out) {
    // Without historical bytes nothing is added, not even a status word line.
    if (h.nombre == 0) return;
    const int h1 = h.debut;
    const OCTET categorie = atr[h1];
    // Category 0x00 with at least four bytes ends with a three-byte indicator (life cycle, SW1,
    // SW2). Example: debut = 5, nombre = 6 gives fin() = 11, TLV at 6 and 7, life cycle at 8,
    // status word at 9 and 10.
    if (categorie == 0x00) {
        out.push_back(M(354));
        if (h.nombre >= 4) {
            const int indicateur = h.fin() - 3;
            ObjetsCompactTLV(a, atr, h1 + 1, indicateur, out);
            CycleDeVie(atr[indicateur], out);
            PoseSWAtr(a, atr[indicateur + 1], atr[indicateur + 2], false);
        } else {
            ObjetsCompactTLV(a, atr, h1 + 1, h.fin(), out);
        }
    } else if (categorie == 0x10) {
        out.push_back(M(355));
        // The second byte is a reference shown on its own line, and the TLV objects start at the
        // third byte.
        if (h.nombre >= 2) out.push_back("DDR   = #" + Hex2(atr[h1 + 1]) + " : " + M(356));
        ObjetsCompactTLV(a, atr, h1 + 2, h.fin(), out);
    } else if (categorie == 0x80) {
        out.push_back(M(357));
        ObjetsCompactTLV(a, atr, h1 + 1, h.fin(), out);
    } else if (categorie >= 0x81 && categorie <= 0x8F) {
        out.push_back(M(358));
        ObjetsCompactTLV(a, atr, h1 + 1, h.fin(), out);
    } else {
        // Any other category is dumped raw.
        out.push_back(M(359) + " " +
                      HexOctets(atr.Adresse(h1), static_cast<std::size_t>(h.nombre), " "));
    }
    // One status word line comes after all objects, taken from the last status word that any of
    // them set.
    if (a.r.SW_PRESENT) LignesSW(a.CARTE, a.r.ME1ATR, a.r.ME2ATR, out);
}

}  // namespace

// Reads only its arguments and returns everything in the result; the context changes only when
// AppliqueATR is called. An answer shorter than two bytes skips the historical bytes.
RESULTAT_ATR AnalyseATR(std::span<const OCTET> ATR, TYP_CARTE CARTE, const AVANT_ATR& avant) {
    RESULTAT_ATR r;
    Analyse a{CARTE, avant, r};
    Lignes& LIGNES = r.LIGNES;
    const Atr atr(ATR);
    const Historique h = DecodeInterface(a, atr, LIGNES);
    if (atr.n() >= 2) {
        switch (CARTE) {
            case M4:
            case B4B0:
            case M9:
                HistoriqueBancaire(a, atr, h, LIGNES);
                break;
            case CAM:
                HistoriqueCam(a, atr, h, LIGNES);
                break;
            case COS32:
                HistoriqueCos32(a, atr, LIGNES);
                break;
            case M64:
                HistoriqueM64(a, atr, LIGNES);
                break;
            case D1:
                HistoriqueD1(a, atr, h, LIGNES);
                break;
            case XXX:
                // XXX lists the historical bytes raw, with no decoding.
                LIGNES.push_back(
                    M(297) + " " +
                    HexListe(atr.Adresse(h.debut), static_cast<std::size_t>(h.nombre)));
                break;
            default:
                HistoriqueISO(a, atr, h, LIGNES);
                break;
        }
    }
    return r;
}

// Copies the analysis into the context. The current ME1 and ME2 change only for a status word
// marked ME_AUSSI, and the model bytes only as far as NB_MODELE goes.
void AppliqueATR(CONTEXTE_CARTE& c, const RESULTAT_ATR& r) {
    c.PT_HISTO = r.PT_HISTO;
    c.L_HISTO = r.L_HISTO;
    c.ME1etME2AtrPresent = r.SW_PRESENT;
    if (r.SW_PRESENT) {
        c.ME1ATR = r.ME1ATR;
        c.ME2ATR = r.ME2ATR;
    }
    if (r.ME_AUSSI) {
        c.ME1 = r.ME1ATR;
        c.ME2 = r.ME2ATR;
    }
    if (r.IAD_PRESENT) c.IAD = r.IAD;
    if (r.NB_MODELE >= 1) {
        // An existing M9 end address is kept; the mask's default fills it only while it is zero.
        if (PCONTEXTE_M9 m9 = c.CARTE == M9 ? c.PT_M9() : nullptr) {
            m9->MCE = r.MCE;
            if (r.NB_MODELE >= 2) m9->MCF = r.MCF;
            if (r.NB_MODELE >= 3) m9->MCH = r.MCH;
            m9->NomCarte = r.NOM_M9;
            if (m9->ADFINM9 == 0) m9->ADFINM9 = r.FIN_M9;
        }
        // B4B0 cards keep their model bytes too: the map and the analysis need them.
        PCONTEXTE_M4 m4 = (c.CARTE == M4 || c.CARTE == B4B0) ? c.PT_M4() : nullptr;
        if (m4 != nullptr) {
            m4->MCE = r.MCE;
            if (r.NB_MODELE >= 2) m4->MCF = r.MCF;
            if (r.NB_MODELE >= 3) m4->MCH = r.MCH;
        }
    }
}

// Collects the context's prior state into AVANT_ATR, analyses the stored answer, applies the
// result, and then appends the issuer lines after the decoded ones.
void DecodeATR(int CTX, std::vector<std::string>& LIGNES) {
    LIGNES.clear();
    PCONTEXTE_CARTE c = Contexte(CTX);
    if (c == nullptr) return;
    AVANT_ATR avant;
    avant.ME1 = c->ME1;
    avant.ME2 = c->ME2;
    if (PCONTEXTE_M9 m9 = c->PT_M9()) {
        avant.NomCarteM9 = m9->NomCarte;
        avant.ADFINM9 = m9->ADFINM9;
    }
    avant.F_MSGCarte = c->F_MSGCarte;
    avant.IAD = c->IAD;
    // OCTET_MST[0] holds the length and the answer starts at index 1; the min keeps a length byte
    // larger than the array within it.
    const std::size_t n = std::min<std::size_t>(c->OCTET_MST[0], c->OCTET_MST.size() - 1);
    RESULTAT_ATR r =
        AnalyseATR(std::span<const OCTET>(c->OCTET_MST.data() + 1, n), c->CARTE, avant);
    AppliqueATR(*c, r);
    LIGNES = std::move(r.LIGNES);
    LIGNES.insert(LIGNES.end(), c->Emetteur.begin(), c->Emetteur.end());
}

void DecodeSW(int CTX, OCTET SW1, OCTET SW2, std::vector<std::string>& LIGNES) {
    PCONTEXTE_CARTE c = Contexte(CTX);
    // Appends to LIGNES without clearing it; with no context, the card type XXX leads to the ISO
    // reading.
    LignesSW(c != nullptr ? c->CARTE : XXX, SW1, SW2, LIGNES);
}
