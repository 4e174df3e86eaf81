// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/fenetreprincipale.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QIcon>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <climits>
#include <mutex>

#include "exploration/moteur.h"
#include "language/commande.h"
#include "language/interpreteur.h"
#include "language/macro.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "model/contextes.h"
#include "model/fichiertrace.h"
#include "model/trace.h"
#include "model/types.h"
#include "model/verrou.h"
#include "ui/choixlec.h"
#include "ui/dlgediteur.h"
#include "ui/dlgiso.h"
#include "ui/dlgmap.h"
#include "ui/dlgpref.h"
#include "ui/dlgrsa.h"
#include "ui/dlgscot.h"
#include "ui/dlgtableaux.h"
#include "ui/editiongpo.h"
#include "ui/explorateur.h"
#include "ui/simcode.h"
#include "ui/ouvremac.h"

// Registers the compiled-in "icones" resource so that ":/icones/…" paths resolve. Q_INIT_RESOURCE
// cannot be expanded inside a namespace, so this function sits outside the anonymous one. The
// constructor calls it before it sets the window icon from that resource.
static void InitRessources() {
    Q_INIT_RESOURCE(icones);
}

namespace {

// Floor for the window's height. The constructor applies it as the minimum height, and Demarre
// applies it again to the saved height: a saved height of 300 reopens at 400.
constexpr int HAUTEUR_MIN = 400;
// Side, in pixels, of each square toolbar button when captions are shown under the icons.
// BarreOutilReDim chooses between this and COTE_SANS_LEGENDE from the CB_legende setting.
constexpr int COTE_LEGENDE = 49;
constexpr int COTE_SANS_LEGENDE = 35;
// Extra height of the toolbar panel over the buttons. With captions the panel is 49 + 8 = 57
// pixels high; without them it is 35 + 8 = 43.
constexpr int MARGE_PANNEAU = 8;
constexpr int DELAI_FERMETURE_MS = 50;  // how often a close waits for the core to be free

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// A file name inside a quoted command argument: quotes are doubled.
QString Cite(const QString& fichier) {
    // Doubling each quote keeps the argument in one piece: the name l'a.SIM becomes 'l''a.SIM'.
    QString f = fichier;
    f.replace('\'', "''");
    return "'" + f + "'";
}

// Shadows the global LigneMacro within this namespace, so the global one is reached through "::".
// The name goes through std::string and back as UTF-8 both ways.
QString LigneMacro(const QString& fichier) {
    return QString::fromStdString(::LigneMacro(fichier.toStdString()));
}

}  // namespace

// Kinds of lines of the action table.
enum class GenreLigne { Action, Separateur, SousMenu, Contextes };

// One row of ACTIONS. ConstruitActions reads `genre` to choose what to build. The menus are named
// by pointer-to-member, so one static table can fill the menus of any window instance.
struct TfenetrePrincipale::DEF_ACTION {
    GenreLigne genre = GenreLigne::Action;
    // The menu the row goes into; every row needs one, since ConstruitActions dereferences it for
    // each kind.
    QMenu TfenetrePrincipale::*menu;
    const char* texte;                              // menu caption
    const char* nom;                                // object name of the action or submenu
    // Connected straight to the action's triggered signal. When both `effet` and `effetN` are
    // null, the entry is added but disabled, as with the Verify row.
    void (TfenetrePrincipale::*effet)() = nullptr;  // none: shown disabled
    // On the toolbar too: the button's object name, caption, hint and icon.
    const char* bouton = nullptr;
    const char* legende = nullptr;
    const char* bulle = nullptr;
    const char* icone = nullptr;
    // Read only for SousMenu rows, and every such row must name one: ConstruitActions dereferences
    // it without a check.
    QMenu TfenetrePrincipale::*sousMenu = nullptr;
    // An effect taking the row's parameter (the dialog or order it opens), kept in the
    // action's data.
    void (TfenetrePrincipale::*effetN)(int) = nullptr;
    // Passed to `effetN` when the action fires: the Read Binary row calls CommandeISOClick(2), and
    // the Lecture SCOT row calls M4click(1).
    int parametre = 0;
    // A name that reads the same in every language (ISO command names).
    bool fixe = false;
};

namespace {
using F = TfenetrePrincipale;
}  // namespace

