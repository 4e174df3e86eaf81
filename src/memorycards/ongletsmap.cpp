// SPDX-License-Identifier: GPL-3.0-or-later
#include "memorycards/ongletsmap.h"

#include <cstdio>

#include "model/catalogue.h"

namespace {

constexpr std::int32_t BAS_MEMOIRE = 512;
constexpr unsigned TYPE_BANCAIRE = 0x3FE5;
constexpr const char* INCONNU = "????";

// Catalogue numbers of the zones table.
constexpr std::int32_t MSG_ENTETES_ZONES[] = {649, 650, 651, 652};
constexpr std::int32_t MSG_LIGNES_ZONES[] = {653, 654, 655, 629, 661, 657, 641};
constexpr std::int32_t MSG_DEUXIEME_TRAVAIL = 630;
constexpr std::int32_t MSG_CONFIDENTIELLE_M9 = 629;

std::string Hex(unsigned v, int chiffres) {
    char b[16];
    std::snprintf(b, sizeof b, "%0*X", chiffres, v);
    return b;
}

std::string Binaire(unsigned v, int bits) {
    std::string s;
    for (int i = bits - 1; i >= 0; --i) s += (v >> i & 1) ? '1' : '0';
    return s;
}

std::string Bits(OCTET o, int haut, int bas) {
    std::string s;
    for (int i = haut; i >= bas; --i) {
        if (!s.empty()) s += ' ';
        s += (o >> i & 1) ? '1' : '0';
    }
    return s;
}

int ChiffresAdresse(const INSTANTANE_MEMOIRE& s) {
    return s.EstM9() ? 4 : 3;
}

// The reading order of one word: unknown below the lowest address read.
bool MotConnu(const INSTANTANE_MEMOIRE& s, std::int32_t a) {
    return a >= s.PLUS_BAS;
}

std::string Pointeur9(OCTET o1, OCTET o2, bool plein) {
    const unsigned p = ((plein ? o1 : (o1 & 0x3F)) * 8u) + (o2 >> 5);
    return Hex(p, 3) + " -> " + Hex(8 * p, 3);
}

std::string Ccr(OCTET o) {
    return "CCR " + Hex(o & 0x1F, 2);
}

void LigneFabrication(ONGLETS_MAP& o, const std::string& adr, std::vector<std::string> cellules) {
    o.Fabrication.push_back({adr, std::move(cellules)});
}

std::vector<std::string> Inconnues(std::size_t n) {
    return std::vector<std::string>(n, INCONNU);
}

void FabricationM4(const INSTANTANE_MEMOIRE& s, ONGLETS_MAP& o) {
    const bool connu = MotConnu(s, ZONE_FABRICANT_M4);
    auto B = [&](std::int32_t k) { return s.Octet(k); };
    const bool b4b0 = s.CARTE == B4B0;
    if (b4b0) o.LegendeBits = "E1 L1  EC1a EA    EFM EF1 EF ECab";
    if (!connu) {
        for (const char* adr : {"9C0", "9C8", "9D0", "9D8", "9E0", "9E8", "9F0", "9F8"})
            LigneFabrication(o, adr, Inconnues(1));
        return;
    }
    LigneFabrication(o, "9C0",
                     {"V   C " + Bits(B(1248), 7, 6),
                      std::string(b4b0 ? "ADB " : "AD1 ") + Pointeur9(B(1248), B(1249), false),
                      Ccr(B(1249)), Bits(B(1250), 7, 7), Bits(B(1250), 6, 6), Bits(B(1250), 5, 4),
                      Bits(B(1250), 3, 3), Bits(B(1250), 2, 2), Bits(B(1250), 1, 1),
                      Bits(B(1250), 0, 0), Bits(B(1251), 7, 7), Bits(B(1251), 6, 5), Ccr(B(1251))});
    const char* noms[3][2] = {{"ADL", "ADT"}, {"ADC", "ADM"}, {"AD2", "ADS"}};
    const char* adrs[3] = {"9C8", "9D0", "9D8"};
    for (int i = 0; i < 3; ++i) {
        const std::int32_t k = 1252 + 4 * i;
        LigneFabrication(
            o, adrs[i],
            {"V   C " + Bits(B(k), 7, 6),
             std::string(noms[i][0]) + " " + Pointeur9(B(k), B(k + 1), false), Ccr(B(k + 1)),
             std::string(noms[i][1]) + " " + Pointeur9(B(k + 2), B(k + 3), i == 2), Ccr(B(k + 3))});
    }
    LigneFabrication(
        o, "9E0",
        {"V   C " + Bits(B(1264), 7, 6), "Type d'application " + Hex(o.TypeApplication, 4),
         Bits(B(1266), 7, 1), Bits(B(1266), 0, 0), "EP LP " + Bits(B(1267), 7, 5), Ccr(B(1267))});
    const unsigned encarteur = (B(1270) * 256u + B(1271)) / 32;
    LigneFabrication(
        o, "9E8",
        {"V   C " + Bits(B(1268), 7, 6),
         Hex(static_cast<unsigned>(s.P.AD1 / 8), 3) + " -> " +
             Hex(static_cast<unsigned>(s.P.AD1), 3),
         Ccr(B(1269)), "N° encarteur " + Hex(encarteur, 4) + " (" + std::to_string(encarteur) + ")",
         Ccr(B(1271))});
    const std::uint32_t serie =
        ((std::uint32_t{B(1272)} & 0x3F) << 24 | std::uint32_t{B(1273)} << 16 |
         std::uint32_t{B(1274)} << 8 | B(1275)) /
        32;
    LigneFabrication(
        o, "9F0",
        {"V   C " + Bits(B(1272), 7, 6),
         "Numéro de série " + Hex(serie, 7) + " " + std::to_string(serie), Ccr(B(1275))});
    LigneFabrication(
        o, "9F8",
        {"V   C " + Bits(B(1276), 7, 6),
         "NI " + Hex(B(1276) & 0x3F, 2) + " " + std::to_string(B(1276) & 0x3F),
         "I " + Hex(B(1277), 2) + " " + std::to_string(B(1277)), "LU LC LF " + Bits(B(1278), 7, 5),
         "IIV " + Bits(B(1278), 4, 3), "RFFU " + Bits(B(1278), 2, 0), "Test 1 " + Hex(B(1279), 2)});
}

void FabricationM9(const INSTANTANE_MEMOIRE& s, ONGLETS_MAP& o) {
    const std::int32_t E = s.FIN;
    const bool deuxTravail = s.Octet(E / 2 - 13) & 0x40;
    o.LegendeBits = deuxTravail ? "EP2 LP2 EC2 EP1 LP1 EC1" : "    RFFU    EP1 LP1 EC1";
    const char* noms[] = {"ADL", "ADT", "ADC", "ADM", "AD2", "ADSECRET"};
    for (std::int32_t a = E - 88; a <= E - 8; a += 8) {
        const std::string adr = Hex(static_cast<unsigned>(a), 4);
        if (!MotConnu(s, a)) {
            LigneFabrication(o, adr, Inconnues(1));
            continue;
        }
        const std::int32_t k = a / 2;
        const OCTET b0 = s.Octet(k), b1 = s.Octet(k + 1), b2 = s.Octet(k + 2), b3 = s.Octet(k + 3);
        const std::string vc = "V   C " + Bits(b0, 7, 6);
        const std::int32_t rang = (a - (E - 88)) / 8;
        if (rang < 6 || a == E - 32) {
            std::vector<std::string> c = {
                vc, std::string(rang < 6 ? noms[rang] : "AD1") + " " + Hex(b1 * 256u + b2, 4),
                Ccr(b3)};
            if (a == E - 32) c.push_back(Bits(b3, 7, 5));
            LigneFabrication(o, adr, c);
        } else if (a == E - 40) {
            LigneFabrication(o, adr,
                             {vc, "Type d'application " + Hex(((b0 * 256u) & 0x3FFF) + b1, 4),
                              Bits(b2, 7, 0), Bits(b3, 7, 5), Ccr(b3)});
        } else if (a == E - 24) {
            const unsigned n = (b2 * 256u + b3) / 32;
            LigneFabrication(
                o, adr,
                {vc, "N° encarteur " + Hex(n, 4) + " (" + std::to_string(n) + ")", Ccr(b3)});
        } else if (a == E - 16) {
            const std::uint32_t n = ((std::uint32_t{b0} & 0x3F) << 24 | std::uint32_t{b1} << 16 |
                                     std::uint32_t{b2} << 8 | b3) /
                                    32;
            LigneFabrication(
                o, adr, {vc, "Numéro de série " + Hex(n, 7) + " " + std::to_string(n), Ccr(b3)});
        } else {
            LigneFabrication(
                o, adr,
                {vc, "NI " + Hex(b0 & 0x3F, 2) + " " + std::to_string(b0 & 0x3F),
                 "I " + Hex(b1, 2) + " " + std::to_string(b1), "LU LC LF " + Bits(b2, 7, 5),
                 "IIV " + Bits(b2, 4, 3), "RFFU " + Bits(b2, 2, 0), "Test 1 " + Hex(b3, 2)});
        }
    }
}

// Zones table; `finZones` is 2496 (M4) or E - 88.
void TableZones(const INSTANTANE_MEMOIRE& s, std::int32_t finZones, ONGLETS_MAP& o) {
    const int n = ChiffresAdresse(s);
    // The first header names the label column: one header a column.
    std::vector<std::string> tete;
    for (std::int32_t m : MSG_ENTETES_ZONES) tete.push_back(Message(m));
    o.Zones.push_back(tete);
    const POINTEURS& p = s.P;
    auto adr = [&](std::int32_t a) {
        return o.VALIDES ? Hex(static_cast<unsigned>(a), n) : std::string(INCONNU);
    };
    auto taille = [&](std::int32_t octets) {
        return o.VALIDES ? std::to_string(octets) : std::string(INCONNU);
    };
    const std::string zoneFab = Hex(static_cast<unsigned>(finZones), n);
    const std::string finFab = Hex(static_cast<unsigned>(s.FIN - 8), n);
    const std::vector<std::vector<std::string>> lignes = {
        {Hex(BAS_MEMOIRE, n), Hex(AD1_FIXE, n), "8"},
        {Hex(AD1_FIXE, n), adr(p.ADM), taille((p.ADM - AD1_FIXE) / 2)},
        {adr(p.ADM), adr(p.ADC), taille((p.ADC - p.ADM) / 2)},
        {adr(p.ADC), adr(p.ADT), taille((p.ADT - p.ADC) / 2)},
        {adr(p.ADT), adr(p.ADL), taille((p.ADL - p.ADT) / 2)},
        {adr(p.ADL), zoneFab, taille((finZones - p.ADL) / 2)},
        {zoneFab, finFab, std::to_string((s.FIN - finZones) / 2)},
    };
    for (std::size_t i = 0; i < lignes.size(); ++i) {
        std::vector<std::string> l = {Message(MSG_LIGNES_ZONES[i])};
        l.insert(l.end(), lignes[i].begin(), lignes[i].end());
        o.Zones.push_back(l);
    }
}

// Rights of the three data zones, from the card's own access rules over the snapshot.
constexpr std::int32_t MSG_ENTETES_DROITS[] = {634, 635, 636};
constexpr std::int32_t MSG_ZONES_DROITS[] = {633, 631, 663};
constexpr std::int32_t DROIT_LIBRE = 637, DROIT_CODE = 638, DROIT_VALIDATION = 639,
                       DROIT_ABSENTE = 640, DROIT_INTERDIT = 643, DROIT_CLE_2 = 646,
                       DROIT_CLE_1A = 647, DROIT_CLE_1B = 648, DROIT_SANS_VALIDATION = 662;

std::int32_t DroitLecture(const MEMOIRE_CARTE& m, std::int32_t a) {
    if (Lisible(m, a, 1, false)) return DROIT_LIBRE;
    return Lisible(m, a, 1, true) ? DROIT_CODE : DROIT_INTERDIT;
}

std::int32_t DroitEcriture(const MEMOIRE_CARTE& m, std::int32_t a) {
    switch (Ecriture(m, a)) {
        case ECRITURE::AVEC_VALIDATION:
            return DROIT_VALIDATION;
        case ECRITURE::SANS_VALIDATION:
            return DROIT_SANS_VALIDATION;
        case ECRITURE::NON:
            break;
    }
    return DROIT_INTERDIT;
}

// Erase right codes: 3 free (the CB issuer key on a B4B0), 2 key 2 (CO issuer key), 1 key 1A,
// 0 key 1B.
std::int32_t DroitEffacement(DROIT_EFFACEMENT d, bool b4b0) {
    if (!d.ACTIF) return DROIT_INTERDIT;
    switch (d.DROIT) {
        case 3:
            return b4b0 ? 0 : DROIT_LIBRE;
        case 2:
            return b4b0 ? 0 : DROIT_CLE_2;
        case 1:
            return DROIT_CLE_1A;
        default:
            return DROIT_CLE_1B;
    }
}

void TableProtections(const INSTANTANE_MEMOIRE& s, std::int32_t finZones, ONGLETS_MAP& o) {
    std::vector<std::string> tete = {""};
    for (std::int32_t m : MSG_ENTETES_DROITS) tete.push_back(Message(m));
    o.Protections.push_back(tete);
    const MEMOIRE_CARTE m = s.Vue();
    const POINTEURS& p = s.P;
    const bool b4b0 = s.CARTE == B4B0;
    const std::int32_t debut[3] = {p.ADC, p.ADT, p.ADL};
    const std::int32_t fin[3] = {p.ADT, p.ADL, finZones};
    for (int z = 0; z < 3; ++z) {
        std::vector<std::string> ligne = {Message(MSG_ZONES_DROITS[z])};
        for (int d = 0; d < 3; ++d) {
            std::int32_t& droit =
                o.DROITS[static_cast<std::size_t>(z)][static_cast<std::size_t>(d)];
            if (!o.VALIDES) {
                ligne.push_back(INCONNU);
                droit = -1;
                continue;
            }
            if (debut[z] == fin[z]) {
                droit = DROIT_ABSENTE;
            } else if (d == 0) {
                droit = DroitLecture(m, debut[z]);
            } else if (d == 1) {
                droit = DroitEcriture(m, debut[z]);
            } else if (z == 2 || s.EstM9()) {
                droit = DROIT_INTERDIT;
            } else {
                droit = DroitEffacement(
                    z == 0 ? DroitEffacementConfidentielle(m) : DroitEffacementTransactions(m),
                    b4b0);
            }
            if (droit != 0) {
                ligne.push_back(Message(droit));
            } else {
                const DROIT_EFFACEMENT e =
                    z == 0 ? DroitEffacementConfidentielle(m) : DroitEffacementTransactions(m);
                ligne.push_back(e.DROIT == 3 ? "sous clé émetteur CB" : "sous clé émetteur CO");
            }
        }
        o.Protections.push_back(ligne);
    }
}

void Secrete(const INSTANTANE_MEMOIRE& s, ONGLETS_MAP& o) {
    o.EtatFab = LignesMots(s, BAS_MEMOIRE, AD1_FIXE);
    if (!o.VALIDES) return;
    const POINTEURS& p = s.P;
    o.Cle1BAbsente = p.ADS == p.AD1 + 16;
    o.Cle1B = LignesMots(s, p.AD1, p.ADS - 16);
    o.Cle1A = LignesMots(s, p.ADS - 16, p.ADS);
    o.JeuSecretVide = p.ADS == p.AD2;
    o.JeuSecret = LignesMots(s, p.ADS, p.AD2);
    o.Cle2A = LignesMots(s, p.AD2, p.ADM - 16);
    o.Cle2B = LignesMots(s, p.ADM - 16, p.ADM);
}

}  // namespace

