#include "ui/fenetreprincipale.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <mutex>

#include "atr/decodage.h"
#include "language/commande.h"
#include "language/interpreteur.h"
#include "language/macro.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "model/contextes.h"
#include "model/fichiertrace.h"
#include "model/types.h"
#include "model/verrou.h"
#include "ui/choixlec.h"
#include "ui/dlgrsa.h"
#include "ui/ouvremac.h"

static void InitRessources() {
    Q_INIT_RESOURCE(icones);
}

namespace {

constexpr int HAUTEUR_MIN = 400;
constexpr int COTE_LEGENDE = 49;
constexpr int COTE_SANS_LEGENDE = 35;
constexpr int MARGE_PANNEAU = 8;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// A file name inside a quoted command argument: quotes are doubled.
QString Cite(const QString& fichier) {
    QString f = fichier;
    f.replace('\'', "''");
    return "'" + f + "'";
}

QString LigneMacro(const QString& fichier) {
    return QString::fromStdString(::LigneMacro(fichier.toStdString()));
}

// ISO 7816-4 commands of the menu; their dialogs come later.
constexpr const char* COMMANDES_ISO[] = {"Select",
                                         "Get Response",
                                         "Read Binary",
                                         "Get Data",
                                         "Get Challenge",
                                         "Read Record",
                                         nullptr,
                                         "Verify",
                                         "Change Reference Data",
                                         "Enable Verification Requirement",
                                         "Disable Verification Requirement",
                                         "Reset Retry Counter",
                                         "Manage Channel",
                                         "External Authenticate",
                                         "Internal Authenticate",
                                         "Write Binary",
                                         "Update Binary",
                                         "Erase Binary",
                                         "Write Record",
                                         "Update Record",
                                         "Append Record",
                                         "Put Data",
                                         "Manage Security Environment",
                                         "Envelope"};

}  // namespace

TfenetrePrincipale::TfenetrePrincipale(QWidget* parent)
    : QMainWindow(parent),
      hote_(*this),
      M_Fichier(this),
      M_Ordres(this),
      M_Iso(this),
      M_Scot(this),
      M_Contexte(this),
      M_ForceCarte(this),
      M_Editeurs(this),
      M_Cartes(this),
      M_Outils(this),
      M_Fenetre(this),
      M_Aide(this),
      groupeContextes_(this),
      traceIO_(M_Fenetre, this),
      barProg_(this) {
    InitRessources();
    setObjectName("TfenetrePrincipale");
    setWindowTitle("QUIBO");
    setWindowIcon(QIcon(":/icones/carte.svg"));
    setMinimumHeight(HAUTEUR_MIN);
    resize(Configuration().LARGEUR, Configuration().HAUTEUR);
    DefinitHote(&hote_);

    ConstruitMenus();
    ConstruitBarreOutil();
    ConstruitZones();
    AppliqueTextes();
    BarreOutilReDim();
    EtatMacro(QString(), 0, false);
}

TfenetrePrincipale::~TfenetrePrincipale() {
    Arrete();
    DefinitHote(nullptr);
    if (traducteursInstalles_) {
        QCoreApplication::removeTranslator(&traducteur_);
        QCoreApplication::removeTranslator(&traducteurQt_);
    }
}

void TfenetrePrincipale::Traduit(QObject* objet, const char* source, bool bulle) {
    textes_.push_back({objet, source, bulle});
}

QAction* TfenetrePrincipale::Entree(QMenu& menu, const char* source, bool actif) {
    QAction* a = menu.addAction(QString());
    a->setEnabled(actif);
    Traduit(a, source);
    return a;
}

