// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/mbanque.h"

#include <QDate>
#include <QEvent>
#include <QFontDatabase>
#include <QHeaderView>
#include <mutex>

#include "model/catalogue.h"
#include "model/references.h"
#include "model/verrou.h"

namespace {

// Converts a std::string to QString, reading it as UTF-8.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Pads to at least `chiffres` upper-case hex digits, so Hex(0x1a, 4) gives "001A"; a wider value
// keeps all its digits, because the field width is only a minimum.
QString Hex(unsigned v, int chiffres) {
    return QString("%1").arg(v, chiffres, 16, QChar('0')).toUpper();
}

// Code and its meaning in one field: "250 France".
std::string CodeEtTexte(int code, const std::string& texte, int chiffres = 3) {
    char b[16];
    // "%0*d" zero-pads the code to `chiffres` digits: code 7 with 2 digits gives "07", and code
    // 250 with 3 digits gives "250".
    std::snprintf(b, sizeof b, "%0*d", chiffres, code);
    // An empty meaning leaves the bare padded code, with no trailing space.
    return texte.empty() ? std::string(b) : std::string(b) + " " + texte;
}

// Captions for the limit slots 1 to 4, read at index i - 1 in RemplitPlafonds; QT_TRANSLATE_NOOP
// only marks them, and tr() translates them when the rows are filled.
const char* const NOMS_PLAFONDS[] = {
    QT_TRANSLATE_NOOP("TMBanque", "Plafonds achats comptant"),
    QT_TRANSLATE_NOOP("TMBanque", "Plafonds achats crédit"),
    QT_TRANSLATE_NOOP("TMBanque", "Plafonds retrait"),
    QT_TRANSLATE_NOOP("TMBanque", "Plafonds virement"),
};

// Pairs a field's object name, used by Champ() to find it, with its untranslated label.
struct DEF_CHAMP_IDENTITE {
    const char* nom;
    const char* libelle;
};

// In the order of TMBanque::ChampIdentite.
constexpr DEF_CHAMP_IDENTITE CHAMPS_IDENTITE[] = {
    {"E_Nom", QT_TRANSLATE_NOOP("TMBanque", "Nom")},
    {"E_Banque", QT_TRANSLATE_NOOP("TMBanque", "Banque")},
    {"E_NoCarte", QT_TRANSLATE_NOOP("TMBanque", "N° de carte")},
    {"E_NoIso2", QT_TRANSLATE_NOOP("TMBanque", "Second numéro")},
    {"E_NoSerie", QT_TRANSLATE_NOOP("TMBanque", "N° de série")},
    {"E_Validite", QT_TRANSLATE_NOOP("TMBanque", "Validité")},
    {"E_BinRef", QT_TRANSLATE_NOOP("TMBanque", "BIN de référence")},
    {"E_Service", QT_TRANSLATE_NOOP("TMBanque", "Code service")},
    {"E_Risque", QT_TRANSLATE_NOOP("TMBanque", "Risque")},
    {"E_Pays", QT_TRANSLATE_NOOP("TMBanque", "Pays")},
    {"E_Devise", QT_TRANSLATE_NOOP("TMBanque", "Devise")},
    {"E_Exposant", QT_TRANSLATE_NOOP("TMBanque", "Exposant")},
    {"E_Enregistrement", QT_TRANSLATE_NOOP("TMBanque", "Enregistrement")},
    {"E_Cles", QT_TRANSLATE_NOOP("TMBanque", "Clés")},
    {"E_Composant", QT_TRANSLATE_NOOP("TMBanque", "Composant")},
    {"E_Fabricant", QT_TRANSLATE_NOOP("TMBanque", "Fabricant")},
    {"E_TypeApplication", QT_TRANSLATE_NOOP("TMBanque", "Type d'application")},
    {"E_Encarteur", QT_TRANSLATE_NOOP("TMBanque", "N° encarteur")},
};

}  // namespace

// Only the year and month of the current date are kept.
DATE_JOUR DateAnalyse() {
    const QDate d = QDate::currentDate();
    return {d.year(), d.month()};
}

