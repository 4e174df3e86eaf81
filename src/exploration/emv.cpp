// SPDX-License-Identifier: GPL-3.0-or-later
#include "exploration/emv.h"

#include <algorithm>
#include <array>

#include "cardaccess/echange.h"
#include "exploration/tlv.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "model/fichiers.h"
#include "model/references.h"
#include "model/texte.h"

namespace {

constexpr OCTET INS_SELECT = 0xA4;
constexpr OCTET INS_READ_RECORD = 0xB2;
constexpr OCTET INS_GPO = 0xA8;
constexpr OCTET INS_GET_DATA = 0xCA;
// GPO and GET DATA use class 80. SELECT and READ RECORD use the context's class byte X.C->CLA.
constexpr OCTET CLA_PROPRIETAIRE = 0x80;

// The contact directory is tried first. The contactless one is tried only when the card refuses
// the first SELECT without an exchange error.
const std::string PSE_CONTACT = "1PAY.SYS.DDF01";
const std::string PSE_SANS_CONTACT = "2PAY.SYS.DDF01";
constexpr const char* TEXTE_GPO_CONTACT = "GPO : passer en contact";

// Trims spaces, tabs and line ends at both ends. A blank string gives an empty one.
std::string Nettoie(const std::string& s) {
    const std::size_t d = s.find_first_not_of(" \t\r\n");
    if (d == std::string::npos) return {};
    return s.substr(d, s.find_last_not_of(" \t\r\n") - d + 1);
}

std::vector<OCTET> Info1(int n) {
    return {static_cast<OCTET>(n)};
}

// A record of kind TYPE for an answer (an empty one when the card sent no data).
TAdEnr EnrReponse(const EXPLORATION& X, TAdEnr rep, TTypeEnr type, const std::vector<OCTET>& info) {
    // Without an answer, a new empty record of that kind is made. Otherwise the answer record
    // itself is relabelled and then hung in the tree by the caller.
    if (rep == nullptr) return X.NouvelEnr(type, info, {});
    EXPLORATION::Identifie(rep, type, info);
    return rep;
}

bool Select(const EXPLORATION& X, const std::vector<OCTET>& nom, MOT16 p1p2, TAdEnr& rep,
            std::int32_t& st) {
    return CommandeISO(X, X.C->CLA, INS_SELECT, p1p2, nom, 0, rep, st);
}

MOT16 P1P2Application(const std::vector<OCTET>& nom) {
    // A two-byte name is selected as a file identifier (0000). Any other length is selected as an
    // application name (0400).
    return nom.size() == 2 ? 0x0000 : 0x0400;
}

// Records 1, 2, ... of a file under FICHIER until the card refuses one (255 at most).
bool LitEnregistrements(EXPLORATION& X, NoeudCarte* fichier, OCTET p2, TTypeEnr type, int dernier,
                        std::int32_t& st) {
    // P2 comes from the caller as SFI*8+4, and P1 is the record number. For example, SFI 1 and
    // record 3 give P1P2 030C.
    dernier = std::min(dernier, DERNIER_ENREGISTREMENT);
    for (int n = 1; n <= dernier && !X.ArreterTout(); ++n) {
        TAdEnr rep = nullptr;
        const bool ok = CommandeISO(X, X.C->CLA, INS_READ_RECORD, static_cast<MOT16>(n << 8 | p2),
                                    {}, 0, rep, st);
        // An exchange error (st not 0) ends the whole walk. A refused record only ends this file.
        if (st != 0) return false;
        if (!ok) break;
        // Log records without a file node end the reading at the first record, and nothing is
        // kept.
        if (type == EMVLogRecord && fichier == nullptr) return true;
        TAdEnr r = EnrReponse(X, rep, type, Info1(n));
        if (r == nullptr) return true;
        NoeudCarte* noeud = fichier->Ajoute("Rec " + std::to_string(n), IMAGE_ENREGISTREMENT, r);
        // Only standard records get their TLV elements as child nodes.
        if (type == RecordStandard) ConstruitSousArbreTLV(X, noeud, OctetsDe(r));
        X.Pause();
    }
    return true;
}

// Label of a directory entry: its own 9F12, else 50, else the AID.
std::string Libelle(NoeudCarte* entree, NoeudCarte* dossier, int b, const std::vector<OCTET>& aid) {
    NoeudCarte* n = nullptr;
    std::vector<OCTET> v;
    // An entry template (61) holds its own label; a flat answer falls back to the b-th one.
    if (entree != nullptr && entree != dossier) {
        // The b-th 9F12 or 50 of a flat answer is taken to belong to the b-th 4F.
        if (ChercheTag(entree, 0x9F12, n, v) || ChercheTag(entree, 0x50, n, v))
            return TexteValeur(v);
    } else if (ChercheTag(dossier, 0x9F12, n, v, b) || ChercheTag(dossier, 0x50, n, v, b)) {
        return TexteValeur(v);
    }
    return TexteValeur(aid);
}

bool EntreeJournal(NoeudCarte* noeud, std::vector<OCTET>& v) {
    NoeudCarte* n = nullptr;
    // The value found is the SFI and record count that LectureJournal reads.
    return ChercheTag(noeud, 0x9F4D, n, v) || ChercheTag(noeud, 0xDF60, n, v);
}

// GET DATA 9F36, 9F13, 9F50 to 9F7F under a "GetData" node of the application.
bool EtapesGetData(EXPLORATION& X, NoeudCarte* appli, std::int32_t& st) {
    std::vector<MOT16> tags = {0x9F36, 0x9F13};
    // 9F50 to 9F7F inclusive is 48 tags, so 50 GET DATA commands in all.
    for (MOT16 t = 0x9F50; t <= 0x9F7F; ++t) tags.push_back(t);
    NoeudCarte* getData = nullptr;
    for (MOT16 tag : tags) {
        if (X.ArreterTout()) break;
        if (tag >= 0x9F50) X.Progression("TAG = " + HexN(tag, 4));
        TAdEnr rep = nullptr;
        const bool ok = CommandeISO(X, CLA_PROPRIETAIRE, INS_GET_DATA, tag, {}, 0, rep, st);
        if (st != 0) return false;
        // A refused tag is skipped. The GetData node is made on the first answer, so an
        // application that answers none gets no node.
        if (!ok) continue;
        if (getData == nullptr) {
            TAdEnr r = X.NouvelEnr(EFstandard, {}, {});
            if (r == nullptr) return true;
            getData = appli->Ajoute("GetData", IMAGE_FICHIER, r);
        }
        ConstruitSousArbreTLV(X, getData, OctetsDe(rep));
        X.Pause();
    }
    return true;
}

// SELECT of an application, GPO and what follows, under its node. False when the exchange
// failed (the walk ends); ARRET when the application could not be selected.
bool WalkApplication(EXPLORATION& X, NoeudCarte* appli, TAdEnr rep, NoeudCarte* parentJournal,
                     std::int32_t& st) {
    // The SELECT answer's elements go under the node first. This lets EntreeJournal and DonneesGPO
    // find 9F4D and the PDOL there.
    ConstruitSousArbreTLV(X, appli, OctetsDe(rep));
    X.Pause();
    // The log entry sits in the application's own answer; a directory may name it too.
    std::vector<OCTET> entree;
    if (EntreeJournal(appli, entree) ||
        (parentJournal != X.Racine && EntreeJournal(parentJournal, entree))) {
        if (!LectureJournal(X, parentJournal, entree, st)) return false;
    }
    if (X.ArreterTout()) return true;
    const std::vector<OCTET> donnees = DonneesGPO(appli, X.C->SANS_CONTACT);
    TAdEnr gpo = nullptr;
    const bool ok = CommandeISO(X, CLA_PROPRIETAIRE, INS_GPO, 0x0000, donnees, 0, gpo, st);
    if (st != 0) return false;
    if (ok) {
        ConstruitSousArbreTLV(X, appli, OctetsDe(gpo));
        X.Pause();
        if (!LectureAFL(X, appli, OctetsDe(gpo), st)) return false;
    } else if (X.C->ME1 == 0x69 && X.C->ME2 == 0x84) {
        AjouteInformation(X.CTX, TEXTE_GPO_CONTACT);
    }
    if (X.ArreterTout()) return true;
    return EtapesGetData(X, appli, st);
}

std::vector<OCTET> Octets_(const std::string& s) {
    // The text's bytes as they are, with no hexadecimal reading; used for the directory names.
    return {s.begin(), s.end()};
}

// The temporary "Break" node keeps the applications out of the searches of the directory's
// own elements; it goes away however the walk ends.
class NoeudPause {
  public:
    // The node is added here and removed by the destructor, so every return out of its scope in
    // WalkPSE removes it. Copying is deleted so the node is removed only once. The parent must
    // outlive the object.
    explicit NoeudPause(NoeudCarte* parent)
        : parent_(parent), pause_(parent->Ajoute("Break", 0, nullptr)) {}
    ~NoeudPause() { parent_->Retire(pause_); }
    NoeudPause(const NoeudPause&) = delete;
    NoeudPause& operator=(const NoeudPause&) = delete;

