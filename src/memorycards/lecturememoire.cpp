// SPDX-License-Identifier: GPL-3.0-or-later
#include "memorycards/lecturememoire.h"

#include <algorithm>
#include <mutex>

#include "cardaccess/echange.h"
#include "host/hote.h"
#include "language/interpreteur.h"
#include "model/catalogue.h"
#include "model/contextes.h"
#include "simulation/fichiersimul.h"

namespace {

// Snapshot buffer sizes in bytes. Memory byte k holds the nibble addresses 2k and 2k+1, because
// Ordre stores the read at nibble address a from byte a / 2.
constexpr std::size_t OCTETS_M4 = 1281;
constexpr std::size_t OCTETS_M9 = 8429;
constexpr OCTET INS_LECTURE = 0xB0;
constexpr OCTET INS_PRESENTATION = 0x20;
constexpr OCTET INS_VALIDATION = 0x40;
// BAS_MEMOIRE is the lowest nibble address a full read goes down to. BAS_MOT_A_MOT stops the
// word-by-word fallback once PLUS_BAS is at or below it.
constexpr std::int32_t BAS_MEMOIRE = 512;
constexpr std::int32_t BAS_MOT_A_MOT = 520;
// One read order carries at most 32 bytes.
constexpr std::int32_t NIBBLES_PAR_ORDRE = 64;

// Shows the catalogue message of that number in a warning box; callers still return the number
// themselves.
void Boite(std::int32_t message) {
    HoteCourant().Boite(GenreBoite::Avertissement, Message(message));
}

// One reading session over a context: the orders, the progress bar and the snapshot.
class Lecteur {
  public:
    // total is in bytes and only scales the progress bar: 1024 for M4, (fin - 512) / 2 for M9.
    Lecteur(int ctx, INSTANTANE_MEMOIRE& s, int total) : ctx_(ctx), s_(s), total_(total) {}

    // Reads [a, b); an empty range sends nothing. False at the first failed order.
    bool Plage(std::int32_t a, std::int32_t b) {
        // Splits the range into orders of at most 64 nibbles. Example: [2400, 2560) is 160
        // nibbles, so it sends orders of 32, 32 and 16 bytes at 2400, 2464 and 2528.
        while (a < b) {
            const std::int32_t n = std::min(NIBBLES_PAR_ORDRE, b - a);
            if (!Ordre(a, n / 2)) return false;
            a += n;
        }
        return true;
    }

    bool Validation() { return Commande(INS_VALIDATION, 0); }
    bool Presentation(std::uint32_t code) {
        // Sends the code big-endian: 0x048D3FFF goes out as 04 8D 3F FF.
        const OCTET d[4] = {static_cast<OCTET>(code >> 24), static_cast<OCTET>(code >> 16),
                            static_cast<OCTET>(code >> 8), static_cast<OCTET>(code)};
        return Commande(INS_PRESENTATION, 4, d);
    }

  private:
    // Sends one ISO OUT read with P1P2 set to the nibble address. A card status other than 0 fails
    // the whole range.
    bool Ordre(std::int32_t a, std::int32_t octets) {
        if (octets <= 0) return true;
        // The progress box's button stops a slow card between two orders.
        if (HoteCourant().ProgressionAbandon()) return false;
        PCONTEXTE_CARTE c = Contexte(ctx_);
        if (c == nullptr) return false;
        TPDU t;
        std::int32_t st = 0;
        if (!EchangeCarte(ctx_, OP_ISO_OUT, c->CLA, INS_LECTURE, static_cast<MOT16>(a), 0, t,
                          octets, st) ||
            st != 0) {
            return false;
        }
        // The answer count may include SW1 SW2: keep what was asked, within the buffer.
        const std::int32_t recus = std::min<std::int32_t>(t.DATA[5], octets);
        const std::int32_t k0 = a / 2;
        for (std::int32_t i = 0; i < recus; ++i) {
            const std::int32_t k = k0 + i;
            // Copying stops at the snapshot's end instead of writing past TRANSTAB or LU.
            if (k < 0 || static_cast<std::size_t>(k) >= s_.TRANSTAB.size()) break;
            s_.TRANSTAB[static_cast<std::size_t>(k)] = t.DATA[IDX_DONNEES + i];
            s_.LU[static_cast<std::size_t>(k)] = true;
        }
        if (recus < octets) return false;
        luTotal_ += octets;
        // Percent of the expected bytes; a total of 0 shows 100. Example with M4 and a total of
        // 1024: after one 32-byte order it shows 3.
        HoteCourant().Progression(total_ > 0 ? luTotal_ * 100 / total_ : 100);
        // Lets the host process pending events, so the abandon button tested at the top of Ordre
        // can register between orders.
        HoteCourant().TraiteEvenements();
        return true;
    }

