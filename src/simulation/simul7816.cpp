// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated ISO 7816-4 card. Without a file system in its data area it answers every
// ISO 7816-4 / 7816-9 instruction with 90 00 and no data; with one (systemefichiers.h) it also
// selects, reads and updates files and checks secret codes.
#include <algorithm>
#include <array>
#include <iterator>

#include "cardaccess/traceio.h"
#include "model/contextes.h"
#include "simulation/cyclesimul.h"

#include "model/types.h"
#include "simulation/fichiersimul.h"
#include "simulation/simulation.h"
#include "simulation/systemefichiers.h"

namespace {

constexpr std::array<OCTET, 12> ATR_DEFAUT = {0x3F, 0xE9, 0x25, 0x08, 0x01, 0x80,
                                              0x12, 0x02, 0x50, 0x31, 0xD8, 0x82};

// The instructions of ISO/IEC 7816-4 and 7816-9; any other is answered 6D 00.
constexpr OCTET INS_RECONNUES[] = {0x04, 0x0C, 0x0E, 0x0F, 0x10, 0x12, 0x14, 0x20, 0x22, 0x24,
                                   0x26, 0x28, 0x2A, 0x2C, 0x44, 0x46, 0x70, 0x82, 0x84, 0x86,
                                   0x87, 0x88, 0xA0, 0xA1, 0xA2, 0xA4, 0xB0, 0xB1, 0xB2, 0xB3,
                                   0xC0, 0xC2, 0xCA, 0xCB, 0xD0, 0xD1, 0xD2, 0xD6, 0xD7, 0xDA,
                                   0xDB, 0xDC, 0xDD, 0xE0, 0xE2, 0xE4, 0xE6, 0xE8, 0xFE};

bool InsReconnue(OCTET ins) {
    return std::find(std::begin(INS_RECONNUES), std::end(INS_RECONNUES), ins) !=
           std::end(INS_RECONNUES);
}

// The answer's count byte holds the data and the status word.
constexpr std::size_t MAX_REPONSE = 253;

struct REQUETE {
    OCTET INS = 0, P1 = 0, P2 = 0;
    std::size_t LC = 0;
    const OCTET* DONNEES = nullptr;
    bool AVEC_LE = false;
    std::size_t NE = 0;  // Le, 0 standing for 256
    bool COHERENTE = true;
};

// Reads the command back from the request layout of the dispatcher.
REQUETE LitRequete(const TPDU& T) {
    REQUETE r;
    r.INS = T.DATA[2];
    r.P1 = T.DATA[3];
    r.P2 = T.DATA[4];
    r.DONNEES = T.DATA.data() + IDX_DONNEES;
    const std::size_t ld = T.LDATA;
    const std::size_t p3 = T.DATA[5];
    auto ne = [](std::size_t le) { return le == 0 ? std::size_t{256} : le; };
    switch (T.DATA[0]) {
        case OP_ISO_IN:
            r.LC = ld >= 5 ? p3 : 0;
            r.COHERENTE = ld == 4 || ld >= 5 + r.LC;
            break;
        case OP_ISO_OUT:
            // An ISO OUT may carry data too (case 4); without its trailing Le (stripped when the
            // reader does not handle Le after the data) it still asks for the response.
            r.AVEC_LE = true;
            if (ld <= 5) {
                r.NE = ne(p3);
            } else if (ld == p3 + 5) {
                r.LC = p3;
                r.NE = 256;
            } else if (ld == p3 + 6) {
                r.LC = p3;
                r.NE = ne(T.DATA[IDX_DONNEES + p3]);
            } else {
                r.COHERENTE = false;
            }
            break;
        default:
            if (ld == 4) {
            } else if (ld == 5) {
                r.AVEC_LE = true;
                r.NE = ne(p3);
            } else if (ld == p3 + 5) {
                r.LC = p3;
            } else if (ld == p3 + 6) {
                r.LC = p3;
                r.AVEC_LE = true;
                r.NE = ne(T.DATA[IDX_DONNEES + p3]);
            } else {
                r.COHERENTE = false;
            }
            break;
    }
    return r;
}

struct REPONSE {
    std::vector<OCTET> DONNEES;
    OCTET SW1 = 0x90;
    OCTET SW2 = 0x00;
    void Statut(MOT16 sw) {
        SW1 = static_cast<OCTET>(sw >> 8);
        SW2 = static_cast<OCTET>(sw & 0xFF);
    }
};

// The card with a file system.
class Carte {
  public:
    Carte(SYSTEME_FICHIERS& sf) : sf_(sf) {}

