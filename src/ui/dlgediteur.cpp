// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dlgediteur.h"

#include <QFileDialog>
#include <QKeyEvent>
#include <QRegularExpressionValidator>

#include "host/hote.h"
#include "model/catalogue.h"

namespace {

// Builds the simulated card editor as a form over an EDITEUR_CARTE. The constructor lays out one
// hexadecimal line edit per card field in CHAMPS order, a radio group for the card type and
// OK/Annuler, then shows the editor's starting state. Prepare replaces that state with the card
// read from FichierModif when an existing card is being changed. Keys are filtered to hexadecimal
// digits, and leaving a field completes it to its digit count. OK copies the enabled fields and
// the checked type back into the editor, then either rewrites the existing file or, for a new
// card, asks Confirme and then ChoisitFichier before creating the file.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// One row of the form: the field it edits, the object name given to its line edit, and the label
// as untranslated source text, marked under the dialog's context so tr can translate it at run
// time.
struct DEF_CHAMP {
    CHAMP_CARTE champ;
    const char* nom;
    const char* legende;
};

// In the form's order.
constexpr DEF_CHAMP CHAMPS[] = {
    {CHAMP_CARTE::NUM_SERIE, "ME_NumSerie", QT_TRANSLATE_NOOP("TDLG_EditeurCarte", "Numéro de &série")},
    {CHAMP_CARTE::NUM_ENCART, "ME_NumEncart",
     QT_TRANSLATE_NOOP("TDLG_EditeurCarte", "Numéro d'&encarteur")},
    {CHAMP_CARTE::TYPE_APPLI, "ME_TypeAppli",
     QT_TRANSLATE_NOOP("TDLG_EditeurCarte", "&Type d'application")},
    {CHAMP_CARTE::NI_ET_I, "ME_NIetI", QT_TRANSLATE_NOOP("TDLG_EditeurCarte", "NI et I")},
    {CHAMP_CARTE::CLE_1A, "ME_Cle1A", QT_TRANSLATE_NOOP("TDLG_EditeurCarte", "Clé 1&A")},
    {CHAMP_CARTE::CLE_1B, "ME_Cle1B", QT_TRANSLATE_NOOP("TDLG_EditeurCarte", "Clé 1&B")},
    {CHAMP_CARTE::JEU_SECRET, "ME_JS", QT_TRANSLATE_NOOP("TDLG_EditeurCarte", "Jeu secret")},
    {CHAMP_CARTE::CLE_2A, "ME_Cle2A", QT_TRANSLATE_NOOP("TDLG_EditeurCarte", "Clé 2A")},
    {CHAMP_CARTE::CLE_2B, "ME_Cle2B", QT_TRANSLATE_NOOP("TDLG_EditeurCarte", "Clé 2B")},
    {CHAMP_CARTE::CLE_FAB, "ME_cleFab", QT_TRANSLATE_NOOP("TDLG_EditeurCarte", "Clé de fabrication")},
};

}  // namespace

