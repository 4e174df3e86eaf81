// The host of the window front end. The core may call it from the macro thread: everything
// reaching a widget is posted to the UI thread, and nothing called from another thread ever
// waits for the UI thread (which may itself be waiting for the interpreter's lock).
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host/hote.h"
#include "ui/barreprog.h"

class QMessageBox;
class TfenetrePrincipale;

class HoteQt : public QObject, public Hote {
    Q_OBJECT
  public:
    // Modales: message boxes and questions wait for the user. Journal: they are written to
    // standard error and kept (unattended runs, tests); questions are answered No.
    enum class ModeBoites { Modales, Journal };

    explicit HoteQt(TfenetrePrincipale& fenetre);
    ~HoteQt() override;

    void LigneTrace(const std::string& ligne) override;
    void EffaceTrace() override;
    void Boite(GenreBoite genre, const std::string& texte) override;
    bool Question(const std::string& texte) override;
    void OuvreFenetre(FenetreCarte genre, int ctx) override;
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
    void FinProgramme() override;

    // The shape and button caption of the progress boxes opened from now on, until
    // RazBoiteProgression (bar, text and "Arrêter").
    void DefinitBoiteProgression(TTFormeBoite forme, const QString& texteBouton);
    void RazBoiteProgression();

    // Shows the pending trace lines now (UI thread only).
    void Vidange();

    void DefinitModeBoites(ModeBoites mode) { mode_ = mode; }
    ModeBoites ModeDesBoites() const { return mode_; }
    std::vector<std::pair<GenreBoite, QString>> Journal() const;

    bool SurFilUI() const;

  private:
    struct Operation {
        enum Genre { Ligne, Efface, LigneIO } genre;
        std::string texte;
    };

    // Runs f on the UI thread: at once when already there, else posted.
    template <class F>
    void Applique(F&& f);
    template <class F>
    void Poste(F&& f);
    void Ajoute(Operation op);
    void MontreBoiteNonModale(GenreBoite genre, const QString& texte);

    TfenetrePrincipale& f_;
    mutable std::mutex m_;
    std::vector<Operation> file_;
    bool vidangeProgrammee_ = false;
    std::atomic<ModeBoites> mode_{ModeBoites::Modales};
    std::vector<std::pair<GenreBoite, QString>> journal_;
    std::atomic<bool> majProgrammee_{false};
    std::atomic<int> maximum_{100};
    TTFormeBoite formeProgression_ = Boite_Barre | Boite_Texte | Boite_Bouton;
    QString boutonProgression_;  // empty: "Arrêter"
    std::list<std::unique_ptr<QMessageBox>> boites_;
};
