// SPDX-License-Identifier: GPL-3.0-or-later
#include "exploration/mapping.h"

#include <algorithm>
#include <ctime>
#include <mutex>

#include "exploration/rendu.h"
#include "exploration/tlv.h"
#include "language/lexer.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "model/contextes.h"
#include "model/fichiers.h"
#include "model/texte.h"
#include "model/verrou.h"

namespace {

// A view over the node's record storage, empty when there is no record. It is valid only while
// that record lives.
Octets OctetsNoeud(const NoeudCarte& n) {
    if (n.Enr == nullptr) return {};
    return Octets(n.Enr->Enr.data(), n.Enr->Enr.size());
}

// The log format element (9F4F) among the children of a log file node, empty when none.
Octets FormatJournal(const NoeudCarte* fichier) {
    if (fichier == nullptr) return {};
    for (const auto& e : fichier->Enfants) {
        ELEMENT_TLV t;
        std::size_t off = 0;
        // Only the first TLV of each child record is read. The whole record of the first match is
        // returned, with its tag and length.
        if (LitTLV(OctetsNoeud(*e), off, t) && t.TAG == 0x9F4F) return OctetsNoeud(*e);
    }
    return {};
}

// Four spaces for each level of depth.
std::string Indentation(int niveau) {
    return std::string(static_cast<std::size_t>(niveau) * 4, ' ');
}

// Every line but the last is an opening line, the children are nested one level deeper, and the
// last line closes the node. A node with a single line writes it before its children and writes
// nothing after them. With three lines, two come before the children and one after.
void EcritXML(const OPTIONS_DECODAGE& O, const NoeudCarte& n, int niveau,
              std::vector<std::string>& sortie) {
    LignesDecodage l;
    RendDonneesEnClair(O, n, l);
    const std::string ind = Indentation(niveau);
    const std::size_t ouvrantes = l.size() >= 2 ? l.size() - 1 : l.size();
    for (std::size_t i = 0; i < ouvrantes; ++i) sortie.push_back(ind + l[i]);
    for (const auto& e : n.Enfants) EcritXML(O, *e, niveau + 1, sortie);
    if (l.size() >= 2) sortie.push_back(ind + l.back());
}

// A node with no lines gets no header and no blank line, but its children are still walked.
void EcritTexte(const OPTIONS_DECODAGE& O, const NoeudCarte& n, int niveau,
                std::vector<std::string>& sortie) {
    LignesDecodage l;
    RendDonneesEnClair(O, n, l);
    if (!l.empty()) {
        const std::string ind = Indentation(niveau);
        sortie.push_back(ind + "*** " + n.Texte + " ***");
        for (const std::string& x : l) sortie.push_back(ind + x);
        sortie.push_back("");
    }
    for (const auto& e : n.Enfants) EcritTexte(O, *e, niveau + 1, sortie);
}

// In tag mode only the record's first TLV is compared, so a tag nested inside a template matches
// at its own node. In byte mode the pattern may appear anywhere in the record. An empty pattern
// never matches.
bool Correspond(const NoeudCarte& n, const TMapRechOpt& opt) {
    const Octets o = OctetsNoeud(n);
    if (opt.RechTag) {
        ELEMENT_TLV e;
        std::size_t off = 0;
        return LitTLV(o, off, e) && e.TAG == opt.RechWord;
    }
    if (opt.RechTab.empty() || o.size() < opt.RechTab.size()) return false;
    return std::search(o.begin(), o.end(), opt.RechTab.begin(), opt.RechTab.end()) != o.end();
}

}  // namespace