  private:
    NoeudCarte* parent_;
    NoeudCarte* pause_;
};

// The PSE (contact) or PPSE (contactless) walk. False when the exchange failed.
bool WalkPSE(EXPLORATION& X, std::int32_t& st, bool& atteint) {
    // atteint stays false when neither directory is selected or no 88 is found. ExplorationEMV
    // then skips GET DATA 9F17.
    atteint = false;
    TAdEnr rep = nullptr;
    std::string nom = PSE_CONTACT;
    bool ok = Select(X, Octets_(nom), 0x0400, rep, st);
    if (st != 0) return false;
    if (!ok) {
        nom = PSE_SANS_CONTACT;
        ok = Select(X, Octets_(nom), 0x0400, rep, st);
        if (st != 0) return false;
        if (!ok) return true;
        // Set only when the contactless directory answered. It chooses the branch below and the
        // GPO preference used by DonneesGPO.
        X.C->SANS_CONTACT = true;
    }
    NoeudCarte* dossier =
        X.Racine->Ajoute(nom, IMAGE_REPERTOIRE, EnrReponse(X, rep, DFstandard, Octets_(nom)));
    ConstruitSousArbreTLV(X, dossier, OctetsDe(rep));
    X.Pause();
    TAppliBancaire& banque = X.ISO->Explo.AppliBancaire;

    if (X.C->SANS_CONTACT) {
        NoeudPause pause(dossier);
        NoeudCarte* n = nullptr;
        std::vector<OCTET> v;
        // Applications are listed only when the answer has a BF0C. The b-th 4F under the directory
        // gives the b-th application: b = 2 takes the second AID.
        if (ChercheTag(dossier, 0xBF0C, n, v)) {
            for (int b = 1; b <= DERNIER_ENREGISTREMENT && !X.ArreterTout(); ++b) {
                NoeudCarte* n4f = nullptr;
                std::vector<OCTET> aid;
                if (!ChercheTag(dossier, 0x4F, n4f, aid, b)) break;
                X.Progression(Message(MSG_PROGRESSION_EMV) + TexteValeur(aid));
                TAdEnr ra = nullptr;
                const bool sel = Select(X, aid, P1P2Application(aid), ra, st);
                if (st != 0) return false;
                // The node is added even for a refused SELECT; the loop then stops. The refused
                // application is shown, and the entries after it are not tried.
                NoeudCarte* appli =
                    dossier->Ajoute(Libelle(n4f->Parent, dossier, b, aid), IMAGE_REPERTOIRE,
                                    EnrReponse(X, ra, DFstandard, aid));
                banque.DFAppliBancaire.push_back(appli);
                if (!sel) break;
                if (!WalkApplication(X, appli, ra, dossier, st)) return false;
            }
        }
        atteint = true;
        return true;
    }

    std::vector<OCTET> sfi;
    // The directory file's SFI is the low five bits of tag 88. For example, 88 01 01 gives s = 1
    // and P2 0C.
    if (!ChercheTagEnr(0x88, OctetsDe(rep), sfi) || sfi.empty()) return true;
    const int s = sfi[0] & 0x1F;
    NoeudCarte* fichier = dossier->Ajoute("EF " + std::to_string(s), IMAGE_FICHIER,
                                          X.NouvelEnr(EFstandard, Info1(s), {}));
    if (!LitEnregistrements(X, fichier, static_cast<OCTET>(s * 8 + 4), RecordStandard,
                            DERNIER_ENREGISTREMENT, st))
        return false;
    NoeudPause pause(dossier);
    for (int b = 1; b <= DERNIER_ENREGISTREMENT && !X.ArreterTout(); ++b) {
        NoeudCarte* n4f = nullptr;
        std::vector<OCTET> aid;
        if (!ChercheTag(fichier, 0x4F, n4f, aid, b)) break;
        X.Progression(Message(MSG_PROGRESSION_EMV) + TexteValeur(aid));
        TAdEnr ra = nullptr;
        bool sel = Select(X, aid, P1P2Application(aid), ra, st);
        if (st != 0) return false;
        // The 69 85 retry through ReprisePSE is only done on this contact path.
        if (!sel && X.C->ME1 == 0x69 && X.C->ME2 == 0x85) {
            sel = ReprisePSE(X, aid, ra, st);
            if (st != 0) return false;
        }
        NoeudCarte* appli = dossier->Ajoute(Libelle(n4f->Parent, fichier, b, aid), IMAGE_REPERTOIRE,
                                            EnrReponse(X, ra, DFstandard, aid));
        banque.DFAppliBancaire.push_back(appli);
        if (!sel) break;
        if (!WalkApplication(X, appli, ra, dossier, st)) return false;
    }
    atteint = true;
    return true;
}

// Direct selection of candidate AIDs (modes 1 and 2).
bool WalkDirect(EXPLORATION& X, int mode, std::int32_t& st) {
    const CONFIGURATION& conf = Configuration();
    std::vector<std::string> lignes;
    if (mode == 1) LitFichierTexte(DossierReferencesLangue() + FICHIER_AID_PIX, lignes);
    // In mode 1 the counter numbers usable lines from 1. In mode 2 it is the AID number, starting
    // at EMV_DEBUT.
    int compteur = mode == 1 ? 1 : conf.EMV_DEBUT;
    std::string nom;
    while (!X.ArreterTout() && AidSuivant(mode, compteur, conf.EMV_FIN, lignes, nom)) {
        X.Progression(Message(MSG_PROGRESSION_EMV) + nom);
        const std::vector<OCTET> aid = NomEnDonnees(nom);
        TAdEnr ra = nullptr;
        bool sel = Select(X, aid, 0x0400, ra, st);
        if (st != 0) return false;
        if (!sel && X.C->ME1 == 0x69 && X.C->ME2 == 0x85) {
            sel = ReprisePSE(X, aid, ra, st);
            if (st != 0) return false;
        }
        // Unselectable candidates leave no node; only selected applications appear.
        if (!sel) continue;
        NoeudCarte* appli =
            X.Racine->Ajoute(nom, IMAGE_REPERTOIRE, EnrReponse(X, ra, DFstandard, aid));
        X.ISO->Explo.AppliBancaire.DFAppliBancaire.push_back(appli);
        NoeudCarte* n = nullptr;
        std::vector<OCTET> v;
        // The 9F12 or 50 of the answer becomes the node text, while the node keeps the AID as its
        // name.
        if (ChercheTagEnr(0x9F12, OctetsDe(ra), v) || ChercheTagEnr(0x50, OctetsDe(ra), v))
            appli->Texte = TexteValeur(v);
        (void)n;
        // Passing the root means no directory is searched for a log entry.
        if (!WalkApplication(X, appli, ra, X.Racine, st)) return false;
    }
    return true;
}

}  // namespace