// The date is fixed here once, so every later re-analysis after a language change uses the same
// date as the first one.
TMBanque::TMBanque(const INSTANTANE_MEMOIRE& s, QWidget* parent,
                   std::optional<DATE_JOUR> aujourdhui)
    : QDialog(parent),
      s_(s),
      date_(aujourdhui.value_or(DateAnalyse())),
      disposition_(this),
      SG_Transactions(true),
      SG_Plafonds(true),
      SG_Certificats(true),
      SG_Anomalies(true),
      SG_Infos(true) {
    setObjectName("TMBanque");
    // Construit must run first: AppliqueTextes fills widgets and rows that only exist once it has
    // run.
    Construit();
    AppliqueTextes();
    tabs_.setCurrentWidget(&pageIdentite_);
    resize(760, 600);
}

TMBanque::~TMBanque() = default;

void TMBanque::Construit() {
    tabs_.setObjectName("PageControl");
    disposition_.addWidget(&tabs_, 1);
    B_Fermer.setObjectName("B_Fermer");
    boutons_.addStretch();
    boutons_.addWidget(&B_Fermer);
    disposition_.addLayout(&boutons_);
    connect(&B_Fermer, &QPushButton::clicked, this, &QDialog::close);
    // The tab order must match the `titres` array in AppliqueTextes, which captions tabs by index;
    // the cast gives the braced list a single element type, since SG_Plafonds is itself a page.
    for (QWidget* page : {&pageIdentite_, &pageTransactions_, static_cast<QWidget*>(&SG_Plafonds),
                          &pageCertificats_, &pageRib_, &pagePubli_, &pageJournaux_})
        tabs_.addTab(page, QString());

    // Identity: every row is made once; the analysis says which ones show.
    static_assert(std::size(CHAMPS_IDENTITE) == NB_CHAMPS_IDENTITE);
    // Rows are added in ChampIdentite order; the validity warning, the service detail and the
    // authentication warning each get an unlabelled row right below their own field.
    for (std::size_t i = 0; i < NB_CHAMPS_IDENTITE; ++i) {
        QLineEdit& e = champs_[i];
        e.setObjectName(CHAMPS_IDENTITE[i].nom);
        e.setReadOnly(true);
        libelles_[i].setBuddy(&e);
        formeIdentite_.addRow(&libelles_[i], &e);
        if (i == C_VALIDITE) formeIdentite_.addRow(QString(), &L_Validite);
        if (i == C_SERVICE) formeIdentite_.addRow(QString(), &M_Service);
        if (i == C_CLES) formeIdentite_.addRow(QString(), &L_Auth);
    }
    L_Validite.setObjectName("L_Validite");
    L_Validite.setStyleSheet("color: #c00000; font-weight: bold");
    L_Auth.setObjectName("L_Auth");
    L_Auth.setStyleSheet("color: #c00000; font-weight: bold");
    M_Service.setObjectName("M_Service");
    M_Service.setReadOnly(true);
    // Height for four text lines plus 10 pixels of margin.
    M_Service.setFixedHeight(M_Service.fontMetrics().height() * 4 + 10);
    dispIdentite_.addLayout(&formeIdentite_);
    dispIdentite_.addStretch();
    pageIdentite_.setLayout(&dispIdentite_);

    SG_Transactions.setObjectName("SG_Transactions");
    E_Total.setObjectName("E_Total");
    E_Total.setReadOnly(true);
    E_Total.setAlignment(Qt::AlignRight);
    ligneTotal_.addStretch();
    ligneTotal_.addWidget(&L_Total);
    ligneTotal_.addWidget(&E_Total);
    dispTransactions_.addWidget(&SG_Transactions, 1);
    dispTransactions_.addLayout(&ligneTotal_);
    pageTransactions_.setLayout(&dispTransactions_);

    SG_Plafonds.setObjectName("SG_Plafonds");

    L_TypeCertificats.setObjectName("L_TypeCertificats");
    SG_Certificats.setObjectName("SG_Certificats");
    dispCertificats_.addWidget(&L_TypeCertificats);
    dispCertificats_.addWidget(&SG_Certificats, 1);
    pageCertificats_.setLayout(&dispCertificats_);

    E_Etabl.setObjectName("E_Etabl");
    E_Guich.setObjectName("E_Guich");
    E_NoCpt.setObjectName("E_NoCpt");
    // Each RIB row gets a read-only field in the system's fixed-width font.
    for (auto [l, e] : {std::pair{&L_Etabl, &E_Etabl}, std::pair{&L_Guich, &E_Guich},
                        std::pair{&L_NoCpt, &E_NoCpt}}) {
        e->setReadOnly(true);
        e->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        formeRib_.addRow(l, e);
    }
    pageRib_.setLayout(&formeRib_);

    SG_Anomalies.setObjectName("SG_Anomalies");
    SG_Infos.setObjectName("SG_Infos");
    dispJournaux_.addWidget(&L_Anomalies);
    dispJournaux_.addWidget(&SG_Anomalies, 1);
    dispJournaux_.addWidget(&L_Infos);
    dispJournaux_.addWidget(&SG_Infos, 1);
    pageJournaux_.setLayout(&dispJournaux_);
}