// Log records are rendered with the log format found under their parent, and the log file node
// with its own format and its record children. In MODE 2 both cases fall through to RenduNoeud.
void RendDonneesEnClair(const OPTIONS_DECODAGE& O, const NoeudCarte& N, LignesDecodage& L) {
    if (N.Enr == nullptr) return;
    const TstructEnr& enr = *N.Enr;
    const bool enfants = !N.Enfants.empty();
    if (O.MODE != 2 && enr.TypeEnr == EMVLogRecord) {
        RenduEnrLog(O, L, FormatJournal(N.Parent), enr);
    } else if (O.MODE != 2 && enr.TypeEnr == EMVLogEF) {
        std::vector<const TstructEnr*> enregistrements;
        for (const auto& e : N.Enfants)
            if (e->Enr != nullptr && e->Enr->TypeEnr == EMVLogRecord)
                enregistrements.push_back(e->Enr);
        RenduFichierLog(O, L, FormatJournal(&N), enr, enregistrements);
    } else {
        RenduNoeud(O, L, enfants, enr);
    }
}

std::vector<std::string> LignesMapping(const OPTIONS_DECODAGE& O, const NoeudCarte& RACINE,
                                       const std::string& DATE) {
    std::vector<std::string> s;
    const std::string version = "QUIBO, version " + std::string(VERSION_QUIBO);
    const std::string date = O.M(MSG_MAPPING_DATE) + DATE;
    if (O.MODE == 2) {
        s.push_back("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
        // "--" may not appear inside a comment.
        std::string commentaire = date;
        // Searching resumes at p, and "- -" contains no "--", so the loop ends. For example,
        // "a---b" becomes "a- --b" and then "a- - -b".
        for (std::size_t p = commentaire.find("--"); p != std::string::npos;
             p = commentaire.find("--", p))
            commentaire.replace(p, 2, "- -");
        s.push_back("<!--");
        s.push_back(commentaire);
        s.push_back(version);
        s.push_back("-->");
        s.push_back("<Card>");
        // Indentation starts at the root's own Niveau(), not at zero.
        EcritXML(O, RACINE, RACINE.Niveau(), s);
        s.push_back("</Card>");
    } else {
        s.push_back("* " + date);
        s.push_back("* " + version);
        s.push_back("*");
        EcritTexte(O, RACINE, RACINE.Niveau(), s);
    }
    return s;
}

std::int32_t EcritMapping(const std::string& CHEMIN, const std::vector<std::string>& LIGNES) {
    std::string texte;
    for (const std::string& l : LIGNES) texte += l + "\r\n";
    return EcrireFichierAtomique(CHEMIN, reinterpret_cast<const OCTET*>(texte.data()), texte.size())
               ? 0
               : MSG_MAPPING_NON_ECRIT;
}

// Uses localtime_r rather than localtime, so no shared static result is used. The formatted text
// has 21 characters, which fits in 32 bytes.
std::string DateMapping() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char b[32];
    std::strftime(b, sizeof b, "%d/%m/%Y - %H:%M:%S", &tm);
    return b;
}

// An unknown context gives card type ISO78164, and a mode outside 0 to 2 becomes 0. Only a pointer
// to SOURCES is kept, which is why it must outlive the options.
OPTIONS_DECODAGE OptionsContexte(int CTX, int MODE, const SOURCES_DECODAGE& SOURCES) {
    OPTIONS_DECODAGE o;
    PCONTEXTE_CARTE c = Contexte(CTX);
    o.CARTE = c != nullptr ? c->CARTE : ISO78164;
    o.ENTETE = Configuration().CB_tag;
    o.MODE = MODE >= 0 && MODE <= 2 ? MODE : 0;
    o.SOURCES = &SOURCES;
    return o;
}

