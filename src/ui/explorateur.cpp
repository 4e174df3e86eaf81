// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/explorateur.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenuBar>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <mutex>

#include "exploration/capture.h"
#include "exploration/decodage.h"
#include "exploration/moteur.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "model/contextes.h"
#include "model/statuts.h"
#include "model/verrou.h"
#include "ui/hoteqt.h"
#include "ui/mbmain.h"
#include "ui/rechercher.h"
#include "ui/utilsim.h"

namespace {

// Delay in milliseconds before trying again when a macro line holds the interpreter lock; both the
// deferred tree refresh and AfficheInfo retry after it.
constexpr int DELAI_REESSAI_MS = 50;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Deep copy of a card node into a view node: caption, image and a key holding the live node's
// address, with each child copied recursively and pointing back at its new parent. Meme and Vivant
// only compare the key with live addresses.
std::unique_ptr<NoeudVue> Copie(const NoeudCarte& n, NoeudVue* parent) {
    auto v = std::make_unique<NoeudVue>();
    v->texte = Q(n.Texte);
    v->image = n.Image;
    v->cle = &n;
    v->parent = parent;
    v->enfants.reserve(n.Enfants.size());
    for (const auto& e : n.Enfants) v->enfants.push_back(Copie(*e, v.get()));
    return v;
}

// Two view nodes stand for the same row only when they have the same key, caption and image. A
// changed caption therefore counts as a different row, and Fusionne replaces it instead of
// updating it.
bool Meme(const NoeudVue& a, const NoeudVue& b) {
    return a.cle == b.cle && a.texte == b.texte && a.image == b.image;
}

// Maps the node kind to a standard icon of the current style; any other image value gives an empty
// icon.
QIcon IconeNoeud(int image) {
    QStyle* s = QApplication::style();
    switch (image) {
        case IMAGE_RACINE:
            return s->standardIcon(QStyle::SP_DriveHDIcon);
        case IMAGE_REPERTOIRE:
            return s->standardIcon(QStyle::SP_DirIcon);
        case IMAGE_FICHIER:
            return s->standardIcon(QStyle::SP_FileIcon);
        case IMAGE_ENREGISTREMENT:
            return s->standardIcon(QStyle::SP_FileDialogDetailedView);
        case IMAGE_TLV:
            return s->standardIcon(QStyle::SP_FileDialogInfoView);
        default:
            return {};
    }
}

// Every explorer shows the same display mode.
void PourChaqueExplorateur(const std::function<void(TDLG_MAPISO7816&)>& f) {
    // Visits every top-level widget and calls f on those that are explorer windows, so a setting
    // chosen in one window reaches all of them.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* e = qobject_cast<TDLG_MAPISO7816*>(w)) f(*e);
    }
}

}  // namespace

// ---- The picture of the tree ----

int NoeudVue::Rang() const {
    // Position among the parent's children, found by a linear search. It is 0 for a node without a
    // parent, and also 0 when the node is not among its parent's children.
    if (parent == nullptr) return 0;
    for (std::size_t i = 0; i < parent->enfants.size(); ++i) {
        if (parent->enfants[i].get() == this) return static_cast<int>(i);
    }
    return 0;
}

// Copies the context's explored tree from the MF node under the interpreter lock. The mutex is
// recursive, so callers already holding it can call this. It returns null when the context or its
// ISO part is missing, and Actualise turns that into an empty model.
std::unique_ptr<NoeudVue> PhotoArbre(int ctx) {
    std::lock_guard<std::recursive_mutex> g(VerrouInterpreteur());
    PCONTEXTE_CARTE c = Contexte(ctx);
    if (c == nullptr || c->PT_ISO() == nullptr) return nullptr;
    return Copie(c->PT_ISO()->Explo.CNodeMF, nullptr);
}

ModeleArbreCarte::ModeleArbreCarte(QObject* parent) : QAbstractItemModel(parent) {}

void ModeleArbreCarte::Vide() {
    if (racine_.enfants.empty()) return;
    beginRemoveRows({}, 0, static_cast<int>(racine_.enfants.size()) - 1);
    racine_.enfants.clear();
    endRemoveRows();
}

// The new picture is hung under a temporary root so it has the same shape as racine_ (an invisible
// root holding the MF row) before merging. The moved node's parent is reset by Fusionne when the
// node is inserted; a matched node is discarded with the temporary.
void ModeleArbreCarte::Actualise(std::unique_ptr<NoeudVue> racine) {
    NoeudVue nouveau;
    if (racine) {
        racine->parent = &nouveau;
        nouveau.enfants.push_back(std::move(racine));
    }
    Fusionne(racine_, nouveau);
}