// e_ starts as a fresh editor for the card kind, so the form shows something before Prepare; creer
// is stored in e_.ACreer and decides at OK whether the card is created or rewritten.
TDLG_EditeurCarte::TDLG_EditeurCarte(bool M9, const QString& fichier, bool creer, QWidget* parent)
    : QDialog(parent), M9_(M9), FichierModif(fichier), e_(NouvelEditeur(M9)) {
    setObjectName(M9 ? "TDLG_EditeurM9" : "TDLG_EditeurM4");
    setWindowTitle(M9 ? tr("Editeur de carte M9") : tr("Editeur de carte M4/B4B0"));
    e_.ACreer = creer;
    setLayout(&disposition_);
    disposition_.addLayout(&corps_);
    corps_.addLayout(&formulaire_, 1);

    const QFont fixe("monospace");
    // Each edit gets a fixed-width font, a validator accepting only uppercase hexadecimal digits
    // (parented to the edit, so destroyed with it), this dialog as key filter, and a completion
    // when editing finishes.
    for (const DEF_CHAMP& d : CHAMPS) {
        // Champ indexes champs_ by the enum value, so the edit set up here is the same one Affiche
        // and BB_OkClick reach through that index.
        QLineEdit& edit = Champ(d.champ);
        QString nom = d.nom;
        // On an M9 the manufacturing key uses a lower-case object name and its own label; code
        // that finds widgets by name must use that form for M9.
        if (M9 && d.champ == CHAMP_CARTE::CLE_FAB) nom = "ME_clefab";
        edit.setObjectName(nom);
        edit.setFont(fixe);
        edit.setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9A-F]*"), &edit));
        edit.installEventFilter(this);
        // The edit is captured by reference; it is an element of the member array champs_, so it
        // lives as long as the dialog.
        connect(&edit, &QLineEdit::editingFinished, this, [this, &edit] { TraiterSortieEdit(edit); });
        const char* legende = d.legende;
        if (M9 && d.champ == CHAMP_CARTE::CLE_FAB) {
            legende = QT_TRANSLATE_NOOP("TDLG_EditeurCarte", "&Clé fabrication");
        }
        // The label is owned by the dialog; setBuddy makes the & shortcut in its text move focus
        // to the edit.
        auto* l = new QLabel(tr(legende), this);
        l->setBuddy(&edit);
        formulaire_.addRow(l, &edit);
    }

    groupeType_.setObjectName(M9 ? "RadioGroupeCarte" : "ME_TYPE_CARTE");
    groupeType_.setTitle(tr("Type de carte"));
    groupeType_.setLayout(&dispType_);
    // The button id is the index written to and read from e_.TYPE_CARTE: one button per
    // TYPES_CARTE_M9 entry for an M9, or M4 then B4B0 otherwise.
    if (M9) {
        for (const TYPE_CARTE_M9& t : TYPES_CARTE_M9) types_.push_back(new QRadioButton(t.LIBELLE, &groupeType_));
    } else {
        types_.push_back(new QRadioButton("M4", &groupeType_));
        types_.push_back(new QRadioButton("B4B0", &groupeType_));
    }
    for (std::size_t i = 0; i < types_.size(); ++i) {
        // Names follow the group, e.g. the second M4 button becomes ME_TYPE_CARTE_1.
        types_[i]->setObjectName(QString("%1_%2").arg(groupeType_.objectName()).arg(i));
        boutonsType_.addButton(types_[i], static_cast<int>(i));
        dispType_.addWidget(types_[i]);
    }
    dispType_.addStretch(1);
    corps_.addWidget(&groupeType_);

    BB_Ok.setObjectName("BB_Ok");
    BB_Ok.setText(tr("OK"));
    BB_Ok.setDefault(true);
    BB_Cancel.setObjectName("BB_Cancel");
    BB_Cancel.setText(tr("Annuler"));
    // Not auto-default, so giving Cancel the focus does not make it the Enter button.
    BB_Cancel.setAutoDefault(false);
    ligneBoutons_.addStretch(1);
    ligneBoutons_.addWidget(&BB_Ok);
    ligneBoutons_.addWidget(&BB_Cancel);
    disposition_.addLayout(&ligneBoutons_);
    connect(&BB_Ok, &QPushButton::clicked, this, &TDLG_EditeurCarte::BB_OkClick);
    connect(&BB_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Both are std::function members so callers can replace them; by default they ask the host's
    // question and open a save dialog in dossier_, filtered by card kind.
    Confirme = [] { return HoteCourant().Question(Message(MSG_EDITEUR_ENREGISTRER)); };
    ChoisitFichier = [this] {
        const QString titre = M9_ ? tr("Enregistrer carte M9") : tr("Enregistrer carte M4");
        const QString filtre =
            (M9_ ? tr("M9 simulées (M9*.SIM)") : tr("M4 simulées (M4*.SIM)")) + ";;" +
            tr("Toutes les cartes simulées (*.SIM)") + ";;" + tr("Tous les fichiers (*)");
        return QFileDialog::getSaveFileName(this, titre, dossier_, filtre);
    };
    Affiche();
}

// Reads into a separate editor so a failed read leaves e_ and the form as they were, returning the
// status for the caller to show; a card being created is not read and gives 0.
std::int32_t TDLG_EditeurCarte::Prepare() {
    if (e_.ACreer) return 0;
    EDITEUR_CARTE lu = NouvelEditeur(M9_);
    const std::int32_t st = LitCarteEditeur(lu, FichierModif.toStdString());
    if (st != 0) return st;
    e_ = std::move(lu);
    Affiche();
    return 0;
}

