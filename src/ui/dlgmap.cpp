// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dlgmap.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFileDialog>
#include <QFont>
#include <QFontDatabase>
#include <QHeaderView>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>

#include "host/hote.h"
#include "model/catalogue.h"
#include "model/types.h"
#include "model/verrou.h"
#include "ui/mbanque.h"

namespace {

// Shows a card's memory map in a window of tabs filled from one snapshot. FenetreMap schedules a
// read on a zero timer, retries while the core is busy, and takes the snapshot through
// LectureMemoireM9 or LectureMemoireM4, the latter asking the holder code through TPINCode.
// OngletsM9 or OngletsM4 turn the snapshot into tab contents, shown in read-only GrilleTexte grids
// backed by ModeleGrille. A language change rebuilds texts and grids from the same snapshot while
// keeping scroll positions; closing marks the window to read again when next shown. TDLG_MapB4B0
// and TDLG_MapM9 add capture and analysis buttons, and DeclareFenetresMap registers both with the
// window manager.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// A core's grid of words as rows: address, binary, hexadecimal and, when asked, characters.
QVector<QStringList> Lignes(const std::vector<LIGNE_MOT>& mots, bool ascii) {
    QVector<QStringList> l;
    l.reserve(static_cast<int>(mots.size()));
    for (const LIGNE_MOT& m : mots) {
        QStringList r{Q(m.ADR), Q(m.BIN), Q(m.HEXA)};
        if (ascii) r << Q(m.ASCII);
        l.push_back(r);
    }
    return l;
}

// Rows of a string table from index depuis on; Remplit passes 1 to skip the first row, which it
// uses as headers.
QVector<QStringList> Lignes(const std::vector<std::vector<std::string>>& t, std::size_t depuis) {
    QVector<QStringList> l;
    for (std::size_t i = depuis; i < t.size(); ++i) {
        QStringList r;
        for (const std::string& c : t[i]) r << Q(c);
        l.push_back(r);
    }
    return l;
}

// Row 9C0 of a B4B0: the address, three cells, then the nine bit cells the legend names.
constexpr int PREMIERE_CASE_BITS_9C0 = 4;
// With the bits starting at cell 4, a 9C0 row needs more than 13 cells for the legend to head its
// columns.
constexpr int NB_CASES_BITS_9C0 = 9;

// A bit legend cut into the cells it stands over: a word a cell; four blanks or more stand
// for a cell without a name.
QStringList CasesLegende(const QString& legende) {
    // e.g. "A B    C" gives A, B, an empty cell, then C; a run of four blanks or more gives one
    // empty cell however long it is. The space appended to the legend flushes the last word.
    QStringList cases;
    int blancs = 0;
    QString mot;
    for (const QChar c : legende + ' ') {
        if (c != ' ') {
            if (blancs >= 4) cases << QString();
            blancs = 0;
            mot += c;
            continue;
        }
        if (!mot.isEmpty()) cases << mot;
        mot.clear();
        ++blancs;
    }
    return cases;
}

// Retries of a read whose start found the core busy with another long operation.
constexpr int ATTENTE_OCCUPE_MS = 50;

}  // namespace

// ---- Grids ----

void ModeleGrille::Definit(QStringList entetes, QVector<QStringList> lignes) {
    // Resetting also drops the bold flags, so DefinitGras must come after Definit to take effect.
    beginResetModel();
    entetes_ = std::move(entetes);
    lignes_ = std::move(lignes);
    gras_.clear();
    endResetModel();
}

void ModeleGrille::DefinitGras(QVector<bool> gras) {
    gras_ = std::move(gras);
    // Flags are by row; rows past the vector's end stay normal. dataChanged covers the whole grid
    // so the views repaint the fonts.
    if (!lignes_.isEmpty()) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int ModeleGrille::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(lignes_.size());
}

int ModeleGrille::columnCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    // The column count is the widest of the headers and the rows, so short rows leave empty cells
    // and headers alone give columns to an empty grid.
    qsizetype n = entetes_.size();
    for (const QStringList& l : lignes_) n = std::max(n, l.size());
    return static_cast<int>(n);
}

