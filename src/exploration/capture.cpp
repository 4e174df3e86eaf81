// SPDX-License-Identifier: GPL-3.0-or-later
#include "exploration/capture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "exploration/moteur.h"
#include "model/catalogue.h"
#include "model/contextes.h"
#include "model/fichiers.h"
#include "model/trace.h"
#include "model/verrou.h"
#include "simulation/fichiersimul.h"
#include "simulation/systemefichiers.h"

namespace {

// A walk that loops on a card must not fill the memory: past this, exchanges are dropped.
constexpr std::size_t MAX_ECHANGES = 200000;
// Commands with this class mark the capture as a GSM file system, unless the card answered 6E or
// 6D.
constexpr OCTET CLA_GSM = 0xA0;
constexpr const char* SUFFIXE_MARQUE = ".quibo-servi";

// g_mutex guards every journal. There is one journal per context, numbered 1 to NB_CONTEXTES, and
// slot 0 is unused.
std::mutex g_mutex;
std::array<JOURNAL_CARTE, NB_CONTEXTES + 1> g_journaux;

// This observer is registered by OuvreJournal. Exchanges for an invalid context, a closed journal
// or a full journal are dropped.
void Observe(int CTX, const ECHANGE_OBSERVE& E) {
    if (CTX < 1 || CTX > NB_CONTEXTES) return;
    std::lock_guard<std::mutex> g(g_mutex);
    JOURNAL_CARTE& j = g_journaux[CTX];
    if (!j.OUVERT || j.ECHANGES.size() >= MAX_ECHANGES) return;
    j.ECHANGES.push_back(E);
    // Never kept, whoever called with it.
    if (InsPorteCode(E.INS) && !E.RESET) j.ECHANGES.back().DONNEES.clear();
}

// This resolves the part of the path that exists. On error, it falls back to an absolute,
// lexically normalised path, so two spellings of the same file compare equal.
std::string Canonique(const std::string& chemin) {
    std::error_code e;
    std::filesystem::path p = std::filesystem::weakly_canonical(chemin, e);
    if (e) return std::filesystem::absolute(chemin, e).lexically_normal().string();
    return p.string();
}

// This is big-endian. For example, 3F 00 gives 0x3F00.
MOT16 Mot(OCTET a, OCTET b) {
    return static_cast<MOT16>(a << 8 | b);
}

// A status word that says the card refused to give the data for want of a code.
bool RefusAcces(OCTET sw1, OCTET sw2) {
    return (sw1 == 0x69 && (sw2 == 0x82 || sw2 == 0x83 || sw2 == 0x85)) ||
           (sw1 == 0x98 && (sw2 == 0x04 || sw2 == 0x40));
}

bool Reussi(const ECHANGE_OBSERVE& e) {
    return e.SW1 == 0x90 && e.SW2 == 0x00;
}

// What the capture learnt of one file while replaying the journal.
struct FICHIER_VU {
    // Records are keyed by number and binary pieces by offset, and the first read at each key is
    // kept. The refusal flag decides later whether reading needs a code.
    enum Genre { INCONNU, DF, BINAIRE, ENREGISTREMENTS } genre = INCONNU;
    bool cyclique = false;
    std::map<std::size_t, std::vector<OCTET>> morceaux;  // READ BINARY by offset
    std::map<int, std::vector<OCTET>> enregs;            // READ RECORD by number
    bool refuse = false;
    int lgAnnoncee = 0;  // record length the SELECT answer gave
};

// Descriptor byte of tag 82 in an ISO FCP/FCI, or of the GSM header, to the file's kind.
void GenreDeReponse(const std::vector<OCTET>& r, bool gsm, FICHIER_VU& f) {
    // Only the first answer that reveals a kind is used; later answers are ignored.
    if (r.empty() || f.genre != FICHIER_VU::INCONNU) return;
    if (gsm) {
        // In a GSM header, byte 6 values 01 and 02 mean a DF and 04 means an EF. For an EF, byte
        // 13 is 0 for binary, 3 for cyclic and anything else for records. Byte 14 gives the record
        // length.
        if (r.size() < 7) return;
        if (r[6] == 0x01 || r[6] == 0x02) {
            f.genre = FICHIER_VU::DF;
        } else if (r[6] == 0x04 && r.size() >= 14) {
            f.genre = r[13] == 0x00 ? FICHIER_VU::BINAIRE : FICHIER_VU::ENREGISTREMENTS;
            f.cyclique = r[13] == 0x03;
            if (r.size() >= 15) f.lgAnnoncee = r[14];
        }
        return;
    }
    std::vector<OCTET> desc;
    // Without a descriptor, a DF name (84) is enough to call the file a DF.
    if (!ChercheTagEnr(0x82, r, desc) || desc.empty()) {
        std::vector<OCTET> nom;
        if (ChercheTagEnr(0x84, r, nom)) f.genre = FICHIER_VU::DF;
        return;
    }
    const OCTET d = desc[0];
    // Bits 0x38 all set mean a DF. Among the low three bits, 1 means binary, 2 to 5 mean linear
    // records and 6 or 7 mean cyclic. The record length comes from byte 3 of a 4- or 5-byte
    // descriptor, otherwise from the byte before last.
    if ((d & 0x38) == 0x38) {
        f.genre = FICHIER_VU::DF;
    } else if ((d & 0x07) == 0x01) {
        f.genre = FICHIER_VU::BINAIRE;
    } else if ((d & 0x07) >= 0x02) {
        f.genre = FICHIER_VU::ENREGISTREMENTS;
        f.cyclique = (d & 0x07) >= 0x06;
        if (desc.size() >= 4) f.lgAnnoncee = desc[desc.size() == 4 ? 3 : desc.size() - 2];
    }
}

// Replays the journal over a growing file system, as the card's own selection rules would.
class Reconstruction {
  public:
    // Object 0 is the MF (3F00). vus_ runs parallel to sf_.OBJETS, so each index names the same
    // file in both.
    explicit Reconstruction(const JOURNAL_CARTE& j) : j_(j) {
        OBJET_SF mf;
        mf.GENRE = SF_DF;
        mf.FID = 0x3F00;
        sf_.OBJETS.push_back(mf);
        vus_.emplace_back();
        vus_[0].genre = FICHIER_VU::DF;
    }