std::vector<LIGNE_MOT> LignesMots(const INSTANTANE_MEMOIRE& s, std::int32_t a, std::int32_t b,
                                  bool nibbles) {
    std::vector<LIGNE_MOT> lignes;
    if (a < 0) a = 0;
    a -= a % 8;
    for (; a < b && a + 8 <= s.FIN; a += 8) {
        LIGNE_MOT l;
        l.ADR = Hex(static_cast<unsigned>(a), ChiffresAdresse(s));
        const std::int32_t k = a / 2;
        if (!MotConnu(s, a)) {
            l.BIN = nibbles ? "???? ???? ???? ???? ???? ???? ???? ????"
                            : "???????? ???????? ???????? ????????";
            l.HEXA = nibbles ? "? ? ? ? ? ? ? ?" : "?? ?? ?? ??";
            l.ASCII = "????";
        } else {
            for (int i = 0; i < 4; ++i) {
                const OCTET o = s.Octet(k + i);
                if (nibbles) {
                    for (int h : {o >> 4, o & 0x0F}) {
                        if (!l.BIN.empty()) l.BIN += ' ', l.HEXA += ' ';
                        l.BIN += Binaire(static_cast<unsigned>(h), 4);
                        l.HEXA += Hex(static_cast<unsigned>(h), 1);
                    }
                } else {
                    if (i > 0) l.BIN += ' ', l.HEXA += ' ';
                    l.BIN += Binaire(o, 8);
                    l.HEXA += Hex(o, 2);
                }
                if (o < 0x20) {
                    l.ASCII += '.';
                } else if (o < 0x80) {
                    l.ASCII += static_cast<char>(o);
                } else {
                    // Bytes above 0x7F as their Latin-1 characters, in UTF-8.
                    l.ASCII += static_cast<char>(0xC0 | o >> 6);
                    l.ASCII += static_cast<char>(0x80 | (o & 0x3F));
                }
            }
        }
        lignes.push_back(l);
    }
    return lignes;
}