QString ModeleGrille::Texte(int ligne, int colonne) const {
    // Out-of-range rows or columns give an empty string, which data relies on for short rows.
    if (ligne < 0 || ligne >= lignes_.size()) return QString();
    const QStringList& l = lignes_[ligne];
    return colonne >= 0 && colonne < l.size() ? l[colonne] : QString();
}

QVariant ModeleGrille::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return QVariant();
    if (role == Qt::DisplayRole) return Texte(index.row(), index.column());
    if (role == Qt::FontRole && index.row() < gras_.size() && gras_[index.row()]) {
        // Bold rows keep the system fixed font that GrilleTexte also uses.
        QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        f.setBold(true);
        return f;
    }
    return QVariant();
}

QVariant ModeleGrille::headerData(int section, Qt::Orientation o, int role) const {
    if (role != Qt::DisplayRole || o != Qt::Horizontal) return QVariant();
    return section < entetes_.size() ? entetes_[section] : QString();
}

Qt::ItemFlags ModeleGrille::flags(const QModelIndex& index) const {
    // Cells are enabled but neither selectable nor editable.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

// Read-only display with no selection, focus or editing; row height is the font height plus 4
// pixels, which LimiteHauteur reuses.
GrilleTexte::GrilleTexte(bool entetes, QWidget* parent) : QTableView(parent) {
    setModel(&modele_);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setVisible(entetes);
    horizontalHeader()->setStretchLastSection(true);
}

void GrilleTexte::Definit(QStringList entetes, QVector<QStringList> lignes) {
    modele_.Definit(std::move(entetes), std::move(lignes));
    // Columns are resized after each fill, since content width changes with the snapshot and the
    // language.
    resizeColumnsToContents();
}

void GrilleTexte::LimiteHauteur(int lignes) {
    // Rows shown: the smaller of the request and the row count, at least 1. e.g. LimiteHauteur(6)
    // on a two-row grid with 20-pixel rows and a 1-pixel frame gives 2*20+2+2 = 44, plus the
    // header height if shown.
    const int n = std::max(1, std::min(lignes, std::max(1, modele_.rowCount())));
    int h = n * verticalHeader()->defaultSectionSize() + 2 * frameWidth() + 2;
    if (horizontalHeader()->isVisible()) h += horizontalHeader()->sizeHint().height();
    setFixedHeight(h);
}

// ---- Holder code ----

TPINCode::TPINCode(QWidget* parent)
    : QDialog(parent),
      CB_Masque(tr("Saisie masquée")),
      B_Valider(tr("Valider")),
      B_Annuler(tr("Annuler")),
      disposition_(this) {
    setObjectName("TPINCode");
    setWindowTitle(tr("Présentation PIN carte"));
    E_PIN.setObjectName("E_PIN");
    // At most 14 characters; Valider also cuts to 14 after trimming.
    E_PIN.setMaxLength(14);
    E_PIN.setEchoMode(QLineEdit::Password);
    CB_Masque.setObjectName("CB_Masque");
    // Masked by default; the check box switches the echo mode.
    CB_Masque.setChecked(true);
    L_Erreur.setObjectName("L_Erreur");
    L_Erreur.setStyleSheet("color: #b00000");
    L_Erreur.setWordWrap(true);
    L_Erreur.hide();
    B_Valider.setObjectName("B_Valider");
    B_Valider.setDefault(true);
    B_Annuler.setObjectName("B_Annuler");
    disposition_.addWidget(&E_PIN);
    disposition_.addWidget(&CB_Masque);
    disposition_.addWidget(&L_Erreur);
    boutons_.addStretch();
    boutons_.addWidget(&B_Valider);
    boutons_.addWidget(&B_Annuler);
    disposition_.addLayout(&boutons_);
    connect(&CB_Masque, &QCheckBox::toggled, this, [this](bool masque) {
        E_PIN.setEchoMode(masque ? QLineEdit::Password : QLineEdit::Normal);
    });
    connect(&B_Valider, &QPushButton::clicked, this, &TPINCode::Valider);
    connect(&B_Annuler, &QPushButton::clicked, this, &QDialog::reject);
    setMinimumWidth(320);
}

void TPINCode::Valider() {
    // Trimmed then cut to 14 characters; EncodePIN decides whether the text can be sent, and a
    // refusal shows the message under the field, selects the text and keeps the dialog open.
    const std::string saisie = E_PIN.text().trimmed().left(14).toStdString();
    // A code the card cannot be sent never leaves the dialog.
    if (!EncodePIN(saisie)) {
        L_Erreur.setText(Q(Message(ST_MAP_FORMAT_PIN)));
        L_Erreur.show();
        E_PIN.selectAll();
        E_PIN.setFocus();
        return;
    }
    code_ = saisie;
    accept();
}

// Runs the dialog modally: nullopt when cancelled, otherwise the accepted code.
std::optional<std::string> TPINCode::Demande(QWidget* parent) {
    TPINCode d(parent);
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    return d.Code();
}

// ---- Map windows ----

FenetreMap::FenetreMap(int ctx, bool m9, SOURCE_MEMOIRE source, QWidget* parent)
    : QWidget(parent, Qt::Window),
      disposition_(this),
      ctx_(ctx),
      m9_(m9),
      source_(source),
      SG_EtatFab(false),
      SG_Cle1B(false),
      SG_Cle1A(false),
      SG_JeuSecret(false),
      SG_Cle2A(false),
      SG_Cle2B(false),
      SG_ZA(true),
      SG_ZC(true),
      SG_ZT(true),
      SG_ZL(true),
      SG_Fabrication(false),
      SG_Protect(true),
      SG_Zones(true),
      SG_DUMP(true) {
    // The secret and fabrication grids are built without a header row; the zone, protection, zones
    // and dump grids with one.
    L_Contexte.setObjectName("L_Contexte");
    L_Carte.setObjectName("L_Carte");
    MapCarte.setObjectName("MapCarte");
    MapCarte.setReadOnly(true);
    // The card name field is shown only for an M9.
    MapCarte.setVisible(m9);
    L_Etat.setObjectName("L_Etat");
    entete_.addWidget(&L_Contexte);
    entete_.addSpacing(16);
    entete_.addWidget(&L_Carte);
    entete_.addWidget(&MapCarte, 1);
    entete_.addStretch();
    entete_.addWidget(&L_Etat);
    disposition_.addLayout(&entete_);
    tabs_.setObjectName("PageControl");
    disposition_.addWidget(&tabs_, 1);
    disposition_.addLayout(&boutons_);
    B_Fermer.setObjectName("B_Fermer");
    connect(&B_Fermer, &QPushButton::clicked, this, &QWidget::close);

    // "Secrète": the manufacturing words and the keys, one small grid each.
    struct {
        // References tie each row to its label and grid; titles stay untranslated source text so
        // AppliqueTextes can translate them again on each language change.
        QLabel& l;
        GrilleTexte& g;
        const char* nom;
        const char* titre;
    } secretes[] = {
        {L_EtatFab, SG_EtatFab, "SG_EtatFab", QT_TR_NOOP("État et clé de fabrication")},
        {L_Cle1B, SG_Cle1B, "SG_Cle1B", QT_TR_NOOP("Clé 1B")},
        {L_Cle1A, SG_Cle1A, "SG_Cle1A", QT_TR_NOOP("Clé 1A")},
        {L_JeuSecret, SG_JeuSecret, "SG_JeuSecret", QT_TR_NOOP("Jeu secret")},
        {L_Cle2A, SG_Cle2A, "SG_Cle2A", QT_TR_NOOP("Clé 2A")},
        {L_Cle2B, SG_Cle2B, "SG_Cle2B", QT_TR_NOOP("Clé 2B")},
    };
    int rang = 0;
    for (auto& s : secretes) {
        s.g.setObjectName(s.nom);
        libellesSecrets_.emplace_back(&s.l, s.titre);
        s.l.setAlignment(Qt::AlignRight | Qt::AlignTop);
        dispSecrete_.addWidget(&s.l, rang, 0);
        dispSecrete_.addWidget(&s.g, rang, 1);
        ++rang;
    }
    L_CT.setObjectName("L_CT");
    // L_CT sits beside the secret set's grid, the fourth entry, row 3.
    dispSecrete_.addWidget(&L_CT, 3, 2, Qt::AlignTop);
    dispSecrete_.setColumnStretch(1, 1);
    // The stretch on the row after the last grid keeps the grids at the top.
    dispSecrete_.setRowStretch(rang, 1);
    pageSecrete_.setLayout(&dispSecrete_);
    // The label names the group of three words at the top of the secret set's grid.
    connect(SG_JeuSecret.verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int haut) {
        if (SG_JeuSecret.Modele().rowCount() == 0) return;
        // Three rows per group, capped at CT4: scroll value 7 gives CT2, 20 gives CT4.
        L_CT.setText("CT" + QString::number(std::min(haut / 3, 4)));
    });

    SG_ZA.setObjectName("SG_ZA");
    SG_ZC.setObjectName("SG_ZC");
    SG_ZT.setObjectName("SG_ZT");
    SG_ZL.setObjectName("SG_ZL");
    SG_Fabrication.setObjectName("SG_Fabrication");
    L_Legende.setObjectName("L_Legende");
    L_Legende.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    dispFabrication_.addWidget(&L_Legende);
    dispFabrication_.addWidget(&SG_Fabrication, 1);
    pageFabrication_.setLayout(&dispFabrication_);
    SG_Protect.setObjectName("SG_Protect");
    SG_Zones.setObjectName("SG_Zones");
    SG_DUMP.setObjectName("SG_DUMP");

    // Tab order is fixed here; texts come from AppliqueTextes and visibility from Remplit, both
    // finding tabs by page.
    for (QWidget* page :
         {&pageSecrete_, static_cast<QWidget*>(&SG_ZA), static_cast<QWidget*>(&SG_ZC),
          static_cast<QWidget*>(&SG_ZT), static_cast<QWidget*>(&SG_ZL), &pageFabrication_,
          static_cast<QWidget*>(&SG_Protect), static_cast<QWidget*>(&SG_Zones),
          static_cast<QWidget*>(&SG_DUMP)})
        tabs_.addTab(page, QString());
    tabs_.setCurrentWidget(&pageFabrication_);
    // Called qualified; each subclass calls its own AppliqueTextes in its constructor, which
    // chains back to this one.
    FenetreMap::AppliqueTextes();
    resize(980, 580);
    // The read is only scheduled; the grids are filled when Lit runs from the event loop.
    ProgrammeLecture();
}