    // Exchanges that failed to reach the card are skipped. A reset returns to the MF with no
    // current EF, as a card would after power-up.
    void Rejoue() {
        for (const ECHANGE_OBSERVE& e : j_.ECHANGES) {
            if (e.STATUS != 0) continue;
            if (e.RESET) {
                df_ = 0;
                ef_ = SF_AUCUN;
                continue;
            }
            if (e.CLA == CLA_GSM && !(e.SW1 == 0x6E || e.SW1 == 0x6D)) sf_.GSM = true;
            const OCTET p1 = static_cast<OCTET>(e.P1P2 >> 8), p2 = static_cast<OCTET>(e.P1P2);
            switch (e.INS) {
                case 0xA4:
                    Select(e, p1, p2);
                    break;
                case 0xB0:
                    LitBinaire(e, p1, p2);
                    break;
                case 0xB2:
                    LitEnreg(e, p1, p2);
                    break;
                case 0xCA:
                    GetData(e);
                    break;
                case 0xA8:
                    Gpo(e);
                    break;
                case 0x20:
                    // VERIFY references are collected once each, in order of first use.
                    if (std::find(refs_.begin(), refs_.end(), p2) == refs_.end()) refs_.push_back(p2);
                    break;
                default:
                    break;
            }
        }
    }

    // The file system, the codes made from CODE.
    SYSTEME_FICHIERS Termine(const std::vector<OCTET>& CODE) {
        // When no VERIFY was seen, reference 1 is used. The first reference becomes the read
        // condition for refused files.
        if (refs_.empty()) refs_.push_back(0x01);
        const OCTET condition = refs_.front();
        // With a code, every reference gets the same value, up to SF_MAX_CODES. With an empty
        // CODE, no code is stored.
        if (!CODE.empty()) {
            for (OCTET ref : refs_) {
                CODE_SF c;
                c.REF = ref;
                c.VALEUR = CODE;
                sf_.CODES.push_back(c);
                if (sf_.CODES.size() >= SF_MAX_CODES) break;
            }
        }
        // Fige starts at 1, so the MF always stays a DF.
        for (std::size_t i = 1; i < sf_.OBJETS.size(); ++i) Fige(i, condition);
        sf_.ATR = j_.ATR;
        // An ATR too long for the format is dropped rather than cut short.
        if (sf_.ATR.size() > SF_MAX_ATR) sf_.ATR.clear();
        return sf_;
    }