// Holds the recursive interpreter lock for the whole walk and the write.
std::int32_t SauveMappingContexte(int CTX, const std::string& CHEMIN) {
    std::lock_guard<std::recursive_mutex> verrou(VerrouInterpreteur());
    PCONTEXTE_CARTE c = Contexte(CTX);
    if (c == nullptr || c->PT_ISO() == nullptr) return MSG_MAPPING_VIDE;
    const NoeudCarte& racine = c->PT_ISO()->Explo.CNodeMF;
    // A root with neither a record nor children counts as nothing to save.
    if (racine.Enr == nullptr && racine.Enfants.empty()) return MSG_MAPPING_VIDE;
    GardeContexte marque(CTX);
    const CONFIGURATION& conf = Configuration();
    // The extension check ignores case, so "Carte.XML" gives XML. Otherwise AFFICHAGE 1 gives mode
    // 1, and any other value, 2 included, gives mode 0.
    const bool xml = CHEMIN.size() >= 4 && [&] {
        std::string ext = CHEMIN.substr(CHEMIN.size() - 4);
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        return ext == ".xml";
    }();
    const int mode = xml ? 2 : (conf.AFFICHAGE == 1 ? 1 : 0);
    // sources is declared before o and outlives it, as OptionsContexte requires.
    const SOURCES_DECODAGE sources = SourcesProgramme(c->F_MSGCarte, conf.E_Metro_Nom);
    const OPTIONS_DECODAGE o = OptionsContexte(CTX, mode, sources);
    return EcritMapping(CHEMIN, LignesMapping(o, racine, DateMapping()));
}

std::int32_t FinalisationRecherche(TMapRechOpt& OPT, bool TAG, const std::string& TEXTE,
                                   TTypeRech ETAT) {
    OPT.RechTag = TAG;
    OPT.RechTxt = TEXTE;
    OPT.RechEtat = ETAT;
    // The tag flag, text and state are stored even for empty text. In that case RechWord and
    // RechTab keep their previous values.
    if (TEXTE.empty()) return 0;
    LECTYPE L;
    InitLexUtf8(L, TEXTE);
    SauteBlancs(L);
    bool ok = false;
    if (TAG) {
        MOT16 v = 0;
        ok = LireMot16(L, v);
        if (ok) OPT.RechWord = v;
    } else if (L.CH == u'\'') {
        std::u16string s;
        // Each character is kept only as its low byte, and at most 1022 characters are accepted.
        ok = LireChaine(L, u'\'', s) && !s.empty() && s.size() <= 1022;
        if (ok) {
            OPT.RechTab.clear();
            for (char16_t c : s) OPT.RechTab.push_back(static_cast<OCTET>(c & 0xFF));
        }
    } else {
        // One or more runs of bytes: "#5002 #41".
        std::vector<OCTET> buf(1025, 0);
        // Each run must add at least one byte. The running total is passed to LireOctets with the
        // shared buffer.
        int total = 0;
        ok = true;
        while (ok && L.T != FINLIGNE) {
            int n = 0;
            ok = LireOctets(L, total, n, buf.data()) && n > 0;
            total += n;
            SauteBlancs(L);
        }
        ok = ok && total > 0;
        // The pattern is read from buf[1] on and capped at 1024 bytes.
        if (ok) OPT.RechTab.assign(buf.begin() + 1, buf.begin() + 1 + std::min(total, 1024));
    }
    // Any text left after a valid value makes the whole search unreadable.
    if (ok) {
        SauteBlancs(L);
        ok = L.T == FINLIGNE;
    }
    if (!ok) {
        OPT.RechEtat = rechannul;
        return MSG_RECHERCHE_ILLISIBLE;
    }
    return 0;
}

// Searches only in the rechrech and rechsuiv states. For rechsuiv the walk starts after the
// selection, so repeating it finds the next match. The walk follows NoeudSuivant order and stops
// at the end without wrapping.
NoeudCarte* Recherche(NoeudCarte& RACINE, NoeudCarte* SELECTION, const TMapRechOpt& OPT) {
    if (OPT.RechEtat != rechrech && OPT.RechEtat != rechsuiv) return nullptr;
    NoeudCarte* n = SELECTION != nullptr ? SELECTION : &RACINE;
    if (OPT.RechEtat == rechsuiv) n = n->NoeudSuivant();
    for (; n != nullptr; n = n->NoeudSuivant()) {
        if (Correspond(*n, OPT)) return n;
    }
    return nullptr;
}
