// SPDX-License-Identifier: GPL-3.0-or-later
#include "atr/puissance.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "atr/decodage.h"
#include "atr/listepublique.h"
#include "cardaccess/echange.h"
#include "language/lexer.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "model/contextes.h"
#include "model/texte.h"
#include "model/verrou.h"

namespace {

// TYPE names are compared exactly against the identifier the lexer returns.
struct NOM_TYPE {
    std::u16string_view nom;
    TYP_CARTE type;
};

// Names a TYPE line of the card list may give.
constexpr std::array<NOM_TYPE, 11> TYPES_LISTE = {{
    {u"ISO78164", ISO78164},
    {u"SIM", SIM},
    {u"EMV", EMV},
    {u"IAS", IAS},
    {u"CALYPSO", CALYPSO},
    {u"M4", M4},
    {u"B4B0", B4B0},
    {u"M9", M9},
    {u"M64", M64},
    {u"D1", D1},
    {u"CAM", CAM},
}};

// The ATR bytes are compared in order with the pattern's elements. The line matches only if all n
// bytes pass and nothing follows them, so a pattern with extra elements fails the final end check.
bool AtrCorrespond(LECTYPE& L, const CONTEXTE_CARTE& c) {
    const int n = c.OCTET_MST[0];
    for (int i = 1; i <= n; ++i) {
        if (!CompareMotif(L, c.OCTET_MST[i])) return false;
    }
    return LireMot(L, u"");
}

// The description lines that follow a matching ATR line, up to FINATR.
void LitDescription(const std::vector<std::string>& lignes, std::size_t& i, CONTEXTE_CARTE& c,
                    std::int32_t& LINE, std::int32_t& LISTSTATUS) {
    // i is shared with the caller. Reading stops at FINATR, at the first error, or at the end of
    // the file. LINE always names the line being read, so an error can point to it.
    for (; i < lignes.size(); ++i) {
        LINE = static_cast<std::int32_t>(i + 1);
        LECTYPE L;
        InitLexUtf8(L, lignes[i]);
        // Blank lines and lines beginning with "*" are skipped.
        if (LireMot(L, u"") || LireMot(L, u"*")) continue;
        std::u16string mot;
        if (!LireIdent(L, mot)) {
            LISTSTATUS = ST_MOT_INATTENDU;
            return;
        }
        if (mot == u"FINATR") return;
        if (mot == u"TYPE") {
            if (!LireMot(L, u"=")) {
                LISTSTATUS = ST_EGAL_ATTENDU;
                return;
            }
            std::u16string nom;
            const NOM_TYPE* t = nullptr;
            if (LireIdent(L, nom)) {
                for (const NOM_TYPE& e : TYPES_LISTE) {
                    if (e.nom == nom) t = &e;
                }
            }
            if (t == nullptr) {
                LISTSTATUS = ST_TYPE_CARTE_LISTE;
                return;
            }
            // Replaces the ISO78164 default set by ChercheTypeCarte; if there are several TYPE
            // lines, the last one wins.
            c.CARTE = t->type;
        } else if (mot == u"INFO") {
            if (!LireMot(L, u"=")) {
                LISTSTATUS = ST_EGAL_ATTENDU;
                return;
            }
            // Everything after "=", as typed.
            std::u16string texte;
            // The INFO text is kept as typed after "=".
            if (L.T == CARACTERE) texte = L.BUFFER.substr(static_cast<std::size_t>(L.INDEX - 2));
            c.Emetteur.push_back(Utf16VersUtf8(texte));
            // Once more than MAX_LIGNES_INFO lines are kept, one notice is added and the rest of
            // the entry is left unread. LISTSTATUS stays 0 in that case.
            if (c.Emetteur.size() > MAX_LIGNES_INFO) {
                c.Emetteur.push_back(Message(MSG_INFO_TRONQUEES));
                return;
            }
        } else {
            LISTSTATUS = ST_MOT_INATTENDU;
            return;
        }
    }
}

}  // namespace

std::string CheminListeCartes() {
    return DossierUtilisateur() + FICHIER_LISTE_CARTES;
}

