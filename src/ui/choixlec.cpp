// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/choixlec.h"

#include <QSignalBlocker>
#include <mutex>

#include "host/hote.h"
#include "language/interpreteur.h"
#include "model/catalogue.h"
#include "model/contextes.h"

namespace {

// The texts are marked for translation under the TF_ChoixLec context so that tr() in the
// constructor finds them. Index i is both the radio button's position and its id in groupe_.
constexpr const char* TEXTES_ITEMS[NB_ITEMS_LECTEUR] = {
    QT_TRANSLATE_NOOP("TF_ChoixLec", "GCR200 (Gemplus)"),
    QT_TRANSLATE_NOOP("TF_ChoixLec", "TLP224 (Bull)"),
    QT_TRANSLATE_NOOP("TF_ChoixLec", "TLP124 (Bull)"),
    QT_TRANSLATE_NOOP("TF_ChoixLec", "TLU502 (Bull)"),
    QT_TRANSLATE_NOOP("TF_ChoixLec", "SCR110 (Schlumberger)"),
    QT_TRANSLATE_NOOP("TF_ChoixLec", "PE112 (Philips)"),
    QT_TRANSLATE_NOOP("TF_ChoixLec", "LECAM (France Télécom)"),
    QT_TRANSLATE_NOOP("TF_ChoixLec", "CAD1002/2002 (Bull)"),
    QT_TRANSLATE_NOOP("TF_ChoixLec", "PinPadLink (Bull)"),
    QT_TRANSLATE_NOOP("TF_ChoixLec", "CCETT (France Telecom)"),
    QT_TRANSLATE_NOOP("TF_ChoixLec", "PCSC (générique)"),
};

// Signals are blocked so that clearing and refilling do not fire currentIndexChanged, which would
// overwrite choix_.PORT or choix_.NUM_PCSC. An index past the list, for example 3 with two names,
// leaves nothing selected, and an empty list is disabled.
void Remplit(QComboBox& liste, const std::vector<std::string>& noms, int choisi) {
    const QSignalBlocker bloque(liste);
    liste.clear();
    for (const std::string& n : noms) liste.addItem(QString::fromStdString(n));
    liste.setCurrentIndex(choisi < static_cast<int>(noms.size()) ? choisi : -1);
    liste.setEnabled(!noms.empty());
}

}  // namespace

TF_ChoixLec::TF_ChoixLec(int CC, QWidget* parent) : QDialog(parent), CC_(CC) {
    setObjectName("TF_ChoixLec");
    setWindowTitle(tr("Choix du lecteur et de la voie E/S"));
    RG_ChoixLecteur.setObjectName("RG_ChoixLecteur");
    RG_ChoixLecteur.setTitle(tr("Lecteur"));
    LIstCom.setObjectName("LIstCom");
    C_ChoixPcSc.setObjectName("C_ChoixPcSc");
    Refresh.setObjectName("Refresh");
    B_OK.setObjectName("B_OK");
    B_Annul.setObjectName("B_Annul");
    L_Com.setObjectName("L_Com");
    L_PcSc.setObjectName("L_PcSc");

    for (int i = 0; i < NB_ITEMS_LECTEUR; ++i) {
        items_[i].setObjectName(QString("RG_ChoixLecteur_%1").arg(i));
        items_[i].setText(tr(TEXTES_ITEMS[i]));
        // The button id equals the item index, so idClicked passes the item number straight to
        // RG_ChoixLecteurClick.
        groupe_.addButton(&items_[i], i);
        dispLecteurs_.addWidget(&items_[i]);
    }
    RG_ChoixLecteur.setLayout(&dispLecteurs_);

    L_Com.setText(tr("Port série"));
    L_Com.setBuddy(&LIstCom);
    L_PcSc.setText(tr("Lecteur PC/SC"));
    L_PcSc.setBuddy(&C_ChoixPcSc);
    Refresh.setText(tr("Rafraichir PCSC"));
    LIstCom.setEditable(false);
    C_ChoixPcSc.setEditable(false);
    C_ChoixPcSc.setSizeAdjustPolicy(QComboBox::AdjustToContents);
    dispListes_.addWidget(&L_Com, 0, 0);
    dispListes_.addWidget(&LIstCom, 1, 0);
    dispListes_.addWidget(&L_PcSc, 2, 0);
    dispListes_.addWidget(&C_ChoixPcSc, 3, 0);
    dispListes_.addWidget(&Refresh, 4, 0, Qt::AlignLeft);
    dispListes_.setRowStretch(5, 1);

    B_OK.setText(tr("OK"));
    B_Annul.setText(tr("Annuler"));
    B_OK.setDefault(true);
    // Only OK is a default button, so Enter never triggers Refresh or Cancel.
    Refresh.setAutoDefault(false);
    B_Annul.setAutoDefault(false);
    ligneBoutons_.addStretch(1);
    ligneBoutons_.addWidget(&B_OK);
    ligneBoutons_.addWidget(&B_Annul);

    corps_.addWidget(&RG_ChoixLecteur);
    corps_.addLayout(&dispListes_, 1);
    disposition_.addLayout(&corps_);
    disposition_.addLayout(&ligneBoutons_);
    setLayout(&disposition_);

    connect(&groupe_, &QButtonGroup::idClicked, this, &TF_ChoixLec::RG_ChoixLecteurClick);
    // Selections the user makes in the lists go straight into choix_. Refills done by Remplit are
    // kept out by its signal blocker.
    connect(&LIstCom, &QComboBox::currentIndexChanged, this, [this](int i) { choix_.PORT = i; });
    connect(&C_ChoixPcSc, &QComboBox::currentIndexChanged, this,
            [this](int i) { choix_.NUM_PCSC = i; });
    connect(&Refresh, &QPushButton::clicked, this, &TF_ChoixLec::RefreshClick);
    connect(&B_OK, &QPushButton::clicked, this, &TF_ChoixLec::B_OKClick);
    connect(&B_Annul, &QPushButton::clicked, this, &QDialog::reject);
}

