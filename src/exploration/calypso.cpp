// SPDX-License-Identifier: GPL-3.0-or-later
#include "exploration/calypso.h"

#include <chrono>

#include "exploration/rendu.h"
#include "exploration/tlv.h"

// Bits are numbered from 1 and read most significant bit first. For example, in the byte B4 (1011
// 0100), START 2 and COUNT 3 read 0,1,1, which gives 3.
bool BitsEnr(Octets ENR, int START, int COUNT, std::uint32_t& VALEUR) {
    if (START < 1 || COUNT < 1 || COUNT > 32) return false;
    const std::size_t fin = static_cast<std::size_t>(START - 1) + static_cast<std::size_t>(COUNT);
    // fin is the last bit read. It must lie inside the record: a one-byte record allows at most
    // START 1 with COUNT 8.
    if (fin > ENR.size() * 8) return false;
    std::uint32_t v = 0;
    for (std::size_t b = static_cast<std::size_t>(START - 1); b < fin; ++b) {
        v = (v << 1) | ((ENR[b / 8] >> (7 - b % 8)) & 1u);
    }
    VALEUR = v;
    return true;
}

std::string DateCalypso(std::uint32_t JOURS) {
    using namespace std::chrono;
    // Day 0 is 1997/01/01. For example, 365 gives 1998/01/01.
    const year_month_day d{sys_days{year{1997} / January / 1} + days{JOURS}};
    auto deux = [](unsigned v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    return std::to_string(static_cast<int>(d.year())) + "/" +
           deux(static_cast<unsigned>(d.month())) + "/" + deux(static_cast<unsigned>(d.day()));
}

std::string HeureCalypso(std::uint32_t MINUTES) {
    auto deux = [](unsigned v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    // For example, 605 minutes gives "10:05".
    return deux(MINUTES / 60) + ":" + deux(MINUTES % 60);
}

bool DecodeFCICalypso(const OPTIONS_DECODAGE& O, LignesDecodage& L, Octets ENR) {
    std::size_t off = 0;
    ELEMENT_TLV e;
    // When the first element is not the 85 template, false is returned and L is left unchanged.
    if (!LitTLV(ENR, off, e) || e.TAG != 0x85) return false;
    const Octets v = e.VALEUR;
    L.push_back(EnteteTexte(O, e) + " " + O.M(620));
    Dump(nullptr, v, L, true);
    L.push_back(" ");
    // At least four bytes are needed. The code reads byte 1 for the file kind, byte 2 for the EF
    // subtype and byte 3 as a number. Byte 4 is printed only when present.
    if (v.size() > 3) {
        std::string type;
        switch (v[1]) {
            case 1:
                type = "MF";
                break;
            case 2:
                type = "DF";
                break;
            case 4: {
                std::int32_t m = 465;
                if (v[2] == 1 || v[2] == 2)
                    m = 886;
                else if (v[2] == 3 || v[2] == 4)
                    m = 887;
                else if (v[2] == 8)
                    m = 610;
                else if (v[2] == 12)
                    m = 611;
                type = "EF (" + O.M(m) + ")";
                break;
            }
            default:
                type = " (" + O.M(465) + ")";
                break;
        }
        L.push_back(O.M(874) + type);
        L.push_back(O.M(891) + std::to_string(v[3]));
        // A four-byte template stops before the number of records.
        L.push_back(v.size() > 4 ? O.M(513) + std::to_string(v[4])
                                 : O.M(513) + O.M(MSG_DONNEES_INCOMPLETES));
    }
    return true;
}

namespace {

// An unknown mode code is shown in decimal.
std::string Mode(const OPTIONS_DECODAGE& O, unsigned m) {
    switch (m) {
        case 1:
            return O.MC(19);
        case 2:
            return O.MC(18);
        case 3:
            return O.MC(16);
        case 4:
            return O.MC(17);
        case 5:
            return O.MC(15);
        case 6:
            return O.MC(8);
        default:
            return std::to_string(m);
    }
}

// An unknown event type is shown in decimal.
std::string TypeEvenement(const OPTIONS_DECODAGE& O, unsigned t) {
    switch (t) {
        case 1:
            return O.MC(13);
        case 2:
            return O.MC(12);
        case 4:
            return O.MC(14);
        case 6:
            return O.MC(11);
        case 7:
            return O.MC(10);
        default:
            return std::to_string(t);
    }
}

// The record starts with a 14-bit date, an 11-bit time and a 28-bit bitmap, so optional fields
// begin at bit 54. Each set bitmap bit, lowest first, takes its size from pos; absent fields take
// no room. The first field that runs past the record stops decoding, and lines already added stay.
void DecodeEvenement(const OPTIONS_DECODAGE& O, Octets e, LignesDecodage& L) {
    std::uint32_t date = 0, heure = 0, bitmap = 0;
    if (!BitsEnr(e, 1, 14, date) || !BitsEnr(e, 15, 11, heure) || !BitsEnr(e, 26, 28, bitmap))
        return;
    L.push_back(O.MC(20) + DateCalypso(date) + " " + HeureCalypso(heure));
    // TAILLES gives the width in bits of each field for bitmap bits 0 to 26. DECIMAUX gives the
    // label of the fields shown in plain decimal; its zero entries (bits 0–4, 8–10 and 17) are the
    // bits that have their own case below.
    static constexpr int TAILLES[27] = {8,  24, 8, 8,   8,  8, 24, 16, 16, 8,  16, 16, 8, 16,
                                        16, 8,  5, 240, 16, 8, 16, 16, 16, 16, 16, 5,  16};
    static constexpr std::int32_t DECIMAUX[27] = {0,  0,  0,  0,  0,  36, 37, 38, 0,
                                                  0,  0,  45, 46, 47, 48, 49, 50, 0,
                                                  52, 53, 54, 55, 56, 57, 58, 59, 60};
    int pos = 54;
    for (int bit = 0; bit < 28; ++bit) {
        if (!(bitmap & (1u << bit))) continue;
        std::uint32_t v = 0;
        // Bit 27 is a 5-bit sub-bitmap. Its present fields are 14, 11, 1, 2 and 2 bits wide, shown
        // as a date, a time and then three decimal values.
        if (bit == 27) {
            // Sub-bitmap, then its own fields.
            std::uint32_t sous = 0;
            if (!BitsEnr(e, pos, 5, sous)) return;
            pos += 5;
            static constexpr int ST[5] = {14, 11, 1, 2, 2};
            for (int s = 0; s < 5; ++s) {
                if (!(sous & (1u << s))) continue;
                if (!BitsEnr(e, pos, ST[s], v)) return;
                pos += ST[s];
                if (s == 0)
                    L.push_back(O.MC(61) + DateCalypso(v));
                else if (s == 1)
                    L.push_back(O.MC(62) + HeureCalypso(v));
                else
                    L.push_back(O.MC(61 + s) + std::to_string(v));
            }
            continue;
        }
        const int taille = TAILLES[bit];
        // The 240 bits of field 17 are skipped after a check that they fit in the record.
        if (bit == 17) {
            // Not decoded; only its place is checked.
            if (static_cast<std::size_t>(pos - 1 + taille) > e.size() * 8) return;
            L.push_back(O.MC(51) + " " + O.M(28));
            pos += taille;
            continue;
        }
        if (!BitsEnr(e, pos, taille, v)) return;
        switch (bit) {
            case 0:
                L.push_back(O.MC(67) + "#" + Hex2(v));
                break;
            case 1:
                L.push_back(O.MC(68) + "#" + HexN(v, 6));
                break;
            case 2:
                // The high nibble is the mode and the low nibble the event type. For example, 0x21
                // gives Mode 2 and Type 1.
                L.push_back(O.MC(33) + Mode(O, v >> 4) + " - " + TypeEvenement(O, v & 0xF));
                break;
            case 3:
                L.push_back(O.MC(34) + "#" + Hex2(v));
                break;
            case 4:
                L.push_back(O.MC(35) + (v == 2 ? "SNCF" : v == 3 ? "RATP" : std::to_string(v)));
                break;
            // The 16 bits, already checked to fit, are split into a 7-bit part and a 5-bit part
            // for the station lookup. The last 4 bits are not shown, and pos still moves on by 16.
            case 8: {
                std::uint32_t a = 0, b = 0;
                BitsEnr(e, pos, 7, a);
                BitsEnr(e, pos + 7, 5, b);
                std::string station, ligne;
                if (O.SOURCES && O.SOURCES->StationMetro)
                    O.SOURCES->StationMetro(a, b, station, ligne);
                L.push_back(O.MC(39) + O.MC(40) + " " +
                            (station.empty() ? std::to_string(a) : station) + " - " + O.MC(41) +
                            " " + (ligne.empty() ? std::to_string(b) : ligne));
                break;
            }
            case 9:
                // The label depends on whether field 8 was also present.
                L.push_back(O.MC((bitmap & (1u << 8)) ? 42 : 43) + "#" + Hex2(v) + " (" +
                            std::to_string(v) + ")");
                break;
            case 10:
                L.push_back(O.MC(44) + "#" + HexN(v, 4) + " (" + std::to_string(v) + ")");
                break;
            default:
                L.push_back(O.MC(DECIMAUX[bit]) + std::to_string(v));
                break;
        }
        pos += taille;
    }
}

// The start date is at bit 86 and the end date at bit 100. The date range is shown only when the
// start is nonzero. In the 8-bit list at bit 114, bit i stands for contract i+1, so 0x05 gives
// [1,3].
void DecodeListeContrats(const OPTIONS_DECODAGE& O, Octets e, LignesDecodage& L) {
    std::uint32_t debut = 0, fin = 0, liste = 0;
    if (!BitsEnr(e, 86, 14, debut)) return;
    if (debut != 0 && BitsEnr(e, 100, 14, fin)) {
        L.push_back(O.MC(20) + DateCalypso(debut) + " -> " + DateCalypso(fin));
    }
    if (!BitsEnr(e, 114, 8, liste)) return;
    std::string s;
    for (int i = 0; i < 8; ++i) {
        if (!(liste & (1u << i))) continue;
        if (!s.empty()) s += ",";
        s += std::to_string(i + 1);
    }
    L.push_back(O.MC(9) + "[" + s + "]");
}

void DecodeICC(const OPTIONS_DECODAGE& O, Octets e, LignesDecodage& L) {
    std::uint32_t serie = 0, pays = 0;
    // The serial is 32 bits starting at byte 16. The country is 16 bits starting at byte 20, and
    // its line carries only the label when no lookup source is given.
    if (BitsEnr(e, 16 * 8 + 1, 32, serie)) L.push_back(O.MC(1) + std::to_string(serie));
    if (BitsEnr(e, 20 * 8 + 1, 16, pays)) {
        const std::string nom = O.SOURCES && O.SOURCES->PaysISO3166
                                    ? O.SOURCES->PaysISO3166(0, HexN(pays, 3))
                                    : std::string();
        L.push_back(O.MC(2) + nom);
    }
}

// The fixed fields are: two 3-bit version parts shown as a.b, 24 bits at bit 14, 8 bits at bit 38,
// and a date at bit 46. The 7-bit bitmap at bit 7 announces optional fields from bit 60. Its bits
// 0, 1 and 6 have no field decoded here.
void DecodeEnvironnement(const OPTIONS_DECODAGE& O, Octets e, LignesDecodage& L) {
    std::uint32_t a = 0, b = 0;
    if (BitsEnr(e, 1, 3, a) && BitsEnr(e, 4, 3, b))
        L.push_back(O.MC(3) + std::to_string(a) + "." + std::to_string(b));
    if (BitsEnr(e, 14, 24, a)) L.push_back(O.MC(4) + std::to_string(a) + "/#" + HexN(a, 4));
    if (BitsEnr(e, 38, 8, a)) L.push_back(O.MC(5) + std::to_string(a));
    if (BitsEnr(e, 46, 14, a)) L.push_back(O.MC(6) + DateCalypso(a));
    std::uint32_t bitmap = 0;
    if (!BitsEnr(e, 7, 7, bitmap)) return;
    int pos = 60;
    struct Champ {
        int bit, taille;
        std::int32_t message;
    };
    static constexpr Champ CHAMPS[3] = {{2, 11, 28}, {3, 16, 29}, {4, 32, 30}};
    for (const Champ& c : CHAMPS) {
        if (!(bitmap & (1u << c.bit))) continue;
        if (!BitsEnr(e, pos, c.taille, a)) return;
        L.push_back(O.MC(c.message) + std::to_string(a));
        pos += c.taille;
    }
    // Bitmap bit 5 adds a 2-bit sub-bitmap, a 1-bit field, and a final field that fills the space
    // up to bit 116.
    if (!(bitmap & (1u << 5))) return;
    std::uint32_t sous = 0;
    if (!BitsEnr(e, pos, 2, sous)) return;
    pos += 2;
    if (sous & 1u) {
        if (!BitsEnr(e, pos, 1, a)) return;
        L.push_back(O.MC(31) + std::to_string(a));
        pos += 1;
    }
    if (sous & 2u) {
        // The last field runs up to bit 116: when earlier fields went past it, nothing is left.
        const int taille = 117 - pos;
        if (taille >= 1 && BitsEnr(e, pos, std::min(taille, 32), a)) {
            L.push_back(O.MC(32) + std::to_string(a));
        } else {
            L.push_back(O.MC(32) + O.M(MSG_DONNEES_INCOMPLETES));
        }
    }
}

}  // namespace

// Every record is dumped. Records of 28 bytes or fewer stop there. The FID picks the decoder, and
// an unknown FID gets only the dump.
void DecodeEnrCalypso(const OPTIONS_DECODAGE& O, Octets ENR, MOT16 FID, LignesDecodage& L) {
    const std::string titre = "L=" + std::to_string(ENR.size());
    Dump(&titre, ENR, L, true);
    L.push_back(" ");
    if (ENR.size() <= 28) return;
    switch (FID) {
        case 0x2010:
        case 0x2040:
            DecodeEvenement(O, ENR, L);
            break;
        case 0x2020:
            DecodeListeContrats(O, ENR, L);
            break;
        case 0x0002:
            DecodeICC(O, ENR, L);
            break;
        case 0x2001:
            DecodeEnvironnement(O, ENR, L);
            break;
        default:
            break;
    }
}
