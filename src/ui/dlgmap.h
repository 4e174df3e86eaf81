// SPDX-License-Identifier: GPL-3.0-or-later
// The memory map windows of M4/B4B0 and M9 cards and the holder code dialog. The reading,
// the decoding into rows and the capture are the core's; a map shows the snapshot taken
// when it opened and never looks at the context again until it is reopened.
#pragma once

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QVector>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "memorycards/lecturememoire.h"
#include "memorycards/ongletsmap.h"
#include "ui/fenetres.h"

class TMBanque;

// Rows of text copied from the core, shown read-only; nothing can be selected.
class ModeleGrille : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit ModeleGrille(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    void Definit(QStringList entetes, QVector<QStringList> lignes);
    // Rows drawn in bold (sub-totals).
    void DefinitGras(QVector<bool> gras);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QString Texte(int ligne, int colonne) const;

  private:
    QStringList entetes_;
    QVector<QStringList> lignes_;
    QVector<bool> gras_;
};

// A grid view over a ModeleGrille, in the fixed-pitch font, with no selection.
class GrilleTexte : public QTableView {
    Q_OBJECT
  public:
    explicit GrilleTexte(bool entetes, QWidget* parent = nullptr);
    ModeleGrille& Modele() { return modele_; }
    void Definit(QStringList entetes, QVector<QStringList> lignes);
    // Height showing at most `lignes` rows.
    void LimiteHauteur(int lignes);

  private:
    ModeleGrille modele_;
};

// The holder code of a real card: up to 14 characters, masked while "Saisie masquée" is
// checked. "Valider" hands over only a code the card can be sent (4 decimal digits).
class TPINCode : public QDialog {
    Q_OBJECT
  public:
    explicit TPINCode(QWidget* parent = nullptr);
    // The code typed, nullopt when cancelled.
    std::optional<std::string> Code() const { return code_; }
    // Asks the person (modal); nullopt when cancelled.
    static std::optional<std::string> Demande(QWidget* parent);

    QLineEdit E_PIN;
    QCheckBox CB_Masque;
    QLabel L_Erreur;
    QPushButton B_Valider;
    QPushButton B_Annuler;

  private:
    void Valider();
    QVBoxLayout disposition_;
    QHBoxLayout boutons_;
    std::optional<std::string> code_;
};

// What the two map windows share: the read at opening, the tabs and the capture.
class FenetreMap : public QWidget, public FenetreDeContexte {
    Q_OBJECT
  public:
    ~FenetreMap() override;

    int Ctx() const { return ctx_; }
    // The read has ended and the tabs are filled.
    bool Lue() const { return lue_; }
    const INSTANTANE_MEMOIRE& Instantane() const { return instantane_; }
    const ONGLETS_MAP& Onglets() const { return onglets_; }
    // Status of the last read: 0 or the message shown.
    std::int32_t StatutLecture() const { return statut_; }
    QTabWidget& Tabs() { return tabs_; }
    // The visible tab captioned `titre`, or nullptr.
    QWidget* Onglet(const QString& titre);
    GrilleTexte* Grille(const char* nom);

    // Writes the snapshot to `chemin` as a simulation file: 0, or the message shown.
    std::int32_t Capture(const QString& chemin);
    void CarteOubliee() override;

  signals:
    void Lecture();

  protected:
    FenetreMap(int ctx, bool m9, SOURCE_MEMOIRE source, QWidget* parent);
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    // Every text in the current language: captions, then the rows made again from the
    // snapshot (headers and decodings come from the catalogue).
    virtual void AppliqueTextes();
    void ChoisitCapture();
    // The card-specific buttons after a read.
    virtual void MajBoutons() = 0;

    QVBoxLayout disposition_;
    QHBoxLayout entete_;
    QLabel L_Contexte;
    QLabel L_Carte;
    QLineEdit MapCarte;
    QLabel L_Etat;
    QTabWidget tabs_;
    QHBoxLayout boutons_;
    QPushButton B_Fermer;

  private:
    void ProgrammeLecture();
    void Lit();
    void Remplit();
    void RemplitSecrete();
    void MontreOnglet(QWidget& page, const QString& titre, bool visible);
    QString TexteEtat() const;

    int ctx_;
    bool m9_;
    SOURCE_MEMOIRE source_;
    bool aLire_ = false;
    bool enCours_ = false;
    bool lue_ = false;
    bool relireALOuverture_ = false;
    bool oubliee_ = false;
    std::int32_t statut_ = 0;
    INSTANTANE_MEMOIRE instantane_;
    ONGLETS_MAP onglets_;

    QWidget pageSecrete_;
    QGridLayout dispSecrete_;
    QLabel L_EtatFab, L_Cle1B, L_Cle1A, L_JeuSecret, L_CT, L_Cle2A, L_Cle2B;
    std::vector<std::pair<QLabel*, const char*>> libellesSecrets_;
    GrilleTexte SG_EtatFab, SG_Cle1B, SG_Cle1A, SG_JeuSecret, SG_Cle2A, SG_Cle2B;
    GrilleTexte SG_ZA, SG_ZC, SG_ZT, SG_ZL;
    QWidget pageFabrication_;
    QVBoxLayout dispFabrication_;
    GrilleTexte SG_Fabrication;
    QLabel L_Legende;
    GrilleTexte SG_Protect, SG_Zones, SG_DUMP;
};

class TDLG_MapB4B0 : public FenetreMap {
    Q_OBJECT
  public:
    explicit TDLG_MapB4B0(int ctx, SOURCE_MEMOIRE source = SOURCE_MEMOIRE::AUTO,
                          QWidget* parent = nullptr);
    ~TDLG_MapB4B0() override;
    // The bank card analysis of the snapshot, opened (application-modal) or brought forward.
    TMBanque* OuvreAnalyse();
    TMBanque* Analyse() { return banque_.get(); }

    QPushButton B_CAPTURE;
    QPushButton b_CB;

  protected:
    void MajBoutons() override;
    void AppliqueTextes() override;

  private:
    std::unique_ptr<TMBanque> banque_;
};

class TDLG_MapM9 : public FenetreMap {
    Q_OBJECT
  public:
    explicit TDLG_MapM9(int ctx, SOURCE_MEMOIRE source = SOURCE_MEMOIRE::AUTO,
                        QWidget* parent = nullptr);

    QPushButton b_Capture;
    QPushButton b_Vitale;

  protected:
    void MajBoutons() override;
    void AppliqueTextes() override;
};

// Offers the map windows to MAP through the window manager.
void DeclareFenetresMap(GestionnaireFenetres& fenetres);