void FenetreMap::AppliqueTextes() {
    L_Contexte.setText(tr("Contexte %1").arg(ctx_));
    B_Fermer.setText(tr("Fermer"));
    for (const auto& [l, source] : libellesSecrets_) l->setText(tr(source));
    // The confidential tab of an M9 is named by the catalogue, with the rows.
    const std::pair<QWidget*, QString> titres[] = {
        {&pageSecrete_, tr("Secrète")},
        {&SG_ZA, tr("Accès")},
        {&SG_ZC, m9_ ? Q(onglets_.TitreConfidentielle) : tr("Confidentielle")},
        {&SG_ZT, m9_ ? tr("Travail 1") : tr("Transaction")},
        {&SG_ZL, tr("Lecture")},
        {&pageFabrication_, tr("Fabrication")},
        {&SG_Protect, tr("Protec.")},
        {&SG_Zones, tr("Zones")},
        {&SG_DUMP, tr("Dump")},
    };
    // Tabs are found by page, so their order in this table does not matter.
    for (const auto& [page, titre] : titres) tabs_.setTabText(tabs_.indexOf(page), titre);
    L_Etat.setText(TexteEtat());
    // Before the first read there is nothing to refill.
    if (!lue_) return;
    // The same snapshot in the new language; each grid keeps its place.
    std::vector<std::pair<GrilleTexte*, int>> places;
    // findChildren also returns grids of child windows; the window() test keeps only this
    // window's.
    for (GrilleTexte* g : findChildren<GrilleTexte*>()) {
        if (g->window() == this) places.emplace_back(g, g->verticalScrollBar()->value());
    }
    // Tab contents are recomputed from the kept snapshot; the card is not read again.
    onglets_ = m9_ ? OngletsM9(instantane_) : OngletsM4(instantane_);
    Remplit();
    for (const auto& [g, haut] : places) {
        // The view lays out its new rows first, so the scroll range is current before the old
        // position is restored.
        g->doItemsLayout();
        g->verticalScrollBar()->setValue(haut);
    }
}

