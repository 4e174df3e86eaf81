// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/fenetres.h"

#include <QDynamicPropertyChangeEvent>
#include <QEvent>
#include <QMenu>

#include "ui/hoteqt.h"

namespace {

// A context window's menu entry: its "EntreeMenu" property when it has one, else its caption.
QString Legende(const QWidget& w) {
    // An invalid QVariant means the property was never set; a property set to an empty string
    // still wins over the caption and gives an empty entry.
    const QVariant v = w.property("EntreeMenu");
    return v.isValid() ? v.toString() : w.windowTitle();
}

}  // namespace

// The manager becomes a QObject child of principale, so it is destroyed together with the main
// window.
GestionnaireFenetres::GestionnaireFenetres(QWidget& principale, QMenu& menuFenetre, HoteQt& hote)
    : QObject(&principale),
      principale_(principale),
      menu_(menuFenetre),
      hote_(hote),
      traceIO_(&principale),
      barProg_(&principale) {
    setObjectName("GestionnaireFenetres");
    // The I/O trace window reaches the Fenêtre menu by the same path as the context windows, but
    // its action is not owned by fenetresCtx_.
    Inscrit(traceIO_, traceIO_.Entree());
    ConnecteHote();
}

GestionnaireFenetres::~GestionnaireFenetres() {
    // The windows go before us: no event of theirs may reach a half-destroyed manager.
    for (const Inscrite& i : inscrites_) {
        if (i.fenetre) i.fenetre->removeEventFilter(this);
    }
    // Withdraws these three kinds from the host, so OffreFenetre answers false for them once the
    // manager is gone.
    for (FenetreCarte g :
         {FenetreCarte::ExplorateurISO, FenetreCarte::CarteM4, FenetreCarte::CarteM9}) {
        hote_.OffreGenre(g, false);
    }
}

void GestionnaireFenetres::ConnecteHote() {
    connect(&hote_, &HoteQt::TraceIOAjoutee, this, [this](const QString& bloc) {
        // Lines that were on their way when the window was hidden are dropped.
        if (traceIO_.Affichee()) traceIO_.AjouteLignes(bloc);
    });
    // The pointer Ouvre returns is dropped here, so a request for a kind that was never declared
    // opens nothing.
    connect(&hote_, &HoteQt::FenetreDemandee, this,
            [this](FenetreCarte genre, int ctx) { Ouvre(genre, ctx); });
    connect(&hote_, &HoteQt::CarteRetiree, this, &GestionnaireFenetres::CarteOubliee);
    connect(&hote_, &HoteQt::ProgressionOuverte, this, &GestionnaireFenetres::OuvreProgression);
    connect(&hote_, &HoteQt::ProgressionAvancee, &barProg_, &TBarProg::BarProgSet);
    connect(&hote_, &HoteQt::ProgressionMessage, &barProg_, &TBarProg::BarTextSet);
    // Hide is connected to the box itself, so ProgressionFermee closes it without going through
    // the manager.
    connect(&hote_, &HoteQt::ProgressionFermee, &barProg_, &QWidget::hide);
    // The button only sets the host's abandon flag; the running operation learns of it by polling
    // ProgressionAbandon.
    connect(&barProg_, &TBarProg::Abandon, this, [this] { hote_.DemandeAbandon(); });
}

void GestionnaireFenetres::OuvreProgression(const QString& titre) {
    // An empty caption stored by DefinitBoiteProgression stands for the default, so the box never
    // gets a blank button.
    const QString bouton = boutonProgression_.isEmpty() ? tr("Arrêter") : boutonProgression_;
    barProg_.InitBarProg(titre, QString(), formeProgression_, bouton);
}

void GestionnaireFenetres::DefinitBoiteProgression(TTFormeBoite forme, const QString& texteBouton) {
    formeProgression_ = forme;
    boutonProgression_ = texteBouton;
}

void GestionnaireFenetres::RazBoiteProgression() {
    DefinitBoiteProgression(Boite_Barre | Boite_Texte | Boite_Bouton, QString());
}

void GestionnaireFenetres::DeclareGenre(FenetreCarte genre, Fabrique fabrique) {
    // An empty Fabrique is stored but leaves the kind not offered, and Ouvre refuses it as well.
    const bool offert = static_cast<bool>(fabrique);
    fabriques_[genre] = std::move(fabrique);
    hote_.OffreGenre(genre, offert);
}

QWidget* GestionnaireFenetres::Trouve(FenetreCarte genre, int ctx) const {
    auto it = fenetresCtx_.find({genre, ctx});
    return it == fenetresCtx_.end() ? nullptr : it->second.fenetre.get();
}