// Texts in the window's translation context, named since this is no member function.
const TfenetrePrincipale::DEF_ACTION TfenetrePrincipale::ACTIONS[] = {
    // Fichier
    {GenreLigne::Action, &F::M_Fichier, QT_TRANSLATE_NOOP("TfenetrePrincipale", "&Ouvrir Macro"),
     "OuvrirMacro1", &F::OuvrirMacroClick},
    {GenreLigne::Action, &F::M_Fichier, QT_TRANSLATE_NOOP("TfenetrePrincipale", "&Trace I/O"),
     "I_TraceIO1", &F::TraceIOClick, "b_trace", QT_TRANSLATE_NOOP("TfenetrePrincipale", "Trace"),
     QT_TRANSLATE_NOOP("TfenetrePrincipale", "Trace IO"), "trace"},
    {GenreLigne::Separateur, &F::M_Fichier, nullptr, nullptr},
    {GenreLigne::Contextes, &F::M_Fichier, nullptr, nullptr},
    {GenreLigne::Separateur, &F::M_Fichier, nullptr, nullptr},
    {GenreLigne::Action, &F::M_Fichier, QT_TRANSLATE_NOOP("TfenetrePrincipale", "&Préférence"),
     "Preference1", &F::PreferenceClick},
    {GenreLigne::Separateur, &F::M_Fichier, nullptr, nullptr},
    {GenreLigne::Action, &F::M_Fichier, QT_TRANSLATE_NOOP("TfenetrePrincipale", "&Quitter"),
     "Quitter1", &F::QuitterClick},
    // Ordres
    {GenreLigne::Action, &F::M_Ordres,
     QT_TRANSLATE_NOOP("TfenetrePrincipale", "Mise Sous &Tension carte à froid"),
     "MiseSousTension1", &F::MstFroidClick, "b_mst", QT_TRANSLATE_NOOP("TfenetrePrincipale", "MST"),
     QT_TRANSLATE_NOOP("TfenetrePrincipale", "Mise sous tension"), "mst"},
    {GenreLigne::Action, &F::M_Ordres,
     QT_TRANSLATE_NOOP("TfenetrePrincipale", "Mise sous Tension carte à chaud"),
     "MiseSousTensionChaud1", &F::MstChaudClick},
    {GenreLigne::Action, &F::M_Ordres,
     QT_TRANSLATE_NOOP("TfenetrePrincipale", "Mise Sous Tension carte Simulée"),
     "MiseSousTensionSimulee1", &F::MstSimuleeClick},
    {GenreLigne::Action, &F::M_Ordres,
     QT_TRANSLATE_NOOP("TfenetrePrincipale", "Mise &Hors Tension"), "MiseHorsTension1",
     &F::MhtClick, "B_mht", QT_TRANSLATE_NOOP("TfenetrePrincipale", "MHT"),
     QT_TRANSLATE_NOOP("TfenetrePrincipale", "Mise hors tension"), "mht"},
    {GenreLigne::Separateur, &F::M_Ordres, nullptr, nullptr},
    {GenreLigne::SousMenu, &F::M_Ordres,
     QT_TRANSLATE_NOOP("TfenetrePrincipale", "Ordres &ISO7816-4"), "OrdresISO1", nullptr, nullptr,
     nullptr, nullptr, nullptr, &F::M_Iso},
    {GenreLigne::SousMenu, &F::M_Ordres,
     QT_TRANSLATE_NOOP("TfenetrePrincipale", "Ordres M4 et M9 (SCOT)"), "OrdresSCOT1", nullptr,
     nullptr, nullptr, nullptr, nullptr, &F::M_Scot},
    // clang-format off
    // Ordres ISO7816-4: the commands that have a dialog, then the others, shown disabled.
    {.menu = &F::M_Iso, .texte = "Select", .nom = "ISO_Select",
     .effetN = &F::CommandeISOClick, .parametre = 0, .fixe = true},
    {.menu = &F::M_Iso, .texte = "Get Response", .nom = "ISO_GetResponse",
     .effetN = &F::CommandeISOClick, .parametre = 1, .fixe = true},
    {.menu = &F::M_Iso, .texte = "Read Binary", .nom = "ISO_ReadBinary",
     .effetN = &F::CommandeISOClick, .parametre = 2, .fixe = true},
    {.menu = &F::M_Iso, .texte = "Get Data", .nom = "ISO_GetData",
     .effetN = &F::CommandeISOClick, .parametre = 3, .fixe = true},
    {.menu = &F::M_Iso, .texte = "Get Challenge", .nom = "ISO_GetChallenge",
     .effetN = &F::CommandeISOClick, .parametre = 4, .fixe = true},
    {.menu = &F::M_Iso, .texte = "Read Record", .nom = "ISO_ReadRecord",
     .effetN = &F::CommandeISOClick, .parametre = 5, .fixe = true},
    {GenreLigne::Separateur, &F::M_Iso, nullptr, nullptr},
    {.menu = &F::M_Iso, .texte = "Verify", .nom = "ISO_Verify", .fixe = true},
    {.menu = &F::M_Iso, .texte = "Change Reference Data",
     .nom = "ISO_ChangeReferenceData", .fixe = true},
    {.menu = &F::M_Iso, .texte = "Enable Verification Requirement",
     .nom = "ISO_EnableVerificationRequirement", .fixe = true},
    {.menu = &F::M_Iso, .texte = "Disable Verification Requirement",
     .nom = "ISO_DisableVerificationRequirement", .fixe = true},
    {.menu = &F::M_Iso, .texte = "Reset Retry Counter",
     .nom = "ISO_ResetRetryCounter", .fixe = true},
    {.menu = &F::M_Iso, .texte = "Manage Channel", .nom = "ISO_ManageChannel", .fixe = true},
    {.menu = &F::M_Iso, .texte = "External Authenticate",
     .nom = "ISO_ExternalAuthenticate", .fixe = true},
    {.menu = &F::M_Iso, .texte = "Internal Authenticate",
     .nom = "ISO_InternalAuthenticate", .fixe = true},
    {.menu = &F::M_Iso, .texte = "Write Binary", .nom = "ISO_WriteBinary", .fixe = true},
    {.menu = &F::M_Iso, .texte = "Update Binary", .nom = "ISO_UpdateBinary", .fixe = true},
    {.menu = &F::M_Iso, .texte = "Erase Binary", .nom = "ISO_EraseBinary", .fixe = true},
    {.menu = &F::M_Iso, .texte = "Write Record", .nom = "ISO_WriteRecord", .fixe = true},
    {.menu = &F::M_Iso, .texte = "Update Record", .nom = "ISO_UpdateRecord", .fixe = true},
    {.menu = &F::M_Iso, .texte = "Append Record", .nom = "ISO_AppendRecord", .fixe = true},
    {.menu = &F::M_Iso, .texte = "Put Data", .nom = "ISO_PutData", .fixe = true},
    {.menu = &F::M_Iso, .texte = "Manage Security Environment",
     .nom = "ISO_ManageSecurityEnvironment", .fixe = true},
    {.menu = &F::M_Iso, .texte = "Envelope", .nom = "ISO_Envelope", .fixe = true},
    // Ordres M4 et M9 (SCOT), by the order's tag.
    {.menu = &F::M_Scot,
     .texte = QT_TRANSLATE_NOOP("TfenetrePrincipale", "Lecture"), .nom = "Scot1",
     .effetN = &F::M4click, .parametre = 1},
    {.menu = &F::M_Scot,
     .texte = QT_TRANSLATE_NOOP("TfenetrePrincipale", "Ecriture"), .nom = "Scot2",
     .effetN = &F::M4click, .parametre = 2},
    {.menu = &F::M_Scot,
     .texte = QT_TRANSLATE_NOOP("TfenetrePrincipale", "Présentation clé 2A/B"), .nom = "Scot3",
     .effetN = &F::M4click, .parametre = 3},
    {.menu = &F::M_Scot,
     .texte = QT_TRANSLATE_NOOP("TfenetrePrincipale", "Présentation clé 1A"), .nom = "Scot4",
     .effetN = &F::M4click, .parametre = 4},
    {.menu = &F::M_Scot,
     .texte = QT_TRANSLATE_NOOP("TfenetrePrincipale", "Présentation clé 1B"), .nom = "Scot5",
     .effetN = &F::M4click, .parametre = 5},
    {.menu = &F::M_Scot,
     .texte = QT_TRANSLATE_NOOP("TfenetrePrincipale", "Validation en lecture"), .nom = "Scot6",
     .effetN = &F::M4click, .parametre = 6},
    {.menu = &F::M_Scot,
     .texte = QT_TRANSLATE_NOOP("TfenetrePrincipale", "Validation en écriture"), .nom = "Scot7",
     .effetN = &F::M4click, .parametre = 7},
    {.menu = &F::M_Scot,
     .texte = QT_TRANSLATE_NOOP("TfenetrePrincipale", "Calcul (Télépass...)"), .nom = "Scot8",
     .effetN = &F::M4click, .parametre = 8},
    {.menu = &F::M_Scot,
     .texte = QT_TRANSLATE_NOOP("TfenetrePrincipale", "Lecture de résultat"), .nom = "Scot9",
     .effetN = &F::M4click, .parametre = 9},
    {.menu = &F::M_Scot,
     .texte = QT_TRANSLATE_NOOP("TfenetrePrincipale", "Ecriture des verrous"), .nom = "Scot10",
     .effetN = &F::M4click, .parametre = 10},
    {.menu = &F::M_Scot,
     .texte = QT_TRANSLATE_NOOP("TfenetrePrincipale", "Recherche argument (M9)"), .nom = "Scot11",
     .effetN = &F::M4click, .parametre = 11},
    {.menu = &F::M_Scot,
     .texte = QT_TRANSLATE_NOOP("TfenetrePrincipale", "Effacement (M9)"), .nom = "Scot12",
     .effetN = &F::M4click, .parametre = 12},
    {.menu = &F::M_Scot,
     .texte = QT_TRANSLATE_NOOP("TfenetrePrincipale", "Nombre aléatoire (M9)"), .nom = "Scot13",
     .effetN = &F::M4click, .parametre = 13},
    {.menu = &F::M_Scot,
     .texte = QT_TRANSLATE_NOOP("TfenetrePrincipale", "Changement code porteur (M9)"), .nom = "Scot14",
     .effetN = &F::M4click, .parametre = 14},
    {.menu = &F::M_Scot,
     .texte = QT_TRANSLATE_NOOP("TfenetrePrincipale", "Présentation clé chiffrée (M9)"),
     .nom = "Scot15"},
    // clang-format on
    // Contexte
    {GenreLigne::Action, &F::M_Contexte,
     QT_TRANSLATE_NOOP("TfenetrePrincipale", "Affiche Conte&Xte"), "AfficheContexte1",
     &F::AfficheContexteClick},
    {GenreLigne::Action, &F::M_Contexte, QT_TRANSLATE_NOOP("TfenetrePrincipale", "Choix &Lecteur"),
     "I_Lecteur", &F::LecteurClick, "b_reader", QT_TRANSLATE_NOOP("TfenetrePrincipale", "Lecteur"),
     QT_TRANSLATE_NOOP("TfenetrePrincipale", "Lecteur"), "lecteur"},
    {GenreLigne::SousMenu, &F::M_Contexte, QT_TRANSLATE_NOOP("TfenetrePrincipale", "Force &Carte"),
     "ForceCarte1", nullptr, nullptr, nullptr, nullptr, nullptr, &F::M_ForceCarte},
    // Editeurs
    {GenreLigne::SousMenu, &F::M_Editeurs, QT_TRANSLATE_NOOP("TfenetrePrincipale", "&Cartes"),
     "Cartes1", nullptr, nullptr, nullptr, nullptr, nullptr, &F::M_Cartes},
    {GenreLigne::Action, &F::M_Cartes,
     QT_TRANSLATE_NOOP("TfenetrePrincipale", "Créer carte M4/B4B0"), "CreerM41", &F::CreerM4Click},
    {GenreLigne::Action, &F::M_Cartes,
     QT_TRANSLATE_NOOP("TfenetrePrincipale", "Modifier carte M4/B4B0"), "ModifierM41", &F::ModifierM4Click},
    {GenreLigne::Action, &F::M_Cartes, QT_TRANSLATE_NOOP("TfenetrePrincipale", "Créer carte M9"),
     "CreerM91", &F::CreerM9Click},
    {GenreLigne::Action, &F::M_Cartes, QT_TRANSLATE_NOOP("TfenetrePrincipale", "Modifier Carte M9"),
     "ModifierM91", &F::ModifierM9Click},
    {GenreLigne::Action, &F::M_Editeurs, QT_TRANSLATE_NOOP("TfenetrePrincipale", "&Tableaux..."),
     "Tableaux1", &F::TableauxClick},
    {GenreLigne::Action, &F::M_Editeurs, QT_TRANSLATE_NOOP("TfenetrePrincipale", "EMV GPO"),
     "EMVGPO1", &F::EditionGPOClick},
    // Outils
    {GenreLigne::Action, &F::M_Outils, QT_TRANSLATE_NOOP("TfenetrePrincipale", "Décode ATR"),
     "DecodeATR1", &F::DecodeATRClick, "B_Atr", QT_TRANSLATE_NOOP("TfenetrePrincipale", "ATR"),
     QT_TRANSLATE_NOOP("TfenetrePrincipale", "Décodage ATR"), "atr"},
    {GenreLigne::Action, &F::M_Outils, QT_TRANSLATE_NOOP("TfenetrePrincipale", "&Mapping..."),
     "Mapping1", &F::MappingClick, "b_map", QT_TRANSLATE_NOOP("TfenetrePrincipale", "Mapping"),
     QT_TRANSLATE_NOOP("TfenetrePrincipale", "Mapping"), "mapping"},
    {GenreLigne::Action, &F::M_Outils,
     QT_TRANSLATE_NOOP("TfenetrePrincipale", "Génération clés RSA"), "GenerationClesRSA1",
     &F::GenerationRSAClick},
    {GenreLigne::Action, &F::M_Outils, QT_TRANSLATE_NOOP("TfenetrePrincipale", "Test de clés RSA"),
     "TestClesRSA1", &F::TestRSAClick},
    // Fenêtre: the window manager adds the entries of the windows shown.
    {GenreLigne::Action, &F::M_Fenetre, QT_TRANSLATE_NOOP("TfenetrePrincipale", "Efface Trace"),
     "EffaceTrace1", &F::EffaceTraceClick},
    // Aide
    {GenreLigne::Action, &F::M_Aide, QT_TRANSLATE_NOOP("TfenetrePrincipale", "&Index Aide"),
     "IndexAide1", &F::AideClick, "b_aide", QT_TRANSLATE_NOOP("TfenetrePrincipale", "Aide"),
     QT_TRANSLATE_NOOP("TfenetrePrincipale", "Aide"), "aide"},
    {GenreLigne::Action, &F::M_Aide, QT_TRANSLATE_NOOP("TfenetrePrincipale", "&A Propos..."),
     "APropos1", &F::AProposClick},
};