ONGLETS_MAP OngletsM4(const INSTANTANE_MEMOIRE& s) {
    ONGLETS_MAP o;
    const POINTEURS& p = s.P;
    o.VALIDES = PointeursMapValides(p, ZONE_FABRICANT_M4);
    o.TypeApplication = ((s.Octet(1264) * 256u) & 0x3FFF) + s.Octet(1265);
    o.BoutonAnalyse = MotConnu(s, 2528) && o.TypeApplication == TYPE_BANCAIRE;
    o.TitreConfidentielle = "Confidentielle";
    o.TitreTransaction = "Transaction";
    Secrete(s, o);
    if (o.VALIDES) {
        o.OngletAcces = true;
        o.ZA = LignesMots(s, p.ADM, p.ADC, true);
        o.OngletConfidentielle = p.ADC != p.ADT;
        o.ZC = LignesMots(s, p.ADC, p.ADT);
        o.OngletTransaction = p.ADT != p.ADL;
        o.ZT = LignesMots(s, p.ADT, p.ADL);
        o.OngletLecture = p.ADL != ZONE_FABRICANT_M4;
        o.ZL = LignesMots(s, p.ADL, ZONE_FABRICANT_M4);
    }
    FabricationM4(s, o);
    TableProtections(s, ZONE_FABRICANT_M4, o);
    TableZones(s, ZONE_FABRICANT_M4, o);
    o.Dump = LignesMots(s, BAS_MEMOIRE, FIN_M4);
    return o;
}

