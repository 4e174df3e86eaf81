// SPDX-License-Identifier: GPL-3.0-or-later
// The bank card analysis window: a view over the core's analysis of a map's snapshot. It keeps
// the snapshot: a language change runs the analysis again with the new texts.
#pragma once

#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "memorycards/analysebancaire.h"
#include "ui/dlgmap.h"

// Analysis date: today's, unless a test fixes it.
DATE_JOUR DateAnalyse();

class TMBanque : public QDialog {
    Q_OBJECT
  public:
    TMBanque(const INSTANTANE_MEMOIRE& s, QWidget* parent = nullptr,
             std::optional<DATE_JOUR> aujourdhui = std::nullopt);
    ~TMBanque() override;

    const PIDENT& Ident() const { return p_; }
    QTabWidget& Tabs() { return tabs_; }
    // The visible tab captioned `titre`, or nullptr.
    QWidget* Onglet(const QString& titre);
    // The value field of the identity tab named `nom` (object name).
    QLineEdit* Champ(const char* nom);

  protected:
    void changeEvent(QEvent* e) override;

  private:
    // The identity fields, in the form's order.
    enum ChampIdentite : std::size_t {
        C_NOM,
        C_BANQUE,
        C_NOCARTE,
        C_NOISO2,
        C_NOSERIE,
        C_VALIDITE,
        C_BINREF,
        C_SERVICE,
        C_RISQUE,
        C_PAYS,
        C_DEVISE,
        C_EXPOSANT,
        C_ENREGISTREMENT,
        C_CLES,
        C_COMPOSANT,
        C_FABRICANT,
        C_TYPEAPPLI,
        C_ENCARTEUR,
        NB_CHAMPS_IDENTITE
    };
    void Construit();
    // The analysis of the snapshot, then every text of the window, in the current language.
    void AppliqueTextes();
    void RemplitIdentite(std::int32_t cat);
    void RemplitTransactions(std::int32_t cat);
    void RemplitPlafonds(std::int32_t cat);
    void RemplitCertificats(std::int32_t cat);
    void RemplitRib();
    void RemplitJournaux(std::int32_t cat);
    void MontreOnglet(QWidget& page, bool visible);

    INSTANTANE_MEMOIRE s_;
    DATE_JOUR date_;
    PIDENT p_;

    QVBoxLayout disposition_;
    QTabWidget tabs_;
    QHBoxLayout boutons_;
    QPushButton B_Fermer;

    QWidget pageIdentite_;
    QVBoxLayout dispIdentite_;
    QFormLayout formeIdentite_;
    std::array<QLineEdit, NB_CHAMPS_IDENTITE> champs_;
    std::array<QLabel, NB_CHAMPS_IDENTITE> libelles_;
    QLabel L_Validite;
    QLabel L_Auth;
    QPlainTextEdit M_Service;

    QWidget pageTransactions_;
    QVBoxLayout dispTransactions_;
    GrilleTexte SG_Transactions;
    QHBoxLayout ligneTotal_;
    QLabel L_Total;
    QLineEdit E_Total;

    GrilleTexte SG_Plafonds;

    QWidget pageCertificats_;
    QVBoxLayout dispCertificats_;
    QLabel L_TypeCertificats;
    GrilleTexte SG_Certificats;

    QWidget pageRib_;
    QFormLayout formeRib_;
    QLabel L_Etabl, L_Guich, L_NoCpt;
    QLineEdit E_Etabl, E_Guich, E_NoCpt;

    QWidget pagePubli_;

    QWidget pageJournaux_;
    QVBoxLayout dispJournaux_;
    QLabel L_Anomalies;
    GrilleTexte SG_Anomalies;
    QLabel L_Infos;
    GrilleTexte SG_Infos;
};