namespace {

// The toolbar's buttons, left to right, by button name.
constexpr const char* BOUTONS_BARRE[] = {"b_mst",    "B_mht",   "B_Atr", "b_map",
                                         "b_reader", "b_trace", "b_aide"};

}  // namespace

// The build steps run in order. Actions come first because the toolbar looks them up by button
// name. The zones come before AppliqueTextes, since every widget must first register its text
// through Traduit. The size of the toolbar is set once it holds its buttons. The core is not
// started here; Demarre does that.
TfenetrePrincipale::TfenetrePrincipale(QWidget* parent)
    : QMainWindow(parent),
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
      fenetres_(*this, M_Fenetre, hote_),
      groupeContextes_(this) {
    InitRessources();
    setObjectName("TfenetrePrincipale");
    setWindowTitle("QUIBO");
    setWindowIcon(QIcon(":/icones/carte.svg"));
    setMinimumHeight(HAUTEUR_MIN);
    resize(Configuration().LARGEUR, Configuration().HAUTEUR);
    // Pairs with DefinitHote(nullptr) in the destructor, which runs after Arrete has stopped the
    // system.
    DefinitHote(&hote_);

    // Every file choice goes through this function object: macros, simulated cards and the card
    // editors. An empty result means the user cancelled, and each caller then does nothing.
    DemandeFichier = [this](const QString& titre, const QString& dossier, const QString& filtre) {
        return QFileDialog::getOpenFileName(this, titre, dossier, filtre);
    };
    // Must precede ConstruitBarreOutil, which looks up in actions_ each action that a toolbar row
    // registered.
    ConstruitActions();
    ConstruitBarreOutil();
    ConstruitZones();
    ConnecteHote();
    DeclareFenetresMap(fenetres_);
    // Every object so far was given an empty text. This pass fills them from textes_. Until a
    // translator is installed, tr returns the French source unchanged.
    AppliqueTextes();
    BarreOutilReDim();
    // No macro yet: empty name, call stack 0, and the step, continue and abort buttons disabled.
    EtatMacro(QString(), 0, false);

    // Explorer windows are made on demand, one per context, by this factory. Each gets the host,
    // its context number and this window as parent.
    fenetres_.DeclareGenre(FenetreCarte::ExplorateurISO, [this](int ctx) {
        return std::make_unique<TDLG_MAPISO7816>(hote_, ctx, this);
    });
    // When the host needs a SIM code, a dialog parented to this window asks for it. The code comes
    // back through the string reference.
    hote_.DefinitDemandeCodeSIM([this](int ctx, int n, int restants, std::string& code) {
        return DemandeCodeSIM(this, ctx, n, restants, code);
    });
}