void TfenetrePrincipale::ConstruitMenus() {
    QMenuBar* barre = menuBar();
    barre->setObjectName("MainMenu");
    struct {
        QMenu* menu;
        const char* source;
        const char* nom;
    } const menus[] = {
        {&M_Fichier, QT_TR_NOOP("&Fichier"), "Fichier1"},
        {&M_Ordres, QT_TR_NOOP("&Ordres"), "Ordres1"},
        {&M_Contexte, QT_TR_NOOP("&Contexte"), "Contexte1"},
        {&M_Editeurs, QT_TR_NOOP("&Editeurs"), "Editeurs1"},
        {&M_Outils, QT_TR_NOOP("&Outils"), "Outils1"},
        {&M_Fenetre, QT_TR_NOOP("Fenê&tre"), "Fenetre1"},
        {&M_Aide, QT_TR_NOOP("&Aide"), "Aide1"},
    };
    for (const auto& m : menus) {
        m.menu->setObjectName(m.nom);
        barre->addMenu(m.menu);
        Traduit(m.menu, m.source);
    }

    // Fichier
    QAction* a = Entree(M_Fichier, QT_TR_NOOP("&Ouvrir Macro"));
    a->setObjectName("OuvrirMacro1");
    connect(a, &QAction::triggered, this, &TfenetrePrincipale::OuvrirMacroClick);
    a = Entree(M_Fichier, QT_TR_NOOP("&Trace I/O"));
    a->setObjectName("I_TraceIO1");
    connect(a, &QAction::triggered, this, [this] { traceIO_.Bascule(); });
    M_Fichier.addSeparator();
    const char* const contextes[] = {QT_TR_NOOP("Contexte n°&1"), QT_TR_NOOP("Contexte n°&2"),
                                     QT_TR_NOOP("Contexte n°&3"), QT_TR_NOOP("Contexte n°&4")};
    for (int n = 1; n <= NB_CONTEXTES; ++n) {
        a = Entree(M_Fichier, contextes[n - 1]);
        a->setObjectName(QString("Contexte%1").arg(n));
        a->setCheckable(true);
        groupeContextes_.addAction(a);
        I_Contextes[n - 1] = a;
        connect(a, &QAction::triggered, this, [this, n] { ChoixContexte(n); });
    }
    I_Contextes[0]->setChecked(true);
    M_Fichier.addSeparator();
    Entree(M_Fichier, QT_TR_NOOP("&Préférence"), false);
    M_Fichier.addSeparator();
    a = Entree(M_Fichier, QT_TR_NOOP("&Quitter"));
    connect(a, &QAction::triggered, this, &QWidget::close);

    // Ordres
    a = Entree(M_Ordres, QT_TR_NOOP("Mise Sous &Tension carte à froid"));
    connect(a, &QAction::triggered, this, [this] { ExecuteConstruite(Message(515)); });
    a = Entree(M_Ordres, QT_TR_NOOP("Mise sous Tension carte à chaud"));
    connect(a, &QAction::triggered, this, [this] { ExecuteConstruite(Message(518)); });
    a = Entree(M_Ordres, QT_TR_NOOP("Mise Sous Tension carte Simulée"));
    connect(a, &QAction::triggered, this, &TfenetrePrincipale::MstSimuleeClick);
    a = Entree(M_Ordres, QT_TR_NOOP("Mise &Hors Tension"));
    connect(a, &QAction::triggered, this, [this] { ExecuteConstruite(Message(516)); });
    M_Ordres.addSeparator();
    M_Iso.setObjectName("OrdresISO1");
    M_Ordres.addMenu(&M_Iso);
    Traduit(&M_Iso, QT_TR_NOOP("Ordres &ISO7816-4"));
    for (const char* nom : COMMANDES_ISO) {
        if (nom == nullptr) {
            M_Iso.addSeparator();
            continue;
        }
        M_Iso.addAction(nom)->setEnabled(false);
    }
    M_Scot.setObjectName("OrdresSCOT1");
    M_Ordres.addMenu(&M_Scot);
    Traduit(&M_Scot, QT_TR_NOOP("Ordres M4 et M9 (SCOT)"));
    const char* const scot[] = {
        QT_TR_NOOP("Lecture"),
        QT_TR_NOOP("Ecriture"),
        QT_TR_NOOP("Présentation clé 2A/B"),
        QT_TR_NOOP("Présentation clé 1A"),
        QT_TR_NOOP("Présentation clé 1B"),
        QT_TR_NOOP("Validation en lecture"),
        QT_TR_NOOP("Validation en écriture"),
        QT_TR_NOOP("Calcul (Télépass...)"),
        QT_TR_NOOP("Lecture de résultat"),
        QT_TR_NOOP("Ecriture des verrous"),
        QT_TR_NOOP("Recherche argument (M9)"),
        QT_TR_NOOP("Effacement (M9)"),
        QT_TR_NOOP("Nombre aléatoire (M9)"),
        QT_TR_NOOP("Changement code porteur (M9)"),
    };
    for (std::size_t i = 0; i < std::size(scot); ++i) {
        const int tag = static_cast<int>(i) + 1;
        a = Entree(M_Scot, scot[i], tag == 6);
        a->setData(tag);
    }
    // "Validation en lecture" needs no dialog: its line goes straight to the box.
    connect(M_Scot.actions()[5], &QAction::triggered, this, [this] {
        listeZoneCommandes.setEditText("CMD #BC40000000");
        ExecuteBoite();
    });
    Entree(M_Scot, QT_TR_NOOP("Présentation clé chiffrée (M9)"), false);

    // Contexte
    a = Entree(M_Contexte, QT_TR_NOOP("Affiche Conte&Xte"));
    connect(a, &QAction::triggered, this, [this] { ExecuteConstruite("CTX"); });
    a = Entree(M_Contexte, QT_TR_NOOP("Choix &Lecteur"));
    a->setObjectName("I_Lecteur");
    connect(a, &QAction::triggered, this, &TfenetrePrincipale::LecteurClick);
    M_ForceCarte.setObjectName("ForceCarte1");
    M_Contexte.addMenu(&M_ForceCarte);
    Traduit(&M_ForceCarte, QT_TR_NOOP("Force &Carte"));

    // Editeurs
    M_Cartes.setObjectName("Cartes1");
    M_Editeurs.addMenu(&M_Cartes);
    Traduit(&M_Cartes, QT_TR_NOOP("&Cartes"));
    Entree(M_Cartes, QT_TR_NOOP("Créer carte M4/B4B0"), false);
    Entree(M_Cartes, QT_TR_NOOP("Modifier carte M4/B4B0"), false);
    Entree(M_Cartes, QT_TR_NOOP("Créer carte M9"), false);
    Entree(M_Cartes, QT_TR_NOOP("Modifier Carte M9"), false);
    Entree(M_Editeurs, QT_TR_NOOP("&Tableaux..."), false);
    Entree(M_Editeurs, QT_TR_NOOP("EMV GPO"), false);

    // Outils
    a = Entree(M_Outils, QT_TR_NOOP("Décode ATR"));
    connect(a, &QAction::triggered, this, [this] { ExecuteConstruite("ATR"); });
    a = Entree(M_Outils, QT_TR_NOOP("&Mapping..."));
    connect(a, &QAction::triggered, this, [this] { ExecuteConstruite("MAP"); });
    a = Entree(M_Outils, QT_TR_NOOP("Génération clés RSA"));
    a->setObjectName("GenerationClesRSA1");
    connect(a, &QAction::triggered, this, &TfenetrePrincipale::GenerationRSAClick);
    a = Entree(M_Outils, QT_TR_NOOP("Test de clés RSA"));
    a->setObjectName("TestClesRSA1");
    connect(a, &QAction::triggered, this, &TfenetrePrincipale::TestRSAClick);

    // Fenêtre
    a = Entree(M_Fenetre, QT_TR_NOOP("Efface Trace"));
    a->setObjectName("EffaceTrace1");
    connect(a, &QAction::triggered, this, &TfenetrePrincipale::EffaceTraceClick);

    // Aide
    a = Entree(M_Aide, QT_TR_NOOP("&Index Aide"));
    connect(a, &QAction::triggered, this, &TfenetrePrincipale::AideClick);
    a = Entree(M_Aide, QT_TR_NOOP("&A Propos..."));
    connect(a, &QAction::triggered, this, &TfenetrePrincipale::AProposClick);
}

