// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/utilsim.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "exploration/codessim.h"
#include "host/hote.h"
#include "model/catalogue.h"

namespace {

// Column widths in pixels for name, number and TON/NPI, in the order in which PrepareGrille
// receives the titles.
constexpr int LARGEURS_REPERTOIRE[] = {150, 150, 50};
// Code fields are capped at twice this width, 220 pixels.
constexpr int LARGEUR_CODE = 110;
// "X" for every character of a masked code.
constexpr auto STYLE_MASQUE = "QLineEdit { lineedit-password-character: 88; }";

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The flags leave out ItemIsEditable, so cells can be selected but not edited.
QTableWidgetItem* Cellule(const std::string& texte) {
    auto* i = new QTableWidgetItem(Q(texte));
    i->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return i;
}

// The column count follows the titles given: three for a phone book, four for the codes. Selection
// works on one whole row at a time, and no edit trigger is active.
void PrepareGrille(QTableWidget& g, const std::vector<std::int32_t>& titres) {
    g.setColumnCount(static_cast<int>(titres.size()));
    QStringList t;
    for (std::int32_t m : titres) t << Q(Message(m));
    g.setHorizontalHeaderLabels(t);
    g.verticalHeader()->setVisible(false);
    g.setEditTriggers(QAbstractItemView::NoEditTriggers);
    g.setSelectionBehavior(QAbstractItemView::SelectRows);
    g.setSelectionMode(QAbstractItemView::SingleSelection);
}

}  // namespace

// Order matters here. Construit creates the tabs that AppliqueTextes names. Masque(true) matches
// the checkbox that Construit checks. MajChanger disables the change fields until a current code
// is typed. The grids themselves are filled on the first show.
TUtilSIM::TUtilSIM(QWidget* parent, int MONCONTEXTE) : QDialog(parent), CC_(MONCONTEXTE) {
    setObjectName("TUtilSIM");
    setModal(true);
    Construit();
    AppliqueTextes();
    Masque(true);
    MajChanger();
}

