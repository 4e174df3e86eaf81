// SPDX-License-Identifier: GPL-3.0-or-later
#include "memorycards/memoire.h"

namespace {

bool Bit(int nibble, int bit) {
    return (nibble >> bit) & 1;
}

// Manufacturer nibbles: fixed on M4, relative to the end address on M9.
struct ADRESSES_FABRICANT {
    std::int32_t verrou;  // first nibble of the lock byte (S7..S4)
    std::int32_t etatS3;  // bit 0: S3
    std::int32_t etatS2;  // bit 3: S2 (and S1, S0 on M9)
};

ADRESSES_FABRICANT Fabricant(const MEMOIRE_CARTE& m) {
    if (m.M9) return {m.FIN - 4, m.FIN - 35, m.FIN - 34};
    return {2556, 2533, 2534};
}

// M4 pointer stored at nibble a: 8 x (8 x b + N(a + 2) div 2).
std::int32_t PointeurM4(const MEMOIRE_CARTE& m, std::int32_t a) {
    const int b = a == 2524 ? OctetEn(m, a) : (OctetEn(m, a) & 0x3F);
    return 8 * (8 * b + Nibble(m, a + 2) / 2);
}

// M9 pointer: 16 bits, high byte at a, low byte at a + 2.
std::int32_t PointeurM9(const MEMOIRE_CARTE& m, std::int32_t a) {
    return 256 * OctetEn(m, a) + OctetEn(m, a + 2);
}

}  // namespace

MEMOIRE_CARTE MemoireM4(std::span<const OCTET> octets) {
    return {octets, FIN_M4, false};
}

MEMOIRE_CARTE MemoireM9(std::span<const OCTET> octets, std::int32_t fin) {
    return {octets, fin, true};
}

bool FinM9Valide(std::uint32_t fin) {
    return fin % 2 == 0 && fin >= static_cast<std::uint32_t>(FIN_M9_MIN) &&
           fin <= static_cast<std::uint32_t>(FIN_M9_MAX);
}

int Nibble(const MEMOIRE_CARTE& m, std::int32_t a) {
    if (a < 0 || a >= m.FIN || static_cast<std::size_t>(a / 2) >= m.octets.size()) return 0xF;
    const OCTET o = m.octets[static_cast<std::size_t>(a / 2)];
    return a % 2 == 0 ? o >> 4 : o & 0x0F;
}

OCTET OctetEn(const MEMOIRE_CARTE& m, std::int32_t a) {
    return static_cast<OCTET>(Nibble(m, a) << 4 | Nibble(m, a + 1));
}

void ProgrammeNibble(std::span<OCTET> octets, std::int32_t a, int bits) {
    if (a < 0 || static_cast<std::size_t>(a / 2) >= octets.size()) return;
    OCTET& o = octets[static_cast<std::size_t>(a / 2)];
    const int masque = (a % 2 == 0 ? (bits & 0x0F) << 4 : (bits & 0x0F));
    o = static_cast<OCTET>(o & ~masque);
}

void EcritEt(std::span<OCTET> octets, std::int32_t k, std::span<const OCTET> donnees) {
    if (k < 0) return;
    for (std::size_t i = 0; i < donnees.size(); ++i) {
        const std::size_t j = static_cast<std::size_t>(k) + i;
        if (j >= octets.size()) break;
        octets[j] = static_cast<OCTET>(octets[j] & donnees[i]);
    }
}

POINTEURS LitPointeurs(const MEMOIRE_CARTE& m) {
    POINTEURS p;
    if (m.M9) {
        const std::int32_t E = m.FIN;
        p.ADL = PointeurM9(m, E - 86);
        p.ADT = PointeurM9(m, E - 78);
        p.ADC = PointeurM9(m, E - 70);
        p.ADM = PointeurM9(m, E - 62);
        p.AD2 = PointeurM9(m, E - 54);
        p.ADS = PointeurM9(m, E - 46);
    } else {
        p.ADL = PointeurM4(m, 2504);
        p.ADT = PointeurM4(m, 2508);
        p.ADC = PointeurM4(m, 2512);
        p.ADM = PointeurM4(m, 2516);
        p.AD2 = PointeurM4(m, 2520);
        p.ADS = PointeurM4(m, 2524);
    }
    const bool haut = m.M9 ? p.ADL <= m.FIN - 88 : p.ADL < FIN_M4;
    p.VALIDES = haut && p.ADS >= AD1_FIXE && p.ADL >= p.ADT && p.ADT >= p.ADC && p.ADC >= p.ADM &&
                p.ADM >= p.AD2 && p.AD2 >= p.ADS;
    return p;
}