bool AidSuivant(int MODE, int& COMPTEUR, int FIN, const std::vector<std::string>& LIGNES,
                std::string& NOM) {
    if (MODE == 2) {
        // Only 0 to 999 and up to FIN are accepted. For example, 42 gives "#A000000042" and 7
        // gives "#A000000007".
        if (COMPTEUR > FIN || COMPTEUR > 999 || COMPTEUR < 0) return false;
        std::string n = std::to_string(COMPTEUR);
        NOM = "#A000000" + std::string(3 - n.size(), '0') + n;
        ++COMPTEUR;
        return true;
    }
    // Each call scans the lines again from the top. A usable line is longer than 10 characters
    // after trimming, does not start with '*', and has a ';' after its first character. COMPTEUR
    // is the 1-based rank among usable lines. For example, "A0000000041234;test" at rank 1 gives
    // "#A0000000041234".
    int utilisable = 0;
    for (const std::string& brute : LIGNES) {
        const std::string l = Nettoie(brute);
        if (l.size() <= 10 || l[0] == '*') continue;
        const std::size_t pv = l.find(';');
        if (pv == std::string::npos || pv < 1) continue;
        if (++utilisable == COMPTEUR) {
            NOM = "#" + l.substr(0, pv);
            ++COMPTEUR;
            return true;
        }
    }
    return false;
}

