// SPDX-License-Identifier: GPL-3.0-or-later
// The SIM walk: directories level by level under the MF, their EFs read when allowed.
#include <algorithm>
#include <cstdio>
#include <set>

#include "exploration/codessim.h"
#include "exploration/explorationsim.h"
#include "exploration/sim.h"
#include "exploration/usim.h"
#include "host/hote.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "model/references.h"
#include "model/texte.h"

namespace {

constexpr OCTET INS_SELECT = 0xA4;
constexpr OCTET INS_READ_BINARY = 0xB0;
constexpr OCTET INS_READ_RECORD = 0xB2;
constexpr OCTET CLA_GSM = 0xA0;
constexpr MOT16 FID_MF = 0x3F00;
constexpr int TYPE_MF = 1, TYPE_DF = 2, TYPE_EF = 4;
constexpr int EF_TRANSPARENT = 0, EF_LINEAIRE = 1, EF_CYCLIQUE = 3;
// Le is one byte, so READ BINARY asks at most 255 bytes per command: a 600-byte file is read as
// 255, 255 and 90 bytes.
constexpr int MORCEAU_MAX = 255;
constexpr std::size_t CHEMIN_MAX = 20;

std::string Hex4(MOT16 v) {
    char b[5];
    // Four upper-case hex digits and the terminator fill the 5-byte buffer, so 0x2F00 gives
    // "2F00".
    std::snprintf(b, sizeof b, "%04X", static_cast<unsigned>(v));
    return b;
}

// Big-endian bytes for a SELECT body: 0x6F3A gives {0x6F, 0x3A}.
std::vector<OCTET> Fid(MOT16 v) { return {static_cast<OCTET>(v >> 8), static_cast<OCTET>(v & 0xFF)}; }

// File identifier of a directory node (the root is the MF).
MOT16 FidDe(const NoeudCarte* n) {
    if (n->Parent == nullptr) return FID_MF;
    // A non-root node with no record, or with fewer than two info bytes, yields 0, which Chemin
    // then puts in the path as 0000.
    if (n->Enr == nullptr || n->Enr->LInfo < 2) return 0;
    return static_cast<MOT16>(n->Enr->Info[0] << 8 | n->Enr->Info[1]);
}

bool EstRepertoire(const NoeudCarte* n) {
    return n->Parent == nullptr || (n->Enr != nullptr && n->Enr->TypeEnr == DFstandard);
}

// The path of a directory node from the MF down (at most 20 identifiers).
std::vector<MOT16> Chemin(const NoeudCarte* n) {
    std::vector<MOT16> c;
    // The walk goes up from the node, so identifiers come leaf first and are reversed below; a DF
    // 7F10 under the MF gives {3F00, 7F10}.
    for (const NoeudCarte* p = n; p != nullptr && c.size() < CHEMIN_MAX; p = p->Parent)
        c.push_back(FidDe(p));
    std::reverse(c.begin(), c.end());
    // If the 20-identifier cap cuts the path before the root, the MF is still put first so
    // selection starts from it.
    if (c.empty() || c.front() != FID_MF) c.insert(c.begin(), FID_MF);
    return c;
}

std::string TexteChemin(const std::vector<MOT16>& c) {
    std::string t;
    // {3F00, 7F10} gives "3F00/7F10".
    for (MOT16 f : c) t += (t.empty() ? "" : "/") + Hex4(f);
    return t;
}

// SELECT without Le (the answer, if any, is not kept).
bool SelectionneSansLe(EXPLORATION& X, MOT16 fid, std::int32_t& STATUS) {
    TAdEnr rep = nullptr;
    bool ok = CommandeISO(X, X.C->CLA, INS_SELECT, 0x0000, Fid(fid), -1, rep, STATUS);
    if (rep != nullptr) X.ISO->Arbre.LibereEnr(rep);
    return ok;
}

bool SelectionneChemin(EXPLORATION& X, const std::vector<MOT16>& chemin, std::int32_t& STATUS) {
    for (MOT16 f : chemin) {
        // Each identifier is selected from the one before it, so a path must begin at the MF; the
        // first refusal or nonzero status stops it with false.
        if (!SelectionneSansLe(X, f, STATUS) || STATUS != 0) return false;
    }
    return true;
}

// Directory nodes at a level of the tree, in tree order.
void RepertoiresAuNiveau(NoeudCarte* n, int niveau, std::vector<NoeudCarte*>& liste) {
    if (niveau == 0) {
        if (EstRepertoire(n)) liste.push_back(n);
        return;
    }
    // Every child is descended, EFs included; only nodes exactly niveau levels down are kept, and
    // only directories.
    for (auto& e : n->Enfants) RepertoiresAuNiveau(e.get(), niveau - 1, liste);
}

void IdsRepertoires(NoeudCarte* n, std::set<MOT16>& ids) {
    if (EstRepertoire(n)) ids.insert(FidDe(n));
    for (auto& e : n->Enfants) IdsRepertoires(e.get(), ids);
}

// Next identifier of the search mode after `id` (modes 1 and 2; mode 0 walks its list).
bool Suivant(int mode, std::uint32_t& id, std::uint32_t fin) {
    // Mode 1 tries only identifiers whose second digit is F: after the last of a block, 0x2FFF
    // becomes 0x3FFF & 0xFF00 = 0x3F00, and 0x7FFF gives 0x8F00, which ends a walk bounded at
    // 0x8000.
    if (mode == 1 && (id & 0xFF) == 0xFF) {
        id = (id + 0x1000) & 0xFF00;
    } else {
        ++id;
    }
    return id < fin;
}

std::string NomSIM(MOT16 fid) {
    std::string nom;
    NomFichierSIM(fid, nom);
    return nom;
}

// One directory: every identifier of the mode tried in it.
void ParcoursRepertoire(EXPLORATION& X, NoeudCarte* rep, const std::vector<MOT16>& liste,
                        std::int32_t& STATUS) {
    const std::vector<MOT16> chemin = Chemin(rep);
    // Every identifier is tried from inside this directory, so its path is selected first; a
    // failure skips the directory.
    if (!SelectionneChemin(X, chemin, STATUS)) return;
    const CONFIGURATION& conf = Configuration();
    const int mode = conf.SIM_NOMMAGE;
    // Mode 0 walks the list, mode 1 starts at 2F00 below 8000, mode 2 counts from SIM_DEBUT up to,
    // not including, SIM_FIN.
    std::uint32_t id = 0, fin = 0x8000;
    std::size_t k = 0;
    if (mode == 1) id = 0x2F00;
    if (mode == 2) {
        id = conf.SIM_DEBUT;
        fin = conf.SIM_FIN;
    }
    const std::string prefixe = Message(MSG_PROGRESSION_SIM) + TexteChemin(chemin) + "/";
    while (true) {
        MOT16 f;
        if (mode == 0) {
            if (k >= liste.size()) break;
            f = liste[k++];
            // The list comes from a std::set, so it is sorted and the first identifier of 8000 or
            // more ends it.
            if (f >= 0x8000) break;
        } else {
            if (id >= fin) break;
            f = static_cast<MOT16>(id);
        }
        if (X.ArreterTout()) return;
        X.Progression(prefixe + Hex4(f));
        std::set<MOT16> connus;
        // Rebuilt each turn so a DF added a moment ago is skipped at once, in this and every other
        // directory.
        IdsRepertoires(&X.ISO->Explo.CNodeMF, connus);
        // 3F00, 3FFF and 7FFF are never tried, nor any identifier already known as a directory
        // anywhere in the tree.
        const bool candidat = f != 0x3F00 && f != 0x3FFF && f != 0x7FFF && !connus.count(f);
        if (candidat) {
            TAdEnr reponse = nullptr;
            bool ok = CommandeISO(X, X.C->CLA, INS_SELECT, 0x0000, Fid(f), 0x00, reponse, STATUS);
            // A nonzero status ends this directory, and ParcoursSIM stops on it too.
            if (STATUS != 0) return;
            if (ok && reponse != nullptr) {
                int type = 0;
                const bool connu = TypeFichierSIM(reponse->Enr, type);
                // A header whose type cannot be read is kept as an EF; an answer typed MF is not
                // added.
                if (!connu || type != TYPE_MF) {
                    const bool df = connu && type == TYPE_DF;
                    EXPLORATION::Identifie(reponse, df ? DFstandard : EFstandard, Fid(f));
                    NoeudCarte* n = rep->Ajoute(NomSIM(f), df ? IMAGE_REPERTOIRE : IMAGE_FICHIER,
                                                reponse);
                    if (!df) {
                        // The EF is read while it is the current file; a DF is only added here and
                        // walked when ParcoursSIM reaches its level.
                        LectureEFSIM(X, n, STATUS);
                        if (STATUS != 0) return;
                    }
                    X.Pause();
                }
                // Selecting a DF moves into it, so the directory's path is selected again before
                // the next identifier.
                if (!SelectionneChemin(X, chemin, STATUS)) return;
            } else if (reponse != nullptr) {
                X.ISO->Arbre.LibereEnr(reponse);
            }
        }
        if (mode != 0 && !Suivant(mode, id, fin)) break;
    }
}

}  // namespace

