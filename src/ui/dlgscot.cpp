// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dlgscot.h"

#include <QInputDialog>
#include <QMessageBox>
#include <algorithm>
#include <mutex>

#include "host/hote.h"
#include "language/variables.h"
#include "model/catalogue.h"
#include "model/verrou.h"
#include "ui/lignesdialogue.h"

namespace {

// Converts through QString::fromStdString, which reads the bytes as UTF-8.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// One description per order: class name, caption and instruction text, then nine flags choosing
// the rows and groups the dialog builds; the positional initialisers in Def depend on this field
// order.
struct DEF_SCOT {
    const char* classe;   // object name: the dialog's class
    const char* titre;    // caption
    const char* ins;      // shown after "OR"
    bool adresse, fin, lg, donnees, entree, sortie, pin, verrous, recherche;
};

// The descriptions are function-local statics built on first use, so the returned references stay
// valid after the call; e.g. LECTURE sets adresse, lg and sortie, giving the rows A1/A2, LG and
// Sortie. The three presentation orders share one class name and differ in caption, instruction
// and the PIN flag.
const DEF_SCOT& Def(ORDRE_SCOT o) {
    static const DEF_SCOT lecture = {"TDLG_M4read", QT_TRANSLATE_NOOP("TDLG_OrdreScot", "Lecture (B0)"),
                                     "B0", true, false, true, false, false, true, false, false, false};
    static const DEF_SCOT ecriture = {"TDLG_M4write",
                                      QT_TRANSLATE_NOOP("TDLG_OrdreScot", "Ecriture (D0)"),
                                      "D0", true, false, false, true, false, false, false, false, false};
    static const DEF_SCOT pres2 = {"TDLG_M4keypres",
                                   QT_TRANSLATE_NOOP("TDLG_OrdreScot", "Présentation clé 2A/B (20)"),
                                   "20", false, false, true, true, true, false, true, false, false};
    static const DEF_SCOT pres1A = {"TDLG_M4keypres",
                                    QT_TRANSLATE_NOOP("TDLG_OrdreScot", "Présentation clé 1A (10)"),
                                    "10", false, false, true, true, true, false, false, false, false};
    static const DEF_SCOT pres1B = {"TDLG_M4keypres",
                                    QT_TRANSLATE_NOOP("TDLG_OrdreScot", "Présentation clé 1B (30)"),
                                    "30", false, false, true, true, true, false, false, false, false};
    static const DEF_SCOT validation = {
        "TDLG_M4validwrite", QT_TRANSLATE_NOOP("TDLG_OrdreScot", "Validation en écriture (70)"),
        "70", true, false, false, false, false, false, false, false, false};
    static const DEF_SCOT calcul = {"TDLG_M4calcul",
                                    QT_TRANSLATE_NOOP("TDLG_OrdreScot", "Exécution calcul (80)"),
                                    "80", true, false, false, true, true, false, false, false, false};
    static const DEF_SCOT resultat = {"TDLG_M4readResult",
                                      QT_TRANSLATE_NOOP("TDLG_OrdreScot", "Lecture résultat (C0)"),
                                      "C0", false, false, false, false, false, true, false, false, false};
    static const DEF_SCOT verrous = {"TDLG_M4locks",
                                     QT_TRANSLATE_NOOP("TDLG_OrdreScot", "Ecriture des verrous (50)"),
                                     "50", false, false, false, false, false, false, false, true, false};
    static const DEF_SCOT recherche = {
        "TDLG_M9recherche", QT_TRANSLATE_NOOP("TDLG_OrdreScot", "Recherche argument (A0/A8)"),
        "A0/A8", true, false, false, true, false, false, false, false, true};
    static const DEF_SCOT effacement = {"TDLG_M9effacement",
                                        QT_TRANSLATE_NOOP("TDLG_OrdreScot", "Effacement (OE)"),
                                        "0E", true, true, false, false, false, false, false, false, false};
    static const DEF_SCOT alea = {"TDLG_M9Alea",
                                  QT_TRANSLATE_NOOP("TDLG_OrdreScot", "Génération d'aléa (C4)"),
                                  "C4", false, false, false, false, false, true, false, false, false};
    static const DEF_SCOT pin = {"TDLG_M9ChangePin",
                                 QT_TRANSLATE_NOOP("TDLG_OrdreScot", "Changement de PIN (D2)"),
                                 "D2", false, false, false, true, true, false, true, false, false};
    // CHANGEMENT_PIN, VALIDATION_LECTURE and any value outside the listed cases all reach the pin
    // description after the switch.
    switch (o) {
        case ORDRE_SCOT::LECTURE: return lecture;
        case ORDRE_SCOT::ECRITURE: return ecriture;
        case ORDRE_SCOT::PRESENTATION_2: return pres2;
        case ORDRE_SCOT::PRESENTATION_1A: return pres1A;
        case ORDRE_SCOT::PRESENTATION_1B: return pres1B;
        case ORDRE_SCOT::VALIDATION_ECRITURE: return validation;
        case ORDRE_SCOT::CALCUL: return calcul;
        case ORDRE_SCOT::LECTURE_RESULTAT: return resultat;
        case ORDRE_SCOT::VERROUS: return verrous;
        case ORDRE_SCOT::RECHERCHE: return recherche;
        case ORDRE_SCOT::EFFACEMENT: return effacement;
        case ORDRE_SCOT::ALEA: return alea;
        case ORDRE_SCOT::CHANGEMENT_PIN:
        case ORDRE_SCOT::VALIDATION_LECTURE: break;
    }
    return pin;
}

// Eight labels indexed like the lock checkboxes; entries 3 and 4 carry the same IV text and the
// last three the same reserved text.
constexpr const char* TEXTES_VERROUS[8] = {
    QT_TRANSLATE_NOOP("TDLG_OrdreScot", "LU : 2ème code porteur actif (2B)"),
    QT_TRANSLATE_NOOP("TDLG_OrdreScot", "LC : carte personnalisée"),
    QT_TRANSLATE_NOOP("TDLG_OrdreScot", "LF : carte fabriquée"),
    QT_TRANSLATE_NOOP("TDLG_OrdreScot", "IV : carte invalidée"),
    QT_TRANSLATE_NOOP("TDLG_OrdreScot", "IV : carte invalidée"),
    QT_TRANSLATE_NOOP("TDLG_OrdreScot", "RFFU"),
    QT_TRANSLATE_NOOP("TDLG_OrdreScot", "RFFU"),
    QT_TRANSLATE_NOOP("TDLG_OrdreScot", "RFFU"),
};
// Parallel to TEXTES_VERROUS, one distinct object name per checkbox.
constexpr const char* NOMS_VERROUS[8] = {"CB_LU",  "CB_LC",    "CB_LF",    "CB_IV",
                                         "CB_IV2", "CB_RFFU1", "CB_RFFU2", "CB_RFFU3"};

}  // namespace