    // An ISO IN order with P1P2 0 and lc data bytes. It succeeds only when the exchange works and
    // the card status is 0.
    bool Commande(OCTET ins, int lc, const OCTET* donnees = nullptr) {
        PCONTEXTE_CARTE c = Contexte(ctx_);
        if (c == nullptr) return false;
        TPDU t;
        for (int i = 0; i < lc; ++i) t.DATA[IDX_DONNEES + i] = donnees[i];
        std::int32_t st = 0;
        return EchangeCarte(ctx_, OP_ISO_IN, c->CLA, ins, 0, lc, t, -1, st) && st == 0;
    }

    int ctx_;
    INSTANTANE_MEMOIRE& s_;
    int total_;
    int luTotal_ = 0;
};

// Opens the progress box on construction and closes it on destruction, so every return path of a
// reading closes the box.
class Progression {
  public:
    Progression() { HoteCourant().ProgressionDebut(Message(ST_MAP_TITRE), 100); }
    ~Progression() { HoteCourant().ProgressionFin(); }
};

// The SW2 the context last recorded, or 0 when the context is gone.
OCTET Sw2(int ctx) {
    PCONTEXTE_CARTE c = Contexte(ctx);
    return c != nullptr ? c->ME2 : 0;
}

// The holder code presentation of a real M4 card. True when access was granted.
bool PresentePIN(int ctx, Lecteur& l, const FournisseurPIN& pin, OCTET mch, std::int32_t& st) {
    // Without the S4_IV bit, a card already showing 3 failures is not tried at all. That avoids
    // presenting a code to a blocked card.
    const bool invalide = mch & S4_IV;
    if (EchecsPresentation(Sw2(ctx)) == 3 && !invalide) return false;
    // Keeps asking until access is granted, the person cancels or refuses to retype, or the card
    // reports 3 failures.
    for (;;) {
        if (invalide) {
            // Every key compares equal on such a card: one validation decides.
            if (l.Validation()) return true;
            st = ST_MAP_LECTURE;
            Boite(st);
            return false;
        }
        // An empty provider counts as a cancellation, and so does an empty entry.
        const std::optional<std::string> saisie = pin ? pin() : std::nullopt;
        if (!saisie || saisie->empty()) return false;
        const std::optional<std::uint32_t> code = EncodePIN(*saisie);
        if (!code) {
            if (!HoteCourant().Question(Message(ST_MAP_FORMAT_PIN))) return false;
            continue;
        }
        // A failed exchange shows the reading message and asks for the code again.
        if (!l.Presentation(*code) || !l.Validation()) {
            Boite(ST_MAP_LECTURE);
            continue;
        }
        // Failures are counted from SW2 after validation: 0 grants access, 3 means blocked, and 1
        // or 2 is shown to the person before asking again.
        const int n = EchecsPresentation(Sw2(ctx));
        if (n == 0) return true;
        if (n == 3) {
            Boite(ST_MAP_BLOQUEE);
            return false;
        }
        HoteCourant().Boite(GenreBoite::Avertissement,
                            std::to_string(n) + " " + Message(ST_MAP_ESSAIS));
    }
}

// Resets everything: all bytes are 0xFF and none is flagged read. PLUS_BAS equals FIN, so nothing
// below the end is known yet.
void Prepare(INSTANTANE_MEMOIRE& s, TYP_CARTE type, std::size_t taille, std::int32_t fin) {
    s = INSTANTANE_MEMOIRE{};
    s.CARTE = type;
    s.TRANSTAB.assign(taille, 0xFF);
    s.LU.assign(taille, false);
    s.FIN = fin;
    s.PLUS_BAS = fin;
}

// The record's read map holds one bit per byte: byte k sets bit k % 16 of word k / 16. Example:
// byte 35 sets bit 3 of word 2.
void CopieVersContexteM4(const INSTANTANE_MEMOIRE& s, CONTEXTE_M4& m) {
    std::copy_n(s.TRANSTAB.begin(), m.TRANSTAB.size(), m.TRANSTAB.begin());
    m.MEM.fill(0);
    for (std::size_t k = 0; k < s.LU.size() && k / 16 < m.MEM.size(); ++k) {
        if (s.LU[k]) m.MEM[k / 16] = static_cast<MOT16>(m.MEM[k / 16] | (1u << (k % 16)));
    }
    // The M9 record keeps ADS under the name ADSECRET (see CopieVersContexteM9).
    m.ADL = s.P.ADL, m.ADT = s.P.ADT, m.ADC = s.P.ADC, m.ADM = s.P.ADM, m.AD2 = s.P.AD2;
    m.ADS = s.P.ADS, m.AD1 = s.P.AD1;
}

void CopieVersContexteM9(const INSTANTANE_MEMOIRE& s, CONTEXTE_M9& m) {
    std::copy_n(s.TRANSTAB.begin(), m.TRANSTAB.size(), m.TRANSTAB.begin());
    m.MEM.fill(0);
    for (std::size_t k = 0; k < s.LU.size() && k / 16 < m.MEM.size(); ++k) {
        if (s.LU[k]) m.MEM[k / 16] = static_cast<MOT16>(m.MEM[k / 16] | (1u << (k % 16)));
    }
    m.ADL = s.P.ADL, m.ADT = s.P.ADT, m.ADC = s.P.ADC, m.ADM = s.P.ADM, m.AD2 = s.P.AD2;
    m.ADSECRET = s.P.ADS, m.AD1 = s.P.AD1;
}

// The memory of a simulated context, from its file.
bool ChargeFichier(const CONTEXTE_CARTE& c, INSTANTANE_MEMOIRE& s) {
    // The simulation lock is held only while the file is read; decoding runs after it is released.
    std::vector<OCTET> octets;
    {
        std::lock_guard<std::mutex> garde(VerrouSimulation());
        if (!LireFichierOctets(c.NOMSIMUL, octets)) return false;
    }
    if (s.EstM9()) {
        IMAGE_M9 im;
        // A file of the wrong kind is rejected. M9 snapshots need an M9 image, while M4 snapshots
        // accept M4 or B4B0.
        if (!DecodeImageM9(octets, im) || im.TYPE != M9) return false;
        std::copy(im.MEMOIRE.begin(), im.MEMOIRE.end(), s.TRANSTAB.begin());
        s.MCE = im.MODELE;
        s.MCF = 9;
    } else {
        IMAGE_M4 im;
        if (!DecodeImageM4(octets, im) || (im.TYPE != M4 && im.TYPE != B4B0)) return false;
        std::copy(im.MEMOIRE.begin(), im.MEMOIRE.end(), s.TRANSTAB.begin());
        s.MCE = im.MODELE;
        s.MCF = 4;
    }
    // A file gives the whole memory, so every byte counts as read. MCH is then derived from the
    // loaded bytes.
    std::fill(s.LU.begin(), s.LU.end(), true);
    s.MCH = OctetEtat(s.Vue());
    return true;
}

}  // namespace

