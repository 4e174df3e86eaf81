// SPDX-License-Identifier: GPL-3.0-or-later
// The UICC walk: class 00, FCP templates, the MF's ICCID and EF.DIR, ADF.USIM by its AID with
// its telecom files, the phone book under DF.TELECOM, PIN tries read back with VERIFY.
#include <algorithm>
#include <array>

#include "exploration/codessim.h"
#include "exploration/explorationsim.h"
#include "exploration/sim.h"
#include "exploration/tlv.h"
#include "exploration/usim.h"
#include "host/hote.h"
#include "model/catalogue.h"
#include "model/references.h"
#include "model/texte.h"

namespace {

constexpr OCTET CLA_UICC = 0x00;
constexpr OCTET INS_SELECT = 0xA4;
constexpr OCTET INS_READ_BINARY = 0xB0;
constexpr OCTET INS_READ_RECORD = 0xB2;
constexpr OCTET INS_VERIFY = 0x20;
constexpr MOT16 FID_MF = 0x3F00;
constexpr MOT16 FID_ICCID = 0x2FE2;
constexpr MOT16 FID_DIR = 0x2F00;
constexpr MOT16 FID_TELECOM = 0x7F10;
constexpr MOT16 FID_PBR = 0x4F30;
constexpr int MORCEAU_MAX = 255;
constexpr std::size_t TAILLE_MAX = 0x8000;  // a transparent EF read at most this far
constexpr OCTET TAG_ADN_PBR = 0xC0;
constexpr std::size_t FICHIERS_PBR_MAX = 64;  // a phone book names a few dozen files at most

// The files of ADF.USIM the walk reads.
constexpr MOT16 FICHIERS_USIM[] = {0x6F07, 0x6FAD, 0x6F05, 0x6F46, 0x6F40, 0x6F38, 0x6F60,
                                   0x6F61, 0x6F62, 0x6F7B, 0x6F7E, 0x6F3C};

// Key references asked in order: PIN1 and PIN2 as the GSM codes CHV1 and CHV2, then ADM1.
struct CODE_UICC {
    OCTET ref;
    const char* nom;  // entry of the context's code list
};
constexpr CODE_UICC CODES_UICC[] = {{0x01, "CHV1"}, {0x81, "CHV2"}, {0x0A, "ADM1"}};

std::string Hex4(MOT16 v) { return HexN(v, 4); }

std::vector<OCTET> Fid(MOT16 v) { return {static_cast<OCTET>(v >> 8), static_cast<OCTET>(v & 0xFF)}; }

// Files whose GSM name says something else under ADF.USIM.
struct NOM_USIM {
    MOT16 fid;
    const char* nom;
};
constexpr NOM_USIM NOMS_ADF[] = {{0x6F38, "6F38 - EF UST"}, {0x6F05, "6F05 - EF LI"}};
// The files of a phone book by their tag in EF.PBR.
constexpr const char* NOMS_PBR[] = {"ADN", "IAP", "EXT1", "SNE", "ANR", "PBC",
                                    "GRP", "AAS", "GAS", "UID", "EMAIL", "CCP1"};

std::string NomFichier(MOT16 fid, MOT16 marque = 0) {
    if (marque == FID_ADF)
        for (const NOM_USIM& n : NOMS_ADF)
            if (n.fid == fid) return n.nom;
    std::string nom;
    NomFichierSIM(fid, nom);
    return nom.empty() ? Hex4(fid) : nom;
}

// SELECT with class 00 asking for the FCP (P2 04); the answer when it is one.
TAdEnr SelectionneFCP(EXPLORATION& X, OCTET P1, const std::vector<OCTET>& donnees,
                      std::int32_t& STATUS) {
    TAdEnr rep = nullptr;
    const bool ok = CommandeISO(X, CLA_UICC, INS_SELECT, static_cast<MOT16>(P1 << 8 | 0x04),
                                donnees, 0x00, rep, STATUS);
    if (ok && STATUS == 0 && rep != nullptr && EstFCP(OctetsDe(rep))) return rep;
    if (rep != nullptr) X.ISO->Arbre.LibereEnr(rep);
    return nullptr;
}

// SELECT without an answer asked (P2 0C).
bool SelectionneSeul(EXPLORATION& X, MOT16 fid, std::int32_t& STATUS) {
    TAdEnr rep = nullptr;
    const bool ok = CommandeISO(X, CLA_UICC, INS_SELECT, 0x000C, Fid(fid), -1, rep, STATUS);
    if (rep != nullptr) X.ISO->Arbre.LibereEnr(rep);
    return ok && STATUS == 0;
}

// Identification of a record: its number, its file, and the DF that tells its decoder.
std::vector<OCTET> InfoEnr(int b, MOT16 fid, MOT16 marque) {
    std::vector<OCTET> i = {static_cast<OCTET>(b), static_cast<OCTET>(fid >> 8),
                            static_cast<OCTET>(fid & 0xFF)};
    if (marque != 0) {
        i.push_back(static_cast<OCTET>(marque >> 8));
        i.push_back(static_cast<OCTET>(marque & 0xFF));
    }
    return i;
}

// Reads the contents of a selected EF as its FCP describes them.
void LitContenu(EXPLORATION& X, NoeudCarte* noeud, const FCP_UICC& f, MOT16 marque,
                std::int32_t& STATUS) {
    if (f.STRUCTURE == 1) {
        const std::size_t taille = std::min(f.TAILLE, TAILLE_MAX);
        std::vector<OCTET> tout;
        while (tout.size() < taille) {
            if (X.ArreterTout()) break;
            const int le = static_cast<int>(std::min<std::size_t>(taille - tout.size(), MORCEAU_MAX));
            TAdEnr morceau = nullptr;
            const bool ok = CommandeISO(X, CLA_UICC, INS_READ_BINARY,
                                        static_cast<MOT16>(tout.size()), {}, le, morceau, STATUS);
            const Octets vu = OctetsDe(morceau);
            const std::vector<OCTET> recu(vu.begin(), vu.end());
            if (morceau != nullptr) X.ISO->Arbre.LibereEnr(morceau);
            // A refused read (69 82: a code is missing) leaves the file unread.
            if (!ok || STATUS != 0 || recu.empty()) return;
            tout.insert(tout.end(), recu.begin(), recu.end());
        }
        if (tout.empty()) return;
        TAdEnr r = X.NouvelEnr(RecordStandard, InfoEnr(1, f.FID, marque), tout);
        if (r == nullptr) return;
        noeud->Ajoute("Rec", IMAGE_ENREGISTREMENT, r);
        X.Pause();
        return;
    }
    if ((f.STRUCTURE != 2 && f.STRUCTURE != 6) || f.LONGUEUR_ENREG <= 0 ||
        f.LONGUEUR_ENREG > MORCEAU_MAX)
        return;
    for (int b = 1; b <= std::min(f.NOMBRE_ENREG, DERNIER_ENREGISTREMENT); ++b) {
        if (X.ArreterTout()) return;
        TAdEnr r = nullptr;
        const bool ok = CommandeISO(X, CLA_UICC, INS_READ_RECORD, static_cast<MOT16>(b << 8 | 0x04),
                                    {}, f.LONGUEUR_ENREG, r, STATUS);
        if (!ok || STATUS != 0 || r == nullptr) {
            if (r != nullptr) X.ISO->Arbre.LibereEnr(r);
            return;
        }
        EXPLORATION::Identifie(r, RecordStandard, InfoEnr(b, f.FID, marque));
        noeud->Ajoute("Rec " + std::to_string(b), IMAGE_ENREGISTREMENT, r);
        X.Pause();
    }
}

// One EF of the current DF: its node (the FCP) and its contents. Nullptr when absent.
NoeudCarte* LitEF(EXPLORATION& X, NoeudCarte* parent, MOT16 fid, MOT16 marque,
                  std::int32_t& STATUS, const std::string& chemin, std::string nom = {}) {
    if (X.ArreterTout()) return nullptr;
    X.Progression(Message(MSG_PROGRESSION_USIM) + chemin + Hex4(fid));
    TAdEnr rep = SelectionneFCP(X, 0x00, Fid(fid), STATUS);
    if (rep == nullptr) return nullptr;
    FCP_UICC f;
    if (!LitFCP(OctetsDe(rep), f) || f.REPERTOIRE) {
        X.ISO->Arbre.LibereEnr(rep);
        return nullptr;
    }
    f.FID = fid;
    EXPLORATION::Identifie(rep, EFstandard, Fid(fid));
    NoeudCarte* n = parent->Ajoute(nom.empty() ? NomFichier(fid, marque) : nom, IMAGE_FICHIER, rep);
    X.Pause();
    LitContenu(X, n, f, marque, STATUS);
    return n;
}

// A DF of the current DF by its identifier, as a directory node.
NoeudCarte* SelectionneDF(EXPLORATION& X, NoeudCarte* parent, MOT16 fid, std::int32_t& STATUS) {
    TAdEnr rep = SelectionneFCP(X, 0x00, Fid(fid), STATUS);
    if (rep == nullptr) return nullptr;
    FCP_UICC f;
    if (!LitFCP(OctetsDe(rep), f) || !f.REPERTOIRE) {
        X.ISO->Arbre.LibereEnr(rep);
        return nullptr;
    }
    EXPLORATION::Identifie(rep, DFstandard, Fid(fid));
    NoeudCarte* n = parent->Ajoute(NomFichier(fid), IMAGE_REPERTOIRE, rep);
    X.Pause();
    return n;
}

NoeudCarte* Enfant(NoeudCarte* n, MOT16 fid, TTypeEnr type) {
    for (auto& e : n->Enfants) {
        if (e->Enr != nullptr && e->Enr->TypeEnr == type && e->Enr->LInfo == 2 &&
            (e->Enr->Info[0] << 8 | e->Enr->Info[1]) == fid)
            return e.get();
    }
    return nullptr;
}

// The USIM of EF.DIR: its AID and label, from the records under the DIR node.
bool USIMDeDIR(NoeudCarte* dir, std::vector<OCTET>& aid, std::string& libelle) {
    if (dir == nullptr) return false;
    for (auto& r : dir->Enfants) {
        std::vector<OCTET> a, l;
        if (r->Enr == nullptr || !ChercheTagEnr(0x4F, OctetsDe(r->Enr), a) ||
            !EstAIDUSIM(Octets(a.data(), a.size())))
            continue;
        aid = a;
        libelle.clear();
        if (ChercheTagEnr(0x50, OctetsDe(r->Enr), l))
            for (OCTET c : l) libelle += (c >= 0x20 && c <= 0x7E) ? static_cast<char>(c) : '?';
        return true;
    }
    return false;
}

// The key references of a PIN status template (C6) in an FCP, with their enabled state.
void ClesFCP(Octets fcp, std::vector<std::pair<OCTET, bool>>& cles) {
    std::vector<OCTET> c6;
    if (!ChercheTagEnr(0xC6, fcp, c6)) return;
    const Octets v(c6.data(), c6.size());
    std::vector<OCTET> ps;
    std::size_t off = 0;
    int k = 0;
    while (off < v.size()) {
        ELEMENT_TLV e;
        if (!LitTLV(v, off, e)) return;
        if (e.TAG == 0x90) ps.assign(e.VALEUR.begin(), e.VALEUR.end());
        if (e.TAG == 0x83 && e.LONGUEUR == 1) {
            const std::size_t o = static_cast<std::size_t>(k / 8);
            const bool actif = o < ps.size() && (ps[o] & (0x80 >> (k % 8)));
            ++k;
            cles.emplace_back(e.VALEUR[0], actif);
        }
    }
}

// VERIFY with class 00: the code's block, or nothing to read the tries back. The status word
// is left in SW.
bool Verifie(EXPLORATION& X, OCTET ref, const std::vector<OCTET>& bloc, MOT16& SW,
             std::int32_t& STATUS) {
    TAdEnr rep = nullptr;
    CommandeISO(X, CLA_UICC, INS_VERIFY, ref, bloc, -1, rep, STATUS);
    if (rep != nullptr) X.ISO->Arbre.LibereEnr(rep);
    SW = static_cast<MOT16>(X.C->ME1 << 8 | X.C->ME2);
    return STATUS == 0;
}

// The code list of the UICC: PIN1, PIN2 and ADM1, their tries read back from the card.
void RemplitCodesUICC(EXPLORATION& X, Octets fcpADF, Octets fcpMF, std::int32_t& STATUS) {
    std::vector<std::pair<OCTET, bool>> cles;
    ClesFCP(fcpADF, cles);
    ClesFCP(fcpMF, cles);
    PCONTEXTE_ISO78164 iso = X.ISO;
    iso->NBCODES = 0;
    iso->CODE.fill(TCODE7816{});
    for (const CODE_UICC& k : CODES_UICC) {
        if (X.ArreterTout()) return;
        // Without a template the code is taken as enabled.
        bool actif = true;
        auto it = std::find_if(cles.begin(), cles.end(), [&](const auto& c) { return c.first == k.ref; });
        if (it != cles.end()) actif = it->second;
        MOT16 sw = 0;
        if (!Verifie(X, k.ref, {}, sw, STATUS)) return;
        TCODE7816 c;
        c.NOM = k.nom;
        if ((sw & 0xFFF0) == 0x63C0) {
            c.COMPTEUR = static_cast<OCTET>(sw & 0x0F);
            AjouteInformation(X.CTX, Message(MSG_ESSAIS_CODE) + NomCleUICC(k.ref) + " : " +
                                         std::to_string(c.COMPTEUR));
        } else if (sw == 0x9000) {
            c.COMPTEUR = 3;
            AjouteInformation(X.CTX, Message(MSG_CODE_OUVERT) + NomCleUICC(k.ref));
        } else if (sw == 0x6983) {
            c.COMPTEUR = 0;
            AjouteInformation(X.CTX, Message(MSG_ESSAIS_CODE) + NomCleUICC(k.ref) + " : 0");
        } else {
            continue;  // the card has no such code
        }
        c.INVALIDE = false;
        // ADM is never asked during a walk: the files read here do not need it.
        c.APPLICABLE = actif && k.ref != 0x0A;
        // The card says whether the code stands verified: nothing is carried over.
        c.PRESENTE = c.APPLICABLE && sw == 0x9000;
        if (iso->NBCODES < static_cast<std::int32_t>(iso->CODE.size()))
            iso->CODE[static_cast<std::size_t>(iso->NBCODES++)] = c;
    }
}

// PIN1 and PIN2 asked through the host's code question, as CHV1 and CHV2 of a GSM SIM.
void DemandeCodesUICC(EXPLORATION& X, std::int32_t& STATUS) {
    for (int n = 1; n <= 2; ++n) {
        const OCTET ref = n == 1 ? 0x01 : 0x81;
        int index = 0;
        while (!X.ArreterTout() && CodeUtilisable(X.CTX, n, index) && !CodePresente(X.CTX, n)) {
            TCODE7816& e = X.ISO->CODE[static_cast<std::size_t>(index - 1)];
            std::string texte;
            if (!HoteCourant().CodeSIM(X.CTX, n, e.COMPTEUR, texte)) break;
            std::array<OCTET, 8> bloc{};
            if (!CodeSecretSIM(texte, bloc)) {
                AjouteInformation(X.CTX, Message(MSG_CODE_SIM_REFUSE));
                continue;
            }
            MOT16 sw = 0;
            if (!Verifie(X, ref, std::vector<OCTET>(bloc.begin(), bloc.end()), sw, STATUS)) return;
            if (sw == 0x9000) {
                e.PRESENTE = true;
                // What the card now gives (the count back to its maximum).
                MOT16 s = 0;
                if (!Verifie(X, ref, {}, s, STATUS)) return;
                if ((s & 0xFFF0) == 0x63C0) e.COMPTEUR = static_cast<OCTET>(s & 0x0F);
            } else if ((sw & 0xFFF0) == 0x63C0) {
                e.COMPTEUR = static_cast<OCTET>(sw & 0x0F);
                AjouteInformation(X.CTX, Message(MSG_ESSAIS_CODE) + NomCleUICC(ref) + " : " +
                                             std::to_string(e.COMPTEUR));
            } else {
                e.COMPTEUR = 0;  // blocked, or refused for good
                AjouteInformation(X.CTX, Message(MSG_ESSAIS_CODE) + NomCleUICC(ref) + " : 0");
            }
        }
    }
}

// The phone book of DF.PHONEBOOK: EF.PBR and the files its records name.
void LitPhonebook(EXPLORATION& X, NoeudCarte* pb, std::int32_t& STATUS) {
    const std::string chemin = "3F00/7F10/5F3A/";
    NoeudCarte* pbr = LitEF(X, pb, FID_PBR, 0, STATUS, chemin, Hex4(FID_PBR) + " - EF PBR");
    if (STATUS != 0 || pbr == nullptr) return;
    std::vector<std::pair<MOT16, OCTET>> fichiers;
    for (auto& r : pbr->Enfants) {
        const Octets o = OctetsDe(r->Enr);
        std::size_t off = 0;
        ELEMENT_TLV gabarit;
        // Templates A8, A9 and AA, each holding file tags C0 to CA: identifier [+ SFI].
        while (off < o.size() && LitTLV(o, off, gabarit)) {
            std::size_t i = 0;
            ELEMENT_TLV e;
            while (i < gabarit.VALEUR.size() && LitTLV(gabarit.VALEUR, i, e)) {
                if (e.LONGUEUR < 2 || fichiers.size() >= FICHIERS_PBR_MAX) continue;
                const MOT16 fid = static_cast<MOT16>(e.VALEUR[0] << 8 | e.VALEUR[1]);
                const OCTET tag = static_cast<OCTET>(e.TAG & 0xFF);
                if (std::none_of(fichiers.begin(), fichiers.end(),
                                 [&](const auto& f) { return f.first == fid; }))
                    fichiers.emplace_back(fid, tag);
            }
        }
    }
    for (const auto& [fid, tag] : fichiers) {
        if (X.ArreterTout() || STATUS != 0) return;
        if (fid == FID_PBR || Enfant(pb, fid, EFstandard) != nullptr) continue;
        // The records of the ADN files decode as dialling numbers.
        const std::string nom = tag >= TAG_ADN_PBR && tag < TAG_ADN_PBR + std::size(NOMS_PBR)
                                    ? Hex4(fid) + " - EF " + NOMS_PBR[tag - TAG_ADN_PBR]
                                    : std::string();
        LitEF(X, pb, fid, tag == TAG_ADN_PBR ? FID_PHONEBOOK : 0, STATUS, chemin, nom);
    }
}

// The context's class is what GET RESPONSE is sent with: class 00 while the UICC is walked.
class GardeClasse {
  public:
    explicit GardeClasse(PCONTEXTE_CARTE c) : c_(c), cla_(c->CLA) { c_->CLA = CLA_UICC; }
    ~GardeClasse() { c_->CLA = cla_; }
    GardeClasse(const GardeClasse&) = delete;
    GardeClasse& operator=(const GardeClasse&) = delete;