    void Execute(const REQUETE& r, REPONSE& rep) {
        switch (r.INS) {
            case 0xA4:
                Selectionne(r, rep);
                break;
            case 0xB0:
                LitBinaire(r, rep);
                break;
            case 0xB2:
                LitEnregistrement(r, rep);
                break;
            case 0xD6:
                MajBinaire(r, rep);
                break;
            case 0xDC:
                MajEnregistrement(r, rep);
                break;
            case 0x20:
                Verifie(r, rep);
                break;
            default:
                break;  // recognised, nothing to do: 90 00
        }
    }

  private:
    SYSTEME_FICHIERS& sf_;

    const OBJET_SF& Obj(MOT16 i) const { return sf_.OBJETS[i]; }

    // Children of a DF with the FID, of the given kinds.
    MOT16 Enfant(MOT16 df, MOT16 fid, bool dfs, bool efs) const {
        for (std::size_t i = 1; i < sf_.OBJETS.size(); ++i) {
            const OBJET_SF& o = sf_.OBJETS[i];
            bool estDF = o.GENRE == SF_DF;
            if (o.PARENT == df && o.FID == fid && (estDF ? dfs : efs)) return static_cast<MOT16>(i);
        }
        return SF_AUCUN;
    }

    MOT16 ParFid(MOT16 fid) const {
        if (fid == 0x3F00) return 0;
        MOT16 df = sf_.DF_COURANT;
        MOT16 i = Enfant(df, fid, true, true);
        if (i != SF_AUCUN) return i;
        if (Obj(df).FID == fid) return df;
        MOT16 parent = Obj(df).PARENT;
        if (parent != SF_AUCUN) {
            if (Obj(parent).FID == fid) return parent;
            return Enfant(parent, fid, true, true);
        }
        return SF_AUCUN;
    }

    MOT16 ParNom(const OCTET* nom, std::size_t n) const {
        for (std::size_t i = 0; i < sf_.OBJETS.size(); ++i) {
            const OBJET_SF& o = sf_.OBJETS[i];
            if (o.GENRE == SF_DF && o.NOM.size() >= n && std::equal(nom, nom + n, o.NOM.begin())) {
                return static_cast<MOT16>(i);
            }
        }
        return SF_AUCUN;
    }

    MOT16 ParChemin(MOT16 depart, const OCTET* p, std::size_t n) const {
        MOT16 i = depart;
        for (std::size_t k = 0; k < n; k += 2) {
            if (Obj(i).GENRE != SF_DF) return SF_AUCUN;
            i = Enfant(i, static_cast<MOT16>(p[k] << 8 | p[k + 1]), true, true);
            if (i == SF_AUCUN) return SF_AUCUN;
        }
        return i;
    }

    void Rend(MOT16 i) {
        if (Obj(i).GENRE == SF_DF) {
            sf_.DF_COURANT = i;
            sf_.EF_COURANT = SF_AUCUN;
        } else {
            sf_.DF_COURANT = Obj(i).PARENT;
            sf_.EF_COURANT = i;
        }
    }

