// SPDX-License-Identifier: GPL-3.0-or-later
#include "simulation/ordresscot.h"

#include <algorithm>

#include "crypto/blocs.h"
#include "simulation/simulation.h"

namespace {

// The parameters of an order as the request lays them out.
struct ORDRE {
    // Taken from T.DATA[2] by OrdreScot; only the values of INS_M4 or INS_M9, depending on the
    // card, ever reach Execute.
    OCTET INS = 0;
    std::int32_t A = 0;  // P1P2, a nibble address
    // P3 from T.DATA[5], or 0 when the request is a four-byte command; several orders check it
    // against the data length they expect.
    int P3 = 0;
    // Points to T.DATA + 6, just after P3; orders index it up to the number of bytes they expect.
    const OCTET* D = nullptr;  // command data
};

// Instructions the M4 card answers; OrdreScot answers any other with 6D 00 before Execute runs.
constexpr std::array<OCTET, 17> INS_M4 = {0x0E, 0x10, 0x20, 0x30, 0x40, 0x50, 0x70, 0x80, 0x82,
                                          0x84, 0x86, 0x88, 0xA0, 0xA8, 0xB0, 0xC0, 0xD0};
// Compared with INS_M4 it lacks 0x0E, 0x82 to 0x88 and 0xA8, so an M9 card never runs Effacement
// or Recherche(o, true), and Calcul only under 0x80.
constexpr std::array<OCTET, 11> INS_M9 = {0x10, 0x20, 0x30, 0x40, 0x50, 0x70,
                                          0x80, 0xA0, 0xB0, 0xC0, 0xD0};

// Start of the computation key block of each order, above ADS.
struct BLOC_CALCUL {
    OCTET ins;
    std::int32_t decalage;
};
// The offset is added to ADS to find the key block: 0x86, for example, uses the block at ADS + 48.
// An instruction missing from the table keeps offset 0.
constexpr std::array<BLOC_CALCUL, 5> BLOCS_CALCUL = {
    {{0x80, 0}, {0x82, 96}, {0x84, 192}, {0x86, 48}, {0x88, 144}}};

// Search orders examine words up to these addresses.
constexpr std::int32_t FIN_RECHERCHE_ECRIT_M4 = 2560;
// Recherche uses the first limit for the written-word search (0xA8) and this one for the
// erased-word search (0xA0). The limit is inclusive: the loop runs while p <= limit.
constexpr std::int32_t FIN_RECHERCHE_EFFACE_M4 = 1280;
constexpr std::int32_t FIN_RECHERCHE_M9 = 8428;

template <std::size_t N>
bool Contient(const std::array<OCTET, N>& t, OCTET v) {
    // Linear search of a small constant table.
    return std::find(t.begin(), t.end(), v) != t.end();
}

// Runs one order over a card, writing into the caller's response buffer and STATUS by reference.
// Each order reads and changes the card fields directly. Refus is the only path that clears the
// response and makes the card mute.
class Ordres {
  public:
    Ordres(CARTE_SCOT& c, std::vector<OCTET>& r, std::int32_t& st)
        : c_(c), reponse_(r), status_(st) {}

    // Each instruction maps to one method. The default case changes nothing, so the card keeps the
    // SW1 and SW2 it had.
    void Execute(const ORDRE& o) {
        switch (o.INS) {
            case 0x0E:
                Effacement(o);
                break;
            case 0x10:
                PresentationCle1(o, PRES_CLE_1A, CLE::C1A);
                break;
            case 0x30:
                PresentationCle1(o, PRES_CLE_1B, CLE::C1B);
                break;
            case 0x20:
                PresentationCle2(o);
                break;
            case 0x40:
                ValidationLecture();
                break;
            case 0x50:
                Verrou(o);
                break;
            case 0x70:
                ValidationEcriture(o);
                break;
            case 0x80:
            case 0x82:
            case 0x84:
            case 0x86:
            case 0x88:
                Calcul(o);
                break;
            case 0xA0:
                // The same instruction byte means an argument search on M9 and a search for the
                // first erased word on M4.
                if (M9()) {
                    RechercheArgument(o);
                } else {
                    Recherche(o, false);
                }
                break;
            case 0xA8:
                Recherche(o, true);
                break;
            case 0xB0:
                Lecture(o);
                break;
            case 0xC0:
                LectureResultat();
                break;
            case 0xD0:
                Ecrit(o);
                break;
            default:
                break;
        }
    }

