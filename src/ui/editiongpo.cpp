// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/editiongpo.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QVBoxLayout>
#include <cctype>

#include "exploration/decodage.h"
#include "host/hote.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "model/references.h"
#include "model/texte.h"

namespace {

constexpr std::int32_t MSG_TITRE_VALEUR = 541;
constexpr std::int32_t MSG_VALEUR_NON_HEXA = 543;
constexpr std::int32_t MSG_SANS_ISO3166 = 505;
constexpr std::int32_t MSG_SANS_ISO4217 = 507;

// These are the tags of the GPO rows that have an assisting tab. A tab is usable only if ListeGPO
// holds a row with its tag.
constexpr std::uint32_t TAG_TTQ = 0x9F66;
constexpr std::uint32_t TAG_TVR = 0x95;
constexpr std::uint32_t TAG_PAYS = 0x9F1A;
constexpr std::uint32_t TAG_MONNAIE = 0x5F2A;

// The Onglet values are the tab indexes, in the order of the addTab calls in the constructor;
// those two orders must match.
enum Onglet { O_GPO, O_TTQ, O_TVR, O_PAYS, O_MONNAIE };
// Column indexes of SG_defaut_: tag, length, value, name.
enum Colonne { C_TAG, C_LONGUEUR, C_VALEUR, C_COMMENTAIRE };

// Terminal transaction qualifiers, byte 1 bit 8 first.
const std::vector<const char*> BITS_TTQ = {
    QT_TRANSLATE_NOOP("TEditionGPO", "Piste magnétique sans contact supportée"),
    QT_TRANSLATE_NOOP("TEditionGPO", "Sans contact VSDC supported"),
    QT_TRANSLATE_NOOP("TEditionGPO", "Mode sans contact EMV supporté"),
    QT_TRANSLATE_NOOP("TEditionGPO", "Mode contact EMV supporté"),
    QT_TRANSLATE_NOOP("TEditionGPO", "Lecteur seulement hors-ligne"),
    QT_TRANSLATE_NOOP("TEditionGPO", "PIN en ligne supporté"),
    QT_TRANSLATE_NOOP("TEditionGPO", "Signature supportée"), "RFFU",
    QT_TRANSLATE_NOOP("TEditionGPO", "Cryptogramme en ligne requis"),
    QT_TRANSLATE_NOOP("TEditionGPO", "CvM requis"),
    QT_TRANSLATE_NOOP("TEditionGPO", "Vérification du PIN hors ligne supporté (contact)"), "RFFU",
    "RFFU", "RFFU", "RFFU", "RFFU",
    QT_TRANSLATE_NOOP("TEditionGPO", " Process de mise à jour émetteur supporté"),
    QT_TRANSLATE_NOOP("TEditionGPO", "Consumer Device CVM supported"), "RFFU", "RFFU", "RFFU",
    "RFFU", "RFFU", "RFFU", "RFFU", "RFFU", "RFFU", "RFFU", "RFFU", "RFFU", "RFFU", "RFFU"};

// Terminal verification results, byte 1 bit 8 first.
const std::vector<const char*> BITS_TVR = {
    QT_TRANSLATE_NOOP("TEditionGPO", "Authentification hors ligne non réalisée"),
    QT_TRANSLATE_NOOP("TEditionGPO", "Echec SDA"),
    QT_TRANSLATE_NOOP("TEditionGPO", "Données de l'ICC manquantes"),
    QT_TRANSLATE_NOOP("TEditionGPO", "N° de carte dans liste noire"),
    QT_TRANSLATE_NOOP("TEditionGPO", "Echec DDA"),
    QT_TRANSLATE_NOOP("TEditionGPO", "Echec CDA"),
    QT_TRANSLATE_NOOP("TEditionGPO", "SDA sélectionnée"), "RFFU",
    QT_TRANSLATE_NOOP("TEditionGPO", "Carte et terminal ont des n° de version d'appli différents"),
    QT_TRANSLATE_NOOP("TEditionGPO", "Application expirée"),
    QT_TRANSLATE_NOOP("TEditionGPO", "Application non encore effective"),
    QT_TRANSLATE_NOOP("TEditionGPO", "Service demandé non autorisé pour la carte"),
    QT_TRANSLATE_NOOP("TEditionGPO", "Nouvelle carte"), "RFFU", "RFFU", "RFFU",
    QT_TRANSLATE_NOOP("TEditionGPO", "Echec Vérification PIN "),
    QT_TRANSLATE_NOOP("TEditionGPO", "CVM non reconnu"),
    QT_TRANSLATE_NOOP("TEditionGPO", "Nombre d'essais du PIN dépassé"),
    QT_TRANSLATE_NOOP("TEditionGPO", "PIN demandé mais pas de terminal dispo pour saisie"),
    QT_TRANSLATE_NOOP("TEditionGPO", "PIN demandé mais PIN non saisi"),
    QT_TRANSLATE_NOOP("TEditionGPO", "PIN saisi en ligne "), "RFFU", "RFFU",
    QT_TRANSLATE_NOOP("TEditionGPO", "Transaction dépasse la limite plancher"),
    QT_TRANSLATE_NOOP("TEditionGPO", "Limite consécutive hors ligne basse dépassée"),
    QT_TRANSLATE_NOOP("TEditionGPO", "Limite consécutive hors ligne haute dépassée"),
    QT_TRANSLATE_NOOP("TEditionGPO", "Transaction réalisée en ligne aléatoirement"),
    QT_TRANSLATE_NOOP("TEditionGPO", "Marchand a forcé transaction en ligne"), "RFFU", "RFFU",
    "RFFU",
    QT_TRANSLATE_NOOP("TEditionGPO", "TDOL par défaut utilisé"),
    QT_TRANSLATE_NOOP("TEditionGPO", "Echec Authentification émetteur"),
    QT_TRANSLATE_NOOP("TEditionGPO", "Echec exécution process avant Generate AC"),
    QT_TRANSLATE_NOOP("TEditionGPO", "Echec exécution process après Generate AC"), "RFFU",
    "RFFU", "RFFU", "RFFU"};

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

std::vector<OCTET> OctetsHexa(const std::string& h) {
    // The string is read two hex digits at a time, and a trailing odd digit is ignored. For
    // example, "9F6" gives {0x9F}. The input is expected to be hex digits.
    std::vector<OCTET> v;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2)
        v.push_back(static_cast<OCTET>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return v;
}

// The field of a reference line between two separators (0: before the first).
std::string Champ(const std::string& l, int n) {
    // The loop skips n separators. For example, with "250;FR;France", n = 2 gives "France", n = 0
    // gives "250", and n = 5 gives an empty string. The last field runs to the end of the line.
    std::size_t debut = 0;
    for (int i = 0; i < n; ++i) {
        debut = l.find(';', debut);
        if (debut == std::string::npos) return {};
        ++debut;
    }
    const std::size_t fin = l.find(';', debut);
    return l.substr(debut, fin == std::string::npos ? std::string::npos : fin - debut);
}

}  // namespace