    std::vector<OCTET> Fcp(MOT16 i) const {
        const OBJET_SF& o = Obj(i);
        std::vector<OCTET> c;
        switch (o.GENRE) {
            case SF_DF:
                c = {0x82, 0x01, 0x38};
                break;
            case SF_EF_TRANSPARENT:
                c = {0x82, 0x01, 0x01};
                break;
            case SF_EF_LINEAIRE:
                c = {0x82,
                     0x05,
                     0x02,
                     0x21,
                     0x00,
                     o.LG_ENREG,
                     static_cast<OCTET>(o.CORPS.size() / o.LG_ENREG)};
                break;
        }
        c.insert(c.end(),
                 {0x83, 0x02, static_cast<OCTET>(o.FID >> 8), static_cast<OCTET>(o.FID & 0xFF)});
        if (o.GENRE != SF_DF) {
            c.insert(c.end(), {0x80, 0x02, static_cast<OCTET>(o.CORPS.size() >> 8),
                               static_cast<OCTET>(o.CORPS.size() & 0xFF)});
            // The short identifier sits in bits 8 to 4 of tag 88.
            if (o.SFI != 0) c.insert(c.end(), {0x88, 0x01, static_cast<OCTET>(o.SFI << 3)});
        }
        if (!o.NOM.empty()) {
            c.insert(c.end(), {0x84, static_cast<OCTET>(o.NOM.size())});
            c.insert(c.end(), o.NOM.begin(), o.NOM.end());
        }
        return c;
    }

    void Selectionne(const REQUETE& r, REPONSE& rep) {
        MOT16 i = SF_AUCUN;
        switch (r.P1) {
            case 0x00:
                if (r.LC == 0) {
                    i = 0;
                } else if (r.LC != 2) {
                    return rep.Statut(0x6700);
                } else {
                    i = ParFid(static_cast<MOT16>(r.DONNEES[0] << 8 | r.DONNEES[1]));
                }
                break;
            case 0x01:
            case 0x02:
                if (r.LC != 2) return rep.Statut(0x6700);
                i = Enfant(sf_.DF_COURANT, static_cast<MOT16>(r.DONNEES[0] << 8 | r.DONNEES[1]),
                           r.P1 == 0x01, r.P1 == 0x02);
                break;
            case 0x03:
                i = Obj(sf_.DF_COURANT).PARENT;
                break;
            case 0x04:
                if (r.LC == 0 || r.LC > SF_MAX_NOM) return rep.Statut(0x6700);
                i = ParNom(r.DONNEES, r.LC);
                break;
            case 0x08:
            case 0x09:
                if (r.LC == 0 || r.LC % 2 != 0) return rep.Statut(0x6700);
                i = ParChemin(r.P1 == 0x08 ? 0 : sf_.DF_COURANT, r.DONNEES, r.LC);
                break;
            default:
                return rep.Statut(0x6A86);
        }
        if (i == SF_AUCUN) return rep.Statut(0x6A82);
        Rend(i);
        if ((r.P2 & 0x0C) == 0x0C || !r.AVEC_LE) return;
        std::vector<OCTET> contenu = Fcp(i);
        OCTET tag = (r.P2 & 0x0C) == 0x04 ? 0x62 : (r.P2 & 0x0C) == 0x08 ? 0x64 : 0x6F;
        std::vector<OCTET> fci = {tag, static_cast<OCTET>(contenu.size())};
        fci.insert(fci.end(), contenu.begin(), contenu.end());
        if (r.NE < fci.size()) return rep.Statut(static_cast<MOT16>(0x6C00 | fci.size()));
        rep.DONNEES = std::move(fci);
    }

    // Whether the condition is met: 0x6982 or 0x6985 when it is not, else 0.
    MOT16 Acces(OCTET condition) const {
        if (condition == SF_TOUJOURS) return 0;
        if (condition == SF_JAMAIS) return 0x6985;
        for (const CODE_SF& c : sf_.CODES) {
            if (c.REF == condition && c.VERIFIE) return 0;
        }
        return 0x6982;
    }

    // The EF named by a short identifier (made current) or the current EF.
    MOT16 EfCible(OCTET sfi, MOT16& sw) {
        sw = 0;
        if (sfi == 0) {
            if (sf_.EF_COURANT == SF_AUCUN) sw = 0x6986;
            return sf_.EF_COURANT;
        }
        for (std::size_t i = 1; i < sf_.OBJETS.size(); ++i) {
            const OBJET_SF& o = sf_.OBJETS[i];
            if (o.GENRE != SF_DF && o.PARENT == sf_.DF_COURANT && o.SFI == sfi) {
                sf_.EF_COURANT = static_cast<MOT16>(i);
                return sf_.EF_COURANT;
            }
        }
        sw = 0x6A82;
        return SF_AUCUN;
    }