// Merges the children in place with row signals, so the view keeps the expansion and selection of
// surviving rows. Example: old [A,B,C] and new [A,C,D] give: A matches and is merged, B matches
// neither C nor a later new child and is removed, C matches and is merged, and D is inserted at
// the end, leaving [A,C,D].
void ModeleArbreCarte::Fusionne(NoeudVue& ancien, NoeudVue& nouveau) {
    const QModelIndex pi = IndexDe(&ancien);
    // Tells whether an old row appears again among the later new children. Such a row is kept, and
    // the current new child is inserted before it; old [B] and new [A,B] give A inserted at 0,
    // then B matched.
    auto plusLoin = [&nouveau](const NoeudVue& a, std::size_t depuis) {
        for (std::size_t j = depuis; j < nouveau.enfants.size(); ++j) {
            if (Meme(a, *nouveau.enfants[j])) return true;
        }
        return false;
    };
    std::size_t k = 0;
    for (std::size_t j = 0; j < nouveau.enfants.size(); ++j) {
        std::unique_ptr<NoeudVue>& n = nouveau.enfants[j];
        // Rows the new picture no longer holds go.
        while (k < ancien.enfants.size() && !Meme(*ancien.enfants[k], *n) &&
               !plusLoin(*ancien.enfants[k], j + 1)) {
            beginRemoveRows(pi, static_cast<int>(k), static_cast<int>(k));
            ancien.enfants.erase(ancien.enfants.begin() + static_cast<std::ptrdiff_t>(k));
            endRemoveRows();
        }
        if (k < ancien.enfants.size() && Meme(*ancien.enfants[k], *n)) {
            Fusionne(*ancien.enfants[k], *n);
        } else {
            beginInsertRows(pi, static_cast<int>(k), static_cast<int>(k));
            n->parent = &ancien;
            ancien.enfants.insert(ancien.enfants.begin() + static_cast<std::ptrdiff_t>(k),
                                  std::move(n));
            endInsertRows();
        }
        ++k;
    }
    // Old rows left past the last new child are removed in one block.
    if (k < ancien.enfants.size()) {
        beginRemoveRows(pi, static_cast<int>(k), static_cast<int>(ancien.enfants.size()) - 1);
        ancien.enfants.erase(ancien.enfants.begin() + static_cast<std::ptrdiff_t>(k),
                             ancien.enfants.end());
        endRemoveRows();
    }
}

// Every valid index carries its view node as internal pointer, as set by createIndex in index and
// IndexDe.
const NoeudVue* ModeleArbreCarte::Noeud(const QModelIndex& i) const {
    return i.isValid() ? static_cast<const NoeudVue*>(i.internalPointer()) : nullptr;
}

// The invisible root and detached nodes give the invalid index, which Qt reads as the top level;
// this is also how Fusionne gets the parent index of racine_.
QModelIndex ModeleArbreCarte::IndexDe(const NoeudVue* n) const {
    if (n == nullptr || n == &racine_ || n->parent == nullptr) return {};
    return createIndex(n->Rang(), 0, const_cast<NoeudVue*>(n));
}

// Row numbers from the top row down to the node. The MF row, its third child, then that child's
// second child give {0,2,1}; an invalid index gives an empty path.
std::vector<int> ModeleArbreCarte::Chemin(const QModelIndex& i) const {
    std::vector<int> c;
    for (const NoeudVue* n = Noeud(i); n != nullptr && n != &racine_; n = n->parent)
        c.insert(c.begin(), n->Rang());
    return c;
}

// Inverse of Chemin: follows the row numbers down from the invisible root. Any out-of-range row
// gives the invalid index, and so does an empty path, since it ends on the root.
QModelIndex ModeleArbreCarte::IndexDeChemin(const std::vector<int>& chemin) const {
    const NoeudVue* n = &racine_;
    for (int r : chemin) {
        if (r < 0 || r >= static_cast<int>(n->enfants.size())) return {};
        n = n->enfants[static_cast<std::size_t>(r)].get();
    }
    return IndexDe(n);
}

// The model has one column; any other column or an out-of-range row gives the invalid index.
QModelIndex ModeleArbreCarte::index(int row, int column, const QModelIndex& parent) const {
    const NoeudVue* p = parent.isValid() ? Noeud(parent) : &racine_;
    if (column != 0 || row < 0 || row >= static_cast<int>(p->enfants.size())) return {};
    return createIndex(row, 0, p->enfants[static_cast<std::size_t>(row)].get());
}

// Rows directly under the invisible root report the invalid parent, as Qt expects for top-level
// rows.
QModelIndex ModeleArbreCarte::parent(const QModelIndex& i) const {
    const NoeudVue* n = Noeud(i);
    if (n == nullptr || n->parent == nullptr || n->parent == &racine_) return {};
    return IndexDe(n->parent);
}

int ModeleArbreCarte::rowCount(const QModelIndex& parent) const {
    // Only column 0 has children, by Qt's tree-model convention.
    if (parent.column() > 0) return 0;
    const NoeudVue* p = parent.isValid() ? Noeud(parent) : &racine_;
    return static_cast<int>(p->enfants.size());
}

int ModeleArbreCarte::columnCount(const QModelIndex&) const {
    return 1;
}

