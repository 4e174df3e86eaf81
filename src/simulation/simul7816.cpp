// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated ISO 7816-4 card. Without a file system in its data area it answers every
// ISO 7816-4 / 7816-9 instruction with 90 00 and no data; with one (systemefichiers.h) it also
// selects, reads and updates files and checks secret codes, gives the answers stored for
// SELECT, GET PROCESSING OPTIONS and GET DATA (61 xx and GET RESPONSE when the command
// carried no Le), and in GSM mode behaves as a SIM: class A0, 9F xx and the GSM headers,
// 98 xx and 94 xx status words, VERIFY / CHANGE / DISABLE / ENABLE / UNBLOCK CHV; in UICC
// mode it refuses class A0 and keeps its disabled PINs open.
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

// Used at power-up when there is no file system or its ATR is empty. The status word is appended
// after it.
constexpr std::array<OCTET, 12> ATR_DEFAUT = {0x3F, 0xE9, 0x25, 0x08, 0x01, 0x80,
                                              0x12, 0x02, 0x50, 0x31, 0xD8, 0x82};

// The instructions of ISO/IEC 7816-4 and 7816-9; any other is answered 6D 00.
constexpr OCTET INS_RECONNUES[] = {0x04, 0x0C, 0x0E, 0x0F, 0x10, 0x12, 0x14, 0x20, 0x22, 0x24,
                                   0x26, 0x28, 0x2A, 0x2C, 0x44, 0x46, 0x70, 0x82, 0x84, 0x86,
                                   0x87, 0x88, 0xA0, 0xA1, 0xA2, 0xA4, 0xB0, 0xB1, 0xB2, 0xB3,
                                   0xC0, 0xC2, 0xCA, 0xCB, 0xD0, 0xD1, 0xD2, 0xD6, 0xD7, 0xDA,
                                   0xDB, 0xDC, 0xDD, 0xE0, 0xE2, 0xE4, 0xE6, 0xE8, 0xFE};

// Linear search of the ISO instruction list.
bool InsReconnue(OCTET ins) {
    return std::find(std::begin(INS_RECONNUES), std::end(INS_RECONNUES), ins) !=
           std::end(INS_RECONNUES);
}

// What a GSM SIM answers: its own instruction set.
constexpr OCTET INS_GSM[] = {0xA4, 0xF2, 0xB0, 0xD6, 0xB2, 0xDC, 0x32, 0x20, 0x24, 0x26, 0x28,
                             0x2C, 0x04, 0x44, 0x88, 0xFA, 0xC0, 0x10, 0xC2, 0x12, 0x14};
// In GSM mode every command must use this class; in UICC mode it is refused with 6E 00.
constexpr OCTET CLA_GSM = 0xA0;
constexpr OCTET INS_GPO = 0xA8;
// GET DATA 9F17 builds its try count from the code with this reference.
constexpr OCTET REF_PIN_EMV = 0x80;

// GSM mode accepts only INS_GSM, so an ISO instruction outside that list gets 6D 00. Otherwise GET
// PROCESSING OPTIONS is accepted only when some object stores an answer for it or a refusal names
// it.
bool InsAcceptee(bool avecSf, const SYSTEME_FICHIERS& sf, OCTET ins) {
    if (avecSf && sf.GSM)
        return std::find(std::begin(INS_GSM), std::end(INS_GSM), ins) != std::end(INS_GSM);
    if (InsReconnue(ins)) return true;
    // A payment card answers GET PROCESSING OPTIONS besides the ISO instructions.
    return avecSf && ins == INS_GPO &&
           (std::any_of(sf.OBJETS.begin(), sf.OBJETS.end(),
                        [](const OBJET_SF& o) { return !o.REPONSE_GPO.empty(); }) ||
            std::any_of(sf.REFUS.begin(), sf.REFUS.end(),
                        [](const REFUS_SF& r) { return r.INS == INS_GPO; }));
}

// The answer's count byte holds the data and the status word.
constexpr std::size_t MAX_REPONSE = 253;

struct REQUETE {
    OCTET CLA = 0, INS = 0, P1 = 0, P2 = 0;
    // Set from P3 only when LDATA says data follows P3. A four-byte command has LC 0.
    std::size_t LC = 0;
    // Points into the request at IDX_DONNEES; only LC bytes from here belong to the command.
    const OCTET* DONNEES = nullptr;
    // Whether the command asked for response data. Several handlers give nothing, or announce with
    // 61 xx, when it is false.
    bool AVEC_LE = false;
    std::size_t NE = 0;  // Le, 0 standing for 256
    // False when LDATA fits no command case. Such a command is answered 67 00 and drops any
    // waiting answer.
    bool COHERENTE = true;
};