  private:
    bool M9() const { return c_.VUE.M9; }
    OCTET Etat() const { return OctetEtat(c_.VUE); }
    // Both tests read one bit of the state byte that OctetEtat derives from the memory view, so a
    // memory write changes them at once.
    bool Invalide() const { return Etat() & S4_IV; }
    bool Personnalisee() const { return Etat() & S6_LC; }

    // MUET makes OrdreScot turn down every later call with no data while it stays set. SW1 and SW2
    // are not touched here.
    void Refus() {
        c_.MUET = 1;
        status_ = ST_SIMUL_MUETTE;
        reponse_.clear();
    }
    // The current SW2 is passed in, so bits set just before the call (SW2_REGLE, SW2_INTROUVABLE)
    // reach StatutsSW2. Callers therefore set those bits first and call this afterwards.
    void Recalcule() { c_.SW2 = StatutsSW2(c_.VUE, c_.SW2); }
    // A negative address means the counter update has no nibble to program.
    void Programme(const PROGRAMMATION& p) {
        if (p.ADRESSE >= 0) ProgrammeNibble(c_.MEMOIRE, p.ADRESSE, p.BITS);
    }
    // RESULTAT_CHANGE tells the caller the result bytes were written. RESULTAT_DISPO lets 0xC0
    // read them.
    void PoseResultat(const std::array<OCTET, 8>& r) {
        c_.RESULTAT = r;
        c_.RESULTAT_CHANGE = true;
        c_.RESULTAT_DISPO = 1;
    }

    // 0x10 and 0x30: key 1A or 1B.
    void PresentationCle1(const ORDRE& o, int genre, CLE cle) {
        // The presentation kind is recorded and CLE_OK cleared before any check, so a refused
        // presentation leaves this kind current and no key valid.
        c_.PRESENTATION = static_cast<std::uint32_t>(genre);
        c_.CLE_OK = 0;
        const COMPTEUR k = LitCompteur(c_.VUE);
        const ZONE_CLE z = ZoneCle(c_.VUE, cle);
        // Refused while the counter is pending, on an unpersonalised card, with unsound pointers,
        // with a key area the pointers leave no room for, or when P3 is not the key length.
        if (k.EN_ATTENTE || !Personnalisee() || !LitPointeurs(c_.VUE).VALIDES || z.LONGUEUR < 0 ||
            o.P3 != z.LONGUEUR) {
            return Refus();
        }
        // Only the comparison result is kept here; the presentation counter changes only when 0x40
        // validates.
        c_.CLE_OK = CompareCle(c_.VUE, z.DEBUT, o.D, o.P3);
        Recalcule();
    }

    // 0x20: key 2, followed by key 1A while the counter is pending.
    void PresentationCle2(const ORDRE& o) {
        c_.PRESENTATION = PRES_CLE_2;
        c_.CLE_OK = 0;
        // An unpersonalised card compares key 2 with the default key area, without looking at the
        // pointers or the counter.
        if (!Personnalisee()) {
            const ZONE_CLE z = ZoneCle(c_.VUE, CLE::DEFAUT);
            if (o.P3 != z.LONGUEUR) return Refus();
            c_.CLE_OK = CompareCle(c_.VUE, z.DEBUT, o.D, o.P3);
        } else {
            if (!LitPointeurs(c_.VUE).VALIDES) return Refus();
            const ZONE_CLE z = ZoneCle(c_.VUE, CleDeux(c_.VUE));
            // A key area the pointers leave no room for cannot be compared.
            if (z.LONGUEUR < 0) return Refus();
            // While the counter is pending, the data is key 2 followed at once by key 1A. P3 must
            // be z.LONGUEUR + LONGUEUR_CLE_1A, and the 1A comparison starts at o.D + z.LONGUEUR.
            // Both keys must match.
            if (LitCompteur(c_.VUE).EN_ATTENTE) {
                if (o.P3 != z.LONGUEUR + LONGUEUR_CLE_1A) return Refus();
                const ZONE_CLE z1 = ZoneCle(c_.VUE, CLE::C1A);
                c_.CLE_OK = CompareCle(c_.VUE, z.DEBUT, o.D, z.LONGUEUR) &&
                            CompareCle(c_.VUE, z1.DEBUT, o.D + z.LONGUEUR, LONGUEUR_CLE_1A);
            } else {
                if (o.P3 != z.LONGUEUR) return Refus();
                c_.CLE_OK = CompareCle(c_.VUE, z.DEBUT, o.D, o.P3);
            }
        }
        Recalcule();
    }

