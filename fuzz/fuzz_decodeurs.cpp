// SPDX-License-Identifier: GPL-3.0-or-later
// Every card data decoder over arbitrary bytes: BER-TLV walk, ISO 7816-4 and EMV decoders,
// security attributes, the node renderer in its three modes and for every node kind, the
// transaction log, SIM headers and files, Calypso templates and records, secret code entry.
// Input: byte 0 the card type, byte 1 the display options, bytes 2-3 a file identifier, the
// rest the data. Every line produced must be valid UTF-8.
#include <cstdlib>
#include <string>
#include <vector>

#include "exploration/calypso.h"
#include "exploration/rendu.h"
#include "exploration/sim.h"
#include "exploration/tlv.h"
#include "model/texte.h"
#include "support.h"

namespace {

// Wordings and lookups without files, so that each run exercises the decoders only.
SOURCES_DECODAGE SourcesFuzz() {
    SOURCES_DECODAGE s;
    s.Message = [](std::int32_t n) { return "M" + std::to_string(n) + " "; };
    s.MessageCarte = [](std::int32_t n) { return "C" + std::to_string(n) + " "; };
    s.TagEMV = [](std::uint32_t tag, std::string& nom) {
        nom = "tag" + std::to_string(tag);
        return (tag & 1u) != 0;
    };
    s.NomAID = [](const std::string& aid, std::string& f, std::string& a) {
        f = aid.size() > 10 ? "f" : "";
        a = aid.size() > 12 ? "a" : "";
        return !f.empty() || !a.empty();
    };
    s.PaysISO3166 = [](int, const std::string& c) { return "pays" + c; };
    s.LangueISO639 = [](const std::string& c) { return "langue" + std::to_string(c.size()); };
    s.MonnaieISO4217 = [](const std::string& c) { return "monnaie" + c; };
    s.CodeServiceISO7813 = [](int a, int b, int c, LignesDecodage& l) {
        l.push_back(std::to_string(a + b + c));
    };
    s.NomFichierSIM = [](MOT16 fid, std::string& nom) {
        nom = HexN(fid, 4) + " - x";
        return (fid & 1) != 0;
    };
    s.PaysGSM = [](MOT16 m) { return m % 2 ? std::string("pays") : std::string(); };
    s.OperateurGSM = [](MOT16 a, MOT16 b) {
        return (a + b) % 2 ? std::string("op") : std::string();
    };
    s.NomCBMI = [](MOT16 id) { return id % 3 ? std::string() : std::string("cbmi"); };
    s.StationMetro = [](std::uint32_t a, std::uint32_t b, std::string& st, std::string& li) {
        st = a % 2 ? "station" : "";
        li = b % 2 ? "ligne" : "";
    };
    return s;
}

void Verifie(const LignesDecodage& l) {
    for (const std::string& s : l) {
        if (!EstUtf8Valide(s)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    static const SOURCES_DECODAGE sources = SourcesFuzz();
    OPTIONS_DECODAGE o;
    o.CARTE = static_cast<TYP_CARTE>(ISO78164 + data[0] % 5);
    o.ENTETE = (data[1] & 0x04) != 0;
    o.MODE = data[1] % 3;
    o.PARENT = (data[1] & 0x08) ? 0x77 : 0;
    o.SOURCES = &sources;
    const MOT16 fid = static_cast<MOT16>(data[2] * 256 + data[3]);
    // A copy of exactly the input bytes, so that the sanitizer sees any read past them.
    const std::vector<OCTET> octets(data + 4, data + size);
    const Octets d(octets.data(), octets.size());

    LignesDecodage l;
    DecodeDonneesTLV(o, d, l);
    DecodeISO7816(o, l, d);
    DecodeEMV(o, l, d);
    DecodeAttributsSecurite(o, l, d);
    DecodeEnteteSIM(o, d, l);
    DecodeEFSIM(o, d, fid, l);
    DecodeFCICalypso(o, l, d);
    DecodeEnrCalypso(o, d, fid, l);
    MontantBinaire(d);
    MontantBCD(d);

    int v = 0, n = 0;
    MOT16 f = 0;
    OCTET etat = 0;
    bool inv = false;
    TypeFichierSIM(d, v);
    IdentFichierSIM(d, f);
    StructureEFSIM(d, v);
    AccesLectureSIM(d, v);
    InvalideSIM(d, inv);
    EnregistrementsSIM(d, v, n);
    EtatCodeSIM(d, data[2] % 5, etat);
    std::array<OCTET, 8> bloc{};
    CodeSecretSIM(std::string(octets.begin(), octets.end()), bloc);
    std::uint32_t bits = 0;
    BitsEnr(d, data[2], data[3] % 34, bits);

    // The data split in two: a log format and a log record.
    const std::size_t moitie = std::min<std::size_t>(d.size(), data[3]);
    std::string valeurs, separateur, titres;
    TableLog(o, (data[1] & 0x10) != 0, d.first(moitie), valeurs, separateur, titres,
             d.subspan(moitie));
    for (const std::string* s : {&valeurs, &separateur, &titres}) {
        if (!EstUtf8Valide(*s)) std::abort();
    }

    // Every node kind, with identifications of every length.
    TstructEnr enr;
    enr.Enr = octets;
    enr.LInfo = static_cast<OCTET>(data[3] % 17);
    for (int i = 0; i < 16; ++i) enr.Info[i] = static_cast<OCTET>(data[i % 4] + i);
    for (int type = EFstandard; type <= EMVLogEF; ++type) {
        enr.TypeEnr = static_cast<TTypeEnr>(type);
        RenduNoeud(o, l, (data[1] & 0x20) != 0, enr);
    }
    enr.TypeEnr = EMVLogEF;
    TstructEnr r = enr;
    r.TypeEnr = EMVLogRecord;
    RenduFichierLog(o, l, d.first(moitie), enr, {&r, &enr});
    RenduEnrLog(o, l, d.first(moitie), r);
    Verifie(l);
    return 0;
}