    // Transparent EF and offset of READ / UPDATE BINARY, or SF_AUCUN with the status word.
    MOT16 CibleBinaire(const REQUETE& r, std::size_t& offset, bool lecture, MOT16& sw) {
        OCTET sfi = 0;
        if (r.P1 & 0x80) {
            if (r.P1 & 0x60) {
                sw = 0x6A86;
                return SF_AUCUN;
            }
            sfi = r.P1 & 0x1F;
            offset = r.P2;
        } else {
            offset = static_cast<std::size_t>((r.P1 & 0x7F) << 8 | r.P2);
        }
        MOT16 i = EfCible(sfi, sw);
        if (i == SF_AUCUN) return SF_AUCUN;
        const OBJET_SF& o = Obj(i);
        if (o.GENRE != SF_EF_TRANSPARENT)
            sw = 0x6981;
        else
            sw = Acces(lecture ? o.LECTURE : o.MAJ);
        if (sw == 0 && offset > o.CORPS.size()) sw = 0x6B00;
        return sw == 0 ? i : SF_AUCUN;
    }

    MOT16 CibleEnregistrement(const REQUETE& r, bool lecture, MOT16& sw) {
        if ((r.P2 & 0x07) != 0x04) {
            sw = 0x6A86;
            return SF_AUCUN;
        }
        MOT16 i = EfCible(static_cast<OCTET>(r.P2 >> 3), sw);
        if (i == SF_AUCUN) return SF_AUCUN;
        const OBJET_SF& o = Obj(i);
        if (o.GENRE != SF_EF_LINEAIRE)
            sw = 0x6981;
        else
            sw = Acces(lecture ? o.LECTURE : o.MAJ);
        if (sw == 0 && (r.P1 == 0 || r.P1 > o.CORPS.size() / o.LG_ENREG)) sw = 0x6A83;
        return sw == 0 ? i : SF_AUCUN;
    }

    void LitBinaire(const REQUETE& r, REPONSE& rep) {
        if (!r.AVEC_LE || r.LC != 0) return rep.Statut(0x6700);
        std::size_t offset = 0;
        MOT16 sw = 0;
        MOT16 i = CibleBinaire(r, offset, true, sw);
        if (i == SF_AUCUN) return rep.Statut(sw);
        const std::vector<OCTET>& corps = Obj(i).CORPS;
        std::size_t reste = corps.size() - offset;
        std::size_t n = r.NE;
        if (n == 256) {
            n = std::min(reste, MAX_REPONSE);  // Le 0: as much as there is
        } else if (n > reste) {
            n = reste;
            rep.Statut(0x6282);
        } else if (n > MAX_REPONSE) {
            return rep.Statut(0x6C00 | MAX_REPONSE);
        }
        auto debut = corps.begin() + static_cast<std::ptrdiff_t>(offset);
        rep.DONNEES.assign(debut, debut + static_cast<std::ptrdiff_t>(n));
    }

    void LitEnregistrement(const REQUETE& r, REPONSE& rep) {
        if (!r.AVEC_LE || r.LC != 0) return rep.Statut(0x6700);
        MOT16 sw = 0;
        MOT16 i = CibleEnregistrement(r, true, sw);
        if (i == SF_AUCUN) return rep.Statut(sw);
        const OBJET_SF& o = Obj(i);
        if (r.NE != 256 && r.NE != o.LG_ENREG) return rep.Statut(0x6C00 | o.LG_ENREG);
        auto debut = o.CORPS.begin() + static_cast<std::ptrdiff_t>((r.P1 - 1) * o.LG_ENREG);
        rep.DONNEES.assign(debut, debut + o.LG_ENREG);
    }