void TfenetrePrincipale::ConstruitBarreOutil() {
    BarreOutil.setObjectName("BarreOutil");
    BarreOutil.setMovable(false);
    BarreOutil.setFloatable(false);
    BarreOutil.setIconSize(QSize(24, 24));
    // Captions must fit under 49-pixel buttons.
    QFont petite = BarreOutil.font();
    petite.setPointSizeF(petite.pointSizeF() * 0.85);
    BarreOutil.setFont(petite);
    struct {
        const char* nom;
        const char* legende;
        const char* bulle;
        const char* icone;
    } const boutons[] = {
        {"b_mst", QT_TR_NOOP("MST"), QT_TR_NOOP("Mise sous tension"), "mst"},
        {"B_mht", QT_TR_NOOP("MHT"), QT_TR_NOOP("Mise hors tension"), "mht"},
        {"B_Atr", QT_TR_NOOP("ATR"), QT_TR_NOOP("Décodage ATR"), "atr"},
        {"b_map", QT_TR_NOOP("Mapping"), QT_TR_NOOP("Mapping"), "mapping"},
        {"b_reader", QT_TR_NOOP("Lecteur"), QT_TR_NOOP("Lecteur"), "lecteur"},
        {"b_trace", QT_TR_NOOP("Trace"), QT_TR_NOOP("Trace IO"), "trace"},
        {"b_aide", QT_TR_NOOP("Aide"), QT_TR_NOOP("Aide"), "aide"},
    };
    for (const auto& b : boutons) {
        QAction* a =
            BarreOutil.addAction(QIcon(QString(":/icones/%1.svg").arg(b.icone)), QString());
        a->setObjectName(b.nom);
        BarreOutil.widgetForAction(a)->setObjectName(b.nom);
        Traduit(a, b.legende);
        Traduit(a, b.bulle, true);
        const QString nom = b.nom;
        if (nom == "b_mst") {
            connect(a, &QAction::triggered, this, [this] { ExecuteConstruite(Message(515)); });
        } else if (nom == "B_mht") {
            connect(a, &QAction::triggered, this, [this] { ExecuteConstruite(Message(516)); });
        } else if (nom == "B_Atr") {
            connect(a, &QAction::triggered, this, [this] { ExecuteConstruite("ATR"); });
        } else if (nom == "b_map") {
            connect(a, &QAction::triggered, this, [this] { ExecuteConstruite("MAP"); });
        } else if (nom == "b_reader") {
            connect(a, &QAction::triggered, this, &TfenetrePrincipale::LecteurClick);
        } else if (nom == "b_trace") {
            connect(a, &QAction::triggered, this, [this] { traceIO_.Bascule(); });
        } else if (nom == "b_aide") {
            connect(a, &QAction::triggered, this, &TfenetrePrincipale::AideClick);
        }
    }
}

