// SPDX-License-Identifier: GPL-3.0-or-later
// The one door through which the core reaches a person. Each front end implements it;
// the tests use a recording one. Calls may come from the macro thread: a front end with
// windows posts them to its UI thread.
#pragma once

#include <string>

enum class GenreBoite { Information, Avertissement, Erreur };

// Windows a context may open from the command line (MAP).
enum class FenetreCarte { ExplorateurISO, CarteM4, CarteM9 };

class Hote {
public:
    virtual ~Hote() = default;

    // A line has been added to the trace zone (and to ListeTrace).
    virtual void LigneTrace(const std::string& ligne) = 0;
    // The trace lines of a command line are all there: a front end that holds lines back
    // (buffered output) shows them now.
    virtual void FinLigneTrace() {}
    // The trace zone is emptied.
    virtual void EffaceTrace() {}
    // A message box with an OK button.
    virtual void Boite(GenreBoite genre, const std::string& texte) = 0;
    // A yes/no question; true for yes.
    virtual bool Question(const std::string& texte) { (void)texte; return false; }
    // Opens (creating on first use) the window of a context; posted, no answer awaited.
    virtual void OuvreFenetre(FenetreCarte genre, int ctx) { (void)genre; (void)ctx; }
    // Whether the front end has windows of this kind (asked before OuvreFenetre).
    virtual bool OffreFenetre(FenetreCarte genre) const { (void)genre; return false; }
    // The card of a context was forgotten: windows showing it drop what they hold.
    virtual void CarteOubliee(int ctx) { (void)ctx; }
    // The current context or its card changed: refresh the information bar.
    virtual void MajBarreInfos() {}
    // The current context changed from `ancien` to `nouveau`.
    virtual void ContexteChange(int ancien, int nouveau) { (void)ancien; (void)nouveau; }
    // Let pending events run during a long operation.
    virtual void TraiteEvenements() {}
    // A line for the I/O trace window.
    virtual void LigneTraceIO(const std::string& ligne) { (void)ligne; }
    // Progress box.
    virtual void ProgressionDebut(const std::string& titre, int maximum) { (void)titre; (void)maximum; }
    virtual void Progression(int position) { (void)position; }
    // Replaces the text line of the progress box.
    virtual void ProgressionTexte(const std::string& texte) { (void)texte; }
    virtual bool ProgressionAbandon() { return false; }
    virtual void ProgressionFin() {}
    // Macro controls: running macro's path (empty when none), call depth, whether the
    // step/continue/abort buttons are enabled.
    virtual void EtatMacro(const std::string& nom, int pile, bool boutons) {
        (void)nom; (void)pile; (void)boutons;
    }
    // Card exploration (context ctx). The walk calls these on the thread that runs it.
    // The node tree grew or was emptied: a view of it refreshes.
    virtual void ArbreExplorationModifie(int ctx) { (void)ctx; }
    // The explorer's progress line (or its state: walking, idle) changed.
    virtual void ProgressionExploration(int ctx, const std::string& ligne) { (void)ctx; (void)ligne; }
    // A SIM walk asks for secret code CHV n (1 or 2), `restants` attempts left. True with the
    // text typed (characters, or "#" and hexadecimal); false when the person gives no code.
    virtual bool CodeSIM(int ctx, int n, int restants, std::string& code) {
        (void)ctx; (void)n; (void)restants; (void)code;
        return false;
    }
    // The macro thread has ended the program (command Q).
    virtual void FinProgramme() {}
};

// The host of the run; a silent one until a front end installs its own.
Hote& HoteCourant();
void DefinitHote(Hote* hote);