bool IdentifiantsSimFileName(std::vector<MOT16>& IDS) {
    IDS.clear();
    std::vector<std::string> lignes;
    if (!LitFichierTexte(DossierReferencesLangue() + FICHIER_NOMS_SIM, lignes)) return false;
    std::set<MOT16> ids;
    for (std::string l : lignes) {
        const auto d = l.find_first_not_of(" \t");
        // Blank lines and lines whose first non-blank character is * are skipped.
        if (d == std::string::npos || l[d] == '*') continue;
        l = l.substr(d);
        unsigned long v = 0;
        std::size_t n = 0;
        bool hexa = l[0] == '#';
        // A leading # makes the number hex, otherwise decimal; digits are read up to the first
        // other character and at most eight: "#6F3A EF ADN" gives 0x6F3A, and so does "28474".
        for (std::size_t i = hexa ? 1 : 0; i < l.size() && n < 8; ++i, ++n) {
            const char c = l[i];
            int chiffre = c >= '0' && c <= '9'                ? c - '0'
                          : hexa && c >= 'A' && c <= 'F'     ? c - 'A' + 10
                          : hexa && c >= 'a' && c <= 'f'     ? c - 'a' + 10
                                                             : -1;
            if (chiffre < 0) break;
            v = v * (hexa ? 16 : 10) + static_cast<unsigned long>(chiffre);
        }
        // Lines with no digit, or a value above FFFF, add nothing; the set drops duplicates and
        // keeps the order ascending.
        if (n > 0 && v <= 0xFFFF) ids.insert(static_cast<MOT16>(v));
    }
    IDS.assign(ids.begin(), ids.end());
    return true;
}

