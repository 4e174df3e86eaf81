// SPDX-License-Identifier: GPL-3.0-or-later
// The Calypso walk: the transit application, its FCI, the ICC and ID files, DF 2000 and the
// files named in CALYPSO.txt with their records.
#include <algorithm>

#include "exploration/explorationsim.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "model/references.h"
#include "model/texte.h"

namespace {

// Class 94 is used for the search SELECTs, the CALYPSO.txt files and every READ RECORD. Class 00
// is used for the fallback name and for 0003, 0018 and 2000.
constexpr OCTET CLA_CALYPSO = 0x94;
constexpr OCTET CLA_ISO = 0x00;
constexpr OCTET INS_SELECT = 0xA4;
constexpr OCTET INS_READ_RECORD = 0xB2;
constexpr int LE_ENREGISTREMENT = 0x1D;
constexpr const char* FICHIER_CALYPSO = "CALYPSO.txt";
constexpr const char* NOM_MF = "#3F00";
constexpr const char* NOM_DF_CALYPSO = "#2000";

std::string Rogne(const std::string& s) {
    const auto d = s.find_first_not_of(" \t\r\n");
    if (d == std::string::npos) return {};
    const auto f = s.find_last_not_of(" \t\r\n");
    return s.substr(d, f - d + 1);
}

// SELECT of a name: P1P2 0000 for a file identifier, 0400 for an application name. The answer
// EchangeISO brings (after its GET RESPONSE) is the file control information.
bool Selectionne(EXPLORATION& X, OCTET cla, const std::vector<OCTET>& nom, TAdEnr& fci,
                 std::int32_t& STATUS) {
    // fci is reset first so a caller can tell whether a refused SELECT still left a record to
    // free.
    fci = nullptr;
    return CommandeISO(X, cla, INS_SELECT, nom.size() == 2 ? 0x0000 : 0x0400, nom, 0x00, fci,
                       STATUS);
}

// The TLV walk of an FCI under a node, without the trace of decoded elements.
void MontreFci(EXPLORATION& X, NoeudCarte* n, TAdEnr fci) {
    if (fci == nullptr) return;
    // The flag is restored afterwards, so only this FCI walk is left out of the trace.
    const bool trace = X.TRACE_TLV;
    X.TRACE_TLV = false;
    ConstruitSousArbreTLV(X, n, OctetsDe(fci));
    X.TRACE_TLV = trace;
}

// A file already in the tree (0003 and 0018 are read before the lines of CALYPSO.txt, which
// may name them too): it is not added twice.
bool DejaMontre(const NoeudCarte* racine, const std::vector<OCTET>& fid) {
    // Visits every node from the root in NoeudSuivant order. A file record matches when its kind
    // is EFstandard and its info bytes equal fid; for example, LInfo 2 with Info 00 03 matches fid
    // 00 03.
    for (const NoeudCarte* n = racine; n != nullptr; n = n->NoeudSuivant()) {
        const TAdEnr r = n->Enr;
        if (r != nullptr && r->TypeEnr == EFstandard && r->LInfo == fid.size() &&
            std::equal(fid.begin(), fid.end(), r->Info))
            return true;
    }
    return false;
}

// The file node with its FCI and records: READ RECORD 1, 2 ... until one fails, 255 at most.
void FichierAvecEnregistrements(EXPLORATION& X, NoeudCarte* parent, const std::string& titre,
                                const std::vector<OCTET>& fid, TAdEnr fci, std::int32_t& STATUS) {
    // The FCI record, relabelled with the file identifier, becomes the file's own record. Without
    // an FCI, an empty record takes its place.
    TAdEnr enr = fci != nullptr ? fci : X.NouvelEnr(EFstandard, fid, {});
    EXPLORATION::Identifie(enr, EFstandard, fid);
    NoeudCarte* n = parent->Ajoute(titre, IMAGE_FICHIER, enr);
    MontreFci(X, n, fci);
    X.Pause();
    for (int r = 1; r <= DERNIER_ENREGISTREMENT; ++r) {
        if (X.ArreterTout()) return;
        TAdEnr rec = nullptr;
        bool ok = CommandeISO(X, CLA_CALYPSO, INS_READ_RECORD, static_cast<MOT16>(r << 8 | 0x04),
                              {}, LE_ENREGISTREMENT, rec, STATUS);
        // The first failure, exchange error or missing answer ends the file. A returned record
        // that is not used is freed; the caller checks STATUS.
        if (!ok || STATUS != 0 || rec == nullptr) {
            if (rec != nullptr) X.ISO->Arbre.LibereEnr(rec);
            return;
        }
        // The record info is the record number followed by the file identifier. For example,
        // record 2 of 0018 gives 02 00 18.
        std::vector<OCTET> info = {static_cast<OCTET>(r)};
        info.insert(info.end(), fid.begin(), fid.end());
        EXPLORATION::Identifie(rec, RecordStandard, info);
        n->Ajoute("Rec " + std::to_string(r), IMAGE_ENREGISTREMENT, rec);
        X.Pause();
    }
}

std::string Titre(const LIGNE_CALYPSO& l) {
    return l.COMMENTAIRE.empty() ? l.NOM : l.NOM + " - " + l.COMMENTAIRE;
}

}  // namespace