void TUtilSIM::Construit() {
    resize(800, 520);
    Onglets_.setObjectName("Onglets");
    Onglets_.setUsesScrollButtons(false);
    // Each phone book page is a table above a "Nombre" label and its count, and the tab widget
    // takes ownership of each page. The codes page is added after them, at index NB_REPERTOIRES
    // (6).
    for (int i = 0; i < NB_REPERTOIRES; ++i) {
        QTableWidget& g = Repertoire(i);
        g.setObjectName(QString("SG_Repertoire%1").arg(i));
        PrepareGrille(g, {MSG_TITRE_NOM, MSG_TITRE_NUMERO, MSG_TITRE_TON_NPI});
        for (int c = 0; c < 3; ++c) g.setColumnWidth(c, LARGEURS_REPERTOIRE[c]);
        // The narrow TON/NPI column takes the room left, its title in full.
        g.horizontalHeader()->setStretchLastSection(true);
        QLineEdit& n = Nombre(i);
        n.setObjectName(QString("E_Nombre%1").arg(i));
        n.setReadOnly(true);
        n.setMaximumWidth(60);
        auto* page = new QWidget;
        auto* v = new QVBoxLayout(page);
        v->addWidget(&g, 1);
        auto* bas = new QHBoxLayout;
        bas->addWidget(&LNombres_[static_cast<std::size_t>(i)]);
        bas->addWidget(&n);
        bas->addStretch(1);
        v->addLayout(bas);
        Onglets_.addTab(page, QString());
    }

    Codes_.setObjectName("SG_Codes");
    PrepareGrille(Codes_,
                  {MSG_TITRE_CODE, MSG_TITRE_RESTANTS, MSG_TITRE_DEBLOCAGE, MSG_TITRE_PRESENTE});
    Codes_.horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    Codes_.horizontalHeader()->setStretchLastSection(true);
    CodeSelectionne_.setObjectName("CodeSelectionne");
    CodeSelectionne_.setReadOnly(true);
    CodeSelectionne_.setMaximumWidth(120);
    Operations_.setObjectName("Operations");
    // Every page's tab in sight.
    Operations_.setUsesScrollButtons(false);
    for (auto [e, nom] : {std::pair{&CODE_, "CODE"},
                          {&CODE_ACTUEL_, "CODE_ACTUEL"},
                          {&NOUVEAU_CODE_, "NOUVEAU_CODE"},
                          {&VERIFICATION_, "VERIFICATION"}}) {
        e->setObjectName(nom);
        e->setMaximumWidth(LARGEUR_CODE * 2);
    }
    B_Verifier_.setObjectName("B_Verifier");
    B_Changer_.setObjectName("B_Changer");
    SaisieMasquee_.setObjectName("SaisieMasquee");
    SaisieMasquee_.setChecked(true);
    Quitter_.setObjectName("Quitter");

    auto* fv = new QFormLayout(&PageVerifier_);
    fv->addRow(&LCODE_, &CODE_);
    fv->addRow(QString(), &B_Verifier_);
    auto* fc = new QFormLayout(&PageChanger_);
    fc->addRow(&LCODE_ACTUEL_, &CODE_ACTUEL_);
    fc->addRow(&LNOUVEAU_CODE_, &NOUVEAU_CODE_);
    fc->addRow(&LVERIFICATION_, &VERIFICATION_);
    fc->addRow(QString(), &B_Changer_);
    (new QVBoxLayout(&PageDebloquer_))->addWidget(&NonImplemente1_);
    (new QVBoxLayout(&PageInvalider_))->addWidget(&NonImplemente2_);
    Operations_.addTab(&PageVerifier_, QString());
    Operations_.addTab(&PageChanger_, QString());
    Operations_.addTab(&PageDebloquer_, QString());
    Operations_.addTab(&PageInvalider_, QString());

    auto* v = new QVBoxLayout(&PageCodes_);
    auto* haut = new QHBoxLayout;
    haut->addWidget(&Codes_, 3);
    auto* droite = new QVBoxLayout;
    auto* choisi = new QHBoxLayout;
    choisi->addWidget(&LCodeSelectionne_);
    choisi->addWidget(&CodeSelectionne_);
    choisi->addStretch(1);
    droite->addLayout(choisi);
    droite->addWidget(&Operations_);
    droite->addWidget(&SaisieMasquee_);
    droite->addStretch(1);
    haut->addLayout(droite, 2);
    v->addLayout(haut, 1);
    v->addWidget(&Attention1_);
    v->addWidget(&Attention2_);
    Onglets_.addTab(&PageCodes_, QString());
    // The codes tab stays disabled until RemplitCode gets at least one code. The operations and
    // the mask box stay hidden until a code is selected.
    Onglets_.setTabEnabled(NB_REPERTOIRES, false);
    Operations_.setVisible(false);
    SaisieMasquee_.setVisible(false);

    auto* racine = new QVBoxLayout(this);
    racine->addWidget(&Onglets_, 1);
    auto* boutons = new QHBoxLayout;
    boutons->addStretch(1);
    boutons->addWidget(&Quitter_);
    racine->addLayout(boutons);

    // Only the new row is passed on. SelectionneCode handles -1 when the grid empties.
    connect(&Codes_, &QTableWidget::currentCellChanged, this,
            [this](int ligne) { SelectionneCode(ligne); });
    connect(&B_Verifier_, &QPushButton::clicked, this, &TUtilSIM::VerifierClick);
    connect(&B_Changer_, &QPushButton::clicked, this, &TUtilSIM::ChangerClick);
    // Each keystroke in the change fields reruns MajChanger's step-by-step enabling.
    for (QLineEdit* e : {&CODE_ACTUEL_, &NOUVEAU_CODE_, &VERIFICATION_})
        connect(e, &QLineEdit::textChanged, this, &TUtilSIM::MajChanger);
    connect(&SaisieMasquee_, &QCheckBox::toggled, this, &TUtilSIM::Masque);
    connect(&Quitter_, &QPushButton::clicked, this, &QDialog::reject);
}