    // 0x40: the presentation goes into the counter and grants access.
    void ValidationLecture() {
        // An invalidated card grants access without touching the counter.
        if (Invalide()) {
            c_.ACCES = 1;
            return Recalcule();
        }
        const COMPTEUR k = LitCompteur(c_.VUE);
        // A full counter refuses the validation outright.
        if (k.PLEIN) return Refus();
        const bool ok = c_.CLE_OK;
        // With nothing pending, the counter records success or failure for the kind of the last
        // presentation. A failure adds SW2_REGLE and takes access away.
        if (!k.EN_ATTENTE) {
            Programme(MajCompteur(c_.VUE, ok, static_cast<int>(c_.PRESENTATION)));
            if (!ok) c_.SW2 |= SW2_REGLE;
            c_.ACCES = ok;
        } else if (!Personnalisee()) {
            return Refus();
        } else if (c_.PRESENTATION == PRES_CLE_2) {
            c_.PRESENTATION = PRES_CLE_1A;
            Programme(MajCompteur(c_.VUE, ok, static_cast<int>(c_.PRESENTATION)));
            c_.ACCES = ok;
            if (!ok) {
                c_.SW2 |= SW2_REGLE | SW2_INTROUVABLE;
                Recalcule();
                return Refus();
            }
        }
        Recalcule();
    }

    // 0x50: only the bits 7 to 3 of the lock byte can be programmed.
    void Verrou(const ORDRE& o) {
        if (Invalide()) return Refus();
        const std::int32_t k = OctetVerrou(c_.VUE);
        // The lock byte offset from the view must fall inside the memory span, or the order is
        // refused.
        if (k < 0 || static_cast<std::size_t>(k) >= c_.MEMOIRE.size()) return Refus();
        const auto i = static_cast<std::size_t>(k);
        c_.MEMOIRE[i] = NouveauVerrou(c_.MEMOIRE[i], o.D[0]);
        Recalcule();
    }

    // 0x70: closes a written word, under the presentation its control nibble asks for.
    void ValidationEcriture(const ORDRE& o) {
        // The word at A must be writable and its control nibble must still have bit 3 (0x8) set,
        // that is, the word must still be open.
        const ECRITURE e = Ecriture(c_.VUE, o.A);
        const int controle = Nibble(c_.VUE, o.A);
        if (Invalide() || e == ECRITURE::NON || !(controle & 0x8)) {
            Recalcule();
            return Refus();
        }
        // A word that needs no validation is closed without any key.
        if (e == ECRITURE::SANS_VALIDATION) {
            ProgrammeNibble(c_.MEMOIRE, o.A, 0x8);
            return Recalcule();
        }
        const COMPTEUR k = LitCompteur(c_.VUE);
        const auto genre = static_cast<int>(c_.PRESENTATION);
        // Closing needs a presentation of the kind the control nibble asks for, and a counter that
        // is neither pending nor full.
        if (genre != PRES_AUCUNE && PresentationAttendue(controle) == genre && !k.EN_ATTENTE &&
            !k.PLEIN) {
            // A good key closes the word. A bad one counts a failure in the counter and leaves the
            // word open.
            if (c_.CLE_OK) {
                ProgrammeNibble(c_.MEMOIRE, o.A, 0x8);
            } else {
                Programme(MajCompteur(c_.VUE, false, genre));
                c_.SW2 |= SW2_REGLE;
            }
            c_.ACCES = c_.CLE_OK;
            return Recalcule();
        }
        Recalcule();
        Refus();
    }