bool LitCalypsoTxt(const std::string& CHEMIN, std::vector<LIGNE_CALYPSO>& LIGNES) {
    // LIGNES is emptied even when the file cannot be read; false means only an unreadable file.
    // Lines are "name;kind;comment", trimmed, and '*' starts a comment line.
    LIGNES.clear();
    std::vector<std::string> brut;
    if (!LitFichierTexte(CHEMIN, brut)) return false;
    for (const std::string& b : brut) {
        const std::string l = Rogne(b);
        if (l.empty() || l[0] == '*') continue;
        LIGNE_CALYPSO c;
        const auto p1 = l.find(';');
        // Without a first ';', substr(0, npos) takes the whole line as the name.
        const auto p2 = p1 == std::string::npos ? p1 : l.find(';', p1 + 1);
        c.NOM = Rogne(l.substr(0, p1));
        // A line without two ';' has no kind and is never used.
        if (p2 != std::string::npos) {
            c.GENRE = Rogne(l.substr(p1 + 1, p2 - p1 - 1));
            c.COMMENTAIRE = Rogne(l.substr(p2 + 1));
        }
        if (c.GENRE != "AID" && c.GENRE != "MF" && c.GENRE != "DF" && c.GENRE != "EF") continue;
        if (c.NOM.empty()) continue;
        LIGNES.push_back(std::move(c));
    }
    return true;
}