// Also runs on a language change, so every visible text is set here. The six titles follow the
// index order of the phone book tabs, and index NB_REPERTOIRES is the codes tab.
void TUtilSIM::AppliqueTextes() {
    setWindowTitle(tr("Utilitaires SIM"));
    const QString titres[] = {tr("N° abrégés"),  tr("N° fixes"),  tr("N° internat."),
                              tr("N° Services"), tr("N° barrés"), tr("N° appelés")};
    for (int i = 0; i < NB_REPERTOIRES; ++i) {
        Onglets_.setTabText(i, titres[i]);
        LNombres_[static_cast<std::size_t>(i)].setText(tr("Nombre"));
    }
    Onglets_.setTabText(NB_REPERTOIRES, tr("Gestion codes"));
    LCodeSelectionne_.setText(tr("Code sélectionné"));
    Operations_.setTabText(0, tr("Vérifier"));
    Operations_.setTabText(1, tr("Changer"));
    Operations_.setTabText(2, tr("Débloquer"));
    Operations_.setTabText(3, tr("Invalider"));
    LCODE_.setText(tr("CODE"));
    LCODE_ACTUEL_.setText(tr("CODE ACTUEL"));
    LNOUVEAU_CODE_.setText(tr("NOUVEAU CODE"));
    LVERIFICATION_.setText(tr("VERIFICATION"));
    for (QLineEdit* e : {&CODE_, &CODE_ACTUEL_, &NOUVEAU_CODE_, &VERIFICATION_})
        e->setToolTip(tr("Code secret : ASCII par défaut, # pour hexa"));
    B_Verifier_.setText(tr("Vérifier"));
    B_Changer_.setText(tr("Changer"));
    NonImplemente1_.setText(tr("non implémenté"));
    NonImplemente2_.setText(tr("non implémenté"));
    SaisieMasquee_.setText(tr("Saisie masquée"));
    Attention1_.setText(
        tr("Attention, les opérations réalisées ici peuvent  modifier certaines "
           "données des DF et MF mais elles ne seront"));
    Attention2_.setText(
        tr("pas visible dans la fenêtre de l'explorateur tant qu'une nouvelle "
           "lecture de la carte n'aura pas été faite."));
    Quitter_.setText(tr("Quitter"));
}

void TUtilSIM::changeEvent(QEvent* e) {
    if (e->type() == QEvent::LanguageChange) AppliqueTextes();
    QDialog::changeEvent(e);
}

// The base class runs first, then rempli_ keeps later shows from filling again. Every tab is
// filled, but status keeps only the first nonzero result: if tabs 2 and 4 both fail, only tab 2's
// status is reported.
void TUtilSIM::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (rempli_) return;
    rempli_ = true;
    std::int32_t status = 0;
    for (int i = 0; i < NB_REPERTOIRES; ++i) {
        const std::int32_t s = RemplitRepertoire(i);
        if (status == 0) status = s;
    }
    // A core held by a macro line is said once; the codes are not asked then.
    if (status != 0) {
        HoteCourant().Boite(GenreBoite::Avertissement, Message(status));
        return;
    }
    RemplitCode();
}

// An index outside 0 to 5 changes nothing and returns 0. The grid and count are rewritten whatever
// the status, so a read with no rows leaves the tab empty with a count of 0.
std::int32_t TUtilSIM::RemplitRepertoire(int onglet) {
    if (onglet < 0 || onglet >= NB_REPERTOIRES) return 0;
    std::vector<LIGNE_REPERTOIRE> lignes;
    const std::int32_t status =
        RepertoireContexte(CC_, FICHIERS_REPERTOIRE[static_cast<std::size_t>(onglet)], lignes);
    QTableWidget& g = Repertoire(onglet);
    g.setRowCount(static_cast<int>(lignes.size()));
    for (int r = 0; r < static_cast<int>(lignes.size()); ++r) {
        const LIGNE_REPERTOIRE& l = lignes[static_cast<std::size_t>(r)];
        g.setItem(r, 0, Cellule(l.NOM));
        g.setItem(r, 1, Cellule(l.NUMERO));
        g.setItem(r, 2, Cellule(l.TON_NPI));
    }
    Nombre(onglet).setText(QString::number(lignes.size()));
    return status;
}