TDLG_OrdreScot::TDLG_OrdreScot(ORDRE_SCOT ordre, QWidget* parent)
    : QDialog(parent), ordre_(ordre) {
    const DEF_SCOT& d = Def(ordre);
    setObjectName(d.classe);
    // tr here uses the TDLG_OrdreScot context, the one the QT_TRANSLATE_NOOP marks in Def use, so
    // the captions are found at run time.
    setWindowTitle(tr(d.titre));
    setLayout(&disposition_);
    disposition_.addLayout(&grille_);

    // CI and OR always fill rows 0 and 1; CI starts at "#BC" and OR at the order's instruction
    // text, both editable.
    L_CI.setText("CI");
    E_CI.setText("#BC");
    L_OR.setText("OR");
    E_OR.setText(d.ins);
    E_CI.setObjectName("E_CI");
    E_OR.setObjectName("E_OR");
    grille_.addWidget(&L_CI, 0, 0);
    grille_.addWidget(&E_CI, 0, 1);
    grille_.addWidget(&L_OR, 1, 0);
    grille_.addWidget(&E_OR, 1, 1);

    struct Champ {
        bool montre;
        QLineEdit* edit;
        const char* nom;
        QString etiquette;
        QString bulle;
    };
    // Hidden fields are never placed in the grid and keep empty text, so Champs reports them as
    // empty strings.
    const Champ champs[] = {
        {d.adresse, &E_Adresse, "E_Adresse",
         ordre == ORDRE_SCOT::EFFACEMENT ? tr("A1/A2 début") : QString("A1/A2"),
         tr("Adresse 16 bits en quartets")},
        {d.fin, &E_AdresseFin, "E_AdresseFin", tr("A1/A2 fin"), tr("Adresse 16 bits en quartets")},
        {d.lg, &E_LG, "E_LG", "LG", tr("Nombre d'octets")},
        {d.donnees, &E_Donnees, "E_Donnees", tr("Données"), QString()},
    };
    for (const Champ& c : champs) {
        if (!c.montre) continue;
        c.edit->setObjectName(c.nom);
        c.edit->setToolTip(c.bulle);
        c.edit->setMinimumWidth(260);
        // Rows are taken at rowCount, so the shown fields stay contiguous whatever is hidden: for
        // LECTURE, A1/A2 lands on row 2, LG on row 3, then Sortie on row 4.
        const int rang = grille_.rowCount();
        grille_.addWidget(Etiquette(c.etiquette, c.edit), rang, 0);
        grille_.addWidget(c.edit, rang, 1);
    }
    // These replace the tooltip set in the loop for the two orders whose data has a specific
    // meaning.
    if (ordre == ORDRE_SCOT::RECHERCHE) E_Donnees.setToolTip(tr("Valeur recherchée (16 bits)"));
    if (ordre == ORDRE_SCOT::CHANGEMENT_PIN) E_Donnees.setToolTip(tr("Nouveau code : 4 octets"));

    if (d.entree) {
        CB_Tabentree.setObjectName("CB_Tabentree");
        // Entry 0 means typed data, so table Tn sits at index n+1; MajSaisie reacts to each
        // change.
        CB_Tabentree.addItem(tr("Saisissez une valeur"));
        for (int t = 0; t < 10; ++t) CB_Tabentree.addItem(QString("T%1").arg(t));
        const int rang = grille_.rowCount();
        grille_.addWidget(Etiquette(tr("Entrée"), &CB_Tabentree), rang, 0);
        grille_.addWidget(&CB_Tabentree, rang, 1);
        connect(&CB_Tabentree, &QComboBox::currentIndexChanged, this, &TDLG_OrdreScot::MajSaisie);
    }
    if (d.sortie) {
        CB_TabSortie.setObjectName("CB_TabSortie");
        // Here the index is the table number itself, with T1 selected by default.
        for (int t = 0; t < 10; ++t) CB_TabSortie.addItem(QString("T%1").arg(t));
        CB_TabSortie.setCurrentIndex(1);
        const int rang = grille_.rowCount();
        grille_.addWidget(Etiquette(tr("Sortie"), &CB_TabSortie), rang, 0);
        grille_.addWidget(&CB_TabSortie, rang, 1);
    }
    if (d.pin) {
        B_PIN.setObjectName("B_PIN");
        B_PIN.setText(tr("PIN 4 digits en DCB"));
        // Not auto-default, so Enter never opens the PIN prompt.
        B_PIN.setAutoDefault(false);
        grille_.addWidget(&B_PIN, grille_.rowCount(), 1);
        connect(&B_PIN, &QPushButton::clicked, this, &TDLG_OrdreScot::B_PINClick);
    }
    if (d.verrous) {
        for (int i = 0; i < 8; ++i) {
            verrous_[i].setObjectName(NOMS_VERROUS[i]);
            verrous_[i].setText(tr(TEXTES_VERROUS[i]));
            // The lock boxes go below the grid, in the order of their labels.
            disposition_.addWidget(&verrous_[i]);
        }
        // The second IV box follows the first; the reserved bits are never written.
        for (int i = 4; i < 8; ++i) verrous_[i].setEnabled(false);
        connect(&verrous_[3], &QCheckBox::toggled, &verrous_[4], &QCheckBox::setChecked);
    }
    if (d.recherche) {
        RB_Vierge.setObjectName("RB_Vierge");
        RB_Vierge.setText(tr("Recherche mot vierge"));
        RB_NonVierge.setObjectName("RB_NonVierge");
        RB_NonVierge.setText(tr("Recherche mot non vierge"));
        // Vierge starts checked, and a QButtonGroup is exclusive by default, so exactly one of the
        // two search modes is on.
        RB_Vierge.setChecked(true);
        groupeRecherche_.addButton(&RB_Vierge);
        groupeRecherche_.addButton(&RB_NonVierge);
        CB_Valeur.setObjectName("CB_Valeur");
        CB_Valeur.setText(tr("Recherche valeur"));
        disposition_.addWidget(&RB_Vierge);
        disposition_.addWidget(&RB_NonVierge);
        disposition_.addWidget(&CB_Valeur);
        connect(&CB_Valeur, &QCheckBox::toggled, this, &TDLG_OrdreScot::MajSaisie);
    }

    LigneOkAnnuler(*this, ligneBoutons_, B_OK, "B_OK", tr("OK"), B_Annul, "B_Annul", tr("Annul"));
    disposition_.addLayout(&ligneBoutons_);
    connect(&B_OK, &QPushButton::clicked, this, &TDLG_OrdreScot::B_OKClick);
    // Runs last, once every control exists, to set the initial enabled states.
    MajSaisie();
}