bool ReprisePSE(EXPLORATION& X, const std::vector<OCTET>& NOM, TAdEnr& REPONSE,
                std::int32_t& STATUS) {
    REPONSE = nullptr;
    TPDU t;
    // A failed warm reset or a non-zero status ends the retry with REPONSE still null.
    if (!EchangeCarte(X.CTX, OP_RESET_CHAUD, 0, 0, 0, 0, t, 0, STATUS) || STATUS != 0) return false;
    TAdEnr rep = nullptr;
    // The directory SELECT must succeed before the application is selected again. Its answer is
    // not kept.
    if (!Select(X, Octets_(PSE_CONTACT), 0x0400, rep, STATUS)) return false;
    const bool ok = Select(X, NOM, P1P2Application(NOM), REPONSE, STATUS);
    return ok && STATUS == 0;
}

bool LectureAFL(EXPLORATION& X, NoeudCarte* NOEUD, Octets GPO, std::int32_t& STATUS) {
    std::vector<OCTET> afl;
    ELEMENT_TLV e;
    std::size_t off = 0;
    // Format 2 without a 94 reads nothing. Format 1 skips the two AIP bytes. Any other answer is
    // read raw after its first four bytes. For example, 80 0A followed by 2 AIP bytes and 8 AFL
    // bytes gives two AFL entries.
    if (!GPO.empty() && GPO[0] == 0x77) {
        if (!ChercheTagEnr(0x94, GPO, afl)) return true;
    } else if (LitTLV(GPO, off, e) && e.TAG == 0x80) {
        if (e.VALEUR.size() > 2) afl.assign(e.VALEUR.begin() + 2, e.VALEUR.end());
    } else if (GPO.size() > 4) {
        afl.assign(GPO.begin() + 4, GPO.end());
    }
    std::array<bool, 32> lus{};
    // Only the first byte of each four-byte entry is used, with the SFI in its top five bits. For
    // example, entry 10 01 03 00 gives SFI 2 and P2 14. The record range bytes are ignored, and
    // lus keeps an SFI named twice from being read twice.
    for (std::size_t i = 0; i + 4 <= afl.size() && !X.ArreterTout(); i += 4) {
        const int sfi = afl[i] >> 3;
        if (sfi == 0 || lus[sfi]) continue;
        lus[sfi] = true;
        NoeudCarte* f = NOEUD->Ajoute("EF " + std::to_string(sfi), IMAGE_FICHIER,
                                      X.NouvelEnr(EFstandard, Info1(sfi), {}));
        if (!LitEnregistrements(X, f, static_cast<OCTET>((afl[i] & 0xF8) | 0x04), RecordStandard,
                                DERNIER_ENREGISTREMENT, STATUS))
            return false;
    }
    return true;
}