// The tab is disabled first, so any path that ends without codes leaves it disabled.
void TUtilSIM::RemplitCode() {
    Onglets_.setTabEnabled(NB_REPERTOIRES, false);
    std::vector<LIGNE_CODE> lignes;
    const std::int32_t status = RemplitCodesContexte(CC_, lignes);
    if (status != 0) {
        // Codes the card was not asked about are not offered.
        HoteCourant().Boite(GenreBoite::Avertissement, Message(status));
        lignes.clear();
    }
    AfficheCodes(lignes);
    // An empty list leaves the tab disabled. Otherwise the first row becomes current and its
    // operations are shown.
    if (lignes.empty()) return;
    Onglets_.setTabEnabled(NB_REPERTOIRES, true);
    Codes_.setCurrentCell(0, 0);
    SelectionneCode(0);
}

// codes_ changes before the grid, and the grid's signals are blocked while rows are rewritten.
// This way no currentCellChanged reaches SelectionneCode while the rows and codes_ are out of
// step. The previous current row is selected again if it still exists.
void TUtilSIM::AfficheCodes(const std::vector<LIGNE_CODE>& lignes) {
    codes_ = lignes;
    const int courante = Codes_.currentRow();
    {
        const QSignalBlocker bloque(Codes_);
        Codes_.setRowCount(static_cast<int>(lignes.size()));
        for (int r = 0; r < static_cast<int>(lignes.size()); ++r) {
            const LIGNE_CODE& l = lignes[static_cast<std::size_t>(r)];
            Codes_.setItem(r, 0, Cellule(l.NOM));
            Codes_.setItem(r, 1, Cellule(l.RESTANTS));
            Codes_.setItem(r, 2, Cellule(l.DEBLOCAGE));
            Codes_.setItem(r, 3, Cellule(l.PRESENTE));
        }
        if (courante >= 0 && courante < Codes_.rowCount()) Codes_.selectRow(courante);
    }
}

// A row outside codes_, such as -1 after the grid empties, clears the name and hides the
// operations.
void TUtilSIM::SelectionneCode(int ligne) {
    if (ligne < 0 || ligne >= static_cast<int>(codes_.size())) {
        CodeSelectionne_.clear();
        Operations_.setVisible(false);
        SaisieMasquee_.setVisible(false);
        return;
    }
    const LIGNE_CODE& c = codes_[static_cast<std::size_t>(ligne)];
    // Setting the current cell under a blocker keeps the signal from calling this method again.
    if (Codes_.currentRow() != ligne) {
        const QSignalBlocker bloque(Codes_);
        Codes_.setCurrentCell(ligne, 0);
    }
    Codes_.selectRow(ligne);
    CodeSelectionne_.setText(Q(c.NOM));
    // APPLICABLE decides whether any operation is shown, and UTILISABLE whether verifying and
    // changing are enabled. MajChanger then redoes the per-field enabling inside the change page.
    Operations_.setVisible(c.APPLICABLE);
    SaisieMasquee_.setVisible(c.APPLICABLE);
    CODE_.setEnabled(c.UTILISABLE);
    B_Verifier_.setEnabled(c.UTILISABLE);
    PageChanger_.setEnabled(c.UTILISABLE);
    MajChanger();
}

// Each step opens once the one before it has text. For example, with only CODE ACTUEL typed,
// NOUVEAU CODE is enabled while VERIFICATION and the button are not.
void TUtilSIM::MajChanger() {
    const bool actuel = !CODE_ACTUEL_.text().isEmpty();
    const bool nouveau = !NOUVEAU_CODE_.text().isEmpty();
    const bool verification = !VERIFICATION_.text().isEmpty();
    NOUVEAU_CODE_.setEnabled(actuel);
    VERIFICATION_.setEnabled(actuel && nouveau);
    B_Changer_.setEnabled(actuel && nouveau && verification);
}