// Only the first ATR line that matches counts. It returns true even when its description has an
// error, with LISTSTATUS set. It returns false when there is no file, no match, or an "ATR"
// without "=". Emetteur is cleared first so no lines from an earlier card remain.
bool ChercheTypeCarte(int CTX, std::int32_t& LINE, std::int32_t& LISTSTATUS) {
    LINE = 0;
    LISTSTATUS = 0;
    PCONTEXTE_CARTE c = Contexte(CTX);
    if (c == nullptr) return false;
    c->Emetteur.clear();
    std::vector<std::string> lignes;
    if (!LitFichierTexte(CheminListeCartes(), lignes)) return false;
    for (std::size_t i = 0; i < lignes.size(); ++i) {
        LINE = static_cast<std::int32_t>(i + 1);
        LECTYPE L;
        InitLexUtf8(L, lignes[i]);
        std::u16string mot;
        if (!LireIdent(L, mot) || mot != u"ATR") continue;
        if (!LireMot(L, u"=")) {
            LISTSTATUS = ST_EGAL_ATTENDU;
            return false;
        }
        if (!AtrCorrespond(L, *c)) continue;
        c->CARTE = ISO78164;
        // The description starts on the line after the ATR line.
        ++i;
        LitDescription(lignes, i, *c, LINE, LISTSTATUS);
        return true;
    }
    return false;
}

// Order: reset the context, exchange with the card, copy the answer, look up the type, prepare
// that type's record, then decode.
void MiseSousTension(int CTX, const std::string& FileName, bool Warm, std::int32_t& LINE,
                     std::int32_t& STATUS, std::int32_t& LISTSTATUS) {
    STATUS = 0;
    LINE = 0;
    LISTSTATUS = 0;
    PCONTEXTE_CARTE c = Contexte(CTX);
    if (c == nullptr) {
        STATUS = ST_PAS_DE_REPONSE;
        return;
    }
    if (!RazCarte(CTX)) {
        STATUS = ST_CONTEXTE_OCCUPE;
        return;
    }
    // Only a simulated context takes the file name.
    if (c->SIMUL) c->NOMSIMUL = FileName;
    TPDU T;
    if (!EchangeCarte(CTX, Warm ? OP_RESET_CHAUD : OP_MST, 0, 0, 0, 0, T, 0, STATUS)) return;
    // 256 bytes are copied starting at offset 5 of the exchange data; OCTET_MST[0] is then read as
    // the answer's length.
    std::copy(T.DATA.begin() + 5, T.DATA.begin() + 5 + 256, c->OCTET_MST.begin());
    if (!ChercheTypeCarte(CTX, LINE, LISTSTATUS)) {
        c->CARTE = CAM;
        // A card our list does not know may be named by the public one; its type stays CAM.
        const std::size_t n = std::min<std::size_t>(c->OCTET_MST[0], c->OCTET_MST.size() - 1);
        for (std::string& l : LignesListePublique({c->OCTET_MST.data() + 1, n})) {
            if (c->Emetteur.size() >= MAX_LIGNES_INFO) {
                c->Emetteur.push_back(Message(MSG_INFO_TRONQUEES));
                break;
            }
            c->Emetteur.push_back(std::move(l));
        }
    }
    const TYP_CARTE type = c->CARTE;
    // The card-type context always goes with the type, even for a card without an answer to
    // reset, so that nothing meets a typed card without its record.
    PrepareTypeCarte(CTX, type);
    // In this case the type is prepared but the answer is not decoded.
    if (T.DATA[2] == 2) {
        STATUS = ST_CARTE_SYNCHRONE;
        return;
    }
    std::vector<std::string> lignes;
    // The decoded lines are thrown away; the call is made for what it sets in the context.
    DecodeATR(CTX, lignes);
    c->StatusEnClair.clear();
}

// For a context with an M9 record, it reads 8 bytes and takes the end address big-endian from data
// bytes 2 and 3: bytes 0x12 and 0x34 give 0x1234. If that read fails, ADFINM9 keeps its old value
// and the function still returns true.
bool PrepareTypeCarte(int CTX, TYP_CARTE type) {
    if (!ChangerTypeCarte(CTX, type)) return false;
    PCONTEXTE_CARTE c = Contexte(CTX);
    if (c == nullptr || c->PT_M9() == nullptr) return true;
    TPDU t;
    std::int32_t status = 0;
    if (EchangeCarte(CTX, OP_ISO_OUT, c->CLA, 0xC0, 0x0000, 0, t, 8, status) && status == 0) {
        c->PT_M9()->ADFINM9 = t.DATA[IDX_DONNEES + 2] * 256u + t.DATA[IDX_DONNEES + 3];
    }
    return true;
}

// The context is reset and the status word set to 90 00 whatever the power-down exchange returned
// in STATUS.
void MiseHorsTension(int CTX, std::int32_t& STATUS) {
    if (ContexteOccupe(CTX)) {
        STATUS = ST_CONTEXTE_OCCUPE;
        return;
    }
    TPDU T;
    EchangeCarte(CTX, OP_MHT, 0, 0, 0, 0, T, 0, STATUS);
    RazCarte(CTX);
    PCONTEXTE_CARTE c = Contexte(CTX);
    if (c == nullptr) return;
    c->SIMUL = false;
    c->ME1 = 0x90;
    c->ME2 = 0x00;
}
