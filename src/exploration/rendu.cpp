// SPDX-License-Identifier: GPL-3.0-or-later
#include "exploration/rendu.h"

#include <algorithm>

#include "exploration/calypso.h"
#include "exploration/sim.h"
#include "exploration/tlv.h"
#include "exploration/usim.h"

// Each output line covers bytes i to i+15 of ENR. With ASCII false only the hex part is kept. An
// empty ENR adds nothing but the title line, if there is one.
void Dump(const std::string* TITRE, Octets ENR, LignesDecodage& L, bool ASCII) {
    if (TITRE) L.push_back(*TITRE);
    for (std::size_t i = 0; i < ENR.size(); i += 16) {
        std::string hex = "  ";
        std::string car;
        // Positions past the end get three spaces in the hex part and one in the character part,
        // so the character column of a short last line lines up with the full lines above. For
        // example, 20 bytes give two lines, and the second has 4 hex positions and 12 blank ones.
        for (std::size_t j = i; j < i + 16; ++j) {
            if (j < ENR.size()) {
                hex += Hex2(ENR[j]) + " ";
                // Bytes outside 0x20–0x7E appear as the UTF-8 sequence C2 B7, so the character
                // part is UTF-8 rather than one byte per position.
                car += ENR[j] >= 0x20 && ENR[j] <= 0x7E ? std::string(1, static_cast<char>(ENR[j]))
                                                        : "\xC2\xB7";
            } else {
                hex += "   ";
                car += " ";
            }
        }
        L.push_back(ASCII ? hex + "  " + car : hex);
    }
}

namespace {

Octets OctetsEnr(const TstructEnr& e) {
    return Octets(e.Enr.data(), e.Enr.size());
}

// Standard records and EMV log records are the two kinds named by their number: NomNoeud gives
// their first info byte in decimal, and ElementXML writes that name as Number="…".
bool EstEnregistrement(const TstructEnr& e) {
    return e.TypeEnr == RecordStandard || e.TypeEnr == EMVLogRecord;
}

}  // namespace

// Only these four characters are replaced. Apostrophes and control characters pass unchanged,
// which is enough for the double-quoted attribute values that ElementXML writes.
std::string EchappeXML(const std::string& s) {
    std::string r;
    for (char c : s) {
        switch (c) {
            case '&': r += "&amp;"; break;
            case '<': r += "&lt;"; break;
            case '>': r += "&gt;"; break;
            case '"': r += "&quot;"; break;
            default: r += c;
        }
    }
    return r;
}

std::string NomNoeud(const TstructEnr& ENR) {
    // At most 16 identification bytes are used. Records are named by their first info byte in
    // decimal. A DF whose 3 to 16 bytes all print is named by that text, but a 2-byte identifier
    // stays hex even when printable because n > 2 is required. Every other case, for example 3F
    // 00, becomes the hex form of the bytes.
    const std::size_t n = std::min<std::size_t>(ENR.LInfo, 16);
    if (EstEnregistrement(ENR)) return n > 0 ? std::to_string(ENR.Info[0]) : std::string();
    if (ENR.TypeEnr == DFstandard && n > 2 &&
        std::all_of(ENR.Info, ENR.Info + n, [](OCTET b) { return b >= 0x20 && b <= 0x7E; })) {
        return std::string(ENR.Info, ENR.Info + n);
    }
    return HexOctets(Octets(ENR.Info, n));
}

// Only file and record kinds have an element name. TLV and other kinds get "", which makes
// ElementXML fall back to "tlv" and makes RenduNoeud skip its header line.
std::string NomElement(const TstructEnr& ENR) {
    switch (ENR.TypeEnr) {
        case EFstandard:
        case EMVLogEF:
            return "ElementaryFile";
        case DFstandard:
            return "DirectoryFile";
        case MFstandard:
            return "MasterFile";
        case RecordStandard:
        case EMVLogRecord:
            return "Record";
        default:
            return {};
    }
}

void ElementXML(const OPTIONS_DECODAGE&, const TstructEnr& ENR, const std::string& NOM,
                LignesDecodage& L, bool A_ENFANTS, const std::string& ELEMENT) {
    const Octets o = OctetsEnr(ENR);
    if (ENR.TypeEnr == TLVStandard) {
        ELEMENT_TLV e;
        // Only the header at offset 0 is read. When the record carries fewer value bytes than the
        // announced length, or the node has children, no value attribute is written and an opening
        // line and a closing line are pushed instead. A TLV record whose header does not parse
        // falls through to the generic element below.
        if (LitEnteteTLV(o, 0, e)) {
            const std::string debut =
                "<tlv tag=\"" + TexteTag(e) + "\" length=\"" + std::to_string(e.LONGUEUR) + "\"";
            // A template whose elements are its child nodes opens and closes around them.
            if (e.VALEUR.size() == e.LONGUEUR && !A_ENFANTS) {
                L.push_back(debut + " value=\"" + HexOctets(e.VALEUR) + "\" />");
            } else {
                L.push_back(debut + ">");
                L.push_back("</tlv>");
            }
            return;
        }
    }
    // Kinds without an element name are written as "tlv". Records put their name in Number and
    // other nodes in Name, escaped. Value holds the whole record in hex and is left out for an
    // empty record.
    const std::string element = ELEMENT.empty() ? "tlv" : ELEMENT;
    std::string s = "<" + element;
    if (!NOM.empty())
        s += (EstEnregistrement(ENR) ? " Number=\"" : " Name=\"") + EchappeXML(NOM) + "\"";
    if (!o.empty()) s += " Value=\"" + HexOctets(o) + "\"";
    if (A_ENFANTS) {
        L.push_back(s + ">");
        L.push_back("</" + element + ">");
    } else {
        L.push_back(s + " />");
    }
}