OCTET OctetEtat(const MEMOIRE_CARTE& m) {
    const ADRESSES_FABRICANT f = Fabricant(m);
    const int v = Nibble(m, f.verrou);
    OCTET s = 0;
    if (!Bit(v, 3)) s |= S7_LU;
    if (!Bit(v, 2)) s |= S6_LC;
    if (!Bit(v, 1)) s |= S5_LF;
    // The M4 card is also invalidated by the first bit of the lock byte's second nibble.
    if (!Bit(v, 0) || (!m.M9 && !Bit(Nibble(m, f.verrou + 1), 3))) s |= S4_IV;
    if (!Bit(Nibble(m, f.etatS3), 0)) s |= S3;
    const int n2 = Nibble(m, f.etatS2);
    if (!Bit(n2, 3)) s |= S2;
    if (m.M9) {
        if (!Bit(n2, 2)) s |= S1;
        if (!Bit(n2, 1)) s |= S0;
    }
    return s;
}

std::int32_t OctetVerrou(const MEMOIRE_CARTE& m) {
    return Fabricant(m).verrou / 2;
}

OCTET NouveauVerrou(OCTET actuel, OCTET donnee) {
    return static_cast<OCTET>(actuel & (donnee | 0x07));
}

bool Lisible(const MEMOIRE_CARTE& m, std::int32_t A, std::int32_t n, bool acces) {
    if (n > 64 || A < 0 || A >= m.FIN) return false;
    const OCTET s = OctetEtat(m);
    if (!(s & S6_LC)) return A >= AD1_FIXE;
    const POINTEURS p = LitPointeurs(m);
    if (!p.VALIDES) return false;
    if (A >= p.ADL) return true;
    if (A + 2 * n >= m.FIN) return false;
    const bool libre = !(s & S2);
    if (m.M9) {
        if (A < p.ADM) return false;  // keys and computation blocks are never read
        if (A < p.ADC) return acces;
        if (A < p.ADT) return (libre && Bit(Nibble(m, m.FIN - 35), 3)) || acces;
        return libre || acces;
    }
    if (A >= p.ADM && A <= p.ADT) return acces;
    return libre || acces;
}

ECRITURE Ecriture(const MEMOIRE_CARTE& m, std::int32_t A, bool effacement) {
    const OCTET s = OctetEtat(m);
    if (!(s & S6_LC)) {
        return A >= AD1_FIXE && A <= m.FIN - 8 ? ECRITURE::AVEC_VALIDATION : ECRITURE::NON;
    }
    const POINTEURS p = LitPointeurs(m);
    if (!p.VALIDES) return ECRITURE::NON;
    const bool s3 = s & S3;
    if (m.M9) {
        if (A >= p.ADT && A < p.ADL)
            return s3 ? ECRITURE::AVEC_VALIDATION : ECRITURE::SANS_VALIDATION;
        if (A >= p.ADC && A < p.ADT) {
            if (Bit(Nibble(m, m.FIN - 26), 2)) return ECRITURE::NON;
            return Bit(Nibble(m, m.FIN - 36), 0) ? ECRITURE::SANS_VALIDATION
                                                 : ECRITURE::AVEC_VALIDATION;
        }
        return ECRITURE::NON;
    }
    const bool cle2B = !(s & S7_LU) && A >= p.ADM - 16 && A < p.ADM;
    if ((A >= p.ADT && A < p.ADL) || cle2B) {
        return s3 || A < p.ADM ? ECRITURE::AVEC_VALIDATION : ECRITURE::SANS_VALIDATION;
    }
    if (effacement && A >= p.ADC && A < p.ADT) {
        return s3 || !Bit(Nibble(m, 2500), 3) ? ECRITURE::AVEC_VALIDATION
                                              : ECRITURE::SANS_VALIDATION;
    }
    return ECRITURE::NON;
}

