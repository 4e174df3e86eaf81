// SPDX-License-Identifier: GPL-3.0-or-later
#include "exploration/sim.h"

#include <algorithm>
#include <cctype>

#include "exploration/rendu.h"

namespace {

// This is the value of header byte 6 for an elementary file, which DecodeEnteteSIM shows as
// "Elementary File". The EF-only accessors below refuse any other value, and EtatCodeSIM refuses
// this one.
constexpr int EF = 4;

// The source's name is used when its lookup succeeds. If the lookup fails and leaves the name
// empty, the name becomes four hex digits and catalogue text 905. For example, 0x6F07 with no
// source gives "6F07 - " followed by text 905. A name that a failed lookup has written is kept.
std::string NomSIM(const OPTIONS_DECODAGE& O, MOT16 fid) {
    std::string nom;
    if (O.SOURCES && O.SOURCES->NomFichierSIM && O.SOURCES->NomFichierSIM(fid, nom)) return nom;
    if (nom.empty()) nom = HexN(fid, 4) + " - " + O.M(905);
    return nom;
}

// The argument is a 4-bit access condition nibble. Values 0–3 and 15 each have their own text, and
// 4–14 share one.
std::string NomCondition(const OPTIONS_DECODAGE& O, int c) {
    switch (c) {
        case 0:
            return O.M(892);
        case 1:
            return O.M(893);
        case 2:
            return O.M(894);
        case 3:
            return O.M(895);
        case 15:
            return O.M(897);
        default:
            return O.M(896);
    }
}

std::string PaysGSM(const OPTIONS_DECODAGE& O, MOT16 mcc) {
    return O.SOURCES && O.SOURCES->PaysGSM ? O.SOURCES->PaysGSM(mcc) : std::string();
}

std::string OperateurGSM(const OPTIONS_DECODAGE& O, MOT16 mcc, MOT16 mnc) {
    return O.SOURCES && O.SOURCES->OperateurGSM ? O.SOURCES->OperateurGSM(mcc, mnc) : std::string();
}

std::string OuInconnu(const std::string& s) {
    return s.empty() ? "???" : s;
}

// Decimal digits become a number with no checks. Callers pass only digits 0–9: IMSI digits stop at
// the first nibble above 9, and DecodePLMN tests for decimal first. For example, "208" gives 208.
MOT16 Nombre(const std::string& chiffres) {
    unsigned v = 0;
    for (char c : chiffres) v = v * 10 + static_cast<unsigned>(c - '0');
    return static_cast<MOT16>(v);
}

// Characters of the alpha identifier alphabet that differ from their byte's code.
char32_t CaractereAlpha(OCTET b) {
    // The 32-entry table is indexed by byte values below 0x20. The switch remaps 0x7B–0x7F, and
    // every other byte keeps its own code point.
    static constexpr char32_t BAS[32] = {0x40, 0xA3, 0x24, 0xA5, 0xE8, 0xE9, 0xF9, 0x69,
                                         0x6F, 0xE7, 0x0A, 0xD8, 0xF8, 0x0D, 0xC5, 0xE5,
                                         0x2A, 0x5F, 0x2A, 0x2A, 0x14, 0x2A, 0x2A, 0x2A,
                                         0x2A, 0x2A, 0x2A, 0x31, 0xC6, 0xE6, 0xDF, 0xC9};
    if (b < 0x20) return BAS[b];
    switch (b) {
        case 0x7B:
            return 0xE4;
        case 0x7C:
            return 0xF6;
        case 0x7D:
            return 0xF1;
        case 0x7E:
            return 0xFC;
        case 0x7F:
            return 0xE0;
        default:
            return b;
    }
}

// Encodes code points below 0x10000 in one to three UTF-8 bytes. For example, 0x100 gives C4 80.
// CaractereAlpha's results stay below 0x100, so they take at most two bytes.
void AjouteUtf8(std::string& s, char32_t c) {
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void DecodeIMSI(const OPTIONS_DECODAGE& O, Octets e, LignesDecodage& L) {
    // e[0] counts the data bytes that follow; it must be non-zero and below the size, and at most
    // 9 bytes are accepted. The high nibble of byte 1 is the first digit. Bytes 2 to e[0] then
    // give their low nibble before their high one, and the digits stop at the first nibble above
    // 9. For example, 08 29 80 01 … gives "20810…".
    if (e.empty() || e.size() > 9 || e[0] == 0 || e[0] >= e.size()) {
        L.push_back(O.M(946));
        return;
    }
    std::string d;
    if ((e[1] >> 4) < 0xA) d += static_cast<char>('0' + (e[1] >> 4));
    bool fin = false;
    for (std::size_t i = 2; i <= e[0] && !fin; ++i) {
        for (int q : {e[i] & 0x0F, e[i] >> 4}) {
            if (q > 9) {
                fin = true;
                break;
            }
            d += static_cast<char>('0' + q);
        }
    }
    if (d.empty()) {
        L.push_back(O.M(946));
        return;
    }
    L.push_back(O.M(945) + d);
    // The lookups need more than 6 digits. The first three digits give the country. The operator
    // is tried with a 2-digit network code, then with a 3-digit one if the first lookup is empty.
    if (d.size() > 6) {
        const MOT16 mcc = Nombre(d.substr(0, 3));
        L.push_back(O.M(1010) + OuInconnu(PaysGSM(O, mcc)));
        std::string op = OperateurGSM(O, mcc, Nombre(d.substr(3, 2)));
        if (op.empty()) op = OperateurGSM(O, mcc, Nombre(d.substr(3, 3)));
        L.push_back(O.M(1011) + OuInconnu(op));
    }
}

void DecodeNumero(const OPTIONS_DECODAGE& O, Octets e, MOT16 fid, LignesDecodage& L) {
    // The last 14 bytes are fixed fields and anything before them is the alpha identifier. A
    // record shorter than 14 bytes, or one whose first fixed byte is 12 or more, is refused. For a
    // 28-byte record, bytes 0–13 are the alpha identifier and x is 14: x is the length byte, x+1
    // the TON/NPI, x+2 to x+11 ten BCD bytes, and x+12 and x+13 are shown in hex.
    if (e.size() < 14 || e[e.size() - 14] >= 12) {
        L.push_back(O.M(947));
        return;
    }
    const std::size_t x = e.size() - 14;
    L.push_back(O.M(949) + AlphaSIM(e.first(x)));
    L.push_back(O.M(950) + std::to_string(e[x]));
    const OCTET ton = e[x + 1];
    L.push_back(O.M(951) + TonNpiSIM(ton));
    L.push_back(O.M(952) + NumeroBCDSIM(e.subspan(x + 2, 10)));
    L.push_back(O.M(953) + Hex2(e[x + 12]));
    // The label of the last byte depends on the file: 6F3B has one text, 6F49 and 6F4D share
    // another, and the remaining files use a third.
    const std::int32_t m = (fid == 0x6F3B) ? 955 : (fid == 0x6F49 || fid == 0x6F4D) ? 948 : 954;
    L.push_back(O.M(m) + Hex2(e[x + 13]));
}

void DecodePLMN(const OPTIONS_DECODAGE& O, Octets e, LignesDecodage& L) {
    int n = 0;
    // Entries are 3 bytes long. A trailing lone byte is ignored, and a trailing 2-byte entry is
    // shown with the incomplete-data note. For example, 02 F8 10 gives country "208" and network
    // "01". Nibbles are printed with HexN, so a non-decimal digit appears as a letter and turns
    // off the name lookup.
    for (std::size_t i = 0; i + 1 < e.size(); i += 3) {
        std::string pays, reseau;
        // Country digits 1-3 in the first byte and the low nibble of the second; the network's
        // third digit, when there is one, in the second byte's high nibble.
        for (int q : {e[i] & 0x0F, e[i] >> 4, e[i + 1] & 0x0F}) {
            if (q != 0xF) pays += HexN(static_cast<std::uint32_t>(q), 1);
        }
        const bool complet = i + 2 < e.size();
        if (complet) {
            for (int q : {e[i + 2] & 0x0F, e[i + 2] >> 4, e[i + 1] >> 4}) {
                if (q != 0xF) reseau += HexN(static_cast<std::uint32_t>(q), 1);
            }
        }
        // An entry whose country nibbles are all F is skipped without taking a number. Entry
        // numbers are right-aligned to four characters, for example "   1) ".
        if (pays.empty()) continue;
        std::string num = std::to_string(++n);
        if (num.size() < 4) num.insert(0, 4 - num.size(), ' ');
        const bool decimal =
            std::all_of(pays.begin(), pays.end(), [](char c) { return c >= '0' && c <= '9'; });
        const MOT16 mcc = decimal ? Nombre(pays) : 0;
        L.push_back(num + ") " + O.M(1010) + pays + " (" +
                    OuInconnu(decimal ? PaysGSM(O, mcc) : std::string()) + ")");
        if (reseau.empty()) {
            L.push_back("    " + O.M(1011) + "(" + "???" + ")");
        } else {
            const bool dec = std::all_of(reseau.begin(), reseau.end(),
                                         [](char c) { return c >= '0' && c <= '9'; });
            L.push_back(
                "    " + O.M(1011) + reseau + " (" +
                OuInconnu(decimal && dec ? OperateurGSM(O, mcc, Nombre(reseau)) : std::string()) +
                ")");
        }
        if (!complet) L.push_back("    " + O.M(MSG_DONNEES_INCOMPLETES));
    }
}

void DecodeExtension(const OPTIONS_DECODAGE& O, Octets e, LignesDecodage& L) {
    // Exactly 13 bytes are required. Byte 0 = 0 has its own text, 1 and 2 are decoded, and any
    // other value is refused.
    if (e.size() != 13) {
        L.push_back(O.M(1040));
        return;
    }
    if (e[0] == 0) {
        L.push_back(O.M(1041));
        return;
    }
    if (e[0] != 1 && e[0] != 2) {
        L.push_back(O.M(1040));
        return;
    }
    // Byte 12 is printed as a number unless it is FF, which has its own text.
    auto suivant = [&] {
        L.push_back(e[12] == 0xFF ? O.M(1054) : O.M(1053) + std::to_string(e[12]));
    };
    if (e[0] == 1) {
        L.push_back(O.M(1043));
        suivant();
        L.push_back(O.M(1052) + HexOctets(e.first(12)));
        return;
    }
    L.push_back(O.M(1042));
    L.push_back(O.M(1044) + Hex2(e[1]));
    L.push_back(O.M(1045) + std::to_string(e[2]));
    // A text is added when bits 7 and 0–2 of byte 3 do not read 1 and 000. Bits 4–6 then choose
    // among three texts (000, 010, anything else), and bit 3 chooses between two.
    if ((e[3] & 0x87) != 0x80) L.push_back(O.M(1051));
    const int t = e[3] & 0x70;
    L.push_back(O.M(t == 0 ? 1046 : t == 0x20 ? 1047 : 1048));
    L.push_back(O.M((e[3] & 0x08) ? 1050 : 1049));
    suivant();
    L.push_back(O.M(1052) + HexOctets(e.subspan(4, 8)));
}

// The codes are upper-cased before the ISO 639 lookup. The result is empty when the sources have
// no such lookup.
std::string CodesLangue(const OPTIONS_DECODAGE& O, const std::string& codes) {
    std::string m;
    for (char c : codes) m += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return O.SOURCES && O.SOURCES->LangueISO639 ? O.SOURCES->LangueISO639(m) : std::string();
}

}  // namespace

// These header accessors return false on a short header or the wrong file type and leave their
// output untouched. The type is byte 6.
bool TypeFichierSIM(Octets H, int& TYPE) {
    if (H.size() < 7) return false;
    TYPE = H[6];
    return true;
}

// The file identifier is bytes 4–5, most significant byte first.
bool IdentFichierSIM(Octets H, MOT16& FID) {
    if (H.size() < 7) return false;
    FID = static_cast<MOT16>(H[4] * 256 + H[5]);
    return true;
}

bool StructureEFSIM(Octets H, int& STRUCTURE) {
    if (H.size() < 14 || H[6] != EF) return false;
    STRUCTURE = H[13];
    return true;
}

// The read condition is the high nibble of byte 8, the same nibble DecodeEnteteSIM labels "SEEK,
// READ".
bool AccesLectureSIM(Octets H, int& CONDITION) {
    if (H.size() < 9 || H[6] != EF) return false;
    CONDITION = H[8] >> 4;
    return true;
}

// A clear bit 0 in byte 11 means invalidated; the same bit picks DecodeEnteteSIM's text.
bool InvalideSIM(Octets H, bool& INVALIDE) {
    if (H.size() < 12 || H[6] != EF) return false;
    INVALIDE = (H[11] & 0x01) == 0;
    return true;
}

// Structure 0 counts as one unit of length 0. For structures 1 and 3, the count is the file size
// (bytes 2–3) divided by the record length (byte 14), using integer division. For example, size
// 176 and length 28 give 6 records, and the last 8 bytes are not counted. A zero length or any
// other structure gives false.
bool EnregistrementsSIM(Octets H, int& LONGUEUR, int& NOMBRE) {
    int s = 0;
    if (!StructureEFSIM(H, s)) return false;
    if (s == 0) {
        LONGUEUR = 0;
        NOMBRE = 1;
        return true;
    }
    if ((s != 1 && s != 3) || H.size() < 15 || H[14] == 0) return false;
    LONGUEUR = H[14];
    NOMBRE = (H[2] * 256 + H[3]) / H[14];
    return true;
}

bool EtatCodeSIM(Octets H, int N, OCTET& ETAT) {
    // N from 0 to 3 picks bytes 18–21 of a DF or MF header, the four status bytes that
    // DecodeEnteteSIM titles.
    if (N < 0 || N > 3 || H.size() < 22 || H[6] == EF) return false;
    ETAT = H[18 + N];
    return true;
}

bool CodeSecretSIM(const std::string& TEXTE, std::array<OCTET, 8>& BLOC) {
    // Surrounding whitespace is trimmed, and input that is all blank gives false. The block is
    // filled with FF before any check, so it may be changed even when false is returned.
    const auto debut = TEXTE.find_first_not_of(" \t\r\n");
    if (debut == std::string::npos) return false;
    const std::string t = TEXTE.substr(debut, TEXTE.find_last_not_of(" \t\r\n") - debut + 1);
    BLOC.fill(0xFF);
    // "#" followed by 2 to 16 hex digits, an even count, gives bytes. For example, "#1234" gives
    // 12 34 FF FF FF FF FF FF. Any other text of up to 8 characters is copied byte by byte, so
    // "1234" gives 31 32 33 34 FF FF FF FF.
    if (t[0] == '#') {
        const std::string h = t.substr(1);
        if (h.size() < 2 || h.size() > 16 || h.size() % 2 != 0 ||
            !std::all_of(h.begin(), h.end(),
                         [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
            return false;
        }
        for (std::size_t i = 0; i < h.size(); i += 2) {
            BLOC[i / 2] = static_cast<OCTET>(std::stoi(h.substr(i, 2), nullptr, 16));
        }
        return true;
    }
    if (t.size() > 8) return false;
    std::copy(t.begin(), t.end(), BLOC.begin());
    return true;
}

std::string TonNpiSIM(OCTET TON) {
    // FF gives "". Otherwise bits 4–6 and the low nibble are printed as hex digits and bit 7 is
    // dropped. For example, 0x91 gives "1/1".
    return TON == 0xFF ? std::string() : HexN((TON >> 4) & 7, 1) + "/" + HexN(TON & 0xF, 1);
}

// The low nibble comes before the high one. A becomes '*', B becomes '#', C to E become a space,
// and F is dropped wherever it occurs. For example, 21 43 F5 gives "12345".
std::string NumeroBCDSIM(Octets BCD) {
    std::string numero;
    for (OCTET b : BCD) {
        for (int q : {b & 0x0F, b >> 4}) {
            if (q <= 9)
                numero += static_cast<char>('0' + q);
            else if (q == 0xA)
                numero += '*';
            else if (q == 0xB)
                numero += '#';
            else if (q < 0xF)
                numero += ' ';
        }
    }
    return numero;
}

std::string AlphaSIM(Octets A) {
    std::string s;
    for (OCTET b : A) {
        // FF bytes are skipped here, while DecodeEFSIM's 6F58 case turns them into spaces.
        if (b != 0xFF) AjouteUtf8(s, CaractereAlpha(b));
    }
    return s;
}

void DecodeEnteteSIM(const OPTIONS_DECODAGE& O, Octets H, LignesDecodage& L) {
    const std::size_t n = H.size();
    // The first line shows bytes 0–1. Size is bytes 2–3, the identifier bytes 4–5 and the type
    // byte 6. A header under 7 bytes gets only a short notice.
    L.push_back(O.M(875) + (n > 0 ? Hex2(H[0]) : "") + " " + (n > 1 ? Hex2(H[1]) : ""));
    if (n < 7) {
        L.push_back(O.M(904));
        return;
    }
    const MOT16 fid = static_cast<MOT16>(H[4] * 256 + H[5]);
    const unsigned taille = H[2] * 256u + H[3];
    if (H[6] == EF) {
        // A short EF header gets a warning but is still decoded. Each later field is printed only
        // when its byte exists, that is when n is above its index.
        if (n < 14) L.push_back(O.M(849));
        L.push_back(O.M(884) + std::to_string(taille));
        L.push_back(O.M(851) + NomSIM(O, fid));
        L.push_back(O.M(874) + "Elementary File");
        if (n > 13) {
            switch (H[13]) {
                case 0:
                    L.push_back(O.M(885));
                    break;
                case 1:
                    L.push_back(O.M(886));
                    break;
                case 3:
                    // Structure 3 adds a second text chosen by bit 2 of byte 10.
                    L.push_back(O.M(887) + ", " + O.M((H[10] & 0x04) ? 889 : 890));
                    break;
                default:
                    L.push_back(O.M(888));
                    break;
            }
        }
        if (n > 10) {
            // These are printed only when byte 10 exists. Byte 8 holds UPDATE (low nibble) and
            // READ (high), byte 9 holds INCREASE (high), and byte 10 holds INVALIDATE (low) and
            // REHABILITATE (high).
            L.push_back("  UPDATE       : " + NomCondition(O, H[8] & 0xF));
            L.push_back("  SEEK, READ   : " + NomCondition(O, H[8] >> 4));
            L.push_back("  INCREASE     : " + NomCondition(O, H[9] >> 4));
            L.push_back("  INVALIDATE   : " + NomCondition(O, H[10] & 0xF));
            L.push_back("  REHABILITATE : " + NomCondition(O, H[10] >> 4));
        }
        if (n > 11) {
            L.push_back(O.M(898) + Hex2(H[11]));
            L.push_back(O.M((H[11] & 0x01) ? 900 : 899));
            L.push_back(O.M((H[11] & 0x04) ? 902 : 901));
        }
        if (n > 12) L.push_back(O.M(903) + std::to_string(H[12]));
        if (n > 14) L.push_back(O.M(891) + std::to_string(H[14]));
        if (n > 15) L.push_back(O.M(875) + HexOctets(H.subspan(15)));
        return;
    }
    // DF and MF headers get the warning below 22 bytes, the length that holds all four status
    // bytes.
    if (n < 22) L.push_back(O.M(849));
    L.push_back(O.M(850) + std::to_string(taille));
    // 3F00 gets the same fixed caption as the tree root rather than a lookup.
    L.push_back(O.M(851) + (fid == 0x3F00 ? std::string("3F00 - Master File") : NomSIM(O, fid)));
    std::string type;
    switch (H[6]) {
        case 0:
            type = "RFFU";
            break;
        case 1:
            type = "Master File";
            break;
        case 2:
            type = "Dedicated File";
            break;
        default:
            type = O.M(465);
            break;
    }
    L.push_back(O.M(874) + type);
    if (n > 11) L.push_back(O.M(875) + HexEspaces(H.subspan(7, 5)));
    if (n > 13) {
        const OCTET c = H[13];
        L.push_back(O.M(853) + std::to_string(H[12]));
        L.push_back(O.M(854) + Hex2(c));
        L.push_back(O.M((c & 0x80) ? 855 : 856));
        switch (c & 0x70) {
            case 0x00:
                L.push_back(O.M(857));
                break;
            case 0x10:
                L.push_back(O.M(858));
                break;
            case 0x30:
                L.push_back(O.M(859));
                break;
            case 0x70:
                L.push_back(O.M(860));
                break;
            default:
                L.push_back(O.M(861));
                break;
        }
        // Of the eight values that bits 0, 2 and 3 can form, 0, 4, 5, 8 and 9 have their own
        // texts, 12 and 13 share one, and 1 keeps the default 862.
        const int f = c & 0x0D;
        std::int32_t m = 862;
        if (f == 0x00)
            m = 865;
        else if (f == 0x04)
            m = 866;
        else if (f == 0x05)
            m = 863;
        else if (f == 0x08)
            m = 867;
        else if (f == 0x09)
            m = 864;
        else if (f > 9)
            m = 868;
        L.push_back(O.M(m));
        L.push_back(O.M((c & 0x02) ? 869 : 870));
    }
    if (n > 14) L.push_back(O.M(871) + std::to_string(H[14]));
    if (n > 15) L.push_back(O.M(872) + std::to_string(H[15]));
    if (n > 16) L.push_back(O.M(873) + std::to_string(H[16]));
    if (n > 17) L.push_back(O.M(875) + Hex2(H[17]));
    static constexpr std::int32_t TITRES[4] = {876, 881, 880, 882};
    // Each status byte gives a titled hex line, its low nibble as a count and a text chosen by bit
    // 7. The loop stops at the first missing byte.
    for (int k = 0; k < 4; ++k) {
        if (n <= static_cast<std::size_t>(18 + k)) break;
        const OCTET b = H[18 + k];
        L.push_back(O.M(TITRES[k]) + Hex2(b));
        L.push_back(O.M(877) + std::to_string(b & 0x0F));
        L.push_back(O.M((b & 0x80) ? 879 : 878));
    }
    if (n > 22) L.push_back(O.M(875) + Hex2(H[22]));
    if (n > 23) L.push_back(O.M(883) + HexOctets(H.subspan(23)));
}

// The decoding is chosen by the file identifier alone, and unknown identifiers are dumped. The
// record's length is checked case by case.
void DecodeEFSIM(const OPTIONS_DECODAGE& O, Octets e, MOT16 FID, LignesDecodage& L) {
    const std::size_t n = e.size();
    switch (FID) {
        case 0x2F05: {
            std::string codes;
            for (OCTET b : e) {
                // FF padding is skipped and non-printing bytes become '?'. The whole string,
                // however many codes it holds, goes to one language lookup.
                if (b != 0xFF) codes += (b >= 0x20 && b <= 0x7E) ? static_cast<char>(b) : '?';
            }
            if (codes.empty())
                L.push_back(O.M(604) + O.M(944));
            else
                L.push_back(O.M(604) + codes + " (" + CodesLangue(O, codes) + ")");
            break;
        }
        case 0x6F05: {
            static constexpr const char* BAS[15] = {"de", "en", "it", "fr", "es", "nl", "sw", "da",
                                                    "pt", "fi", "nb", "el", "tk", "hu", "pl"};
            static constexpr const char* HAUT[5] = {"cs", "he", "ar", "ru", "is"};
            for (std::size_t k = 0; k < n; ++k) {
                const OCTET b = e[k];
                // Each byte is a language number. Bytes 0–0x0E and 0x20–0x24 index two-letter
                // codes that are looked up by ISO 639. Any other byte, FF included, is reported in
                // hex. Lines are numbered from 1 by position.
                const char* code = b <= 0x0E                  ? BAS[b]
                                   : (b >= 0x20 && b <= 0x24) ? HAUT[b - 0x20]
                                                              : nullptr;
                if (code)
                    L.push_back(O.M(956) + " " + std::to_string(k + 1) + " = " +
                                CodesLangue(O, code));
                else
                    L.push_back(O.M(957) + Hex2(b));
            }
            break;
        }
        case 0x6F07:
            DecodeIMSI(O, e, L);
            break;
        case 0x6F20:
            // Exactly 9 bytes are required. Byte 8 = 7 has its own text; otherwise the first 8
            // bytes are shown in hex and byte 8 as a number.
            if (n != 9) {
                L.push_back(O.M(1031));
            } else if (e[8] == 7) {
                L.push_back(O.M(1032));
            } else {
                L.push_back(O.M(1029) + HexOctets(e.first(8)));
                L.push_back(O.M(1030) + std::to_string(e[8]));
            }
            break;
        case 0x6F31:
            if (n != 1)
                L.push_back(O.M(1033));
            else if (e[0] == 0)
                L.push_back(O.M(1034));
            else
                L.push_back(O.M(1035) + std::to_string(e[0]) + "mn");
            break;
        case 0x6F38:
            // Each byte holds four 2-bit states, lowest bits first, for services 959 + 4*i + f,
            // and services past 1004 share text 1009. For example, byte 0 = 0x03 gives service 959
            // state text 1005 and services 960–962 state text 1008.
            for (std::size_t i = 0; i < n; ++i) {
                for (int f = 0; f < 4; ++f) {
                    static constexpr std::int32_t ETATS[4] = {1008, 1007, 1006, 1005};
                    const std::int32_t service = 959 + static_cast<std::int32_t>(4 * i) + f;
                    L.push_back(O.M(ETATS[(e[i] >> (2 * f)) & 3]) +
                                O.M(service > 1004 ? 1009 : service));
                }
            }
            break;
        case 0x6F37:
        case 0x6F39:
            // Accumulated call meters are 24-bit numbers, most significant byte first.
            if (n == 3)
                L.push_back(O.M(FID == 0x6F37 ? 1060 : 1061) +
                            std::to_string((e[0] << 16) | (e[1] << 8) | e[2]));
            else
                L.push_back(O.M(1059));
            break;
        case 0x6F3A:
        case 0x6F3B:
        case 0x6F40:
        case 0x6F44:
        case 0x6F49:
        case 0x6F4D:
            DecodeNumero(O, e, FID, L);
            break;
        case 0x6F45: {
            bool un = false;
            // Identifiers are big-endian byte pairs, and FFFF marks an empty slot. An odd length
            // is reported, and so is a list with no identifier.
            for (std::size_t i = 0; i + 1 < n; i += 2) {
                const MOT16 id = static_cast<MOT16>(e[i] * 256 + e[i + 1]);
                if (id == 0xFFFF) continue;
                un = true;
                std::string nom =
                    O.SOURCES && O.SOURCES->NomCBMI ? O.SOURCES->NomCBMI(id) : std::string();
                L.push_back(O.M(1037) + HexN(id, 4) + " " + (nom.empty() ? O.M(1038) : nom));
            }
            if (n % 2 != 0) L.push_back(O.M(1036));
            if (!un) L.push_back(O.M(1039));
            break;
        }
        case 0x6F4A:
        case 0x6F4B:
        case 0x6F4C:
            DecodeExtension(O, e, L);
            break;
        case 0x6F58:
            if (n > 1) {
                std::string alpha;
                // Every byte but the last is alpha text, with FF shown as a space. The last byte
                // is shown in hex, or gets its own text when it is FF. One byte or fewer gets text
                // 1055.
                for (std::size_t i = 0; i + 1 < n; ++i) {
                    if (e[i] == 0xFF)
                        alpha += ' ';
                    else
                        AjouteUtf8(alpha, CaractereAlpha(e[i]));
                }
                L.push_back(O.M(1056) + alpha);
                L.push_back(e[n - 1] == 0xFF ? O.M(1058) : O.M(1057) + Hex2(e[n - 1]));
            } else {
                L.push_back(O.M(1055));
            }
            break;
        case 0x6F7B:
        case 0x6F30:
            DecodePLMN(O, e, L);
            break;
        case 0x6FAD:
            // Byte 0 selects one of six mode texts, or is shown in hex. Bytes 1–2 are shown as
            // four hex digits. Byte 3 is shown only when there are exactly 4 bytes.
            if (n < 3) {
                L.push_back(O.M(1024));
                break;
            }
            switch (e[0]) {
                case 0x00:
                    L.push_back(O.M(1014) + O.M(1015));
                    break;
                case 0x80:
                    L.push_back(O.M(1014) + O.M(1016));
                    break;
                case 0x01:
                    L.push_back(O.M(1014) + O.M(1017));
                    break;
                case 0x81:
                    L.push_back(O.M(1014) + O.M(1018));
                    break;
                case 0x02:
                    L.push_back(O.M(1014) + O.M(1019));
                    break;
                case 0x04:
                    L.push_back(O.M(1014) + O.M(1020));
                    break;
                default:
                    L.push_back(O.M(1014) + O.M(1021) + Hex2(e[0]));
                    break;
            }
            L.push_back(O.M(1022) + Hex2(e[1]) + Hex2(e[2]));
            if (n == 4) L.push_back(O.M(1023) + std::to_string(e[3]));
            break;
        case 0x6FAE:
            // A single byte of 0–2 selects text 1025 to 1027; anything else gets text 1028.
            if (n == 1 && e[0] <= 2)
                L.push_back(O.M(1025 + e[0]));
            else
                L.push_back(O.M(1028));
            break;
        default:
            Dump(nullptr, e, L, true);
            break;
    }
}