void FenetreMap::changeEvent(QEvent* e) {
    if (e->type() == QEvent::LanguageChange) AppliqueTextes();
    QWidget::changeEvent(e);
}

QString FenetreMap::TexteEtat() const {
    // Order of precedence: reading, then card forgotten, then read error, then simulated or read
    // card.
    if (aLire_ || enCours_) return Q(Message(ST_MAP_TITRE));
    if (oubliee_) return tr("Carte retirée du contexte : instantané conservé");
    if (statut_ != 0) return Q(Message(statut_));
    return instantane_.SIMULE ? tr("Carte simulée") : tr("Carte lue");
}

FenetreMap::~FenetreMap() = default;

void FenetreMap::ProgrammeLecture() {
    // Resetting these makes TexteEtat show the reading message and AppliqueTextes skip refilling
    // until Lit ends.
    aLire_ = true;
    lue_ = false;
    oubliee_ = false;
    L_Etat.setText(TexteEtat());
    // After the window has been registered and shown: the read lets events through.
    QTimer::singleShot(0, this, &FenetreMap::Lit);
}

void FenetreMap::Lit() {
    // A second queued shot finds aLire_ false and returns.
    if (!aLire_) return;
    GardeOccupation garde;
    if (!garde.Acquise()) {
        // Another long operation holds the core: retry in 50 ms with aLire_ still set.
        QTimer::singleShot(ATTENTE_OCCUPE_MS, this, &FenetreMap::Lit);
        return;
    }
    aLire_ = false;
    // enCours_ makes closeEvent refuse to close while the read lets events through, such as during
    // the PIN dialog.
    enCours_ = true;
    INSTANTANE_MEMOIRE s;
    {
        // The card cannot be forgotten under the read.
        GardeContexte marque(ctx_);
        if (m9_) {
            statut_ = LectureMemoireM9(ctx_, s, source_);
        } else {
            // The PIN dialog opens, parented to this window, only when the M4 read calls this
            // provider.
            const FournisseurPIN pin = [this] { return TPINCode::Demande(this); };
            statut_ = LectureMemoireM4(ctx_, pin, s, source_);
        }
    }
    // The snapshot is kept even when the read fails; statut_ is what TexteEtat shows then.
    enCours_ = false;
    instantane_ = std::move(s);
    onglets_ = m9_ ? OngletsM9(instantane_) : OngletsM4(instantane_);
    Remplit();
    MajBoutons();
    lue_ = true;
    // Lecture is emitted last, once the grids, the buttons and lue_ all follow the new snapshot.
    emit Lecture();
}