// Reads the command back from the request layout of the dispatcher.
REQUETE LitRequete(const TPDU& T) {
    REQUETE r;
    r.CLA = T.DATA[1];
    r.INS = T.DATA[2];
    r.P1 = T.DATA[3];
    r.P2 = T.DATA[4];
    r.DONNEES = T.DATA.data() + IDX_DONNEES;
    const std::size_t ld = T.LDATA;
    // DATA[5] is read even for a four-byte command, but it is used only when LDATA reaches 5.
    const std::size_t p3 = T.DATA[5];
    // Le = 0 asks for up to 256 bytes.
    auto ne = [](std::size_t le) { return le == 0 ? std::size_t{256} : le; };
    // The dispatcher's operation code decides how LDATA is read.
    switch (T.DATA[0]) {
        case OP_ISO_IN:
            // ISO IN is coherent with four bytes, or with at least P3 data bytes after P3; extra
            // trailing bytes are accepted.
            r.LC = ld >= 5 ? p3 : 0;
            r.COHERENTE = ld == 4 || ld >= 5 + r.LC;
            break;
        case OP_ISO_OUT:
            // An ISO OUT may carry data too (case 4); without its trailing Le (stripped when the
            // reader does not handle Le after the data) it still asks for the response.
            r.AVEC_LE = true;
            // ld <= 5 is case 2 with Le in P3. ld = P3 + 5 is case 4 without Le, read as Le 256.
            // ld = P3 + 6 takes Le from the byte after the data: P3 = 2 and ld = 8 read Le at
            // DATA[IDX_DONNEES + 2].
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
            // ld = 4 is case 1 and ld = 5 is case 2. ld = 5 is tested before P3 + 5, so P3 = 0
            // with five bytes reads as Le 256, not as empty data.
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

// Defaults to 90 00 with no data; handlers that succeed usually leave it unchanged.
struct REPONSE {
    std::vector<OCTET> DONNEES;
    OCTET SW1 = 0x90;
    OCTET SW2 = 0x00;
    // Splits a status word: 0x6A82 gives SW1 6A and SW2 82.
    void Statut(MOT16 sw) {
        SW1 = static_cast<OCTET>(sw >> 8);
        SW2 = static_cast<OCTET>(sw & 0xFF);
    }
};

// The card with a file system.
class Carte {
  public:
    // Works on the decoded file system by reference. Every change, including the waiting answer,
    // lands in sf, which the caller encodes back into the file.
    Carte(SYSTEME_FICHIERS& sf) : sf_(sf) {}

    void Execute(const REQUETE& r, REPONSE& rep) {
        // An answer waits for the very next command only.
        attente_ = std::move(sf_.EN_ATTENTE);
        sf_.EN_ATTENTE.clear();
        // GSM mode uses its own dispatch, so none of the ISO handlers below apply to it.
        if (sf_.GSM) return ExecuteGSM(r, rep);
        switch (r.INS) {
            case 0xC0:
                // GET RESPONSE with nothing waiting answers 90 00 with no data.
                if (!attente_.empty()) RendAttente(r, rep, 0x61);
                break;
            case 0xCA:
                GetData(r, rep);
                break;
            case INS_GPO:
                Gpo(r, rep);
                break;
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
    std::vector<OCTET> attente_;

    const OBJET_SF& Obj(MOT16 i) const { return sf_.OBJETS[i]; }

    // Children of a DF with the FID, of the given kinds.
    MOT16 Enfant(MOT16 df, MOT16 fid, bool dfs, bool efs) const {
        // The scan starts at 1 because index 0, which FID 3F00 maps to, is never a child. The
        // first match in table order wins.
        for (std::size_t i = 1; i < sf_.OBJETS.size(); ++i) {
            const OBJET_SF& o = sf_.OBJETS[i];
            bool estDF = o.GENRE == SF_DF;
            if (o.PARENT == df && o.FID == fid && (estDF ? dfs : efs)) return static_cast<MOT16>(i);
        }
        return SF_AUCUN;
    }

    MOT16 ParFid(MOT16 fid) const {
        // Lookup order: 3F00, a child of the current DF, the current DF itself, its parent, then
        // the parent's children. Outside GSM mode those children include EFs.
        if (fid == 0x3F00) return 0;
        MOT16 df = sf_.DF_COURANT;
        MOT16 i = Enfant(df, fid, true, true);
        if (i != SF_AUCUN) return i;
        if (Obj(df).FID == fid) return df;
        MOT16 parent = Obj(df).PARENT;
        if (parent != SF_AUCUN) {
            if (Obj(parent).FID == fid) return parent;
            // A GSM SIM selects the DFs beside the current one, not the parent's EFs.
            return Enfant(parent, fid, true, !sf_.GSM);
        }
        return SF_AUCUN;
    }

    MOT16 ParNom(const OCTET* nom, std::size_t n) const {
        // Prefix match: the n bytes given select the first DF in table order whose name begins
        // with them.
        for (std::size_t i = 0; i < sf_.OBJETS.size(); ++i) {
            const OBJET_SF& o = sf_.OBJETS[i];
            if (o.GENRE == SF_DF && o.NOM.size() >= n && std::equal(nom, nom + n, o.NOM.begin())) {
                return static_cast<MOT16>(i);
            }
        }
        return SF_AUCUN;
    }

    MOT16 ParChemin(MOT16 depart, const OCTET* p, std::size_t n) const {
        // Each two-byte FID must name a child of a DF, so every step but the last must reach a DF.
        // The caller gives an even length.
        MOT16 i = depart;
        for (std::size_t k = 0; k < n; k += 2) {
            if (Obj(i).GENRE != SF_DF) return SF_AUCUN;
            i = Enfant(i, static_cast<MOT16>(p[k] << 8 | p[k + 1]), true, true);
            if (i == SF_AUCUN) return SF_AUCUN;
        }
        return i;
    }

    void Rend(MOT16 i) {
        // Selecting a DF leaves no current EF. Selecting an EF makes its parent the current DF.
        if (Obj(i).GENRE == SF_DF) {
            sf_.DF_COURANT = i;
            sf_.EF_COURANT = SF_AUCUN;
        } else {
            sf_.DF_COURANT = Obj(i).PARENT;
            sf_.EF_COURANT = i;
        }
    }

    // The FCP template holds tag 82 (descriptor), 83 (FID), and for EFs 80 (body size) and 88
    // (short identifier), then 84 (name) when there is one.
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
            case SF_EF_CYCLIQUE:
                // For record files the last byte is the record count: a 50-byte body with records
                // of 10 gives 82 05 02 21 00 0A 05, with 06 in place of 02 for a cyclic file.
                c = {0x82,
                     0x05,
                     static_cast<OCTET>(o.GENRE == SF_EF_CYCLIQUE ? 0x06 : 0x02),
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
                // P1 00 with no data selects the MF.
                if (r.LC == 0) {
                    i = 0;
                } else if (r.LC != 2) {
                    return rep.Statut(0x6700);
                } else {
                    i = ParFid(static_cast<MOT16>(r.DONNEES[0] << 8 | r.DONNEES[1]));
                }
                break;
            // P1 01 looks only for child DFs and P1 02 only for child EFs of the current DF.
            case 0x01:
            case 0x02:
                if (r.LC != 2) return rep.Statut(0x6700);
                i = Enfant(sf_.DF_COURANT, static_cast<MOT16>(r.DONNEES[0] << 8 | r.DONNEES[1]),
                           r.P1 == 0x01, r.P1 == 0x02);
                break;
            case 0x03:
                // When the current DF has no parent (SF_AUCUN), the selection ends with 6A 82.
                i = Obj(sf_.DF_COURANT).PARENT;
                break;
            case 0x04:
                // A DF name must be 1 to SF_MAX_NOM bytes.
                if (r.LC == 0 || r.LC > SF_MAX_NOM) return rep.Statut(0x6700);
                i = ParNom(r.DONNEES, r.LC);
                break;
            case 0x08:
            case 0x09:
                if (r.LC == 0 || r.LC % 2 != 0) return rep.Statut(0x6700);
                // P1 08 starts from the MF, whose own FID is not part of the path; P1 09 starts
                // from the current DF.
                i = ParChemin(r.P1 == 0x08 ? 0 : sf_.DF_COURANT, r.DONNEES, r.LC);
                break;
            default:
                return rep.Statut(0x6A86);
        }
        if (i == SF_AUCUN) return rep.Statut(0x6A82);
        // The object becomes current before any answer is built, so it stays selected even when
        // the answer is 6C xx.
        Rend(i);
        // P2 with bits 0x0C set asks for no response data: 90 00.
        if ((r.P2 & 0x0C) == 0x0C) return;
        // A stored SELECT answer replaces the built FCP whatever template P2 asks for. It is
        // announced with 61 xx when the command carried no Le.
        if (!Obj(i).REPONSE_SELECT.empty()) return Livre(Obj(i).REPONSE_SELECT, r, rep);
        // Without Le, the built FCP is not given at all.
        if (!r.AVEC_LE) return;
        std::vector<OCTET> contenu = Fcp(i);
        // P2 & 0x0C = 04 gives FCP template 62, 08 gives 64, and 00 gives FCI template 6F.
        OCTET tag = (r.P2 & 0x0C) == 0x04 ? 0x62 : (r.P2 & 0x0C) == 0x08 ? 0x64 : 0x6F;
        std::vector<OCTET> fci = {tag, static_cast<OCTET>(contenu.size())};
        fci.insert(fci.end(), contenu.begin(), contenu.end());
        // A content of 10 bytes makes a 12-byte template, so Le 08 is answered 6C 0C with no data.
        if (r.NE < fci.size()) return rep.Statut(static_cast<MOT16>(0x6C00 | fci.size()));
        rep.DONNEES = std::move(fci);
    }

    // A UICC's disabled PIN asks for nothing.
    bool Desactive(const CODE_SF& c) const { return sf_.UICC && (c.DRAPEAUX & SF_CODE_INVALIDE); }

    // Whether the condition is met: 0x6982 or 0x6985 when it is not, else 0.
    MOT16 Acces(OCTET condition) const {
        // The condition is either one of the two fixed values or a code reference. A reference is
        // met when that code is verified, or disabled on a UICC.
        if (condition == SF_TOUJOURS) return 0;
        if (condition == SF_JAMAIS) return 0x6985;
        for (const CODE_SF& c : sf_.CODES) {
            if (c.REF == condition && (c.VERIFIE || Desactive(c))) return 0;
        }
        return 0x6982;
    }

    // The EF named by a short identifier (made current) or the current EF.
    MOT16 EfCible(OCTET sfi, MOT16& sw) {
        // SFI 0 means the current EF; without one the status is 69 86.
        sw = 0;
        if (sfi == 0) {
            if (sf_.EF_COURANT == SF_AUCUN) sw = 0x6986;
            return sf_.EF_COURANT;
        }
        for (std::size_t i = 1; i < sf_.OBJETS.size(); ++i) {
            const OBJET_SF& o = sf_.OBJETS[i];
            // Only EFs of the current DF are searched by SFI, and the one found becomes the
            // current EF.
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
        // With bit 8 of P1 set, P1 bits 5 to 1 are the SFI, bits 7 and 6 must be zero, and the
        // offset is P2 alone. P1 = 81, P2 = 10 means SFI 1, offset 16; P1 = 01, P2 = 10 means the
        // current EF, offset 272.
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
        // A record file named here is answered 69 81.
        if (o.GENRE != SF_EF_TRANSPARENT)
            sw = 0x6981;
        else
            sw = Acces(lecture ? o.LECTURE : o.MAJ);
        // An offset equal to the body size passes, leaving nothing to read; only an offset past
        // the end gives 6B 00.
        if (sw == 0 && offset > o.CORPS.size()) sw = 0x6B00;
        return sw == 0 ? i : SF_AUCUN;
    }

    MOT16 CibleEnregistrement(const REQUETE& r, bool lecture, MOT16& sw) {
        // P2 bits 3 to 1 must be 100 (record P1). The value 011 is allowed only for UPDATE with P1
        // = 0 on a cyclic file, which writes the previous record.
        const bool cycliqueMaj = !lecture && (r.P2 & 0x07) == 0x03 && r.P1 == 0;
        if ((r.P2 & 0x07) != 0x04 && !cycliqueMaj) {
            sw = 0x6A86;
            return SF_AUCUN;
        }
        // The SFI is in P2 bits 8 to 4: P2 = 0C means SFI 1, record P1.
        MOT16 i = EfCible(static_cast<OCTET>(r.P2 >> 3), sw);
        if (i == SF_AUCUN) return SF_AUCUN;
        const OBJET_SF& o = Obj(i);
        if (!EstEnregistrements(o.GENRE) || (cycliqueMaj && o.GENRE != SF_EF_CYCLIQUE))
            sw = 0x6981;
        else
            sw = Acces(lecture ? o.LECTURE : o.MAJ);
        // Records run from 1 to the body size divided by the record size.
        if (sw == 0 && !cycliqueMaj && (r.P1 == 0 || r.P1 > o.CORPS.size() / o.LG_ENREG))
            sw = 0x6A83;
        return sw == 0 ? i : SF_AUCUN;
    }

    void LitBinaire(const REQUETE& r, REPONSE& rep) {
        // READ BINARY needs Le and no data.
        if (!r.AVEC_LE || r.LC != 0) return rep.Statut(0x6700);
        std::size_t offset = 0;
        MOT16 sw = 0;
        MOT16 i = CibleBinaire(r, offset, true, sw);
        if (i == SF_AUCUN) return rep.Statut(sw);
        const std::vector<OCTET>& corps = Obj(i).CORPS;
        std::size_t reste = corps.size() - offset;
        std::size_t n = r.NE;
        // Le 0 gives all that remains up to 253 bytes, without a warning. A larger Le is cut to
        // what remains with 62 82, and a Le within the file but above 253 gets 6C FD. With 200
        // bytes left, Le 250 returns 200 bytes and 62 82.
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
        const OCTET lg = LongueurEnreg(o, r.P1);
        // Le must be 0 or the record's own length; otherwise 6C gives that length.
        if (r.NE != 256 && r.NE != lg) return rep.Statut(0x6C00 | lg);
        // Records sit in fixed slots of LG_ENREG bytes, even when a record's own length is
        // shorter.
        auto debut = o.CORPS.begin() + static_cast<std::ptrdiff_t>((r.P1 - 1) * o.LG_ENREG);
        rep.DONNEES.assign(debut, debut + lg);
    }

    void MajBinaire(const REQUETE& r, REPONSE& rep) {
        if (r.LC == 0) return rep.Statut(0x6700);
        std::size_t offset = 0;
        MOT16 sw = 0;
        MOT16 i = CibleBinaire(r, offset, false, sw);
        if (i == SF_AUCUN) return rep.Statut(sw);
        std::vector<OCTET>& corps = sf_.OBJETS[i].CORPS;
        // An update past the end of the body is refused whole with 67 00. The body never grows.
        if (offset + r.LC > corps.size()) return rep.Statut(0x6700);
        std::copy(r.DONNEES, r.DONNEES + r.LC, corps.begin() + static_cast<std::ptrdiff_t>(offset));
    }

    void MajEnregistrement(const REQUETE& r, REPONSE& rep) {
        MOT16 sw = 0;
        MOT16 i = CibleEnregistrement(r, false, sw);
        if (i == SF_AUCUN) return rep.Statut(sw);
        OBJET_SF& o = sf_.OBJETS[i];
        // A write to the previous record of a cyclic file takes a full-size record.
        if ((r.P2 & 0x07) == 0x03) {
            if (r.LC != o.LG_ENREG) return rep.Statut(0x6700);
            return EcritCyclique(o, r.DONNEES);
        }
        // An absolute record update must carry exactly that record's own length.
        if (r.LC != LongueurEnreg(o, r.P1)) return rep.Statut(0x6700);
        std::copy(r.DONNEES, r.DONNEES + r.LC,
                  o.CORPS.begin() + static_cast<std::ptrdiff_t>((r.P1 - 1) * o.LG_ENREG));
    }

    // A cyclic file: the oldest record is written and becomes record 1.
    static void EcritCyclique(OBJET_SF& o, const OCTET* donnees) {
        // Rotating right by one record moves the oldest, last record to the front, where it is
        // overwritten. With R1 R2 R3, the file becomes R3 R1 R2 and then New R1 R2.
        std::rotate(o.CORPS.rbegin(), o.CORPS.rbegin() + o.LG_ENREG, o.CORPS.rend());
        std::copy(donnees, donnees + o.LG_ENREG, o.CORPS.begin());
        if (!o.LONGUEURS.empty()) {
            // Per-record lengths rotate the same way, and the new record gets the full length.
            std::rotate(o.LONGUEURS.rbegin(), o.LONGUEURS.rbegin() + 1, o.LONGUEURS.rend());
            o.LONGUEURS.front() = o.LG_ENREG;
        }
    }

    // Record n (from 1) of a record EF is its own length when the file keeps one.
    static OCTET LongueurEnreg(const OBJET_SF& o, std::size_t n) {
        if (n >= 1 && n <= o.LONGUEURS.size()) return o.LONGUEURS[n - 1];
        return o.LG_ENREG;
    }

    // The refusal stored for the command in the current DF, else for the whole card.
    const REFUS_SF* Refus(OCTET ins, MOT16 p1p2) const {
        // Refusals owned by the current DF are tried first, then those of the whole card
        // (SF_AUCUN). INS and P1P2 must both match exactly.
        for (MOT16 proprietaire : {sf_.DF_COURANT, SF_AUCUN}) {
            for (const REFUS_SF& x : sf_.REFUS) {
                if (x.OBJET == proprietaire && x.INS == ins && x.P1P2 == p1p2) return &x;
            }
        }
        return nullptr;
    }

    // Gives stored bytes: at once when the command asked for them, else announced by SW1
    // (61 or 9F) for GET RESPONSE, as T=0 cards do.
    void Livre(const std::vector<OCTET>& octets, const REQUETE& r, REPONSE& rep,
               OCTET annonce = 0x61) {
        // Without Le the answer waits in the file system for GET RESPONSE, announced with SW2 as
        // its length.
        if (!r.AVEC_LE) {
            sf_.EN_ATTENTE = octets;
            return rep.Statut(static_cast<MOT16>(annonce << 8 | Longueur(octets.size())));
        }
        // Too short a Le is answered with the length, as for a built FCP.
        if (r.NE != 256 && r.NE < octets.size())
            return rep.Statut(static_cast<MOT16>(0x6C00 | Longueur(octets.size())));
        // With Le the bytes go out at once through RendAttente, which leaves any rest waiting.
        attente_ = octets;
        RendAttente(r, rep, annonce);
    }

    // A length above 255 reads as 00 in a status byte.
    static OCTET Longueur(std::size_t n) { return n > 0xFF ? 0x00 : static_cast<OCTET>(n); }

    // GET RESPONSE (or a command with Le) over the waiting answer; what is not given keeps
    // waiting, announced by SW1.
    void RendAttente(const REQUETE& r, REPONSE& rep, OCTET annonce) {
        const std::size_t n = attente_.size();
        auto garde = [&](std::size_t depuis) {
            sf_.EN_ATTENTE.assign(attente_.begin() + static_cast<std::ptrdiff_t>(depuis),
                                  attente_.end());
        };
        // A Le above what waits gives nothing and keeps everything waiting, with 6C (67 in GSM
        // mode) and the true length. A Le above 253 that does fit gets 6C FD.
        if (r.NE != 256 && r.NE > n) {
            garde(0);
            return rep.Statut(static_cast<MOT16>((sf_.GSM ? 0x6700 : 0x6C00) | Longueur(n)));
        }
        if (r.NE != 256 && r.NE > MAX_REPONSE) {
            garde(0);
            return rep.Statut(0x6C00 | MAX_REPONSE);
        }
        // Le 0 (256) with 300 bytes waiting gives 253 bytes and keeps 47, announced as 61 2F.
        const std::size_t k = std::min({r.NE, n, MAX_REPONSE});
        rep.DONNEES.assign(attente_.begin(), attente_.begin() + static_cast<std::ptrdiff_t>(k));
        if (k < n) {
            garde(k);
            rep.Statut(static_cast<MOT16>(annonce << 8 | Longueur(n - k)));
        }
    }

    void GetData(const REQUETE& r, REPONSE& rep) {
        const MOT16 p1p2 = static_cast<MOT16>(r.P1 << 8 | r.P2);
        // A stored refusal applies only when the current DF has no object for this tag. A
        // card-wide object does not override it.
        if (const REFUS_SF* x = Refus(0xCA, p1p2); x != nullptr) {
            bool objet = false;
            for (const OBJET_GET_DATA& g : sf_.GET_DATA)
                objet = objet || (g.P1P2 == p1p2 && g.OBJET == sf_.DF_COURANT);
            if (!objet) return rep.Statut(x->SW);
        }
        // With no objects at all, any tag answers 90 00 with no data.
        if (sf_.GET_DATA.empty()) return;  // a card without objects: 90 00 as ever
        const OBJET_GET_DATA* trouve = nullptr;
        // An object of the current DF comes before a card-wide one, and the first match is kept.
        for (MOT16 proprietaire : {sf_.DF_COURANT, SF_AUCUN}) {
            for (const OBJET_GET_DATA& g : sf_.GET_DATA) {
                if (trouve == nullptr && g.OBJET == proprietaire && g.P1P2 == p1p2) trouve = &g;
            }
        }
        if (trouve == nullptr) return rep.Statut(0x6A88);
        // The PIN try counter is the card's own.
        if (p1p2 == 0x9F17) {
            for (const CODE_SF& c : sf_.CODES) {
                if (c.REF == REF_PIN_EMV) return Livre({0x9F, 0x17, 0x01, c.ESSAIS_RESTANTS}, r, rep);
            }
        }
        Livre(trouve->REPONSE, r, rep);
    }

    void Gpo(const REQUETE& r, REPONSE& rep) {
        // The answer comes from the current DF only. Without one, a stored refusal for this P1P2
        // applies, or else 69 85.
        const std::vector<OCTET>& gpo = Obj(sf_.DF_COURANT).REPONSE_GPO;
        if (gpo.empty()) {
            const REFUS_SF* x = Refus(INS_GPO, static_cast<MOT16>(r.P1 << 8 | r.P2));
            return rep.Statut(x != nullptr ? x->SW : 0x6985);
        }
        if (r.P1 != 0 || r.P2 != 0) return rep.Statut(0x6A86);
        // The data is the PDOL's values in template 83.
        if (r.LC < 2 || r.DONNEES[0] != 0x83 || r.DONNEES[1] != r.LC - 2) return rep.Statut(0x6700);
        Livre(gpo, r, rep);
    }

    // ---- GSM mode ----

    static OCTET ConditionGSM(OCTET c) {
        // The file system's condition is turned into a GSM access nibble: always gives 0 and never
        // gives F. References up to 0E pass through except 03, and any other condition gives 4.
        if (c == SF_TOUJOURS) return 0x0;
        if (c == SF_JAMAIS) return 0xF;
        if (c <= 0x0E && c != 0x03) return c;
        return 0x4;
    }

    const CODE_SF* Code(OCTET ref) const {
        for (const CODE_SF& c : sf_.CODES)
            if (c.REF == ref) return &c;
        return nullptr;
    }
    CODE_SF* Code(OCTET ref) {
        for (CODE_SF& c : sf_.CODES)
            if (c.REF == ref) return &c;
        return nullptr;
    }

    // CHV1 counts as disabled when code 01 carries SF_CODE_INVALIDE.
    bool Chv1Invalide() const {
        const CODE_SF* c = Code(0x01);
        return c != nullptr && (c->DRAPEAUX & SF_CODE_INVALIDE);
    }

    // The answer of a GSM SIM to SELECT: 23 bytes for MF and DF, 15 for an EF.
    std::vector<OCTET> EnteteGSM(MOT16 i) const {
        const OBJET_SF& o = Obj(i);
        auto haut = [](std::size_t v) { return static_cast<OCTET>(v >> 8 & 0xFF); };
        auto bas = [](std::size_t v) { return static_cast<OCTET>(v & 0xFF); };
        if (o.GENRE == SF_DF) {
            // Free space is 0x2000 minus the bodies of all objects, never below 0: bodies
            // totalling 0x0500 leave 0x1B00. The DF and EF counts include only direct children of
            // this DF.
            std::size_t occupe = 0, nDF = 0, nEF = 0;
            for (const OBJET_SF& b : sf_.OBJETS) occupe += b.CORPS.size();
            for (std::size_t k = 1; k < sf_.OBJETS.size(); ++k) {
                if (sf_.OBJETS[k].PARENT != i) continue;
                ++(sf_.OBJETS[k].GENRE == SF_DF ? nDF : nEF);
            }
            const std::size_t libre = occupe < 0x2000 ? 0x2000 - occupe : 0;
            // The state byte of a code is 0x80 with its remaining tries in the low nibble, or 00
            // when the card has no such code.
            auto etat = [&](OCTET ref) -> OCTET {
                const CODE_SF* c = Code(ref);
                return c == nullptr ? 0x00 : static_cast<OCTET>(0x80 | (c->ESSAIS_RESTANTS & 0x0F));
            };
            return {0x00, 0x00, haut(libre), bas(libre), haut(o.FID), bas(o.FID),
                    static_cast<OCTET>(i == 0 ? 0x01 : 0x02), 0x00, 0x00, 0x00, 0x00, 0x00,
                    0x0A,  // the GSM data that follows: bytes 13 to 22
                    static_cast<OCTET>(0x03 | (Chv1Invalide() ? 0x80 : 0x00)),
                    static_cast<OCTET>(nDF), static_cast<OCTET>(nEF),
                    static_cast<OCTET>(sf_.CODES.size()), 0x00, etat(0x01), etat(0x81),
                    etat(0x02), etat(0x82), 0x00};
        }
        const OCTET structure = o.GENRE == SF_EF_TRANSPARENT ? 0x00
                                : o.GENRE == SF_EF_LINEAIRE  ? 0x01
                                                             : 0x03;
        // The INCREASE nibble comes from the update condition for cyclic files only, and is F for
        // any other file.
        const OCTET increase = o.GENRE == SF_EF_CYCLIQUE ? ConditionGSM(o.MAJ) : 0xF;
        return {0x00, 0x00, haut(o.CORPS.size()), bas(o.CORPS.size()), haut(o.FID), bas(o.FID),
                0x04, static_cast<OCTET>(o.GENRE == SF_EF_CYCLIQUE ? 0x40 : 0x00),
                static_cast<OCTET>(ConditionGSM(o.LECTURE) << 4 | ConditionGSM(o.MAJ)),
                static_cast<OCTET>(increase << 4), 0x44,
                0x01,  // not invalidated
                0x02, structure, o.LG_ENREG};
    }

    // CHV1 conditions are met while CHV1 is disabled. Any unmet condition, including never, is
    // answered 98 04.
    MOT16 AccesGSM(OCTET condition) const {
        if (condition == SF_TOUJOURS) return 0;
        if (condition == 0x01 && Chv1Invalide()) return 0;
        return Acces(condition) == 0 ? 0 : 0x9804;
    }

    void ExecuteGSM(const REQUETE& r, REPONSE& rep) {
        switch (r.INS) {
            case 0xA4:
                return SelectionneGSM(r, rep);
            case 0xC0:
                // GSM GET RESPONSE with nothing waiting is 6F 00, not 90 00.
                if (attente_.empty()) return rep.Statut(0x6F00);
                return RendAttente(r, rep, 0x9F);
            case 0xF2:
                // STATUS gives the current DF's header at once. What does not fit stays waiting,
                // announced with 9F.
                attente_ = EnteteGSM(sf_.DF_COURANT);
                return RendAttente(r, rep, 0x9F);
            case 0xB0:
            case 0xD6:
                return BinaireGSM(r, rep, r.INS == 0xB0);
            case 0xB2:
            case 0xDC:
                return EnregistrementGSM(r, rep, r.INS == 0xB2);
            case 0x32:
                return Augmente(r, rep);
            case 0x20:
            case 0x24:
            case 0x26:
            case 0x28:
            case 0x2C:
                return CodeGSM(r, rep);
            default:
                // Other GSM instructions are accepted and answer 90 00 with no data.
                return;  // accepted, nothing to do
        }
    }

    void SelectionneGSM(const REQUETE& r, REPONSE& rep) {
        // A GSM SELECT takes P1P2 00 00 and a 2-byte FID only. An unknown FID is 94 04.
        if (r.P1 != 0 || r.P2 != 0) return rep.Statut(0x6B00);
        if (r.LC != 2) return rep.Statut(0x6702);
        MOT16 i = ParFid(static_cast<MOT16>(r.DONNEES[0] << 8 | r.DONNEES[1]));
        if (i == SF_AUCUN) return rep.Statut(0x9404);
        Rend(i);
        // The answer is never given directly: it waits for GET RESPONSE and is announced with 9F
        // and its length.
        sf_.EN_ATTENTE = Obj(i).REPONSE_SELECT.empty() ? EnteteGSM(i) : Obj(i).REPONSE_SELECT;
        rep.Statut(static_cast<MOT16>(0x9F00 | sf_.EN_ATTENTE.size()));
    }

    // The current EF, its kind checked: 94 00 without one, 94 08 when of another kind.
    OBJET_SF* EfGSM(bool enregistrements, MOT16& sw) {
        if (sf_.EF_COURANT == SF_AUCUN) {
            sw = 0x9400;
            return nullptr;
        }
        OBJET_SF& o = sf_.OBJETS[sf_.EF_COURANT];
        // A transparent EF named by a record command, or a record EF by a binary one, gives 94 08.
        if (EstEnregistrements(o.GENRE) != enregistrements) {
            sw = 0x9408;
            return nullptr;
        }
        sw = 0;
        return &o;
    }

    void BinaireGSM(const REQUETE& r, REPONSE& rep, bool lecture) {
        MOT16 sw = 0;
        OBJET_SF* o = EfGSM(false, sw);
        if (o == nullptr) return rep.Statut(sw);
        if ((sw = AccesGSM(lecture ? o->LECTURE : o->MAJ)) != 0) return rep.Statut(sw);
        // The offset is 15 bits of P1P2. An offset at or past the end of the body is 94 02.
        const std::size_t offset = static_cast<std::size_t>((r.P1 & 0x7F) << 8 | r.P2);
        if (offset >= o->CORPS.size()) return rep.Statut(0x9402);
        const std::size_t reste = o->CORPS.size() - offset;
        auto debut = o->CORPS.begin() + static_cast<std::ptrdiff_t>(offset);
        if (lecture) {
            // A read must fit in what remains, or 67 gives that length: a 20-byte body at offset 4
            // takes Le 16, while Le 17 is answered 67 10.
            if (r.NE > reste) return rep.Statut(static_cast<MOT16>(0x6700 | Longueur(reste)));
            if (r.NE > MAX_REPONSE) return rep.Statut(0x6C00 | MAX_REPONSE);
            rep.DONNEES.assign(debut, debut + static_cast<std::ptrdiff_t>(r.NE));
            return;
        }
        // An update writes 1 to the remaining number of bytes, in place.
        if (r.LC == 0 || r.LC > reste) return rep.Statut(static_cast<MOT16>(0x6700 | Longueur(reste)));
        std::copy(r.DONNEES, r.DONNEES + r.LC, debut);
    }

    void EnregistrementGSM(const REQUETE& r, REPONSE& rep, bool lecture) {
        MOT16 sw = 0;
        OBJET_SF* o = EfGSM(true, sw);
        if (o == nullptr) return rep.Statut(sw);
        // UPDATE RECORD with P2 03 on a cyclic file writes the previous record. Any other access
        // needs P2 04 with P1 of at least 1.
        const bool precedent = !lecture && r.P2 == 0x03 && o->GENRE == SF_EF_CYCLIQUE;
        if (!precedent && (r.P2 != 0x04 || r.P1 == 0)) return rep.Statut(0x6B00);
        if ((sw = AccesGSM(lecture ? o->LECTURE : o->MAJ)) != 0) return rep.Statut(sw);
        const std::size_t n = o->CORPS.size() / o->LG_ENREG;
        if (!precedent && r.P1 > n) return rep.Statut(0x9402);
        // Reads are checked on Le and updates on Lc. Either must equal the record length, or 67
        // gives the expected length.
        const std::size_t lg = lecture ? r.NE : r.LC;
        const OCTET attendu = precedent ? o->LG_ENREG : LongueurEnreg(*o, r.P1);
        if (lg != attendu) return rep.Statut(static_cast<MOT16>(0x6700 | attendu));
        if (precedent) return EcritCyclique(*o, r.DONNEES);
        auto debut = o->CORPS.begin() + static_cast<std::ptrdiff_t>((r.P1 - 1) * o->LG_ENREG);
        if (lecture)
            rep.DONNEES.assign(debut, debut + attendu);
        else
            std::copy(r.DONNEES, r.DONNEES + r.LC, debut);
    }

    // INCREASE: record 1 plus the value becomes the new record 1; the answer (new value and
    // the value added) waits for GET RESPONSE.
    void Augmente(const REQUETE& r, REPONSE& rep) {
        MOT16 sw = 0;
        OBJET_SF* o = EfGSM(true, sw);
        if (o == nullptr) return rep.Statut(sw);
        // INCREASE needs a cyclic file whose records hold at least the three-byte value.
        if (o->GENRE != SF_EF_CYCLIQUE || o->LG_ENREG < 3) return rep.Statut(0x9408);
        if ((sw = AccesGSM(o->MAJ)) != 0) return rep.Statut(sw);
        if (r.LC != 3) return rep.Statut(0x6703);
        // The first three bytes of record 1 are a big-endian value. A sum above FFFFFF is 98 50
        // and changes nothing. For example, 0000FF plus 000001 gives 000100.
        std::uint32_t v = static_cast<std::uint32_t>(o->CORPS[0] << 16 | o->CORPS[1] << 8 | o->CORPS[2]);
        std::uint32_t a = static_cast<std::uint32_t>(r.DONNEES[0] << 16 | r.DONNEES[1] << 8 | r.DONNEES[2]);
        if (v + a > 0xFFFFFF) return rep.Statut(0x9850);
        // Bytes after the three-byte value are copied from the current record 1.
        std::vector<OCTET> nouveau(o->CORPS.begin(), o->CORPS.begin() + o->LG_ENREG);
        v += a;
        nouveau[0] = static_cast<OCTET>(v >> 16);
        nouveau[1] = static_cast<OCTET>(v >> 8);
        nouveau[2] = static_cast<OCTET>(v);
        // The new record goes in as the newest. The answer is that record followed by the three
        // added bytes, waiting for GET RESPONSE.
        EcritCyclique(*o, nouveau.data());
        sf_.EN_ATTENTE = nouveau;
        sf_.EN_ATTENTE.insert(sf_.EN_ATTENTE.end(), r.DONNEES, r.DONNEES + 3);
        rep.Statut(static_cast<MOT16>(0x9F00 | sf_.EN_ATTENTE.size()));
    }

    static bool Compare(const CODE_SF& c, const OCTET* presente) {
        // The stored value is padded with FF to eight bytes and compared with the eight bytes
        // presented.
        std::array<OCTET, 8> attendu;
        attendu.fill(0xFF);
        std::copy(c.VALEUR.begin(), c.VALEUR.end(), attendu.begin());
        return std::equal(attendu.begin(), attendu.end(), presente);
    }

    // A wrong code: one try less, 98 04 while some are left, 98 40 once blocked.
    static MOT16 Echec(CODE_SF& c) {
        c.VERIFIE = 0;
        // The try count stops at zero. The status then reads 98 40, as for a code that is already
        // blocked.
        if (c.ESSAIS_RESTANTS > 0) --c.ESSAIS_RESTANTS;
        return c.ESSAIS_RESTANTS == 0 ? 0x9840 : 0x9804;
    }

    // VERIFY, CHANGE, DISABLE, ENABLE and UNBLOCK CHV.
    void CodeGSM(const REQUETE& r, REPONSE& rep) {
        if (r.P1 != 0) return rep.Statut(0x6B00);
        const bool deblocage = r.INS == 0x2C;
        // UNBLOCK CHV names CHV1 with P2 = 00.
        const OCTET n = deblocage && r.P2 == 0x00 ? 0x01 : r.P2;
        if ((n != 0x01 && n != 0x02) || (deblocage && r.P2 == 0x01) ||
            ((r.INS == 0x26 || r.INS == 0x28) && n != 0x01))
            return rep.Statut(0x6B00);
        // CHANGE and UNBLOCK carry 16 bytes: the code to check, then the new CHV. The other
        // instructions carry 8, and a wrong length gives 67 with the expected one.
        const std::size_t attendu = r.INS == 0x24 || deblocage ? 16 : 8;
        if (r.LC != attendu) return rep.Statut(static_cast<MOT16>(0x6700 | attendu));
        CODE_SF* chv = Code(n);
        if (chv == nullptr) return rep.Statut(0x9802);
        // UNBLOCK checks the unblocking code 0x80 | n (81 or 82), not the CHV itself.
        CODE_SF* cle = deblocage ? Code(static_cast<OCTET>(0x80 | n)) : chv;
        if (cle == nullptr) return rep.Statut(0x9802);
        if (cle->ESSAIS_RESTANTS == 0) return rep.Statut(0x9840);
        // What contradicts the CHV's status: 98 08.
        const bool invalide = chv->DRAPEAUX & SF_CODE_INVALIDE;
        // A contradiction is disabling a CHV that is already disabled, enabling one that is
        // enabled, or VERIFY or CHANGE of a disabled CHV; UNBLOCK never contradicts. It is
        // answered 98 08 before any comparison, so no try is spent.
        const bool contradiction = r.INS == 0x26   ? invalide
                                   : r.INS == 0x28 ? !invalide
                                                   : !deblocage && invalide;
        if (contradiction) return rep.Statut(0x9808);
        if (!Compare(*cle, r.DONNEES)) return rep.Statut(Echec(*cle));
        // A good comparison restores the full tries of the code that was compared.
        cle->ESSAIS_RESTANTS = cle->ESSAIS_MAX;
        switch (r.INS) {
            case 0x26:
                chv->DRAPEAUX |= SF_CODE_INVALIDE;
                break;
            case 0x28:
                chv->DRAPEAUX &= static_cast<OCTET>(~SF_CODE_INVALIDE);
                break;
            case 0x24:
            case 0x2C: {
                // The new CHV is the second eight bytes with trailing FF removed, keeping at least
                // one byte: 31 32 33 34 FF FF FF FF stores four bytes. Its tries are reset and it
                // counts as verified.
                const OCTET* nouveau = r.DONNEES + 8;
                std::size_t lg = 8;
                while (lg > 1 && nouveau[lg - 1] == 0xFF) --lg;
                chv->VALEUR.assign(nouveau, nouveau + lg);
                chv->ESSAIS_RESTANTS = chv->ESSAIS_MAX;
                chv->VERIFIE = 1;
                break;
            }
            default:
                // VERIFY CHV marks the CHV verified.
                chv->VERIFIE = 1;
                break;
        }
    }

    void Verifie(const REQUETE& r, REPONSE& rep) {
        // P2 names the code reference directly, and P1 must be 00.
        if (r.P1 != 0x00) return rep.Statut(0x6A86);
        auto it = std::find_if(sf_.CODES.begin(), sf_.CODES.end(),
                               [&](const CODE_SF& c) { return c.REF == r.P2; });
        if (it == sf_.CODES.end()) return rep.Statut(0x6A88);
        CODE_SF& c = *it;
        if (r.LC > 8) return rep.Statut(0x6700);
        // A blocked code answers 69 83, even to a query with no data.
        if (c.ESSAIS_RESTANTS == 0) return rep.Statut(0x6983);
        // With no data, the command reports 63 Cx with the tries left, or 90 00 when the code is
        // already verified or disabled on a UICC.
        if (r.LC == 0) {  // how many tries are left
            if (!c.VERIFIE && !Desactive(c))
                rep.Statut(static_cast<MOT16>(0x63C0 | c.ESSAIS_RESTANTS));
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
        // Each wrong code spends one try. From 63 C1, the next failure gives 63 C0, and after that
        // every command gets 69 83.
        --c.ESSAIS_RESTANTS;
        rep.Statut(static_cast<MOT16>(0x63C0 | c.ESSAIS_RESTANTS));
    }
};

// Run at power-up and power-down, so no code stays verified across a power cycle.
void OublieCodes(SYSTEME_FICHIERS& sf) {
    for (CODE_SF& c : sf.CODES) c.VERIFIE = 0;
}

}  // namespace

// Opens a load-and-save cycle on the context's simulation file and runs the exchange through the
// second overload. A context that is not simulated gets no answer.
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
    // The loaded file bytes, read in place: donnees and finZone below point into them.
    const std::vector<OCTET>& fichier = cycle.Octets();
    ENTETE_ISO entete;
    // A card the user may not write is refused before anything is sent to it.
    if (cycle.ETAT() != CYCLE_SIMUL::OUVERT || !DecodeEnteteISO(fichier, entete) ||
        !EstFamilleISO(entete.TYPE)) {
        STATUS = ST_SIMUL_ISO_ILLISIBLE;
        return;
    }
    // The data area starts after the 16-byte header and runs for N bytes. DecodeEnteteISO has
    // already checked that those bytes are present.
    const OCTET* donnees = fichier.data() + TAILLE_ENTETE_ISO;
    const std::size_t finDonnees = TAILLE_ENTETE_ISO + entete.N;
    const OCTET* finZone = donnees + entete.N;
    SYSTEME_FICHIERS sf;
    std::size_t tailleSf = 0;
    // Without a file system the data area is kept as it is. A file system that is present but
    // fails to decode makes the card unreadable and nothing is written.
    const bool avecSf = PorteSystemeFichiers(donnees, entete.N);
    if (avecSf && !DecodeSystemeFichiers(donnees, entete.N, sf, tailleSf)) {
        STATUS = ST_SIMUL_ISO_ILLISIBLE;
        return;
    }

    REPONSE rep;
    bool miseSousTension = false;
    // Power-up and warm reset go back to the MF with no EF, drop any waiting answer and unverify
    // every code.
    if (op == OP_MST || op == OP_RESET_CHAUD) {
        entete.SOUS_TENSION = 1;
        entete.RESERVE3 = 0;
        miseSousTension = true;
        sf.DF_COURANT = 0;
        sf.EF_COURANT = SF_AUCUN;
        sf.EN_ATTENTE.clear();
        OublieCodes(sf);
    } else if (op == OP_MHT) {
        entete.SOUS_TENSION = 0;
        sf.EN_ATTENTE.clear();
        OublieCodes(sf);
    } else if (entete.SOUS_TENSION == 0) {
        STATUS = ST_SIMUL_ISO_HORS_TENSION;
    } else {
        // Unlike the memory cards' cycle, the exchange is traced both ways here too, so that
        // every byte a simulated card sees shows in the trace.
        TracerIO(LabelContexte(CTX), true, T.LDATA, T.DATA.data() + 1);
        REQUETE r = LitRequete(T);
        // The class is checked only when a file system sets GSM or UICC mode.
        if (avecSf && ((sf.GSM && r.CLA != CLA_GSM) || (sf.UICC && r.CLA == CLA_GSM))) {
            rep.Statut(0x6E00);
        } else if (!InsAcceptee(avecSf, sf, r.INS)) {
            rep.Statut(0x6D00);
        } else if (avecSf) {
            if (r.COHERENTE)
                Carte(sf).Execute(r, rep);
            else
                rep.Statut(0x6700);
        }
        // A refused command drops the waiting answer too.
        if (rep.SW1 == 0x6D || rep.SW1 == 0x6E || !r.COHERENTE) sf.EN_ATTENTE.clear();
    }
    entete.SW1 = rep.SW1;
    entete.SW2 = rep.SW2;

    std::vector<OCTET> reponse;
    // A stored ATR is given alone. The default ATR is followed by the status bytes.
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
    // A failed write turns the whole exchange into an unreadable-card status with no data.
    if (!cycle.Ecrit(nouveau)) STATUS = ST_SIMUL_ISO_ILLISIBLE;

    // The count is capped at 255 and is 0 whenever STATUS reports a fault.
    std::size_t n = STATUS == 0 ? std::min<std::size_t>(reponse.size(), 255) : 0;
    // The answer reuses the request buffer: [1] echoes the operation, [2] holds STATUS, [3] and
    // [4] the status word, [5] the count and the data starts at IDX_DONNEES. The rest is
    // zero-filled, and [0] and LDATA become 5 + n.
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
    // The answer is traced only when the exchange succeeded and was not a power-down.
    if (STATUS == 0 && op != OP_MHT) {
        TracerIO(LabelContexte(CTX), false, static_cast<int>(n), T.DATA.data() + IDX_DONNEES);
    }
}