// Spaces are removed, the text is cut to 2*L digits keeping the left part, left-padded with '0',
// then checked as hex and upper-cased. For example, L = 2 and "9f 1" give "09F1". Characters past
// 2*L are dropped before the check. L = 0 always yields an empty value, and a negative length
// fails.
bool NormaliseValeurGPO(const std::string& TEXTE, int L, std::string& VALEUR) {
    if (L < 0) return false;
    std::string t;
    for (char c : TEXTE) {
        if (c != ' ') t += c;
    }
    const std::size_t n = static_cast<std::size_t>(2 * L);
    if (t.size() > n) t.resize(n);
    if (t.size() < n) t.insert(0, n - t.size(), '0');
    for (char& c : t) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    VALEUR = t;
    return true;
}

// ---- Bit tabs ----

OngletBits::OngletBits(const std::vector<const char*>& libelles, QWidget* parent)
    : QWidget(parent) {
    auto* g = new QGridLayout(this);
    for (std::size_t i = 0; i < libelles.size(); ++i) {
        // Each box is labelled byte.bit with bit 8 first, e.g. i = 9 gives "2.7". The grid has one
        // column per byte and one row per bit.
        auto* c = new QCheckBox(
            QString("%1.%2 %3")
                .arg(i / 8 + 1)
                .arg(8 - i % 8)
                .arg(QCoreApplication::translate("TEditionGPO", libelles[i])),
            this);
        c->setObjectName(QString("Bit%1").arg(i));
        g->addWidget(c, static_cast<int>(i % 8), static_cast<int>(i / 8));
        cases_.push_back(c);
    }
}

void OngletBits::Montre(const QString& hexa) {
    const std::vector<OCTET> v = OctetsHexa(hexa.toStdString());
    for (std::size_t i = 0; i < cases_.size(); ++i) {
        const std::size_t o = i / 8;
        // Box i shows bit 0x80>>(i%8) of byte i/8. Bytes missing from a short value leave their
        // boxes unchecked.
        cases_[i]->setChecked(o < v.size() && (v[o] & (0x80 >> (i % 8))) != 0);
    }
}