TfenetrePrincipale::~TfenetrePrincipale() {
    // Arrete does nothing when the system was never started, so a window whose Demarre failed
    // still closes.
    Arrete();
    DefinitHote(nullptr);
    // One flag covers both translators, so one of them may not be installed. removeTranslator then
    // has nothing to remove and returns false.
    if (traducteursInstalles_) {
        QCoreApplication::removeTranslator(&traducteur_);
        QCoreApplication::removeTranslator(&traducteurQt_);
    }
}

// Records the object, its untranslated source and the property to set. The list only grows, and
// AppliqueTextes replays it on each language change. The sources are the string literals of the
// table and the QT_TR_NOOP marks, so their pointers stay valid.
void TfenetrePrincipale::Traduit(QObject* objet, const char* source, Propriete propriete) {
    textes_.push_back({objet, source, propriete});
}

QAction* TfenetrePrincipale::Entree(QMenu& menu, const char* source, bool actif) {
    // Created with no text; AppliqueTextes gives it the translated caption.
    QAction* a = menu.addAction(QString());
    a->setEnabled(actif);
    Traduit(a, source);
    return a;
}

void TfenetrePrincipale::ConstruitActions() {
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
    // The menus reach the menu bar in this array's order, and each title is registered for
    // translation.
    for (const auto& m : menus) {
        m.menu->setObjectName(m.nom);
        barre->addMenu(m.menu);
        Traduit(m.menu, m.source);
    }

    // Rows are handled in table order, so entries appear in their menu as the table lists them. A
    // submenu takes its place in the parent at its SousMenu row.
    for (const DEF_ACTION& d : ACTIONS) {
        QMenu& menu = this->*d.menu;
        switch (d.genre) {
            case GenreLigne::Separateur:
                menu.addSeparator();
                break;
            case GenreLigne::SousMenu: {
                QMenu& sous = this->*d.sousMenu;
                sous.setObjectName(d.nom);
                menu.addMenu(&sous);
                Traduit(&sous, d.texte);
                break;
            }
            case GenreLigne::Contextes: {
                // Four captions only: NB_CONTEXTES must not exceed 4, since contextes[n - 1] and
                // I_Contextes are indexed up to it.
                const char* const contextes[] = {
                    QT_TR_NOOP("Contexte n°&1"), QT_TR_NOOP("Contexte n°&2"),
                    QT_TR_NOOP("Contexte n°&3"), QT_TR_NOOP("Contexte n°&4")};
                for (int n = 1; n <= NB_CONTEXTES; ++n) {
                    QAction* a = Entree(menu, contextes[n - 1]);
                    a->setObjectName(QString("Contexte%1").arg(n));
                    a->setCheckable(true);
                    // The group makes the four entries exclusive: checking context 3 unchecks the
                    // one checked before.
                    groupeContextes_.addAction(a);
                    I_Contextes[n - 1] = a;
                    // The entry does not switch the context itself. ChoixContexte runs a CTX line,
                    // and the check mark then follows the info bar and ContexteChange.
                    connect(a, &QAction::triggered, this, [this, n] { ChoixContexte(n); });
                }
                I_Contextes[0]->setChecked(true);
                break;
            }
            case GenreLigne::Action: {
                // A row with no effect is still added, but disabled: the ISO rows from Verify to
                // Envelope, and the last SCOT row.
                const bool actif = d.effet != nullptr || d.effetN != nullptr;
                QAction* a = nullptr;
                // ISO command names are taken as UTF-8 and never registered with Traduit, so a
                // language change leaves them as they are.
                if (d.fixe) {
                    a = menu.addAction(QString::fromUtf8(d.texte));
                    a->setEnabled(actif);
                } else {
                    a = Entree(menu, d.texte, actif);
                }
                a->setObjectName(d.nom);
                if (d.effet != nullptr) connect(a, &QAction::triggered, this, d.effet);
                if (d.effetN != nullptr) {
                    const auto effet = d.effetN;
                    const int n = d.parametre;
                    a->setData(n);
                    // The lambda captures the member pointer and the parameter by value; the Get
                    // Data row, for instance, runs (this->*CommandeISOClick)(3).
                    connect(a, &QAction::triggered, this, [this, effet, n] { (this->*effet)(n); });
                }
                // Toolbar rows get their icon from the resource: "mst" gives ":/icones/mst.svg".
                // The caption becomes the icon text and the hint the tooltip. Each is stored in
                // actions_ under its button name, where ConstruitBarreOutil and MontreBarreInfos
                // find it.
                if (d.bouton != nullptr) {
                    a->setIcon(QIcon(QString(":/icones/%1.svg").arg(d.icone)));
                    Traduit(a, d.legende, Propriete::Legende);
                    Traduit(a, d.bulle, Propriete::Bulle);
                    actions_[d.bouton] = a;
                }
                break;
            }
        }
    }
}