  private:
    // This is a reference, so the journal must outlive the object. ImageCapture keeps both in the
    // same scope.
    const JOURNAL_CARTE& j_;
    SYSTEME_FICHIERS sf_;
    std::vector<FICHIER_VU> vus_;
    std::vector<OCTET> refs_;  // references VERIFY named, in order
    MOT16 df_ = 0;
    MOT16 ef_ = SF_AUCUN;
    // Each (DF, GET DATA tag) pair is kept at most once.
    std::set<std::pair<MOT16, MOT16>> getDataVus_;

    const OBJET_SF& Obj(MOT16 i) const { return sf_.OBJETS[i]; }
    // The kind seen so far decides, not GENRE: Fige sets GENRE only at the end.
    bool EstDF(MOT16 i) const { return vus_[i].genre == FICHIER_VU::DF; }

    // This returns the first child of df with this FID whose kind is allowed. A file of unknown
    // kind counts as an EF.
    MOT16 Enfant(MOT16 df, MOT16 fid, bool dfs, bool efs) const {
        for (std::size_t i = 1; i < sf_.OBJETS.size(); ++i) {
            const OBJET_SF& o = sf_.OBJETS[i];
            if (o.PARENT == df && o.FID == fid && (EstDF(static_cast<MOT16>(i)) ? dfs : efs))
                return static_cast<MOT16>(i);
        }
        return SF_AUCUN;
    }

    // The simulated card's own search by FID (see simul7816.cpp), over what is known.
    MOT16 ParFid(MOT16 fid) const {
        if (fid == 0x3F00) return 0;
        MOT16 i = Enfant(df_, fid, true, true);
        if (i != SF_AUCUN) return i;
        if (Obj(df_).FID == fid) return df_;
        MOT16 parent = Obj(df_).PARENT;
        if (parent != SF_AUCUN) {
            if (Obj(parent).FID == fid) return parent;
            return Enfant(parent, fid, true, !sf_.GSM);
        }
        return SF_AUCUN;
    }

    // A new object starts as a transparent EF of unknown kind. Past SF_MAX_OBJETS nothing is
    // created, and the caller drops the exchange.
    MOT16 Nouveau(MOT16 parent, MOT16 fid) {
        if (sf_.OBJETS.size() >= SF_MAX_OBJETS) return SF_AUCUN;
        OBJET_SF o;
        o.GENRE = SF_EF_TRANSPARENT;
        o.FID = fid;
        o.PARENT = parent;
        sf_.OBJETS.push_back(o);
        vus_.emplace_back();
        return static_cast<MOT16>(sf_.OBJETS.size() - 1);
    }

    // Selecting a DF clears the current EF. Selecting an EF makes its parent the current DF.
    void Rend(MOT16 i) {
        if (EstDF(i)) {
            df_ = i;
            ef_ = SF_AUCUN;
        } else {
            df_ = sf_.OBJETS[i].PARENT;
            ef_ = i;
        }
    }

