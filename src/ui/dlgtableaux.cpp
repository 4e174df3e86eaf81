// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dlgtableaux.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>

#include "model/catalogue.h"

// Question is a replaceable function object rather than a direct call: CB_TableauxChange and
// reject both ask through it. By default it shows a Yes/No/Cancel box titled QUIBO, and a test can
// assign a function that returns a fixed answer.
std::function<QMessageBox::StandardButton(QWidget*, const QString&)> TDLG_EditTableau::Question =
    [](QWidget* parent, const QString& texte) {
        return QMessageBox::question(parent, "QUIBO", texte,
                                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    };

// ---- Model ----

int ModeleTableau::rowCount(const QModelIndex& parent) const {
    // The model is flat: only the invisible root has rows, and any child index gets 0, so the view
    // sees exactly LIGNES_GRILLE rows and never a tree.
    return parent.isValid() ? 0 : LIGNES_GRILLE;
}

int ModeleTableau::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : COLONNES_GRILLE;
}

QVariant ModeleTableau::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole) {
        // Nothing is cached here: every paint reads TexteCellule on the shared editing copy, so
        // after an edit the view changes only once dataChanged is emitted (Rafraichit or
        // OctetChange).
        return QString::fromStdString(TexteCellule(e_, index.row(), index.column()));
    }
    if (role == Qt::TextAlignmentRole) {
        // Column 0 is right-aligned and every other cell is centred, so each nibble and character
        // sits in the middle of its narrow column.
        return QVariant::fromValue(index.column() == 0 ? Qt::AlignRight | Qt::AlignVCenter
                                                       : Qt::AlignCenter);
    }
    return {};
}