// A node gives its caption for display and its icon for decoration, and nothing for any other
// role.
QVariant ModeleArbreCarte::data(const QModelIndex& i, int role) const {
    const NoeudVue* n = Noeud(i);
    if (n == nullptr) return {};
    if (role == Qt::DisplayRole) return n->texte;
    if (role == Qt::DecorationRole) return IconeNoeud(n->image);
    return {};
}

// ---- The window ----

TDLG_MAPISO7816::TDLG_MAPISO7816(HoteQt& hote, int contexte, QWidget* parent)
    : QMainWindow(parent), hote_(hote), CC_(contexte), modele_(this) {
    setObjectName("TDLG_MAPISO7816");
    setProperty("EntreeMenu", QString("Ctx%1 Map ISO7816").arg(CC_));
    Construit();
    AppliqueTextes();

    // The display-mode radio follows the stored configuration, the search options start empty, and
    // the buttons are set for an idle window.
    MAPCTX.setText(QString::number(CC_));
    Coche(Configuration().AFFICHAGE);
    VMapRechOpt = TMapRechOpt{};
    EntreOccupe(false);
    // The context is read once the line that asked for the window has let the core go.
    ArbreModifie(CC_);

    // Tree-change and progress signals of every context arrive here; each handler ignores contexts
    // other than CC_.
    connect(&hote_, &HoteQt::ArbreModifie, this, &TDLG_MAPISO7816::ArbreModifie);
    connect(&hote_, &HoteQt::ProgressionArbre, this, &TDLG_MAPISO7816::ProgressionArbre);
}

TDLG_MAPISO7816::~TDLG_MAPISO7816() {
    // The tree and the panel go one after the other: no selection change reaches the panel.
    disconnect(Arbre_.selectionModel(), nullptr, this, nullptr);
}