int PresentationAttendue(int n) {
    if (!Bit(n, 3)) return PRES_AUCUNE;
    if ((n & 0xC) == 0x8) return PRES_CLE_2;
    if ((n & 0xE) == 0xE) return PRES_CLE_1A;
    return PRES_CLE_1B;  // 0xC, 0xD
}

ZONE_CLE ZoneCle(const MEMOIRE_CARTE& m, CLE cle) {
    const POINTEURS p = LitPointeurs(m);
    switch (cle) {
        case CLE::C1A:
            return {p.ADS - 16, LONGUEUR_CLE_1A};
        case CLE::C1B:
            return {AD1_FIXE, p.ADS < 544 ? -1 : (p.ADS - 544) / 2};
        case CLE::C2A:
            return {p.AD2, p.ADM - p.AD2 < 16 ? -1 : (p.ADM - p.AD2 - 16) / 2};
        case CLE::C2B:
            return {p.ADM - 16, 8};
        case CLE::DEFAUT:
            return {CLE_DEFAUT, LONGUEUR_CLE_DEFAUT};
    }
    return {};
}

CLE CleDeux(const MEMOIRE_CARTE& m) {
    const OCTET s = OctetEtat(m);
    if (!(s & S6_LC)) return CLE::DEFAUT;
    return (s & S7_LU) ? CLE::C2B : CLE::C2A;
}

bool CompareCle(const MEMOIRE_CARTE& m, std::int32_t debut, const OCTET* donnees, std::int32_t n) {
    if (OctetEtat(m) & S4_IV) return true;
    for (std::int32_t i = 0; i < n; ++i) {
        if (OctetEn(m, debut + 2 * i) != donnees[i]) return false;
    }
    return true;
}

COMPTEUR LitCompteur(const MEMOIRE_CARTE& m) {
    COMPTEUR c;
    const bool lc = OctetEtat(m) & S6_LC;
    if (lc) {
        const POINTEURS p = LitPointeurs(m);
        c.BAS = p.ADM;
        c.HAUT = p.ADC;
        c.INVALIDE = !p.VALIDES;
    } else {
        c.BAS = COMPTEUR_DEFAUT;
        c.HAUT = CLE_DEFAUT;
    }
    // An empty zone (ADM = ADC) has no position: the counter cannot be used.
    if (c.HAUT <= c.BAS) c.INVALIDE = true;
    if (c.INVALIDE) {
        c.POS = c.BAS;
        c.N = Nibble(m, c.POS);
        return c;
    }
    c.POS = c.HAUT - 1;
    while (Nibble(m, c.POS) == 0xF && c.POS > c.BAS) --c.POS;
    c.N = Nibble(m, c.POS);
    c.PLEIN = c.POS == c.HAUT - 1 && c.N != 0xF;
    c.EN_ATTENTE = c.N == 8 || c.N == 12 || c.N == 14;
    return c;
}

PROGRAMMATION MajCompteur(const MEMOIRE_CARTE& m, bool succes, int presentation) {
    const COMPTEUR c = LitCompteur(m);
    if (c.INVALIDE) return {};
    const int n = c.N;
    auto ici = [&](int bit) { return PROGRAMMATION{c.POS, 1 << bit}; };
    auto suivant = [&](int bit) {
        return c.PLEIN ? PROGRAMMATION{} : PROGRAMMATION{c.POS + 1, 1 << bit};
    };
    if (succes) {
        switch (n) {
            case 1:
                return ici(0);
            case 3:
                return ici(1);
            case 7:
                return ici(2);
            case 9:
            case 11:
            case 15:
                return ici(3);
            default:
                return suivant(3);
        }
    }
    if (presentation == PRES_AUCUNE || presentation == PRES_CLE_1A || presentation == PRES_CLE_1B) {
        return n == 15 || c.PLEIN ? ici(0) : suivant(0);
    }
    if (presentation == PRES_CLE_2) {
        if (c.EN_ATTENTE) return suivant(0);
        switch (n) {
            case 9:
                return ici(0);
            case 11:
                return ici(1);
            case 15:
                return ici(2);
            default:
                return c.PLEIN ? ici(0) : suivant(2);
        }
    }
    return {};
}

