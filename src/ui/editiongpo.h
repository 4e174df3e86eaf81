// SPDX-License-Identifier: GPL-3.0-or-later
// The editor of GPO.txt, the terminal data an EMV walk gives the card's PDOL, with its
// assistance tabs: the TTQ and TVR bits, the terminal country and the currency.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "exploration/emv.h"

// A value typed for a row of L bytes: cut or left-padded with "0" to 2 L hexadecimal digits.
// False when it is not hexadecimal.
bool NormaliseValeurGPO(const std::string& TEXTE, int L, std::string& VALEUR);

// The check boxes of a bit tab: one per bit of the row's value, byte 1 bit 8 first.
class OngletBits : public QWidget {
    Q_OBJECT
  public:
    OngletBits(const std::vector<const char*>& libelles, QWidget* parent = nullptr);
    // Hexadecimal value to the boxes, and back (2 digits a byte).
    void Montre(const QString& hexa);
    QString Valeur() const;
    std::vector<QCheckBox*>& Cases() { return cases_; }

  private:
    std::vector<QCheckBox*> cases_;
};

class TEditionGPO : public QDialog {
    Q_OBJECT
  public:
    explicit TEditionGPO(QWidget* parent = nullptr);
    ~TEditionGPO() override;

    void B_okClick();
    // A value cell chosen: the value is asked again.
    void SG_defautSelectCell(int row, int column);
    // Sets the value of a row as the input box would; false (message shown) when refused.
    bool ChangeValeur(int row, const QString& texte);
    // Row of a tag, -1 when GPO.txt has none.
    int Ligne(std::uint32_t tag) const;

    QTabWidget& Onglets() { return onglets_; }
    QTableWidget& SG_defaut() { return SG_defaut_; }
    QTableWidget& SG_Pays() { return SG_Pays_; }
    QTableWidget& SG_Monnaie() { return SG_Monnaie_; }
    OngletBits& ed_9F66() { return *ttq_; }
    OngletBits& ed_95() { return *tvr_; }
    QCheckBox& CB_Contact() { return CB_Contact_; }
    QCheckBox& CB_SansContact() { return CB_SansContact_; }

  private:
    void Montre(int onglet);
    void Cache(int onglet);
    void RemplitListe(QTableWidget& g, const char* fichier, int colonneNom, std::int32_t message,
                      const char* codeDefaut, const char* nomDefaut);

    std::vector<LIGNE_GPO> ListeGPO;
    QTabWidget onglets_;
    QTableWidget SG_defaut_;
    QTableWidget SG_Pays_;
    QTableWidget SG_Monnaie_;
    OngletBits* ttq_;
    OngletBits* tvr_;
    QCheckBox CB_Contact_;
    QCheckBox CB_SansContact_;
    QPushButton B_ok;
    QPushButton B_cancel;
    int ongletCourant_ = 0;
};