    void Select(const ECHANGE_OBSERVE& e, OCTET p1, OCTET p2) {
        (void)p2;
        // Only successful SELECTs move the replay, because the card's current file did not change
        // otherwise.
        if (!Reussi(e)) return;
        const std::vector<OCTET>& d = e.DONNEES;
        MOT16 i = SF_AUCUN;
        bool nouveauDF = false;
        switch (p1) {
            case 0x00:
                // P1 00 with no data means the MF. With two bytes it means a FID, created under
                // the current DF if unknown. Other data lengths are ignored.
                if (d.empty()) {
                    i = 0;
                } else if (d.size() == 2) {
                    i = ParFid(Mot(d[0], d[1]));
                    if (i == SF_AUCUN) i = Nouveau(df_, Mot(d[0], d[1]));
                }
                break;
            case 0x01:
            case 0x02:
                // P1 01 names a child DF and P1 02 a child EF, and a new file takes that kind.
                if (d.size() != 2) return;
                i = Enfant(df_, Mot(d[0], d[1]), p1 == 0x01, p1 == 0x02);
                if (i == SF_AUCUN) {
                    i = Nouveau(df_, Mot(d[0], d[1]));
                    nouveauDF = p1 == 0x01;
                }
                break;
            case 0x03:
                i = Obj(df_).PARENT;
                break;
            case 0x04:
                i = ParNom(e);
                break;
            case 0x08:
            case 0x09:
                // P1 08 walks a path from the MF and P1 09 from the current DF.
                i = ParChemin(p1 == 0x08 ? 0 : df_, d);
                break;
            default:
                return;
        }
        if (i == SF_AUCUN) return;
        if (nouveauDF) vus_[i].genre = FICHIER_VU::DF;
        GenreDeReponse(e.REPONSE, sf_.GSM || e.CLA == CLA_GSM, vus_[i]);
        if (i != 0 && vus_[i].genre == FICHIER_VU::INCONNU && !e.REPONSE.empty()) {
            // An answer without a descriptor: only a DF has one by name.
            if (p1 == 0x04) vus_[i].genre = FICHIER_VU::DF;
        }
        // Only the first SELECT answer of each file is stored.
        if (sf_.OBJETS[i].REPONSE_SELECT.empty() && !e.REPONSE.empty())
            sf_.OBJETS[i].REPONSE_SELECT = e.REPONSE;
        Rend(i);
    }

    MOT16 ParNom(const ECHANGE_OBSERVE& e) {
        const std::vector<OCTET>& d = e.DONNEES;
        if (d.empty() || d.size() > SF_MAX_NOM) return SF_AUCUN;
        // Stored DF names are searched from the MF on. A partial name that begins a known name
        // selects that DF.
        for (std::size_t i = 0; i < sf_.OBJETS.size(); ++i) {
            const OBJET_SF& o = sf_.OBJETS[i];
            if (EstDF(static_cast<MOT16>(i)) && o.NOM.size() >= d.size() &&
                std::equal(d.begin(), d.end(), o.NOM.begin()))
                return static_cast<MOT16>(i);
        }
        // The whole name, when the card gave it for a part.
        std::vector<OCTET> nom = d;
        std::vector<OCTET> complet;
        if (ChercheTagEnr(0x84, e.REPONSE, complet) && complet.size() >= d.size() &&
            complet.size() <= SF_MAX_NOM && std::equal(d.begin(), d.end(), complet.begin()))
            nom = complet;
        // Names are the card's own, wherever the DF sits: it hangs under the MF.
        const MOT16 i = Nouveau(0, 0x0000);
        if (i == SF_AUCUN) return i;
        sf_.OBJETS[i].NOM = nom;
        vus_[i].genre = FICHIER_VU::DF;
        return i;
    }

    MOT16 ParChemin(MOT16 depart, const std::vector<OCTET>& d) {
        // A path of odd length is refused. Every element but the last is marked as a DF; for
        // example 7F 10 6F 3A makes 7F10 a DF with 6F3A under it.
        if (d.empty() || d.size() % 2 != 0) return SF_AUCUN;
        MOT16 i = depart;
        for (std::size_t k = 0; k < d.size(); k += 2) {
            const MOT16 fid = Mot(d[k], d[k + 1]);
            MOT16 suivant = Enfant(i, fid, true, true);
            if (suivant == SF_AUCUN) suivant = Nouveau(i, fid);
            if (suivant == SF_AUCUN) return SF_AUCUN;
            if (k + 2 < d.size()) vus_[suivant].genre = FICHIER_VU::DF;
            i = suivant;
        }
        return i;
    }

