// SPDX-License-Identifier: GPL-3.0-or-later
#include "language/macro.h"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "host/hote.h"
#include "language/interpreteur.h"
#include "model/catalogue.h"
#include "model/contextes.h"
#include "model/fichiers.h"
#include "model/statuts.h"
#include "model/texte.h"
#include "model/trace.h"

namespace fs = std::filesystem;

namespace {

// The one analyser state. The runner, the analyser, AppelMacro and the front ends all use it, and
// ParamAnalyseur hands out a reference to it. Its non-atomic fields are changed under Verrou().
TParamAnalyseur g_param;

// Hand-over between the macro thread and the others.
std::mutex g_m;
// Three places wait on g_cv: CorpsFilMacro for a resume or an end, Suspend during a step, and
// AttendFinMacro for the runner to come to rest. The flags below it are read and written under
// g_m.
std::condition_variable g_cv;
bool g_reprise = false;   // a resume is pending
bool g_terminer = false;  // Q: the thread must end, and the program with it
bool g_arreter = false;   // shutdown: the thread must end quietly
// Set from the wake-up in CorpsFilMacro, or earlier by AppelMacro on another thread, until the
// outermost ExecuteMacro returns. Together with g_suspendu and g_reprise it makes the "at rest"
// test used by AttendFinMacro and MacroAuRepos.
bool g_enCours = false;   // a macro call is being served
bool g_suspendu = false;  // the runner waits for a step, continue or abort
std::thread g_fil;
// Holds the runner's id while it exists and is reset after join. It is compared with the caller's
// id to tell a MACRO line run by the runner itself from a command issued on another thread.
std::atomic<std::thread::id> g_idFil{};
std::atomic<bool> g_sansOperateur{false};
// Unattended run stopped by a failing line: nobody asked for the abort (macro thread only).
bool g_abandonSurErreur = false;
// Counts failing lines and missing or unreadable files. PrendErreursMacro reads and resets it in a
// single exchange, so an increment cannot fall between the read and the reset.
std::atomic<int> g_erreurs{0};
std::mutex g_mVeilleur;
std::function<void()> g_veilleur;

// Wakes the waiters of g_cv and the front end's watcher; call without g_m held.
void Previens() {
    g_cv.notify_all();
    std::function<void()> v;
    {
        std::lock_guard<std::mutex> g(g_mVeilleur);
        v = g_veilleur;
    }
    if (v) v();
}

// The lock is recursive: AnalyseMacro holds it while it calls itself for nested files, and it
// takes the lock again there.
std::unique_lock<std::recursive_mutex> Verrou() {
    return std::unique_lock<std::recursive_mutex>(VerrouInterpreteur());
}

// Polled between lines: both Q and shutdown end the current run.
bool DoitSArreter() {
    std::lock_guard<std::mutex> g(g_m);
    return g_terminer || g_arreter;
}

// Suspends the macro thread until a command resumes it; false when it must end.
bool Suspend() {
    {
        // g_suspendu is published before the watchers are woken, so AttendFinMacro and
        // MacroAuRepos count a runner waiting here as at rest.
        std::lock_guard<std::mutex> g(g_m);
        g_suspendu = true;
    }
    Previens();
    std::unique_lock<std::mutex> lk(g_m);
    g_cv.wait(lk, [] { return g_reprise || g_terminer || g_arreter; });
    // Taking g_reprise consumes the resume. One resume lets the runner go on to the next line,
    // where step mode suspends it again. The function returns false when Q or shutdown woke it.
    g_reprise = false;
    g_suspendu = false;
    return !(g_terminer || g_arreter);
}

// Counts UTF-16 units rather than UTF-8 bytes, so a non-ASCII character of the prefix counts once
// when the caret line is aligned.
std::size_t LongueurAffichee(const std::string& s) {
    return Utf8VersUtf16(s).size();
}

// The "error at line" prefix: "*-- " 388 " n°" status ", " 389 " " line " : ".
std::string PrefixeErreur(std::int32_t status, std::int32_t ligne) {
    return "*-- " + Message(388) + " n°" + std::to_string(status) + ", " + Message(389) + " " +
           std::to_string(ligne) + " : ";
}

void MontreErreur(std::int32_t status, std::int32_t ligne, const std::string& texte,
                  std::int32_t colonne) {
    const std::string p = PrefixeErreur(status, ligne);
    AfficherTrace(p + texte);
    // The dashes cover the prefix and the colonne - 1 characters before the error, then '^' marks
    // the column. For example, a 30-unit prefix and column 5 give 34 dashes. A count of zero or
    // less gives no dash.
    const long tirets = static_cast<long>(LongueurAffichee(p)) + colonne - 1;
    AfficherTrace(std::string(tirets > 0 ? static_cast<std::size_t>(tirets) : 0, '-') + "^");
}

void EtatMacroHote(const std::string& fichier) {
    const std::int32_t pile = g_param.CptPile;
    // At depth zero the host receives message 301, depth 0 and false in place of the file name.
    if (pile == 0) {
        HoteCourant().EtatMacro(Message(301), 0, false);
    } else {
        HoteCourant().EtatMacro(fichier, pile, true);
    }
}

bool EstFichier(const std::string& f) {
    // The error_code form keeps is_regular_file from throwing; a path it cannot examine counts as
    // no file.
    std::error_code ec;
    return !f.empty() && fs::is_regular_file(f, ec);
}

// Runs tc_Fichier line by line on the runner's thread. Each line goes through ExecuteLigne without
// the interpreter's lock. Its status, jump and pending MACRO call are then handled under the lock.
// A nested call recurses here, so CptPile is the nesting depth.
void ExecuteMacro() {
    std::string fichier;
    {
        // The name is copied under the lock because a MACRO line in this file overwrites
        // tc_Fichier before the nested run.
        auto lk = Verrou();
        g_param.SynErrAnalyseur = 0;
        g_param.MacroATraiter = false;
        ++g_param.CptPile;
        fichier = g_param.tc_Fichier;
    }
    // Past MAX_PILE_MACRO (10) levels the call is refused with ST_TROP_DE_MACROS and the depth is
    // given back, so an eleventh nested call runs no line.
    if (g_param.CptPile > MAX_PILE_MACRO) {
        auto lk = Verrou();
        g_param.SynErrAnalyseur = ST_TROP_DE_MACROS;
        AfficherTrace("*-- " + Message(508));
        --g_param.CptPile;
        g_erreurs++;
        return;
    }
    const std::string nom = NomSansDossier(fichier);
    std::vector<std::string> lignes;
    if (EstFichier(fichier)) {
        // A file that exists but cannot be read leaves lignes empty. The loop then does nothing,
        // but the end message is still shown.
        if (!LitFichierTexte(fichier, lignes)) {
            AfficherTrace("*-- " + Message(70));
            lignes.clear();
            g_erreurs++;
        } else {
            AfficherTrace("*-- " + Message(MSG_DEBUT_MACRO) + " " + nom);
            EtatMacroHote(fichier);
        }
        // i counts from 1, as numero and jump targets do, so line i is lignes[i - 1].
        std::size_t i = 1;
        while (i <= lignes.size() && g_param.Execution != MacroAbort && !DoitSArreter()) {
            std::int32_t status = 0, colonne = 0, saut = -1;
            const auto numero = static_cast<std::int32_t>(i);
            ExecuteLigne(GetCTX(), lignes[i - 1], true, status, colonne, saut, numero);
            std::size_t suivante = i + 1;
            auto lk = Verrou();
            g_param.SynErrAnalyseur = status;
            if (saut > 0) {
                if (saut < numero - 1) {
                    suivante = static_cast<std::size_t>(saut) + 1;
                } else {
                    g_param.SynErrAnalyseur = ST_UNTIL_TROP_PROCHE;
                }
            }
            // Checked again after the line, because an abort or Q may arrive while the line runs
            // without the lock.
            if (g_param.Execution == MacroAbort || DoitSArreter()) break;
            if (g_param.SynErrAnalyseur != 0) {
                if (g_param.SynErrAnalyseur == 425) AfficherTrace("*-- " + Message(425));
                MontreErreur(g_param.SynErrAnalyseur, numero, lignes[i - 1], colonne);
                g_erreurs++;
                // With an operator, an error turns on step mode so the run waits after this line.
                // Unattended, it aborts, and g_abandonSurErreur keeps message 302 out of the end
                // trace.
                g_param.Execution = g_sansOperateur ? MacroAbort : MacroPasAPas;
                if (g_param.Execution == MacroAbort) {
                    g_abandonSurErreur = true;
                    break;
                }
            }
            if (g_param.Execution == MacroPasAPas && !g_sansOperateur) {
                // The lock is released while waiting so that commands typed during the pause can
                // run. After a resume, the error status is cleared and the host's state is shown
                // again.
                lk.unlock();
                if (!Suspend()) break;
                lk.lock();
                g_param.SynErrAnalyseur = 0;
                EtatMacroHote(fichier);
            }
            // On this thread AppelMacro only records the call, so the nested file is run here,
            // after its line and without the lock. The nested ExecuteMacro clears MacroATraiter.
            if (g_param.Execution != MacroAbort && !DoitSArreter() && g_param.MacroATraiter) {
                lk.unlock();
                ExecuteMacro();
                EtatMacroHote(fichier);
            }
            i = suivante;
        }
        if (g_param.Execution == MacroAbort) {
            if (!g_abandonSurErreur) AfficherTrace("*-- " + Message(302));
            AfficherTrace("*-- " + Message(300) + " " + nom);
        } else {
            AfficherTrace("*-- " + Message(MSG_FIN_MACRO) + " " + nom);
        }
    } else {
        AfficherTrace("*-- " + Message(70) + " " + fichier);
        g_erreurs++;
    }
    auto lk = Verrou();
    // At depth zero the outermost run has ended. The block counters, the error list and the
    // abort-on-error flag are reset before the next run.
    if (g_param.CptPile > 0) --g_param.CptPile;
    if (g_param.CptPile == 0) {
        g_param.CptIf = g_param.CptElse = g_param.CptRepeat = g_param.CptUntil = 0;
        g_param.CptErr = 0;
        g_param.FichierErreurSyntaxe.clear();
        // An abort ends the run, not the next one: the mode starts again as after start-up.
        if (g_param.Execution == MacroAbort) g_param.Execution = MacroPasAPas;
        g_abandonSurErreur = false;
    }
    EtatMacroHote(fichier);
}

// The runner's loop. It waits for a resume, runs the pending call if there is one, then marks
// itself idle and wakes the watchers. A resume with nothing pending, such as a step or an abort at
// rest, just goes round again. Only Q, and not shutdown, ends the program through the host once
// the loop is left.
void CorpsFilMacro() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lk(g_m);
            g_cv.wait(lk, [] { return g_reprise || g_terminer || g_arreter; });
            g_reprise = false;
            if (g_terminer || g_arreter) break;
            // g_enCours is set under g_m before the call, so AttendFinMacro cannot see the runner
            // at rest between its wake-up and the start of the file.
            g_enCours = true;
        }
        bool appel;
        {
            auto lk = Verrou();
            appel = g_param.MacroATraiter;
        }
        if (appel) ExecuteMacro();
        {
            std::lock_guard<std::mutex> g(g_m);
            g_enCours = false;
        }
        Previens();
    }
    bool finProgramme;
    {
        std::lock_guard<std::mutex> g(g_m);
        finProgramme = g_terminer;
        g_enCours = false;
    }
    Previens();
    if (finProgramme) HoteCourant().FinProgramme();
}

}  // namespace

