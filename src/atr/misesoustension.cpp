// SPDX-License-Identifier: GPL-3.0-or-later
#include "atr/misesoustension.h"

#include <algorithm>

#include "atr/decodage.h"
#include "atr/puissance.h"
#include "host/hote.h"
#include "model/catalogue.h"
#include "model/contextes.h"
#include "model/texte.h"
#include "model/trace.h"
#include "model/verrou.h"

namespace {

// Called only after a power-up the reader accepted. It reports a card-list error if there was one,
// then the card type, then sets the class byte that later commands send, and ends with the answer
// to reset and what was decoded from it.
void RapportMiseSousTension(int CTX, std::int32_t LINE, std::int32_t LISTSTATUS) {
    PCONTEXTE_CARTE c = Contexte(CTX);
    if (c == nullptr) return;
    // A nonzero LISTSTATUS is both the status number and the message number. It names the
    // card-list line that could not be read, but the power-up itself still counts as done.
    if (LISTSTATUS != 0) {
        AfficherTrace("*-- " + Message(MSG_ERREUR) + " " + std::to_string(LISTSTATUS) + ", " +
                      Message(MSG_LIGNE) + " " + std::to_string(LINE) + ": " + Message(LISTSTATUS) +
                      " (" + Message(MSG_FICHIER) + " " + FICHIER_LISTE_CARTES + ")");
    }
    std::string ligne = "*-- " + Message(MSG_CARTE) + " " + std::string(NOMS_CARTES[c->CARTE]);
    if (c->SIMUL) ligne += Message(MSG_CARTE_SIMULEE);
    AfficherTrace(ligne);
    // Class byte by card type: M4, B4B0 and M9 use BC, D1 uses D0, SIM uses A0, and every other
    // type uses 00.
    switch (c->CARTE) {
        case M4:
        case B4B0:
        case M9:
            c->CLA = 0xBC;
            break;
        case D1:
            c->CLA = 0xD0;
            break;
        case SIM:
            c->CLA = 0xA0;
            break;
        default:
            c->CLA = 0x00;
            break;
    }
    // OCTET_MST[0] holds the length of the answer, and its bytes start at index 1. With a length
    // of 4, the trace shows four hex bytes, each followed by a space.
    const int n = c->OCTET_MST[0];
    if (n != 0) {
        std::string atr = "*-- " + Message(MSG_ATR);
        for (int i = 1; i <= n; ++i) atr += Hex2(c->OCTET_MST[i]) + " ";
        AfficherTrace(atr);
        // This is shown only when the answer carried a status word. DecodeSW appends, so the old
        // explanation has to be cleared first.
        if (c->ME1etME2AtrPresent) {
            c->StatusEnClair.clear();
            DecodeSW(CTX, c->ME1ATR, c->ME2ATR, c->StatusEnClair);
            for (const std::string& s : c->StatusEnClair) AfficherTrace("*-- " + s);
        }
        // A card of no known type: what the lists say about it is all the user gets.
        if (c->CARTE == CAM) {
            for (const std::string& s : c->Emetteur) AfficherTrace("*-- " + s);
        }
    }
}

// ASCII upper case, blanks and tabs trimmed.
std::string NomNormalise(std::u16string_view s) {
    // The name becomes UTF-8 before it is upper-cased, so only ASCII letters change and multibyte
    // characters pass through untouched. For example, "  m4 " becomes "M4".
    std::string r = Utf16VersUtf8(s);
    for (char& ch : r) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    const auto blanc = [](char ch) { return ch == ' ' || ch == '\t'; };
    while (!r.empty() && blanc(r.back())) r.pop_back();
    std::size_t d = 0;
    while (d < r.size() && blanc(r[d])) ++d;
    return r.substr(d);
}

}  // namespace