    void MajBinaire(const REQUETE& r, REPONSE& rep) {
        if (r.LC == 0) return rep.Statut(0x6700);
        std::size_t offset = 0;
        MOT16 sw = 0;
        MOT16 i = CibleBinaire(r, offset, false, sw);
        if (i == SF_AUCUN) return rep.Statut(sw);
        std::vector<OCTET>& corps = sf_.OBJETS[i].CORPS;
        if (offset + r.LC > corps.size()) return rep.Statut(0x6700);
        std::copy(r.DONNEES, r.DONNEES + r.LC, corps.begin() + static_cast<std::ptrdiff_t>(offset));
    }

    void MajEnregistrement(const REQUETE& r, REPONSE& rep) {
        MOT16 sw = 0;
        MOT16 i = CibleEnregistrement(r, false, sw);
        if (i == SF_AUCUN) return rep.Statut(sw);
        OBJET_SF& o = sf_.OBJETS[i];
        if (r.LC != o.LG_ENREG) return rep.Statut(0x6700);
        std::copy(r.DONNEES, r.DONNEES + r.LC,
                  o.CORPS.begin() + static_cast<std::ptrdiff_t>((r.P1 - 1) * o.LG_ENREG));
    }

    void Verifie(const REQUETE& r, REPONSE& rep) {
        if (r.P1 != 0x00) return rep.Statut(0x6A86);
        auto it = std::find_if(sf_.CODES.begin(), sf_.CODES.end(),
                               [&](const CODE_SF& c) { return c.REF == r.P2; });
        if (it == sf_.CODES.end()) return rep.Statut(0x6A88);
        CODE_SF& c = *it;
        if (r.LC > 8) return rep.Statut(0x6700);
        if (c.ESSAIS_RESTANTS == 0) return rep.Statut(0x6983);
        if (r.LC == 0) {  // how many tries are left
            if (!c.VERIFIE) rep.Statut(static_cast<MOT16>(0x63C0 | c.ESSAIS_RESTANTS));
            return;
        }
        // Codes compare padded with 0xFF to eight bytes, as terminals send them.
        std::array<OCTET, 8> presente, attendu;
        presente.fill(0xFF);
        attendu.fill(0xFF);
        std::copy(r.DONNEES, r.DONNEES + r.LC, presente.begin());
        std::copy(c.VALEUR.begin(), c.VALEUR.end(), attendu.begin());
        if (presente == attendu) {
            c.ESSAIS_RESTANTS = c.ESSAIS_MAX;
            c.VERIFIE = 1;
            return;
        }
        c.VERIFIE = 0;
        --c.ESSAIS_RESTANTS;
        rep.Statut(static_cast<MOT16>(0x63C0 | c.ESSAIS_RESTANTS));
    }
};

void OublieCodes(SYSTEME_FICHIERS& sf) {
    for (CODE_SF& c : sf.CODES) c.VERIFIE = 0;
}

}  // namespace

void Simuler7816(int CTX, TPDU& T, std::int32_t& STATUS) {
    STATUS = 0;
    PCONTEXTE_CARTE c = Contexte(CTX);
    if (c == nullptr || !c->SIMUL) {
        STATUS = ST_PAS_DE_REPONSE;
        return;
    }
    if (c->NOMSIMUL.empty()) {
        STATUS = ST_SIMUL_SANS_FICHIER;
        return;
    }
    CYCLE_SIMUL cycle(c->NOMSIMUL);
    Simuler7816(CTX, cycle, T, STATUS);
}