// The M9 view needs the end address FIN, while the M4 view has a fixed layout.
MEMOIRE_CARTE INSTANTANE_MEMOIRE::Vue() const {
    const std::span<const OCTET> o(TRANSTAB.data(), TRANSTAB.size());
    return EstM9() ? MemoireM9(o, FIN) : MemoireM4(o);
}

// Out of range gives 0xFF, the same value an unread byte keeps after Prepare.
OCTET INSTANTANE_MEMOIRE::Octet(std::int32_t k) const {
    return k >= 0 && static_cast<std::size_t>(k) < TRANSTAB.size()
               ? TRANSTAB[static_cast<std::size_t>(k)]
               : 0xFF;
}

bool INSTANTANE_MEMOIRE::Lu(std::int32_t k) const {
    return k >= 0 && static_cast<std::size_t>(k) < LU.size() && LU[static_cast<std::size_t>(k)];
}

// Example: ADL 2400, ADT 2300, ADC 2000, ADM 1500, AD2 1200, ADS 600 is valid when finZones is at
// least 2400.
bool PointeursMapValides(const POINTEURS& p, std::int32_t finZones) {
    return p.ADL <= finZones && p.ADS >= AD1_FIXE && p.ADL >= p.ADT && p.ADT >= p.ADC &&
           p.ADC >= p.ADM && p.ADM >= p.AD2 && p.AD2 >= p.ADS;
}

