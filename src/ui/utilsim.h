// SPDX-License-Identifier: GPL-3.0-or-later
// The SIM utilities of an explored SIM: its phone books, and its secret codes verified and
// changed. A view over the exploration engine's utilities: it sends no command itself and
// keeps no node of the tree, only the context's number.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <array>
#include <vector>

#include "exploration/utilsim.h"

class TUtilSIM : public QDialog {
    Q_OBJECT
  public:
    static constexpr int NB_REPERTOIRES = 6;

    TUtilSIM(QWidget* parent, int MONCONTEXTE);

    // Phone book tab `onglet` (0 to 5) from the explored tree; 0 or ST_OCCUPE (tab emptied).
    std::int32_t RemplitRepertoire(int onglet);
    // The code grid, read again from the card.
    void RemplitCode();
    // Row `ligne` of the code grid (0 for the first code).
    void SelectionneCode(int ligne);
    void VerifierClick();
    void ChangerClick();

    int CC() const { return CC_; }
    QTabWidget& Onglets() { return Onglets_; }
    QTableWidget& Repertoire(int onglet) { return Repertoires_[static_cast<std::size_t>(onglet)]; }
    QLineEdit& Nombre(int onglet) { return Nombres_[static_cast<std::size_t>(onglet)]; }
    QTableWidget& Codes() { return Codes_; }
    QLineEdit& CodeSelectionne() { return CodeSelectionne_; }
    QTabWidget& Operations() { return Operations_; }
    QLineEdit& CODE() { return CODE_; }
    QLineEdit& CODE_ACTUEL() { return CODE_ACTUEL_; }
    QLineEdit& NOUVEAU_CODE() { return NOUVEAU_CODE_; }
    QLineEdit& VERIFICATION() { return VERIFICATION_; }
    QPushButton& B_Verifier() { return B_Verifier_; }
    QPushButton& B_Changer() { return B_Changer_; }
    QCheckBox& SaisieMasquee() { return SaisieMasquee_; }

  protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;

  private:
    void Construit();
    void AppliqueTextes();
    void AfficheCodes(const std::vector<LIGNE_CODE>& lignes);
    // "NOUVEAU CODE" once "CODE ACTUEL" is typed, "VERIFICATION" once both, then "Changer".
    void MajChanger();
    void Masque(bool masque);
    // The selected code, when it is CHV1 or CHV2; asks once more before its last try.
    const LIGNE_CODE* CodeChoisi(bool confirmeDernierEssai);
    void ApresOperation(std::int32_t status, const std::vector<LIGNE_CODE>& lignes);

    int CC_;
    bool rempli_ = false;
    std::vector<LIGNE_CODE> codes_;
    QTabWidget Onglets_;
    std::array<QTableWidget, NB_REPERTOIRES> Repertoires_;
    std::array<QLineEdit, NB_REPERTOIRES> Nombres_;
    std::array<QLabel, NB_REPERTOIRES> LNombres_;
    QWidget PageCodes_;
    QTableWidget Codes_;
    QLabel LCodeSelectionne_;
    QLineEdit CodeSelectionne_;
    QTabWidget Operations_;
    QWidget PageVerifier_, PageChanger_, PageDebloquer_, PageInvalider_;
    QLabel LCODE_, LCODE_ACTUEL_, LNOUVEAU_CODE_, LVERIFICATION_;
    QLineEdit CODE_, CODE_ACTUEL_, NOUVEAU_CODE_, VERIFICATION_;
    QPushButton B_Verifier_, B_Changer_;
    QLabel NonImplemente1_, NonImplemente2_;
    QCheckBox SaisieMasquee_;
    QLabel Attention1_, Attention2_;
    QPushButton Quitter_;
};
