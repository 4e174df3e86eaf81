// SPDX-License-Identifier: GPL-3.0-or-later
// The workbench window: command box, trace zone, information bar, macro controls, menus
// and toolbar. Almost every action is a command line run through the interpreter.
#pragma once

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QToolBar>
#include <QTranslator>
#include <QVBoxLayout>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "demarrage/demarrage.h"
#include "ui/barreprog.h"
#include "ui/dlgtraceio.h"
#include "ui/fenetres.h"
#include "ui/hoteqt.h"
#include "ui/zonetrace.h"

class TfenetrePrincipale : public QMainWindow {
    Q_OBJECT
  public:
    explicit TfenetrePrincipale(QWidget* parent = nullptr);
    ~TfenetrePrincipale() override;

    // Start-up of the system with this window as its host. False: the message has been
    // shown and the program must stop with status 1.
    bool Demarre(const OPTIONS_DEMARRAGE& options);
    // Shutdown: window size into the configuration, trace file, configuration, contexts.
    void Arrete();

    HoteQt& HoteFenetre() { return hote_; }
    GestionnaireFenetres& Fenetres() { return fenetres_; }
    TZoneTrace& ZoneTrace() { return MemoZoneTrace; }
    QComboBox& BoiteCommandes() { return listeZoneCommandes; }
    TDLG_TraceIO& TraceIO() { return fenetres_.TraceIO(); }
    TBarProg& BarProg() { return fenetres_.BarProg(); }

    // Runs the command box as Enter does.
    void ExecuteBoite();
    // A command line put in the box and run as typed (start-up lines).
    void ExecuteLigneSaisie(const QString& ligne);
    // The macro dialog on a chosen file, then the action chosen there.
    void OuvreMacro(const QString& fichier);
    void EffaceTraceClick();
    void ChoixCarte(const QString& nom);
    void ChoixContexte(int ctx);

    // The information bar from the contexts as they are now.
    void MajBarreInfos();
    // Host notifications, on the UI thread.
    void MontreBarreInfos(const ETAT_BARRE_INFOS& etat);
    void ContexteChange(int ancien, int nouveau);
    void EtatMacro(const QString& nom, int pile, bool boutons);

    // Toolbar button size and captions from the CB_legende preference.
    void BarreOutilReDim();

    // How the window asks for a file to open (title, folder, filter; empty: none chosen):
    // the file dialog unless a test puts its own choice here.
    std::function<QString(const QString& titre, const QString& dossier, const QString& filtre)>
        DemandeFichier;
    // The object names of the menu entries made from the action table, in its order.
    static QStringList EntreesDuTableau();

  protected:
    void closeEvent(QCloseEvent* e) override;
    // A close asked while the core was busy, done once it is free.
    void FermeSiLibre();
    bool eventFilter(QObject* objet, QEvent* e) override;
    void changeEvent(QEvent* e) override;

  private:
    // Which text of an object a translated source goes to.
    enum class Propriete { Texte, Bulle, Legende };
    struct TexteTraduit {
        QObject* objet;
        const char* source;
        Propriete propriete;
    };
    // The menus and the toolbar, one line per entry; an action shared by a menu and the
    // toolbar is created once from its line.
    struct DEF_ACTION;
    static const DEF_ACTION ACTIONS[];

    void ConstruitActions();
    void ConstruitBarreOutil();
    void ConstruitZones();
    void ConnecteHote();
    void AppliqueTextes();
    void ChargeTraductions(const std::string& langue);
    void RemplitTypesCarte();
    QAction* Entree(QMenu& menu, const char* source, bool actif = true);
    void Traduit(QObject* objet, const char* source, Propriete propriete = Propriete::Texte);

    // A line built by a menu or a button: into the history whatever its status.
    std::int32_t ExecuteConstruite(const std::string& ligne, bool videToujours = false);
    void ApresCommande();
    void RafraichitHistorique();
    void DialogueMacro(const QStringList& fichiers);
    void BoutonMacro(const std::string& ligne);

    void OuvrirMacroClick();
    void TraceIOClick();
    void QuitterClick();
    void MstFroidClick();
    void MstChaudClick();
    void MstSimuleeClick();
    void MhtClick();
    void ValidationLectureClick();
    void AfficheContexteClick();
    void DecodeATRClick();
    void MappingClick();
    void EditionGPOClick();
    void AideClick();
    void AProposClick();
    void GenerationRSAClick();
    void TestRSAClick();
    void LecteurClick();
    // SCOT orders, by the menu entry's tag; simulated card editors.
    void M4click(int tag);
    void CreerM4Click();
    void ModifierM4Click();
    void CreerM9Click();
    void ModifierM9Click();
    void Editeur(bool M9, bool creer);
    void CommandeISOClick(int item);
    void PreferenceClick();
    void TableauxClick();
    // The configured language for the window texts, the information bar and the macro label.
    void ChangeLangue();

    HoteQt hote_;
    QTranslator traducteur_;
    QTranslator traducteurQt_;
    bool traducteursInstalles_ = false;
    bool demarre_ = false;
    bool fermetureDemandee_ = false;
    std::vector<TexteTraduit> textes_;
    std::map<QString, QAction*> actions_;
    ETAT_BARRE_INFOS barre_;

    // Menus.
    QMenu M_Fichier;
    QMenu M_Ordres;
    QMenu M_Iso;
    QMenu M_Scot;
    QMenu M_Contexte;
    QMenu M_ForceCarte;
    QMenu M_Editeurs;
    QMenu M_Cartes;
    QMenu M_Outils;
    QMenu M_Fenetre;
    QMenu M_Aide;
    GestionnaireFenetres fenetres_;
    QActionGroup groupeContextes_;
    std::array<QAction*, 4> I_Contextes{};

    // Window body.
    QWidget central_;
    QVBoxLayout disposition_;
    QWidget PanneauOutils;
    QHBoxLayout dispositionPanneau_;
    QToolBar BarreOutil;
    QLabel L_InfoContexte;
    QComboBox InfoContexte;
    QLabel L_infocarte;
    QComboBox Infocarte;
    QLineEdit InfoLecteur;
    QLineEdit InfoCom;
    QHBoxLayout ligneCommande_;
    QComboBox listeZoneCommandes;
    QPushButton b_OkComd;
    QHBoxLayout ligneMacro_;
    QPushButton b_Macro;
    QLineEdit LabelNomMacro;
    QLabel L_InfoPile;
    QLineEdit InfoPile;
    QPushButton b_PasAPas;
    QPushButton b_Continue;
    QPushButton b_Abort;
    TZoneTrace MemoZoneTrace;
};