// Created with the dialog as parent, so Qt deletes the label with it; the buddy sends the label's
// mnemonic focus to the field.
QLabel* TDLG_OrdreScot::Etiquette(const QString& texte, QWidget* buddy) {
    auto* l = new QLabel(texte, this);
    l->setBuddy(buddy);
    return l;
}

void TDLG_OrdreScot::MajSaisie() {
    // Typed data only when no input table is chosen; the searched value with its option.
    if (ordre_ == ORDRE_SCOT::RECHERCHE) {
        E_Donnees.setEnabled(CB_Valeur.isChecked());
    } else if (Def(ordre_).entree) {
        // Index 0 is typed data: e.g. index 0 enables data and PIN, while index 3, table T2,
        // disables both. Orders with neither flag keep their states as built.
        E_Donnees.setEnabled(CB_Tabentree.currentIndex() <= 0);
        B_PIN.setEnabled(CB_Tabentree.currentIndex() <= 0);
    }
}

CHAMPS_SCOT TDLG_OrdreScot::Champs() const {
    CHAMPS_SCOT c;
    c.ADRESSE = E_Adresse.text().toStdString();
    c.ADRESSE_FIN = E_AdresseFin.text().toStdString();
    c.LG = E_LG.text().toStdString();
    c.DONNEES = E_Donnees.text().toStdString();
    // Without an output row the combo is empty and currentIndex is -1, which max turns into table
    // 0.
    c.TABLE_SORTIE = std::max(0, CB_TabSortie.currentIndex());
    const int entree = Def(ordre_).entree ? CB_Tabentree.currentIndex() : 0;
    // The table is copied under the interpreter's recursive lock; index n reads T[n-1], e.g. index
    // 3 reads T[2]. With typed data TABLE_ENTREE stays default-constructed.
    if (entree > 0) {
        std::lock_guard<std::recursive_mutex> g(VerrouInterpreteur());
        const auto& t = Variables().T[static_cast<std::size_t>(entree - 1)];
        c.TABLE_ENTREE = std::vector<OCTET>(t.begin(), t.end());
    }
    // The lock flags are read even when their boxes are not shown, in which case they are
    // unchecked; the mirrored second IV box is not read.
    c.LU = verrous_[0].isChecked();
    c.LC = verrous_[1].isChecked();
    c.LF = verrous_[2].isChecked();
    c.IV = verrous_[3].isChecked();
    c.NON_VIERGE = RB_NonVierge.isChecked();
    c.AVEC_VALEUR = CB_Valeur.isChecked();
    return c;
}

