// SPDX-License-Identifier: GPL-3.0-or-later
#include "support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "demarrage/demarrage.h"
#include "language/interpreteur.h"
#include "language/macro.h"
#include "language/variables.h"
#include "model/configuration.h"
#include "model/contextes.h"
#include "model/fichiertrace.h"
#include "model/trace.h"

namespace {
// The run's temporary folder with its trailing "/", set by LLVMFuzzerInitialize; it stays empty
// until then, and EcritFichierFuzz joins names directly onto it.
std::string g_dossier;

// Registered with atexit: the system is stopped before its folder is deleted, and the error_code
// overload keeps a failed removal from throwing at exit.
void Nettoie() {
    ArreteSysteme();
    std::error_code ec;
    if (!g_dossier.empty()) std::filesystem::remove_all(g_dossier, ec);
}
}  // namespace

const std::string& DossierFuzz() {
    return g_dossier;
}

std::string EcritFichierFuzz(const std::string& nom, const std::uint8_t* data, std::size_t size) {
    // The path is a plain concatenation, so nom must be a bare file name; trunc replaces any
    // earlier input that had the same name.
    std::string chemin = g_dossier + nom;
    std::ofstream f(chemin, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return chemin;
}

void ReinitialiseSysteme(bool sansOperateur) {
    AttendFinMacro();
    DefinitModeSansOperateur(sansOperateur);
    PrendErreursMacro();
    // The working folder becomes the temporary folder, so files that commands create land there
    // and are removed by Nettoie.
    ConfigurationModifiable()->REPERTOIRE = g_dossier;
    std::error_code ec;
    std::filesystem::remove(CheminFichierTrace(), ec);
    VideListeTrace();
    InitVariables();
    DefinitEchoActif(true);
    TParamAnalyseur& p = ParamAnalyseur();
    p.CptIf = p.CptElse = p.CptRepeat = p.CptUntil = p.CptErr = 0;
    p.SynErrAnalyseur = 0;
    p.MacroATraiter = false;
    p.Execution = MacroPasAPas;
    p.LigneRepeat.fill(0);
    p.FichierErreurSyntaxe.clear();
    EtatSi().fill(ETAT_SI{});
    // Contexts are numbered from 1 to NB_CONTEXTES; each one is reset, loses its simulation file
    // and gets status word 90 00 back.
    for (int ctx = 1; ctx <= NB_CONTEXTES; ++ctx) {
        RazCarte(ctx);
        if (PCONTEXTE_CARTE c = Contexte(ctx)) {
            c->SIMUL = false;
            c->NOMSIMUL.clear();
            c->ME1 = 0x90;
            c->ME2 = 0x00;
            c->ADRLEC = 0x43;
        }
    }
    SetCTX(1);
}

std::int32_t CommandeFuzz(int ctx, const std::string& ligne) {
    std::int32_t status = 0, colonne = 0, saut = -1;
    ExecuteLigne(ctx, ligne, true, status, colonne, saut, -1);
    return status;
}

void VerifieEchec(std::int32_t status, const TPDU& t) {
    // A nonzero status with any answer left behind, either a data length or byte 5 of DATA, stops
    // the run with a trap.
    if (status != 0 && (t.LDATA != 0 || t.DATA[5] != 0)) __builtin_trap();
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* prog = std::getenv("QUIBO_PROGDIR");
    // The environment variable overrides the build's program folder; an empty value counts as
    // unset.
    DefinitDossierProgramme(prog != nullptr && *prog != '\0' ? prog : QUIBO_PROGDIR);
    // mkdtemp replaces the X's in place, so the template must be a writable array and not a string
    // literal.
    char modele[] = "/tmp/quibo-fuzz-XXXXXX";
    if (mkdtemp(modele) == nullptr) std::abort();
    g_dossier = std::string(modele) + "/";
    DefinitDossierUtilisateur(g_dossier);
    OPTIONS_DEMARRAGE options;
    options.langue = "FR";
    options.verifieAide = false;
    if (!DemarreSysteme(options)) std::abort();
    std::atexit(Nettoie);
    return 0;
}