OCTET StatutsSW2(const MEMOIRE_CARTE& m, OCTET sw2) {
    sw2 &= SW2_GARDES;
    const COMPTEUR c = LitCompteur(m);
    if (c.INVALIDE || c.PLEIN) return static_cast<OCTET>(sw2 | 0x80);
    switch (c.N) {
        case 0:
        case 1:
        case 3:
        case 7:
        case 15:
            return sw2;
        case 8:
        case 14:
            return static_cast<OCTET>(sw2 | 0x40);
        case 9:
            return static_cast<OCTET>(sw2 | 0x20);
        case 11:
            return static_cast<OCTET>(sw2 | 0x10);
        default:
            return static_cast<OCTET>(sw2 | 0x80);
    }
}

void ClesBlocCalcul(const MEMOIRE_CARTE& m, std::int32_t base, OCTET K1[8], OCTET K2[8]) {
    auto cle = [&](std::int32_t debut, OCTET K[8]) {
        // Words at debut - 1, debut + 7 and debut + 15: 7, 7 and 2 nibbles after their
        // control nibble.
        std::array<int, 16> n{};
        int k = 0;
        for (std::int32_t a = debut; a < debut + 7; ++a) n[k++] = Nibble(m, a);
        for (std::int32_t a = debut + 8; a < debut + 15; ++a) n[k++] = Nibble(m, a);
        n[k++] = Nibble(m, debut + 16);
        n[k++] = Nibble(m, debut + 17);
        for (int i = 0; i < 8; ++i) K[i] = static_cast<OCTET>(n[2 * i] << 4 | n[2 * i + 1]);
    };
    cle(base + 1, K1);
    cle(base + 25, K2);
}

DROIT_EFFACEMENT DroitEffacementTransactions(const MEMOIRE_CARTE& m) {
    const int n = Nibble(m, 2502);
    return {!Bit(n, 3), (n / 2) & 3};
}

DROIT_EFFACEMENT DroitEffacementConfidentielle(const MEMOIRE_CARTE& m) {
    return {!Bit(Nibble(m, 2501), 1), Nibble(m, 2500) & 3};
}

int PresentationDuDroit(int droit) {
    switch (droit) {
        case 2:
            return PRES_CLE_2;
        case 1:
            return PRES_CLE_1A;
        case 0:
            return PRES_CLE_1B;
        default:
            return PRES_AUCUNE;
    }
}

std::array<OCTET, 8> IdentiteM9(const MEMOIRE_CARTE& m) {
    const POINTEURS p = LitPointeurs(m);
    const std::int32_t E = m.FIN;
    return {0x00,
            0x00,
            static_cast<OCTET>(E / 256),
            static_cast<OCTET>(E % 256),
            0x00,
            0x00,
            static_cast<OCTET>(p.ADC == p.ADT ? 0x07 : 0x0F),
            static_cast<OCTET>((OctetEn(m, E - 36) / 2) & 0x0F)};
}

std::uint32_t CodeControle(std::uint32_t x) {
    for (int p = 30; p >= 5; --p) {
        if (x & (1u << p)) x ^= 0x25u << (p - 5);
    }
    return x & 0x1F;
}

void CalculeCCR1(std::uint8_t* o) {
    std::uint32_t w = (std::uint32_t{o[0]} << 24) | (std::uint32_t{o[1]} << 16) |
                      (std::uint32_t{o[2]} << 8) | o[3];
    std::uint32_t h = w & 0xC0000000u;
    std::uint32_t d = w & 0x3FFFFFE0u;
    w = h | d | CodeControle(d);
    o[0] = static_cast<std::uint8_t>(w >> 24);
    o[1] = static_cast<std::uint8_t>(w >> 16);
    o[2] = static_cast<std::uint8_t>(w >> 8);
    o[3] = static_cast<std::uint8_t>(w);
}

void CalculeCCR2(std::uint8_t* o) {
    std::uint32_t f = o[0] * 256u + o[1];
    std::uint32_t h = f & 0xC000u;
    std::uint32_t d = f & 0x3FE0u;
    f = h | d | CodeControle(d);
    std::uint32_t s = o[2] * 256u + (o[3] & 0xE0u);
    s = s | CodeControle(s);
    o[0] = static_cast<std::uint8_t>(f >> 8);
    o[1] = static_cast<std::uint8_t>(f);
    o[2] = static_cast<std::uint8_t>(s >> 8);
    o[3] = static_cast<std::uint8_t>(s);
}