TParamAnalyseur& ParamAnalyseur() {
    return g_param;
}

std::string LigneMacro(const std::string& fichier) {
    std::string l = "MACRO '";
    // Each quote in the name is doubled. For example, it's.mac gives MACRO 'it''s.mac'.
    for (char c : fichier) {
        l += c;
        if (c == '\'') l += '\'';
    }
    return l + "'";
}

std::string FichierErreur(const std::string& F) {
    fs::path p(F);
    // For example, dir/a.mac gives dir/a.Err.
    p.replace_extension(".Err");
    // A macro file already named *.Err must not be replaced by (nor deleted as) its own error
    // file: its errors go beside it under a longer name.
    std::error_code ec;
    // The path comparison catches the same spelling; equivalent, used with an error code so it
    // does not throw, also catches the same existing file reached under another spelling. Either
    // way a.Err gives a.Err.Err.
    if (p == fs::path(F) || fs::equivalent(p, fs::path(F), ec)) return F + ".Err";
    return p.string();
}

std::int32_t AppelMacro(const std::string& fichier, bool pasAPas) {
    TParamAnalyseur& p = g_param;
    // A step request switches to step mode before anything else, even when the call is then
    // refused, unless syntax mode is on.
    if (pasAPas && p.Execution != MacroSyntaxe) p.Execution = MacroPasAPas;
    // Only one call can be pending: a second call returns ST_MACRO_EN_ATTENTE and keeps the first
    // file.
    if (p.MacroATraiter) return ST_MACRO_EN_ATTENTE;
    p.tc_Fichier = fichier;
    p.SynErrAnalyseur = 0;
    p.MacroATraiter = true;
    if (p.CptPile == 0) {
        p.FichierErreurSyntaxe.clear();
        p.CptErr = 0;
    }
    // In syntax mode the file is analysed at once on the caller's thread and nothing is queued.
    if (p.Execution == MacroSyntaxe) {
        AnalyseMacro(fichier);
        return 0;
    }
    if (!FilMacroExiste()) {
        p.MacroATraiter = false;
        return ST_MACRO_EN_ATTENTE;
    }
    // A call made by a macro line is served by the runner after that line.
    if (std::this_thread::get_id() != g_idFil) {
        {
            std::lock_guard<std::mutex> g(g_m);
            g_enCours = true;
        }
        ReprendMacro();
    }
    // Read right after the hand-over, before the runner's work on the file can be relied on.
    // Errors of the run reach the trace and PrendErreursMacro.
    return p.SynErrAnalyseur;
}