  private:
    PCONTEXTE_CARTE c_;
    OCTET cla_;
};

}  // namespace

bool ExplorationUSIM(EXPLORATION& X, bool COMPLETE, std::int32_t& STATUS, std::int32_t REMARQUE) {
    STATUS = 0;
    GardeClasse classe(X.C);
    NoeudCarte* racine = X.Racine;
    TAdEnr mf = SelectionneFCP(X, 0x00, Fid(FID_MF), STATUS);
    if (mf == nullptr) return false;
    if (REMARQUE != 0) AjouteInformation(X.CTX, Message(REMARQUE));
    std::vector<OCTET> fcpMF(mf->Enr.begin(), mf->Enr.end());
    if (COMPLETE) {
        if (racine->Enr != nullptr) X.ISO->Arbre.LibereEnr(racine->Enr);
        EXPLORATION::Identifie(mf, MFstandard, Fid(FID_MF));
        racine->Enr = mf;
        LitEF(X, racine, FID_ICCID, 0, STATUS, "3F00/");
        if (STATUS == 0) LitEF(X, racine, FID_DIR, 0, STATUS, "3F00/");
        if (STATUS != 0) return true;
    } else {
        X.ISO->Arbre.LibereEnr(mf);
    }
    std::vector<OCTET> aid;
    std::string libelle;
    TAdEnr adf = nullptr;
    if (USIMDeDIR(Enfant(racine, FID_DIR, EFstandard), aid, libelle)) {
        adf = SelectionneFCP(X, 0x04, aid, STATUS);
    } else {
        // No EF.DIR to name it: the USIM by the start of its identifier.
        aid.assign(std::begin(PREFIXE_AID_USIM), std::end(PREFIXE_AID_USIM));
        adf = SelectionneFCP(X, 0x04, aid, STATUS);
    }
    if (STATUS != 0) return true;
    if (adf == nullptr) {
        AjouteInformation(X.CTX, Message(MSG_USIM_ABSENTE));
    } else {
        std::vector<OCTET> nom84;
        if (ChercheTagEnr(0x84, OctetsDe(adf), nom84) && !nom84.empty()) aid = nom84;
        aid.resize(std::min<std::size_t>(aid.size(), 16));
        EXPLORATION::Identifie(adf, DFstandard, aid);
        NoeudCarte* n = racine->Ajoute(libelle.empty() ? "ADF USIM" : libelle, IMAGE_REPERTOIRE, adf);
        X.Pause();
        RemplitCodesUICC(X, OctetsDe(adf), Octets(fcpMF.data(), fcpMF.size()), STATUS);
        if (STATUS == 0) DemandeCodesUICC(X, STATUS);
        for (MOT16 fid : FICHIERS_USIM) {
            if (STATUS != 0 || X.ArreterTout()) break;
            LitEF(X, n, fid, FID_ADF, STATUS, "ADF/");
        }
    }
    // The phone book of DF.TELECOM (a GSM walk has read it already).
    if (COMPLETE && STATUS == 0 && !X.ArreterTout() && SelectionneSeul(X, FID_MF, STATUS)) {
        NoeudCarte* telecom = SelectionneDF(X, racine, FID_TELECOM, STATUS);
        if (telecom != nullptr) {
            LitEF(X, telecom, FID_ADN, 0, STATUS, "3F00/7F10/");
            NoeudCarte* pb = STATUS == 0 && SelectionneSeul(X, FID_MF, STATUS) &&
                                     SelectionneSeul(X, FID_TELECOM, STATUS)
                                 ? SelectionneDF(X, telecom, FID_PHONEBOOK, STATUS)
                                 : nullptr;
            if (pb != nullptr) LitPhonebook(X, pb, STATUS);
        }
    }
    if (STATUS == 0) {
        std::int32_t s = 0;
        SelectionneSeul(X, FID_MF, s);
    }
    return true;
}

bool USIMListee(NoeudCarte* RACINE) {
    std::vector<OCTET> aid;
    std::string libelle;
    return RACINE != nullptr && USIMDeDIR(Enfant(RACINE, FID_DIR, EFstandard), aid, libelle);
}