void TfenetrePrincipale::ConstruitZones() {
    central_.setObjectName("central");
    setCentralWidget(&central_);
    central_.setLayout(&disposition_);
    disposition_.setContentsMargins(6, 4, 6, 6);
    disposition_.setSpacing(4);

    // Toolbar panel with the information bar on its right.
    PanneauOutils.setObjectName("PanneauOutils");
    PanneauOutils.setLayout(&dispositionPanneau_);
    dispositionPanneau_.setContentsMargins(0, 0, 0, 0);
    dispositionPanneau_.setSpacing(6);
    dispositionPanneau_.addWidget(&BarreOutil, 0, Qt::AlignVCenter);
    dispositionPanneau_.addStretch(1);
    L_InfoContexte.setObjectName("L_InfoContexte");
    InfoContexte.setObjectName("InfoContexte");
    for (int n = 1; n <= NB_CONTEXTES; ++n) InfoContexte.addItem(QString::number(n));
    L_InfoContexte.setBuddy(&InfoContexte);
    L_infocarte.setObjectName("L_infocarte");
    Infocarte.setObjectName("Infocarte");
    Infocarte.addItem("XXX");
    Infocarte.setSizeAdjustPolicy(QComboBox::AdjustToContents);
    Infocarte.setMinimumContentsLength(9);
    L_infocarte.setBuddy(&Infocarte);
    InfoLecteur.setObjectName("InfoLecteur");
    InfoLecteur.setReadOnly(true);
    InfoLecteur.setFocusPolicy(Qt::NoFocus);
    InfoLecteur.setMinimumWidth(125);
    InfoLecteur.setMaximumWidth(180);
    InfoCom.setObjectName("InfoCom");
    InfoCom.setReadOnly(true);
    InfoCom.setFocusPolicy(Qt::NoFocus);
    InfoCom.setMinimumWidth(80);
    InfoCom.setMaximumWidth(120);
    for (QWidget* w : std::initializer_list<QWidget*>{&L_InfoContexte, &InfoContexte, &L_infocarte,
                                                      &Infocarte, &InfoLecteur, &InfoCom}) {
        dispositionPanneau_.addWidget(w, 0, Qt::AlignVCenter);
    }
    disposition_.addWidget(&PanneauOutils);

    // Command box.
    listeZoneCommandes.setObjectName("listeZoneCommandes");
    listeZoneCommandes.setEditable(true);
    listeZoneCommandes.setInsertPolicy(QComboBox::NoInsert);
    listeZoneCommandes.setMaxVisibleItems(10);
    listeZoneCommandes.lineEdit()->setMaxLength(256);
    listeZoneCommandes.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    listeZoneCommandes.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    listeZoneCommandes.setCompleter(nullptr);
    b_OkComd.setObjectName("b_OkComd");
    b_OkComd.setAutoDefault(false);
    ligneCommande_.addWidget(&listeZoneCommandes, 1);
    ligneCommande_.addWidget(&b_OkComd);
    disposition_.addLayout(&ligneCommande_);

    // Macro controls.
    b_Macro.setObjectName("b_Macro");
    LabelNomMacro.setObjectName("LabelNomMacro");
    LabelNomMacro.setReadOnly(true);
    LabelNomMacro.setFocusPolicy(Qt::NoFocus);
    L_InfoPile.setObjectName("L_InfoPile");
    InfoPile.setObjectName("InfoPile");
    InfoPile.setReadOnly(true);
    InfoPile.setFocusPolicy(Qt::NoFocus);
    InfoPile.setFixedWidth(40);
    InfoPile.setAlignment(Qt::AlignCenter);
    InfoPile.setText("0");
    b_PasAPas.setObjectName("b_PasAPas");
    b_Continue.setObjectName("b_Continue");
    b_Abort.setObjectName("b_Abort");
    ligneMacro_.addWidget(&b_Macro);
    ligneMacro_.addWidget(&LabelNomMacro, 1);
    ligneMacro_.addWidget(&L_InfoPile);
    ligneMacro_.addWidget(&InfoPile);
    ligneMacro_.addWidget(&b_PasAPas);
    ligneMacro_.addWidget(&b_Continue);
    ligneMacro_.addWidget(&b_Abort);
    disposition_.addLayout(&ligneMacro_);

    // Trace zone.
    MemoZoneTrace.setObjectName("MemoZoneTrace");
    MemoZoneTrace.setReadOnly(true);
    MemoZoneTrace.setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoZoneTrace.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoZoneTrace.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoZoneTrace.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    MemoZoneTrace.setUndoRedoEnabled(false);
    MemoZoneTrace.setFocusPolicy(Qt::ClickFocus);
    disposition_.addWidget(&MemoZoneTrace, 1);

    for (QPushButton* b : {&b_OkComd, &b_Macro, &b_PasAPas, &b_Continue, &b_Abort}) {
        b->setAutoDefault(false);
    }
    connect(listeZoneCommandes.lineEdit(), &QLineEdit::returnPressed, this,
            &TfenetrePrincipale::ExecuteBoite);
    connect(&b_OkComd, &QPushButton::clicked, this, &TfenetrePrincipale::ExecuteBoite);
    connect(&b_Macro, &QPushButton::clicked, this, &TfenetrePrincipale::OuvrirMacroClick);
    connect(&b_PasAPas, &QPushButton::clicked, this, [this] { BoutonMacro(Message(519)); });
    connect(&b_Continue, &QPushButton::clicked, this, [this] { BoutonMacro("CONT"); });
    connect(&b_Abort, &QPushButton::clicked, this, [this] { BoutonMacro("ABORT"); });
    connect(&InfoContexte, &QComboBox::activated, this, [this](int i) {
        if (i + 1 != GetCTX()) ChoixContexte(i + 1);
    });
    connect(&Infocarte, &QComboBox::activated, this,
            [this](int i) { ChoixCarte(Infocarte.itemText(i)); });

    Traduit(&b_OkComd, QT_TR_NOOP("Commande"));
    Traduit(&b_Macro, QT_TR_NOOP("Macro"));
    Traduit(&b_PasAPas, QT_TR_NOOP("Pas à Pas"));
    Traduit(&b_Continue, QT_TR_NOOP("Continue"));
    Traduit(&b_Abort, QT_TR_NOOP("Abort"));
    Traduit(&L_InfoPile, QT_TR_NOOP("Pile appel"));
    Traduit(&L_InfoContexte, QT_TR_NOOP("Contexte"));
    Traduit(&L_infocarte, QT_TR_NOOP("Force carte"));
    Traduit(&InfoLecteur, QT_TR_NOOP("Lecteur sélectionné"), true);
    Traduit(&InfoCom, QT_TR_NOOP("Port de communication"), true);
}