void TMBanque::AppliqueTextes() {
    // -1 means no catalogue is open; every fill method then falls back to empty message texts.
    std::int32_t cat = -1;
    {
        // The per-user key file and the catalogue folder come from the shared configuration.
        std::lock_guard<std::recursive_mutex> verrou(VerrouInterpreteur());
        // The catalogue opening, the key file read and the analysis all run under the interpreter
        // lock, because they read shared configuration.
        cat = OuvrirCatalogueCarte(FICHIER_MESSAGES_B4B0);
        const CLES_BANCAIRES cles = LitClesBancaires(CheminClesBancaires());
        // p_ is replaced on every call, so a language change yields an analysis with texts in the
        // new language.
        p_ = AnalyseBancaire(s_, date_, cles, cat);
    }
    setWindowTitle(tr("Analyse Carte Bancaire"));
    B_Fermer.setText(tr("Fermer"));
    const char* const titres[] = {QT_TR_NOOP("Identité"),   QT_TR_NOOP("Transactions"),
                                  QT_TR_NOOP("Plafonds"),   QT_TR_NOOP("Certificats"),
                                  QT_TR_NOOP("RIB"),        QT_TR_NOOP("Zone publiphone"),
                                  QT_TR_NOOP("Err / infos")};
    // Bounded by both counts, so a mismatch between the tabs and the titles can't index past
    // either one.
    for (int i = 0; i < tabs_.count() && i < static_cast<int>(std::size(titres)); ++i)
        tabs_.setTabText(i, tr(titres[i]));

    RemplitIdentite(cat);
    RemplitTransactions(cat);
    RemplitPlafonds(cat);
    RemplitCertificats(cat);
    RemplitRib();
    RemplitJournaux(cat);
    // Public-phone units are not decoded.
    MontreOnglet(pagePubli_, false);
    // Closed only after all fills, since each of them reads messages from the open catalogue.
    if (cat >= 0) FermerCatalogue(cat);
}

void TMBanque::changeEvent(QEvent* e) {
    // A language change re-runs the analysis and every text before the base class handles the
    // event.
    if (e->type() == QEvent::LanguageChange) AppliqueTextes();
    QDialog::changeEvent(e);
}

void TMBanque::MontreOnglet(QWidget& page, bool visible) {
    const int i = tabs_.indexOf(&page);
    // A page that is not a tab gives -1 and is ignored.
    if (i >= 0) tabs_.setTabVisible(i, visible);
}

// Matches the caption as now displayed, so the result depends on the current language; hidden tabs
// are skipped even when their caption matches.
QWidget* TMBanque::Onglet(const QString& titre) {
    for (int i = 0; i < tabs_.count(); ++i) {
        if (tabs_.isTabVisible(i) && tabs_.tabText(i) == titre) return tabs_.widget(i);
    }
    return nullptr;
}

QLineEdit* TMBanque::Champ(const char* nom) {
    // Looks the field up by its object name from CHAMPS_IDENTITE, such as "E_Pays".
    return pageIdentite_.findChild<QLineEdit*>(nom);
}