    // The EF a read names: by short identifier in the current DF, else the current EF.
    MOT16 Cible(OCTET sfi, FICHIER_VU::Genre genre) {
        // SFI 0 means the current EF. When there is none, the read is dropped.
        if (sfi == 0) return ef_;
        for (std::size_t i = 1; i < sf_.OBJETS.size(); ++i) {
            const OBJET_SF& o = sf_.OBJETS[i];
            if (!EstDF(static_cast<MOT16>(i)) && o.PARENT == df_ && o.SFI == sfi) {
                ef_ = static_cast<MOT16>(i);
                return ef_;
            }
        }
        // An unknown SFI creates an EF with FID 0000 under the current DF, of the kind this read
        // implies. It becomes the current EF.
        const MOT16 i = Nouveau(df_, 0x0000);
        if (i == SF_AUCUN) return i;
        sf_.OBJETS[i].SFI = sfi;
        vus_[i].genre = genre;
        ef_ = i;
        return i;
    }

    void LitBinaire(const ECHANGE_OBSERVE& e, OCTET p1, OCTET p2) {
        OCTET sfi = 0;
        // When P1 bit 8 is clear, P1 and P2 form a 15-bit offset. When it is set, bits 7–6 must be
        // 0, the SFI is in the low 5 bits and the offset is P2. For example, P1 82 with P2 10
        // means SFI 2 at offset 16.
        std::size_t offset = static_cast<std::size_t>((p1 & 0x7F) << 8 | p2);
        if (p1 & 0x80) {
            if (p1 & 0x60) return;
            sfi = p1 & 0x1F;
            offset = p2;
        }
        const MOT16 i = Cible(sfi, FICHIER_VU::BINAIRE);
        if (i == SF_AUCUN) return;
        FICHIER_VU& f = vus_[i];
        if (f.genre == FICHIER_VU::INCONNU) f.genre = FICHIER_VU::BINAIRE;
        // A 62 82 answer still carries data, so it is kept.
        if ((Reussi(e) || (e.SW1 == 0x62 && e.SW2 == 0x82)) && !e.REPONSE.empty()) {
            f.morceaux.emplace(offset, e.REPONSE);
        } else if (RefusAcces(e.SW1, e.SW2)) {
            f.refuse = true;
        }
    }

    void LitEnreg(const ECHANGE_OBSERVE& e, OCTET p1, OCTET p2) {
        // Only P2 mode 4 (record number in P1) with a nonzero P1 is replayed. The SFI is in the
        // upper 5 bits of P2, so P2 0C means SFI 1.
        if ((p2 & 0x07) != 0x04 || p1 == 0) return;
        const MOT16 i = Cible(static_cast<OCTET>(p2 >> 3), FICHIER_VU::ENREGISTREMENTS);
        if (i == SF_AUCUN) return;
        FICHIER_VU& f = vus_[i];
        if (f.genre == FICHIER_VU::INCONNU || f.genre == FICHIER_VU::BINAIRE)
            f.genre = FICHIER_VU::ENREGISTREMENTS;
        if (Reussi(e)) {
            f.enregs.emplace(p1, e.REPONSE);
        } else if (RefusAcces(e.SW1, e.SW2)) {
            f.refuse = true;
        }
    }

    void GetData(const ECHANGE_OBSERVE& e) {
        // A failed insert means this DF and tag were already handled. A success with an empty
        // answer is erased again so a later answer can be kept.
        if (!getDataVus_.insert({df_, e.P1P2}).second) return;
        if (Reussi(e) && !e.REPONSE.empty()) {
            sf_.GET_DATA.push_back({df_, e.P1P2, e.REPONSE});
        } else if (!Reussi(e)) {
            sf_.REFUS.push_back({df_, 0xCA, e.P1P2, Mot(e.SW1, e.SW2)});
        } else {
            getDataVus_.erase({df_, e.P1P2});
        }
    }

    // GPO belongs to the current DF. The first answer with data is kept, and a refusal is recorded
    // once per DF.
    void Gpo(const ECHANGE_OBSERVE& e) {
        OBJET_SF& df = sf_.OBJETS[df_];
        if (!df.REPONSE_GPO.empty()) return;
        if (Reussi(e) && !e.REPONSE.empty()) {
            df.REPONSE_GPO = e.REPONSE;
        } else if (!Reussi(e)) {
            for (const REFUS_SF& r : sf_.REFUS)
                if (r.OBJET == df_ && r.INS == 0xA8) return;
            sf_.REFUS.push_back({df_, 0xA8, e.P1P2, Mot(e.SW1, e.SW2)});
        }
    }

