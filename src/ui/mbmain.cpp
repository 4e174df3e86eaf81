// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/mbmain.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <mutex>

#include "exploration/banque.h"
#include "exploration/mapping.h"
#include "exploration/moteur.h"
#include "host/hote.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "model/contextes.h"
#include "model/verrou.h"

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The application of rank n in the context's tree (lock held), or nullptr.
NoeudCarte* Application(int ctx, int n) {
    // The caller must hold the interpreter lock; this returns nullptr for an unknown context, a
    // missing ISO tree or a rank out of range, which is what ends the enumeration in the
    // constructor.
    PCONTEXTE_CARTE c = Contexte(ctx);
    if (c == nullptr || c->PT_ISO() == nullptr) return nullptr;
    const TAppliBancaire& a = c->PT_ISO()->Explo.AppliBancaire;
    if (n < 0 || n >= a.NBAppliBancaire()) return nullptr;
    return a.DFAppliBancaire[static_cast<std::size_t>(n)];
}

}  // namespace

TMBMain::TMBMain(QWidget* parent, int CCIn) : QDialog(parent), CC(CCIn) {
    setObjectName("TMBMain");
    setWindowTitle(tr("Analyse Carte Bancaire"));
    resize(760, 520);
    AppliBanque_.setObjectName("AppliBanque");
    Identite_.setObjectName("Identite");
    Transactions_.setObjectName("Transactions");
    for (QPlainTextEdit* t : {&Identite_, &Transactions_}) {
        t->setReadOnly(true);
        t->setLineWrapMode(QPlainTextEdit::NoWrap);
        t->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    }
    PINRestants_.setObjectName("PINRestants");
    ATC_.setObjectName("ATC");
    ATCEnLigne_.setObjectName("ATCEnLigne");
    for (QLineEdit* l : {&PINRestants_, &ATC_, &ATCEnLigne_}) {
        l->setReadOnly(true);
        l->setMaximumWidth(80);
    }
    Compteurs_.setObjectName("Compteurs");
    Compteurs_.setText(tr("Compteurs"));
    PINreq.setObjectName("PINreq");
    PINreq.setText(tr("PIN"));
    // Stays disabled until a counter read reports that a PIN can be presented.
    PINreq.setEnabled(false);
    CapReq.setObjectName("CapReq");
    CapReq.setText(tr("Calcul CAP"));
    onglets_.addTab(&Identite_, tr("Identité"));
    onglets_.addTab(&Transactions_, tr("Transactions"));

    // The layouts and labels created here belong to the dialog through Qt's parenting.
    auto* v = new QVBoxLayout(this);
    auto* haut = new QFormLayout;
    haut->addRow(tr("Application bancaire"), &AppliBanque_);
    v->addLayout(haut);
    v->addWidget(&onglets_, 1);
    auto* bas = new QHBoxLayout;
    bas->addWidget(new QLabel(tr("PIN restants")));
    bas->addWidget(&PINRestants_);
    bas->addWidget(new QLabel(tr("ATC")));
    bas->addWidget(&ATC_);
    bas->addWidget(new QLabel(tr("ATC on line")));
    bas->addWidget(&ATCEnLigne_);
    bas->addStretch(1);
    bas->addWidget(&Compteurs_);
    bas->addWidget(&PINreq);
    bas->addWidget(&CapReq);
    v->addLayout(bas);

    {
        std::lock_guard<std::recursive_mutex> g(VerrouInterpreteur());
        // Ranks are added in order until Application returns nullptr, so a combo index equals the
        // application rank.
        for (int n = 0; NoeudCarte* a = Application(CC, n); ++n) AppliBanque_.addItem(Q(a->Texte));
    }
    valide_ = AppliBanque_.count() > 0;
    // With no application, a warning is shown and no signal is connected, leaving the dialog with
    // an empty list.
    if (!valide_) {
        HoteCourant().Boite(GenreBoite::Avertissement, Message(MSG_PAS_D_APPLICATION));
        return;
    }
    connect(&AppliBanque_, &QComboBox::currentIndexChanged, this, &TMBMain::AppliBanqueChange);
    connect(&Compteurs_, &QPushButton::clicked, this, &TMBMain::CompteursClick);
    connect(&PINreq, &QPushButton::clicked, this, &TMBMain::PINreqClick);
    connect(&CapReq, &QPushButton::clicked, this, &TMBMain::CapReqClick);
    AppliBanqueChange();
}