void ReprendMacro() {
    // The thread cannot resume itself: it is not waiting.
    if (std::this_thread::get_id() == g_idFil) return;
    {
        std::lock_guard<std::mutex> g(g_m);
        g_reprise = true;
    }
    g_cv.notify_all();
}

void TermineMacro() {
    // Without a runner the program ends at once. Otherwise the runner stops after its current line
    // and calls FinProgramme itself.
    if (!FilMacroExiste()) {
        HoteCourant().FinProgramme();
        return;
    }
    {
        std::lock_guard<std::mutex> g(g_m);
        g_terminer = true;
    }
    g_cv.notify_all();
}

// Checks syntax by passing each line to ExecuteLigne with false and context 1. Nested MACRO files
// are analysed as soon as their line is read, under the same recursive lock. Errors are numbered,
// traced and written to the file's error file.
void AnalyseMacro(const std::string& F) {
    TParamAnalyseur& p = g_param;
    auto lk = Verrou();
    p.SynErrAnalyseur = 0;
    p.MacroATraiter = false;
    ++p.CptPile;
    if (p.CptPile > MAX_PILE_MACRO) {
        p.SynErrAnalyseur = ST_TROP_DE_MACROS;
        AfficherTrace("*-- " + Message(508));
        --p.CptPile;
        HoteCourant().EtatMacro(F, p.CptPile, p.CptPile > 0);
        return;
    }
    const std::string nom = NomSansDossier(F);
    if (EstFichier(F)) {
        std::vector<std::string> lignes;
        const bool charge = LitFichierTexte(F, lignes);
        std::string erreurs;  // the error file's lines
        AfficherTrace("*-- " + Message(MSG_DEBUT_MACRO) + " " + nom);
        HoteCourant().EtatMacro(F, p.CptPile, true);
        if (!charge) {
            AfficherTrace("*-- " + Message(70));
            g_erreurs++;
        }
        bool premiere = true;
        // When the file cannot be read, the loop is skipped, but an empty error file is still
        // written.
        for (std::size_t i = 1; charge && i <= lignes.size(); ++i) {
            std::int32_t status = 0, colonne = 0, saut = -1;
            const auto numero = static_cast<std::int32_t>(i);
            ExecuteLigne(1, lignes[i - 1], false, status, colonne, saut, numero);
            p.SynErrAnalyseur = status;
            if (p.SynErrAnalyseur != 0) {
                char chiffres[16];
                std::snprintf(chiffres, sizeof chiffres, "%05d", numero);
                erreurs += std::string(chiffres) + " - " + Message(p.SynErrAnalyseur) + "\n";
                // The file is added to FichierErreurSyntaxe once, at its first error.
                if (premiere) {
                    p.FichierErreurSyntaxe.push_back(F);
                    premiere = false;
                }
                ++p.CptErr;
                AfficherTrace(PrefixeErreur(p.SynErrAnalyseur, numero) + lignes[i - 1]);
                AfficherTrace(Message(p.SynErrAnalyseur));
                p.SynErrAnalyseur = 0;
            }
            if (p.MacroATraiter) {
                p.MacroATraiter = false;
                // The nested file is analysed at once, so its messages appear between the caller's
                // lines.
                AnalyseMacro(p.tc_Fichier);
            }
        }
        // Without an error file the analysis has still been shown in the trace.
        EcrireFichierAtomique(FichierErreur(F), reinterpret_cast<const OCTET*>(erreurs.data()),
                              erreurs.size());
        AfficherTrace("*-- " + Message(MSG_FIN_MACRO) + " " + nom);
    } else {
        AfficherTrace("*-- " + Message(70));
        g_erreurs++;
    }
    --p.CptPile;
    HoteCourant().EtatMacro(F, p.CptPile, p.CptPile > 0);
    if (p.CptPile == 0) {
        HoteCourant().EtatMacro(Message(301), 0, false);
        // CptErr covers every file analysed since AppelMacro reset it at depth zero.
        AfficherTrace("*-- " + std::to_string(p.CptErr) + " " + Message(299));
        p.CptIf = p.CptElse = p.CptRepeat = p.CptUntil = 0;
    }
}