void TfenetrePrincipale::AppliqueTextes() {
    for (const TexteTraduit& t : textes_) {
        const QString texte = tr(t.source);
        if (auto* a = qobject_cast<QAction*>(t.objet)) {
            if (t.bulle) {
                a->setToolTip(texte);
            } else {
                a->setText(texte);
            }
        } else if (auto* m = qobject_cast<QMenu*>(t.objet)) {
            m->setTitle(texte);
        } else if (auto* b = qobject_cast<QAbstractButton*>(t.objet)) {
            b->setText(texte);
        } else if (auto* l = qobject_cast<QLabel*>(t.objet)) {
            l->setText(texte);
        } else if (auto* w = qobject_cast<QWidget*>(t.objet)) {
            w->setToolTip(texte);
        }
    }
    barProg_.setWindowTitle(tr("Veillez Patienter"));
    traceIO_.AppliqueTextes();
}

void TfenetrePrincipale::ChargeTraductions(const std::string& langue) {
    if (traducteursInstalles_) {
        QCoreApplication::removeTranslator(&traducteur_);
        QCoreApplication::removeTranslator(&traducteurQt_);
        traducteursInstalles_ = false;
    }
    const QString code = Q(langue).toUpper();
    // The window's own texts are French; other languages come from locale/<code>/.
    if (code != "FR" &&
        traducteur_.load("quibo_" + code.toLower(), Q(DossierProgramme()) + "locale/" + code)) {
        QCoreApplication::installTranslator(&traducteur_);
        traducteursInstalles_ = true;
    }
    if (traducteurQt_.load("qtbase_" + code.toLower(),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(&traducteurQt_);
        traducteursInstalles_ = true;
    }
    AppliqueTextes();
}

void TfenetrePrincipale::RemplitTypesCarte() {
    M_ForceCarte.clear();
    Infocarte.clear();
    Infocarte.addItem("XXX");
    for (int t = 1; t < NB_TYPES_CARTE; ++t) {
        const QString nom =
            QString::fromUtf8(NOMS_CARTES[t].data(), static_cast<qsizetype>(NOMS_CARTES[t].size()));
        QAction* a = M_ForceCarte.addAction(nom);
        a->setObjectName("Carte_" + nom);
        connect(a, &QAction::triggered, this, [this, nom] { ChoixCarte(nom); });
        Infocarte.addItem(nom);
    }
    Infocarte.setCurrentIndex(0);
}

bool TfenetrePrincipale::Demarre(const OPTIONS_DEMARRAGE& options) {
    if (demarre_) return true;
    if (!DemarreSysteme(options)) return false;
    demarre_ = true;
    ChargeTraductions(Configuration().LANGUE);
    const CONFIGURATION& conf = Configuration();
    resize(std::max(conf.LARGEUR, 320), std::max(conf.HAUTEUR, HAUTEUR_MIN));
    RemplitTypesCarte();
    EtatMacro(Q(Message(301)), 0, false);
    MajBarreInfos();
    BarreOutilReDim();
    RafraichitHistorique();
    hote_.Vidange();
    return true;
}

void TfenetrePrincipale::Arrete() {
    if (!demarre_) return;
    demarre_ = false;
    const QSize taille = isMaximized() || isFullScreen() ? normalGeometry().size() : size();
    {
        AccesConfiguration conf = ConfigurationModifiable();
        conf->HAUTEUR = taille.height();
        conf->LARGEUR = taille.width();
    }
    traceIO_.Cache();
    barProg_.hide();
    hote_.Vidange();
    ArreteSysteme();
    hote_.Vidange();
}

void TfenetrePrincipale::closeEvent(QCloseEvent* e) {
    // A line running on this thread lets events through: stop once it has returned.
    if (OperationEnCours()) {
        fermetureDemandee_ = true;
        e->ignore();
        return;
    }
    Arrete();
    QMainWindow::closeEvent(e);
}

void TfenetrePrincipale::changeEvent(QEvent* e) {
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) listeZoneCommandes.setFocus();
    QMainWindow::changeEvent(e);
}

