// SPDX-License-Identifier: GPL-3.0-or-later
#include "language/interpreteur.h"

#include <algorithm>
#include <atomic>

#include "atr/decodage.h"
#include "atr/misesoustension.h"
#include "cardaccess/echange.h"
#include "crypto/blocs.h"
#include "host/hote.h"
#include "language/expression.h"
#include "language/lexer.h"
#include "language/macro.h"
#include "language/variables.h"
#include "memorycards/memoire.h"
#include "model/catalogue.h"
#include "model/contextes.h"
#include "model/fichiertrace.h"
#include "model/statuts.h"
#include "model/texte.h"
#include "model/trace.h"

namespace {

// Shared by ExecuteLigne, ECHO, MANUEL, PASAPAS and the accessors. When true, an executed line is
// shown with AfficherTrace; when false, it is only added to the list with AjouteListeTrace.
std::atomic<bool> g_echo{true};
DECODEUR_DONNEES g_decodeur;  // set at start-up, before any line runs
EXPLORATEUR_CARTE g_explorateur;  // likewise
// One entry per IF depth. CommandeIF writes entries 1 to MAX_SI after raising the depth, so it
// never writes entry 0. actif says whether lines at that depth run; actifSinon is the value ELSE
// switches the depth to.
std::array<ETAT_SI, 21> g_etatSi{};

// Prefixed names: system headers define macros such as ECHO.
enum class Cmd {
    KMst,
    KMht,
    KMap,
    KEcho,
    KCarte,
    KManuel,
    KAbort,
    KCont,
    KPasapas,
    KDese,
    KDesd,
    KAese,
    KAesd,
    KCmd,
    KFill,
    KMacro,
    KQ,
    KIf,
    KEndif,
    KElse,
    KRepeat,
    KUntil,
    KDecode,
    KClear,
    KCcr1,
    KCcr2
};

// Several spellings map to one command, so the table holds more rows than Cmd has values.
struct MotCle {
    const char* mot;
    Cmd cmd;
};

// ExecuteLigne searches this table linearly with an exact comparison. The identifier it compares
// comes from LireIdent, which upper-cases, so "mst" typed by the user still finds MST. The size of
// 37 must stay equal to the one MotsCles and its header declare.
constexpr std::array<MotCle, 37> TABLE = {{
    {"MST", Cmd::KMst},         {"RESET", Cmd::KMst},
    {"MHT", Cmd::KMht},         {"OFF", Cmd::KMht},
    {"MAP", Cmd::KMap},         {"ECHO", Cmd::KEcho},
    {"CARTE", Cmd::KCarte},     {"CARD", Cmd::KCarte},
    {"MANUEL", Cmd::KManuel},   {"MANUAL", Cmd::KManuel},
    {"ABORT", Cmd::KAbort},     {"CONT", Cmd::KCont},
    {"PASAPAS", Cmd::KPasapas}, {"STEP", Cmd::KPasapas},
    {"DESENCRYPT", Cmd::KDese}, {"DESDECRYPT", Cmd::KDesd},
    {"AESENCRYPT", Cmd::KAese}, {"AESDECRYPT", Cmd::KAesd},
    {"CMD", Cmd::KCmd},         {"FILL", Cmd::KFill},
    {"MACRO", Cmd::KMacro},     {"Q", Cmd::KQ},
    {"QUIT", Cmd::KQ},          {"IF", Cmd::KIf},
    {"SI", Cmd::KIf},           {"ENDIF", Cmd::KEndif},
    {"FINSI", Cmd::KEndif},     {"ELSE", Cmd::KElse},
    {"SINON", Cmd::KElse},      {"REPEAT", Cmd::KRepeat},
    {"REPETER", Cmd::KRepeat},  {"UNTIL", Cmd::KUntil},
    {"TANTQUE", Cmd::KUntil},   {"DECODE", Cmd::KDecode},
    {"CLEAR", Cmd::KClear},     {"CCR1", Cmd::KCcr1},
    {"CCR2", Cmd::KCcr2},
}};

// The IF depth runs from 1 to MAX_SI, which is why g_etatSi has MAX_SI + 1 entries.
constexpr int MAX_SI = 20;
constexpr int MAX_REPEAT = 4;

// Everything a handler needs about the line being run.
struct Ligne {
    int ctx;
    // True to run the line, false to analyse it: handlers still read and check the syntax, while
    // most effects wait for this flag.
    bool exec;
    bool saute;  // skipped by an inactive IF branch
    // The macro line number, or -1 for a line from the user interface; REPEAT and UNTIL refuse
    // negative numbers.
    std::int32_t numero;
    // These references point into ExecuteLigne's arguments and locals, so a handler sets the
    // caller's STATUS, I/O status and jump target directly; a Ligne must not outlive that call.
    const std::string& texte;
    LECTYPE& L;
    std::int32_t& status;
    std::int32_t& io;
    // Line number to jump to after this line. ExecuteLigne sets it to -1, and only UNTIL changes
    // it.
    std::int32_t& saut;
    ENV_EVAL env() const { return ENV_EVAL{ctx, exec}; }
};

// LireMot with an empty word skips blanks and reports whether nothing else is left, without
// consuming anything.
bool FinDeLigne(LECTYPE& L) {
    return LireMot(L, u"");
}

// An expression that fails reports the evaluator's number; the command's own number
// stands for a failure the evaluator did not explain.
std::int32_t EchecEvaluation(std::int32_t statusEvaluateur, std::int32_t statusCommande) {
    // Example: if the evaluator stopped with 0 but the expression was refused, the command's own
    // status is reported.
    return statusEvaluateur != 0 ? statusEvaluateur : statusCommande;
}

// Reads an identifier naming a T variable and its subscript.
// Returns false with `status` set to `pasT` when the identifier is missing or not a T variable.
bool LitVariableT(Ligne& l, std::int32_t pasT, int& index, int& a, int& b,
                  std::int32_t statusIndice, const ENV_EVAL& env, bool videAdmis = false) {
    std::u16string nom;
    if (!LireIdent(l.L, nom)) {
        l.status = pasT;
        return false;
    }
    GENRE_VAR genre;
    std::int32_t st = 0;
    // A name that exists but is of another kind fails the same way as an unknown one.
    if (!RecVariable(nom, genre, index, st) || genre != GENRE_VAR::T) {
        l.status = pasT;
        return false;
    }
    // The subscript is read with the caller's environment and videAdmis; a subscript that Indice
    // refuses gives statusIndice rather than pasT.
    if (!Indice(l.L, env, genre, a, b, st, videAdmis)) {
        l.status = statusIndice;
        return false;
    }
    return true;
}

void CommandeMAP(Ligne& l) {
    // The end-of-line check comes before the exec test, so analysis still rejects trailing words.
    if (!FinDeLigne(l.L)) {
        l.status = ST_MOT_INATTENDU;
        return;
    }
    if (!l.exec || l.saute) return;
    PCONTEXTE_CARTE c = Contexte(l.ctx);
    // Without a context the line ends with status 0 and opens no window.
    if (c == nullptr) return;
    FenetreCarte genre;
    if (c->CARTE == M4 || c->CARTE == B4B0) {
        genre = FenetreCarte::CarteM4;
    } else if (c->CARTE == M9) {
        genre = FenetreCarte::CarteM9;
    } else if (EstFamilleISO(c->CARTE)) {
        genre = FenetreCarte::ExplorateurISO;
    } else {
        l.status = ST_MAP_PAS_DE_CARTE;
        return;
    }
    Hote& hote = HoteCourant();
    // The host decides which windows it can show. The ISO case can fall back on the installed
    // explorer, whose status becomes the line's; an empty explorer gives ST_NON_DISPONIBLE.
    if (!hote.OffreFenetre(genre)) {
        // Without an explorer window an ISO card is walked here, its tree going to the trace.
        if (genre == FenetreCarte::ExplorateurISO && g_explorateur) {
            l.status = g_explorateur(l.ctx);
            return;
        }
        l.status = ST_NON_DISPONIBLE;
        return;
    }
    hote.OuvreFenetre(genre, l.ctx);
}

void CommandeECHO(Ligne& l) {
    // ECHO takes ON, OFF, a quoted text or nothing. The words are parsed in analysis too; only
    // their effect waits for exec.
    if (l.saute) return;
    std::u16string mot;
    if (LireIdent(l.L, mot)) {
        // LireIdent upper-cases, so "on" and "off" are accepted as well.
        if (mot != u"ON" && mot != u"OFF") {
            l.status = ST_ON_OFF_TEXTE;
            return;
        }
        if (l.exec) g_echo = (mot == u"ON");
        return;
    }
    if (!FinDeLigne(l.L)) {
        std::u16string texte;
        // Inside the quotes a doubled apostrophe stands for one, and the text keeps the case it
        // was typed in.
        if (!LireChaine(l.L, u'\'', texte)) {
            l.status = ST_ON_OFF_TEXTE;
            return;
        }
        if (l.exec) AfficherTrace(Utf16VersUtf8(texte));
        return;
    }
    // A bare ECHO prints an empty trace line.
    if (l.exec) AfficherTrace("");
}

void CommandeChiffre(Ligne& l, bool aes, bool chiffre) {
    if (l.saute) return;
    // Block size in bytes. The data and the key must each give at least this many bytes, and the
    // result range must hold a whole block.
    const int bloc = aes ? 16 : 8;
    const ENV_EVAL env = l.env();
    if (!LireMot(l.L, u"(")) {
        l.status = ST_PARENTHESE_VIRGULE;
        return;
    }
    std::array<OCTET, 1024> donnees{}, cle{};
    int ld = 0, lc = 0;
    std::int32_t st = 0;
    if (!ExprOctets(l.L, env, donnees.data(), 1024, st, ld)) {
        l.status = EchecEvaluation(st, ST_BLOC_DONNEES_COURT);
        return;
    }
    if (l.exec && ld < bloc) {
        l.status = ST_BLOC_DONNEES_COURT;
        return;
    }
    if (!LireMot(l.L, u",")) {
        l.status = ST_PARENTHESE_VIRGULE;
        return;
    }
    if (!ExprOctets(l.L, env, cle.data(), 1024, st, lc)) {
        l.status = EchecEvaluation(st, ST_CLE_COURTE);
        return;
    }
    if (l.exec && lc < bloc) {
        l.status = ST_CLE_COURTE;
        return;
    }
    if (!LireMot(l.L, u",")) {
        l.status = ST_PARENTHESE_VIRGULE;
        return;
    }
    int index = 0, a = 0, b = 0;
    if (!LitVariableT(l, 29, index, a, b, 222, env)) return;
    if (!LireMot(l.L, u")")) {
        l.status = ST_PARENTHESE_VIRGULE;
        return;
    }
    if (!l.exec) return;
    // Example for DES: T[0..7] gives b - a = 7, enough for 8 bytes. T[1020..1030] is refused
    // because 1020 + 7 passes the last byte, 1023.
    if (b - a < bloc - 1 || a + bloc - 1 > 1023) {
        l.status = ST_RESULTAT_COURT;
        return;
    }
    // The result is written in place into the T variable, starting at subscript a.
    OCTET* cible = Variables().T[index].data() + a;
    if (aes) {
        // The AES key size is the largest of 32, 24 and 16 that the given key reaches: 40 bytes
        // give 32, 30 give 24, 20 give 16.
        int longueurCle = lc >= 32 ? 32 : (lc >= 24 ? 24 : 16);
        AesBloc(cle.data(), longueurCle, donnees.data(), cible, chiffre);
    } else {
        DesBloc(cle.data(), donnees.data(), cible, chiffre);
    }
}

void CommandeCMD(Ligne& l) {
    if (l.saute) return;
    PCONTEXTE_CARTE c = Contexte(l.ctx);
    if (c == nullptr) return;
    // Only an executed line needs an identified card; analysis checks the syntax alone.
    if (l.exec && c->CARTE == XXX) {
        l.status = ST_CARTE_NON_IDENTIFIEE;
        return;
    }
    // Without a T variable the exchange uses OP_ISO_IN; with ", Tvar" it uses OP_ISO_OUT and
    // copies the answer into that variable. A trailing LC adds an expected length after the data.
    OCTET mode = OP_ISO_IN;
    bool lc = false;
    std::array<OCTET, 1024> octets{};
    int n = 0;
    std::int32_t st = 0;
    if (!ExprOctets(l.L, l.env(), octets.data(), 1024, st, n)) {
        l.status = EchecEvaluation(st, ST_COMMANDE_OCTETS_ATTENDUE);
        return;
    }
    int indexT = -1;
    if (LireMot(l.L, u",")) {
        std::u16string nom;
        GENRE_VAR genre;
        int index = 0;
        // Only the variable name is read here, with no subscript: the answer is always copied from
        // the start of the variable.
        if (!LireIdent(l.L, nom) || !RecVariable(nom, genre, index, st) || genre != GENRE_VAR::T) {
            l.status = ST_VARIABLE_T_ATTENDUE;
            return;
        }
        indexT = index;
        mode = OP_ISO_OUT;
    }
    std::u16string mot;
    if (LireIdent(l.L, mot) && mot == u"LC") lc = true;
    if (!FinDeLigne(l.L)) {
        l.status = ST_MOT_INATTENDU;
        return;
    }
    if (!l.exec) return;

    // Bytes the line did not give are sent as zeros (the buffer starts zeroed).
    const OCTET cla = octets[0], ins = octets[1], p1 = octets[2], p2 = octets[3], p3 = octets[4];
    TPDU t;
    int nLc = 0, nLe = -1;
    // P3 is read according to the mode. With OP_ISO_IN it is the count of data bytes; with
    // OP_ISO_OUT and no LC it is the expected answer length. Example with LC and bytes 80 10 00 00
    // 02 11 22 05: nLc = 2, the data are 11 22, and nLe = octets[7] = 05.
    if (mode == OP_ISO_IN) {
        nLc = p3;
    } else if (!lc) {
        nLe = p3;
    } else {
        nLc = p3;
        nLe = octets[5 + p3];
    }
    std::copy_n(octets.begin() + 5, nLc, t.DATA.begin() + IDX_DONNEES);
    // P1 is the high byte of the 16-bit parameter: P1 = 12h and P2 = 34h give 1234h.
    EchangeCarte(l.ctx, mode, cla, ins, static_cast<MOT16>(p1 * 256 + p2), nLc, t, nLe, l.io);
    // The information bar is refreshed even after an I/O error.
    HoteCourant().MajBarreInfos();
    // On an I/O error nothing is copied or decoded; ExecuteLigne reports io and turns the status
    // into ST_ERREUR_ES_LECTEUR.
    if (l.io != 0) return;
    if (indexT >= 0) {
        // The answer length is taken from t.DATA[5] and capped at 1024 - IDX_DONNEES bytes.
        int k = std::min<int>(t.DATA[5], 1024 - IDX_DONNEES);
        std::copy_n(t.DATA.begin() + IDX_DONNEES, k, Variables().T[indexT].begin());
    }
    // ME1 and ME2 are decoded by DecodeSW into fresh text lines, each shown in the trace with the
    // "*-- " prefix.
    c->StatusEnClair.clear();
    DecodeSW(l.ctx, c->ME1, c->ME2, c->StatusEnClair);
    for (const std::string& s : c->StatusEnClair) AfficherTrace("*-- " + s);
}

void CommandeFILL(Ligne& l) {
    if (l.saute) return;
    const ENV_EVAL env = l.env();
    if (!LireMot(l.L, u"(")) {
        l.status = ST_PARENTHESE_VIRGULE;
        return;
    }
    int index = 0, a = 0, b = 0;
    // FILL(Tvar[a..b], value); the true argument lets the subscript be left empty.
    if (!LitVariableT(l, 29, index, a, b, 56, env, true)) return;
    if (!LireMot(l.L, u",")) {
        l.status = ST_PARENTHESE_VIRGULE;
        return;
    }
    std::int32_t valeur = 0, st = 0;
    if (!ExprEntier(l.L, env, valeur, st)) {
        l.status = EchecEvaluation(st, ST_ENTIER_ATTENDU);
        return;
    }
    if (!LireMot(l.L, u")")) {
        l.status = ST_PARENTHESE_VIRGULE;
        return;
    }
    if (!l.exec) return;
    // Only the low byte of the value is stored: 300 fills with 44 and -1 with 255. The loop also
    // stops at index 1023.
    for (int i = a; i <= b && i < 1024; ++i) Variables().T[index][i] = static_cast<OCTET>(valeur);
}

void CommandeMACRO(Ligne& l) {
    if (l.saute) return;
    std::u16string fichier;
    // MACRO 'file', optionally followed by PASAPAS or STEP.
    if (!LireChaine(l.L, u'\'', fichier)) {
        l.status = ST_FICHIER_APOSTROPHES;
        return;
    }
    bool pas = false;
    std::u16string mot;
    if (LireIdent(l.L, mot)) {
        if (mot != u"PASAPAS" && mot != u"STEP") {
            l.status = ST_MOT_INATTENDU;
            return;
        }
        pas = true;
    }
    l.status = AppelMacro(Utf16VersUtf8(fichier), pas);
}

void CommandeIF(Ligne& l) {
    TParamAnalyseur& p = ParamAnalyseur();
    bool actif = false;
    // In a skipped branch the condition is not evaluated and both branches of the nested IF stay
    // inactive. The depth is still raised so that its ELSE and ENDIF pair correctly.
    if (!l.saute) {
        std::int32_t valeur = 0;
        // On a failed evaluation the depth is not raised, so the matching ENDIF later finds one
        // level less.
        if (!ExprEntier(l.L, l.env(), valeur, l.status)) return;
        // Only a value of exactly 1 opens the branch, so 2 counts as false. In analysis actif is
        // false and actifSinon true.
        actif = l.exec && valeur == 1;
    }
    if (p.CptIf >= MAX_SI) {
        l.status = ST_TROP_DE_SI;
        return;
    }
    ++p.CptIf;
    // CptElse follows the depth and ELSE lowers it. At depth 1, a second ELSE therefore finds 0
    // and is refused.
    p.CptElse = p.CptIf;
    g_etatSi[p.CptIf].actif = actif;
    // A skipped IF keeps its ELSE branch inactive too.
    g_etatSi[p.CptIf].actifSinon = l.saute ? false : !actif;
}

void CommandeELSE(Ligne& l) {
    TParamAnalyseur& p = ParamAnalyseur();
    // There is no saute test here: Execute calls ELSE in every branch so that the levels stay
    // counted.
    if (p.CptElse <= 0) {
        l.status = ST_SINON_SANS_SI;
        return;
    }
    --p.CptElse;
    if (p.CptIf > 0) {
        // The current depth takes the value IF prepared, so an ELSE nested in a skipped branch
        // stays inactive.
        g_etatSi[p.CptIf].actif = g_etatSi[p.CptIf].actifSinon;
    } else {
        l.status = ST_EXPRESSION_INCORRECTE;
    }
}

void CommandeENDIF(Ligne& l) {
    TParamAnalyseur& p = ParamAnalyseur();
    // ENDIF also runs in skipped branches so that depths pair up.
    if (p.CptIf <= 0) {
        l.status = ST_SINON_SANS_SI;
        return;
    }
    --p.CptIf;
    // Resetting CptElse to the new depth lets the enclosing IF still take its ELSE.
    p.CptElse = p.CptIf;
}

void CommandeREPEAT(Ligne& l) {
    if (l.saute) return;
    TParamAnalyseur& p = ParamAnalyseur();
    // REPEAT needs a macro line number to jump back to. Up to MAX_REPEAT loops nest, recorded from
    // index 1.
    if (l.numero < 0) {
        l.status = ST_REPEAT_HORS_MACRO;
    } else if (p.CptRepeat >= MAX_REPEAT) {
        l.status = ST_TROP_DE_REPEAT;
    } else {
        ++p.CptRepeat;
        p.LigneRepeat[p.CptRepeat] = l.numero;
    }
}

void CommandeUNTIL(Ligne& l) {
    if (l.saute) return;
    TParamAnalyseur& p = ParamAnalyseur();
    if (l.numero < 0) {
        l.status = ST_REPEAT_HORS_MACRO;
        return;
    }
    if (p.CptRepeat <= 0) {
        l.status = ST_UNTIL_SANS_REPEAT;
        return;
    }
    std::int32_t valeur = 0;
    if (!ExprEntier(l.L, l.env(), valeur, l.status)) return;
    if (l.exec && valeur == 0) {
        // A value of 0 keeps looping: SAUT gets the REPEAT's line number and the level stays
        // pushed. Any other value, or an analysed line, pops the level, so REPEAT and UNTIL
        // balance during analysis.
        l.saut = p.LigneRepeat[p.CptRepeat];
    } else {
        --p.CptRepeat;
    }
}

void CommandeDECODE(Ligne& l) {
    if (l.saute) return;
    std::int32_t longueur = 0;
    // DECODE length, Tvar decodes the first length bytes of the variable.
    if (!ExprEntier(l.L, l.env(), longueur, l.status)) return;
    if (!LireMot(l.L, u",")) return;
    std::u16string nom;
    GENRE_VAR genre;
    int index = 0;
    std::int32_t st = 0;
    if (!LireIdent(l.L, nom) || !RecVariable(nom, genre, index, st) || genre != GENRE_VAR::T) {
        l.status = ST_VARIABLE_T_ATTENDUE;
        return;
    }
    if (!l.exec) return;
    PCONTEXTE_CARTE c = Contexte(l.ctx);
    // Only cards of the ISO family are decoded, and only once a decoder has been installed.
    if (c == nullptr || !EstFamilleISO(c->CARTE)) {
        l.status = ST_DECODAGE_ISO_SEUL;
        return;
    }
    if (!g_decodeur) {
        l.status = ST_NON_DISPONIBLE;
        return;
    }
    const auto& t = Variables().T[static_cast<std::size_t>(index)];
    // The length is clamped to 0..1023: -5 gives 0 and 2000 gives 1023.
    const std::size_t n = static_cast<std::size_t>(std::clamp<std::int32_t>(longueur, 0, 1023));
    // ListDec is emptied first so it holds only this decoding; when the decoder adds no lines, a
    // fixed message is shown instead.
    c->ListDec.clear();
    g_decodeur(l.ctx, t.data(), n, c->ListDec);
    if (c->ListDec.empty()) {
        AfficherTrace("*-- " + Message(405));
        return;
    }
    for (const std::string& s : c->ListDec) AfficherTrace("*-- " + s);
}

void CommandeCLEAR(Ligne& l) {
    // CLEAR reads nothing more from the line, and its status is 0 in analysis too.
    l.status = 0;
    if (!l.exec) return;
    // The trace is written to its file before the host clears it.
    EcritFichierTrace();
    HoteCourant().EffaceTrace();
}

void CommandeCCR(Ligne& l, bool deux) {
    // CCR1 and CCR2 take one subscripted T variable; the check codes are computed on its bytes
    // starting at a.
    std::u16string nom;
    if (!LireIdent(l.L, nom)) {
        l.status = ST_VARIABLE_T_RESULTAT;
        return;
    }
    GENRE_VAR genre;
    int index = 0;
    std::int32_t st = 0;
    if (!RecVariable(nom, genre, index, st)) {
        l.status = ST_VARIABLE_T_RESULTAT;
        return;
    }
    if (genre != GENRE_VAR::T) return;
    // The check codes are written even in analysis, so the subscript is always evaluated.
    int a = 0, b = 0;
    if (!Indice(l.L, ENV_EVAL{l.ctx, true}, genre, a, b, l.status)) return;
    // The range must span at least four bytes: T[0..3] passes, while T[0..2] gives
    // ST_LONGUEURS_OCTETS.
    if (b - a <= 2) {
        l.status = ST_LONGUEURS_OCTETS;
        return;
    }
    OCTET* o = Variables().T[index].data() + a;
    if (deux) {
        CalculeCCR2(o);
    } else {
        CalculeCCR1(o);
    }
}

void Execute(Cmd cmd, Ligne& l) {
    TParamAnalyseur& p = ParamAnalyseur();
    // Commands that act test l.saute here or in their handler. IF, ELSE and ENDIF run in every
    // branch to keep the nesting counts right.
    switch (cmd) {
        case Cmd::KMst:
            if (!l.saute) CommandeMST(l.ctx, l.L, l.exec, l.status, l.io);
            break;
        case Cmd::KMht:
            if (!l.saute) CommandeMHT(l.ctx, l.L, l.exec, l.status, l.io);
            break;
        case Cmd::KCarte:
            if (!l.saute) CommandeCARTE(l.ctx, l.L, l.exec, l.status);
            break;
        case Cmd::KMap:
            if (!l.saute) CommandeMAP(l);
            break;
        case Cmd::KEcho:
            CommandeECHO(l);
            break;
        case Cmd::KManuel:
            if (l.saute || !l.exec) break;
            p.Execution = MacroPasAPas;
            l.status = 0;
            // With echo off, ExecuteLigne only listed this line, so it is shown now before echo is
            // turned back on for step mode.
            if (!g_echo) AfficherTrace(l.texte);
            g_echo = true;
            break;
        case Cmd::KAbort:
            if (l.saute) break;
            if (!l.exec) {
                l.status = 0;
                break;
            }
            // The nesting counters are reset even when nothing is running, so a later macro starts
            // from depth 0.
            p.CptIf = p.CptElse = p.CptRepeat = p.CptUntil = 0;
            // With no macro running there is nothing to abort: a pending abort would stop
            // the next macro before its first line.
            if (p.CptPile == 0 && !p.MacroATraiter) {
                l.status = 0;
                break;
            }
            p.Execution = MacroAbort;
            ReprendMacro();
            // The line's status becomes p.SynErrAnalyseur as it stands after ReprendMacro returns.
            l.status = p.SynErrAnalyseur;
            break;
        case Cmd::KCont:
            if (!l.exec) break;
            // CONT resumes at full speed and PASAPAS resumes step by step with echo on; both go
            // through ReprendMacro.
            p.Execution = MacroExec;
            ReprendMacro();
            l.status = p.SynErrAnalyseur;
            break;
        case Cmd::KPasapas:
            if (!l.exec) break;
            g_echo = true;
            p.Execution = MacroPasAPas;
            ReprendMacro();
            l.status = p.SynErrAnalyseur;
            break;
        case Cmd::KDese:
            CommandeChiffre(l, false, true);
            break;
        case Cmd::KDesd:
            CommandeChiffre(l, false, false);
            break;
        case Cmd::KAese:
            CommandeChiffre(l, true, true);
            break;
        case Cmd::KAesd:
            CommandeChiffre(l, true, false);
            break;
        case Cmd::KCmd:
            CommandeCMD(l);
            break;
        case Cmd::KFill:
            CommandeFILL(l);
            break;
        case Cmd::KMacro:
            CommandeMACRO(l);
            break;
        case Cmd::KQ:
            l.status = 0;
            if (!l.exec) break;
            // Q marks the run as aborted and ends the macro through TermineMacro; its status is 0
            // even in analysis.
            p.Execution = MacroAbort;
            TermineMacro();
            break;
        case Cmd::KIf:
            CommandeIF(l);
            break;
        case Cmd::KEndif:
            CommandeENDIF(l);
            break;
        case Cmd::KElse:
            CommandeELSE(l);
            break;
        case Cmd::KRepeat:
            CommandeREPEAT(l);
            break;
        case Cmd::KUntil:
            CommandeUNTIL(l);
            break;
        case Cmd::KDecode:
            CommandeDECODE(l);
            break;
        case Cmd::KClear:
            CommandeCLEAR(l);
            break;
        case Cmd::KCcr1:
            CommandeCCR(l, false);
            break;
        case Cmd::KCcr2:
            CommandeCCR(l, true);
            break;
    }
}

}  // namespace