void TMBanque::RemplitIdentite(std::int32_t cat) {
    const PIDENT& p = p_;
    // Without a catalogue every message reads as an empty string.
    auto msg = [cat](std::int32_t n) { return cat >= 0 ? LitMessage(cat, n) : std::string(); };
    const std::string vide;
    // One value per field in ChampIdentite order; code-based fields stay empty unless p.IDENTITE
    // is set. For example, CODLG 250 with SLG "France" gives "250 France", and CODEN 7 gives "07"
    // followed by its text.
    const std::string valeurs[NB_CHAMPS_IDENTITE] = {
        p.NOM,
        p.SBANQUE,
        p.NOCAR,
        p.NOISO2,
        p.NOSER,
        p.IDENTITE ? TexteValidite(p) : vide,
        p.BINREF,
        p.IDENTITE ? CodeEtTexte(p.CODUS, vide) : vide,
        p.SRISQ,
        p.IDENTITE ? CodeEtTexte(p.CODLG, p.SLG) : vide,
        p.IDENTITE ? CodeEtTexte(p.CODDV, p.SDEV) : vide,
        p.IDENTITE ? std::to_string(p.CODEX) + " " + p.SEXP : vide,
        p.IDENTITE ? CodeEtTexte(p.CODEN, p.SENR, 2) : vide,
        ChampCle(p, cat),
        msg(p.MSG_COMPOSANT),
        p.FABRICANT,
        Hex(p.NOAPPLIC, 4).toStdString(),
        std::to_string(p.NOFAB),
    };
    for (std::size_t i = 0; i < NB_CHAMPS_IDENTITE; ++i) {
        // Labels are re-translated on each call, so they follow language changes.
        libelles_[i].setText(tr(CHAMPS_IDENTITE[i].libelle));
        champs_[i].setText(Q(valeurs[i]));
        // Puts the cursor at the start so a long value shows its beginning.
        champs_[i].setCursorPosition(0);
    }
    // The second-number row shows only when the analysis found one.
    formeIdentite_.setRowVisible(&champs_[C_NOISO2], !p.NOISO2.empty());

    // A date error takes precedence over expiry; with no catalogue the text is empty, so the next
    // line hides the row even when a flag is set.
    L_Validite.setText(p.ERR_DATE ? Q(msg(157)) : p.PERIMEE ? Q(msg(156)) : QString());
    formeIdentite_.setRowVisible(&L_Validite, !L_Validite.text().isEmpty());
    QStringList service;
    if (p.IDENTITE) {
        std::vector<std::string> lignes;
        // The three-digit service code is split into its digits: 201 gives 2, 0 and 1.
        CodeServiceISO7813(p.CODUS / 100, (p.CODUS / 10) % 10, p.CODUS % 10, lignes);
        for (const std::string& x : lignes) service << Q(x);
    }
    M_Service.setPlainText(service.join('\n'));
    formeIdentite_.setRowVisible(&M_Service, p.IDENTITE);
    L_Auth.setText(p.ERR_AUTH ? Q(msg(53)) : QString());
    // Unlike the validity row, this row follows the flag alone, even when the message text is
    // empty.
    formeIdentite_.setRowVisible(&L_Auth, p.ERR_AUTH);
}

void TMBanque::RemplitTransactions(std::int32_t cat) {
    // Each line becomes four columns, and sub-total lines are drawn in bold.
    const std::vector<LIGNE_TRANSACTION> lignes = LignesTransactions(p_, cat);
    QVector<QStringList> t;
    QVector<bool> gras;
    for (const LIGNE_TRANSACTION& l : lignes) {
        t.push_back({Q(l.TYPE), Q(l.PLAFOND), Q(l.DATE), Q(l.MONTANT)});
        gras.push_back(l.SOUS_TOTAL);
    }
    // The currency name heads the amount column, or "Montant" when there is none.
    const QString devise = p_.SDEV.empty() ? tr("Montant") : Q(p_.SDEV);
    SG_Transactions.Definit({tr("Type"), tr("Plafond"), tr("Date"), devise}, t);
    SG_Transactions.Modele().DefinitGras(gras);
    // Column 3 is the amount column.
    SG_Transactions.setColumnWidth(3, 200);
    L_Total.setText(tr("Total Général"));
    E_Total.setText(Q(TotalGeneral(p_)));
    // Shown only when the zone was read and holds transactions.
    MontreOnglet(pageTransactions_, p_.ZPLUE && !p_.TRANSACTION.empty());
}