void FenetreMap::MontreOnglet(QWidget& page, const QString& titre, bool visible) {
    const int i = tabs_.indexOf(&page);
    if (i < 0) return;
    // An empty title keeps the tab's current text.
    if (!titre.isEmpty()) tabs_.setTabText(i, titre);
    tabs_.setTabVisible(i, visible);
}

void FenetreMap::Remplit() {
    const ONGLETS_MAP& o = onglets_;
    const INSTANTANE_MEMOIRE& s = instantane_;
    const auto carte = static_cast<std::size_t>(s.CARTE);
    // A card index past NOMS_CARTES shows "?".
    const std::string_view nom = carte < NOMS_CARTES.size() ? NOMS_CARTES[carte] : "?";
    L_Carte.setText(
        tr("Carte : %1").arg(QString::fromUtf8(nom.data(), static_cast<qsizetype>(nom.size()))));
    MapCarte.setText(Q(s.NomCarte));
    L_Etat.setText(TexteEtat());

    // The second header comes from catalogue message 658; the access-zone grid has no Ascii
    // column.
    const QStringList tete{tr("Adr"), Q(Message(658)), tr("Hexa"), tr("Ascii")};
    const QStringList teteCompteur{tr("Adr"), Q(Message(658)), tr("Hexa")};
    RemplitSecrete();
    SG_ZA.Definit(teteCompteur, Lignes(o.ZA, false));
    SG_ZC.Definit(tete, Lignes(o.ZC, true));
    SG_ZT.Definit(tete, Lignes(o.ZT, true));
    SG_ZL.Definit(tete, Lignes(o.ZL, true));
    SG_DUMP.Definit(tete, Lignes(o.Dump, true));

    QVector<QStringList> fab;
    for (const LIGNE_FABRICATION& l : o.Fabrication) {
        QStringList r{Q(l.ADR)};
        for (const std::string& c : l.CELLULES) r << Q(c);
        fab.push_back(r);
    }
    // The B4B0 legend names the bit cells of row 9C0, the first row: it heads their columns.
    const QStringList cases = CasesLegende(Q(o.LegendeBits));
    // Headers only for a B4B0 legend of exactly nine cells and a first row of at least 14 cells;
    // four empty headers then precede the nine names, which head columns 4 to 12.
    const bool enTete = !m9_ && cases.size() == NB_CASES_BITS_9C0 && !fab.isEmpty() &&
                        fab.front().size() > PREMIERE_CASE_BITS_9C0 + NB_CASES_BITS_9C0;
    QStringList teteFab;
    if (enTete) teteFab = QStringList(PREMIERE_CASE_BITS_9C0, QString()) + cases;
    SG_Fabrication.Definit(teteFab, fab);
    SG_Fabrication.horizontalHeader()->setVisible(enTete);
    L_Legende.setText(Q(o.LegendeBits));
    // Otherwise the legend is shown as a text line above the grid, unless it is empty.
    L_Legende.setVisible(!enTete && !o.LegendeBits.empty());

    // The first row of the protections and zones tables is their header; the remaining rows are
    // data.
    if (!o.Protections.empty()) {
        QStringList t;
        for (const std::string& c : o.Protections.front()) t << Q(c);
        SG_Protect.Definit(t, Lignes(o.Protections, 1));
    } else {
        SG_Protect.Definit({}, {});
    }
    if (!o.Zones.empty()) {
        QStringList t;
        for (const std::string& c : o.Zones.front()) t << Q(c);
        SG_Zones.Definit(t, Lignes(o.Zones, 1));
    } else {
        SG_Zones.Definit({}, {});
    }

    const QString confidentielle = m9_ ? Q(o.TitreConfidentielle) : tr("Confidentielle");
    // Visibility comes from the tab contents; titles not given here stay as AppliqueTextes set
    // them.
    MontreOnglet(pageSecrete_, QString(), o.OngletSecrete);
    MontreOnglet(SG_ZA, QString(), o.OngletAcces);
    MontreOnglet(SG_ZC, confidentielle, o.OngletConfidentielle);
    MontreOnglet(SG_ZT, QString(), o.OngletTransaction);
    MontreOnglet(SG_ZL, QString(), o.OngletLecture);
}