// On M9, AD1 is taken from the card only once PLUS_BAS shows that the bytes at E - 30 were read;
// otherwise AD1_FIXE is used. The zone limit is E - 88 on M9 and ZONE_FABRICANT_M4 on M4.
void DecodePointeurs(INSTANTANE_MEMOIRE& s) {
    const MEMOIRE_CARTE m = s.Vue();
    s.P = LitPointeurs(m);
    if (s.EstM9()) {
        const std::int32_t E = s.FIN;
        s.P.AD1 = s.PLUS_BAS <= E - 30 ? 256 * OctetEn(m, E - 30) + OctetEn(m, E - 28) : AD1_FIXE;
        s.P.VALIDES = PointeursMapValides(s.P, E - 88);
    } else {
        s.P.AD1 = AD1_FIXE;
        s.P.VALIDES = PointeursMapValides(s.P, ZONE_FABRICANT_M4);
    }
}

// Each digit fills 4 bits at shifts 26, 22, 18 and 14, and the low 14 bits are set. Example:
// "1234" gives 0x048D3FFF.
std::optional<std::uint32_t> EncodePIN(const std::string& saisie) {
    if (saisie.size() != 4) return std::nullopt;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const char ch = saisie[static_cast<std::size_t>(i)];
        if (ch < '0' || ch > '9') return std::nullopt;
        v |= static_cast<std::uint32_t>(ch & 0x0F) << (26 - 4 * i);
    }
    return v | 0x3FFF;
}

// Bit 0x40 means blocked. Otherwise 0x10 alone is 1 failure and 0x20 alone is 2; both bits, or
// neither, count as 0 (0x30 gives 0).
int EchecsPresentation(OCTET sw2) {
    if (sw2 & 0x40) return 3;
    const bool b4 = sw2 & 0x10, b5 = sw2 & 0x20;
    if (b4 && !b5) return 1;
    if (b5 && !b4) return 2;
    return 0;
}

