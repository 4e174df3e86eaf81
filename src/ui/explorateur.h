// SPDX-License-Identifier: GPL-3.0-or-later
// The explorer of an ISO 7816-4 card: the context's node tree as the walk builds it, the
// selected node decoded, as a dump or as XML, the mapping saved and searched. A view over the
// exploration engine: it sends no card command and reads no byte itself.
#pragma once

#include <QAbstractItemModel>
#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QTreeView>
#include <memory>
#include <vector>

#include "exploration/mapping.h"
#include "ui/fenetres.h"

class HoteQt;
class TUtilSIM;
struct NoeudCarte;

// A picture of one node of the engine's tree, taken under the interpreter's lock. `cle` is
// the engine node it was taken from: compared, never followed.
struct NoeudVue {
    QString texte;
    int image = 0;
    const void* cle = nullptr;
    NoeudVue* parent = nullptr;
    std::vector<std::unique_ptr<NoeudVue>> enfants;
    int Rang() const;
};

// The picture of a context's tree (nullptr when the context holds no ISO card).
std::unique_ptr<NoeudVue> PhotoArbre(int ctx);

class ModeleArbreCarte : public QAbstractItemModel {
    Q_OBJECT
  public:
    explicit ModeleArbreCarte(QObject* parent = nullptr);

    // Shows a new picture of the tree, row by row, so that the view keeps its expanded
    // branches and its selection where the tree only grew.
    void Actualise(std::unique_ptr<NoeudVue> racine);
    void Vide();

    const NoeudVue* Noeud(const QModelIndex& i) const;
    QModelIndex IndexDe(const NoeudVue* n) const;
    // Ranks from the root down (the root itself is {0}).
    std::vector<int> Chemin(const QModelIndex& i) const;
    QModelIndex IndexDeChemin(const std::vector<int>& chemin) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& i) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& i, int role) const override;

  private:
    void Fusionne(NoeudVue& ancien, NoeudVue& nouveau);
    NoeudVue racine_;  // invisible; its one child is the card's master file
};

class TDLG_MAPISO7816 : public QMainWindow, public FenetreDeContexte {
    Q_OBJECT
  public:
    TDLG_MAPISO7816(HoteQt& hote, int contexte, QWidget* parent = nullptr);
    ~TDLG_MAPISO7816() override;

    void CarteOubliee() override;

    // The explorer's actions, as the buttons and menus run them.
    void Button_GOClick();
    void AfficheInfo();
    void RB_Click();
    void DevelopperClick();
    void ReduireClick();
    void VueAppliClick();
    void SauveMappingClick();
    void Rechercher1Click();
    void RecherchersuivantClick();
    // Saves the mapping to a chosen file; 0 or the message shown.
    std::int32_t SauveMappingVers(const QString& chemin);
    // The walk as a simulated card: a file, then the code VERIFY will accept (empty: none).
    void CaptureClick();
    std::int32_t CaptureVers(const QString& chemin, const QString& code);

    int CC() const { return CC_; }
    bool TrtEnCours() const { return TrtEnCours_; }
    QTreeView& Arbre() { return Arbre_; }
    ModeleArbreCarte& Modele() { return modele_; }
    QTextEdit& Infofichier() { return Infofichier_; }
    QPlainTextEdit& ZoneInfo() { return ZoneInfo_; }
    TMapRechOpt& RechOpt() { return VMapRechOpt; }
    // The tree shown now, taken again from the engine (waits for the lock).
    void RafraichitArbre();

  protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;

  private:
    void Construit();
    void AppliqueTextes();
    void EntreOccupe(bool occupe);
    void ArbreModifie(int ctx);
    void ProgressionArbre(int ctx, const QString& ligne);
    void MontreZoneInfo(const QString& progression);
    bool EssaieRafraichir();
    void Recherche();
    void ApresExploration(std::int32_t status);
    void Coche(int mode);
    // The engine node a picture was taken from, when the tree still holds it (lock held).
    NoeudCarte* Vivant(const NoeudVue* v) const;

    HoteQt& hote_;
    int CC_;
    bool TrtEnCours_ = false;
    bool rafraichissementProgramme_ = false;
    bool explore_ = false;  // a walk ended with status 0 since the last card
    bool oubliee_ = false;  // the card was forgotten: nothing shown until the next walk
    TMapRechOpt VMapRechOpt;
    QPointer<TUtilSIM> UtilSIM;  // the SIM utilities while they are open
    ModeleArbreCarte modele_;

    QWidget central_;
    QLineEdit MAPCTX;
    QLineEdit NomCarte;
    QPushButton Button_GO;
    QPushButton SauveMapping;
    QPushButton B_Capture;
    QPushButton VueAppli;
    QGroupBox Affichage;
    QRadioButton RB_Clair;
    QRadioButton RB_dump;
    QRadioButton RB_Dump_Tag;
    QTreeView Arbre_;
    QTextEdit Infofichier_;
    QPlainTextEdit ZoneInfo_;

    QMenu M_Fichier;
    QMenu M_Edition;
    QMenu M_Affichage;
    QAction A_Go;
    QAction A_SauveMapping;
    QAction A_Quitter;
    QAction A_Rechercher;
    QAction A_RechercherSuivant;
    QAction A_Bascule;
    QAction A_VueAppli;
    QAction A_Developper;
    QAction A_Reduire;
};