void TfenetrePrincipale::BarreOutilReDim() {
    const bool legende = Configuration().CB_legende;
    const int cote = legende ? COTE_LEGENDE : COTE_SANS_LEGENDE;
    BarreOutil.setToolButtonStyle(legende ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    BarreOutil.setIconSize(legende ? QSize(24, 24) : QSize(26, 26));
    if (QLayout* l = BarreOutil.layout()) {
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(2);
    }
    int largeur = 0;
    for (QAction* a : BarreOutil.actions()) {
        if (QWidget* w = BarreOutil.widgetForAction(a)) {
            w->setFixedSize(cote, cote);
            largeur += cote + 2;
        }
    }
    // Room for every button: the toolbar never folds them behind its extension arrow.
    BarreOutil.setMinimumWidth(
        largeur + 2 * BarreOutil.style()->pixelMetric(QStyle::PM_ToolBarFrameWidth) + 2);
    BarreOutil.setFixedHeight(cote);
    PanneauOutils.setFixedHeight(cote + MARGE_PANNEAU);
}

// ---- Command lines ----

void TfenetrePrincipale::ApresCommande() {
    hote_.Vidange();
    MajBarreInfos();
    RafraichitHistorique();
    if (fermetureDemandee_) {
        fermetureDemandee_ = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

void TfenetrePrincipale::RafraichitHistorique() {
    const QString saisie = listeZoneCommandes.currentText();
    const QSignalBlocker bloque(listeZoneCommandes);
    listeZoneCommandes.clear();
    for (const std::string& l : Historique()) listeZoneCommandes.addItem(Q(l));
    listeZoneCommandes.setCurrentIndex(-1);
    listeZoneCommandes.setEditText(saisie);
}

std::int32_t TfenetrePrincipale::ExecuteConstruite(const std::string& ligne, bool videToujours) {
    if (!demarre_) return -1;
    std::int32_t status;
    {
        GardeOccupation garde;
        if (!garde.Acquise()) return -1;
        status = ExecuteCommandeConstruite(ligne);
    }
    if (status == 0 || videToujours) listeZoneCommandes.clearEditText();
    ApresCommande();
    return status;
}

void TfenetrePrincipale::ExecuteBoite() {
    if (OperationEnCours() || !demarre_) return;
    for (;;) {
        const QString texte = listeZoneCommandes.currentText();
        if (texte.isEmpty()) return;
        const bool analyse = ParamAnalyseur().Execution == MacroSyntaxe;
        std::int32_t status;
        {
            GardeOccupation garde;
            if (!garde.Acquise()) return;
            status = ExecuteCommandeSaisie(texte.toStdString());
        }
        // A failing line stays in the box for correction.
        if (status == 0) listeZoneCommandes.clearEditText();
        ApresCommande();
        if (!analyse || !demarre_) return;
        std::int32_t erreurs;
        std::vector<std::string> fichiers;
        {
            std::lock_guard<std::recursive_mutex> g(VerrouInterpreteur());
            erreurs = ParamAnalyseur().CptErr;
            fichiers = ParamAnalyseur().FichierErreurSyntaxe;
        }
        if (erreurs <= 0 || fichiers.empty()) return;
        QStringList liste;
        for (const std::string& f : fichiers) liste << Q(f);
        DialogueMacro(liste);
    }
}

void TfenetrePrincipale::ExecuteLigneSaisie(const QString& ligne) {
    listeZoneCommandes.setEditText(ligne);
    ExecuteBoite();
}

void TfenetrePrincipale::DialogueMacro(const QStringList& fichiers) {
    TDLG_OuvreMac dlg(this);
    dlg.DefinitFichiers(fichiers);
    dlg.exec();
    const QString f = dlg.FichierChoisi();
    TParamAnalyseur& p = ParamAnalyseur();
    switch (dlg.ChoixFait()) {
        case TDLG_OuvreMac::Choix::Analyse:
            listeZoneCommandes.setEditText(LigneMacro(f));
            p.Execution = MacroSyntaxe;
            break;
        case TDLG_OuvreMac::Choix::Execute:
            listeZoneCommandes.setEditText(LigneMacro(f));
            p.Execution = MacroExec;
            break;
        case TDLG_OuvreMac::Choix::PasAPas:
            listeZoneCommandes.setEditText(LigneMacro(f) + " PASAPAS");
            p.Execution = MacroPasAPas;
            break;
        case TDLG_OuvreMac::Choix::Aucun:
        case TDLG_OuvreMac::Choix::Exit:
            listeZoneCommandes.clearEditText();
            p.Execution = MacroPasAPas;
            break;
    }
}

void TfenetrePrincipale::OuvreMacro(const QString& fichier) {
    if (OperationEnCours() || !demarre_) return;
    if (!QFile::exists(fichier)) {
        hote_.Boite(GenreBoite::Information, Message(293));
        return;
    }
    DialogueMacro({fichier});
    ExecuteBoite();
}

void TfenetrePrincipale::OuvrirMacroClick() {
    const QString f = QFileDialog::getOpenFileName(
        this, tr("Ouvrir un fichier de macros"), Q(Configuration().REPERTOIRE),
        tr("Macros (*.MAC)") + ";;" + tr("Tous les fichiers (*)"));
    if (!f.isEmpty()) OuvreMacro(f);
}

void TfenetrePrincipale::MstSimuleeClick() {
    const QString f = QFileDialog::getOpenFileName(
        this, tr("Ouvrir un fichier de carte simulée"), Q(Configuration().REPERTOIRE),
        tr("Simul (*.SIM)") + ";;" + tr("Tous les fichiers (*)"));
    if (f.isEmpty()) return;
    ExecuteConstruite((Q(Message(517)) + " = " + Cite(f)).toStdString());
}

void TfenetrePrincipale::BoutonMacro(const std::string& ligne) {
    if (ParamAnalyseur().CptPile <= 0) return;
    ExecuteConstruite(ligne);
    listeZoneCommandes.setFocus();
}

void TfenetrePrincipale::EffaceTraceClick() {
    EcritFichierTrace();
    hote_.EffaceTrace();
    hote_.Vidange();
}

void TfenetrePrincipale::ChoixContexte(int ctx) {
    ExecuteConstruite("CTX = " + std::to_string(ctx), true);
}

void TfenetrePrincipale::ChoixCarte(const QString& nom) {
    QString n = nom;
    n.remove('&');
    if (n != "XXX" && !OperationEnCours() && demarre_) {
        const std::int32_t status = ExecuteConstruite(Message(289) + " = " + n.toStdString());
        if (status == 0) {
            std::lock_guard<std::recursive_mutex> g(VerrouInterpreteur());
            const int ctx = GetCTX();
            if (PCONTEXTE_CARTE c = Contexte(ctx)) {
                DecodeATR(ctx, c->ListDec);
                c->StatusEnClair.clear();
            }
        }
    }
    MajBarreInfos();
}

// ---- RSA keys ----

void TfenetrePrincipale::GenerationRSAClick() {
    if (!demarre_) return;
    {
        GardeOccupation garde;
        if (!garde.Acquise()) return;
        GenerationClesRSA(*this, hote_);
    }
    ApresCommande();
}

void TfenetrePrincipale::TestRSAClick() {
    if (!demarre_) return;
    {
        GardeOccupation garde;
        if (!garde.Acquise()) return;
        TestClesRSA(*this, hote_);
    }
    ApresCommande();
}

// ---- Reader choice ----

void TfenetrePrincipale::LecteurClick() {
    if (!demarre_) return;
    {
        GardeOccupation garde;
        if (!garde.Acquise()) return;
        ChoixLecteurContexte(this, hote_);
    }
    ApresCommande();
    listeZoneCommandes.setFocus();
}

// ---- Host calls ----

void TfenetrePrincipale::MajBarreInfos() {
    if (!demarre_) return;
    // A macro line holds the interpreter: look again shortly rather than wait for it.
    std::unique_lock<std::recursive_mutex> verrou(VerrouInterpreteur(), std::try_to_lock);
    if (!verrou.owns_lock()) {
        if (!majEnAttente_) {
            majEnAttente_ = true;
            QTimer::singleShot(50, this, [this] {
                majEnAttente_ = false;
                MajBarreInfos();
            });
        }
        return;
    }
    const int ctx = GetCTX();
    PCONTEXTE_CARTE c = Contexte(ctx);
    if (c == nullptr) return;
    InfoContexte.setCurrentIndex(ctx - 1);
    if (ctx >= 1 && ctx <= NB_CONTEXTES) I_Contextes[ctx - 1]->setChecked(true);
    const int carte = c->CARTE < NB_TYPES_CARTE ? c->CARTE : 0;
    Infocarte.setCurrentIndex(carte);
    Infocarte.setEnabled(carte != XXX);
    L_infocarte.setEnabled(carte != XXX);
    if (c->SIMUL) {
        InfoLecteur.setText(Q(Message(398)));
        InfoCom.setText(Q(Message(399)));
    } else {
        InfoLecteur.setText(Q(NomLecteurContexte(*c)));
        InfoCom.setText(Q(c->PORT_ES));
    }
}

void TfenetrePrincipale::ContexteChange(int ancien, int nouveau) {
    (void)ancien;
    if (nouveau >= 1 && nouveau <= NB_CONTEXTES) I_Contextes[nouveau - 1]->setChecked(true);
}

void TfenetrePrincipale::EtatMacro(const QString& nom, int pile, bool boutons) {
    LabelNomMacro.setText(nom);
    InfoPile.setText(QString::number(pile));
    b_PasAPas.setEnabled(boutons);
    b_Continue.setEnabled(boutons);
    b_Abort.setEnabled(boutons);
}

// ---- Help ----

void TfenetrePrincipale::AideClick() {
    const std::string chemin =
        DossierProgramme() + "locale/" + Configuration().LANGUE + "/QUIBO.html";
    QDesktopServices::openUrl(QUrl::fromLocalFile(Q(chemin)));
}

void TfenetrePrincipale::AProposClick() {
    const QDate date = QDate::fromString(QString(__DATE__).simplified(), "MMM d yyyy");
    const QString construit =
        date.isValid() ? QLocale().toString(date, QLocale::LongFormat) : QString(__DATE__);
    QMessageBox boite(this);
    boite.setWindowTitle(tr("A propos de QUIBO"));
    boite.setIconPixmap(QIcon(":/icones/carte.svg").pixmap(64, 64));
    boite.setText("<h3>QUIBO</h3><p>" + Q(std::string(VERSION_QUIBO)) + " — " + construit + "</p>");
    boite.setInformativeText(
        tr("Atelier pour cartes à puce : lecteurs, cartes simulées, "
           "macros et trace des échanges."));
    boite.exec();
}
