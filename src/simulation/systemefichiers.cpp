// SPDX-License-Identifier: GPL-3.0-or-later
#include "simulation/systemefichiers.h"

#include <algorithm>

#include "model/octets.h"

namespace {

// Size of one secret-code entry: reference, tries allowed, tries left, verified, length (1 byte
// each), 8 code bytes, flags, 2 padding bytes, so 16.
constexpr std::size_t TAILLE_CODE = 16;
// Fixed part of an object header: kind 1, FID 2, parent 2, SFI 1, read 1, update 1, name length 1,
// name 16, record length 1, body size 2, so 28; the body follows.
constexpr std::size_t TETE_OBJET = 28;

// Cursor over a byte buffer. Octet and Mot do no bounds check of their own, so each caller first
// asks Reste for the bytes it is about to take, sometimes for several fields at once.
class Lecteur {
  public:
    Lecteur(const OCTET* p, std::size_t n) : p_(p), n_(n) {}
    // True when at least k bytes remain after the cursor.
    bool Reste(std::size_t k) const { return n_ - pos_ >= k; }
    OCTET Octet() { return p_[pos_++]; }
    // Reads a little-endian 16-bit word and moves past its two bytes.
    MOT16 Mot() {
        MOT16 v = Lit16LE(p_ + pos_);
        pos_ += 2;
        return v;
    }
    const OCTET* Ici() const { return p_ + pos_; }
    void Saute(std::size_t k) { pos_ += k; }
    std::size_t Position() const { return pos_; }

  private:
    const OCTET* p_;
    std::size_t n_;
    std::size_t pos_ = 0;
};

// Writes the low byte first, so 0x1234 becomes 34 12, the order Lecteur::Mot reads back.
void AjouteMot(std::vector<OCTET>& o, MOT16 v) {
    o.push_back(static_cast<OCTET>(v & 0xFF));
    o.push_back(static_cast<OCTET>(v >> 8));
}

// Accepts a code only with 1 to 15 tries allowed, tries left not above that, verified 0 or 1, a
// value of 1 to 8 bytes, and no flag bit other than SF_CODE_INVALIDE.
bool CodeValide(const CODE_SF& c) {
    return c.ESSAIS_MAX >= 1 && c.ESSAIS_MAX <= 15 && c.ESSAIS_RESTANTS <= c.ESSAIS_MAX &&
           c.VERIFIE <= 1 && !c.VALEUR.empty() && c.VALEUR.size() <= 8 &&
           (c.DRAPEAUX & ~SF_CODE_INVALIDE) == 0;
}

// Checks object i against the objects before it, so it must run once object i is appended and its
// parent is already loaded.
bool ObjetValide(const SYSTEME_FICHIERS& sf, std::size_t i) {
    const OBJET_SF& o = sf.OBJETS[i];
    if (o.GENRE < SF_DF || o.GENRE > SF_EF_CYCLIQUE || o.SFI > 30) return false;
    // Object 0 must be the root DF, with no parent.
    if (i == 0) {
        if (o.GENRE != SF_DF || o.PARENT != SF_AUCUN) return false;
    } else if (o.PARENT >= i || sf.OBJETS[o.PARENT].GENRE != SF_DF) {
        // Parents come first: the tree cannot loop.
        return false;
    }
    switch (o.GENRE) {
        case SF_DF:
            return o.CORPS.empty() && o.LG_ENREG == 0;
        case SF_EF_TRANSPARENT:
            return o.LG_ENREG == 0;
        case SF_EF_LINEAIRE:
        case SF_EF_CYCLIQUE:
            // A record EF needs a body that is a whole number of records, at most 254. For
            // example, record length 10 with a 30-byte body gives 3 records.
            return o.LG_ENREG >= 1 && o.LG_ENREG <= SF_MAX_ENREG &&
                   o.CORPS.size() % o.LG_ENREG == 0 && o.CORPS.size() / o.LG_ENREG <= 254;
    }
    return false;
}

}  // namespace