void DemarreFilMacro() {
    // Does nothing while a thread exists. The flags are cleared before creation so that an earlier
    // Q or shutdown cannot end the new thread.
    if (g_fil.joinable()) return;
    {
        std::lock_guard<std::mutex> g(g_m);
        g_reprise = g_terminer = g_arreter = g_enCours = false;
    }
    g_fil = std::thread(CorpsFilMacro);
    g_idFil = g_fil.get_id();
}

void ArreteFilMacro() {
    if (!g_fil.joinable()) return;
    {
        std::lock_guard<std::mutex> g(g_m);
        g_arreter = true;
    }
    // Abort is set as well, so a running macro stops at its next check. After the join, the mode,
    // the pending call and the depth are reset.
    g_param.Execution = MacroAbort;
    g_cv.notify_all();
    g_fil.join();
    g_idFil = std::thread::id();
    g_param.Execution = MacroPasAPas;
    g_param.MacroATraiter = false;
    g_param.CptPile = 0;
}

bool FilMacroExiste() {
    return g_fil.joinable();
}

bool FinFilMacroDemandee() {
    std::lock_guard<std::mutex> g(g_m);
    return g_terminer;
}

void AttendFinFilMacro() {
    // Joins only after Q and never from the runner itself, because a thread cannot join itself.
    if (!g_fil.joinable() || std::this_thread::get_id() == g_idFil.load()) return;
    {
        std::lock_guard<std::mutex> g(g_m);
        if (!g_terminer) return;
    }
    g_fil.join();
    g_idFil = std::thread::id();
}

