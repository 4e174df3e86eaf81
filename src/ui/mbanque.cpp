// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/mbanque.h"

#include <QDate>
#include <QFontDatabase>
#include <QHeaderView>
#include <mutex>

#include "model/catalogue.h"
#include "model/references.h"
#include "model/verrou.h"

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

QString Hex(unsigned v, int chiffres) {
    return QString("%1").arg(v, chiffres, 16, QChar('0')).toUpper();
}

// Code and its meaning in one field: "250 France".
std::string CodeEtTexte(int code, const std::string& texte, int chiffres = 3) {
    char b[16];
    std::snprintf(b, sizeof b, "%0*d", chiffres, code);
    return texte.empty() ? std::string(b) : std::string(b) + " " + texte;
}

const char* const NOMS_PLAFONDS[] = {
    QT_TRANSLATE_NOOP("TMBanque", "Plafonds achats comptant"),
    QT_TRANSLATE_NOOP("TMBanque", "Plafonds achats crédit"),
    QT_TRANSLATE_NOOP("TMBanque", "Plafonds retrait"),
    QT_TRANSLATE_NOOP("TMBanque", "Plafonds virement"),
};

}  // namespace

DATE_JOUR DateAnalyse() {
    const QDate d = QDate::currentDate();
    return {d.year(), d.month()};
}

TMBanque::TMBanque(const INSTANTANE_MEMOIRE& s, QWidget* parent,
                   std::optional<DATE_JOUR> aujourdhui)
    : QDialog(parent),
      disposition_(this),
      B_Fermer(tr("Fermer")),
      SG_Transactions(true),
      SG_Plafonds(true),
      SG_Certificats(true),
      SG_Anomalies(true),
      SG_Infos(true) {
    setObjectName("TMBanque");
    setWindowTitle(tr("Analyse Carte Bancaire"));
    std::int32_t cat = -1;
    {
        // The per-user key file and the catalogue folder come from the shared configuration.
        std::lock_guard<std::recursive_mutex> verrou(VerrouInterpreteur());
        cat = OuvrirCatalogueCarte(FICHIER_MESSAGES_B4B0);
        const CLES_BANCAIRES cles = LitClesBancaires(CheminClesBancaires());
        p_ = AnalyseBancaire(s, aujourdhui.value_or(DateAnalyse()), cles, cat);
    }

    tabs_.setObjectName("PageControl");
    disposition_.addWidget(&tabs_, 1);
    B_Fermer.setObjectName("B_Fermer");
    boutons_.addStretch();
    boutons_.addWidget(&B_Fermer);
    disposition_.addLayout(&boutons_);
    connect(&B_Fermer, &QPushButton::clicked, this, &QDialog::close);

    tabs_.addTab(&pageIdentite_, tr("Identité"));
    tabs_.addTab(&pageTransactions_, tr("Transactions"));
    tabs_.addTab(&SG_Plafonds, tr("Plafonds"));
    tabs_.addTab(&pageCertificats_, tr("Certificats"));
    tabs_.addTab(&pageRib_, tr("RIB"));
    tabs_.addTab(&pagePubli_, tr("Zone publiphone"));
    tabs_.addTab(&pageJournaux_, tr("Err / infos"));

    RemplitIdentite(cat);
    RemplitTransactions(cat);
    RemplitPlafonds(cat);
    RemplitCertificats(cat);
    RemplitRib();
    RemplitJournaux(cat);
    // Public-phone units are not decoded.
    MontreOnglet(pagePubli_, false);
    if (cat >= 0) FermerCatalogue(cat);
    tabs_.setCurrentWidget(&pageIdentite_);
    resize(760, 600);
}

TMBanque::~TMBanque() = default;

void TMBanque::MontreOnglet(QWidget& page, bool visible) {
    const int i = tabs_.indexOf(&page);
    if (i >= 0) tabs_.setTabVisible(i, visible);
}

QWidget* TMBanque::Onglet(const QString& titre) {
    for (int i = 0; i < tabs_.count(); ++i) {
        if (tabs_.isTabVisible(i) && tabs_.tabText(i) == titre) return tabs_.widget(i);
    }
    return nullptr;
}

QLineEdit* TMBanque::Champ(const char* nom) {
    return pageIdentite_.findChild<QLineEdit*>(nom);
}

QLineEdit& TMBanque::AjouteChamp(const char* nom, const QString& libelle,
                                 const std::string& valeur) {
    champs_.push_back(std::make_unique<QLineEdit>(Q(valeur)));
    QLineEdit& e = *champs_.back();
    e.setObjectName(nom);
    e.setReadOnly(true);
    e.setCursorPosition(0);
    formeIdentite_.addRow(libelle, &e);
    return e;
}