// Syntax: [WARM|CHAUD] [FILE|FICHIER = 'name'], then the end of the line. Syntax errors set STATUS
// before EXEC is checked, so an analysis run reports them as well.
void CommandeMST(int CTX, LECTYPE& L, bool EXEC, std::int32_t& STATUS, std::int32_t& IO) {
    bool chaud = false;
    bool fichier = false;
    std::string nom;
    std::u16string mot;
    if (LireIdent(L, mot)) {
        if (mot == u"WARM" || mot == u"CHAUD") {
            chaud = true;
            // After WARM the next word is read. If there is none, mot is left empty and the FILE
            // test simply fails.
            if (!LireIdent(L, mot)) mot.clear();
        }
        if (mot == u"FILE" || mot == u"FICHIER") {
            if (!LireMot(L, u"=")) {
                STATUS = ST_EGAL_ATTENDU;
                return;
            }
            std::u16string chaine;
            if (!LireChaine(L, u'\'', chaine)) {
                STATUS = ST_NOM_FICHIER_ATTENDU;
                return;
            }
            fichier = true;
            nom = Utf16VersUtf8(chaine);
        }
    }
    // Another word alone is let through as a cold power-up; anything more is refused.
    if (!LireMot(L, u"")) {
        STATUS = ST_MOT_INATTENDU;
        return;
    }
    if (!EXEC) return;  // analysis leaves the context alone

    // A missing context is reported as a reader failure in IO, not as a syntax error.
    PCONTEXTE_CARTE c = Contexte(CTX);
    if (c == nullptr) {
        IO = ST_PAS_DE_REPONSE;
        return;
    }
    if (ContexteOccupe(CTX)) {
        STATUS = ST_CONTEXTE_OCCUPE;
        return;
    }
    // Without FILE the simulation is turned off, but NOMSIMUL keeps whatever name it already had.
    if (fichier) c->NOMSIMUL = nom;
    c->SIMUL = fichier;
    std::int32_t LINE = 0, LISTSTATUS = 0;
    MiseSousTension(CTX, c->NOMSIMUL, chaud, LINE, IO, LISTSTATUS);
    // The report appears only when the reader succeeded. The information bar is updated in every
    // case.
    if (IO == 0) RapportMiseSousTension(CTX, LINE, LISTSTATUS);
    HoteCourant().MajBarreInfos();
}

// Takes no argument. It powers the card down and leaves the context out of simulation.
void CommandeMHT(int CTX, LECTYPE& L, bool EXEC, std::int32_t& STATUS, std::int32_t& IO) {
    if (!LireMot(L, u"")) {
        STATUS = ST_MOT_INATTENDU;
        return;
    }
    if (!EXEC) return;
    if (ContexteOccupe(CTX)) {
        STATUS = ST_CONTEXTE_OCCUPE;
        return;
    }
    MiseHorsTension(CTX, IO);
    if (PCONTEXTE_CARTE c = Contexte(CTX)) c->SIMUL = false;
    HoteCourant().MajBarreInfos();
}

// "CARTE = name" forces a card type. "CARTE" alone traces the current type.
void CommandeCARTE(int CTX, LECTYPE& L, bool EXEC, std::int32_t& STATUS) {
    PCONTEXTE_CARTE c = Contexte(CTX);
    if (LireMot(L, u"=")) {
        std::u16string reste;
        // The name is taken raw from the rest of the line, not as tokens. At the end of the line
        // nothing is taken, so the name is empty and ST_TYPE_CARTE_VIDE follows.
        if (L.T == CARACTERE) reste = L.BUFFER.substr(static_cast<std::size_t>(L.INDEX - 2));
        const std::string nom = NomNormalise(reste);
        if (nom.empty()) {
            STATUS = ST_TYPE_CARTE_VIDE;
            return;
        }
        // NOMS_CARTES is indexed by TYP_CARTE, so the position of the match gives the type.
        auto it = std::find(NOMS_CARTES.begin(), NOMS_CARTES.end(), nom);
        if (it == NOMS_CARTES.end()) {
            STATUS = ST_TYPE_CARTE_INCONNU;
            return;
        }
        // The rest of the line was the name.
        L.INDEX = static_cast<std::int32_t>(L.BUFFER.size()) + 1;
        // Moving INDEX past the end leaves the lexer with nothing more on this line.
        LireCar(L);
        // The name is checked even during analysis; only execution changes the context.
        if (!EXEC || c == nullptr) return;
        const auto type = static_cast<TYP_CARTE>(it - NOMS_CARTES.begin());
        // A context of type XXX can only be forced to XXX. Choosing the same type as the current
        // one does nothing.
        if (c->CARTE == XXX && type != XXX) {
            STATUS = ST_PAS_DE_CARTE;
        } else if (type != c->CARTE) {
            // A failed type change is reported as a busy context.
            if (!PrepareTypeCarte(CTX, type)) {
                STATUS = ST_CONTEXTE_OCCUPE;
            } else {
                // The answer to reset read again as the forced type reads it.
                DecodeATR(CTX, c->ListDec);
                // The old explanation was written for the previous type, so it is dropped.
                c->StatusEnClair.clear();
            }
        }
    } else if (LireMot(L, u"")) {
        if (!EXEC || c == nullptr) return;
        AfficherTrace("*-- Carte = " + std::string(NOMS_CARTES[c->CARTE]));
    } else {
        STATUS = ST_MOT_INATTENDU;
        return;
    }
    HoteCourant().MajBarreInfos();
}
