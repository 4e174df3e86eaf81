// SPDX-License-Identifier: GPL-3.0-or-later
#include "exploration/banque.h"

#include <algorithm>
#include <mutex>

#include "cardaccess/echange.h"
#include "exploration/emv.h"
#include "exploration/moteur.h"
#include "exploration/rendu.h"
#include "exploration/tlv.h"
#include "host/hote.h"
#include "model/catalogue.h"
#include "model/contextes.h"
#include "model/references.h"
#include "model/verrou.h"

namespace {

// Looks up the first element with this tag under n and copies its value into v. When the caller
// passes noeud, it also gets the node that holds the element, so it can later rewrite that node's
// record in place. The result is ChercheTag's found flag.
bool Valeur(NoeudCarte* n, std::uint32_t tag, std::vector<OCTET>& v, NoeudCarte** noeud = nullptr) {
    NoeudCarte* t = nullptr;
    const bool ok = ChercheTag(n, tag, t, v);
    if (noeud != nullptr) *noeud = t;
    return ok;
}

// The three bytes are written last to first, so a value stored as yy mm dd comes out as dd/mm/yy.
// A value shorter than three bytes is shown as raw hex instead.
std::string Date(const std::vector<OCTET>& v) {
    if (v.size() < 3) return HexOctets(v);
    return Hex2(v[2]) + "/" + Hex2(v[1]) + "/" + Hex2(v[0]);
}

// Decimal digits of BCD bytes (F nibbles and beyond ignored).
std::string ChiffresBCD(const std::vector<OCTET>& v) {
    std::string s;
    for (OCTET b : v) {
        for (int d : {b >> 4, b & 0x0F}) {
            // The high nibble is read before the low one, and the first nibble above 9 ends the
            // whole string. For example, 12 3F 45 gives "123", and the byte 45 is never read.
            if (d > 9) return s;
            s += static_cast<char>('0' + d);
        }
    }
    return s;
}

// A number of 2 bytes in a record "tag tag 02 hi lo" (GET DATA answers of 5 bytes).
int Compteur5(const std::vector<OCTET>& r) {
    // The value is big-endian. For example, 9F 36 02 01 2C gives 1*256 + 44 = 300. A record of any
    // other size gives -1, which COMPTEURS_BANCAIRES treats as not shown.
    return r.size() == 5 ? r[3] * 256 + r[4] : -1;
}

}  // namespace

IDENTITE_BANCAIRE IdentiteBancaire(const OPTIONS_DECODAGE& O, NoeudCarte* A) {
    IDENTITE_BANCAIRE id;
    // With no application node, every field stays empty.
    if (A == nullptr) return id;
    std::vector<OCTET> v;
    const SOURCES_DECODAGE* S = O.SOURCES;
    if (Valeur(A, 0x5F2D, v)) {
        const std::string codes(v.begin(), v.end());
        // The language name in brackets is added only when the decoding sources provide a
        // converter.
        id.LANGUES = codes + (S && S->LangueISO639 ? " (" + S->LangueISO639(codes) + ")" : "");
    }
    if (Valeur(A, 0x87, v) && !v.empty()) id.PRIORITE = std::to_string(v[0]);
    if (Valeur(A, 0x5F25, v)) id.DEBUT = Date(v);
    if (Valeur(A, 0x5F24, v)) id.FIN = Date(v);
    if (Valeur(A, 0x5A, v)) {
        // Each group holds two bytes, which is four hex digits. When the PAN has an odd number of
        // bytes, the last group holds one byte.
        for (std::size_t i = 0; i < v.size(); i += 2)
            id.PAN += Hex2(v[i]) + (i + 1 < v.size() ? Hex2(v[i + 1]) : std::string()) + " ";
        const std::string chiffres = ChiffresBCD(v);
        // The bank lookup needs more than five bytes and at least six decimal digits. Since
        // ChiffresBCD gives only digits, stoul on six of them cannot fail.
        if (v.size() > 5 && chiffres.size() >= 6)
            id.BANQUE = NomBanque(std::stoul(chiffres.substr(0, 6)));
    }
    if (Valeur(A, 0x9F07, v)) {
        id.USAGE = HexOctets(v);
        NoeudCarte* n = nullptr;
        // The tag is looked up a second time to get its node, so that the whole stored record is
        // decoded rather than only its value. The first decoded line is dropped and the rest are
        // kept.
        if (ChercheTag(A, 0x9F07, n, v) && n->Enr != nullptr) {
            LignesDecodage l;
            DecodeEMV(O, l, Octets(n->Enr->Enr.data(), n->Enr->Enr.size()));
            if (!l.empty()) id.LIGNES_USAGE.assign(l.begin() + 1, l.end());
        }
    }
    if (Valeur(A, 0x5F30, v)) {
        id.CODE_SERVICE = HexOctets(v);
        // The three service code digits are the low nibble of the first byte and both nibbles of
        // the second. For example, 02 01 gives 2, 0, 1.
        if (v.size() >= 2 && S && S->CodeServiceISO7813)
            S->CodeServiceISO7813(v[0] & 0x0F, v[1] >> 4, v[1] & 0x0F, id.LIGNES_SERVICE);
    }
    if (Valeur(A, 0x9F1F, v)) id.PISTE1 = CaracteresValeur(v);
    if (Valeur(A, 0x5F28, v)) {
        const std::string code = ChiffresBCD(v);
        // stoi removes leading zeros before the lookup. For example, bytes 02 50 give "0250", and
        // "250" is what gets looked up.
        std::string nom = S && S->PaysISO3166 && !code.empty()
                              ? S->PaysISO3166(0, std::to_string(std::stoi(code)))
                              : "";
        id.PAYS = code + " " + (nom.empty() ? "???" : nom);
    }
    if (Valeur(A, 0x5F20, v)) id.PORTEUR = CaracteresValeur(v);
    // 9F51 is read only when 9F42 is absent, so v holds whichever of the two was found.
    if (Valeur(A, 0x9F42, v) || Valeur(A, 0x9F51, v)) {
        const std::string code = ChiffresBCD(v);
        id.MONNAIE = code;
        if (!code.empty() && S && S->MonnaieISO4217)
            id.MONNAIE += " " + S->MonnaieISO4217(std::to_string(std::stoi(code)));
    }
    if (Valeur(A, 0x9F44, v) && !v.empty())
        id.EXPOSANT = std::to_string(v[0]) + " " + std::string(std::min<int>(v[0], 10), '0');
    return id;
}