    // Turns what was seen of object i into its kind, body and conditions.
    void Fige(std::size_t i, OCTET condition) {
        OBJET_SF& o = sf_.OBJETS[i];
        FICHIER_VU& f = vus_[i];
        // Children always follow their parent in OBJETS, because Nouveau appends under an existing
        // object. So only the later entries need checking.
        const bool enfants = std::any_of(sf_.OBJETS.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                         sf_.OBJETS.end(),
                                         [&](const OBJET_SF& b) { return b.PARENT == i; });
        if (f.genre == FICHIER_VU::DF || enfants) {
            o.GENRE = SF_DF;
            o.SFI = 0;
            return;
        }
        if (f.genre == FICHIER_VU::ENREGISTREMENTS) {
            o.GENRE = f.cyclique ? SF_EF_CYCLIQUE : SF_EF_LINEAIRE;
            std::vector<std::vector<OCTET>> lus;
            // Records are taken only while numbered without a gap from 1. For example, if records
            // 1, 2 and 4 were read, only 1 and 2 are kept; an oversized record also stops the run.
            for (int n = 1; n <= 254; ++n) {
                auto it = f.enregs.find(n);
                if (it == f.enregs.end() || it->second.size() > SF_MAX_ENREG) break;
                lus.push_back(it->second);
            }
            std::size_t lg = 0;
            for (const auto& r : lus) lg = std::max(lg, r.size());
            // With no record read, the length the SELECT announced is used if it fits, otherwise
            // 1.
            if (lus.empty()) lg = f.lgAnnoncee > 0 && f.lgAnnoncee <= static_cast<int>(SF_MAX_ENREG)
                                      ? static_cast<std::size_t>(f.lgAnnoncee)
                                      : 1;
            o.LG_ENREG = static_cast<OCTET>(std::max<std::size_t>(lg, 1));
            // Shorter records are padded with FF to LG_ENREG. LONGUEURS is filled only when
            // lengths differ: records of 10 and 12 bytes give LG 12, two FF after the first, and
            // LONGUEURS {10,12}.
            bool egales = !lus.empty() && lg > 0;
            for (const auto& r : lus) egales = egales && r.size() == lg;
            for (const auto& r : lus) {
                o.CORPS.insert(o.CORPS.end(), r.begin(), r.end());
                o.CORPS.insert(o.CORPS.end(), o.LG_ENREG - r.size(), 0xFF);
                if (!egales) o.LONGUEURS.push_back(static_cast<OCTET>(r.size()));
            }
        } else {
            o.GENRE = SF_EF_TRANSPARENT;
            // What was read from offset 0 on, without a gap: nothing is made up.
            for (const auto& [offset, octets] : f.morceaux) {
                // Pieces come in increasing offset. Overlaps add only their new tail, so 0–99 and
                // 50–149 give 150 bytes. A gap, such as a piece at offset 200 after those, ends
                // the body.
                if (offset > o.CORPS.size()) break;
                const std::size_t fin = offset + octets.size();
                if (fin > o.CORPS.size()) {
                    o.CORPS.insert(o.CORPS.end(),
                                   octets.begin() + static_cast<std::ptrdiff_t>(o.CORPS.size() - offset),
                                   octets.end());
                }
            }
            if (o.CORPS.size() > 0xFFFF) o.CORPS.resize(0xFFFF);
        }
        // Writing is never allowed: a capture is the card as it was read.
        o.MAJ = SF_JAMAIS;
        // Files refused on the card need the first VERIFY reference. Files never read are never
        // readable. Other files keep their default read condition.
        if (f.refuse)
            o.LECTURE = condition;  // refused on the card: a code is needed here too
        else if (o.CORPS.empty() && f.enregs.empty())
            o.LECTURE = SF_JAMAIS;  // never read: nothing to give
    }
};

}  // namespace