// Each secret grid gets a fixed height of a few rows so the six fit on one page.
void FenetreMap::RemplitSecrete() {
    const ONGLETS_MAP& o = onglets_;
    QVector<QStringList> etat = Lignes(o.EtatFab, false);
    const QString noms[] = {tr("Mémoire état transitoire"), tr("Clé de fabrication")};
    // The first two state rows get a name cell in front, moving their other cells one column
    // right.
    for (int i = 0; i < etat.size() && i < 2; ++i) etat[i].prepend(noms[i]);
    SG_EtatFab.Definit({}, etat);
    SG_EtatFab.LimiteHauteur(2);
    if (o.Cle1BAbsente) {
        // An absent key 1B shows catalogue message 640 in a single cell instead of rows.
        SG_Cle1B.Definit({}, {{Q(Message(640))}});
    } else {
        SG_Cle1B.Definit({}, Lignes(o.Cle1B, false));
    }
    SG_Cle1B.LimiteHauteur(4);
    SG_Cle1A.Definit({}, Lignes(o.Cle1A, false));
    SG_Cle1A.LimiteHauteur(2);
    if (o.JeuSecretVide) {
        // An empty secret set shows catalogue message 659 and clears the CT label.
        SG_JeuSecret.Definit({}, {{Q(Message(659))}});
        L_CT.clear();
    } else {
        SG_JeuSecret.Definit({}, Lignes(o.JeuSecret, false));
        L_CT.setText(o.JeuSecret.empty() ? QString() : QString("CT0"));
    }
    SG_JeuSecret.LimiteHauteur(6);
    SG_Cle2A.Definit({}, Lignes(o.Cle2A, false));
    SG_Cle2A.LimiteHauteur(2);
    SG_Cle2B.Definit({}, Lignes(o.Cle2B, false));
    SG_Cle2B.LimiteHauteur(2);
}