void TDLG_EditeurCarte::Affiche() {
    for (std::size_t i = 0; i < champs_.size(); ++i) {
        const auto c = static_cast<CHAMP_CARTE>(i);
        QLineEdit& edit = champs_[i];
        // A field with no digits still gets a maximum length of 1.
        edit.setMaxLength(std::max(1, e_.Chiffres(c)));
        edit.setText(Q(e_.Texte(c)));
        // Disabled fields are skipped by BB_OkClick, so their text in e_ is never overwritten from
        // the form.
        edit.setEnabled(e_.Editable(c));
        // Wide enough for its digits.
        edit.setMinimumWidth(edit.fontMetrics().horizontalAdvance(QString(e_.Chiffres(c) + 2, '0')));
    }
    // A type outside the buttons' range, such as -1, leaves the buttons as they were.
    if (e_.TYPE_CARTE >= 0 && e_.TYPE_CARTE < static_cast<int>(types_.size())) {
        types_[static_cast<std::size_t>(e_.TYPE_CARTE)]->setChecked(true);
    }
    groupeType_.setEnabled(e_.TYPE_EDITABLE);
}

bool TDLG_EditeurCarte::eventFilter(QObject* objet, QEvent* e) {
    auto* edit = qobject_cast<QLineEdit*>(objet);
    // Only key presses on line edits are filtered; anything else goes to QDialog's handling.
    if (edit == nullptr || e->type() != QEvent::KeyPress) return QDialog::eventFilter(objet, e);
    auto* k = static_cast<QKeyEvent*>(e);
    const QString t = k->text();
    // Editing and moving keys pass; a character passes only as a hexadecimal digit.
    if (t.isEmpty() || t.at(0) < QChar(0x20) || t.at(0) == QChar(0x7F)) return false;
    // Shortcuts with Ctrl, Alt or Meta pass untouched, so clipboard keys still work; pasted text
    // is then checked by the validator alone.
    if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    // FiltreCaractereHexa gives 0 to refuse the character, or the character to use; when that
    // differs from the one typed, it is inserted here and the original key is swallowed.
    const char c = FiltreCaractereHexa(t.at(0).unicode());
    if (c == 0) return true;
    if (t.at(0) != QChar(c)) {
        edit->insert(QString(QChar(c)));
        return true;
    }
    return false;
}

void TDLG_EditeurCarte::TraiterSortieEdit(QLineEdit& edit) {
    // The field's index is its offset within champs_, which is also its CHAMP_CARTE value; this
    // holds only for edits of that array.
    const auto i = static_cast<std::size_t>(&edit - champs_.data());
    // CompleteChamp gets the text and the field's digit count; the text is set back only if
    // completion changed it.
    const QString complet = Q(CompleteChamp(edit.text().toStdString(), e_.CHIFFRES[i]));
    if (complet != edit.text()) edit.setText(complet);
}

// Completion runs again on each enabled field because editingFinished may not have fired yet for
// the field still being typed in.
void TDLG_EditeurCarte::BB_OkClick() {
    for (std::size_t i = 0; i < champs_.size(); ++i) {
        if (!champs_[i].isEnabled()) continue;
        TraiterSortieEdit(champs_[i]);
        e_.TEXTES[i] = champs_[i].text().toStdString();
    }
    // checkedId is -1 when no button is checked; e_.TYPE_CARTE then keeps the value it was read or
    // created with.
    if (boutonsType_.checkedId() >= 0) e_.TYPE_CARTE = boutonsType_.checkedId();

    // Changing a card writes straight to FichierModif without asking; a failure shows the message
    // and keeps the dialog open.
    if (!e_.ACreer) {
        const std::int32_t st = ModifieCarteEditeur(e_, FichierModif.toStdString());
        if (st != 0) {
            HoteCourant().Boite(GenreBoite::Avertissement, Message(st));
            return;
        }
        accept();
        return;
    }
    // Declining the question closes the dialog without saving, whereas an empty file choice below
    // keeps it open.
    if (!Confirme()) {
        reject();
        return;
    }
    const QString f = ChoisitFichier();
    // No file chosen: the form stays, with its fields.
    if (f.isEmpty()) return;
    const std::int32_t st = CreeCarteEditeur(e_, f.toStdString());
    if (st != 0) {
        HoteCourant().Boite(GenreBoite::Avertissement, Message(st));
        return;
    }
    accept();
}