bool LectureJournal(EXPLORATION& X, NoeudCarte* PARENT, Octets ENTREE, std::int32_t& STATUS) {
    TAppliBancaire& banque = X.ISO->Explo.AppliBancaire;
    // Once EFLog is set, later entries are ignored. A short entry or a missing parent gives
    // success without reading.
    if (banque.EFLog != nullptr || ENTREE.size() < 2 || PARENT == nullptr) return true;
    const int sfi = ENTREE[0];
    const int nombre = ENTREE[1];
    // AjouteEn(0, ...) puts the log node first under the parent. It is made when 9F4F answers or
    // when the first record is read.
    auto creeFichier = [&]() {
        banque.EFLog = PARENT->AjouteEn(0, "EF " + std::to_string(sfi) + " (Common LOG)",
                                        IMAGE_FICHIER, X.NouvelEnr(EMVLogEF, Info1(sfi), {}));
    };
    TAdEnr format = nullptr;
    const bool ok = CommandeISO(X, CLA_PROPRIETAIRE, INS_GET_DATA, 0x9F4F, {}, 0, format, STATUS);
    if (STATUS != 0) return false;
    if (ok) {
        creeFichier();
        ConstruitSousArbreTLV(X, banque.EFLog, OctetsDe(format));
        X.Pause();
    }
    // For example, entry 0B 0A gives SFI 11, P2 5C and at most 10 records.
    const OCTET p2 = static_cast<OCTET>((sfi & 0x1F) * 8 + 4);
    for (int i = 1; i <= std::min(nombre, DERNIER_ENREGISTREMENT) && !X.ArreterTout(); ++i) {
        TAdEnr rep = nullptr;
        const bool lu = CommandeISO(X, X.C->CLA, INS_READ_RECORD, static_cast<MOT16>(i << 8 | p2),
                                    {}, 0, rep, STATUS);
        if (STATUS != 0) return false;
        if (!lu) break;
        if (banque.EFLog == nullptr) creeFichier();
        banque.EFLog->Ajoute("Rec " + std::to_string(i), IMAGE_ENREGISTREMENT,
                             EnrReponse(X, rep, EMVLogRecord, Info1(i)));
        X.Pause();
    }
    return true;
}