// Matches a visible tab by its current, translated text.
QWidget* FenetreMap::Onglet(const QString& titre) {
    for (int i = 0; i < tabs_.count(); ++i) {
        if (tabs_.isTabVisible(i) && tabs_.tabText(i) == titre) return tabs_.widget(i);
    }
    return nullptr;
}

GrilleTexte* FenetreMap::Grille(const char* nom) {
    return findChild<GrilleTexte*>(nom);
}

// Writes the snapshot held rather than the card, so it still works after the card was forgotten; a
// failure is shown with the path and returned.
std::int32_t FenetreMap::Capture(const QString& chemin) {
    const std::int32_t st = CaptureInstantane(instantane_, chemin.toStdString());
    if (st != 0)
        HoteCourant().Boite(GenreBoite::Erreur, Message(st) + " : " + chemin.toStdString());
    return st;
}

void FenetreMap::ChoisitCapture() {
    // Nothing to capture before the first read.
    if (!lue_) return;
    const QString chemin =
        QFileDialog::getSaveFileName(this, tr("Capture de la carte"), QString(),
                                     tr("Cartes simulées (*.SIM);;Tous les fichiers (*)"));
    if (chemin.isEmpty()) return;
    Capture(chemin);
}

void FenetreMap::CarteOubliee() {
    // The snapshot is ours: what is shown and what a capture writes stay as read.
    oubliee_ = true;
    L_Etat.setText(TexteEtat());
}

void FenetreMap::closeEvent(QCloseEvent* e) {
    // A read in progress lets events through: the window stays until it has ended.
    if (enCours_) {
        e->ignore();
        return;
    }
    // The next show of this window reads the card again.
    relireALOuverture_ = true;
    QWidget::closeEvent(e);
}

void FenetreMap::showEvent(QShowEvent* e) {
    // A map opened again reads the card again.
    if (relireALOuverture_ && !e->spontaneous()) {
        relireALOuverture_ = false;
        ProgrammeLecture();
    }
    QWidget::showEvent(e);
}

// ---- M4 / B4B0 ----