// Builds the window. The labels and layouts are allocated on the heap and given to the layouts,
// while the widgets are members. The object names let AppliqueTextes find the labels with
// findChild.
void TDLG_MAPISO7816::Construit() {
    resize(1000, 640);
    setCentralWidget(&central_);
    auto* v = new QVBoxLayout(&central_);

    auto* haut = new QHBoxLayout;
    auto* lCtx = new QLabel(tr("Contexte"));
    lCtx->setObjectName("L_MAPCTX");
    MAPCTX.setObjectName("MAPCTX");
    MAPCTX.setReadOnly(true);
    MAPCTX.setMaximumWidth(40);
    auto* lCarte = new QLabel(tr("Carte"));
    lCarte->setObjectName("L_NomCarte");
    NomCarte.setObjectName("NomCarte");
    NomCarte.setReadOnly(true);
    NomCarte.setMaximumWidth(120);
    Button_GO.setObjectName("Button_GO");
    SauveMapping.setObjectName("SauveMapping");
    B_Capture.setObjectName("B_Capture");
    VueAppli.setObjectName("VueAppli");
    Affichage.setObjectName("Affichage");
    RB_Clair.setObjectName("RB_Clair");
    RB_dump.setObjectName("RB_dump");
    RB_Dump_Tag.setObjectName("RB_Dump_Tag");
    auto* modes = new QHBoxLayout(&Affichage);
    modes->addWidget(&RB_Clair);
    modes->addWidget(&RB_dump);
    modes->addWidget(&RB_Dump_Tag);
    haut->addWidget(lCtx);
    haut->addWidget(&MAPCTX);
    haut->addWidget(lCarte);
    haut->addWidget(&NomCarte);
    haut->addWidget(&Button_GO);
    haut->addWidget(&SauveMapping);
    haut->addWidget(&B_Capture);
    haut->addWidget(&VueAppli);
    haut->addWidget(&Affichage);
    haut->addStretch(1);
    v->addLayout(haut);

    Arbre_.setObjectName("Arbre");
    // The model is set before the selectionModel connection at the end of Construit, because
    // setModel installs a new selection model.
    Arbre_.setModel(&modele_);
    Arbre_.setHeaderHidden(true);
    // Long captions scroll instead of being cut.
    Arbre_.header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    Arbre_.header()->setStretchLastSection(false);
    Arbre_.setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A single selection: the panel decodes one node at a time.
    Arbre_.setSelectionMode(QAbstractItemView::SingleSelection);
    Infofichier_.setObjectName("Infofichier");
    Infofichier_.setReadOnly(true);
    Infofichier_.setLineWrapMode(QTextEdit::NoWrap);
    // A fixed-pitch font keeps hexadecimal dumps aligned in columns.
    Infofichier_.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    ZoneInfo_.setObjectName("ZoneInfo");
    ZoneInfo_.setReadOnly(true);
    ZoneInfo_.setMaximumHeight(90);

    // The tree and the decoded panel share the width in a 2:3 ratio, starting at 420 and 560
    // pixels.
    auto* partage = new QSplitter(Qt::Horizontal);
    partage->addWidget(&Arbre_);
    partage->addWidget(&Infofichier_);
    partage->setStretchFactor(0, 2);
    partage->setStretchFactor(1, 3);
    partage->setSizes({420, 560});
    v->addWidget(partage, 1);
    v->addWidget(&ZoneInfo_);

    // Menus.
    M_Fichier.setObjectName("Fichier1");
    M_Edition.setObjectName("Edition1");
    M_Affichage.setObjectName("Affichage1");
    menuBar()->addMenu(&M_Fichier);
    menuBar()->addMenu(&M_Edition);
    menuBar()->addMenu(&M_Affichage);
    menuBar()->addAction(&A_Go);
    M_Fichier.addAction(&A_SauveMapping);
    M_Fichier.addAction(&A_Quitter);
    M_Edition.addAction(&A_Rechercher);
    M_Edition.addAction(&A_RechercherSuivant);
    M_Affichage.addAction(&A_Bascule);
    M_Affichage.addAction(&A_VueAppli);
    M_Affichage.addAction(&A_Developper);
    M_Affichage.addAction(&A_Reduire);
    for (QAction* a : {&A_Go, &A_SauveMapping, &A_Quitter, &A_Rechercher, &A_RechercherSuivant,
                       &A_Bascule, &A_VueAppli, &A_Developper, &A_Reduire})
        a->setParent(this);
    A_Go.setObjectName("Go1");
    A_SauveMapping.setObjectName("SauveMapping1");
    A_Quitter.setObjectName("Quitter1");
    A_Rechercher.setObjectName("Rechercher1");
    A_RechercherSuivant.setObjectName("Recherchersuivant1");
    A_Bascule.setObjectName("BasculeTagHexa1");
    A_VueAppli.setObjectName("VueApplication1");
    A_Developper.setObjectName("Developper1");
    A_Reduire.setObjectName("Reduire1");
    A_Rechercher.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    A_RechercherSuivant.setShortcut(QKeySequence(Qt::Key_F3));
    // The shortcuts work wherever the focus is in this window.
    for (QAction* a : {&A_Rechercher, &A_RechercherSuivant}) {
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }

    connect(&Button_GO, &QPushButton::clicked, this, &TDLG_MAPISO7816::Button_GOClick);
    connect(&A_Go, &QAction::triggered, this, &TDLG_MAPISO7816::Button_GOClick);
    connect(&SauveMapping, &QPushButton::clicked, this, &TDLG_MAPISO7816::SauveMappingClick);
    connect(&B_Capture, &QPushButton::clicked, this, &TDLG_MAPISO7816::CaptureClick);
    connect(&A_SauveMapping, &QAction::triggered, this, &TDLG_MAPISO7816::SauveMappingClick);
    connect(&VueAppli, &QPushButton::clicked, this, &TDLG_MAPISO7816::VueAppliClick);
    connect(&A_VueAppli, &QAction::triggered, this, &TDLG_MAPISO7816::VueAppliClick);
    connect(&A_Quitter, &QAction::triggered, this, &QWidget::close);
    connect(&A_Rechercher, &QAction::triggered, this, &TDLG_MAPISO7816::Rechercher1Click);
    connect(&A_RechercherSuivant, &QAction::triggered, this,
            &TDLG_MAPISO7816::RecherchersuivantClick);
    connect(&A_Developper, &QAction::triggered, this, &TDLG_MAPISO7816::DevelopperClick);
    connect(&A_Reduire, &QAction::triggered, this, &TDLG_MAPISO7816::ReduireClick);
    // The three radio buttons share one handler, which reads the checked one.
    for (QRadioButton* rb : {&RB_Clair, &RB_dump, &RB_Dump_Tag})
        connect(rb, &QRadioButton::clicked, this, &TDLG_MAPISO7816::RB_Click);
    // Each change of current node redraws the decoded panel.
    connect(Arbre_.selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { AfficheInfo(); });
}

// All visible texts are set in one place, so a language change can apply them again. The Go
// caption follows TrtEnCours_, as in EntreOccupe.
void TDLG_MAPISO7816::AppliqueTextes() {
    setWindowTitle(tr("Explorateur carte au format ISO7816-4"));
    if (auto* l = findChild<QLabel*>("L_MAPCTX")) l->setText(tr("Contexte"));
    if (auto* l = findChild<QLabel*>("L_NomCarte")) l->setText(tr("Carte"));
    Button_GO.setText(TrtEnCours_ ? tr("Stop") : tr("Go"));
    SauveMapping.setText(tr("Sauve mapping"));
    B_Capture.setText(tr("Capture"));
    B_Capture.setToolTip(tr("Enregistre la carte explorée comme carte simulée (.SIM)"));
    VueAppli.setText(tr("Vue Application"));
    Affichage.setTitle(tr("Affichage"));
    RB_Clair.setText(tr("Décodé"));
    RB_dump.setText(tr("Dump"));
    RB_Dump_Tag.setText(tr("XML"));
    M_Fichier.setTitle(tr("&Fichier"));
    M_Edition.setTitle(tr("&Edition"));
    M_Affichage.setTitle(tr("&Affichage"));
    A_Go.setText(tr("&Go"));
    A_SauveMapping.setText(tr("Sauve Mapping"));
    A_Quitter.setText(tr("&Quitter"));
    A_Rechercher.setText(tr("Rechercher"));
    A_RechercherSuivant.setText(tr("Rechercher suivant"));
    A_Bascule.setText(tr("&Bascule Tag/Hexa"));
    A_VueAppli.setText(tr("Vue application"));
    A_Developper.setText(tr("&Développer tout"));
    A_Reduire.setText(tr("&Réduire"));
}

