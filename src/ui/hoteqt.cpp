// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/hoteqt.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "language/interpreteur.h"
#include "model/catalogue.h"
#include "model/contextes.h"
#include "model/types.h"

namespace {

// Lines shown per pass: a flood from the macro thread leaves the window responsive.
constexpr std::size_t LIGNES_PAR_PASSE = 5000;
constexpr int DELAI_VIDANGE_MS = 30;

QMessageBox::Icon Icone(GenreBoite genre) {
    switch (genre) {
        case GenreBoite::Avertissement:
            return QMessageBox::Warning;
        case GenreBoite::Erreur:
            return QMessageBox::Critical;
        case GenreBoite::Information:
            break;
    }
    return QMessageBox::Information;
}

QString Texte(const std::string& s) {
    // The core's two-character line break (LF CR) reads as one break here.
    QString t = QString::fromStdString(s);
    t.replace("\n\r", "\n");
    t.remove('\r');
    return t;
}

unsigned Bit(FenetreCarte genre) {
    return 1u << static_cast<unsigned>(genre);
}

}  // namespace

ETAT_BARRE_INFOS LitBarreInfos() {
    ETAT_BARRE_INFOS e;
    std::lock_guard<std::recursive_mutex> g(VerrouInterpreteur());
    e.ctx = GetCTX();
    PCONTEXTE_CARTE c = Contexte(e.ctx);
    if (c == nullptr) return e;
    e.carte = c->CARTE < NB_TYPES_CARTE ? c->CARTE : XXX;
    if (c->SIMUL) {
        e.lecteur = QString::fromStdString(Message(398));
        e.port = QString::fromStdString(Message(399));
    } else {
        e.lecteur = QString::fromStdString(NomLecteurContexte(*c));
        e.port = QString::fromStdString(c->PORT_ES);
    }
    return e;
}

HoteQt::HoteQt() = default;

HoteQt::~HoteQt() = default;

bool HoteQt::SurFilUI() const {
    return QThread::currentThread() == thread();
}

void HoteQt::Poste(std::function<void()> f) {
    bool programmer = false;
    {
        std::lock_guard<std::mutex> g(m_);
        taches_.push_back(std::move(f));
        programmer = !tachesProgrammees_;
        tachesProgrammees_ = true;
    }
    if (programmer) QMetaObject::invokeMethod(this, "ExecuteTaches", Qt::QueuedConnection);
}

void HoteQt::ExecuteTaches() {
    std::vector<std::function<void()>> taches;
    {
        std::lock_guard<std::mutex> g(m_);
        taches.swap(taches_);
        tachesProgrammees_ = false;
    }
    for (auto& t : taches) t();
}

void HoteQt::Applique(std::function<void()> f) {
    if (SurFilUI()) {
        f();
    } else {
        Poste(std::move(f));
    }
}

void HoteQt::Ajoute(Operation op) {
    bool programmer = false;
    {
        std::lock_guard<std::mutex> g(m_);
        file_.push_back(std::move(op));
        if (!vidangeProgrammee_) {
            vidangeProgrammee_ = true;
            programmer = true;
        }
    }
    if (programmer) {
        Poste([this] { QTimer::singleShot(DELAI_VIDANGE_MS, this, &HoteQt::Vidange); });
    }
}

void HoteQt::Vidange() {
    std::vector<Operation> ops;
    bool reste = false;
    {
        std::lock_guard<std::mutex> g(m_);
        if (file_.size() <= LIGNES_PAR_PASSE) {
            ops.swap(file_);
            vidangeProgrammee_ = false;
        } else {
            ops.assign(std::make_move_iterator(file_.begin()),
                       std::make_move_iterator(file_.begin() + LIGNES_PAR_PASSE));
            file_.erase(file_.begin(), file_.begin() + LIGNES_PAR_PASSE);
            reste = true;
        }
    }
    if (reste) Poste([this] { Vidange(); });
    QStringList zone;
    QStringList io;
    for (Operation& op : ops) {
        switch (op.genre) {
            case Operation::Ligne:
                zone << QString::fromStdString(op.texte);
                break;
            case Operation::Efface:
                // What was on its way to the zone goes with it.
                zone.clear();
                emit TraceEffacee();
                break;
            case Operation::LigneIO:
                io << QString::fromStdString(op.texte);
                break;
        }
    }
    if (!zone.isEmpty()) emit TraceAjoutee(zone.join('\n'));
    if (!io.isEmpty()) emit TraceIOAjoutee(io.join('\n'));
}

void HoteQt::LigneTrace(const std::string& ligne) {
    Ajoute({Operation::Ligne, ligne});
}

void HoteQt::EffaceTrace() {
    Ajoute({Operation::Efface, {}});
}

void HoteQt::LigneTraceIO(const std::string& ligne) {
    Ajoute({Operation::LigneIO, ligne});
}

void HoteQt::Boite(GenreBoite genre, const std::string& texte) {
    const QString t = Texte(texte);
    if (mode_ == ModeBoites::Journal) {
        {
            std::lock_guard<std::mutex> g(m_);
            journal_.emplace_back(genre, t);
        }
        std::fprintf(stderr, "quibo: %s\n", t.toLocal8Bit().constData());
        return;
    }
    if (!SurFilUI()) {
        // The macro thread may hold the interpreter's lock: it must not wait for the user.
        Poste([this, genre, t] { MontreBoiteNonModale(genre, t); });
        return;
    }
    Vidange();
    QMessageBox boite(Icone(genre), QStringLiteral("QUIBO"), t, QMessageBox::Ok,
                      QApplication::activeWindow());
    boite.exec();
}