    // 0xD0: ANDs four bytes into the memory; a word that needs a validation stays open.
    void Ecrit(const ORDRE& o) {
        const ECRITURE e = Ecriture(c_.VUE, o.A);
        if (Invalide() || e == ECRITURE::NON || !(Nibble(c_.VUE, o.A) & 0x8)) return Refus();
        // Exactly four data bytes are taken, whatever P3 says.
        std::array<OCTET, 4> mot = {o.D[0], o.D[1], o.D[2], o.D[3]};
        // Because the word is ANDed into memory, a 1 in bit 7 of the first byte leaves that memory
        // bit unchanged. A set control bit therefore survives, and the word waits for 0x70.
        if (e == ECRITURE::AVEC_VALIDATION) mot[0] |= 0x80;
        // A is a nibble address, so the byte index is A / 2.
        EcritEt(c_.MEMOIRE, o.A / 2, mot);
        Recalcule();
    }

    // 0x0E: erases whole bytes of the transaction or confidential zone.
    void Effacement(const ORDRE& o) {
        // Models 1 and 2 have no erase. The two data bytes give the end nibble address: D = 01 40
        // gives E = 320.
        if (c_.MODELE == 1 || c_.MODELE == 2 || o.P3 != 2) return Refus();
        const std::int32_t E = o.D[0] * 256 + o.D[1];
        if (Ecriture(c_.VUE, o.A, true) != ECRITURE::AVEC_VALIDATION) return Refus();
        // Zones exist only on a personalised card with sound pointers: the pointers of any
        // other card would reach past the memory.
        const POINTEURS p = LitPointeurs(c_.VUE);
        DROIT_EFFACEMENT d;
        bool zone = false;
        // For the transaction zone, A must be in [ADT, ADL - 1] and E in [ADT, ADL]. The
        // confidential zone uses [ADC, ADT - 1] and [ADC, ADT] in the same way.
        if (Personnalisee() && p.VALIDES) {
            if (o.A >= p.ADT && o.A <= p.ADL - 1 && E >= p.ADT && E <= p.ADL) {
                d = DroitEffacementTransactions(c_.VUE);
                zone = true;
            } else if (o.A >= p.ADC && o.A <= p.ADT - 1 && E >= p.ADC && E <= p.ADT) {
                d = DroitEffacementConfidentielle(c_.VUE);
                zone = true;
            }
        }
        // Right 3 needs no presentation. Any other right needs the presentation it names, with
        // access granted.
        const bool permis =
            d.DROIT == 3 ||
            (PresentationDuDroit(d.DROIT) == static_cast<int>(c_.PRESENTATION) && c_.ACCES);
        // An erase that is not allowed only adds SW2_REGLE. The memory is untouched, the card does
        // not go mute and SW2 is not recomputed.
        if (!zone || !d.ACTIF || !permis) {
            c_.SW2 |= SW2_REGLE;
            return;
        }
        // The loop walks nibbles from A to E - 1 and clears whole bytes. A = 320 and E = 328 set
        // bytes 160 to 163 to 0xFF, and an odd A erases the whole byte that holds it.
        for (std::int32_t x = o.A; x < E; ++x) {
            const auto k = static_cast<std::size_t>(x / 2);
            if (k < c_.MEMOIRE.size()) c_.MEMOIRE[k] = 0xFF;
        }
    }

    // 0x80 to 0x88: a certificate of the data and of a memory word under a key block.
    void Calcul(const ORDRE& o) {
        // Cleared first, so after a refused computation 0xC0 is refused too until a new result is
        // set.
        c_.RESULTAT_DISPO = 0;
        std::int32_t decalage = 0;
        for (const BLOC_CALCUL& b : BLOCS_CALCUL) {
            if (b.ins == o.INS) decalage = b.decalage;
        }
        const POINTEURS p = LitPointeurs(c_.VUE);
        const std::int32_t base = p.ADS + decalage;
        // Eight data bytes carry the word address in their last two.
        const std::int32_t A = o.P3 == 8 ? o.D[6] * 256 + o.D[7] : o.A;
        const COMPTEUR k = LitCompteur(c_.VUE);
        // The key block must fit below AD2, the four-byte word at A must be readable, and the
        // counter must be neither full nor pending. M4 also needs access granted; M9 does not.
        const bool ok = !Invalide() && Personnalisee() && p.VALIDES && p.ADS != p.AD2 &&
                        p.AD2 >= base + TAILLE_BLOC_CALCUL && Lisible(c_.VUE, A, 4, c_.ACCES) &&
                        !k.PLEIN && !k.EN_ATTENTE && (M9() || c_.ACCES);
        if (!ok) return Refus();
        OCTET K1[8], K2[8];
        ClesBlocCalcul(c_.VUE, base, K1, K2);
        OCTET X[8] = {o.D[0],
                      o.D[1],
                      o.D[2],
                      o.D[3],
                      o.D[4],
                      o.D[5],
                      static_cast<OCTET>(A / 256),
                      static_cast<OCTET>(A % 256)};
        OCTET Y[8];
        // DesBloc runs under K1 with flag true. Bytes 4 to 7 are then XORed with OctetEn at A + 4
        // to A + 7, followed by K1 with flag true, K2 with flag false and K1 with flag true again.
        // The final block is the 8-byte result.
        DesBloc(K1, X, Y, true);
        for (int i = 4; i < 8; ++i) Y[i] = static_cast<OCTET>(Y[i] ^ OctetEn(c_.VUE, A + i));
        DesBloc(K1, Y, X, true);
        DesBloc(K2, X, Y, false);
        DesBloc(K1, Y, X, true);
        std::array<OCTET, 8> r{};
        std::copy(X, X + 8, r.begin());
        PoseResultat(r);
    }

