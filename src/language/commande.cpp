// SPDX-License-Identifier: GPL-3.0-or-later
#include "language/commande.h"

#include <deque>
#include <mutex>

#include "language/interpreteur.h"
#include "language/macro.h"
#include "model/contextes.h"
#include "model/trace.h"

namespace {

// Guards only g_historique. It is separate from the interpreter's recursive lock, so Historique
// never waits for a running line.
std::mutex g_verrou;  // the history
// The front holds the most recent line. AjouterCommande trims the back so the deque keeps at most
// MAX_HISTORIQUE lines.
std::deque<std::string> g_historique;

std::int32_t Execute(const std::string& texte) {
    std::int32_t status = 0, colonne = 0, saut = -1;
    // The line and what it leaves in the analyser state, as one step for the macro thread.
    std::lock_guard<std::recursive_mutex> verrou(VerrouInterpreteur());
    // Whatever saut holds after this call is stored in LigneRepeat[0], whatever the status.
    ExecuteLigne(GetCTX(), texte, true, status, colonne, saut, -1);
    TParamAnalyseur& p = ParamAnalyseur();
    p.LigneRepeat[0] = saut;
    // A macro left in syntax mode after the line is switched to step-by-step mode under the same
    // lock.
    if (p.Execution == MacroSyntaxe) p.Execution = MacroPasAPas;
    return status;
}

}  // namespace

std::int32_t ExecuteCommandeSaisie(const std::string& texte) {
    // An empty line runs nothing, returns 0 and adds nothing to the trace or the history.
    if (texte.empty()) return 0;
    std::int32_t status = Execute(texte);
    if (status == 0) AjouterCommande(texte);
    return status;
}

std::int32_t ExecuteCommandeConstruite(const std::string& texte) {
    std::int32_t status = Execute(texte);
    AjouterCommande(texte);
    return status;
}

void AjouterCommande(const std::string& texte) {
    // The trace list is fed before g_verrou is taken, so it is never called under the history
    // lock.
    AjouteListeTrace(texte);
    std::lock_guard<std::mutex> garde(g_verrou);
    g_historique.push_front(texte);
    // With MAX_HISTORIQUE at 19, the twentieth push drops the oldest line from the back.
    if (g_historique.size() > MAX_HISTORIQUE) g_historique.pop_back();
}

std::vector<std::string> Historique() {
    std::lock_guard<std::mutex> garde(g_verrou);
    // Returns a copy taken under the lock, so the caller can go through it without holding
    // g_verrou.
    return {g_historique.begin(), g_historique.end()};
}