void TMBMain::AppliBanqueChange() {
    // If another thread holds the interpreter lock, this returns at once and the panes keep their
    // previous text.
    std::unique_lock<std::recursive_mutex> verrou(VerrouInterpreteur(), std::try_to_lock);
    if (!verrou.owns_lock()) return;
    NoeudCarte* a = Application(CC, AppliBanque_.currentIndex());
    PCONTEXTE_CARTE c = Contexte(CC);
    if (a == nullptr || c == nullptr) {
        Identite_.clear();
        Transactions_.clear();
        return;
    }
    const CONFIGURATION& conf = Configuration();
    const SOURCES_DECODAGE s = SourcesProgramme(c->F_MSGCarte, conf.E_Metro_Nom);
    const OPTIONS_DECODAGE o = OptionsContexte(CC, 0, s);
    // Identity and journal are both decoded with options built from the card's message file and
    // the configured transport name.
    const IDENTITE_BANCAIRE id = IdentiteBancaire(o, a);
    QStringList l;
    // Empty values are skipped; each title is padded to 22 columns, so in the fixed font all
    // values start in the same column ("PAN" gets 19 spaces).
    auto ligne = [&l](const QString& titre, const std::string& valeur) {
        if (!valeur.empty()) l << titre.leftJustified(22, ' ') + Q(valeur);
    };
    ligne(tr("Porteur"), id.PORTEUR);
    ligne(tr("PAN"), id.PAN);
    ligne(tr("Banque"), id.BANQUE);
    ligne(tr("Début de validité"), id.DEBUT);
    ligne(tr("Fin de validité"), id.FIN);
    ligne(tr("Langues"), id.LANGUES);
    ligne(tr("Priorité"), id.PRIORITE);
    ligne(tr("Pays"), id.PAYS);
    ligne(tr("Monnaie"), id.MONNAIE);
    ligne(tr("Exposant"), id.EXPOSANT);
    ligne(tr("Piste 1"), id.PISTE1);
    ligne(tr("Contrôle d'usage"), id.USAGE);
    // Detail lines are indented four spaces and added even when their heading line was skipped.
    for (const std::string& u : id.LIGNES_USAGE) l << "    " + Q(u);
    ligne(tr("Code service"), id.CODE_SERVICE);
    for (const std::string& u : id.LIGNES_SERVICE) l << "    " + Q(u);
    Identite_.setPlainText(l.join('\n'));
    QStringList t;
    for (const std::string& j : JournalBancaire(o, c->PT_ISO()->Explo.AppliBancaire.EFLog))
        t << Q(j);
    Transactions_.setPlainText(t.join('\n'));
}

void TMBMain::CompteursClick() {
    // Declining leaves the counters untouched and nothing is sent to the card.
    if (!HoteCourant().Question(
            tr("La lecture des compteurs envoie GET PROCESSING OPTIONS, qui augmente le "
               "compteur de transactions de la carte. Continuer ?")
                .toStdString()))
        return;
    COMPTEURS_BANCAIRES cpt;
    std::int32_t status;
    {
        std::unique_lock<std::recursive_mutex> verrou(VerrouInterpreteur(), std::try_to_lock);
        if (!verrou.owns_lock()) return;
        NoeudCarte* a = Application(CC, AppliBanque_.currentIndex());
        if (a == nullptr) return;
        status = ActualiseCompteurs(CC, a, cpt);
    }
    // On failure the warning is shown, yet the fields below are still filled from whatever the
    // call put in cpt.
    if (status != 0) HoteCourant().Boite(GenreBoite::Avertissement, Message(status));
    // Kept so PresentePINSaisi can ask for confirmation on the last try.
    pinRestants_ = cpt.PIN_RESTANTS;
    // Negative counters show as blank fields.
    PINRestants_.setText(cpt.PIN_RESTANTS < 0 ? QString() : QString::number(cpt.PIN_RESTANTS));
    ATC_.setText(cpt.ATC < 0 ? QString() : QString::number(cpt.ATC));
    ATCEnLigne_.setText(cpt.ATC_EN_LIGNE < 0 ? QString() : QString::number(cpt.ATC_EN_LIGNE));
    PINreq.setEnabled(cpt.PIN_POSSIBLE);
}

void TMBMain::PINreqClick() {
    QInputDialog d(this);
    d.setWindowTitle(tr("Présentation PIN carte"));
    d.setLabelText(tr("PIN (chiffres)"));
    d.setTextEchoMode(QLineEdit::Password);
    // Cancelling, or accepting an empty entry, does nothing.
    if (d.exec() != QDialog::Accepted || d.textValue().isEmpty()) return;
    PresentePINSaisi(d.textValue());
}

void TMBMain::PresentePINSaisi(const QString& pin) {
    // Accepts 1 to 14 digits only: "1234" passes, "12a4" fails; the expression is compiled once.
    static const QRegularExpression chiffres("^[0-9]{1,14}$");
    if (!chiffres.match(pin).hasMatch()) {
        HoteCourant().Boite(GenreBoite::Avertissement, Message(MSG_PIN_FORMAT));
        return;
    }
    // A wrong PIN on the last try blocks the card: asked once more.
    if (pinRestants_ == 1 &&
        !HoteCourant().Question(
            tr("Dernier essai : un PIN faux bloque la carte. Présenter ce PIN ?").toStdString()))
        return;
    std::string texte;
    std::int32_t status;
    {
        std::unique_lock<std::recursive_mutex> verrou(VerrouInterpreteur(), std::try_to_lock);
        // A busy lock abandons the presentation without any message.
        if (!verrou.owns_lock()) return;
        status = PresentePIN(CC, pin.toStdString(), texte);
    }
    // The card's answer text is shown only on a nonzero status; success shows nothing.
    if (status != 0) HoteCourant().Boite(GenreBoite::Avertissement, texte);
}

void TMBMain::CapReqClick() {
    HoteCourant().Boite(GenreBoite::Avertissement, Message(MSG_EXPLORATION_IMPOSSIBLE));
}