LignesDecodage JournalBancaire(const OPTIONS_DECODAGE& O, const NoeudCarte* EFLOG) {
    LignesDecodage l;
    if (EFLOG == nullptr) return l;
    // The log format element, when read, comes first; the records follow it.
    Octets format;
    std::vector<const TstructEnr*> enregistrements;
    for (const auto& e : EFLOG->Enfants) {
        if (e->Enr == nullptr) continue;
        ELEMENT_TLV t;
        std::size_t off = 0;
        const Octets o(e->Enr->Enr.data(), e->Enr->Enr.size());
        // A record whose first element is 9F4F is taken as the log format. If there are several,
        // the last one wins. EMV log records are kept in tree order.
        if (e->Enr->TypeEnr == TLVStandard && LitTLV(o, off, t) && t.TAG == 0x9F4F) {
            format = o;
        } else if (e->Enr->TypeEnr == EMVLogRecord) {
            enregistrements.push_back(e->Enr);
        }
    }
    for (const TstructEnr* r : enregistrements) {
        std::string valeurs, separateur, titres;
        // TableLog is told whether a format was found. The titles and separator are written once,
        // from the first record's call.
        TableLog(O, format.empty(), format, valeurs, separateur, titres,
                 Octets(r->Enr.data(), r->Enr.size()));
        if (l.empty()) {
            l.push_back(titres);
            l.push_back(separateur);
        }
        l.push_back(valeurs);
    }
    return l;
}