void TDLG_MAPISO7816::changeEvent(QEvent* e) {
    if (e->type() == QEvent::LanguageChange) {
        AppliqueTextes();
        // The decoded panel is made of catalogue texts: render the node again.
        AfficheInfo();
    }
    QMainWindow::changeEvent(e);
}

// Mode 1 is dump and 2 is XML; 0 and any other value show decoded. RB_Click stores the same
// numbers, and SauveMappingClick treats 2 as XML.
void TDLG_MAPISO7816::Coche(int mode) {
    switch (mode) {
        case 1:
            RB_dump.setChecked(true);
            break;
        case 2:
            RB_Dump_Tag.setChecked(true);
            break;
        default:
            RB_Clair.setChecked(true);
            break;
    }
}

// During a walk the menus and A_Go are disabled, while Button_GO stays enabled and reads "Stop".
// The result actions need an idle window and a finished walk (explore_). Find-next is only
// switched off here; Recherche switches it on.
void TDLG_MAPISO7816::EntreOccupe(bool occupe) {
    TrtEnCours_ = occupe;
    Button_GO.setText(occupe ? tr("Stop") : tr("Go"));
    A_Quitter.setEnabled(!occupe);
    Affichage.setEnabled(!occupe);
    const bool fait = !occupe && explore_;
    SauveMapping.setEnabled(fait);
    A_SauveMapping.setEnabled(fait);
    B_Capture.setEnabled(fait);
    VueAppli.setEnabled(fait);
    A_VueAppli.setEnabled(fait);
    A_Rechercher.setEnabled(fait);
    if (!fait) A_RechercherSuivant.setEnabled(false);
    for (QMenu* m : {&M_Fichier, &M_Edition, &M_Affichage}) m->menuAction()->setEnabled(!occupe);
    A_Go.setEnabled(!occupe);
}

// Go pressed during a walk, or while the explorer is not at rest, asks the walk to stop instead.
void TDLG_MAPISO7816::Button_GOClick() {
    if (TrtEnCours_ || EtatExplorateur(CC_) != EtatExploration::Repos) {
        DemandeArret(CC_);
        return;
    }
    // A macro line holding the core: the window does not wait for it.
    std::unique_lock<std::recursive_mutex> verrou(VerrouInterpreteur(), std::try_to_lock);
    if (!verrou.owns_lock()) {
        HoteCourant().Boite(GenreBoite::Avertissement, Message(ST_OCCUPE));
        return;
    }
    // Clearing oubliee_ lets RafraichitArbre show trees again after a forgotten card.
    explore_ = false;
    oubliee_ = false;
    modele_.Vide();
    Infofichier_.clear();
    ZoneInfo_.clear();
    EntreOccupe(true);
    // The walk lets events through after every file and record: the tree grows and "Stop"
    // can be pressed.
    const std::int32_t status = ConstruitArbre(CC_);
    ApresExploration(status);
}

// Only status 0 counts as explored. Busy and impossible statuses raise a box, and other nonzero
// statuses only reach the info zone. The tree is then collapsed to the MF row plus its first child
// when that child is a directory; MF gets the focus only on success.
void TDLG_MAPISO7816::ApresExploration(std::int32_t status) {
    explore_ = status == 0;
    EntreOccupe(false);
    RafraichitArbre();
    MontreZoneInfo(Q(LigneProgression(CC_)));
    if (status == ST_OCCUPE || status == ST_CONTEXTE_OCCUPE || status == MSG_EXPLORATION_IMPOSSIBLE) {
        HoteCourant().Boite(GenreBoite::Avertissement, Message(status));
    }
    Arbre_.collapseAll();
    const QModelIndex racine = modele_.index(0, 0);
    if (!racine.isValid()) return;
    Arbre_.expand(racine);
    const QModelIndex premier = modele_.index(0, 0, racine);
    if (premier.isValid() && modele_.Noeud(premier)->image == IMAGE_REPERTOIRE)
        Arbre_.expand(premier);
    if (explore_) {
        Arbre_.setCurrentIndex(racine);
        Arbre_.setFocus();
    }
}