void HoteQt::MontreBoiteNonModale(GenreBoite genre, const QString& texte) {
    auto boite = std::make_unique<QMessageBox>(Icone(genre), QStringLiteral("QUIBO"), texte,
                                               QMessageBox::Ok);
    boite->setWindowModality(Qt::NonModal);
    QMessageBox* b = boite.get();
    boites_.push_back(std::move(boite));
    connect(b, &QMessageBox::finished, this, [this, b] {
        // Released after the signal has returned.
        Poste([this, b] {
            boites_.remove_if([b](const std::unique_ptr<QMessageBox>& p) { return p.get() == b; });
        });
    });
    b->show();
}

bool HoteQt::Question(const std::string& texte) {
    if (mode_ == ModeBoites::Journal || !SurFilUI()) return false;
    Vidange();
    return QMessageBox::question(QApplication::activeWindow(), QStringLiteral("QUIBO"),
                                 Texte(texte), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void HoteQt::OuvreFenetre(FenetreCarte genre, int ctx) {
    // Posted even from the UI thread: the line that asks holds the interpreter's lock, and the
    // window reads the context once it is free.
    Poste([this, genre, ctx] { emit FenetreDemandee(genre, ctx); });
}

bool HoteQt::OffreFenetre(FenetreCarte genre) const {
    return (genresOfferts_.load() & Bit(genre)) != 0;
}

void HoteQt::OffreGenre(FenetreCarte genre, bool offert) {
    if (offert) {
        genresOfferts_.fetch_or(Bit(genre));
    } else {
        genresOfferts_.fetch_and(~Bit(genre));
    }
}

void HoteQt::CarteOubliee(int ctx) {
    Applique([this, ctx] { emit CarteRetiree(ctx); });
}

void HoteQt::MajBarreInfos() {
    // Read now, by the thread that changed the context (it holds the lock already).
    const ETAT_BARRE_INFOS etat = LitBarreInfos();
    if (SurFilUI()) {
        {
            std::lock_guard<std::mutex> g(m_);
            barre_ = etat;
        }
        emit BarreInfos(etat);
        return;
    }
    bool programmer = false;
    {
        std::lock_guard<std::mutex> g(m_);
        barre_ = etat;
        programmer = !barreProgrammee_;
        barreProgrammee_ = true;
    }
    // A flood of refreshes from the macro thread shows the last state once.
    if (programmer) {
        Poste([this] {
            ETAT_BARRE_INFOS e;
            {
                std::lock_guard<std::mutex> g(m_);
                barreProgrammee_ = false;
                e = barre_;
            }
            emit BarreInfos(e);
        });
    }
}

void HoteQt::ContexteChange(int ancien, int nouveau) {
    Applique([this, ancien, nouveau] { emit ContexteChoisi(ancien, nouveau); });
}

void HoteQt::ArbreExplorationModifie(int ctx) {
    Applique([this, ctx] { emit ArbreModifie(ctx); });
}

void HoteQt::ProgressionExploration(int ctx, const std::string& ligne) {
    const QString l = QString::fromStdString(ligne);
    Applique([this, ctx, l] { emit ProgressionArbre(ctx, l); });
}

bool HoteQt::CodeSIM(int ctx, int n, int restants, std::string& code) {
    // The core never waits for a window: a walk on another thread, or an unattended run,
    // goes on without the code.
    if (!SurFilUI() || mode_.load() == ModeBoites::Journal || !demandeCode_) return false;
    return demandeCode_(ctx, n, restants, code);
}

void HoteQt::TraiteEvenements() {
    if (!SurFilUI()) return;
    Vidange();
    QCoreApplication::processEvents();
}

void HoteQt::ProgressionDebut(const std::string& titre, int maximum) {
    maximum_ = maximum;
    // Cleared here, not in the posted part: the operation polls at once.
    abandon_.store(false);
    const QString t = QString::fromStdString(titre);
    Applique([this, t] { emit ProgressionOuverte(t); });
}

void HoteQt::Progression(int position) {
    const int max = maximum_;
    const long long pourcent = max > 0 ? 100LL * position / max : position;
    const int p = static_cast<int>(std::clamp<long long>(pourcent, -1, 101));
    Applique([this, p] { emit ProgressionAvancee(p); });
}

void HoteQt::ProgressionTexte(const std::string& texte) {
    const QString t = QString::fromStdString(texte);
    Applique([this, t] { emit ProgressionMessage(t); });
}

bool HoteQt::ProgressionAbandon() {
    return abandon_.load();
}

void HoteQt::ProgressionFin() {
    Applique([this] { emit ProgressionFermee(); });
}

void HoteQt::EtatMacro(const std::string& nom, int pile, bool boutons) {
    const QString n = QString::fromStdString(nom);
    Applique([this, n, pile, boutons] { emit MacroChangee(n, pile, boutons); });
}

void HoteQt::FinProgramme() {
    Poste([this] { emit FinDemandee(); });
}

std::vector<std::pair<GenreBoite, QString>> HoteQt::Journal() const {
    std::lock_guard<std::mutex> g(m_);
    return journal_;
}
