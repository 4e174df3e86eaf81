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
#include <iterator>
#include <utility>

#include "language/interpreteur.h"
#include "model/catalogue.h"
#include "model/contextes.h"
#include "model/trace.h"
#include "model/types.h"

namespace {

// Lines shown per pass: a flood from the macro thread leaves the window responsive.
constexpr std::size_t LIGNES_PAR_PASSE = 5000;
// Delay between scheduling and draining, so that lines arriving close together are emitted as one
// block.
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
    // Information and any value outside the switch get the Information icon.
    return QMessageBox::Information;
}

QString Texte(const std::string& s) {
    // The core's two-character line break (LF CR) reads as one break here.
    QString t = QString::fromStdString(s);
    // For example "a\n\rb" becomes "a\nb"; a lone CR left after that is dropped, so "a\rb" becomes
    // "ab".
    t.replace("\n\r", "\n");
    t.remove('\r');
    return t;
}

unsigned Bit(FenetreCarte genre) {
    // Each kind is one bit of genresOfferts_, so a kind's value must stay below the width of
    // unsigned.
    return 1u << static_cast<unsigned>(genre);
}

}  // namespace

ETAT_BARRE_INFOS LitBarreInfos() {
    ETAT_BARRE_INFOS e;
    // The recursive lock lets a thread that already holds the interpreter's lock read here without
    // deadlock.
    std::lock_guard<std::recursive_mutex> g(VerrouInterpreteur());
    e.ctx = GetCTX();
    PCONTEXTE_CARTE c = Contexte(e.ctx);
    // With no context, only e.ctx is filled and the rest keeps its defaults.
    if (c == nullptr) return e;
    // A card type outside the known range is shown as XXX.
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
        // Only the first task since the last run queues ExecuteTaches; later tasks join the
        // vector, so a burst costs one queued call.
        programmer = !tachesProgrammees_;
        tachesProgrammees_ = true;
    }
    if (programmer) QMetaObject::invokeMethod(this, "ExecuteTaches", Qt::QueuedConnection);
}

void HoteQt::ExecuteTaches() {
    std::vector<std::function<void()>> taches;
    {
        std::lock_guard<std::mutex> g(m_);
        // The batch is swapped out and run after the lock is released, so a task may call Poste;
        // its task goes into a fresh batch and queues a new run, because the flag is already
        // cleared.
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

void HoteQt::Ajoute(std::deque<std::string>& file, const std::string& ligne) {
    // The bound is at least 1 even when LignesTraceMax() returns 0 or less.
    const std::size_t max = std::max<std::size_t>(LignesTraceMax(), 1);
    std::unique_lock<std::mutex> g(m_);
    // Past the bound, the oldest pending line would leave the zone as soon as shown: it goes
    // now (the trace file has it), and its storage takes the new line.
    if (file.size() >= max) {
        std::string s = std::move(file.front());
        file.pop_front();
        while (file.size() >= max) file.pop_front();
        s.assign(ligne);
        file.push_back(std::move(s));
    } else {
        file.push_back(ligne);
    }
    ProgrammeVidange(g);
}

void HoteQt::ProgrammeVidange(std::unique_lock<std::mutex>& g) {
    if (vidangeProgrammee_) return;
    vidangeProgrammee_ = true;
    // The mutex is unlocked before Poste, which takes the same non-recursive mutex.
    g.unlock();
    // The timer is started from a posted task, so it runs on the UI thread and gathers the lines
    // that arrive during the delay.
    Poste([this] { QTimer::singleShot(DELAI_VIDANGE_MS, this, &HoteQt::Vidange); });
}

std::size_t HoteQt::LignesEnAttente() const {
    std::lock_guard<std::mutex> g(m_);
    return zone_.size() + io_.size();
}

void HoteQt::Vidange() {
    std::vector<std::string> zone;
    std::vector<std::string> io;
    bool effacer = false;
    bool reste = false;
    {
        std::lock_guard<std::mutex> g(m_);
        const auto prends = [](std::deque<std::string>& file, std::vector<std::string>& lignes) {
            // At most LIGNES_PAR_PASSE lines of each list per pass; for example 12000 pending
            // lines are emitted over three passes of 5000, 5000 and 2000.
            const auto n = static_cast<std::ptrdiff_t>(std::min(file.size(), LIGNES_PAR_PASSE));
            lignes.assign(std::make_move_iterator(file.begin()),
                          std::make_move_iterator(file.begin() + n));
            file.erase(file.begin(), file.begin() + n);
        };
        effacer = std::exchange(effacer_, false);
        prends(zone_, zone);
        prends(io_, io);
        reste = !zone_.empty() || !io_.empty();
        // While lines remain, vidangeProgrammee_ stays set, so Ajoute schedules nothing more and
        // the reposted pass continues.
        if (!reste) vidangeProgrammee_ = false;
    }
    // Converted and shown outside the lock: the macro thread never waits for the window.
    if (reste) Poste([this] { Vidange(); });
    // The clear comes before the new lines, so they land in the emptied zone.
    if (effacer) emit TraceEffacee();
    const auto bloc = [](const std::vector<std::string>& lignes) {
        QString b;
        for (std::size_t k = 0; k < lignes.size(); ++k) {
            if (k > 0) b += '\n';
            b += QString::fromStdString(lignes[k]);
        }
        return b;
    };
    if (!zone.empty()) emit TraceAjoutee(bloc(zone));
    if (!io.empty()) emit TraceIOAjoutee(bloc(io));
}

void HoteQt::LigneTrace(const std::string& ligne) {
    Ajoute(zone_, ligne);
}

void HoteQt::EffaceTrace() {
    std::unique_lock<std::mutex> g(m_);
    // What was on its way to the zone goes with it.
    zone_.clear();
    // The clear itself waits for the next drain, so it keeps its order with the lines that follow
    // it.
    effacer_ = true;
    ProgrammeVidange(g);
}

void HoteQt::LigneTraceIO(const std::string& ligne) {
    Ajoute(io_, ligne);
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
    // Pending lines are emitted before the box's own event loop starts.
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
    // boites_ owns each non-modal box until it is finished; several boxes can be open at once.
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
    // In Journal mode or off the UI thread the answer is No without asking, and No is also the
    // default button.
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
    // An atomic read, so any thread may ask.
    return (genresOfferts_.load() & Bit(genre)) != 0;
}

void HoteQt::OffreGenre(FenetreCarte genre, bool offert) {
    if (offert) {
        // fetch_or and fetch_and change only this kind's bit and leave the other kinds as they
        // were.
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
        // Only the first pending refresh posts; the posted task reads barre_ when it runs, so it
        // shows the latest state.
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
    // Pending trace lines are emitted before the events are processed.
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
    // With maximum 200 and position 50 this gives 25; with a maximum of 0 or less, the position is
    // used as the percentage.
    const long long pourcent = max > 0 ? 100LL * position / max : position;
    // The result is kept within -1..101 whatever the position.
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
    // Always posted, even from the UI thread, so the signal comes only after the current call has
    // returned.
    Poste([this] { emit FinDemandee(); });
}

std::vector<std::pair<GenreBoite, QString>> HoteQt::Journal() const {
    std::lock_guard<std::mutex> g(m_);
    // Returns a copy taken under the lock.
    return journal_;
}