void TMBanque::RemplitPlafonds(std::int32_t cat) {
    QVector<QStringList> t;
    // Text shown in both columns for a limit the card does not carry.
    const std::string absent = cat >= 0 ? LitMessage(cat, 22) : std::string();
    for (int i = 1; i <= 4; ++i) {
        const TPLAFOND_TYPE& x = p_.PLAFOND.P[static_cast<std::size_t>(i)];
        // A slot counts only if the limits block as a whole and the slot itself are both valid.
        const bool present = p_.PLAFOND.VALID && x.VALID_PLAF;
        const std::string montant =
            FormateMontant(x.MONTANT, p_.CODEX) + (p_.SDEV.empty() ? std::string() : " " + p_.SDEV);
        t.push_back({tr(NOMS_PLAFONDS[i - 1]), Q(present ? TextePeriode(x.PERIOD, cat) : absent),
                     Q(present ? montant : absent)});
    }
    SG_Plafonds.Definit({QString(), tr("Période"), tr("Montant")}, t);
    MontreOnglet(SG_Plafonds, p_.ZPLUE);
}

void TMBanque::RemplitCertificats(std::int32_t cat) {
    const TCERTIFICAT& c = p_.CERTIFICAT;
    // Flow control shows a header-less grid of lines; otherwise there is a single row with three
    // labelled columns.
    if (c.CTR_FLUX) {
        L_TypeCertificats.setText(Q(cat >= 0 ? LitMessage(cat, 76) : std::string()));
        QVector<QStringList> t;
        for (const auto& l : GrilleFlux(p_)) {
            QStringList r;
            for (const std::string& x : l) r << Q(x);
            t.push_back(r);
        }
        SG_Certificats.Definit({}, t);
        // The header is hidden or shown on each fill, because a later re-analysis can switch
        // between the two layouts on the same grid.
        SG_Certificats.horizontalHeader()->hide();
    } else {
        L_TypeCertificats.setText(Q(cat >= 0 ? LitMessage(cat, 77) : std::string()));
        QStringList l;
        for (const std::string& x : LigneCertificats(c)) l << Q(x);
        SG_Certificats.Definit(
            {tr("Nb de certificats"), tr("Certificats restants"), tr("% consommation")}, {l});
        SG_Certificats.horizontalHeader()->show();
    }
    MontreOnglet(pageCertificats_, p_.ZPLUE && c.VALID);
}

void TMBanque::RemplitRib() {
    const TRIB& r = p_.RIB;
    E_Etabl.setText(Q(r.ETABL));
    E_Guich.setText(Q(r.GUICH));
    E_NoCpt.setText(Q(r.NOCPT));
    L_Etabl.setText(tr("Code établissement"));
    L_Guich.setText(tr("Code guichet"));
    L_NoCpt.setText(tr("N° de compte"));
    MontreOnglet(pageRib_, p_.ZPLUE && r.VALID);
}

void TMBanque::RemplitJournaux(std::int32_t cat) {
    // Rows are numbered from 1, with the address in 4 hex digits. For example, a second entry with
    // ADR 0x3F and MSG 12, and no catalogue, gives "2", "003F", "Msg N° 12".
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
    SG_Anomalies.Definit(tete, lignes(p_.JOURN_BUG));
    L_Infos.setText(tr("Informations"));
    SG_Infos.Definit(tete, lignes(p_.JOURN_INFO));
    // The tab shows if either journal has entries.
    MontreOnglet(pageJournaux_, !p_.JOURN_BUG.E.empty() || !p_.JOURN_INFO.E.empty());
}
