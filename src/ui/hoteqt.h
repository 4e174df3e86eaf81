// SPDX-License-Identifier: GPL-3.0-or-later
// The host of the window front end. It knows no window: it turns the core's calls into Qt
// signals, always emitted on the UI thread (at once when called there, else from a posted
// call), and the windows connect to what they show. Nothing called from another thread ever
// waits for the UI thread (which may itself be waiting for the interpreter's lock).
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host/hote.h"

class QMessageBox;

// What the information bar shows, read from the contexts under the interpreter's lock.
struct ETAT_BARRE_INFOS {
    int ctx = 1;
    int carte = 0;  // card type, XXX when none
    QString lecteur;
    QString port;
    bool operator==(const ETAT_BARRE_INFOS&) const = default;
};
ETAT_BARRE_INFOS LitBarreInfos();

class HoteQt : public QObject, public Hote {
    Q_OBJECT
  public:
    // Modales: message boxes and questions wait for the user. Journal: they are written to
    // standard error and kept (unattended runs, tests); questions are answered No.
    enum class ModeBoites { Modales, Journal };

    HoteQt();
    ~HoteQt() override;

    void LigneTrace(const std::string& ligne) override;
    void EffaceTrace() override;
    void Boite(GenreBoite genre, const std::string& texte) override;
    bool Question(const std::string& texte) override;
    void OuvreFenetre(FenetreCarte genre, int ctx) override;
    bool OffreFenetre(FenetreCarte genre) const override;
    void CarteOubliee(int ctx) override;
    void MajBarreInfos() override;
    void ContexteChange(int ancien, int nouveau) override;
    void TraiteEvenements() override;
    void LigneTraceIO(const std::string& ligne) override;
    void ProgressionDebut(const std::string& titre, int maximum) override;
    void Progression(int position) override;
    void ProgressionTexte(const std::string& texte) override;
    bool ProgressionAbandon() override;
    void ProgressionFin() override;
    void EtatMacro(const std::string& nom, int pile, bool boutons) override;
    void ArbreExplorationModifie(int ctx) override;
    void ProgressionExploration(int ctx, const std::string& ligne) override;
    bool CodeSIM(int ctx, int n, int restants, std::string& code) override;
    void FinProgramme() override;

    // Asks a SIM code in a window (UI thread only); false when the person gives none.
    using DemandeCodeSIM = std::function<bool(int ctx, int n, int restants, std::string& code)>;
    void DefinitDemandeCodeSIM(DemandeCodeSIM d) { demandeCode_ = std::move(d); }

    // Windows of this kind can be opened from now on (MAP finds them offered).
    void OffreGenre(FenetreCarte genre, bool offert);
    // The progress box's button was pressed: ProgressionAbandon answers true until the next
    // ProgressionDebut. Any thread.
    void DemandeAbandon() { abandon_.store(true); }

    // Emits the pending trace lines now (UI thread only).
    void Vidange();
    // Lines waiting for the UI thread: each list keeps at most LignesTraceMax() of them, as
    // the zones do, whatever the thread that floods the host. Any thread.
    std::size_t LignesEnAttente() const;

    void DefinitModeBoites(ModeBoites mode) { mode_ = mode; }
    ModeBoites ModeDesBoites() const { return mode_; }
    std::vector<std::pair<GenreBoite, QString>> Journal() const;

    bool SurFilUI() const;

  signals:
    // A block of trace lines, separated by '\n'.
    void TraceAjoutee(const QString& bloc);
    void TraceEffacee();
    void TraceIOAjoutee(const QString& bloc);
    void BarreInfos(const ETAT_BARRE_INFOS& etat);
    void ContexteChoisi(int ancien, int nouveau);
    void MacroChangee(const QString& nom, int pile, bool boutons);
    void FinDemandee();
    void FenetreDemandee(FenetreCarte genre, int ctx);
    void CarteRetiree(int ctx);
    void ArbreModifie(int ctx);
    void ProgressionArbre(int ctx, const QString& ligne);
    void ProgressionOuverte(const QString& titre);
    void ProgressionAvancee(int pourcent);
    void ProgressionMessage(const QString& texte);
    void ProgressionFermee();

  private slots:
    void ExecuteTaches();

  private:
    // Runs f on the UI thread: at once when already there, else posted.
    void Applique(std::function<void()> f);
    // Queued for the UI thread. The hand-over goes through our own mutex so that the thread
    // sanitizer sees it (Qt's event queue is not instrumented).
    void Poste(std::function<void()> f);
    // Queues a line for the zone (or the I/O trace), dropping the oldest past the bound.
    void Ajoute(std::deque<std::string>& file, const std::string& ligne);
    void ProgrammeVidange(std::unique_lock<std::mutex>& g);
    void MontreBoiteNonModale(GenreBoite genre, const QString& texte);

    mutable std::mutex m_;
    // Pending zone lines; effacer_: the zone is cleared before they are shown.
    std::deque<std::string> zone_;
    bool effacer_ = false;
    std::deque<std::string> io_;
    bool vidangeProgrammee_ = false;
    std::vector<std::function<void()>> taches_;
    bool tachesProgrammees_ = false;
    std::atomic<ModeBoites> mode_{ModeBoites::Modales};
    std::vector<std::pair<GenreBoite, QString>> journal_;
    ETAT_BARRE_INFOS barre_;
    bool barreProgrammee_ = false;
    std::atomic<int> maximum_{100};
    std::atomic<bool> abandon_{false};
    std::atomic<unsigned> genresOfferts_{0};
    std::list<std::unique_ptr<QMessageBox>> boites_;
    DemandeCodeSIM demandeCode_;
};