// The observer is registered on every open. The journal is emptied and takes this ATR, so only
// exchanges after the open are recorded.
void OuvreJournal(int CTX, const std::vector<OCTET>& ATR) {
    if (CTX < 1 || CTX > NB_CONTEXTES) return;
    DefinitObservateurEchanges(Observe);
    std::lock_guard<std::mutex> g(g_mutex);
    JOURNAL_CARTE& j = g_journaux[CTX];
    j.OUVERT = true;
    j.ATR = ATR;
    j.ECHANGES.clear();
}

JOURNAL_CARTE JournalCarte(int CTX) {
    if (CTX < 1 || CTX > NB_CONTEXTES) return {};
    std::lock_guard<std::mutex> g(g_mutex);
    // A copy is returned, made under the lock, so the caller can replay it while Observe keeps
    // writing.
    return g_journaux[CTX];
}

// An empty text means no code. A leading '#' means hex pairs, so "#31323334" gives 31 32 33 34.
// Otherwise the characters are taken as bytes. More than 8 bytes, or any bad hex digit, returns
// false with CODE empty.
bool CodeCapture(const std::string& TEXTE, std::vector<OCTET>& CODE) {
    CODE.clear();
    if (TEXTE.empty()) return true;
    if (TEXTE[0] == '#') {
        const std::string h = TEXTE.substr(1);
        if (h.empty() || h.size() % 2 != 0) return false;
        for (std::size_t i = 0; i < h.size(); i += 2) {
            auto chiffre = [](char c) -> int {
                if (c >= '0' && c <= '9') return c - '0';
                if (c >= 'A' && c <= 'F') return c - 'A' + 10;
                if (c >= 'a' && c <= 'f') return c - 'a' + 10;
                return -1;
            };
            const int a = chiffre(h[i]), b = chiffre(h[i + 1]);
            if (a < 0 || b < 0) {
                CODE.clear();
                return false;
            }
            CODE.push_back(static_cast<OCTET>(a * 16 + b));
        }
    } else {
        CODE.assign(TEXTE.begin(), TEXTE.end());
    }
    if (CODE.size() > 8) {
        CODE.clear();
        return false;
    }
    return true;
}

std::int32_t ImageCapture(const JOURNAL_CARTE& J, OCTET TYPE, const std::vector<OCTET>& CODE,
                          std::vector<OCTET>& IMAGE) {
    IMAGE.clear();
    // The journal is replayed into a file system, which is encoded, checked for size, given a
    // header and then decoded again.
    Reconstruction r(J);
    r.Rejoue();
    const SYSTEME_FICHIERS sf = r.Termine(CODE);
    std::vector<OCTET> zone;
    EncodeSystemeFichiers(sf, zone);
    // Whatever has a size in the format must fit it, the data area a whole.
    for (const OBJET_SF& o : sf.OBJETS) {
        if (o.REPONSE_SELECT.size() > 0xFFFF || o.REPONSE_GPO.size() > 0xFFFF)
            return MSG_CAPTURE_TROP_GRANDE;
    }
    if (zone.size() > MAX_DONNEES_ISO) return MSG_CAPTURE_TROP_GRANDE;
    ENTETE_ISO e;
    e.TYPE = TYPE;
    e.N = static_cast<std::uint32_t>(zone.size());
    e.SW1 = 0x90;
    e.SW2 = 0x00;
    // The reserve bytes mark the image as a capture and say whether a code was stored.
    e.RESERVE4 = {ENTETE_CAPTURE_1, ENTETE_CAPTURE_2, static_cast<OCTET>(CODE.empty() ? 0 : 1)};
    EncodeEnteteISO(e, IMAGE);
    IMAGE.insert(IMAGE.end(), zone.begin(), zone.end());
    // What was read back must be what was meant.
    SYSTEME_FICHIERS relu;
    std::size_t taille = 0;
    // Decoding must succeed and consume exactly the encoded zone.
    if (!DecodeSystemeFichiers(zone.data(), zone.size(), relu, taille) || taille != zone.size()) {
        IMAGE.clear();
        return MSG_CAPTURE_TROP_GRANDE;
    }
    return 0;
}