QWidget* GestionnaireFenetres::Ouvre(FenetreCarte genre, int ctx) {
    QWidget* w = Trouve(genre, ctx);
    if (w == nullptr) {
        auto f = fabriques_.find(genre);
        if (f == fabriques_.end() || !f->second) return nullptr;
        // The factory may return null, and then nothing is registered or shown.
        std::unique_ptr<QWidget> fenetre = f->second(ctx);
        if (!fenetre) return nullptr;
        w = fenetre.get();
        // Qt::Window keeps a parentless window top-level while tying its lifetime to the main
        // window.
        if (w->parentWidget() == nullptr) w->setParent(&principale_, Qt::Window);
        auto entree = std::make_unique<QAction>(Legende(*w));
        // The action's name is the window's object name followed by ctx, so a window named "Carte"
        // opened for context 2 gives "Carte2".
        entree->setObjectName(w->objectName() + QString::number(ctx));
        Inscrit(*w, *entree);
        // Inscrit has already taken raw pointers; moving the unique_ptrs into the map keeps the
        // objects at the same addresses, so those pointers stay valid.
        fenetresCtx_[{genre, ctx}] = {std::move(fenetre), std::move(entree)};
    }
    Active(*w);
    return w;
}

void GestionnaireFenetres::CarteOubliee(int ctx) {
    // Every window of the context is notified, whatever its kind; a widget that is not a
    // FenetreDeContexte is skipped by the dynamic_cast.
    for (auto& [cle, f] : fenetresCtx_) {
        if (cle.second != ctx) continue;
        if (auto* c = dynamic_cast<FenetreDeContexte*>(f.fenetre.get())) c->CarteOubliee();
    }
}

void GestionnaireFenetres::Inscrit(QWidget& fenetre, QAction& entree) {
    // The QPointer turns null when the window is destroyed, so a dead window matches nothing in
    // MontreEntree or the destructor.
    inscrites_.push_back({&fenetre, &entree});
    fenetre.installEventFilter(this);
    // The window is the connection's context, so the action stops activating it once the window is
    // destroyed.
    connect(&entree, &QAction::triggered, &fenetre, [&fenetre] { Active(fenetre); });
    // A window that is already visible gets its entry now; later Show and Hide events keep the
    // menu in step.
    MontreEntree(&fenetre, fenetre.isVisible());
}

void GestionnaireFenetres::Active(QWidget& fenetre) {
    // A minimised window is restored first, because show alone would leave it minimised.
    if (fenetre.isMinimized()) fenetre.showNormal();
    fenetre.show();
    fenetre.raise();
    fenetre.activateWindow();
}

void GestionnaireFenetres::MontreEntree(QWidget* fenetre, bool montree) {
    for (const Inscrite& i : inscrites_) {
        if (i.fenetre != fenetre) continue;
        // The entry is added or removed only when the menu's state differs, so repeated Show
        // events never duplicate it.
        const bool presente = menu_.actions().contains(i.entree);
        if (montree && !presente) menu_.addAction(i.entree);
        if (!montree && presente) menu_.removeAction(i.entree);
    }
}

bool GestionnaireFenetres::eventFilter(QObject* objet, QEvent* e) {
    // A window minimised by the user keeps its entry: the menu is the way back to it.
    if (!e->spontaneous()) {
        // qobject_cast gives nullptr for a non-widget, and nullptr matches no record.
        if (e->type() == QEvent::Show) MontreEntree(qobject_cast<QWidget*>(objet), true);
        if (e->type() == QEvent::Hide) MontreEntree(qobject_cast<QWidget*>(objet), false);
    }
    const bool entreeChangee =
        e->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(e)->propertyName() == "EntreeMenu";
    if (e->type() == QEvent::WindowTitleChange || entreeChangee) {
        // A context window's entry follows its "EntreeMenu" property, else its caption: both
        // may change with the language.
        for (const auto& [cle, f] : fenetresCtx_) {
            if (f.fenetre.get() == objet) f.entree->setText(Legende(*f.fenetre));
        }
    }
    // The filter only watches and never consumes an event.
    return QObject::eventFilter(objet, e);
}

void GestionnaireFenetres::CacheTout() {
    // Windows are hidden, not destroyed; they stay owned until the manager goes.
    traceIO_.Cache();
    barProg_.hide();
    for (auto& [cle, f] : fenetresCtx_) f.fenetre->hide();
}

void GestionnaireFenetres::AppliqueTextes() {
    barProg_.setWindowTitle(tr("Veillez Patienter"));
    traceIO_.AppliqueTextes();
}