QString OngletBits::Valeur() const {
    // The inverse of Montre: the byte count is rounded up from the number of boxes (32 boxes give
    // 4 bytes), and each checked box sets its bit.
    std::vector<OCTET> v((cases_.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < cases_.size(); ++i) {
        if (cases_[i]->isChecked()) v[i / 8] |= static_cast<OCTET>(0x80 >> (i % 8));
    }
    return Q(HexOctets(v));
}

// ---- The editor ----

TEditionGPO::TEditionGPO(QWidget* parent) : QDialog(parent) {
    setObjectName("TEditionGPO");
    setWindowTitle(tr("Editeur option GPO"));
    resize(640, 440);
    // If the file can't be read, the built-in default lines are used.
    if (!LitGPO(CheminGPO(), ListeGPO)) ListeGPO = LignesGPOParDefaut();

    // Grid of the lines.
    SG_defaut_.setObjectName("SG_defaut");
    SG_defaut_.setColumnCount(4);
    SG_defaut_.setHorizontalHeaderLabels({tr("T hexa"), tr(" L "), tr("V hexa"), tr("Comment.")});
    SG_defaut_.setEditTriggers(QAbstractItemView::NoEditTriggers);
    SG_defaut_.verticalHeader()->hide();
    SG_defaut_.horizontalHeader()->setStretchLastSection(true);
    SG_defaut_.setRowCount(static_cast<int>(ListeGPO.size()));
    for (std::size_t i = 0; i < ListeGPO.size(); ++i) {
        const LIGNE_GPO& l = ListeGPO[i];
        std::string nom, format;
        TagEMV(static_cast<MOT16>(l.TAG), nom, format);
        const int r = static_cast<int>(i);
        // Tags above 0xFF are shown with four hex digits and the others with two, e.g. 0x9F66
        // gives "9F66" and 0x95 gives "95". The name from TagEMV goes both into the grid and into
        // the row's COMMENTAIRE.
        SG_defaut_.setItem(r, C_TAG, new QTableWidgetItem(Q(HexN(l.TAG, l.TAG > 0xFF ? 4 : 2))));
        SG_defaut_.setItem(r, C_LONGUEUR, new QTableWidgetItem(QString::number(l.LONGUEUR)));
        SG_defaut_.setItem(r, C_VALEUR, new QTableWidgetItem(Q(HexOctets(l.VALEUR))));
        SG_defaut_.setItem(r, C_COMMENTAIRE, new QTableWidgetItem(Q(nom)));
        ListeGPO[i].COMMENTAIRE = nom;
    }
    SG_defaut_.resizeColumnsToContents();
    CB_Contact_.setObjectName("CB_Contact");
    CB_Contact_.setText(tr("Mode contact : utiliser les valeurs du fichier"));
    CB_SansContact_.setObjectName("CB_SansContact");
    CB_SansContact_.setText(tr("Mode sans contact : utiliser les valeurs du fichier"));
    CB_Contact_.setChecked(Configuration().GPO_CONTACT);
    CB_SansContact_.setChecked(Configuration().GPO_SANS_CONTACT);
    // The GPO page and the bit tabs are created without a parent; addTab reparents them to
    // onglets_.
    auto* pageGPO = new QWidget;
    auto* vg = new QVBoxLayout(pageGPO);
    vg->addWidget(&SG_defaut_);
    vg->addWidget(&CB_Contact_);
    vg->addWidget(&CB_SansContact_);

    ttq_ = new OngletBits(BITS_TTQ);
    ttq_->setObjectName("ed_9F66");
    tvr_ = new OngletBits(BITS_TVR);
    tvr_->setObjectName("ed_95");
    for (QTableWidget* g : {&SG_Pays_, &SG_Monnaie_}) {
        g->setColumnCount(2);
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        g->setSelectionMode(QAbstractItemView::SingleSelection);
        g->verticalHeader()->hide();
        g->horizontalHeader()->setStretchLastSection(true);
    }
    SG_Pays_.setObjectName("ed_9F1A");
    SG_Monnaie_.setObjectName("ed_5F2A");
    SG_Pays_.setHorizontalHeaderLabels({tr("Code"), tr("Langue")});
    SG_Monnaie_.setHorizontalHeaderLabels({tr("Code"), tr("Monnaie")});
    // The name is field 1 of the ISO 3166 file and field 3 of the ISO 4217 file. If a file is
    // missing, the list holds just the given default row.
    RemplitListe(SG_Pays_, FICHIER_ISO3166, 1, MSG_SANS_ISO3166, "250", "France");
    RemplitListe(SG_Monnaie_, FICHIER_ISO4217, 3, MSG_SANS_ISO4217, "978", "EURO");

    onglets_.setObjectName("Onglets");
    onglets_.addTab(pageGPO, tr("GPO"));
    onglets_.addTab(ttq_, tr("TTQ (9F66)"));
    onglets_.addTab(tvr_, tr("TVR (95)"));
    onglets_.addTab(&SG_Pays_, tr("TCC (9F1A)"));
    onglets_.addTab(&SG_Monnaie_, tr("CC (5F2A)"));
    // A GPO.txt without the row of a tab: nothing to assist.
    onglets_.setTabEnabled(O_TTQ, Ligne(TAG_TTQ) >= 0);
    onglets_.setTabEnabled(O_TVR, Ligne(TAG_TVR) >= 0);
    onglets_.setTabEnabled(O_PAYS, Ligne(TAG_PAYS) >= 0);
    onglets_.setTabEnabled(O_MONNAIE, Ligne(TAG_MONNAIE) >= 0);

    B_ok.setObjectName("B_ok");
    B_ok.setText(tr("OK"));
    B_ok.setDefault(true);
    B_cancel.setObjectName("B_cancel");
    B_cancel.setText(tr("Cancel"));
    auto* v = new QVBoxLayout(this);
    v->addWidget(&onglets_);
    auto* b = new QHBoxLayout;
    b->addStretch(1);
    b->addWidget(&B_ok);
    b->addWidget(&B_cancel);
    v->addLayout(b);

    // currentChanged gives only the new index, so ongletCourant_ keeps the old one. The tab being
    // left is written back to its GPO row before the new tab reads that row's value, which keeps
    // the grid and the tabs in step.
    connect(&onglets_, &QTabWidget::currentChanged, this, [this](int i) {
        Cache(ongletCourant_);
        ongletCourant_ = i;
        Montre(i);
    });
    // Cell editing is turned off, so a value is changed only by double-clicking it.
    connect(&SG_defaut_, &QTableWidget::cellDoubleClicked, this, &TEditionGPO::SG_defautSelectCell);
    connect(&B_ok, &QPushButton::clicked, this, &TEditionGPO::B_okClick);
    connect(&B_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TEditionGPO::~TEditionGPO() {
    // Pages going one by one change the current tab: nothing is read from them any more.
    disconnect(&onglets_, nullptr, this, nullptr);
}

void TEditionGPO::RemplitListe(QTableWidget& g, const char* fichier, int colonneNom,
                               std::int32_t message, const char* codeDefaut,
                               const char* nomDefaut) {
    std::vector<std::string> lignes;
    std::vector<std::pair<std::string, std::string>> rangs;
    if (LitFichierTexte(DossierReferencesLangue() + fichier, lignes)) {
        for (const std::string& l : lignes) {
            // Lines shorter than two characters, and lines starting with '*', are skipped. Field 0
            // is the code.
            if (l.size() < 2 || l[0] == '*') continue;
            rangs.emplace_back(Champ(l, 0), Champ(l, colonneNom));
        }
    } else {
        // A missing reference file gives a warning and a single default row.
        HoteCourant().Boite(GenreBoite::Avertissement, Message(message));
        rangs.emplace_back(codeDefaut, nomDefaut);
    }
    g.setRowCount(static_cast<int>(rangs.size()));
    for (std::size_t i = 0; i < rangs.size(); ++i) {
        g.setItem(static_cast<int>(i), 0, new QTableWidgetItem(Q(rangs[i].first)));
        g.setItem(static_cast<int>(i), 1, new QTableWidgetItem(Q(rangs[i].second)));
    }
}

int TEditionGPO::Ligne(std::uint32_t tag) const {
    for (std::size_t i = 0; i < ListeGPO.size(); ++i) {
        // Returns the first row with the tag, or -1 when there is none.
        if (ListeGPO[i].TAG == tag) return static_cast<int>(i);
    }
    return -1;
}

bool TEditionGPO::ChangeValeur(int row, const QString& texte) {
    if (row < 0 || row >= static_cast<int>(ListeGPO.size())) return false;
    LIGNE_GPO& l = ListeGPO[static_cast<std::size_t>(row)];
    std::string v;
    // The value's length comes from the row's LONGUEUR. Invalid text gives a warning and leaves
    // both the list and the grid unchanged; on success both get the normalised digits.
    if (!NormaliseValeurGPO(texte.toStdString(), l.LONGUEUR, v)) {
        HoteCourant().Boite(GenreBoite::Avertissement, Message(MSG_VALEUR_NON_HEXA));
        return false;
    }
    l.VALEUR = OctetsHexa(v);
    SG_defaut_.item(row, C_VALEUR)->setText(Q(v));
    return true;
}

void TEditionGPO::SG_defautSelectCell(int row, int column) {
    // Only the value column opens the input box. Text returned unchanged, or a cancelled box,
    // changes nothing.
    if (column != C_VALEUR || row < 0 || row >= SG_defaut_.rowCount()) return;
    bool ok = false;
    const QString t = QInputDialog::getText(this, Q(Message(MSG_TITRE_VALEUR)), QString(),
                                            QLineEdit::Normal, SG_defaut_.item(row, column)->text(),
                                            &ok);
    if (ok && t != SG_defaut_.item(row, column)->text()) ChangeValeur(row, t);
}

void TEditionGPO::Montre(int onglet) {
    // Gets the grid text of the tag's row, or an empty string when there is no such row.
    auto valeur = [this](std::uint32_t tag) {
        const int r = Ligne(tag);
        return r < 0 ? QString() : SG_defaut_.item(r, C_VALEUR)->text();
    };
    auto choisit = [](QTableWidget& g, const QString& v) {
        bool ok = false;
        // The value is read as decimal and compared with each row's code as a number, so "0250"
        // selects the row "250". Text that doesn't parse selects nothing.
        const int n = v.toInt(&ok, 10);
        for (int r = 0; ok && r < g.rowCount(); ++r) {
            if (g.item(r, 0)->text().toInt() == n) {
                g.selectRow(r);
                g.scrollToItem(g.item(r, 0));
                return;
            }
        }
    };
    switch (onglet) {
        case O_TTQ:
            ttq_->Montre(valeur(TAG_TTQ));
            break;
        case O_TVR:
            tvr_->Montre(valeur(TAG_TVR));
            break;
        case O_PAYS:
            choisit(SG_Pays_, valeur(TAG_PAYS));
            break;
        case O_MONNAIE:
            choisit(SG_Monnaie_, valeur(TAG_MONNAIE));
            break;
        default:
            break;
    }
}

void TEditionGPO::Cache(int onglet) {
    // Gets the code of the first selected item's row, or an empty string when nothing is selected.
    auto code = [](QTableWidget& g) -> QString {
        const QList<QTableWidgetItem*> s = g.selectedItems();
        if (s.isEmpty()) return {};
        return g.item(s.front()->row(), 0)->text();
    };
    switch (onglet) {
        case O_TTQ:
            if (Ligne(TAG_TTQ) >= 0) ChangeValeur(Ligne(TAG_TTQ), ttq_->Valeur());
            break;
        case O_TVR:
            if (Ligne(TAG_TVR) >= 0) ChangeValeur(Ligne(TAG_TVR), tvr_->Valeur());
            break;
        case O_PAYS:
            if (Ligne(TAG_PAYS) >= 0 && !code(SG_Pays_).isEmpty())
                ChangeValeur(Ligne(TAG_PAYS), code(SG_Pays_).rightJustified(4, '0'));
            break;
        case O_MONNAIE:
            if (Ligne(TAG_MONNAIE) >= 0 && !code(SG_Monnaie_).isEmpty())
                ChangeValeur(Ligne(TAG_MONNAIE), code(SG_Monnaie_).rightJustified(4, '0'));
            break;
        default:
            break;
    }
}

void TEditionGPO::B_okClick() {
    // Cache normally runs only on a tab change, so the tab still open is written back here first.
    Cache(ongletCourant_);
    {
        // The configuration access object lives only inside this block.
        AccesConfiguration conf = ConfigurationModifiable();
        conf->GPO_CONTACT = CB_Contact_.isChecked();
        conf->GPO_SANS_CONTACT = CB_SansContact_.isChecked();
    }
    const std::int32_t status = EcritGPO(CheminGPO(), ListeGPO);
    // A non-zero status from EcritGPO is shown as a warning, but the dialog is accepted anyway.
    if (status != 0) HoteCourant().Boite(GenreBoite::Avertissement, Message(status));
    accept();
}
