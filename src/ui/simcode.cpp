// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/simcode.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <array>

#include "exploration/sim.h"
#include "host/hote.h"
#include "model/catalogue.h"

namespace {
// Message number shown when CodeSecretSIM will not convert the typed text.
constexpr std::int32_t MSG_CODE_REFUSE = 925;
}  // namespace

// The counts go straight into the label: context 2, CHV1 with 3 tries left reads "Contexte 2 -
// CHV1 - Restants : 3". The box starts checked and the field in Password mode, so the two agree
// before the first toggle.
TSIMcode::TSIMcode(QWidget* parent, int ctx, int n, int restants) : QDialog(parent) {
    setObjectName("TSIMcode");
    setWindowTitle(tr("Présentation codes carte SIM"));
    Aide1_.setText(tr("Saisie ASCII par défaut."));
    Aide2_.setText(tr("Préfixe = # pour saisie hexa"));
    Restants_.setObjectName("Restants");
    Restants_.setText(tr("Contexte %1 - CHV%2 - Restants : %3").arg(ctx).arg(n).arg(restants));
    Code_.setObjectName("Code");
    Code_.setToolTip(tr("Code secret : ASCII par défaut, # pour hexa"));
    Code_.setEchoMode(QLineEdit::Password);
    Masque_.setObjectName("SaisieMasquee");
    Masque_.setText(tr("Saisie masquée"));
    Masque_.setChecked(true);
    Verifier_.setObjectName("Verifier");
    Verifier_.setText(tr("Vérifier"));
    Verifier_.setDefault(true);
    Quitter_.setObjectName("Quitter");
    Quitter_.setText(tr("Quitter"));

    auto* v = new QVBoxLayout(this);
    v->addWidget(&Aide1_);
    v->addWidget(&Aide2_);
    v->addWidget(&Restants_);
    v->addWidget(&Code_);
    v->addWidget(&Masque_);
    auto* b = new QHBoxLayout;
    b->addStretch(1);
    b->addWidget(&Verifier_);
    b->addWidget(&Quitter_);
    v->addLayout(b);

    connect(&Masque_, &QCheckBox::toggled, this, [this](bool masque) {
        Code_.setEchoMode(masque ? QLineEdit::Password : QLineEdit::Normal);
    });
    connect(&Verifier_, &QPushButton::clicked, this, &TSIMcode::VerifierClick);
    // Quitting rejects the dialog, which DemandeCodeSIM reports as false.
    connect(&Quitter_, &QPushButton::clicked, this, &QDialog::reject);
}

void TSIMcode::VerifierClick() {
    // A code the card could not be given is refused here; nothing is sent.
    std::array<OCTET, 8> bloc{};
    const std::string t = Code_.text().toStdString();
    // bloc only receives the conversion. What is kept is the typed text, not the converted bytes.
    if (!CodeSecretSIM(t, bloc)) {
        HoteCourant().Boite(GenreBoite::Avertissement, Message(MSG_CODE_REFUSE));
        return;
    }
    code_ = t;
    accept();
}

// The dialog lives on the stack for one modal exec. code is written only on acceptance and is
// otherwise left as it was.
bool DemandeCodeSIM(QWidget* parent, int ctx, int n, int restants, std::string& code) {
    TSIMcode d(parent, ctx, n, restants);
    if (d.exec() != QDialog::Accepted) return false;
    code = d.Code();
    return true;
}
