// SPDX-License-Identifier: GPL-3.0-or-later
#include "exploration/usim.h"

#include <algorithm>

#include "exploration/sim.h"
#include "exploration/rendu.h"
#include "exploration/tlv.h"

namespace {

// Catalogue numbers of the USIM wordings, each passed to O.M to get its text; some decoders below
// also pass bare catalogue numbers for states that have no named constant here.
constexpr std::int32_t M_DESCRIPTEUR = 1444, M_DF = 1445, M_TRANSPARENT = 1446,
                       M_LINEAIRE = 1447, M_CYCLIQUE = 1448, M_BERTLV = 1449,
                       M_LONGUEUR_ENREG = 1450, M_NOMBRE_ENREG = 1451, M_FID = 1452,
                       M_AID = 1453, M_TAILLE = 1454, M_TAILLE_TOTALE = 1455,
                       M_CYCLE = 1456, M_SECURITE = 1457, M_SFI = 1458, M_PROPRIETAIRE = 1459,
                       M_PS_DO = 1460, M_ACTIVE = 1461, M_DESACTIVE = 1462,
                       M_NON_DECODE = 1463, M_PARTAGEABLE = 1469, M_SERVICE = 1470,
                       M_AUCUN_SERVICE = 1471, M_FOURNISSEUR = 1472, M_AFFICHAGE = 1473,
                       M_STRUCTURE = 1474, M_TECHNOLOGIES = 1475, M_AUCUNE = 1476,
                       M_TMSI = 1477, M_LAI = 1478, M_MAJ = 1479, M_LOCI_INVALIDE = 1485,
                       M_ETAT_SMS = 1486, M_EXPEDITEUR = 1492, M_DESTINATAIRE = 1493,
                       M_CENTRE = 1494, M_SMS_ILLISIBLE = 1495, M_SPN_RESEAU = 1602,
                       M_SPN_HORS_RESEAU = 1603, M_CODAGE = 1604;
// GSM wordings shared with the SIM decoders.
constexpr std::int32_t M_PAYS = 1010, M_RESEAU = 1011, M_MODE_AD = 1014, M_AD_INVALIDE = 1024,
                       M_LONGUEUR_MNC = 1023, M_INFOS_AD = 1022;

// TS 31.102 service numbers from 1.
constexpr const char* SERVICES_USIM[] = {
    "Local Phone Book",
    "Fixed Dialling Numbers (FDN)",
    "Extension 2",
    "Service Dialling Numbers (SDN)",
    "Extension 3",
    "Barred Dialling Numbers (BDN)",
    "Extension 4",
    "Outgoing Call Information (OCI and OCT)",
    "Incoming Call Information (ICI and ICT)",
    "Short Message Storage (SMS)",
    "Short Message Status Reports (SMSR)",
    "Short Message Service Parameters (SMSP)",
    "Advice of Charge (AoC)",
    "Capability Configuration Parameters 2 (CCP2)",
    "Cell Broadcast Message Identifier",
    "Cell Broadcast Message Identifier Ranges",
    "Group Identifier Level 1",
    "Group Identifier Level 2",
    "Service Provider Name",
    "User controlled PLMN selector with Access Technology",
    "MSISDN",
    "Image (IMG)",
    "Support of Localised Service Areas (SoLSA)",
    "Enhanced Multi-Level Precedence and Pre-emption Service",
    "Automatic Answer for eMLPP",
    "RFU",
    "GSM Access",
    "Data download via SMS-PP",
    "Data download via SMS-CB",
    "Call Control by USIM",
    "MO-SMS Control by USIM",
    "RUN AT COMMAND command",
    "Packet Switched Domain",
    "Enabled Services Table",
    "APN Control List (ACL)",
    "Depersonalisation Control Keys",
    "Co-operative Network List",
    "GSM security context",
    "CPBCCH Information",
    "Investigation Scan",
    "MExE",
    "Operator controlled PLMN selector with Access Technology",
    "HPLMN selector with Access Technology",
    "Extension 5",
    "PLMN Network Name",
    "Operator PLMN List",
    "Mailbox Dialling Numbers",
    "Message Waiting Indication Status",
    "Call Forwarding Indication Status",
    "RFU",
    "Service Provider Display Information",
    "Multimedia Messaging Service (MMS)",
    "Extension 8",
    "Call control on GPRS by USIM",
    "MMS User Connectivity Parameters",
    "Network's indication of alerting in the MS (NIA)",
};

// Builds the value of a decimal digit string, for example "208" gives 208; callers run Decimal
// first, so every character is a digit.
MOT16 Nombre(const std::string& chiffres) {
    unsigned v = 0;
    for (char c : chiffres) v = v * 10 + static_cast<unsigned>(c - '0');
    return static_cast<MOT16>(v);
}

// An empty string is not decimal, so an MCC or MNC with every digit absent (all F nibbles) never
// reaches the name lookups.
bool Decimal(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string OuInconnu(const std::string& s) { return s.empty() ? "???" : s; }

// The result is used after the "file identifier" wording; it is the name from the optional
// NomFichierSIM source when that gives a non-empty one, otherwise four hex digits.
std::string NomFichier(const OPTIONS_DECODAGE& O, MOT16 fid) {
    // The 4Fxx files are named by the DF that holds them (phone book, SoLSA ...).
    if ((fid >> 8) == 0x4F) return HexN(fid, 4);
    // The source is optional: with no SOURCES, no NomFichierSIM callback, a false return or an
    // empty name, the hex form below is used.
    std::string nom;
    if (O.SOURCES && O.SOURCES->NomFichierSIM && O.SOURCES->NomFichierSIM(fid, nom) && !nom.empty())
        return nom;
    return HexN(fid, 4);
}

// Empty when the MCC is not all digits or no PaysGSM source is set, so callers need not check the
// options themselves.
std::string Pays(const OPTIONS_DECODAGE& O, const std::string& mcc) {
    if (!Decimal(mcc) || !O.SOURCES || !O.SOURCES->PaysGSM) return {};
    return O.SOURCES->PaysGSM(Nombre(mcc));
}

// Both codes must be all digits before the lookup; a two-digit MNC such as "01" is passed as the
// number 1.
std::string Operateur(const OPTIONS_DECODAGE& O, const std::string& mcc, const std::string& mnc) {
    if (!Decimal(mcc) || !Decimal(mnc) || !O.SOURCES || !O.SOURCES->OperateurGSM) return {};
    return O.SOURCES->OperateurGSM(Nombre(mcc), Nombre(mnc));
}

// The MCC and MNC of a 3-byte PLMN (digits swapped in each byte, F for no digit).
void LitPLMN(Octets p, std::string& mcc, std::string& mnc) {
    // Both outputs are cleared first, so digits from an earlier PLMN never carry over when the
    // same strings are reused.
    mcc.clear();
    mnc.clear();
    // The MCC takes the low then high nibble of byte 0, then the low nibble of byte 1; for bytes
    // 02 F8 10 this gives "208".
    for (int q : {p[0] & 0x0F, p[0] >> 4, p[1] & 0x0F})
        if (q != 0xF) mcc += HexN(static_cast<std::uint32_t>(q), 1);
    // The MNC takes the low then high nibble of byte 2, then the high nibble of byte 1, and an F
    // nibble is dropped; for 02 F8 10 the F leaves the two-digit MNC "01".
    for (int q : {p[2] & 0x0F, p[2] >> 4, p[1] >> 4})
        if (q != 0xF) mnc += HexN(static_cast<std::uint32_t>(q), 1);
}

// Right-aligns an entry number in four columns, so 7 becomes "   7"; numbers of four or more
// digits are left as they are.
std::string Numero4(int n) {
    std::string num = std::to_string(n);
    if (num.size() < 4) num.insert(0, 4 - num.size(), ' ');
    return num;
}

// PLMN entries with their access technologies (5 bytes each).
void DecodePLMNAcT(const OPTIONS_DECODAGE& O, Octets e, LignesDecodage& L) {
    // Counts only the entries that are printed, so an unused entry does not leave a gap in the
    // numbering.
    int n = 0;
    for (std::size_t i = 0; i < e.size(); i += 5) {
        // A trailing fragment shorter than 5 bytes is reported once and ends the walk; the
        // complete entries before it are already printed.
        if (i + 5 > e.size()) {
            L.push_back(O.M(MSG_DONNEES_INCOMPLETES));
            break;
        }
        const Octets p = e.subspan(i, 3);
        // A PLMN of FF FF FF marks an unused entry; it is skipped without a line.
        if (p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF) continue;
        std::string mcc, mnc;
        LitPLMN(p, mcc, mnc);
        L.push_back(Numero4(++n) + ") " + O.M(M_PAYS) + mcc + " (" + OuInconnu(Pays(O, mcc)) + ")");
        L.push_back("    " + O.M(M_RESEAU) + mnc + " (" + OuInconnu(Operateur(O, mcc, mnc)) + ")");
        std::string t;
        auto ajoute = [&](bool b, const char* nom) {
            if (b) t += (t.empty() ? "" : ", ") + std::string(nom);
        };
        // The two access technology bytes follow the PLMN; the names of the set bits are joined
        // with commas and the raw bytes are printed after them, for example "UTRAN, GSM (#8080)".
        const OCTET a = e[i + 3], b = e[i + 4];
        ajoute(a & 0x80, "UTRAN");
        ajoute(a & 0x40, "E-UTRAN");
        ajoute(a & 0x08, "NG-RAN");
        ajoute(b & 0x80, "GSM");
        ajoute(b & 0x40, "GSM COMPACT");
        L.push_back("    " + O.M(M_TECHNOLOGIES) + (t.empty() ? O.M(M_AUCUNE) : t) + " (#" +
                    Hex2(a) + Hex2(b) + ")");
    }
}

// A BCD address of SEMI digits from byte 0 of D (low nibble first); "+" for an
// international number.
std::string Chiffres(Octets d, std::size_t semi, OCTET ton) {
    // A type of number with bits 7 to 5 equal to 001 (international) gets a leading "+".
    std::string s = (ton & 0x70) == 0x10 ? "+" : "";
    // Stops after SEMI digits or at the end of D, whichever comes first, so an odd count reads
    // only the low nibble of the last byte.
    for (std::size_t k = 0; k < semi && k / 2 < d.size(); ++k) {
        // Even digit positions take the low nibble and odd positions the high one, so byte 0x21
        // reads as "12".
        const int q = k % 2 == 0 ? d[k / 2] & 0x0F : d[k / 2] >> 4;
        // Nibbles 0 to 9 are digits, A is "*", B is "#", F ends the number, and C, D and E are
        // shown as "a", "b" and "c".
        if (q <= 9)
            s += static_cast<char>('0' + q);
        else if (q == 0xA)
            s += '*';
        else if (q == 0xB)
            s += '#';
        else if (q == 0xF)
            break;
        else
            s += static_cast<char>('a' + q - 0xC);
    }
    return s;
}

// Septets packed in bytes, as GSM alphabet text.
std::string Septets(Octets d, std::size_t n) {
    // Unpacks N 7-bit values packed LSB first; septet k starts at bit 7k, so septet 1 is the top
    // bit of byte 0 plus the low six bits of byte 1.
    std::vector<OCTET> c;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t bit = k * 7;
        const std::size_t o = bit / 8;
        const int r = static_cast<int>(bit % 8);
        // Septets whose first bit is past the end of D are not produced, so a short D gives a
        // shorter text rather than reading beyond it.
        if (o >= d.size()) break;
        int v = d[o] >> r;
        // With a shift of 0 or 1 the current byte still holds all 7 bits; with a larger shift the
        // rest comes from the next byte, if there is one.
        if (r > 1 && o + 1 < d.size()) v |= d[o + 1] << (8 - r);
        c.push_back(static_cast<OCTET>(v & 0x7F));
    }
    return AlphaSIM(Octets(c.data(), c.size()));
}

// An address of the transfer layer (TP-OA, TP-DA): length in digits, type, digits.
bool AdresseTP(Octets e, std::size_t& i, std::string& texte) {
    if (i + 2 > e.size()) return false;
    const std::size_t semi = e[i];
    const OCTET ton = e[i + 1];
    // The length counts digits (semi-octets); 7 digits take 4 bytes, the last high nibble being
    // filler.
    const std::size_t octets = (semi + 1) / 2;
    // More than 20 digits, or digit bytes past the end of E, make the address unreadable.
    if (semi > 20 || i + 2 + octets > e.size()) return false;
    const Octets d = e.subspan(i + 2, octets);
    // An alphanumeric type (bits 7 to 5 equal to 101) holds GSM septets: 14 semi-octets are 56
    // bits, read as 8 septets.
    texte = (ton & 0x70) == 0x50 ? Septets(d, semi * 4 / 7) : Chiffres(d, semi, ton);
    i += 2 + octets;
    return true;
}

// Decodes an SMS record: the status byte, then the service centre address, then the first TPDU
// byte, and the sender or destination address.
void DecodeSMS(const OPTIONS_DECODAGE& O, Octets e, LignesDecodage& L) {
    if (e.empty()) {
        L.push_back(O.M(M_SMS_ILLISIBLE));
        return;
    }
    // Only the low three status bits choose the wording; values other than 0, 1, 3, 5 and 7 fall
    // back to catalogue text 1484.
    const int etat = e[0] & 0x07;
    const std::int32_t m = etat == 0 ? 1487 : etat == 1 ? 1488 : etat == 3 ? 1489
                           : etat == 7 ? 1490 : etat == 5 ? 1491 : 1484;
    L.push_back(O.M(M_ETAT_SMS) + O.M(m) + " (#" + Hex2(e[0]) + ")");
    // A status of 0 ends the decoding after the status line, so nothing after the status byte is
    // read for such a record.
    if (etat == 0) return;
    // The service centre: a length in bytes (type included), the type, the digits.
    std::size_t i = 1;
    // The centre length is in bytes and includes the type byte; lengths above 11, or a field
    // running past the record, make the record unreadable.
    if (i >= e.size() || e[i] > 11 || i + 1 + e[i] > e.size()) {
        L.push_back(O.M(M_SMS_ILLISIBLE));
        return;
    }
    // A length of 1 holds only the type byte, so no centre line is printed; with length 7 the 6
    // digit bytes give 12 semi-octets.
    if (e[i] > 1)
        L.push_back(O.M(M_CENTRE) +
                    Chiffres(e.subspan(i + 2, e[i] - 1u), 2u * (e[i] - 1u), e[i + 1]));
    i += 1 + e[i];
    if (i >= e.size()) {
        L.push_back(O.M(M_SMS_ILLISIBLE));
        return;
    }
    // The first TPDU byte; its two low bits, the message type indicator, are checked against the
    // record's status below.
    const OCTET premier = e[i++];
    std::string adresse;
    // Statuses 1 and 3 are received messages, expected to be SMS-DELIVER (type bits 00) with an
    // originating address; the others are expected to be SMS-SUBMIT (type bits 01).
    const bool recu = etat == 1 || etat == 3;
    // SMS-SUBMIT carries a message reference before the destination.
    if (!recu) ++i;
    // A type that does not match the status, or an address that does not parse, gives the
    // unreadable line instead of a wrong sender or destination.
    if ((premier & 0x03) != (recu ? 0x00 : 0x01) || !AdresseTP(e, i, adresse)) {
        L.push_back(O.M(M_SMS_ILLISIBLE));
        return;
    }
    L.push_back(O.M(recu ? M_EXPEDITEUR : M_DESTINATAIRE) + adresse);
}

// The location record must be exactly 11 bytes; any other length gives one invalid line.
void DecodeLOCI(const OPTIONS_DECODAGE& O, Octets e, LignesDecodage& L) {
    if (e.size() != 11) {
        L.push_back(O.M(M_LOCI_INVALIDE));
        return;
    }
    // Bytes 0 to 3 are the TMSI, bytes 4 to 6 the PLMN of the location area and bytes 7 to 8 its
    // code.
    L.push_back(O.M(M_TMSI) + HexOctets(e.first(4)));
    std::string mcc, mnc;
    LitPLMN(e.subspan(4, 3), mcc, mnc);
    L.push_back(O.M(M_LAI) + "MCC " + mcc + ", MNC " + mnc + ", LAC #" + Hex2(e[7]) + Hex2(e[8]) +
                " (" + OuInconnu(Operateur(O, mcc, mnc)) + ")");
    // The update status is the low three bits of byte 10; values 0 to 3 map to catalogue texts
    // 1480 to 1483 and higher ones fall back to 1484; byte 9 is not printed.
    const int s = e[10] & 0x07;
    L.push_back(O.M(M_MAJ) + O.M(s <= 3 ? 1480 + s : 1484) + " (#" + Hex2(e[10]) + ")");
}

// At least the display byte and one name byte are needed, which makes nom[0] below always
// readable.
void DecodeSPN(const OPTIONS_DECODAGE& O, Octets e, LignesDecodage& L) {
    if (e.size() < 2) {
        L.push_back(O.M(MSG_DONNEES_INCOMPLETES));
        return;
    }
    // Bit 1 and bit 2 of the display byte each add an indented line; other bits appear only in the
    // hex value.
    L.push_back(O.M(M_AFFICHAGE) + Hex2(e[0]));
    if (e[0] & 0x01) L.push_back("  " + O.M(M_SPN_RESEAU));
    if (e[0] & 0x02) L.push_back("  " + O.M(M_SPN_HORS_RESEAU));
    const Octets nom = e.subspan(1);
    std::string texte;
    // A first name byte of 0x80 selects UCS2; any other first byte means the GSM alphabet, read by
    // AlphaSIM from the whole name.
    if (nom[0] == 0x80) {
        // UCS2, big-endian, FFFF ending it.
        for (std::size_t k = 1; k + 1 < nom.size(); k += 2) {
            // Each UCS2 character is encoded as UTF-8 here; for example 0x00E9 becomes the two
            // bytes C3 A9, and an odd trailing byte is ignored.
            const unsigned c = nom[k] << 8 | nom[k + 1];
            if (c == 0xFFFF) break;
            if (c < 0x80) {
                texte += static_cast<char>(c);
            } else if (c < 0x800) {
                texte += static_cast<char>(0xC0 | (c >> 6));
                texte += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                texte += static_cast<char>(0xE0 | (c >> 12));
                texte += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                texte += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
    } else {
        texte = AlphaSIM(nom);
    }
    L.push_back(O.M(M_FOURNISSEUR) + texte);
}

// Each set bit is one available service: bit b of byte i (bit 0 first) is service 8i+b+1, so byte
// 1 equal to 0x04 lists service 11.
void DecodeUST(const OPTIONS_DECODAGE& O, Octets e, LignesDecodage& L) {
    bool un = false;
    for (std::size_t i = 0; i < e.size(); ++i) {
        for (int b = 0; b < 8; ++b) {
            if (!(e[i] & (1 << b))) continue;
            const int n = static_cast<int>(8 * i) + b + 1;
            L.push_back(O.M(M_SERVICE) + std::to_string(n) + " - " + NomServiceUSIM(n));
            un = true;
        }
    }
    // A table with no set bit, empty tables included, gives a single "no service" line.
    if (!un) L.push_back(O.M(M_AUCUN_SERVICE));
}

// Fewer than 3 bytes make the administrative data invalid; the mode byte and the two information
// bytes are required.
void DecodeAD(const OPTIONS_DECODAGE& O, Octets e, LignesDecodage& L) {
    if (e.size() < 3) {
        L.push_back(O.M(M_AD_INVALIDE));
        return;
    }
    // Unlisted mode bytes keep the fallback wording 1021 and have their raw value appended so it
    // is not lost.
    std::int32_t m = 1021;
    switch (e[0]) {
        case 0x00: m = 1015; break;
        case 0x80: m = 1016; break;
        case 0x01: m = 1017; break;
        case 0x81: m = 1018; break;
        case 0x02: m = 1019; break;
        case 0x04: m = 1020; break;
        default: break;
    }
    L.push_back(O.M(M_MODE_AD) + O.M(m) + (m == 1021 ? Hex2(e[0]) : ""));
    L.push_back(O.M(M_INFOS_AD) + Hex2(e[1]) + Hex2(e[2]));
    // The optional fourth byte carries the MNC length in its low nibble; its high nibble is not
    // shown.
    if (e.size() > 3) L.push_back(O.M(M_LONGUEUR_MNC) + std::to_string(e[3] & 0x0F));
}

// The masks group values: 05 and 07 share one text, 04 and 06 another, and 0C to 0F a third; every
// other value gets the fallback text 1484.
std::string Cycle(const OPTIONS_DECODAGE& O, OCTET v) {
    if (v == 0x01) return O.M(1464);
    if (v == 0x03) return O.M(1465);
    if ((v & 0xFD) == 0x05) return O.M(1466);
    if ((v & 0xFD) == 0x04) return O.M(1467);
    if ((v & 0xFC) == 0x0C) return O.M(1468);
    return O.M(1484);
}

// Prints the raw descriptor, then its structure, data coding byte, record length and record count
// as far as its length allows.
void DecodeDescripteur(const OPTIONS_DECODAGE& O, Octets v, LignesDecodage& L) {
    L.push_back(O.M(M_DESCRIPTEUR) + HexOctets(v));
    if (v.empty()) return;
    const OCTET d = v[0];
    std::int32_t m = 1484;
    // Bits 6 to 4 all set mark a DF, except that the low six bits equal to 0x39 mark a BER-TLV EF;
    // otherwise the low three bits give the EF structure.
    if ((d & 0x38) == 0x38)
        m = d == 0x39 || (d & 0x3F) == 0x39 ? M_BERTLV : M_DF;
    else if ((d & 0x07) == 1)
        m = M_TRANSPARENT;
    else if ((d & 0x07) == 2)
        m = M_LINEAIRE;
    else if ((d & 0x07) == 6)
        m = M_CYCLIQUE;
    // Bit 7 of the descriptor (0x40) adds the shareable mention to the structure line.
    L.push_back(O.M(M_STRUCTURE) + O.M(m) + ((d & 0x40) ? ", " + O.M(M_PARTAGEABLE) : ""));
    if (v.size() > 1) L.push_back(O.M(M_CODAGE) + Hex2(v[1]));
    // A 3-byte descriptor has a one-byte record length; from 4 bytes on the length takes two
    // bytes, big-endian.
    if (v.size() == 3) L.push_back(O.M(M_LONGUEUR_ENREG) + std::to_string(v[2]));
    if (v.size() >= 4) L.push_back(O.M(M_LONGUEUR_ENREG) + std::to_string(v[2] << 8 | v[3]));
    // A 5-byte descriptor has a one-byte record count after the two-byte length; from 6 bytes on
    // the count also takes two bytes.
    if (v.size() == 5) L.push_back(O.M(M_NOMBRE_ENREG) + std::to_string(v[4]));
    if (v.size() >= 6) L.push_back(O.M(M_NOMBRE_ENREG) + std::to_string(v[4] << 8 | v[5]));
}

// Walks a PIN status template: tag 90 holds the PS_DO bit mask and each later one-byte 83 is a key
// reference whose state is read from that mask.
void DecodeEtatCodes(const OPTIONS_DECODAGE& O, Octets v, LignesDecodage& L) {
    std::size_t off = 0;
    std::vector<OCTET> bits;
    int k = 0;
    while (off < v.size()) {
        ELEMENT_TLV e;
        // A malformed element stops the walk; the rest of the value is shown raw from the failing
        // offset.
        if (!LitTLV(v, off, e)) {
            L.push_back(O.M(M_NON_DECODE) + HexOctets(v.subspan(off)));
            return;
        }
        if (e.TAG == 0x90) {
            bits.assign(e.VALEUR.begin(), e.VALEUR.end());
            L.push_back(O.M(M_PS_DO) + HexOctets(e.VALEUR));
        } else if (e.TAG == 0x83 && e.LONGUEUR == 1) {
            // The PS_DO bits follow the key references in order, b8 of its first byte first.
            const std::size_t o = static_cast<std::size_t>(k / 8);
            // Reference k uses bit k of the mask, MSB first: k = 9 reads byte 1 with mask 0x40; a
            // reference with no mask bit, for example before any tag 90, counts as disabled.
            const bool actif = o < bits.size() && (bits[o] & (0x80 >> (k % 8)));
            ++k;
            L.push_back(O.M(actif ? M_ACTIVE : M_DESACTIVE) + Hex2(e.VALEUR[0]) + " (" +
                        NomCleUICC(e.VALEUR[0]) + ")");
        } else if (e.TAG != 0x95) {
            L.push_back(O.M(M_NON_DECODE) + TexteTag(e) + " " + HexOctets(e.VALEUR));
        }
    }
}

// Reads the bytes as a big-endian number, so 01 00 gives 256; the callers pass at most 4 bytes and
// an empty value gives 0.
std::size_t Taille(Octets v) {
    std::size_t t = 0;
    for (OCTET b : v) t = t << 8 | b;
    return t;
}

}  // namespace

// True when the AID starts with the USIM prefix; any bytes after the prefix are not examined.
bool EstAIDUSIM(Octets AID) {
    return AID.size() >= std::size(PREFIXE_AID_USIM) &&
           std::equal(std::begin(PREFIXE_AID_USIM), std::end(PREFIXE_AID_USIM), AID.begin());
}

// Maps a key reference to a PIN or ADM name, for example 0x05 to "PIN Appl 5", 0x0A to "ADM1" and
// 0x8A to "ADM6"; other references are shown as "#" and two hex digits.
std::string NomCleUICC(OCTET REF) {
    if (REF == 0x01) return "PIN1";
    if (REF == 0x81) return "PIN2";
    if (REF == 0x11) return "UPIN";
    if (REF >= 0x02 && REF <= 0x08) return "PIN Appl " + std::to_string(REF);
    if (REF >= 0x82 && REF <= 0x88) return "Second PIN Appl " + std::to_string(REF - 0x80);
    if (REF >= 0x0A && REF <= 0x0E) return "ADM" + std::to_string(REF - 0x09);
    if (REF >= 0x8A && REF <= 0x8E) return "ADM" + std::to_string(REF - 0x84);
    return "#" + Hex2(REF);
}

// Service numbers count from 1; numbers outside the table give the generic "Service N".
std::string NomServiceUSIM(int N) {
    if (N >= 1 && N <= static_cast<int>(std::size(SERVICES_USIM))) return SERVICES_USIM[N - 1];
    return "Service " + std::to_string(N);
}

// An FCP must start with tag 62, parse as one whole element and be followed only by 00 or FF
// padding bytes.
bool EstFCP(Octets FCP) {
    std::size_t off = 0;
    ELEMENT_TLV e;
    if (FCP.empty() || FCP[0] != 0x62 || !LitTLV(FCP, off, e)) return false;
    return std::all_of(FCP.begin() + static_cast<std::ptrdiff_t>(off), FCP.end(),
                       [](OCTET b) { return b == 0x00 || b == 0xFF; });
}

// F is reset first, so on a false return it holds no values from an earlier call.
bool LitFCP(Octets FCP, FCP_UICC& F) {
    F = FCP_UICC{};
    if (!EstFCP(FCP)) return false;
    std::size_t off = 0;
    ELEMENT_TLV g;
    // The result is not checked because EstFCP has just parsed the same element from offset 0.
    LitTLV(FCP, off, g);
    std::size_t i = 0;
    bool descripteur = false;
    // Walks the template's inner elements; any malformed one makes the whole FCP unreadable.
    while (i < g.VALEUR.size()) {
        ELEMENT_TLV e;
        if (!LitTLV(g.VALEUR, i, e)) return false;
        const Octets v = e.VALEUR;
        switch (e.TAG) {
            case 0x82:
                if (v.empty()) return false;
                descripteur = true;
                // REPERTOIRE is set for DF descriptors; a BER-TLV EF (low six bits 0x39) gets
                // STRUCTURE 9 and any other EF its low three bits.
                F.REPERTOIRE = (v[0] & 0x38) == 0x38 && (v[0] & 0x3F) != 0x39;
                F.STRUCTURE = (v[0] & 0x3F) == 0x39 ? 9 : v[0] & 0x07;
                if (v.size() == 3) F.LONGUEUR_ENREG = v[2];
                if (v.size() >= 4) F.LONGUEUR_ENREG = v[2] << 8 | v[3];
                if (v.size() == 5) F.NOMBRE_ENREG = v[4];
                if (v.size() >= 6) F.NOMBRE_ENREG = v[4] << 8 | v[5];
                break;
            case 0x83:
                // The file identifier must be exactly two bytes, stored big-endian; other lengths
                // reject the FCP.
                if (v.size() != 2) return false;
                F.A_FID = true;
                F.FID = static_cast<MOT16>(v[0] << 8 | v[1]);
                break;
            case 0x80:
                // The file size must fit in 4 bytes for Taille; a longer value rejects the FCP.
                if (v.size() > 4) return false;
                F.TAILLE = Taille(v);
                break;
            default:
                break;
        }
    }
    // An FCP is accepted only if it holds a file descriptor (tag 82); the identifier and size are
    // optional.
    return descripteur;
}

void DecodeFCP(const OPTIONS_DECODAGE& O, Octets FCP, LignesDecodage& L) {
    std::size_t off = 0;
    ELEMENT_TLV g;
    // An FCP that fails the check gets an invalid line followed by a dump of all its bytes.
    if (!EstFCP(FCP) || !LitTLV(FCP, off, g)) {
        L.push_back(O.M(MSG_FCP_INVALIDE));
        Dump(nullptr, FCP, L, true);
        return;
    }
    std::size_t i = 0;
    while (i < g.VALEUR.size()) {
        ELEMENT_TLV e;
        // A malformed inner element ends the decoding with the rest of the template shown raw; the
        // lines already produced are kept.
        if (!LitTLV(g.VALEUR, i, e)) {
            L.push_back(O.M(M_NON_DECODE) + HexOctets(g.VALEUR.subspan(i)));
            return;
        }
        const Octets v = e.VALEUR;
        switch (e.TAG) {
            case 0x82:
                DecodeDescripteur(O, v, L);
                break;
            case 0x83:
                // A two-byte identifier is shown by name where one is known; other lengths are
                // shown as raw hex.
                if (v.size() == 2)
                    L.push_back(O.M(M_FID) + NomFichier(O, static_cast<MOT16>(v[0] << 8 | v[1])));
                else
                    L.push_back(O.M(M_FID) + HexOctets(v));
                break;
            case 0x84:
                L.push_back(O.M(M_AID) + HexEspaces(v));
                break;
            case 0x80:
            case 0x81:
                // Sizes of up to 4 bytes are printed in decimal; longer values cannot be held by
                // Taille and are shown raw.
                if (v.size() <= 4)
                    L.push_back(O.M(e.TAG == 0x80 ? M_TAILLE : M_TAILLE_TOTALE) +
                                std::to_string(Taille(v)));
                else
                    L.push_back(O.M(M_NON_DECODE) + TexteTag(e) + " " + HexOctets(v));
                break;
            case 0x8A:
                // Only a one-byte life cycle status is decoded; other lengths are shown raw with
                // their tag.
                if (v.size() == 1)
                    L.push_back(O.M(M_CYCLE) + Hex2(v[0]) + " (" + Cycle(O, v[0]) + ")");
                else
                    L.push_back(O.M(M_NON_DECODE) + TexteTag(e) + " " + HexOctets(v));
                break;
            case 0x8B:
            case 0x8C:
            // The security attribute forms are not decoded here; each is printed with its tag so
            // the forms can be told apart.
            case 0xAB:
                L.push_back(O.M(M_SECURITE) + "(" + TexteTag(e) + ") " + HexEspaces(v));
                break;
            case 0x88:
                // An empty SFI value is printed as "-"; otherwise the identifier is the top five
                // bits of the byte, so 0x40 gives 08.
                if (v.empty())
                    L.push_back(O.M(M_SFI) + "-");
                else
                    L.push_back(O.M(M_SFI) + Hex2(static_cast<OCTET>(v[0] >> 3)));
                break;
            case 0xA5:
                L.push_back(O.M(M_PROPRIETAIRE) + HexEspaces(v));
                break;
            case 0xC6:
                // Tag C6 is the PIN status template, decoded element by element.
                DecodeEtatCodes(O, v, L);
                break;
            default:
                L.push_back(O.M(M_NON_DECODE) + TexteTag(e) + " " + HexOctets(v));
                break;
        }
    }
}

// Chooses the decoder by file identifier; files without one here get a plain dump of their bytes.
void DecodeEFUSIM(const OPTIONS_DECODAGE& O, Octets ENR, MOT16 FID, LignesDecodage& L) {
    switch (FID) {
        case 0x6F38:
            DecodeUST(O, ENR, L);
            break;
        case 0x6F46:
            DecodeSPN(O, ENR, L);
            break;
        case 0x6FAD:
            DecodeAD(O, ENR, L);
            break;
        case 0x6F60:
        case 0x6F61:
        case 0x6F62:
            DecodePLMNAcT(O, ENR, L);
            break;
        case 0x6F7E:
            DecodeLOCI(O, ENR, L);
            break;
        case 0x6F3C:
            DecodeSMS(O, ENR, L);
            break;
        case 0x6F07:  // IMSI, FPLMN and dialling numbers as on a GSM SIM
        case 0x6F7B:
        case 0x6F40:
        case 0x6F3A:
        case 0x6F3B:
        case 0x6F49:
            DecodeEFSIM(O, ENR, FID, L);
            break;
        case 0x6F05:  // two-letter codes, as the MF's extended language preference
            // EF 6F05 is decoded by the SIM decoder as if it were EF 2F05, whose format of
            // two-letter language codes it shares.
            DecodeEFSIM(O, ENR, 0x2F05, L);
            break;
        default:
            Dump(nullptr, ENR, L, true);
            break;
    }
}
