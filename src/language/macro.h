// SPDX-License-Identifier: GPL-3.0-or-later
// Macro files: the runner on its own thread, the analyser, and the state they share with
// the interpreter and the front ends.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum TExecution : int { MacroPasAPas = 0, MacroExec = 1, MacroAbort = 2, MacroSyntaxe = 3 };

// Fields other than the atomic ones are touched only under the interpreter's lock.
struct TParamAnalyseur {
    std::string tc_Fichier;
    std::atomic<int> Execution{MacroPasAPas};
    std::int32_t SynErrAnalyseur = 0;
    bool MacroATraiter = false;
    std::atomic<std::int32_t> CptPile{0};
    std::int32_t CptIf = 0;
    std::int32_t CptElse = 0;
    std::int32_t CptRepeat = 0;
    std::int32_t CptUntil = 0;
    std::int32_t CptErr = 0;
    std::array<std::int32_t, 5> LigneRepeat{};
    std::vector<std::string> FichierErreurSyntaxe;
};

TParamAnalyseur& ParamAnalyseur();

inline constexpr int MAX_PILE_MACRO = 10;

// The MACRO command once its arguments are read. Returns the command's status.
std::int32_t AppelMacro(const std::string& fichier, bool pasAPas);
// Wakes the macro thread after the mode was set (step, continue, abort, a new call).
void ReprendMacro();
// Q / QUIT: the macro thread ends, and with it the program.
void TermineMacro();

// Syntax analysis of a file and of the macros it calls, on the caller's thread.
void AnalyseMacro(const std::string& F);
// Error file of a macro file: its extension replaced by ".Err" (".Err" appended when that
// would name the macro file itself).
std::string FichierErreur(const std::string& F);
// The command line that runs a macro file: MACRO and the name quoted, its quotes doubled.
std::string LigneMacro(const std::string& fichier);

// The macro thread: created waiting at start-up, ended at shutdown.
void DemarreFilMacro();
void ArreteFilMacro();
bool FilMacroExiste();
// True once Q asked the thread to end; AttendFinFilMacro waits for it (call it outside any
// command line).
bool FinFilMacroDemandee();
void AttendFinFilMacro();

// Unattended runs (no one to press "Pas à Pas"): an error aborts the macro instead of
// switching to step mode, and step mode does not wait.
void DefinitModeSansOperateur(bool actif);
// Lines that failed (and macro files missing) since the last call of this function.
int PrendErreursMacro();
// Waits until no macro line runs: the outermost macro has ended or waits for a step.
void AttendFinMacro();
// The same condition, asked without waiting.
bool MacroAuRepos();
// Stops a running or waiting macro as ABORT does, without the interpreter's lock (a signal
// or a front end's stop button); false when no macro runs.
bool InterromptMacro();
// Called (from the thread that changed it) whenever the macro runner comes to rest or leaves
// it, so that a front end waiting on other things can look again. Empty: nobody to tell.
void DefinitVeilleurMacro(std::function<void()> veilleur);