// A failed build shows a warning and keeps the dialog open; only a built line is stored before the
// dialog is accepted.
void TDLG_OrdreScot::B_OKClick() {
    std::string ligne;
    const std::int32_t st = ConstruitLigneScot(ordre_, Champs(), ligne);
    if (st != 0) {
        HoteCourant().Boite(GenreBoite::Avertissement, Message(st));
        return;
    }
    ligne_ = Q(ligne);
    accept();
}

// On a parse failure the status is returned and no field changes; on success the data field is
// written, and LG is set to "#04" for presentation orders.
std::int32_t TDLG_OrdreScot::AppliquePIN(const QString& chiffres) {
    std::uint32_t v = 0;
    const std::int32_t st = CodePIN(chiffres.toStdString(), v);
    if (st != 0) return st;
    E_Donnees.setText(Q(TexteDonneesPIN(v)));
    if (OrdrePresentation(ordre_) != 0) E_LG.setText("#04");
    return 0;
}

// Cancelling the input box leaves without change, and a valid code leaves once AppliquePIN has
// filled the fields.
void TDLG_OrdreScot::B_PINClick() {
    for (;;) {
        bool ok = false;
        const QString s = QInputDialog::getText(this, Q(Message(MSG_SCOT_PIN_TITRE)),
                                                Q(Message(MSG_SCOT_PIN_INVITE)), QLineEdit::Normal,
                                                QString(), &ok);
        if (!ok) return;
        const std::int32_t st = AppliquePIN(s);
        if (st == 0) return;
        // OK asks again, Annuler gives up.
        QMessageBox boite(QMessageBox::Warning, windowTitle(), Q(Message(st)),
                          QMessageBox::NoButton, this);
        QPushButton* encore = boite.addButton(tr("OK"), QMessageBox::AcceptRole);
        boite.addButton(tr("Annuler"), QMessageBox::RejectRole);
        boite.exec();
        // Escape or closing the warning also gives up, since only the OK button counts as asking
        // again.
        if (boite.clickedButton() != encore) return;
    }
}