// Without a usable M4/B4B0 context, the snapshot is reset to XXX and the status is returned
// without a box.
std::int32_t LectureMemoireM4(int CTX, const FournisseurPIN& pin, INSTANTANE_MEMOIRE& s,
                              SOURCE_MEMOIRE source) {
    std::lock_guard<std::recursive_mutex> verrou(VerrouInterpreteur());
    PCONTEXTE_CARTE c = Contexte(CTX);
    if (c == nullptr || c->PT_M4() == nullptr || (c->CARTE != M4 && c->CARTE != B4B0)) {
        Prepare(s, XXX, OCTETS_M4, FIN_M4);
        return ST_MAP_PAS_DE_CARTE;
    }
    Prepare(s, c->CARTE, OCTETS_M4, FIN_M4);
    std::int32_t st = 0;
    // A simulated context read in AUTO mode comes from its file. On failure every byte is flagged
    // unread, but the pointers and the context record are still filled.
    if (c->SIMUL && source == SOURCE_MEMOIRE::AUTO) {
        s.SIMULE = true;
        if (ChargeFichier(*c, s)) {
            s.PLUS_BAS = BAS_MEMOIRE;
        } else {
            std::fill(s.LU.begin(), s.LU.end(), false);
            st = ST_MAP_LECTURE;
            Boite(st);
        }
        DecodePointeurs(s);
        CopieVersContexteM4(s, *c->PT_M4());
        return st;
    }
    // On the card path, the state bytes come from the context record rather than from memory.
    s.MCE = c->PT_M4()->MCE;
    s.MCF = c->PT_M4()->MCF;
    s.MCH = c->PT_M4()->MCH;
    Progression progression;
    Lecteur l(CTX, s, 1024);
    // The manufacturer zone is read first, because the pointers that bound the other zones are
    // decoded from it.
    bool ok = l.Plage(ZONE_FABRICANT_M4, FIN_M4);
    if (ok) s.PLUS_BAS = ZONE_FABRICANT_M4;
    DecodePointeurs(s);
    if (ok && s.P.VALIDES) {
        ok = l.Plage(s.P.ADL, ZONE_FABRICANT_M4);
        if (ok) s.PLUS_BAS = std::min(s.PLUS_BAS, s.P.ADL);
        // When byte 1278 has a bit of 0x60, no code is needed. The read goes down to ADS, or to
        // BAS_MEMOIRE when byte 1276 has all of 0x38.
        const OCTET verrou1278 = s.Octet(1278);
        if (ok && (verrou1278 & 0x60)) {
            const bool tout = (s.Octet(1276) & 0x38) == 0x38;
            const std::int32_t bas = tout ? BAS_MEMOIRE : s.P.ADS;
            ok = l.Plage(bas, s.P.ADL);
            if (ok) s.PLUS_BAS = std::min(s.PLUS_BAS, bas);
        } else if (ok) {
            // A refused or cancelled code is not a reading error: the zone below ADL simply stays
            // unread. st may already carry a message set by PresentePIN.
            if (PresentePIN(CTX, l, pin, s.MCH, st)) {
                ok = l.Plage(s.P.ADM, s.P.ADL);
                if (ok) s.PLUS_BAS = std::min(s.PLUS_BAS, s.P.ADM);
            }
        }
    } else if (ok) {
        // With invalid pointers, memory is read 8 nibbles at a time downward until a read fails.
        // That failure leaves ok false, so the reading message is shown.
        while (s.PLUS_BAS > BAS_MOT_A_MOT && (ok = l.Plage(s.PLUS_BAS - 8, s.PLUS_BAS))) {
            s.PLUS_BAS -= 8;
        }
    }
    if (!ok) {
        st = ST_MAP_LECTURE;
        Boite(st);
    }
    CopieVersContexteM4(s, *c->PT_M4());
    return st;
}