Qt::ItemFlags ModeleTableau::flags(const QModelIndex& index) const {
    // Cells where OctetCellule gives a negative value hold no byte, so they stay enabled but can't
    // be selected; only nibble and character cells highlight.
    if (OctetCellule(index.row(), index.column()) < 0) return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void ModeleTableau::Rafraichit() {
    // A single signal covers the whole grid; it is used after ChargeTableau replaces the copy with
    // another table.
    emit dataChanged(index(0, 0), index(LIGNES_GRILLE - 1, COLONNES_GRILLE - 1));
}

// ---- Grid ----

GrilleHexa::GrilleHexa(TDLG_EditTableau& dlg, EDITION_TABLEAU& e) : dlg_(dlg), e_(e) {}

void GrilleHexa::PlaceCurseur() {
    // place_ marks the move as coming from the model, so the currentChanged that setCurrentIndex
    // triggers doesn't go back into SelectionneCellule and recurse; scrollTo keeps the cursor in
    // view.
    place_ = true;
    const QModelIndex i = model()->index(e_.LIGNE, e_.COLONNE);
    setCurrentIndex(i);
    scrollTo(i);
    place_ = false;
}

void GrilleHexa::currentChanged(const QModelIndex& actuel, const QModelIndex& ancien) {
    QTableView::currentChanged(actuel, ancien);
    // The base call comes first so the view's own state is updated. Programmatic moves and invalid
    // indexes stop here; only user clicks reach SelectionneCellule.
    if (place_ || !actuel.isValid()) return;
    // A click: only nibble and character cells; anything else puts the cursor back.
    if (!SelectionneCellule(e_, actuel.row(), actuel.column())) PlaceCurseur();
}

bool GrilleHexa::focusNextPrevChild(bool next) {
    // Tab belongs to the grid: it moves to the next byte.
    (void)next;
    // Returning false keeps the focus in the grid, so Tab arrives in keyPressEvent as
    // TOUCHE_TABLEAU::Tab instead of moving to the buttons. Dispose also turns off the view's own
    // Tab navigation.
    return false;
}

void GrilleHexa::keyPressEvent(QKeyEvent* ev) {
    struct {
        int cle;
        TOUCHE_TABLEAU touche;
    } static constexpr MOUVEMENTS[] = {
        {Qt::Key_Tab, TOUCHE_TABLEAU::Tab},          {Qt::Key_PageUp, TOUCHE_TABLEAU::PageHaut},
        {Qt::Key_PageDown, TOUCHE_TABLEAU::PageBas}, {Qt::Key_End, TOUCHE_TABLEAU::Fin},
        {Qt::Key_Home, TOUCHE_TABLEAU::Debut},       {Qt::Key_Left, TOUCHE_TABLEAU::Gauche},
        {Qt::Key_Right, TOUCHE_TABLEAU::Droite},     {Qt::Key_Up, TOUCHE_TABLEAU::Haut},
        {Qt::Key_Down, TOUCHE_TABLEAU::Bas},
    };
    // Navigation keys go first: the model moves its cursor (LIGNE, COLONNE) and PlaceCurseur makes
    // the view follow. The event is accepted so QTableView doesn't move the cursor a second time.
    for (const auto& m : MOUVEMENTS) {
        if (ev->key() == m.cle) {
            ToucheTableau(e_, m.touche);
            PlaceCurseur();
            ev->accept();
            return;
        }
    }
    const QString t = ev->text();
    // Text counts as one character when it is one UTF-16 unit, or two units starting with a high
    // surrogate (a character outside the BMP). toUcs4 then gives a single code point. Keys with no
    // text, such as modifiers, are skipped.
    if (t.size() == 1 || (t.size() == 2 && t.at(0).isHighSurrogate())) {
        // The byte under the cursor is read before CaractereTableau, because the edit may advance
        // the cursor. OctetChange therefore redraws the byte that was edited, not the cell the
        // cursor moved to.
        const int octet = OctetCellule(e_.LIGNE, e_.COLONNE);
        const char32_t c = t.toUcs4().value(0);
        if (CaractereTableau(e_, c)) {
            dlg_.OctetChange(octet);
            PlaceCurseur();
            ev->accept();
            return;
        }
    }
    // Keys that neither move nor edit get QTableView's default handling.
    QTableView::keyPressEvent(ev);
}

// ---- Dialog ----

TDLG_EditTableau::TDLG_EditTableau(QWidget* parent, int i_IndexTableau)
    : QDialog(parent), modele_(e_), sg_Hexa(*this, e_) {
    setObjectName("TDLG_EditTableau");
    setWindowTitle(tr("Edition tableaux"));
    // The member initialisers bind modele_ and sg_Hexa to e_, which is declared before them and so
    // already exists. ChargeTableau fills it before the combo is set from e_.TABLE.
    ChargeTableau(e_, i_IndexTableau);
    setLayout(&disposition_);
    L_Tableaux.setText("Ti");
    CB_Tableaux.setObjectName("CB_Tableaux");
    // There are ten entries, T0 to T9, so a combo index is also a table number.
    for (int t = 0; t <= 9; ++t) CB_Tableaux.addItem(QString("T%1").arg(t));
    CB_Tableaux.setCurrentIndex(e_.TABLE);
    ligneHaut_.addWidget(&L_Tableaux);
    ligneHaut_.addWidget(&CB_Tableaux);
    ligneHaut_.addStretch(1);
    disposition_.addLayout(&ligneHaut_);
    sg_Hexa.setObjectName("sg_Hexa");
    sg_Hexa.setModel(&modele_);
    disposition_.addWidget(&sg_Hexa, 1);
    bsauve.setObjectName("bsauve");
    bsauve.setText(tr("Sauver"));
    // Neither button is auto-default, so Enter pressed in the grid never triggers Sauver or
    // Annuler.
    bsauve.setAutoDefault(false);
    Bannul.setObjectName("Bannul");
    Bannul.setText(tr("Annuler"));
    Bannul.setAutoDefault(false);
    ligneBoutons_.addStretch(1);
    ligneBoutons_.addWidget(&bsauve);
    ligneBoutons_.addWidget(&Bannul);
    disposition_.addLayout(&ligneBoutons_);
    // activated fires only when the user picks an entry, not on setCurrentIndex, so putting the
    // old index back in CB_TableauxChange doesn't call the slot again.
    connect(&CB_Tableaux, &QComboBox::activated, this, &TDLG_EditTableau::CB_TableauxChange);
    connect(&bsauve, &QPushButton::clicked, this, &TDLG_EditTableau::bsauveClick);
    connect(&Bannul, &QPushButton::clicked, this, &TDLG_EditTableau::BannulClick);
    Dispose();
    sg_Hexa.PlaceCurseur();
    sg_Hexa.setFocus();
}

void TDLG_EditTableau::Dispose() {
    QFont police = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    sg_Hexa.setFont(police);
    // The cell width is one 'W' plus 2 pixels. For example, an 8-pixel W gives LargCar 10, so
    // column 0 gets 10*4+4 = 44.
    const int LargCar = QFontMetrics(police).horizontalAdvance('W') + 2;
    sg_Hexa.horizontalHeader()->hide();
    sg_Hexa.verticalHeader()->hide();
    sg_Hexa.setShowGrid(false);
    sg_Hexa.setSelectionMode(QAbstractItemView::SingleSelection);
    sg_Hexa.setEditTriggers(QAbstractItemView::NoEditTriggers);
    sg_Hexa.setTabKeyNavigation(false);
    sg_Hexa.setStyleSheet(
        "QTableView { background: white; color: black; }"
        "QTableView::item:selected { background: black; color: white; }");
    sg_Hexa.horizontalHeader()->setMinimumSectionSize(1);
    sg_Hexa.setColumnWidth(0, LargCar * 4 + 4);
    // Each byte b takes three columns: 3b+1 and 3b+2 for its nibbles, and 3b+3 as a gap. The gap
    // is full width after every fourth byte (b = 3, 7, 11, 15) and half width otherwise. For
    // example, byte 5 uses columns 16, 17 and 18.
    for (int b = 0; b < 16; ++b) {
        sg_Hexa.setColumnWidth(3 * b + 1, LargCar);
        sg_Hexa.setColumnWidth(3 * b + 2, LargCar);
        sg_Hexa.setColumnWidth(3 * b + 3, b % 4 == 3 ? LargCar : LargCar / 2);
    }
    // Column 48 is the gap after byte 15. The loop has just set it to LargCar; here it is widened
    // to two cells to separate the hexadecimal part from the characters.
    sg_Hexa.setColumnWidth(48, 2 * LargCar);
    for (int c = PREMIER_CARACTERE; c <= DERNIER_CARACTERE; ++c) sg_Hexa.setColumnWidth(c, LargCar);
    const int hauteur = QFontMetrics(police).height() + 2;
    for (int l = 0; l < LIGNES_GRILLE; ++l) sg_Hexa.setRowHeight(l, hauteur);
    int largeur = 0;
    // The minimum width is the sum of all column widths plus a 24-pixel margin, so the whole row
    // fits without horizontal scrolling. The minimum height shows 20 rows.
    for (int c = 0; c < COLONNES_GRILLE; ++c) largeur += sg_Hexa.columnWidth(c);
    sg_Hexa.setMinimumWidth(largeur + 24);
    sg_Hexa.setMinimumHeight(hauteur * 20);
}

void TDLG_EditTableau::OctetChange(int octet) {
    if (octet < 0) return;
    // A byte's grid row is one more than octet/16, because the first row holds no bytes. For
    // example, octet 37 gives row 3 and b = 5, so columns 16, 17 and PREMIER_CARACTERE+5 are
    // redrawn.
    const int ligne = octet / 16 + 1;
    const int b = octet % 16;
    for (int c : {3 * b + 1, 3 * b + 2, PREMIER_CARACTERE + b}) {
        const QModelIndex i = modele_.index(ligne, c);
        emit modele_.dataChanged(i, i);
    }
}

QString TDLG_EditTableau::TexteQuestion(int table) const {
    // The question names the table, e.g. "T3: ", followed by catalogue message 385.
    return QString("T%1: ").arg(table) + QString::fromStdString(Message(385));
}

void TDLG_EditTableau::CB_TableauxChange(int index) {
    if (index == e_.TABLE) return;
    // The question comes only when the current table is modified. Cancel puts the combo back and
    // keeps the table; Yes saves and then loads; No loads and drops the changes.
    if (e_.vb_Modif) {
        const QMessageBox::StandardButton r = Question(this, TexteQuestion(e_.TABLE));
        if (r == QMessageBox::Cancel) {
            CB_Tableaux.setCurrentIndex(e_.TABLE);
            return;
        }
        if (r == QMessageBox::Yes) SauveTableau(e_);
    }
    ChargeTableau(e_, index);
    modele_.Rafraichit();
    sg_Hexa.PlaceCurseur();
    sg_Hexa.setFocus();
}

void TDLG_EditTableau::bsauveClick() {
    // The table is written only when something changed, and the dialog closes as accepted either
    // way.
    if (e_.vb_Modif) SauveTableau(e_);
    QDialog::accept();
}

void TDLG_EditTableau::BannulClick() {
    // The flag makes reject skip the question, so Annuler drops unsaved changes without asking.
    sansQuestion_ = true;
    reject();
}

void TDLG_EditTableau::reject() {
    // The window's close box and Escape come here too: they ask; Annuler does not.
    if (!sansQuestion_ && e_.vb_Modif) {
        const QMessageBox::StandardButton r = Question(this, TexteQuestion(e_.TABLE));
        if (r == QMessageBox::Cancel) return;
        if (r == QMessageBox::Yes) {
            SauveTableau(e_);
            QDialog::accept();
            return;
        }
    }
    QDialog::reject();
}