void LectureEFSIM(EXPLORATION& X, NoeudCarte* FICHIER, std::int32_t& STATUS) {
    if (FICHIER == nullptr || FICHIER->Enr == nullptr) return;
    const std::vector<OCTET> h = FICHIER->Enr->Enr;
    int type = 0, condition = 0, structure = 0;
    MOT16 fid = 0;
    // The record must be an EF header whose type, READ condition, structure and identifier can all
    // be read; otherwise nothing is read.
    if (!TypeFichierSIM(h, type) || type != TYPE_EF || !AccesLectureSIM(h, condition) ||
        !StructureEFSIM(h, structure) || !IdentFichierSIM(h, fid))
        return;
    // Condition 0 reads freely; 1 and 2 need code 1 or code 2 satisfied in the context; any other
    // condition leaves the file unread.
    const bool permis = condition == 0 || (condition == 1 && CodeSatisfait(X.CTX, 1)) ||
                        (condition == 2 && CodeSatisfait(X.CTX, 2));
    if (!permis) return;
    const std::size_t taille = static_cast<std::size_t>(h[2] << 8 | h[3]);
    if (structure == EF_TRANSPARENT) {
        std::vector<OCTET> tout;
        std::size_t offset = 0;
        while (offset < taille) {
            if (X.ArreterTout()) break;
            const int le = static_cast<int>(std::min<std::size_t>(taille - offset, MORCEAU_MAX));
            TAdEnr morceau = nullptr;
            // The offset goes in P1-P2, and the class is A0 whatever class the context holds.
            bool ok = CommandeISO(X, CLA_GSM, INS_READ_BINARY, static_cast<MOT16>(offset), {}, le,
                                  morceau, STATUS);
            const Octets vu = OctetsDe(morceau);
            const std::vector<OCTET> recu(vu.begin(), vu.end());
            if (morceau != nullptr) X.ISO->Arbre.LibereEnr(morceau);
            // A chunk that fails, or brings nothing, leaves the file unread.
            if (!ok || STATUS != 0 || recu.empty()) return;
            tout.insert(tout.end(), recu.begin(), recu.end());
            offset += recu.size();  // what came, not what was asked
        }
        if (tout.empty()) return;  // stopped before the first chunk
        // The content becomes one record numbered 1 with the file's identifier as info; a walk
        // stopped midway keeps what came.
        TAdEnr r = X.NouvelEnr(RecordStandard, {1, static_cast<OCTET>(fid >> 8),
                                                static_cast<OCTET>(fid & 0xFF)},
                               tout);
        if (r == nullptr) return;
        FICHIER->Ajoute("Rec", IMAGE_ENREGISTREMENT, r);
        X.Pause();
        return;
    }
    if (structure != EF_LINEAIRE && structure != EF_CYCLIQUE) return;
    int longueur = 0, nombre = 0;
    if (!EnregistrementsSIM(h, longueur, nombre) || longueur <= 0) return;
    // Records go from 1 to the header's count, capped at DERNIER_ENREGISTREMENT; P1 is the number
    // and P2 04 the absolute mode, so record 3 is P1-P2 0304. The first failure ends the file,
    // earlier records staying.
    for (int b = 1; b <= std::min(nombre, DERNIER_ENREGISTREMENT); ++b) {
        if (X.ArreterTout()) return;
        TAdEnr r = nullptr;
        bool ok = CommandeISO(X, CLA_GSM, INS_READ_RECORD, static_cast<MOT16>(b << 8 | 0x04), {},
                              longueur, r, STATUS);
        if (!ok || STATUS != 0 || r == nullptr) {
            if (r != nullptr) X.ISO->Arbre.LibereEnr(r);
            return;
        }
        EXPLORATION::Identifie(r, RecordStandard,
                               {static_cast<OCTET>(b), static_cast<OCTET>(fid >> 8),
                                static_cast<OCTET>(fid & 0xFF)});
        FICHIER->Ajoute("Rec " + std::to_string(b), IMAGE_ENREGISTREMENT, r);
        X.Pause();
    }
}