// Lists the object names of the table's actions in table order, with the contexts row spread into
// Contexte1 to ContexteN. Separators and submenu rows give no name. The force-card actions of
// RemplitTypesCarte are not included.
QStringList TfenetrePrincipale::EntreesDuTableau() {
    QStringList noms;
    for (const DEF_ACTION& d : ACTIONS) {
        if (d.genre == GenreLigne::Action) noms << d.nom;
        if (d.genre == GenreLigne::Contextes) {
            for (int n = 1; n <= NB_CONTEXTES; ++n) noms << QString("Contexte%1").arg(n);
        }
    }
    return noms;
}

void TfenetrePrincipale::ConstruitBarreOutil() {
    BarreOutil.setObjectName("BarreOutil");
    BarreOutil.setMovable(false);
    BarreOutil.setFloatable(false);
    BarreOutil.setIconSize(QSize(24, 24));
    // Captions must fit under 49-pixel buttons.
    QFont petite = BarreOutil.font();
    // With a 10-point base font the captions come out at 8.5 points.
    petite.setPointSizeF(petite.pointSizeF() * 0.85);
    BarreOutil.setFont(petite);
    // The menus' own actions: one state, one handler for both.
    for (const char* nom : BOUTONS_BARRE) {
        // Every name in BOUTONS_BARRE must match the `bouton` of a table row, since at() needs the
        // entry to exist.
        QAction* a = actions_.at(nom);
        BarreOutil.addAction(a);
        // Names the tool button that the toolbar made for the action, so that the button can be
        // found by the same name as in the table.
        BarreOutil.widgetForAction(a)->setObjectName(nom);
    }
}

// The host's signals feed the window: trace lines go into the zone, and information, context and
// macro changes reach the matching slots. FinDemandee goes through close(), and so through
// closeEvent's check for a running operation.
void TfenetrePrincipale::ConnecteHote() {
    connect(&hote_, &HoteQt::TraceAjoutee, &MemoZoneTrace, &TZoneTrace::Ajoute);
    connect(&hote_, &HoteQt::TraceEffacee, &MemoZoneTrace, &TZoneTrace::Efface);
    connect(&hote_, &HoteQt::BarreInfos, this, &TfenetrePrincipale::MontreBarreInfos);
    connect(&hote_, &HoteQt::ContexteChoisi, this, &TfenetrePrincipale::ContexteChange);
    connect(&hote_, &HoteQt::MacroChangee, this, &TfenetrePrincipale::EtatMacro);
    connect(&hote_, &HoteQt::FinDemandee, this, &QWidget::close);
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
    // Item i holds context i + 1; the activated handler and MontreBarreInfos both rely on this
    // offset.
    for (int n = 1; n <= NB_CONTEXTES; ++n) InfoContexte.addItem(QString::number(n));
    L_InfoContexte.setBuddy(&InfoContexte);
    L_infocarte.setObjectName("L_infocarte");
    Infocarte.setObjectName("Infocarte");
    // Index 0 is "XXX" here and after each RemplitTypesCarte, so the card types fill the list from
    // index 1.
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
    // Lines typed in the box are capped at 256 characters.
    listeZoneCommandes.lineEdit()->setMaxLength(256);
    listeZoneCommandes.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    listeZoneCommandes.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // No completer: the history is reached through the drop-down list only, never offered while
    // typing.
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
    MemoZoneTrace.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoZoneTrace.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoZoneTrace.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The zone keeps the last lines only; all of them are in the trace file.
    MemoZoneTrace.DefinitLignesMax(LignesTraceMax());
    disposition_.addWidget(&MemoZoneTrace, 1);

    // No button takes Enter as its default click: Enter in the box is handled by eventFilter
    // alone.
    for (QPushButton* b : {&b_OkComd, &b_Macro, &b_PasAPas, &b_Continue, &b_Abort}) {
        b->setAutoDefault(false);
    }
    // Enter in the command box is taken here: the line edit lets the key go on to the box,
    // which hands it back to the line edit, so its returnPressed would run the line twice.
    listeZoneCommandes.lineEdit()->installEventFilter(this);
    connect(&b_OkComd, &QPushButton::clicked, this, &TfenetrePrincipale::ExecuteBoite);
    connect(&b_Macro, &QPushButton::clicked, this, &TfenetrePrincipale::OuvrirMacroClick);
    connect(&b_PasAPas, &QPushButton::clicked, this, [this] { BoutonMacro(Message(519)); });
    connect(&b_Continue, &QPushButton::clicked, this, [this] { BoutonMacro("CONT"); });
    connect(&b_Abort, &QPushButton::clicked, this, [this] { BoutonMacro("ABORT"); });
    // Index i is context i + 1. Choosing the current context again sends no CTX line.
    connect(&InfoContexte, &QComboBox::activated, this, [this](int i) {
        if (i + 1 != GetCTX()) ChoixContexte(i + 1);
    });
    // The chosen type goes by its caption; ChoixCarte sends nothing for "XXX" and then resets the
    // list to the known state.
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
    Traduit(&InfoLecteur, QT_TR_NOOP("Lecteur sélectionné"), Propriete::Bulle);
    Traduit(&InfoCom, QT_TR_NOOP("Port de communication"), Propriete::Bulle);
}

