#include "ui/hoteqt.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <cstdio>

#include "cardaccess/traceio.h"
#include "ui/fenetreprincipale.h"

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

}  // namespace

HoteQt::HoteQt(TfenetrePrincipale& fenetre) : f_(fenetre) {}

HoteQt::~HoteQt() = default;

bool HoteQt::SurFilUI() const {
    return QThread::currentThread() == thread();
}

template <class F>
void HoteQt::Poste(F&& f) {
    QMetaObject::invokeMethod(this, std::forward<F>(f), Qt::QueuedConnection);
}

template <class F>
void HoteQt::Applique(F&& f) {
    if (SurFilUI()) {
        f();
    } else {
        Poste(std::forward<F>(f));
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
    auto ecritZone = [&] {
        if (zone.isEmpty()) return;
        f_.ZoneTrace().appendPlainText(zone.join('\n'));
        zone.clear();
    };
    for (Operation& op : ops) {
        switch (op.genre) {
            case Operation::Ligne:
                zone << QString::fromStdString(op.texte);
                break;
            case Operation::Efface:
                zone.clear();
                f_.ZoneTrace().clear();
                break;
            case Operation::LigneIO:
                io << QString::fromStdString(op.texte);
                break;
        }
    }
    ecritZone();
    // Lines that were on their way when the window was hidden are dropped.
    if (!io.isEmpty() && f_.TraceIO().Affichee()) f_.TraceIO().AjouteLignes(io.join('\n'));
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
                      f_.isVisible() ? &f_ : nullptr);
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
    return QMessageBox::question(f_.isVisible() ? &f_ : nullptr, QStringLiteral("QUIBO"),
                                 Texte(texte), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void HoteQt::OuvreFenetre(FenetreCarte genre, int ctx) {
    // Explorers and memory maps are not part of this window yet (OffreFenetre says none).
    (void)genre;
    (void)ctx;
}

void HoteQt::MajBarreInfos() {
    if (majProgrammee_.exchange(true)) return;
    Poste([this] {
        majProgrammee_ = false;
        f_.MajBarreInfos();
    });
}

void HoteQt::ContexteChange(int ancien, int nouveau) {
    Applique([this, ancien, nouveau] { f_.ContexteChange(ancien, nouveau); });
}

void HoteQt::TraiteEvenements() {
    if (!SurFilUI()) return;
    Vidange();
    QCoreApplication::processEvents();
}

void HoteQt::ProgressionDebut(const std::string& titre, int maximum) {
    maximum_ = maximum;
    // Cleared here, not in the posted part: the operation polls at once.
    f_.BarProg().RazBouton();
    const QString t = QString::fromStdString(titre);
    TTFormeBoite forme;
    QString bouton;
    {
        std::lock_guard<std::mutex> g(m_);
        forme = formeProgression_;
        bouton = boutonProgression_;
    }
    if (bouton.isEmpty()) bouton = tr("Arrêter");
    Applique([this, t, forme, bouton] { f_.BarProg().InitBarProg(t, QString(), forme, bouton); });
}

void HoteQt::DefinitBoiteProgression(TTFormeBoite forme, const QString& texteBouton) {
    std::lock_guard<std::mutex> g(m_);
    formeProgression_ = forme;
    boutonProgression_ = texteBouton;
}

void HoteQt::RazBoiteProgression() {
    DefinitBoiteProgression(Boite_Barre | Boite_Texte | Boite_Bouton, QString());
}

void HoteQt::Progression(int position) {
    const int max = maximum_;
    const long long pourcent = max > 0 ? 100LL * position / max : position;
    const int p = static_cast<int>(std::clamp<long long>(pourcent, -1, 101));
    Applique([this, p] { f_.BarProg().BarProgSet(p); });
}

void HoteQt::ProgressionTexte(const std::string& texte) {
    const QString t = QString::fromStdString(texte);
    Applique([this, t] { f_.BarProg().BarTextSet(t); });
}

bool HoteQt::ProgressionAbandon() {
    return f_.BarProg().Bouton();
}

void HoteQt::ProgressionFin() {
    Applique([this] { f_.BarProg().hide(); });
}

void HoteQt::EtatMacro(const std::string& nom, int pile, bool boutons) {
    const QString n = QString::fromStdString(nom);
    Applique([this, n, pile, boutons] { f_.EtatMacro(n, pile, boutons); });
}

void HoteQt::FinProgramme() {
    Poste([this] { f_.close(); });
}

std::vector<std::pair<GenreBoite, QString>> HoteQt::Journal() const {
    std::lock_guard<std::mutex> g(m_);
    return journal_;
}