void TMBanque::RemplitIdentite(std::int32_t cat) {
    const PIDENT& p = p_;
    auto msg = [cat](std::int32_t n) { return cat >= 0 ? LitMessage(cat, n) : std::string(); };
    AjouteChamp("E_Nom", tr("Nom"), p.NOM);
    AjouteChamp("E_Banque", tr("Banque"), p.SBANQUE);
    AjouteChamp("E_NoCarte", tr("N° de carte"), p.NOCAR);
    if (!p.NOISO2.empty()) AjouteChamp("E_NoIso2", tr("Second numéro"), p.NOISO2);
    AjouteChamp("E_NoSerie", tr("N° de série"), p.NOSER);
    AjouteChamp("E_Validite", tr("Validité"), p.IDENTITE ? TexteValidite(p) : std::string());
    L_Validite.setObjectName("L_Validite");
    L_Validite.setStyleSheet("color: #c00000; font-weight: bold");
    if (p.ERR_DATE) {
        L_Validite.setText(Q(msg(157)));
    } else if (p.PERIMEE) {
        L_Validite.setText(Q(msg(156)));
    }
    if (!L_Validite.text().isEmpty()) formeIdentite_.addRow(QString(), &L_Validite);
    AjouteChamp("E_BinRef", tr("BIN de référence"), p.BINREF);
    AjouteChamp("E_Service", tr("Code service"),
                p.IDENTITE ? CodeEtTexte(p.CODUS, std::string()) : std::string());
    if (p.IDENTITE) {
        std::vector<std::string> lignes;
        CodeServiceISO7813(p.CODUS / 100, (p.CODUS / 10) % 10, p.CODUS % 10, lignes);
        QStringList l;
        for (const std::string& x : lignes) l << Q(x);
        M_Service.setObjectName("M_Service");
        M_Service.setReadOnly(true);
        M_Service.setPlainText(l.join('\n'));
        M_Service.setFixedHeight(M_Service.fontMetrics().height() * 4 + 10);
        formeIdentite_.addRow(QString(), &M_Service);
    }
    AjouteChamp("E_Risque", tr("Risque"), p.SRISQ);
    AjouteChamp("E_Pays", tr("Pays"), p.IDENTITE ? CodeEtTexte(p.CODLG, p.SLG) : std::string());
    AjouteChamp("E_Devise", tr("Devise"),
                p.IDENTITE ? CodeEtTexte(p.CODDV, p.SDEV) : std::string());
    AjouteChamp("E_Exposant", tr("Exposant"),
                p.IDENTITE ? std::to_string(p.CODEX) + " " + p.SEXP : std::string());
    AjouteChamp("E_Enregistrement", tr("Enregistrement"),
                p.IDENTITE ? CodeEtTexte(p.CODEN, p.SENR, 2) : std::string());
    AjouteChamp("E_Cles", tr("Clés"), ChampCle(p, cat));
    L_Auth.setObjectName("L_Auth");
    L_Auth.setStyleSheet("color: #c00000; font-weight: bold");
    if (p.ERR_AUTH) {
        L_Auth.setText(Q(msg(53)));
        formeIdentite_.addRow(QString(), &L_Auth);
    }
    AjouteChamp("E_Composant", tr("Composant"), msg(p.MSG_COMPOSANT));
    AjouteChamp("E_Fabricant", tr("Fabricant"), p.FABRICANT);
    AjouteChamp("E_TypeApplication", tr("Type d'application"), Hex(p.NOAPPLIC, 4).toStdString());
    AjouteChamp("E_Encarteur", tr("N° encarteur"), std::to_string(p.NOFAB));
    dispIdentite_.addLayout(&formeIdentite_);
    dispIdentite_.addStretch();
    pageIdentite_.setLayout(&dispIdentite_);
}

void TMBanque::RemplitTransactions(std::int32_t cat) {
    const std::vector<LIGNE_TRANSACTION> lignes = LignesTransactions(p_, cat);
    QVector<QStringList> t;
    QVector<bool> gras;
    for (const LIGNE_TRANSACTION& l : lignes) {
        t.push_back({Q(l.TYPE), Q(l.PLAFOND), Q(l.DATE), Q(l.MONTANT)});
        gras.push_back(l.SOUS_TOTAL);
    }
    SG_Transactions.setObjectName("SG_Transactions");
    const QString devise = p_.SDEV.empty() ? tr("Montant") : Q(p_.SDEV);
    SG_Transactions.Definit({tr("Type"), tr("Plafond"), tr("Date"), devise}, t);
    SG_Transactions.Modele().DefinitGras(gras);
    SG_Transactions.setColumnWidth(3, 200);
    L_Total.setText(tr("Total Général"));
    E_Total.setObjectName("E_Total");
    E_Total.setReadOnly(true);
    E_Total.setAlignment(Qt::AlignRight);
    E_Total.setText(Q(TotalGeneral(p_)));
    ligneTotal_.addStretch();
    ligneTotal_.addWidget(&L_Total);
    ligneTotal_.addWidget(&E_Total);
    dispTransactions_.addWidget(&SG_Transactions, 1);
    dispTransactions_.addLayout(&ligneTotal_);
    pageTransactions_.setLayout(&dispTransactions_);
    MontreOnglet(pageTransactions_, p_.ZPLUE && !p_.TRANSACTION.empty());
}