void DefinitModeSansOperateur(bool actif) {
    g_sansOperateur = actif;
}

int PrendErreursMacro() {
    return g_erreurs.exchange(0);
}

void AttendFinMacro() {
    std::unique_lock<std::mutex> lk(g_m);
    // At rest means no call is in progress, or the call waits in a step, and no resume is left
    // unconsumed.
    g_cv.wait(lk, [] { return (!g_enCours || g_suspendu) && !g_reprise; });
}

bool MacroAuRepos() {
    std::lock_guard<std::mutex> g(g_m);
    return (!g_enCours || g_suspendu) && !g_reprise;
}

bool InterromptMacro() {
    {
        std::lock_guard<std::mutex> g(g_m);
        // Nothing runs: a pending abort would stop the next macro before its first line.
        if (!g_enCours && g_param.CptPile == 0) return false;
        // Abort and a resume are set together, so a runner waiting in Suspend wakes and sees
        // MacroAbort. A runner between lines sees MacroAbort at its next check.
        g_param.Execution = MacroAbort;
        g_reprise = true;
    }
    Previens();
    return true;
}

void DefinitVeilleurMacro(std::function<void()> veilleur) {
    std::lock_guard<std::mutex> g(g_mVeilleur);
    g_veilleur = std::move(veilleur);
}