// Groups notifications: the flag keeps at most one refresh pending. The zero-delay timer runs once
// the current event has returned. When a macro line still holds the lock, the refresh is tried
// again after 50 ms, with the flag cleared just before so the retry can schedule itself.
void TDLG_MAPISO7816::ArbreModifie(int ctx) {
    if (ctx != CC_ || rafraichissementProgramme_) return;
    rafraichissementProgramme_ = true;
    QTimer::singleShot(0, this, [this] {
        if (EssaieRafraichir()) {
            rafraichissementProgramme_ = false;
        } else {
            // A macro line holds the core: try again in a moment.
            QTimer::singleShot(DELAI_REESSAI_MS, this, [this] {
                rafraichissementProgramme_ = false;
                ArbreModifie(CC_);
            });
        }
    });
}

// A try-lock, so the window never blocks on a macro line; false means nothing was refreshed.
bool TDLG_MAPISO7816::EssaieRafraichir() {
    std::unique_lock<std::recursive_mutex> verrou(VerrouInterpreteur(), std::try_to_lock);
    if (!verrou.owns_lock()) return false;
    RafraichitArbre();
    return true;
}

// Once the card is forgotten, the tree stays empty until the next Go. The lock is recursive, so
// the callers in this file, which already hold it, take it again here.
void TDLG_MAPISO7816::RafraichitArbre() {
    if (oubliee_) {
        modele_.Vide();
        return;
    }
    std::lock_guard<std::recursive_mutex> g(VerrouInterpreteur());
    PCONTEXTE_CARTE c = Contexte(CC_);
    // The card name is read from the table only when the type is below NB_TYPES_CARTE; otherwise
    // the field is blank.
    NomCarte.setText(c != nullptr && c->CARTE < NB_TYPES_CARTE
                         ? Q(std::string(NOMS_CARTES[c->CARTE]))
                         : QString());
    modele_.Actualise(PhotoArbre(CC_));
}

void TDLG_MAPISO7816::ProgressionArbre(int ctx, const QString& ligne) {
    if (ctx == CC_) MontreZoneInfo(ligne);
}

// The progression line comes first, followed by the context's information lines. An empty
// progression line is dropped when other lines follow it.
void TDLG_MAPISO7816::MontreZoneInfo(const QString& progression) {
    QStringList l;
    l << progression;
    for (const std::string& s : LignesInformation(CC_)) l << Q(s);
    if (l.size() > 1 && l.front().isEmpty()) l.pop_front();
    ZoneInfo_.setPlainText(l.join('\n'));
}

// Maps a view node back to its live node by following the same row numbers from the MF node and
// checking the key at every step. Null comes back as soon as a row or key no longer matches, so a
// stale picture is never followed. The chain leaves out the invisible root, whose parent is null.
NoeudCarte* TDLG_MAPISO7816::Vivant(const NoeudVue* v) const {
    if (v == nullptr) return nullptr;
    PCONTEXTE_CARTE c = Contexte(CC_);
    if (c == nullptr || c->PT_ISO() == nullptr) return nullptr;
    std::vector<const NoeudVue*> chaine;
    for (const NoeudVue* n = v; n != nullptr && n->parent != nullptr; n = n->parent)
        chaine.insert(chaine.begin(), n);
    if (chaine.empty()) return nullptr;
    NoeudCarte* n = &c->PT_ISO()->Explo.CNodeMF;
    if (chaine.front()->cle != n) return nullptr;
    for (std::size_t i = 1; i < chaine.size(); ++i) {
        const std::size_t r = static_cast<std::size_t>(chaine[i]->Rang());
        if (r >= n->Enfants.size() || n->Enfants[r].get() != chaine[i]->cle) return nullptr;
        n = n->Enfants[r].get();
    }
    return n;
}

// The panel is cleared first and stays empty during a walk. When the lock is busy, the whole call
// is retried after 50 ms.
void TDLG_MAPISO7816::AfficheInfo() {
    Infofichier_.clear();
    if (TrtEnCours_) return;
    const NoeudVue* v = modele_.Noeud(Arbre_.currentIndex());
    if (v == nullptr) return;
    std::unique_lock<std::recursive_mutex> verrou(VerrouInterpreteur(), std::try_to_lock);
    if (!verrou.owns_lock()) {
        QTimer::singleShot(DELAI_REESSAI_MS, this, &TDLG_MAPISO7816::AfficheInfo);
        return;
    }
    NoeudCarte* n = Vivant(v);
    if (n == nullptr) {
        // The tree changed under the picture: take it again.
        RafraichitArbre();
        return;
    }
    PCONTEXTE_CARTE c = Contexte(CC_);
    const CONFIGURATION& conf = Configuration();
    // Decoding uses the card's message file, the configured metro name and the stored display
    // mode.
    const SOURCES_DECODAGE sources = SourcesProgramme(c->F_MSGCarte, conf.E_Metro_Nom);
    const OPTIONS_DECODAGE o = OptionsContexte(CC_, conf.AFFICHAGE, sources);
    LignesDecodage lignes;
    RendDonneesEnClair(o, *n, lignes);
    QStringList texte;
    for (const std::string& l : lignes) texte << Q(l);
    Infofichier_.setPlainText(texte.join('\n'));
}