bool EchoActif() {
    return g_echo;
}
void DefinitEchoActif(bool actif) {
    g_echo = actif;
}
// Returns the shared array itself, so callers see and change the same IF states that ExecuteLigne
// uses.
std::array<ETAT_SI, 21>& EtatSi() {
    return g_etatSi;
}

const std::array<const char*, 37>& MotsCles() {
    // Built once, on first call, with thread-safe static initialisation. Aliases appear too, in
    // TABLE order.
    static const std::array<const char*, 37> mots = [] {
        std::array<const char*, 37> r{};
        for (std::size_t i = 0; i < TABLE.size(); ++i) r[i] = TABLE[i].mot;
        return r;
    }();
    return mots;
}

namespace {

// The outermost command line of a thread sends its trace on when it ends, however it ends.
struct GardeFinLigneTrace {
    // Counts nested ExecuteLigne calls per thread. The recursive interpreter lock lets one line
    // lead to further lines on the same thread. Only the outermost destructor, whether reached by
    // return or by exception, calls FinLigneTrace.
    static inline thread_local int profondeur = 0;
    GardeFinLigneTrace() { ++profondeur; }
    ~GardeFinLigneTrace() {
        if (--profondeur == 0) FinLigneTrace();
    }
};

}  // namespace

void ExecuteLigne(int CTX, const std::string& LIGNE, bool EXEC, std::int32_t& STATUS,
                  std::int32_t& COLONNE, std::int32_t& SAUT, std::int32_t NUMLIGNE) {
    // The lock is held for the whole line; it is recursive so that nested lines on the same thread
    // do not block.
    std::lock_guard<std::recursive_mutex> garde(VerrouInterpreteur());
    GardeFinLigneTrace finLigneTrace;
    // The outputs are reset first, so a line that returns early still reports status 0, column 0
    // and no jump.
    STATUS = 0;
    COLONNE = 0;
    SAUT = -1;
    std::int32_t io = 0;
    // Only executed lines reach the trace; with echo off they are kept in the list instead.
    if (EXEC) {
        if (g_echo) {
            AfficherTrace(LIGNE);
        } else {
            AjouteListeTrace(LIGNE);
        }
    }
    LECTYPE L;
    InitLexUtf8(L, LIGNE);
    const TParamAnalyseur& p = ParamAnalyseur();
    // A line is skipped only when it runs inside an inactive IF depth. The bound check keeps the
    // index within g_etatSi. In analysis nothing is skipped, so every line is checked.
    const bool saute = EXEC && p.CptIf > 0 && p.CptIf <= MAX_SI && !g_etatSi[p.CptIf].actif;
    std::u16string ident;
    if (L.T == FINLIGNE) {
        // empty line
    } else if (LireMot(L, u"*")) {
        // comment
    } else if (!LireIdent(L, ident)) {
        STATUS = ST_MOT_INATTENDU;
        // The refused line is shown in the trace so the user sees which one failed.
        AfficherTrace(LIGNE);
    } else {
        const std::string mot = Utf16VersUtf8(ident);
        // The match is exact; ident is already upper case from the lexer.
        auto it = std::find_if(TABLE.begin(), TABLE.end(),
                               [&mot](const MotCle& m) { return mot == m.mot; });
        if (it != TABLE.end()) {
            Ligne l{CTX, EXEC, saute, NUMLIGNE, LIGNE, L, STATUS, io, SAUT};
            Execute(it->cmd, l);
        } else {
            GENRE_VAR genre;
            int index = 0;
            std::int32_t st = 0;
            // A line starting with a known variable name is an assignment, handed to LigneVariable
            // unless skipped; any other word is an unknown keyword.
            if (RecVariable(ident, genre, index, st)) {
                if (!saute) LigneVariable(L, ENV_EVAL{CTX, EXEC}, ident, genre, index, STATUS);
            } else {
                AfficherTrace(LIGNE);
                STATUS = ST_MOT_CLE_INCONNU;
            }
        }
    }
    if (EXEC) {
        if (STATUS != 0) {
            // Messages are shown only when running, and a command status hides an I/O status in
            // the trace.
            AfficherTrace("*-- " + Message(STATUS));
        } else if (io != 0) {
            AfficherTrace("*-- I/O= " + Message(io));
        }
    }
    // An I/O error wins over the command status, and COLONNE then stays 0. Otherwise COLONNE is
    // INDEX - 1, the 1-based column of the current character: for "MAP X" the end check stops on
    // X, so COLONNE is 5.
    if (io != 0) {
        STATUS = ST_ERREUR_ES_LECTEUR;
    } else {
        COLONNE = L.INDEX - 1;
    }
}
// Replaces any previous explorer; with an empty one, MAP on an ISO card reports ST_NON_DISPONIBLE.
void DefinitExplorateur(EXPLORATEUR_CARTE explorateur) { g_explorateur = std::move(explorateur); }

// Replaces any previous decoder; with an empty one, DECODE reports ST_NON_DISPONIBLE.
void DefinitDecodeur(DECODEUR_DONNEES decodeur) {
    g_decodeur = std::move(decodeur);
}