void ExplorationEMV(EXPLORATION& X, std::int32_t& STATUS) {
    STATUS = 0;
    X.C->SANS_CONTACT = false;
    X.ISO->Explo.AppliBancaire.Vide();
    X.Progression(Message(MSG_PROGRESSION_EMV));
    // Modes 1 and 2 select AIDs directly; any other value walks the PSE or PPSE.
    const int mode = Configuration().EMV_RECHERCHE;
    bool atteint = true;
    if (mode == 1 || mode == 2) {
        if (!WalkDirect(X, mode, STATUS)) return;
    } else if (!WalkPSE(X, STATUS, atteint)) {
        return;
    }
    // In direct mode atteint stays true, so 9F17 is always tried there unless the walk was
    // stopped.
    if (!atteint || X.ArreterTout()) return;
    TAdEnr rep = nullptr;
    const bool ok = CommandeISO(X, CLA_PROPRIETAIRE, INS_GET_DATA, 0x9F17, {}, 0, rep, STATUS);
    if (STATUS != 0) return;
    if (ok) {
        // The PIN node is added only when the card answers 9F17, and EFPIN then points at it.
        NoeudCarte* pin = X.Racine->Ajoute("PIN", IMAGE_FICHIER, X.NouvelEnr(EFstandard, {}, {}));
        X.ISO->Explo.AppliBancaire.EFPIN = pin;
        ConstruitSousArbreTLV(X, pin, OctetsDe(rep));
    }
    STATUS = 0;
}

void ExplorationIAS(EXPLORATION& X, std::int32_t& STATUS) {
    STATUS = 0;
    // Nothing is done when the root already carries a record.
    if (X.Racine->Enr != nullptr) return;
    TAdEnr rep = nullptr;
    std::int32_t st = 0;
    // The master file, EF.DIR and its records get the kinds of files and records, so that
    // the mappings name them; the records' elements hang under them.
    if (CommandeISO(X, X.C->CLA, INS_SELECT, 0x0000, {0x3F, 0x00}, 0, rep, st))
        X.Racine->Enr = EnrReponse(X, rep, MFstandard, {0x3F, 0x00});
    if (st != 0 || X.ArreterTout()) return;
    rep = nullptr;
    // P1P2 0200 selects EF.DIR (2F00) as an elementary file. If it is refused, the walk ends with
    // no node.
    if (!CommandeISO(X, X.C->CLA, INS_SELECT, 0x0200, {0x2F, 0x00}, 0, rep, st)) return;
    NoeudCarte* dir =
        X.Racine->Ajoute("EF.DIR", IMAGE_FICHIER, EnrReponse(X, rep, EFstandard, {0x2F, 0x00}));
    X.Pause();
    for (int n = 1; n <= DERNIER_ENREGISTREMENT && !X.ArreterTout(); ++n) {
        TAdEnr r = nullptr;
        // P2 04 without an SFI reads records of the currently selected file, EF.DIR, up to the
        // first refusal. Errors stay in the local st, so STATUS remains 0.
        if (!CommandeISO(X, X.C->CLA, INS_READ_RECORD, static_cast<MOT16>(n << 8 | 0x04), {}, 0, r,
                         st))
            break;
        TAdEnr e = EnrReponse(X, r, RecordStandard, Info1(n));
        NoeudCarte* noeud = dir->Ajoute("Record " + std::to_string(n), IMAGE_ENREGISTREMENT, e);
        ConstruitSousArbreTLV(X, noeud, OctetsDe(e));
        X.Pause();
    }
}