// The style sheet reaches every line edit of the dialog and shows each hidden character as X. The
// echo mode of the four code fields follows the box.
void TUtilSIM::Masque(bool masque) {
    setStyleSheet(masque ? STYLE_MASQUE : "");
    for (QLineEdit* e : {&CODE_, &CODE_ACTUEL_, &NOUVEAU_CODE_, &VERIFICATION_})
        e->setEchoMode(masque ? QLineEdit::Password : QLineEdit::Normal);
}

// Returns null when there is no current row, the row is outside codes_, or its CHV is 0. With
// confirmation asked and ESSAIS at 1, a No to the question also returns null. The pointer points
// into codes_, which AfficheCodes replaces, so its fields must be read before ApresOperation runs.
const LIGNE_CODE* TUtilSIM::CodeChoisi(bool confirmeDernierEssai) {
    const int ligne = Codes_.currentRow();
    if (ligne < 0 || ligne >= static_cast<int>(codes_.size())) return nullptr;
    const LIGNE_CODE* c = &codes_[static_cast<std::size_t>(ligne)];
    if (c->CHV == 0) return nullptr;
    // A wrong code on the last try blocks it: only the unblock code would then help.
    if (confirmeDernierEssai && c->ESSAIS == 1 &&
        !HoteCourant().Question(
            tr("Dernier essai : un code faux bloque %1. Continuer ?").arg(Q(c->NOM)).toStdString()))
        return nullptr;
    return c;
}

void TUtilSIM::VerifierClick() {
    const LIGNE_CODE* c = CodeChoisi(true);
    if (c == nullptr) return;
    std::vector<LIGNE_CODE> lignes;
    // c->CHV is read here, before ApresOperation may replace codes_.
    const std::int32_t status =
        VerifieCodeContexte(CC_, c->CHV, CODE_.text().toStdString(), lignes);
    // A refused text stays for correction; a code the card saw is not kept on screen.
    if (status != MSG_CODE_SIM_REFUSE) CODE_.clear();
    ApresOperation(status, lignes);
}

void TUtilSIM::ChangerClick() {
    // The mismatch is checked before CodeChoisi, so mismatched entries never lead to the last-try
    // question and are never passed to ChangeCodeContexte.
    if (NOUVEAU_CODE_.text() != VERIFICATION_.text()) {
        HoteCourant().Boite(GenreBoite::Avertissement, Message(MSG_CODES_DIFFERENTS));
        return;
    }
    const LIGNE_CODE* c = CodeChoisi(true);
    if (c == nullptr) return;
    std::vector<LIGNE_CODE> lignes;
    const std::int32_t status = ChangeCodeContexte(CC_, c->CHV, CODE_ACTUEL_.text().toStdString(),
                                                   NOUVEAU_CODE_.text().toStdString(),
                                                   VERIFICATION_.text().toStdString(), lignes);
    // Clearing the fields fires textChanged, so MajChanger disables the later steps again.
    if (status != MSG_CODE_SIM_REFUSE) {
        for (QLineEdit* e : {&CODE_ACTUEL_, &NOUVEAU_CODE_, &VERIFICATION_}) e->clear();
    }
    ApresOperation(status, lignes);
}

// An empty list keeps the grid as it was. SelectionneCode then reapplies the current row's flags,
// which the new rows may have changed. MSG_CODE_CHANGE is reported as information, and any other
// nonzero status as a warning.
void TUtilSIM::ApresOperation(std::int32_t status, const std::vector<LIGNE_CODE>& lignes) {
    // The row shows what the card now says of the code.
    if (!lignes.empty()) AfficheCodes(lignes);
    SelectionneCode(Codes_.currentRow());
    if (status == MSG_CODE_CHANGE) {
        HoteCourant().Boite(GenreBoite::Information, Message(status));
    } else if (status != 0) {
        HoteCourant().Boite(GenreBoite::Avertissement, Message(status));
    }
}