void Simuler7816(int CTX, CYCLE_SIMUL& cycle, TPDU& T, std::int32_t& STATUS) {
    STATUS = 0;
    const OCTET op = T.DATA[0];
    PCONTEXTE_CARTE c = Contexte(CTX);
    const std::vector<OCTET>& fichier = cycle.Octets();
    ENTETE_ISO entete;
    // A card the user may not write is refused before anything is sent to it.
    if (cycle.ETAT() != CYCLE_SIMUL::OUVERT || !DecodeEnteteISO(fichier, entete) ||
        !EstFamilleISO(entete.TYPE)) {
        STATUS = ST_SIMUL_ISO_ILLISIBLE;
        return;
    }
    const OCTET* donnees = fichier.data() + TAILLE_ENTETE_ISO;
    const std::size_t finDonnees = TAILLE_ENTETE_ISO + entete.N;
    const OCTET* finZone = donnees + entete.N;
    SYSTEME_FICHIERS sf;
    std::size_t tailleSf = 0;
    const bool avecSf = PorteSystemeFichiers(donnees, entete.N);
    if (avecSf && !DecodeSystemeFichiers(donnees, entete.N, sf, tailleSf)) {
        STATUS = ST_SIMUL_ISO_ILLISIBLE;
        return;
    }

    REPONSE rep;
    bool miseSousTension = false;
    if (op == OP_MST || op == OP_RESET_CHAUD) {
        entete.SOUS_TENSION = 1;
        entete.RESERVE3 = 0;
        miseSousTension = true;
        sf.DF_COURANT = 0;
        sf.EF_COURANT = SF_AUCUN;
        OublieCodes(sf);
    } else if (op == OP_MHT) {
        entete.SOUS_TENSION = 0;
        OublieCodes(sf);
    } else if (entete.SOUS_TENSION == 0) {
        STATUS = ST_SIMUL_ISO_HORS_TENSION;
    } else {
        // Unlike the memory cards' cycle, the exchange is traced both ways here too, so that
        // every byte a simulated card sees shows in the trace.
        TracerIO(LabelContexte(CTX), true, T.LDATA, T.DATA.data() + 1);
        REQUETE r = LitRequete(T);
        if (!InsReconnue(r.INS)) {
            rep.Statut(0x6D00);
        } else if (avecSf) {
            if (r.COHERENTE)
                Carte(sf).Execute(r, rep);
            else
                rep.Statut(0x6700);
        }
    }
    entete.SW1 = rep.SW1;
    entete.SW2 = rep.SW2;

    std::vector<OCTET> reponse;
    if (miseSousTension) {
        if (avecSf && !sf.ATR.empty()) {
            reponse = sf.ATR;
        } else {
            reponse.assign(ATR_DEFAUT.begin(), ATR_DEFAUT.end());
            reponse.push_back(entete.SW1);
            reponse.push_back(entete.SW2);
        }
    } else {
        reponse = rep.DONNEES;
        reponse.push_back(entete.SW1);
        reponse.push_back(entete.SW2);
    }
    c->ME1 = entete.SW1;
    c->ME2 = entete.SW2;

    // The header and the data area go back whole; the bytes after the file system are kept.
    std::vector<OCTET> nouveau;
    EncodeEnteteISO(entete, nouveau);
    if (avecSf) {
        std::vector<OCTET> zone;
        EncodeSystemeFichiers(sf, zone);
        zone.insert(zone.end(), donnees + tailleSf, finZone);
        nouveau.insert(nouveau.end(), zone.begin(), zone.end());
        entete.N = static_cast<std::uint32_t>(zone.size());
        EncodeEnteteISO(entete, nouveau);
    } else {
        nouveau.insert(nouveau.end(), donnees, finZone);
    }
    nouveau.insert(nouveau.end(), fichier.begin() + static_cast<std::ptrdiff_t>(finDonnees),
                   fichier.end());
    if (!cycle.Ecrit(nouveau)) STATUS = ST_SIMUL_ISO_ILLISIBLE;

    std::size_t n = STATUS == 0 ? std::min<std::size_t>(reponse.size(), 255) : 0;
    T.DATA[1] = op;
    T.DATA[2] = static_cast<OCTET>(STATUS);
    T.DATA[3] = entete.SW1;
    T.DATA[4] = entete.SW2;
    T.DATA[5] = static_cast<OCTET>(n);
    std::copy(reponse.begin(), reponse.begin() + static_cast<std::ptrdiff_t>(n),
              T.DATA.begin() + IDX_DONNEES);
    std::fill(T.DATA.begin() + IDX_DONNEES + static_cast<std::ptrdiff_t>(n), T.DATA.end(), 0);
    T.DATA[0] = static_cast<OCTET>(5 + n);
    T.LDATA = static_cast<MOT16>(5 + n);
    if (STATUS == 0 && op != OP_MHT) {
        TracerIO(LabelContexte(CTX), false, static_cast<int>(n), T.DATA.data() + IDX_DONNEES);
    }
}