void ParcoursSIM(EXPLORATION& X, const std::vector<MOT16>& LISTE, std::int32_t& STATUS) {
    STATUS = 0;
    // A refused SELECT with zero status still lets the walk go on.
    if (!SelectionneSansLe(X, FID_MF, STATUS) && STATUS != 0) return;
    // Breadth first: each pass collects the directories at this depth, those added by the previous
    // pass included, and the walk ends at the first depth with none; level 0 is the MF alone.
    for (int niveau = 0;; ++niveau) {
        std::vector<NoeudCarte*> reps;
        RepertoiresAuNiveau(&X.ISO->Explo.CNodeMF, niveau, reps);
        if (reps.empty()) return;
        for (NoeudCarte* r : reps) {
            if (X.ArreterTout()) return;
            ParcoursRepertoire(X, r, LISTE, STATUS);
            if (STATUS != 0) return;
        }
    }
}

void ExplorationSIM(EXPLORATION& X, std::int32_t& STATUS) {
    STATUS = 0;
    NoeudCarte* racine = X.Racine;
    // The MF header as the root's record.
    if (racine->Enr == nullptr) {
        TAdEnr rep = nullptr;
        const bool ok =
            CommandeISO(X, X.C->CLA, INS_SELECT, 0x0000, Fid(FID_MF), 0x00, rep, STATUS);
        // GSM commands refused (6E 00, 6D 00, 94 04 ...) or an FCP instead of a GSM header:
        // a UICC, if it answers class 00.
        const Octets o = OctetsDe(rep);
        // Only when the exchange itself went through: a refused, empty or FCP answer tries the
        // UICC walk, with MSG_REPLI_USIM only when the SELECT failed.
        if (STATUS == 0 && (!ok || o.empty() || EstFCP(o))) {
            // True means the MF answered with an FCP and the UICC walk is done; otherwise the GSM
            // walk goes on.
            if (ExplorationUSIM(X, true, STATUS, ok ? 0 : MSG_REPLI_USIM)) {
                if (rep != nullptr) X.ISO->Arbre.LibereEnr(rep);
                return;
            }
        }
        if (rep != nullptr) {
            EXPLORATION::Identifie(rep, MFstandard, Fid(FID_MF));
            racine->Enr = rep;
        } else if (STATUS == 0) {
            AjouteInformation(X.CTX, Message(MSG_ECHEC_SIM));
        }
    } else if (EstFCP(OctetsDe(racine->Enr))) {
        ExplorationUSIM(X, true, STATUS);
        return;
    } else {
        // The root's record is kept; the MF is only made the current directory again.
        SelectionneSansLe(X, FID_MF, STATUS);
    }
    if (STATUS != 0) return;
    // The codes: the host is asked for each usable CHV not yet presented.
    if (racine->Enr != nullptr && !(CodePresente(X.CTX, 1) && CodePresente(X.CTX, 2))) {
        if (!RemplitCodesSIM(X.CTX, racine)) {
            AjouteInformation(X.CTX, Message(MSG_ECHEC_SIM));
        } else {
            for (int n = 1; n <= 2; ++n) {
                int index = 0;
                // A code is asked again while it stays usable and unpresented, as after a wrong
                // code; the host declining, a stop, or MSG_ECHEC_SIM from VerifieCHV ends it.
                while (!X.ArreterTout() && CodeUtilisable(X.CTX, n, index) &&
                       !CodePresente(X.CTX, n)) {
                    std::string code;
                    // Entry index - 1 holds the tries left, shown to the host with the question.
                    const int restants = X.ISO->CODE[static_cast<std::size_t>(index - 1)].COMPTEUR;
                    if (!HoteCourant().CodeSIM(X.CTX, n, restants, code)) break;
                    bool presente = false;
                    int essais = 0;
                    std::int32_t s = VerifieCHV(X.CTX, n, racine, code, presente, essais);
                    if (s != 0) AjouteInformation(X.CTX, Message(s));
                    if (s == MSG_ECHEC_SIM) break;
                }
            }
        }
    }
    std::vector<MOT16> liste;
    // A missing list is reported and the walk goes on with an empty one, which in mode 0 tries
    // nothing.
    if (!IdentifiantsSimFileName(liste)) AjouteInformation(X.CTX, Message(MSG_SIMFILENAME_ABSENT));
    ParcoursSIM(X, liste, STATUS);
    // A GSM SIM that is a UICC as well: its USIM after the GSM files.
    if (STATUS == 0 && !X.ArreterTout() && USIMListee(racine)) {
        // COMPLETE is false: the MF and its EFs are already in the tree, so only ADF.USIM is
        // added.
        ExplorationUSIM(X, false, STATUS, MSG_USIM_EN_PLUS);
    }
    if (STATUS == 0) {
        std::int32_t s = 0;
        // The MF is selected last with its own status, so its result leaves STATUS unchanged.
        SelectionneSansLe(X, FID_MF, s);
    }
}