std::int32_t ActualiseCompteurs(int CTX, NoeudCarte* APPLICATION, COMPTEURS_BANCAIRES& C) {
    // The interpreter lock is held for the whole refresh. If GardeOccupation cannot be acquired,
    // its own status is returned and nothing is sent.
    std::lock_guard<std::recursive_mutex> verrou(VerrouInterpreteur());
    PCONTEXTE_CARTE c = Contexte(CTX);
    if (c == nullptr || c->PT_ISO() == nullptr || APPLICATION == nullptr)
        return MSG_PAS_D_APPLICATION;
    GardeOccupation occupation;
    if (!occupation.Acquise()) return occupation.Statut();
    GardeContexte marque(CTX);
    EXPLORATION X;
    X.CTX = CTX;
    X.C = c;
    X.ISO = c->PT_ISO();
    X.Racine = &X.ISO->Explo.CNodeMF;
    std::int32_t st = 0;
    std::vector<OCTET> v;
    TAdEnr rep = nullptr;

    NoeudCarte* pin = nullptr;
    // The PIN try counter is read only when the PIN file node holds a 9F17 element. That node is
    // kept in pin so the tree can be updated.
    if (X.ISO->Explo.AppliBancaire.EFPIN != nullptr &&
        Valeur(X.ISO->Explo.AppliBancaire.EFPIN, 0x9F17, v, &pin)) {
        CommandeISO(X, 0x80, 0xCA, 0x9F17, {}, 4, rep, st);
        if (st != 0) return st;
        // The fourth byte of the four-byte answer is the count. It is copied into the tree record
        // so the tree matches the card. A count of zero means the PIN can no longer be presented.
        if (rep != nullptr && rep->Lenr() == 4 && pin->Enr->Lenr() == 4) {
            pin->Enr->Enr[3] = rep->Enr[3];
            C.PIN_RESTANTS = rep->Enr[3];
            C.PIN_POSSIBLE = rep->Enr[3] != 0;
        }
    }
    // The application is selected again by its name (tag 84), and GPO is sent, before the
    // transaction counters are read. Any failed exchange stops the refresh with its status.
    if (Valeur(APPLICATION, 0x84, v)) {
        CommandeISO(X, c->CLA, 0xA4, 0x0400, v, 0, rep, st);
        if (st != 0) return st;
        CommandeISO(X, 0x80, 0xA8, 0x0000, DonneesGPO(APPLICATION, false), 0, rep, st);
        if (st != 0) return st;
    }
    // The two transaction counters read here are 9F36 and 9F13.
    for (MOT16 tag : {MOT16{0x9F36}, MOT16{0x9F13}}) {
        NoeudCarte* n = nullptr;
        if (!Valeur(APPLICATION, tag, v, &n)) continue;
        // rep is cleared so that an answer from an earlier command cannot be mistaken for this
        // one.
        rep = nullptr;
        CommandeISO(X, 0x80, 0xCA, tag, {}, 5, rep, st);
        if (st != 0) return st;
        // The tree record is replaced only when both the answer and the stored record are five
        // bytes long. Otherwise the matching counter keeps its earlier value.
        if (rep == nullptr || rep->Lenr() != 5 || n->Enr->Lenr() != 5) continue;
        n->Enr->Enr = rep->Enr;
        (tag == 0x9F36 ? C.ATC : C.ATC_EN_LIGNE) = Compteur5(rep->Enr);
    }
    // The front end is told that the exploration tree changed.
    HoteCourant().ArbreExplorationModifie(CTX);
    return 0;
}

std::optional<std::array<OCTET, 8>> BlocPIN(const std::string& PIN) {
    // The length is checked before any byte is built, so a bad PIN produces no block at all.
    if (PIN.size() < 4 || PIN.size() > 12) return std::nullopt;
    std::array<OCTET, 8> b;
    b.fill(0xFF);
    // The first byte is 2 followed by the length. For example, "1234" gives 24 12 34 FF FF FF FF
    // FF, and "12345" gives 25 12 34 5F FF FF FF FF.
    b[0] = static_cast<OCTET>(0x20 + PIN.size());
    for (std::size_t i = 0; i < PIN.size(); ++i) {
        // A single non-digit rejects the whole PIN.
        if (PIN[i] < '0' || PIN[i] > '9') return std::nullopt;
        const int d = PIN[i] - '0';
        OCTET& o = b[1 + i / 2];
        // An even-position digit fills the high nibble and sets the low nibble to F. The next
        // digit then replaces that F.
        o = static_cast<OCTET>(i % 2 == 0 ? (d << 4) | 0x0F : (o & 0xF0) | d);
    }
    return b;
}

std::int32_t PresentePIN(int CTX, const std::string& PIN, std::string& TEXTE) {
    const auto bloc = BlocPIN(PIN);
    if (!bloc) {
        TEXTE = Message(MSG_PIN_FORMAT);
        return MSG_PIN_FORMAT;
    }
    std::lock_guard<std::recursive_mutex> verrou(VerrouInterpreteur());
    PCONTEXTE_CARTE c = Contexte(CTX);
    GardeOccupation occupation;
    if (c == nullptr || !occupation.Acquise()) {
        TEXTE = Message(MSG_PIN_ECHEC);
        return MSG_PIN_ECHEC;
    }
    TPDU t;
    std::copy(bloc->begin(), bloc->end(), t.DATA.begin() + IDX_DONNEES);
    std::int32_t st = 0;
    TAdEnr rep = nullptr;
    // VERIFY is sent with P2 0x80 and the 8-byte block. The card's status bytes are then read from
    // the context's ME1 and ME2.
    EchangeISO(CTX, 0x00, 0x20, 0x0080, 8, t, -1, rep, st);
    if (st == 0 && c->ME1 == 0x90 && c->ME2 == 0x00) return 0;
    // In a 63 answer, the low nibble of ME2 drives the message. For example, 63 C2 gives x = 2 and
    // a text starting "1". 63 C0 means no try is left.
    if (st == 0 && c->ME1 == 0x63) {
        const int x = c->ME2 & 0x0F;
        if (x != 0) {
            TEXTE = std::to_string(std::max(0, 3 - x)) + " " + Message(MSG_PRESENTATIONS_FAUSSES);
            return MSG_PRESENTATIONS_FAUSSES;
        }
        TEXTE = Message(MSG_PIN_BLOQUE);
        return MSG_PIN_BLOQUE;
    }
    // This covers an exchange error or any other status word.
    TEXTE = Message(MSG_PIN_ECHEC);
    return MSG_PIN_ECHEC;
}