std::unique_ptr<TDLG_OrdreScot> DialogueScot(int tag, QWidget* parent) {
    // The tag is the order's enum value itself; anything outside 1 to NB_ORDRES_SCOT gives no
    // dialog.
    if (tag < 1 || tag > NB_ORDRES_SCOT) return nullptr;
    const auto ordre = static_cast<ORDRE_SCOT>(tag);
    switch (ordre) {
        case ORDRE_SCOT::LECTURE: return std::make_unique<TDLG_M4read>(parent);
        case ORDRE_SCOT::ECRITURE: return std::make_unique<TDLG_M4write>(parent);
        // The three presentation orders share one class, which receives the order itself.
        case ORDRE_SCOT::PRESENTATION_2:
        case ORDRE_SCOT::PRESENTATION_1A:
        case ORDRE_SCOT::PRESENTATION_1B: return std::make_unique<TDLG_M4keypres>(ordre, parent);
        // VALIDATION_LECTURE has no dialog and gives null like an invalid tag; the caller owns
        // whatever is returned.
        case ORDRE_SCOT::VALIDATION_LECTURE: return nullptr;
        case ORDRE_SCOT::VALIDATION_ECRITURE: return std::make_unique<TDLG_M4validwrite>(parent);
        case ORDRE_SCOT::CALCUL: return std::make_unique<TDLG_M4calcul>(parent);
        case ORDRE_SCOT::LECTURE_RESULTAT: return std::make_unique<TDLG_M4readResult>(parent);
        case ORDRE_SCOT::VERROUS: return std::make_unique<TDLG_M4locks>(parent);
        case ORDRE_SCOT::RECHERCHE: return std::make_unique<TDLG_M9recherche>(parent);
        case ORDRE_SCOT::EFFACEMENT: return std::make_unique<TDLG_M9effacement>(parent);
        case ORDRE_SCOT::ALEA: return std::make_unique<TDLG_M9Alea>(parent);
        case ORDRE_SCOT::CHANGEMENT_PIN: return std::make_unique<TDLG_M9ChangePin>(parent);
    }
    return nullptr;
}