void ExplorationCalypso(EXPLORATION& X, std::int32_t& STATUS) {
    STATUS = 0;
    const CONFIGURATION& conf = Configuration();
    const bool recherche = conf.C_Calypso;
    std::vector<LIGNE_CALYPSO> lignes;
    // A missing CALYPSO.txt is reported once: at once in search mode, otherwise at the end of the
    // walk.
    const bool fichier = LitCalypsoTxt(DossierUtilisateur() + FICHIER_CALYPSO, lignes);
    std::string nom;
    TAdEnr fci = nullptr;
    // The application by the names of CALYPSO.txt.
    if (recherche) {
        if (!fichier) AjouteInformation(X.CTX, Message(MSG_CALYPSO_ABSENT));
        // The first AID or MF line that selects wins. Each refusal is noted as a remark and its
        // answer record is freed.
        for (const LIGNE_CALYPSO& l : lignes) {
            if (l.GENRE != "AID" && l.GENRE != "MF") continue;
            if (X.ArreterTout()) return;
            bool ok = Selectionne(X, CLA_CALYPSO, NomEnDonnees(l.NOM), fci, STATUS);
            if (STATUS != 0) return;
            if (ok) {
                nom = l.NOM;
                AjouteInformation(X.CTX, Message(MSG_APPLICATION_CALYPSO) + nom);
                break;
            }
            if (fci != nullptr) X.ISO->Arbre.LibereEnr(fci);
            fci = nullptr;
            AjouteInformation(X.CTX, "Test " + l.NOM + ", " + Message(MSG_NON_SELECTIONNABLE));
        }
    }
    if (nom.empty()) {
        // With no line selected, search mode falls back to the MF. Otherwise the configured name
        // is used, and an empty name ends the walk silently.
        nom = recherche ? NOM_MF : Rogne(conf.E_Calypso_Nom);
        if (nom.empty() || X.ArreterTout()) return;
        bool ok = Selectionne(X, CLA_ISO, NomEnDonnees(nom), fci, STATUS);
        if (!ok || STATUS != 0) {
            if (fci != nullptr) X.ISO->Arbre.LibereEnr(fci);
            return;
        }
    }
    // The FCI is the answer already fetched: no second GET RESPONSE.
    NoeudCarte* application = X.Racine;
    // For the MF, the FCI elements and the files hang on the root. Any other name gets its own
    // directory node.
    if (nom == NOM_MF) {
        MontreFci(X, X.Racine, fci);
    } else {
        const std::vector<OCTET> donnees = NomEnDonnees(nom);
        TAdEnr enr = fci != nullptr ? fci : X.NouvelEnr(DFstandard, donnees, {});
        EXPLORATION::Identifie(enr, DFstandard, donnees);
        application = X.Racine->Ajoute(nom, IMAGE_REPERTOIRE, enr);
        MontreFci(X, application, fci);
    }
    X.Pause();
    // The ICC and ID files of the card.
    for (MOT16 f : {MOT16{0x0003}, MOT16{0x0018}}) {
        if (X.ArreterTout()) return;
        const std::vector<OCTET> fid = {static_cast<OCTET>(f >> 8), static_cast<OCTET>(f & 0xFF)};
        TAdEnr rep = nullptr;
        bool ok = Selectionne(X, CLA_ISO, fid, rep, STATUS);
        if (STATUS != 0) return;
        if (!ok) {
            if (rep != nullptr) X.ISO->Arbre.LibereEnr(rep);
            continue;
        }
        FichierAvecEnregistrements(X, application, f == 0x0003 ? "#0003" : "#0018", fid, rep,
                                   STATUS);
        if (STATUS != 0) return;
    }
    // DF 2000 takes the application's place for the files that follow.
    if (X.ArreterTout()) return;
    {
        const std::vector<OCTET> fid = {0x20, 0x00};
        TAdEnr rep = nullptr;
        bool ok = Selectionne(X, CLA_ISO, fid, rep, STATUS);
        if (STATUS != 0) return;
        if (ok) {
            // When DF 2000 answers, it becomes the parent of the EF lines read below. When it is
            // refused, they stay under the application.
            TAdEnr enr = rep != nullptr ? rep : X.NouvelEnr(DFstandard, fid, {});
            EXPLORATION::Identifie(enr, DFstandard, fid);
            NoeudCarte* df = application->Ajoute("#2000 - DF Calypso", IMAGE_REPERTOIRE, enr);
            MontreFci(X, df, rep);
            application = df;
            X.Pause();
        } else if (rep != nullptr) {
            X.ISO->Arbre.LibereEnr(rep);
        }
    }
    if (!fichier) {
        if (!recherche) AjouteInformation(X.CTX, Message(MSG_CALYPSO_ABSENT));
        return;
    }
    // Second pass over the lines. DF 2000 is already shown. DF lines are added under the root
    // without records, and EF lines are read under the current parent. EFs already in the tree are
    // skipped.
    for (const LIGNE_CALYPSO& l : lignes) {
        if (l.GENRE != "DF" && l.GENRE != "EF") continue;
        if (l.GENRE == "DF" && l.NOM == NOM_DF_CALYPSO) continue;
        if (X.ArreterTout()) return;
        const std::vector<OCTET> donnees = NomEnDonnees(l.NOM);
        if (donnees.empty()) continue;
        if (l.GENRE == "EF" && DejaMontre(X.Racine, donnees)) continue;
        TAdEnr rep = nullptr;
        // P1P2 is 0000 here whatever the name length, unlike Selectionne.
        bool ok = CommandeISO(X, CLA_CALYPSO, INS_SELECT, 0x0000, donnees, 0x00, rep, STATUS);
        if (STATUS != 0) return;
        if (!ok) {
            if (rep != nullptr) X.ISO->Arbre.LibereEnr(rep);
            continue;
        }
        if (l.GENRE == "DF") {
            TAdEnr enr = rep != nullptr ? rep : X.NouvelEnr(DFstandard, donnees, {});
            EXPLORATION::Identifie(enr, DFstandard, donnees);
            NoeudCarte* df = X.Racine->Ajoute(Titre(l), IMAGE_REPERTOIRE, enr);
            MontreFci(X, df, rep);
            X.Pause();
        } else {
            FichierAvecEnregistrements(X, application, Titre(l), donnees, rep, STATUS);
            if (STATUS != 0) return;
        }
    }
}