std::int32_t LectureMemoireM9(int CTX, INSTANTANE_MEMOIRE& s, SOURCE_MEMOIRE source) {
    std::lock_guard<std::recursive_mutex> verrou(VerrouInterpreteur());
    PCONTEXTE_CARTE c = Contexte(CTX);
    if (c == nullptr || c->PT_M9() == nullptr || c->CARTE != M9) {
        Prepare(s, XXX, OCTETS_M9, FIN_M4);
        return ST_MAP_PAS_DE_CARTE;
    }
    // The end address comes from the context record; FinM9Valide keeps it within the buffer.
    const std::uint32_t E = c->PT_M9()->ADFINM9;
    if (!FinM9Valide(E)) {
        // An end address beyond the memory record cannot be mapped.
        Prepare(s, XXX, OCTETS_M9, FIN_M4);
        Boite(ST_MAP_FIN_M9);
        return ST_MAP_FIN_M9;
    }
    const std::int32_t fin = static_cast<std::int32_t>(E);
    Prepare(s, M9, OCTETS_M9, fin);
    s.NomCarte = c->PT_M9()->NomCarte;
    std::int32_t st = 0;
    if (c->SIMUL && source == SOURCE_MEMOIRE::AUTO) {
        s.SIMULE = true;
        if (ChargeFichier(*c, s)) {
            s.PLUS_BAS = BAS_MEMOIRE;
        } else {
            std::fill(s.LU.begin(), s.LU.end(), false);
            st = ST_MAP_LECTURE;
            Boite(st);
        }
        DecodePointeurs(s);
        CopieVersContexteM9(s, *c->PT_M9());
        return st;
    }
    s.MCE = c->PT_M9()->MCE;
    s.MCF = c->PT_M9()->MCF;
    s.MCH = c->PT_M9()->MCH;
    Progression progression;
    Lecteur l(CTX, s, (fin - BAS_MEMOIRE) / 2);
    // An S4_IV card gets one validation before reading; any other card skips it.
    bool ok = !(s.MCH & S4_IV) || l.Validation();
    // The last 88 nibbles are read first, because they hold the pointers and the lock byte.
    // Example: fin 0x10E0 reads [4232, 4320).
    if (ok) ok = l.Plage(fin - 88, fin);
    if (ok) s.PLUS_BAS = fin - 88;
    DecodePointeurs(s);
    const POINTEURS p = s.P;
    // Does nothing after an earlier failure or for an empty range; otherwise it lowers PLUS_BAS
    // only on success.
    auto suite = [&](std::int32_t a, std::int32_t b) {
        if (!ok || a == b) return;
        ok = l.Plage(a, b);
        if (ok) s.PLUS_BAS = std::min(s.PLUS_BAS, a);
    };
    if (ok && p.VALIDES) {
        suite(p.ADL, fin - 88);
        suite(p.ADT, p.ADL);
        suite(p.ADC, p.ADT);
        suite(p.ADM, p.ADC);
        // The lock byte is memory byte fin / 2 - 4. Any bit of 0x58 skips [ADS, ADM), and any bit
        // of 0x78 also skips everything below ADS.
        const OCTET verrou = s.Octet(fin / 2 - 4);
        if ((verrou & 0x58) == 0) suite(p.ADS, p.ADM);
        if ((verrou & 0x78) == 0) suite(BAS_MEMOIRE, p.ADS);
    } else if (ok) {
        while (s.PLUS_BAS > BAS_MOT_A_MOT && (ok = l.Plage(s.PLUS_BAS - 8, s.PLUS_BAS))) {
            s.PLUS_BAS -= 8;
        }
    }
    // P is decoded again from the bytes as they now stand; p kept the pointers that chose the
    // ranges.
    DecodePointeurs(s);
    if (!ok) {
        st = ST_MAP_LECTURE;
        Boite(st);
    }
    CopieVersContexteM9(s, *c->PT_M9());
    return st;
}

// Unread bytes go into the image as 0xFF from Prepare. The M9 image records FIN as ADFIN and a 90
// 00 status, and the M4 image keeps the card kind, M4 or B4B0.
std::vector<OCTET> ImageInstantane(const INSTANTANE_MEMOIRE& s) {
    std::vector<OCTET> octets;
    if (s.EstM9()) {
        IMAGE_M9 im;
        im.TYPE = M9;
        im.MODELE = s.MCE;
        im.ADFIN = static_cast<std::uint32_t>(s.FIN);
        std::copy_n(s.TRANSTAB.begin(), std::min(s.TRANSTAB.size(), im.MEMOIRE.size()),
                    im.MEMOIRE.begin());
        im.SW1 = 0x90;
        im.SW2 = 0x00;
        EncodeImageM9(im, octets);
    } else {
        IMAGE_M4 im;
        im.TYPE = s.CARTE;
        im.MODELE = s.MCE;
        std::copy_n(s.TRANSTAB.begin(), std::min(s.TRANSTAB.size(), im.MEMOIRE.size()),
                    im.MEMOIRE.begin());
        EncodeImageM4(im, octets);
    }
    return octets;
}

std::int32_t CaptureInstantane(const INSTANTANE_MEMOIRE& s, const std::string& chemin) {
    // A snapshot reset to XXX, as after a failed read, is refused.
    if (s.CARTE != M4 && s.CARTE != B4B0 && s.CARTE != M9) return ST_MAP_ECRITURE;
    const std::vector<OCTET> octets = ImageInstantane(s);
    // The image is encoded before taking the simulation lock, which is the one ChargeFichier holds
    // while it reads.
    std::lock_guard<std::mutex> garde(VerrouSimulation());
    return EcrireFichierAtomique(chemin, octets) ? 0 : ST_MAP_ECRITURE;
}