// MODE 2 gives XML, MODE 1 a dump, and any other value the decoding chosen by O.CARTE. In the dump
// and decoded modes, file and record kinds first get a line made of their element name and node
// name.
void RenduNoeud(const OPTIONS_DECODAGE& O, LignesDecodage& L, bool A_ENFANTS,
                const TstructEnr& ENR) {
    const std::string nom = NomNoeud(ENR);
    const std::string element = NomElement(ENR);
    if (O.MODE == 2) {
        ElementXML(O, ENR, nom, L, A_ENFANTS, element);
        return;
    }
    if (!element.empty()) L.push_back(element + " " + nom);
    const Octets o = OctetsEnr(ENR);
    ELEMENT_TLV e;
    std::size_t off = 0;
    // Parses the first element of the record. tlv records whether that succeeded, and the dump,
    // EMV and Calypso branches depend on it. off is not used afterwards.
    const bool tlv = LitTLV(o, off, e);
    if (O.MODE == 1) {
        // In dump mode a TLV node shows only its value, titled by EnteteTexte when that line is
        // not empty. Every other node dumps all its bytes.
        if (ENR.TypeEnr == TLVStandard && tlv) {
            const std::string titre = EnteteTexte(O, e);
            Dump(titre.empty() ? nullptr : &titre, e.VALEUR, L, true);
        } else {
            Dump(nullptr, o, L, true);
        }
        return;
    }
    // Records read under a USIM's ADF carry its identifier after the file's.
    const bool enrUSIM = ENR.TypeEnr == RecordStandard && ENR.LInfo == 5 &&
                         (ENR.Info[3] << 8 | ENR.Info[4]) == FID_ADF;
    // Records of a phone book's ADN files carry DF.PHONEBOOK's identifier.
    const bool enrRepertoire = ENR.TypeEnr == RecordStandard && ENR.LInfo == 5 &&
                               (ENR.Info[3] << 8 | ENR.Info[4]) == FID_PHONEBOOK;
    // A record whose info has 3 bytes (number, then the file identifier in bytes 1–2) is decoded
    // by that file. For example, info 01 6F 3A is record 1 of file 6F3A. The 5-byte USIM and
    // phone-book records add the parent identifier in bytes 3–4.
    const bool enrSurFichier =
        ENR.TypeEnr == RecordStandard && (ENR.LInfo == 3 || enrUSIM || enrRepertoire);
    // Only the record branches below use fid.
    const MOT16 fid = static_cast<MOT16>(ENR.Info[1] * 256 + ENR.Info[2]);
    switch (O.CARTE) {
        // For EMV, TLV nodes try the EMV decoder first and fall back to the generic ISO 7816
        // decoder when it returns false. Everything else is dumped.
        case EMV:
            if (ENR.TypeEnr == TLVStandard && tlv) {
                if (!DecodeEMV(O, L, o)) DecodeISO7816(O, L, o);
            } else {
                Dump(nullptr, o, L, true);
            }
            break;
        case SIM:
            // Kinds at or below MFstandard in TTypeEnr's order are file headers: an FCP template
            // goes to DecodeFCP, any other header to DecodeEnteteSIM. Phone-book records are
            // decoded as the ADN file whatever their own identifier.
            if (ENR.TypeEnr <= MFstandard && EstFCP(o))
                DecodeFCP(O, o, L);
            else if (ENR.TypeEnr <= MFstandard)
                DecodeEnteteSIM(O, o, L);
            else if (enrUSIM)
                DecodeEFUSIM(O, o, fid, L);
            else if (enrRepertoire)
                DecodeEFSIM(O, o, FID_ADN, L);
            else if (enrSurFichier)
                DecodeEFSIM(O, o, fid, L);
            else
                Dump(nullptr, o, L, true);
            break;
        case CALYPSO:
            // For Calypso, records on a file go to the Calypso record decoder. Other records,
            // kinds past TLVStandard and data that is not TLV are dumped. What remains tries the
            // Calypso FCI decoder, then ISO 7816.
            if (enrSurFichier) {
                DecodeEnrCalypso(O, o, fid, L);
            } else if (ENR.TypeEnr == RecordStandard || ENR.TypeEnr > TLVStandard || !tlv) {
                Dump(nullptr, o, L, true);
            } else if (!DecodeFCICalypso(O, L, o)) {
                DecodeISO7816(O, L, o);
            }
            break;
        // Other card types add nothing in decoded mode beyond the element header line.
        default:
            break;
    }
}