void TMBanque::RemplitPlafonds(std::int32_t cat) {
    QVector<QStringList> t;
    const std::string absent = cat >= 0 ? LitMessage(cat, 22) : std::string();
    for (int i = 1; i <= 4; ++i) {
        const TPLAFOND_TYPE& x = p_.PLAFOND.P[static_cast<std::size_t>(i)];
        const bool present = p_.PLAFOND.VALID && x.VALID_PLAF;
        const std::string montant =
            FormateMontant(x.MONTANT, p_.CODEX) + (p_.SDEV.empty() ? std::string() : " " + p_.SDEV);
        t.push_back({tr(NOMS_PLAFONDS[i - 1]), Q(present ? TextePeriode(x.PERIOD, cat) : absent),
                     Q(present ? montant : absent)});
    }
    SG_Plafonds.setObjectName("SG_Plafonds");
    SG_Plafonds.Definit({QString(), tr("Période"), tr("Montant")}, t);
    MontreOnglet(SG_Plafonds, p_.ZPLUE);
}

void TMBanque::RemplitCertificats(std::int32_t cat) {
    const TCERTIFICAT& c = p_.CERTIFICAT;
    L_TypeCertificats.setObjectName("L_TypeCertificats");
    SG_Certificats.setObjectName("SG_Certificats");
    if (c.CTR_FLUX) {
        L_TypeCertificats.setText(Q(cat >= 0 ? LitMessage(cat, 76) : std::string()));
        QVector<QStringList> t;
        for (const auto& l : GrilleFlux(p_)) {
            QStringList r;
            for (const std::string& x : l) r << Q(x);
            t.push_back(r);
        }
        SG_Certificats.Definit({}, t);
        SG_Certificats.horizontalHeader()->hide();
    } else {
        L_TypeCertificats.setText(Q(cat >= 0 ? LitMessage(cat, 77) : std::string()));
        QStringList l;
        for (const std::string& x : LigneCertificats(c)) l << Q(x);
        SG_Certificats.Definit(
            {tr("Nb de certificats"), tr("Certificats restants"), tr("% consommation")}, {l});
    }
    dispCertificats_.addWidget(&L_TypeCertificats);
    dispCertificats_.addWidget(&SG_Certificats, 1);
    pageCertificats_.setLayout(&dispCertificats_);
    MontreOnglet(pageCertificats_, p_.ZPLUE && c.VALID);
}

void TMBanque::RemplitRib() {
    const TRIB& r = p_.RIB;
    E_Etabl.setObjectName("E_Etabl");
    E_Guich.setObjectName("E_Guich");
    E_NoCpt.setObjectName("E_NoCpt");
    for (auto [e, v] : {std::pair{&E_Etabl, &r.ETABL}, std::pair{&E_Guich, &r.GUICH},
                        std::pair{&E_NoCpt, &r.NOCPT}}) {
        e->setReadOnly(true);
        e->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        e->setText(Q(*v));
    }
    formeRib_.addRow(tr("Code établissement"), &E_Etabl);
    formeRib_.addRow(tr("Code guichet"), &E_Guich);
    formeRib_.addRow(tr("N° de compte"), &E_NoCpt);
    pageRib_.setLayout(&formeRib_);
    MontreOnglet(pageRib_, p_.ZPLUE && r.VALID);
}

void TMBanque::RemplitJournaux(std::int32_t cat) {
    auto lignes = [cat](const JOURNAL& j) {
        QVector<QStringList> t;
        int n = 0;
        for (const ENTREE_JOURNAL& e : j.E) {
            t.push_back({QString::number(++n), Hex(static_cast<unsigned>(e.ADR), 4),
                         Q(cat >= 0 ? LitMessage(cat, e.MSG) : "Msg N° " + std::to_string(e.MSG))});
        }
        return t;
    };
    const QStringList tete{tr("N°"), tr("Adr"), tr("Message")};
    L_Anomalies.setText(tr("Anomalies"));
    SG_Anomalies.setObjectName("SG_Anomalies");
    SG_Anomalies.Definit(tete, lignes(p_.JOURN_BUG));
    L_Infos.setText(tr("Informations"));
    SG_Infos.setObjectName("SG_Infos");
    SG_Infos.Definit(tete, lignes(p_.JOURN_INFO));
    dispJournaux_.addWidget(&L_Anomalies);
    dispJournaux_.addWidget(&SG_Anomalies, 1);
    dispJournaux_.addWidget(&L_Infos);
    dispJournaux_.addWidget(&SG_Infos, 1);
    pageJournaux_.setLayout(&dispJournaux_);
    MontreOnglet(pageJournaux_, !p_.JOURN_BUG.E.empty() || !p_.JOURN_INFO.E.empty());
}