    // The word after p in a search: the jumps over the key areas and to the manufacturer
    // zone only ever move forward.
    std::int32_t MotSuivant(std::int32_t p, const POINTEURS& ptr) const {
        // A word is four bytes, which is eight nibbles. The jump from COMPTEUR_DEFAUT goes to ADC,
        // and the word ending at ADL jumps to ZONE_FABRICANT_M4. A jump that would not move
        // forward falls back to p + 8, so the search loop always ends.
        std::int32_t s = p + 8;
        if (p == COMPTEUR_DEFAUT) {
            s = ptr.ADC;
        } else if (p + 8 == ptr.ADL) {
            s = ZONE_FABRICANT_M4;
        }
        return s > p ? s : p + 8;
    }

    // The four bytes of the word at nibble address p sit at p, p + 2, p + 4 and p + 6.
    std::array<OCTET, 4> Mot(std::int32_t p) const {
        return {OctetEn(c_.VUE, p), OctetEn(c_.VUE, p + 2), OctetEn(c_.VUE, p + 4),
                OctetEn(c_.VUE, p + 6)};
    }

    // 0xA8 (first written word) and 0xA0 (first erased word) of the M4 card.
    void Recherche(const ORDRE& o, bool ecrit) {
        // Models 1 and 2 refuse the search, and it carries no data.
        if (c_.MODELE == 1 || c_.MODELE == 2 || o.P3 != 0) return Refus();
        // SW2 starts from zero, so rule bits left by earlier orders do not carry over.
        c_.SW2 = 0;
        const bool acces = c_.ACCES;
        // An unreadable start word sets SW2_REGLE without making the card mute.
        if (!Lisible(c_.VUE, o.A, 4, acces)) {
            c_.SW2 |= SW2_REGLE;
            return Recalcule();
        }
        const POINTEURS ptr = LitPointeurs(c_.VUE);
        const std::int32_t fin = ecrit ? FIN_RECHERCHE_ECRIT_M4 : FIN_RECHERCHE_EFFACE_M4;
        // A written-word search on a personalised card without access stops at its first word.
        const bool sousAcces = ecrit && Personnalisee() && !acces;
        std::int32_t p = o.A;
        bool trouve = false, arrete = false;
        do {
            if (!Lisible(c_.VUE, p, 4, acces) || sousAcces) {
                arrete = true;
                break;
            }
            const std::array<OCTET, 4> m = Mot(p);
            // A word counts as erased when all four bytes are 0xFF. The written search stops at
            // the first word that is not erased; the erased search stops at the first word that
            // is.
            const bool efface = std::all_of(m.begin(), m.end(), [](OCTET b) { return b == 0xFF; });
            if (efface != ecrit) {
                trouve = true;
                break;
            }
            p = MotSuivant(p, ptr);
        } while (p <= fin);
        // When nothing is found, SW2_INTROUVABLE is added. An erased search that hit an unreadable
        // word also goes mute.
        if (!trouve) {
            c_.SW2 |= SW2_INTROUVABLE;
            if (arrete && !ecrit) {
                Recalcule();
                return Refus();
            }
        } else {
            const std::array<OCTET, 4> m = Mot(p);
            // The result is the address in big-endian, then 0A 00, then the word: p = 320 gives 01
            // 40 0A 00 followed by the four bytes.
            PoseResultat({static_cast<OCTET>(p / 256), static_cast<OCTET>(p % 256), 0x0A, 0x00,
                          m[0], m[1], m[2], m[3]});
        }
        Recalcule();
    }

