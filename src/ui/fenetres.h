// SPDX-License-Identifier: GPL-3.0-or-later
// The workbench's windows other than the main one: the I/O trace window, the progress box
// and the windows of the contexts (one per kind and context, made on first use). It keeps
// the Fenêtre menu: every window it knows has an entry there while it is shown.
#pragma once

#include <QAction>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "host/hote.h"
#include "ui/barreprog.h"
#include "ui/dlgtraceio.h"

class QMenu;
class HoteQt;

// A window showing a context's card. It keeps no pointer into the core that could outlive
// the card: when the card is forgotten it drops what it shows.
class FenetreDeContexte {
  public:
    virtual ~FenetreDeContexte() = default;
    virtual void CarteOubliee() = 0;
};

class GestionnaireFenetres : public QObject {
    Q_OBJECT
  public:
    // Makes the window of a kind for a context; the widget must also be a FenetreDeContexte.
    using Fabrique = std::function<std::unique_ptr<QWidget>(int ctx)>;

    // `principale` parents the windows; `menuFenetre` receives their entries.
    GestionnaireFenetres(QWidget& principale, QMenu& menuFenetre, HoteQt& hote);
    ~GestionnaireFenetres() override;

    // Windows of this kind are offered from now on (the host answers OffreFenetre with it).
    void DeclareGenre(FenetreCarte genre, Fabrique fabrique);
    // The window of (genre, ctx), made on first use, shown and raised; nullptr when this kind
    // is not offered.
    QWidget* Ouvre(FenetreCarte genre, int ctx);
    // The window of (genre, ctx) when it exists.
    QWidget* Trouve(FenetreCarte genre, int ctx) const;
    // The windows of a context drop what they show of its card.
    void CarteOubliee(int ctx);

    // A window of our own whose menu entry is `entree`: in the menu while it is shown.
    void Inscrit(QWidget& fenetre, QAction& entree);
    // Brings a window to the front.
    static void Active(QWidget& fenetre);

    TDLG_TraceIO& TraceIO() { return traceIO_; }
    TBarProg& BarProg() { return barProg_; }
    // The shape and button caption of the progress boxes opened from now on, until
    // RazBoiteProgression (bar, text and "Arrêter").
    void DefinitBoiteProgression(TTFormeBoite forme, const QString& texteBouton);
    void RazBoiteProgression();
    // Hides every window (shutdown).
    void CacheTout();
    void AppliqueTextes();

  protected:
    bool eventFilter(QObject* objet, QEvent* e) override;

  private:
    struct Inscrite {
        QPointer<QWidget> fenetre;
        QAction* entree;
    };
    void ConnecteHote();
    void MontreEntree(QWidget* fenetre, bool montree);
    void OuvreProgression(const QString& titre);

    QWidget& principale_;
    QMenu& menu_;
    HoteQt& hote_;
    std::vector<Inscrite> inscrites_;
    std::map<FenetreCarte, Fabrique> fabriques_;
    // Each context window with its own entry; destroyed before the main window.
    struct FenetreCtx {
        std::unique_ptr<QWidget> fenetre;
        std::unique_ptr<QAction> entree;
    };
    std::map<std::pair<FenetreCarte, int>, FenetreCtx> fenetresCtx_;
    TTFormeBoite formeProgression_ = Boite_Barre | Boite_Texte | Boite_Bouton;
    QString boutonProgression_;  // empty: "Arrêter"
    TDLG_TraceIO traceIO_;
    TBarProg barProg_;
};