// QMenu, QAbstractButton and QLabel are all QWidgets, so they are tested before the plain QWidget
// branch. That last branch sets only a tooltip, whatever property was recorded: InfoLecteur and
// InfoCom get their hints that way. For actions, the recorded property chooses between text,
// tooltip and icon text.
void TfenetrePrincipale::AppliqueTextes() {
    for (const TexteTraduit& t : textes_) {
        const QString texte = tr(t.source);
        if (auto* a = qobject_cast<QAction*>(t.objet)) {
            switch (t.propriete) {
                case Propriete::Texte:
                    a->setText(texte);
                    break;
                case Propriete::Bulle:
                    a->setToolTip(texte);
                    break;
                case Propriete::Legende:
                    a->setIconText(texte);
                    break;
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
    // The windows made by fenetres_ then apply their own texts.
    fenetres_.AppliqueTextes();
}

// Both translators are removed first, so reloading never stacks a second copy. The code is
// upper-cased: "en" looks for quibo_en in <program>/locale/EN. French needs no catalogue of its
// own, but Qt's own qtbase file is still tried for every code, FR included. The flag is set when
// either file loads.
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

// Card type t lands at list index t, with "XXX" kept at index 0, so MontreBarreInfos can select
// the list entry straight from the card type. Type 0 gets no entry. The names are read with their
// explicit size, since NOMS_CARTES entries carry data() and size().
void TfenetrePrincipale::RemplitTypesCarte() {
    M_ForceCarte.clear();
    Infocarte.clear();
    Infocarte.addItem("XXX");
    for (int t = 1; t < NB_TYPES_CARTE; ++t) {
        const QString nom =
            QString::fromUtf8(NOMS_CARTES[t].data(), static_cast<qsizetype>(NOMS_CARTES[t].size()));
        QAction* a = M_ForceCarte.addAction(nom);
        a->setObjectName("Carte_" + nom);
        // Each force-card action captures its own name and runs ChoixCarte with it.
        connect(a, &QAction::triggered, this, [this, nom] { ChoixCarte(nom); });
        Infocarte.addItem(nom);
    }
    Infocarte.setCurrentIndex(0);
}

// Idempotent: a second call returns true at once. When DemarreSysteme fails, demarre_ stays false,
// and every handler that checks it does nothing. A saved size of 200 by 300 reopens at 320 by 400.
bool TfenetrePrincipale::Demarre(const OPTIONS_DEMARRAGE& options) {
    if (demarre_) return true;
    if (!DemarreSysteme(options)) return false;
    demarre_ = true;
    // Loaded once the system is up, from the LANGUE setting the configuration then holds.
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

// Runs once per start. A maximised or full-screen window saves its normal geometry, so the next
// start opens at the unmaximised size. The braces end the modifiable configuration access before
// the windows are hidden and the system is stopped.
void TfenetrePrincipale::Arrete() {
    if (!demarre_) return;
    demarre_ = false;
    const QSize taille = isMaximized() || isFullScreen() ? normalGeometry().size() : size();
    {
        AccesConfiguration conf = ConfigurationModifiable();
        conf->HAUTEUR = taille.height();
        conf->LARGEUR = taille.width();
    }
    fenetres_.CacheTout();
    hote_.Vidange();
    ArreteSysteme();
    hote_.Vidange();
}

void TfenetrePrincipale::closeEvent(QCloseEvent* e) {
    // A line or a card walk running on this thread lets events through: the walks are asked
    // to stop, and the window closes once the core is free.
    if (OperationEnCours()) {
        // Every context is asked to stop. The flag lets only one polling timer run, however many
        // times the user closes, and the close itself is refused until FermeSiLibre finds the core
        // free.
        for (int ctx = 1; ctx <= NB_CONTEXTES; ++ctx) DemandeArret(ctx);
        if (!fermetureDemandee_) {
            fermetureDemandee_ = true;
            QTimer::singleShot(DELAI_FERMETURE_MS, this, &TfenetrePrincipale::FermeSiLibre);
        }
        e->ignore();
        return;
    }
    Arrete();
    QMainWindow::closeEvent(e);
}

void TfenetrePrincipale::FermeSiLibre() {
    // The flag may already be cleared by ApresCommande, which queues its own close; this pending
    // check then stops without closing a second time.
    if (!fermetureDemandee_) return;
    // Not from under a dialog that a finished walk or line may still show.
    if (OperationEnCours() || QApplication::activeModalWidget() != nullptr) {
        QTimer::singleShot(DELAI_FERMETURE_MS, this, &TfenetrePrincipale::FermeSiLibre);
        return;
    }
    fermetureDemandee_ = false;
    close();
}

void TfenetrePrincipale::changeEvent(QEvent* e) {
    // Whenever the window becomes active again, the command box takes the keyboard focus.
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) listeZoneCommandes.setFocus();
    QMainWindow::changeEvent(e);
}

// With captions, seven buttons need 7 × (49 + 2) = 357 pixels. The minimum width adds both frame
// widths and 2 more, and the toolbar and panel heights follow the side of the buttons.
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
    // Runs once the guard that held the core is released. If a close was asked meanwhile, it is
    // queued with a zero delay so that it runs after the current handler returns. Clearing the
    // flag makes the pending FermeSiLibre timer stop without closing again.
    hote_.Vidange();
    MajBarreInfos();
    RafraichitHistorique();
    if (fermetureDemandee_) {
        fermetureDemandee_ = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

void TfenetrePrincipale::RafraichitHistorique() {
    // The text being typed is kept across the refill, and signals are blocked while the box is
    // emptied and filled. Index -1 leaves no history line selected before the typed text is put
    // back.
    const QString saisie = listeZoneCommandes.currentText();
    const QSignalBlocker bloque(listeZoneCommandes);
    listeZoneCommandes.clear();
    for (const std::string& l : Historique()) listeZoneCommandes.addItem(Q(l));
    listeZoneCommandes.setCurrentIndex(-1);
    listeZoneCommandes.setEditText(saisie);
}

// Returns -1, without running anything, when the system is not started or the core is already
// held. The braces release the core before ApresCommande, so a queued close can proceed. The box
// is cleared on success, and always when videToujours is set, as for CTX lines.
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

bool TfenetrePrincipale::eventFilter(QObject* objet, QEvent* e) {
    // The type first: the filter also sees the events of the line edit's destruction, when
    // the box around it is already gone.
    if (e->type() == QEvent::KeyPress && objet == listeZoneCommandes.lineEdit()) {
        // Return and the keypad's Enter both run the box. Returning true stops the key here, so
        // the line runs once.
        const int touche = static_cast<QKeyEvent*>(e)->key();
        if (touche == Qt::Key_Return || touche == Qt::Key_Enter) {
            ExecuteBoite();
            return true;
        }
    }
    return QMainWindow::eventFilter(objet, e);
}

// Loops only while syntax analysis finds errors. The macro dialog then writes a new line and mode
// into the box, and the loop runs that line. It stops on an empty box (the dialog's Aucun or Exit
// choices), when the core is held, when the mode was not analysis, or when no error was counted.
void TfenetrePrincipale::ExecuteBoite() {
    if (OperationEnCours() || !demarre_) return;
    for (;;) {
        const QString texte = listeZoneCommandes.currentText();
        if (texte.isEmpty()) return;
        // Read before the line runs, so the loop goes by the mode that the line ran in, even if
        // the line changes it.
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
            // The error count and file list are copied under the interpreter's lock, so the dialog
            // runs without holding it.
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

// The line goes through the box as if typed, so a failing line stays there for correction.
void TfenetrePrincipale::ExecuteLigneSaisie(const QString& ligne) {
    listeZoneCommandes.setEditText(ligne);
    ExecuteBoite();
}

// Each choice writes the macro line into the box and sets the execution mode: step by step appends
// " PASAPAS". Aucun and Exit empty the box instead, so the ExecuteBoite that follows stops at its
// empty-text check.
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
    // A missing file shows catalogue message 293 and opens no dialog.
    if (!QFile::exists(fichier)) {
        hote_.Boite(GenreBoite::Information, Message(293));
        return;
    }
    DialogueMacro({fichier});
    ExecuteBoite();
}

void TfenetrePrincipale::OuvrirMacroClick() {
    const QString f =
        DemandeFichier(tr("Ouvrir un fichier de macros"), Q(Configuration().REPERTOIRE),
                       tr("Macros (*.MAC)") + ";;" + tr("Tous les fichiers (*)"));
    // An empty name means the dialog was cancelled.
    if (!f.isEmpty()) OuvreMacro(f);
}

void TfenetrePrincipale::MstSimuleeClick() {
    const QString f =
        DemandeFichier(tr("Ouvrir un fichier de carte simulée"), Q(Configuration().REPERTOIRE),
                       tr("Simul (*.SIM)") + ";;" + tr("Tous les fichiers (*)"));
    if (f.isEmpty()) return;
    // The built line is catalogue text 517, then " = ", then the quoted file: a name with a quote
    // such as a'b.SIM is sent as 'a''b.SIM'.
    ExecuteConstruite((Q(Message(517)) + " = " + Cite(f)).toStdString());
}

void TfenetrePrincipale::BoutonMacro(const std::string& ligne) {
    // Only while a macro is on the call stack; the focus then goes back to the box.
    if (ParamAnalyseur().CptPile <= 0) return;
    ExecuteConstruite(ligne);
    listeZoneCommandes.setFocus();
}

void TfenetrePrincipale::EffaceTraceClick() {
    // The trace file is written before the host clears the trace.
    EcritFichierTrace();
    hote_.EffaceTrace();
    hote_.Vidange();
}

void TfenetrePrincipale::TraceIOClick() {
    TraceIO().Bascule();
}

void TfenetrePrincipale::QuitterClick() {
    close();
}

void TfenetrePrincipale::MstFroidClick() {
    // The cold power-on line is catalogue text 515; the warm one (518) and power-off (516) follow
    // the same path through ExecuteConstruite.
    ExecuteConstruite(Message(515));
}

void TfenetrePrincipale::MstChaudClick() {
    ExecuteConstruite(Message(518));
}

void TfenetrePrincipale::MhtClick() {
    ExecuteConstruite(Message(516));
}

void TfenetrePrincipale::ValidationLectureClick() {
    // Needs no dialog: its line goes straight to the box.
    listeZoneCommandes.setEditText("CMD #BC40000000");
    ExecuteBoite();
}

void TfenetrePrincipale::AfficheContexteClick() {
    ExecuteConstruite("CTX");
}

void TfenetrePrincipale::DecodeATRClick() {
    ExecuteConstruite("ATR");
}

void TfenetrePrincipale::EditionGPOClick() {
    TEditionGPO dlg(this);
    dlg.exec();
}

void TfenetrePrincipale::MappingClick() {
    ExecuteConstruite("MAP");
}

void TfenetrePrincipale::ChoixContexte(int ctx) {
    // Context 3 sends "CTX = 3". The box is cleared even when the change is refused.
    ExecuteConstruite("CTX = " + std::to_string(ctx), true);
}

void TfenetrePrincipale::ChoixCarte(const QString& nom) {
    QString n = nom;
    // Any '&' is removed from the name before it is used. "XXX", a running operation or a stopped
    // system send no CARTE line.
    n.remove('&');
    // The CARTE line decodes the answer to reset again for the forced type.
    if (n != "XXX" && !OperationEnCours() && demarre_) {
        ExecuteConstruite(Message(289) + " = " + n.toStdString());
    }
    // Whatever was chosen, the list shows the context's actual type.
    MontreBarreInfos(barre_);
}

// ---- SCOT orders ----

void TfenetrePrincipale::M4click(int tag) {
    // The read-validation tag needs no dialog and goes to its fixed line. DialogueScot may return
    // no dialog for a tag, and nothing happens then. Only an accepted dialog with a non-empty line
    // runs it.
    if (!demarre_ || OperationEnCours()) return;
    if (tag == static_cast<int>(ORDRE_SCOT::VALIDATION_LECTURE)) {
        ValidationLectureClick();
        return;
    }
    std::unique_ptr<TDLG_OrdreScot> dlg = DialogueScot(tag, this);
    if (!dlg) return;
    if (OrdrePresentation(dlg->Ordre()) != 0) listeZoneCommandes.clearEditText();
    // The line runs as if typed: it stays in the box when it fails.
    if (dlg->exec() == QDialog::Accepted && !dlg->Ligne().isEmpty()) {
        listeZoneCommandes.setEditText(dlg->Ligne());
        ExecuteBoite();
    }
    listeZoneCommandes.setFocus();
}

// ---- Simulated card editors ----

void TfenetrePrincipale::Editeur(bool M9, bool creer) {
    // Editing an existing card first asks for its file, and a cancel stops there. Creating one
    // passes an empty name. A non-zero status from Prepare shows the message of that number, and
    // the editor is not opened.
    if (!demarre_) return;
    const QString dossier = Q(Configuration().REPERTOIRE);
    QString fichier;
    if (!creer) {
        fichier = DemandeFichier(tr("Ouvrir un fichier de carte simulée"), dossier,
                                 tr("Simul (*.SIM)") + ";;" + tr("Tous les fichiers (*)"));
        if (fichier.isEmpty()) return;
    }
    TDLG_EditeurCarte dlg(M9, fichier, creer, this);
    dlg.DefinitDossier(dossier);
    const std::int32_t st = dlg.Prepare();
    if (st != 0) {
        hote_.Boite(GenreBoite::Avertissement, Message(st));
        return;
    }
    dlg.exec();
    listeZoneCommandes.setFocus();
}

void TfenetrePrincipale::CreerM4Click() {
    Editeur(false, true);
}

void TfenetrePrincipale::ModifierM4Click() {
    Editeur(false, false);
}

void TfenetrePrincipale::CreerM9Click() {
    Editeur(true, true);
}

void TfenetrePrincipale::ModifierM9Click() {
    Editeur(true, false);
}

// ---- RSA keys ----

void TfenetrePrincipale::GenerationRSAClick() {
    // The RSA tools run while holding the core. ApresCommande runs only when the guard was
    // acquired; a held core leaves the window as it was.
    if (!demarre_) return;
    {
        GardeOccupation garde;
        if (!garde.Acquise()) return;
        GenerationClesRSA(*this, fenetres_);
    }
    ApresCommande();
}

void TfenetrePrincipale::TestRSAClick() {
    if (!demarre_) return;
    {
        GardeOccupation garde;
        if (!garde.Acquise()) return;
        TestClesRSA(*this, fenetres_);
    }
    ApresCommande();
}

// ---- Reader choice ----

void TfenetrePrincipale::LecteurClick() {
    // The reader choice holds the core like a command, then refreshes the bar and history and
    // gives the focus back to the box.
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
    // Reads the state from the system only once it is started; the host's BarreInfos signal
    // reaches MontreBarreInfos directly.
    if (demarre_) MontreBarreInfos(LitBarreInfos());
}

void TfenetrePrincipale::MontreBarreInfos(const ETAT_BARRE_INFOS& etat) {
    // The state is stored even before start, so ChoixCarte can restore the list from it. A context
    // outside 1 to NB_CONTEXTES updates nothing else. Context 2 selects list index 1 and checks
    // Contexte2.
    barre_ = etat;
    if (!demarre_) return;
    const int ctx = etat.ctx;
    if (ctx < 1 || ctx > NB_CONTEXTES) return;
    InfoContexte.setCurrentIndex(ctx - 1);
    I_Contextes[ctx - 1]->setChecked(true);
    // The list index is the card type itself, as RemplitTypesCarte laid it out.
    Infocarte.setCurrentIndex(etat.carte);
    // MAP serves the cards that have a map or an explorer.
    if (QAction* map = actions_["b_map"])
        map->setEnabled(EstFamilleISO(etat.carte) || etat.carte == M4 || etat.carte == B4B0 ||
                        etat.carte == M9);
    // With no card type the force-card list and its label are disabled.
    Infocarte.setEnabled(etat.carte != XXX);
    L_infocarte.setEnabled(etat.carte != XXX);
    InfoLecteur.setText(etat.lecteur);
    InfoCom.setText(etat.port);
}

void TfenetrePrincipale::ContexteChange(int ancien, int nouveau) {
    (void)ancien;
    // Only the menu's check mark follows here; the list and the rest come from the info bar.
    if (nouveau >= 1 && nouveau <= NB_CONTEXTES) I_Contextes[nouveau - 1]->setChecked(true);
}

void TfenetrePrincipale::EtatMacro(const QString& nom, int pile, bool boutons) {
    LabelNomMacro.setText(nom);
    InfoPile.setText(QString::number(pile));
    // The step, continue and abort buttons are always enabled or disabled together.
    b_PasAPas.setEnabled(boutons);
    b_Continue.setEnabled(boutons);
    b_Abort.setEnabled(boutons);
}

// ---- Help ----

void TfenetrePrincipale::AideClick() {
    // With LANGUE "FR" this opens <program>/locale/FR/QUIBO.html in the desktop's handler for
    // local files.
    const std::string chemin =
        DossierProgramme() + "locale/" + Configuration().LANGUE + "/QUIBO.html";
    QDesktopServices::openUrl(QUrl::fromLocalFile(Q(chemin)));
}

void TfenetrePrincipale::AProposClick() {
    // __DATE__ pads a day below 10 with a space. simplified() collapses that double space so the
    // "MMM d yyyy" format matches, and fromString reads English month names. If parsing fails, the
    // raw macro text is shown.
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

// ---- Dialogs that build a line or change the settings ----

void TfenetrePrincipale::CommandeISOClick(int item) {
    if (!demarre_ || OperationEnCours()) return;
    // The item is the row's parameter, from 0 for Select to 5 for Read Record. A null dialog or a
    // cancel runs nothing.
    std::unique_ptr<TDLG_ISO> dlg = CreeDialogueISO(item, GetCTX(), this);
    if (!dlg || dlg->exec() != QDialog::Accepted) return;
    // The line runs from the box as if typed: a refused one stays there for correction.
    listeZoneCommandes.setEditText(dlg->Ligne());
    ExecuteBoite();
}

void TfenetrePrincipale::PreferenceClick() {
    if (!demarre_) return;
    TFormPref dlg(this);
    if (dlg.exec() != QDialog::Accepted) return;
    // The captions setting may have changed, so the toolbar is sized again. Translations are
    // reloaded only when the language changed.
    BarreOutilReDim();
    if (dlg.LangueChangee()) ChangeLangue();
}

void TfenetrePrincipale::ChangeLangue() {
    ChargeTraductions(Configuration().LANGUE);
    // The open windows also show catalogue texts: they are told even when no translation
    // file came or went (Qt merges this with the translators' own notices).
    QCoreApplication::postEvent(qApp, new QEvent(QEvent::LanguageChange));
    MajBarreInfos();
    // The macro name field is reset only while no macro is on the stack, so a running macro keeps
    // its name.
    if (ParamAnalyseur().CptPile <= 0) LabelNomMacro.setText(Q(Message(301)));
}

void TfenetrePrincipale::TableauxClick() {
    if (!demarre_ || OperationEnCours()) return;
    TDLG_EditTableau dlg(this, 0);
    dlg.exec();
    // The box is emptied once the table editor closes, whatever the user did in it.
    listeZoneCommandes.clearEditText();
}