// The core fills choix_ while holding the interpreter lock. The widgets are updated afterwards,
// outside the lock, and the core's status is passed on unchanged.
std::int32_t TF_ChoixLec::Prepare() {
    std::int32_t status;
    {
        std::lock_guard<std::recursive_mutex> g(VerrouInterpreteur());
        status = PrepareChoixLecteur(CC_, choix_);
    }
    Affiche();
    return status;
}

void TF_ChoixLec::Affiche() {
    Remplit(LIstCom, choix_.PORTS, choix_.PORT);
    Remplit(C_ChoixPcSc, choix_.LECTEURS_PCSC, choix_.NUM_PCSC);
    // An ITEM with no matching button leaves the radio buttons as they are.
    if (QAbstractButton* b = groupe_.button(choix_.ITEM)) b->setChecked(true);
}

// choix_ is updated for the clicked item, then the lists and buttons are redrawn from it.
void TF_ChoixLec::RG_ChoixLecteurClick(int item) {
    ChoisitItemLecteur(choix_, item);
    Affiche();
}

void TF_ChoixLec::RefreshClick() {
    {
        std::lock_guard<std::recursive_mutex> g(VerrouInterpreteur());
        // Only the PC/SC reader list is asked for again, under the same lock as the other calls
        // into the core.
        RafraichitPCSC(choix_);
    }
    Affiche();
}

void TF_ChoixLec::B_OKClick() {
    {
        std::lock_guard<std::recursive_mutex> g(VerrouInterpreteur());
        // A reader that cannot be opened is told by the next exchange's status.
        AppliqueChoixLecteur(choix_);
    }
    // Cancel closes the dialog without ever calling AppliqueChoixLecteur.
    accept();
}

void ChoixLecteurContexte(QWidget* parent, Hote& hote) {
    TF_ChoixLec dlg(GetCTX(), parent);
    const std::int32_t status = dlg.Prepare();
    // The simulated-context status is shown as information with its own message. Any other
    // non-zero status is shown as the generic warning. Only 0 opens the dialog, which runs
    // modally.
    if (status == ST_CONTEXTE_SIMULE) {
        hote.Boite(GenreBoite::Information, Message(status));
    } else if (status != 0) {
        hote.Boite(GenreBoite::Avertissement, Message(ST_CHOIX_IMPOSSIBLE));
    } else {
        dlg.exec();
    }
}