ONGLETS_MAP OngletsM9(const INSTANTANE_MEMOIRE& s) {
    ONGLETS_MAP o;
    const std::int32_t E = s.FIN;
    const POINTEURS& p = s.P;
    o.VALIDES = PointeursMapValides(p, E - 88);
    o.TypeApplication = ((s.Octet(E / 2 - 20) * 256u) & 0x3FFF) + s.Octet(E / 2 - 19);
    o.TitreConfidentielle =
        Message(s.Octet(E / 2 - 13) & 0x40 ? MSG_DEUXIEME_TRAVAIL : MSG_CONFIDENTIELLE_M9);
    o.TitreTransaction = "Travail 1";
    o.OngletSecrete = o.VALIDES;
    Secrete(s, o);
    if (o.VALIDES) {
        o.OngletAcces = true;
        o.ZA = LignesMots(s, p.ADM, p.ADC, true);
        o.OngletConfidentielle = p.ADC != p.ADT;
        o.ZC = LignesMots(s, p.ADC, p.ADT);
        o.OngletTransaction = p.ADT != p.ADL;
        o.ZT = LignesMots(s, p.ADT, p.ADL);
        o.OngletLecture = p.ADL != E - 88;
        o.ZL = LignesMots(s, p.ADL, E - 88);
    }
    FabricationM9(s, o);
    TableProtections(s, E - 88, o);
    TableZones(s, E - 88, o);
    o.Dump = LignesMots(s, BAS_MEMOIRE, E);
    return o;
}