TDLG_MapB4B0::TDLG_MapB4B0(int ctx, SOURCE_MEMOIRE source, QWidget* parent)
    : FenetreMap(ctx, false, source, parent) {
    setObjectName("TDLG_MapB4B0");
    // The base constructor's qualified call only reached the base version, so this class's texts
    // are applied here.
    TDLG_MapB4B0::AppliqueTextes();
    B_CAPTURE.setObjectName("B_CAPTURE");
    b_CB.setObjectName("b_CB");
    b_CB.hide();
    // Stays disabled until a read returns an M4 or B4B0.
    B_CAPTURE.setEnabled(false);
    boutons_.addWidget(&B_CAPTURE);
    boutons_.addWidget(&b_CB);
    boutons_.addStretch();
    boutons_.addWidget(&B_Fermer);
    connect(&B_CAPTURE, &QPushButton::clicked, this, [this] { ChoisitCapture(); });
    connect(&b_CB, &QPushButton::clicked, this, [this] { OuvreAnalyse(); });
}

TDLG_MapB4B0::~TDLG_MapB4B0() = default;

void TDLG_MapB4B0::AppliqueTextes() {
    FenetreMap::AppliqueTextes();
    setWindowTitle(tr("Mapping de la carte M4 ou B4-B0'"));
    setProperty("EntreeMenu", "Ctx" + QString::number(Ctx()) + " Map M4/B4");
    B_CAPTURE.setText(tr("Capture carte M4/B4"));
    b_CB.setText(tr("Analyse carte bancaire"));
}

void TDLG_MapB4B0::MajBoutons() {
    const INSTANTANE_MEMOIRE& s = Instantane();
    // Called after each read.
    B_CAPTURE.setEnabled(s.CARTE == M4 || s.CARTE == B4B0);
    b_CB.setVisible(Onglets().BoutonAnalyse);
    // An analysis of the former snapshot would no longer match what the map shows.
    if (banque_) {
        banque_->close();
        banque_.reset();
    }
}

TMBanque* TDLG_MapB4B0::OuvreAnalyse() {
    // One analysis window per map, built on demand from the current snapshot and
    // application-modal; later calls reuse it until the next read discards it. Gives nullptr
    // before a read or when the snapshot offers no analysis.
    if (!Lue() || !Onglets().BoutonAnalyse) return nullptr;
    if (!banque_) {
        banque_ = std::make_unique<TMBanque>(Instantane(), this);
        banque_->setWindowModality(Qt::ApplicationModal);
    }
    GestionnaireFenetres::Active(*banque_);
    return banque_.get();
}

// ---- M9 ----

TDLG_MapM9::TDLG_MapM9(int ctx, SOURCE_MEMOIRE source, QWidget* parent)
    : FenetreMap(ctx, true, source, parent) {
    setObjectName("TDLG_MapM9");
    TDLG_MapM9::AppliqueTextes();
    b_Capture.setObjectName("b_Capture");
    b_Vitale.setObjectName("b_Vitale");
    b_Capture.setEnabled(false);
    b_Vitale.setEnabled(false);
    boutons_.addWidget(&b_Capture);
    boutons_.addWidget(&b_Vitale);
    boutons_.addStretch();
    boutons_.addWidget(&B_Fermer);
    connect(&b_Capture, &QPushButton::clicked, this, [this] { ChoisitCapture(); });
}

void TDLG_MapM9::AppliqueTextes() {
    FenetreMap::AppliqueTextes();
    setWindowTitle(tr("Mapping de la carte M9"));
    setProperty("EntreeMenu", "MAP M9 CTX " + QString::number(Ctx()));
    b_Capture.setText(tr("Capture carte M9"));
    b_Vitale.setText(tr("Analyse Vitale"));
}

void TDLG_MapM9::MajBoutons() {
    // Capture is only offered for an M9 snapshot.
    b_Capture.setEnabled(Instantane().CARTE == M9);
}

// Each factory builds a map for the context number it is given, with the default source and no
// parent.
void DeclareFenetresMap(GestionnaireFenetres& fenetres) {
    fenetres.DeclareGenre(FenetreCarte::CarteM4, [](int ctx) -> std::unique_ptr<QWidget> {
        return std::make_unique<TDLG_MapB4B0>(ctx);
    });
    fenetres.DeclareGenre(FenetreCarte::CarteM9, [](int ctx) -> std::unique_ptr<QWidget> {
        return std::make_unique<TDLG_MapM9>(ctx);
    });
}