void RenduEnrLog(const OPTIONS_DECODAGE& O, LignesDecodage& L, Octets FORMAT,
                 const TstructEnr& ENR) {
    // The record number is the first info byte. The line is left bare when the record has no info.
    L.push_back("Record Nr " + (ENR.LInfo > 0 ? std::to_string(ENR.Info[0]) : std::string()));
    const Octets o = OctetsEnr(ENR);
    if (O.MODE == 1) {
        Dump(nullptr, o, L, true);
        return;
    }
    std::string valeurs, separateur, titres;
    // FORMAT.empty() tells TableLog that no log format element was read. The three strings come
    // back as a header, a separator and one row.
    TableLog(O, FORMAT.empty(), FORMAT, valeurs, separateur, titres, o);
    L.push_back(titres);
    L.push_back(separateur);
    L.push_back(valeurs);
}

void RenduFichierLog(const OPTIONS_DECODAGE& O, LignesDecodage& L, Octets FORMAT,
                     const TstructEnr& FICHIER,
                     const std::vector<const TstructEnr*>& ENREGISTREMENTS) {
    // The file line shows the first info byte in hex. The titles and the separator come from the
    // first non-null record only, so all rows share one heading. Null entries are skipped, and
    // with no records only the file line is written.
    L.push_back("Elementary File " + (FICHIER.LInfo > 0 ? Hex2(FICHIER.Info[0]) : std::string()));
    bool premier = true;
    for (const TstructEnr* r : ENREGISTREMENTS) {
        if (!r) continue;
        std::string valeurs, separateur, titres;
        TableLog(O, FORMAT.empty(), FORMAT, valeurs, separateur, titres, OctetsEnr(*r));
        if (premier) {
            L.push_back(titres);
            L.push_back(separateur);
            premier = false;
        }
        L.push_back(valeurs);
    }
}

namespace {

// Elements are read one after another from offset 0. Each decoder receives the element's whole
// encoding, from the tag through the value, taken as the bytes between debut and the new off.
void DecodeNiveau(const OPTIONS_DECODAGE& O, Octets d, LignesDecodage& L, int profondeur) {
    std::size_t off = 0;
    while (off < d.size()) {
        const std::size_t debut = off;
        ELEMENT_TLV e;
        if (!LitTLV(d, off, e)) {
            // Bytes 00 and FF after the elements are padding. Bytes that are no element at all
            // give no line: the caller then reports nothing to decode.
            const Octets reste = d.subspan(debut);
            if (std::all_of(reste.begin(), reste.end(),
                            [](OCTET b) { return b == 0x00 || b == 0xFF; }))
                return;
            // Leftover bytes are reported only after at least one element, or inside a template.
            // Top-level data that fails at its first byte adds no line. At most 16 bytes are
            // shown, then "...". For example, 20 unparsed bytes at offset 7 show 7 and their first
            // 16 bytes.
            if (debut > 0 || profondeur > 1) {
                std::string octets =
                    HexEspaces(reste.first(std::min<std::size_t>(reste.size(), 16)));
                if (reste.size() > 16) octets += "...";
                L.push_back(O.M(MSG_OCTETS_NON_DECODES) + std::to_string(debut) + " : " + octets);
            }
            return;
        }
        const Octets element = d.subspan(debut, off - debut);
        LignesDecodage lignes;
        // The lines go to a separate list so that a template can keep just its first line. On
        // non-EMV cards, or when the EMV decoder returns false, the generic decoder writes them.
        if (!(O.CARTE == EMV && DecodeEMV(O, lignes, element))) DecodeISO7816(O, lignes, element);
        // Starting from depth 1, templates are entered up to depth 10, so their contents are
        // decoded element by element. A template met at depth 11 is shown whole by its decoder.
        // PARENT tells the inner decoders which tag encloses them.
        if (EstGabarit(e.TAG) && profondeur <= 10) {
            // A template shows its title line; its contents follow, element by element.
            if (!lignes.empty()) L.push_back(lignes.front());
            OPTIONS_DECODAGE interieur = O;
            interieur.PARENT = e.TAG;
            DecodeNiveau(interieur, e.VALEUR, L, profondeur + 1);
        } else {
            L.insert(L.end(), lignes.begin(), lignes.end());
        }
    }
}

}  // namespace

void DecodeDonneesTLV(const OPTIONS_DECODAGE& O, Octets DONNEES, LignesDecodage& L) {
    // Depth 1 is the level at which data that fails from its first byte stays silent.
    DecodeNiveau(O, DONNEES, L, 1);
}