void TDLG_MAPISO7816::RB_Click() {
    // The radio order gives the stored number: decoded 0, dump 1, XML 2.
    const int mode = RB_Clair.isChecked() ? 0 : RB_dump.isChecked() ? 1 : 2;
    {
        std::unique_lock<std::recursive_mutex> verrou(VerrouInterpreteur(), std::try_to_lock);
        if (!verrou.owns_lock()) {
            // When the lock is busy, nothing is stored and the radios go back to the stored mode,
            // so display and configuration agree.
            Coche(Configuration().AFFICHAGE);
            return;
        }
        AccesConfiguration conf = ConfigurationModifiable();
        conf->AFFICHAGE = static_cast<OCTET>(mode);
    }
    // The block above has released the lock. Each explorer, this one included, checks the same
    // radio and redraws, and AfficheInfo takes the lock itself.
    PourChaqueExplorateur([mode](TDLG_MAPISO7816& e) {
        e.Coche(mode);
        e.AfficheInfo();
    });
}

void TDLG_MAPISO7816::DevelopperClick() {
    if (TrtEnCours_) return;
    Arbre_.expandAll();
    AfficheInfo();
}

// MF becomes current, everything is collapsed, then MF and each of its directory children are
// opened. This opens more than ApresExploration, which opens only the first child.
void TDLG_MAPISO7816::ReduireClick() {
    if (TrtEnCours_) return;
    const QModelIndex racine = modele_.index(0, 0);
    if (!racine.isValid()) return;
    Arbre_.setCurrentIndex(racine);
    Arbre_.collapseAll();
    Arbre_.expand(racine);
    for (int i = 0; i < modele_.rowCount(racine); ++i) {
        const QModelIndex e = modele_.index(i, 0, racine);
        if (modele_.Noeud(e)->image == IMAGE_REPERTOIRE) Arbre_.expand(e);
    }
    AfficheInfo();
}

void TDLG_MAPISO7816::VueAppliClick() {
    if (TrtEnCours_) return;
    // The card type is read under the lock, which is released before any dialog opens. A missing
    // context counts as XXX and falls to the warning.
    int carte;
    {
        std::lock_guard<std::recursive_mutex> g(VerrouInterpreteur());
        PCONTEXTE_CARTE c = Contexte(CC_);
        carte = c != nullptr ? c->CARTE : XXX;
    }
    if (carte == EMV) {
        TMBMain d(this, CC_);
        if (d.Valide()) d.exec();
        return;
    }
    if (carte == SIM) {
        TUtilSIM d(this, CC_);
        // UtilSIM points at the open dialog so CarteOubliee can close it; it is reset once exec
        // returns.
        UtilSIM = &d;
        d.exec();
        UtilSIM = nullptr;
        return;
    }
    HoteCourant().Boite(GenreBoite::Avertissement, Message(MSG_EXPLORATION_IMPOSSIBLE));
}

void TDLG_MAPISO7816::SauveMappingClick() {
    if (TrtEnCours_) return;
    // Display mode 2 saves XML; every other mode saves text.
    const bool xml = Configuration().AFFICHAGE == 2;
    QFileDialog d(this, tr("Sauve mapping"), Q(Configuration().REPERTOIRE));
    d.setObjectName("DialogueSauveMapping");
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setDefaultSuffix(xml ? "xml" : "txt");
    d.setNameFilter(xml ? tr("eXtensible Markup Language (*.xml)") : tr("texte (*.txt)"));
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return;
    SauveMappingVers(d.selectedFiles().front());
}

// Busy lock gives ST_OCCUPE; any nonzero status shows a box and is also returned to the caller.
std::int32_t TDLG_MAPISO7816::SauveMappingVers(const QString& chemin) {
    std::int32_t status;
    {
        std::unique_lock<std::recursive_mutex> verrou(VerrouInterpreteur(), std::try_to_lock);
        status = verrou.owns_lock() ? SauveMappingContexte(CC_, chemin.toStdString()) : ST_OCCUPE;
    }
    if (status != 0) HoteCourant().Boite(GenreBoite::Avertissement, Message(status));
    return status;
}

void TDLG_MAPISO7816::CaptureClick() {
    if (TrtEnCours_ || !explore_) return;
    QFileDialog d(this, tr("Capture de la carte"), Q(Configuration().REPERTOIRE));
    d.setObjectName("DialogueCapture");
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setDefaultSuffix("SIM");
    d.setNameFilter(tr("Simul (*.SIM)"));
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return;
    const QString chemin = d.selectedFiles().front();
    QInputDialog code(this);
    code.setObjectName("DialogueCodeCapture");
    code.setWindowTitle(tr("Capture de la carte"));
    code.setLabelText(tr("Code que VERIFY acceptera sur la capture (vide : aucun)"));
    // The code is typed with masked echo, and an empty code is accepted as "none". Cancelling
    // either this box or the file dialog captures nothing.
    code.setTextEchoMode(QLineEdit::Password);
    if (code.exec() != QDialog::Accepted) return;
    CaptureVers(chemin, code.textValue());
}