bool PorteSystemeFichiers(const OCTET* donnees, std::size_t n) {
    return n >= MAGIQUE_SF.size() && std::equal(MAGIQUE_SF.begin(), MAGIQUE_SF.end(), donnees);
}

// On any false return taille stays 0, while sf may keep what was read before the failure. On
// success taille is the number of bytes consumed, which stops before any bytes that follow.
bool DecodeSystemeFichiers(const OCTET* donnees, std::size_t n, SYSTEME_FICHIERS& sf,
                           std::size_t& taille) {
    sf = SYSTEME_FICHIERS{};
    taille = 0;
    if (!PorteSystemeFichiers(donnees, n)) return false;
    Lecteur l(donnees, n);
    l.Saute(MAGIQUE_SF.size());
    if (!l.Reste(1)) return false;
    std::size_t a = l.Octet();
    // The 5 bytes are the two current-object words and the code count P, all read before the next
    // check.
    if (a > SF_MAX_ATR || !l.Reste(a + 5)) return false;
    sf.ATR.assign(l.Ici(), l.Ici() + a);
    l.Saute(a);
    sf.DF_COURANT = l.Mot();
    sf.EF_COURANT = l.Mot();
    std::size_t p = l.Octet();
    // One check covers all P code entries plus the object count K that follows them.
    if (p > SF_MAX_CODES || !l.Reste(p * TAILLE_CODE + 2)) return false;
    for (std::size_t i = 0; i < p; ++i) {
        CODE_SF c;
        c.REF = l.Octet();
        c.ESSAIS_MAX = l.Octet();
        c.ESSAIS_RESTANTS = l.Octet();
        c.VERIFIE = l.Octet();
        std::size_t lg = l.Octet();
        if (lg > 8) return false;
        c.VALEUR.assign(l.Ici(), l.Ici() + lg);
        // Always skips the full 8-byte slot, whatever the code's length.
        l.Saute(8);
        c.DRAPEAUX = l.Octet();
        l.Saute(2);
        if (!CodeValide(c)) return false;
        sf.CODES.push_back(std::move(c));
    }
    std::size_t k = l.Mot();
    if (k < 1 || k > SF_MAX_OBJETS) return false;
    for (std::size_t i = 0; i < k; ++i) {
        if (!l.Reste(TETE_OBJET)) return false;
        OBJET_SF o;
        o.GENRE = static_cast<TYPE_OBJET_SF>(l.Octet());
        o.FID = l.Mot();
        o.PARENT = l.Mot();
        o.SFI = l.Octet();
        o.LECTURE = l.Octet();
        o.MAJ = l.Octet();
        std::size_t lgNom = l.Octet();
        if (lgNom > SF_MAX_NOM) return false;
        o.NOM.assign(l.Ici(), l.Ici() + lgNom);
        // The name slot is always 16 bytes wide; only lgNom of them are kept.
        l.Saute(SF_MAX_NOM);
        o.LG_ENREG = l.Octet();
        std::size_t corps = l.Mot();
        if (!l.Reste(corps)) return false;
        o.CORPS.assign(l.Ici(), l.Ici() + corps);
        l.Saute(corps);
        sf.OBJETS.push_back(std::move(o));
        // Runs after the push so OBJETS[i] exists. Since parents must have lower indexes, a parent
        // is always validated before its children.
        if (!ObjetValide(sf, i)) return false;
    }
    // Without the "QSX1" mark the extension is absent and decoding ends right after the objects.
    if (l.Reste(MAGIQUE_SX.size()) &&
        std::equal(MAGIQUE_SX.begin(), MAGIQUE_SX.end(), l.Ici())) {
        l.Saute(MAGIQUE_SX.size());
        if (!l.Reste(2)) return false;
        std::size_t e = l.Mot();
        if (e > SF_MAX_EXTENSIONS) return false;
        for (std::size_t i = 0; i < e; ++i) {
            // Entry header: kind 1, object 2, key 2, length 2.
            if (!l.Reste(7)) return false;
            OCTET genre = l.Octet();
            MOT16 objet = l.Mot();
            MOT16 cle = l.Mot();
            std::size_t lg = l.Mot();
            if (!l.Reste(lg)) return false;
            std::vector<OCTET> octets(l.Ici(), l.Ici() + lg);
            l.Saute(lg);
            // SF_AUCUN (0xFFFF) is never below k, which is at most 1024, so "whole card" entries
            // always fail this test.
            const bool objetValide = objet < k;
            switch (genre) {
                case SX_REPONSE_SELECT:
                    if (!objetValide || octets.empty()) return false;
                    sf.OBJETS[objet].REPONSE_SELECT = std::move(octets);
                    break;
                case SX_REPONSE_GPO:
                    if (!objetValide || sf.OBJETS[objet].GENRE != SF_DF || octets.empty())
                        return false;
                    sf.OBJETS[objet].REPONSE_GPO = std::move(octets);
                    break;
                case SX_GET_DATA:
                    if (objet != SF_AUCUN && (!objetValide || sf.OBJETS[objet].GENRE != SF_DF))
                        return false;
                    sf.GET_DATA.push_back({objet, cle, std::move(octets)});
                    break;
                case SX_MODE_GSM:
                    sf.GSM = true;
                    break;
                case SX_EN_ATTENTE:
                    sf.EN_ATTENTE = std::move(octets);
                    break;
                case SX_MODE_UICC:
                    sf.UICC = true;
                    break;
                case SX_REFUS:
                    if (octets.size() != 3 ||
                        (objet != SF_AUCUN && (!objetValide || sf.OBJETS[objet].GENRE != SF_DF)))
                        return false;
                    sf.REFUS.push_back(
                        {objet, octets[0], cle, static_cast<MOT16>(octets[1] << 8 | octets[2])});
                    break;
                case SX_LONGUEURS_ENREG: {
                    if (!objetValide) return false;
                    OBJET_SF& o = sf.OBJETS[objet];
                    // The record-kind test comes first, so the division uses a record length that
                    // ObjetValide has already checked to be at least 1. With a 30-byte body and
                    // 10-byte records, exactly 3 lengths are needed, each at most 10.
                    if (!EstEnregistrements(o.GENRE) || octets.size() != o.CORPS.size() / o.LG_ENREG ||
                        std::any_of(octets.begin(), octets.end(),
                                    [&](OCTET lg) { return lg > o.LG_ENREG; }))
                        return false;
                    o.LONGUEURS = std::move(octets);
                    break;
                }
                default:
                    return false;
            }
        }
    }
    // Checked only now because both indexes refer to objects loaded above. The current DF must be
    // a DF, and the current EF is either none or a non-DF object.
    if (sf.DF_COURANT >= k || sf.OBJETS[sf.DF_COURANT].GENRE != SF_DF) return false;
    if (sf.EF_COURANT != SF_AUCUN &&
        (sf.EF_COURANT >= k || sf.OBJETS[sf.EF_COURANT].GENRE == SF_DF)) {
        return false;
    }
    // The position after the last consumed byte, which is where the caller's remaining data
    // begins.
    taille = l.Position();
    return true;
}