    // 0xA0 of the M9 card: the first word from A whose first two bytes are the argument.
    void RechercheArgument(const ORDRE& o) {
        // The argument is two bytes, matched against the first two bytes of each word.
        if (o.P3 != 2) return Refus();
        c_.SW2 = 0;
        const bool acces = c_.ACCES;
        if (!Lisible(c_.VUE, o.A, 4, acces)) {
            c_.SW2 |= SW2_REGLE;
            return Recalcule();
        }
        std::int32_t p = o.A;
        bool trouve = false;
        do {
            // An unreadable word ends the search as not found, without Refus.
            if (!Lisible(c_.VUE, p, 4, acces)) break;
            if (OctetEn(c_.VUE, p) == o.D[0] && OctetEn(c_.VUE, p + 2) == o.D[1]) {
                trouve = true;
                break;
            }
            p += 8;
        } while (p <= FIN_RECHERCHE_M9);
        if (!trouve) {
            c_.SW2 |= SW2_INTROUVABLE;
        } else {
            const std::array<OCTET, 4> m = Mot(p);
            // Bytes 2 and 3 hold the view's end address where the M4 puts 0A 00.
            const std::int32_t E = c_.VUE.FIN;
            PoseResultat({static_cast<OCTET>(p / 256), static_cast<OCTET>(p % 256),
                          static_cast<OCTET>(E / 256), static_cast<OCTET>(E % 256), m[0], m[1],
                          m[2], m[3]});
        }
        Recalcule();
    }

    // 0xB0: P3 bytes from A, 0x00 past the end of the memory.
    void Lecture(const ORDRE& o) {
        // P3 counts bytes, and each byte spans two nibbles from A.
        if (!Lisible(c_.VUE, o.A, o.P3, c_.ACCES)) return Refus();
        for (int i = 0; i < o.P3; ++i) {
            // A = 0x40 with P3 = 3 reads the bytes at 0x40, 0x42 and 0x44.
            const std::int32_t a = o.A + 2 * i;
            reponse_.push_back(a >= c_.VUE.FIN ? 0x00 : OctetEn(c_.VUE, a));
        }
        Recalcule();
    }

    // 0xC0: the last computation or search result.
    void LectureResultat() {
        // All eight result bytes are given whatever P3 asks, and SW2 is not recomputed.
        if (Invalide() || !c_.RESULTAT_DISPO) return Refus();
        reponse_.assign(c_.RESULTAT.begin(), c_.RESULTAT.end());
    }

    CARTE_SCOT& c_;
    std::vector<OCTET>& reponse_;
    std::int32_t& status_;
};

}  // namespace

// T.DATA holds the operation in [0], then CLA, INS, P1, P2, P3 and the data from [6].
void OrdreScot(CARTE_SCOT& c, const TPDU& T, std::vector<OCTET>& reponse, std::int32_t& STATUS) {
    reponse.clear();
    STATUS = 0;
    // A mute card stays mute: the call returns no data, leaves SW1 and SW2 unchanged, and reports
    // ST_SIMUL_MUETTE.
    if (c.MUET) {
        c.MUET = 1;
        STATUS = ST_SIMUL_MUETTE;
        return;
    }
    if (T.DATA[1] != CLASSE_SCOT) {
        c.SW1 = 0x6E;
        c.SW2 = 0x00;
        return;
    }
    ORDRE o;
    o.INS = T.DATA[2];
    o.A = T.DATA[3] * 256 + T.DATA[4];
    // A four-byte command (no P3) has no data.
    o.P3 = T.LDATA >= 5 ? T.DATA[5] : 0;
    o.D = T.DATA.data() + 6;
    // The instruction is checked against the card's own table, so Execute sees only orders the
    // card knows.
    if (!(c.VUE.M9 ? Contient(INS_M9, o.INS) : Contient(INS_M4, o.INS))) {
        c.SW1 = 0x6D;
        c.SW2 = 0x00;
        return;
    }
    // A short-lived Ordres binds this call's card, response and STATUS for the one order.
    Ordres(c, reponse, STATUS).Execute(o);
}