std::int32_t CaptureCarte(int CTX, const std::string& FICHIER, const std::string& PIN) {
    // Checks run in this order, so the first failing one sets the returned message.
    std::lock_guard<std::recursive_mutex> verrou(VerrouInterpreteur());
    if (CTX < 1 || CTX > NB_CONTEXTES) return ST_PAS_DE_REPONSE;
    PCONTEXTE_CARTE c = Contexte(CTX);
    if (c == nullptr) return ST_PAS_DE_REPONSE;
    // No capture is made while the context is exploring.
    if (EtatExplorateur(CTX) != EtatExploration::Repos) return ST_CONTEXTE_OCCUPE;
    std::vector<OCTET> code;
    if (!CodeCapture(PIN, code)) return MSG_CAPTURE_CODE;
    const JOURNAL_CARTE j = JournalCarte(CTX);
    if (!j.OUVERT || j.ECHANGES.empty()) return MSG_CAPTURE_SANS_EXPLORATION;
    // The journal outlives the card: once the card is forgotten (MST on another card, MHT,
    // CARTE), the walk no longer describes the context's card.
    const std::size_t lgAtr = std::min<std::size_t>(c->OCTET_MST[0], c->OCTET_MST.size() - 1);
    if (c->PT_ISO() == nullptr ||
        !std::equal(j.ATR.begin(), j.ATR.end(), c->OCTET_MST.begin() + 1,
                    c->OCTET_MST.begin() + 1 + static_cast<std::ptrdiff_t>(lgAtr)))
        return MSG_CAPTURE_SANS_EXPLORATION;
    if (FICHIER.empty()) return MSG_CAPTURE_ECRITURE;
    const std::string cible = Canonique(FICHIER);
    // A file loaded as a simulated card in any context is not overwritten; paths are compared in
    // canonical form.
    for (int k = 1; k <= NB_CONTEXTES; ++k) {
        PCONTEXTE_CARTE autre = Contexte(k);
        if (autre != nullptr && !autre->NOMSIMUL.empty() && Canonique(autre->NOMSIMUL) == cible)
            return MSG_CAPTURE_CARTE_CHARGEE;
    }
    // A file marked as served by a running program is also refused.
    if (FichierServi(cible)) return MSG_CAPTURE_CARTE_SERVIE;
    // Card types from ISO78164 to CALYPSO are kept; any other type is written as ISO78164.
    const OCTET type = c->CARTE >= ISO78164 && c->CARTE <= CALYPSO ? static_cast<OCTET>(c->CARTE)
                                                                   : static_cast<OCTET>(ISO78164);
    std::vector<OCTET> image;
    if (const std::int32_t s = ImageCapture(j, type, code, image); s != 0) return s;
    // Nothing is traced unless the atomic write succeeded.
    if (!EcrireFichierAtomique(FICHIER, image)) return MSG_CAPTURE_ECRITURE;
    AfficherTrace("*-- " + Message(MSG_CAPTURE_ECRITE) + " " + FICHIER);
    AfficherTrace("*-- " + Message(code.empty() ? MSG_CAPTURE_SANS_CODE : MSG_CAPTURE_AVEC_CODE));
    return 0;
}

// The mark sits next to the file's canonical path and holds a shared lock for the object's life.
// If opening or locking fails, fd_ is -1 and the destructor does nothing.
MARQUE_SERVICE::MARQUE_SERVICE(const std::string& fichier)
    : marque_(Canonique(fichier) + SUFFIXE_MARQUE) {
    fd_ = ::open(marque_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return;
    // The lock lives as long as the program: a mark left by one that died holds no lock.
    if (::flock(fd_, LOCK_SH | LOCK_NB) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

// Closing releases this object's shared lock. The mark is removed only if an exclusive lock then
// succeeds, meaning no other holder is left.
MARQUE_SERVICE::~MARQUE_SERVICE() {
    if (fd_ < 0) return;
    ::close(fd_);
    // Another server of the same file keeps its own mark alive.
    const int fd = ::open(marque_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(marque_.c_str());
    ::close(fd);
}

// With no mark, the file is not served. When an exclusive lock cannot be taken, some program still
// holds a shared lock, so the file is being served. Closing releases any lock taken here.
bool FichierServi(const std::string& FICHIER) {
    const std::string marque = Canonique(FICHIER) + SUFFIXE_MARQUE;
    const int fd = ::open(marque.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool libre = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return !libre;
}