void EncodeSystemeFichiers(const SYSTEME_FICHIERS& sf, std::vector<OCTET>& o) {
    // Replaces whatever o held before; the layout written here is the one DecodeSystemeFichiers
    // reads.
    o.assign(MAGIQUE_SF.begin(), MAGIQUE_SF.end());
    o.push_back(static_cast<OCTET>(sf.ATR.size()));
    o.insert(o.end(), sf.ATR.begin(), sf.ATR.end());
    AjouteMot(o, sf.DF_COURANT);
    AjouteMot(o, sf.EF_COURANT);
    o.push_back(static_cast<OCTET>(sf.CODES.size()));
    for (const CODE_SF& c : sf.CODES) {
        o.push_back(c.REF);
        o.push_back(c.ESSAIS_MAX);
        o.push_back(c.ESSAIS_RESTANTS);
        o.push_back(c.VERIFIE);
        o.push_back(static_cast<OCTET>(c.VALEUR.size()));
        // Code slots are padded with 0xFF to 8 bytes; names below are padded with zeros to 16.
        for (std::size_t i = 0; i < 8; ++i) o.push_back(i < c.VALEUR.size() ? c.VALEUR[i] : 0xFF);
        o.push_back(c.DRAPEAUX);
        o.insert(o.end(), 2, 0);
    }
    AjouteMot(o, static_cast<MOT16>(sf.OBJETS.size()));
    for (const OBJET_SF& b : sf.OBJETS) {
        o.push_back(b.GENRE);
        AjouteMot(o, b.FID);
        AjouteMot(o, b.PARENT);
        o.push_back(b.SFI);
        o.push_back(b.LECTURE);
        o.push_back(b.MAJ);
        o.push_back(static_cast<OCTET>(b.NOM.size()));
        for (std::size_t i = 0; i < SF_MAX_NOM; ++i) o.push_back(i < b.NOM.size() ? b.NOM[i] : 0);
        o.push_back(b.LG_ENREG);
        AjouteMot(o, static_cast<MOT16>(b.CORPS.size()));
        o.insert(o.end(), b.CORPS.begin(), b.CORPS.end());
    }
    // The extension, only when something needs it: older cards stay byte for byte the same.
    std::vector<OCTET> x;
    // The entries are first gathered in x because their count e must be written before them.
    MOT16 e = 0;
    // Each entry takes a 7-byte header plus its bytes, and adds one to the count.
    auto entree = [&](OCTET genre, MOT16 objet, MOT16 cle, const std::vector<OCTET>& v) {
        x.push_back(genre);
        AjouteMot(x, objet);
        AjouteMot(x, cle);
        AjouteMot(x, static_cast<MOT16>(v.size()));
        x.insert(x.end(), v.begin(), v.end());
        ++e;
    };
    // Write order: modes, per-object answers, refusals, GET DATA objects, then the waiting answer.
    // The decoder accepts the entries in any order.
    if (sf.GSM) entree(SX_MODE_GSM, SF_AUCUN, 0, {});
    if (sf.UICC) entree(SX_MODE_UICC, SF_AUCUN, 0, {});
    for (std::size_t i = 0; i < sf.OBJETS.size(); ++i) {
        const OBJET_SF& b = sf.OBJETS[i];
        if (!b.REPONSE_SELECT.empty())
            entree(SX_REPONSE_SELECT, static_cast<MOT16>(i), 0, b.REPONSE_SELECT);
        if (!b.REPONSE_GPO.empty()) entree(SX_REPONSE_GPO, static_cast<MOT16>(i), 0, b.REPONSE_GPO);
        if (!b.LONGUEURS.empty())
            entree(SX_LONGUEURS_ENREG, static_cast<MOT16>(i), 0, b.LONGUEURS);
    }
    for (const REFUS_SF& r : sf.REFUS) {
        // The refusal's bytes are INS, SW1 and SW2, the reverse of how the decoder rebuilds SW.
        entree(SX_REFUS, r.OBJET, r.P1P2,
               {r.INS, static_cast<OCTET>(r.SW >> 8), static_cast<OCTET>(r.SW & 0xFF)});
    }
    for (const OBJET_GET_DATA& g : sf.GET_DATA) entree(SX_GET_DATA, g.OBJET, g.P1P2, g.REPONSE);
    if (!sf.EN_ATTENTE.empty()) entree(SX_EN_ATTENTE, SF_AUCUN, 0, sf.EN_ATTENTE);
    // When there are no entries, neither the mark nor the count is written.
    if (e == 0) return;
    o.insert(o.end(), MAGIQUE_SX.begin(), MAGIQUE_SX.end());
    AjouteMot(o, e);
    o.insert(o.end(), x.begin(), x.end());
}