std::int32_t TDLG_MAPISO7816::CaptureVers(const QString& chemin, const QString& code) {
    std::int32_t status;
    {
        std::unique_lock<std::recursive_mutex> verrou(VerrouInterpreteur(), std::try_to_lock);
        status = verrou.owns_lock()
                     ? CaptureCarte(CC_, chemin.toStdString(), code.toStdString())
                     : ST_OCCUPE;
    }
    if (status != 0) HoteCourant().Boite(GenreBoite::Avertissement, Message(status));
    return status;
}

void TDLG_MAPISO7816::Rechercher1Click() {
    if (TrtEnCours_ || !explore_) return;
    // The search dialog writes its choices into VMapRechOpt; the search runs unless it was
    // cancelled.
    TMAPRechercher d(this, VMapRechOpt);
    d.exec();
    if (VMapRechOpt.RechEtat != rechannul) Recherche();
}

void TDLG_MAPISO7816::RecherchersuivantClick() {
    // Find-next works only once Recherche has enabled it.
    if (TrtEnCours_ || !A_RechercherSuivant.isEnabled()) return;
    VMapRechOpt.RechEtat = rechsuiv;
    Recherche();
}

void TDLG_MAPISO7816::Recherche() {
    // Find-next is enabled before the state check, so it stays on even when the dialog gave
    // neither search nor next.
    A_RechercherSuivant.setEnabled(true);
    if (VMapRechOpt.RechEtat != rechrech && VMapRechOpt.RechEtat != rechsuiv) return;
    std::vector<int> chemin;
    {
        std::unique_lock<std::recursive_mutex> verrou(VerrouInterpreteur(), std::try_to_lock);
        if (!verrou.owns_lock()) {
            HoteCourant().Boite(GenreBoite::Avertissement, Message(ST_OCCUPE));
            return;
        }
        PCONTEXTE_CARTE c = Contexte(CC_);
        if (c == nullptr || c->PT_ISO() == nullptr) return;
        NoeudCarte& racine = c->PT_ISO()->Explo.CNodeMF;
        NoeudCarte* selection = Vivant(modele_.Noeud(Arbre_.currentIndex()));
        // The search starts from the live node behind the current row; a stale or empty selection
        // gives null.
        const NoeudCarte* trouve = ::Recherche(racine, selection, VMapRechOpt);
        // The path is built from the found node up through its parents, with the MF node giving
        // the first row number.
        for (const NoeudCarte* n = trouve; n != nullptr; n = n->Parent)
            chemin.insert(chemin.begin(), static_cast<int>(n->Rang()));
        // The picture is taken again before the path is looked up, so the row numbers match the
        // live tree.
        if (trouve != nullptr) RafraichitArbre();
    }
    const QModelIndex i = chemin.empty() ? QModelIndex() : modele_.IndexDeChemin(chemin);
    // Nothing found, or a path outside the picture, ends with the end-of-search message.
    if (!i.isValid()) {
        HoteCourant().Boite(GenreBoite::Information, Message(MSG_RECHERCHE_FIN));
        return;
    }
    Arbre_.setCurrentIndex(i);
    Arbre_.scrollTo(i);
    AfficheInfo();
    Arbre_.setFocus();
}

void TDLG_MAPISO7816::CarteOubliee() {
    // The utilities show a card that is gone.
    if (UtilSIM != nullptr) UtilSIM->reject();
    // oubliee_ keeps the tree empty through later refreshes until the next Go. EntreOccupe then
    // reapplies the enabling with explore_ now false.
    explore_ = false;
    oubliee_ = true;
    modele_.Vide();
    Infofichier_.clear();
    ZoneInfo_.clear();
    NomCarte.clear();
    EntreOccupe(TrtEnCours_);
}

void TDLG_MAPISO7816::closeEvent(QCloseEvent* e) {
    if (TrtEnCours_ || EtatExplorateur(CC_) != EtatExploration::Repos) {
        // Never closed under a walk: the walk is asked to stop instead.
        DemandeArret(CC_);
        e->ignore();
        return;
    }
    {
        // The explored tree is reset only when the lock is free; otherwise the window closes and
        // the tree stays.
        std::unique_lock<std::recursive_mutex> verrou(VerrouInterpreteur(), std::try_to_lock);
        if (verrou.owns_lock()) ReinitialiseArbre(CC_);
    }
    explore_ = false;
    modele_.Vide();
    Infofichier_.clear();
    ZoneInfo_.clear();
    EntreOccupe(false);
    // The host refreshes its information bar once this window no longer shows the card.
    hote_.MajBarreInfos();
    QMainWindow::closeEvent(e);
}
