// SPDX-License-Identifier: GPL-3.0-or-later
// The GPO.txt editor with its assistance tabs, and the SIM code question in a window.
#include <QPushButton>

#include "exploration/emv.h"
#include "fenetre_test.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "ui/editiongpo.h"
#include "ui/simcode.h"

namespace {

class EditionGPO : public FenetreTest {
  protected:
    void SetUp() override {
        FenetreTest::SetUp();
        ConfigurationModifiable()->REPERTOIRE = travail_.Chemin();
    }
    int Boites(std::int32_t message) {
        int n = 0;
        for (const auto& [genre, texte] : f_->HoteFenetre().Journal())
            n += texte == QString::fromStdString(Message(message)) ? 1 : 0;
        return n;
    }
    static QString Valeur(TEditionGPO& d, std::uint32_t tag) {
        return d.SG_defaut().item(d.Ligne(tag), 2)->text();
    }
};

TEST(ValeurGPO, CoupeOuCompleteEnHexadecimal) {
    struct CAS {
        const char* texte;
        int longueur;
        bool ok;
        const char* valeur;
    };
    const CAS cas[] = {
        {"B4204000", 4, true, "B4204000"}, {"b4 20 40 00", 4, true, "B4204000"},
        {"978", 2, true, "0978"},          {"123456", 2, true, "1234"},
        {"", 1, true, "00"},               {"0G", 1, false, ""},
        {"#12", 2, false, ""},
    };
    for (const CAS& c : cas) {
        std::string v;
        EXPECT_EQ(NormaliseValeurGPO(c.texte, c.longueur, v), c.ok) << c.texte;
        if (c.ok) {
            EXPECT_EQ(v, c.valeur) << c.texte;
        }
    }
}

TEST_F(EditionGPO, OngletsDeBitsSansFichier) {
    // No GPO.txt: the nine lines an editor starts from.
    TEditionGPO d(f_.get());
    EXPECT_EQ(d.SG_defaut().rowCount(), 9);
    EXPECT_EQ(Valeur(d, 0x9F66), "B4204000");

    // TTQ: B4 = 1011 0100, the boxes from byte 1 bit 8; one box more gives F4.
    d.Onglets().setCurrentIndex(1);
    EXPECT_TRUE(d.ed_9F66().Cases()[0]->isChecked());
    EXPECT_FALSE(d.ed_9F66().Cases()[1]->isChecked());
    EXPECT_TRUE(d.ed_9F66().Cases()[2]->isChecked());
    d.ed_9F66().Cases()[1]->setChecked(true);
    d.ed_9F66().Cases()[31]->setChecked(true);
    d.Onglets().setCurrentIndex(0);
    EXPECT_EQ(Valeur(d, 0x9F66), "F4204001");

    // TVR: 40 boxes, the last byte's bit 1 last.
    d.Onglets().setCurrentIndex(2);
    ASSERT_EQ(d.ed_95().Cases().size(), 40u);
    d.ed_95().Cases()[39]->setChecked(true);
    d.Onglets().setCurrentIndex(0);
    EXPECT_EQ(Valeur(d, 0x95), "0000000001");

    // A value that is not hexadecimal: message 543, the cell as it was.
    EXPECT_FALSE(d.ChangeValeur(d.Ligne(0x9F1A), "2X0"));
    EXPECT_EQ(Boites(543), 1);
    EXPECT_EQ(Valeur(d, 0x9F1A), "0250");

    // Country tab: the row of the current code is selected; another one is written back.
    d.Onglets().setCurrentIndex(3);
    ASSERT_FALSE(d.SG_Pays().selectedItems().isEmpty());
    EXPECT_EQ(d.SG_Pays().item(d.SG_Pays().selectedItems().front()->row(), 0)->text().toInt(), 250);
    for (int r = 0; r < d.SG_Pays().rowCount(); ++r) {
        if (d.SG_Pays().item(r, 0)->text().toInt() == 56) d.SG_Pays().selectRow(r);
    }
    d.findChild<QPushButton*>("B_ok")->click();
    std::vector<LIGNE_GPO> lignes;
    ASSERT_TRUE(LitGPO(CheminGPO(), lignes));
    ASSERT_EQ(lignes.size(), 9u);
    std::map<std::uint32_t, std::string> valeurs;
    for (const LIGNE_GPO& l : lignes) valeurs[l.TAG] = HexOctets(l.VALEUR);
    EXPECT_EQ(valeurs[0x9F66], "F4204001");
    EXPECT_EQ(valeurs[0x95], "0000000001");
    EXPECT_EQ(valeurs[0x9F1A], "0056");
}

TEST_F(EditionGPO, FichierSansLesLignesDesOnglets) {
    travail_.Ecrit("GPO.txt", "9A;3;140501;date\r\n5F2A;2;0978;\r\n");
    TEditionGPO d(f_.get());
    EXPECT_EQ(d.SG_defaut().rowCount(), 2);
    EXPECT_FALSE(d.Onglets().isTabEnabled(1));
    EXPECT_FALSE(d.Onglets().isTabEnabled(2));
    EXPECT_FALSE(d.Onglets().isTabEnabled(3));
    EXPECT_TRUE(d.Onglets().isTabEnabled(4));

    d.Onglets().setCurrentIndex(4);
    ASSERT_FALSE(d.SG_Monnaie().selectedItems().isEmpty());
    EXPECT_EQ(d.SG_Monnaie().item(d.SG_Monnaie().selectedItems().front()->row(), 0)->text(),
              "978");
    for (int r = 0; r < d.SG_Monnaie().rowCount(); ++r) {
        if (d.SG_Monnaie().item(r, 0)->text() == "840") d.SG_Monnaie().selectRow(r);
    }
    d.CB_Contact().setChecked(true);
    // OK on the currency tab itself takes its choice too.
    d.findChild<QPushButton*>("B_ok")->click();
    EXPECT_TRUE(Configuration().GPO_CONTACT);
    std::vector<LIGNE_GPO> lignes;
    ASSERT_TRUE(LitGPO(CheminGPO(), lignes));
    ASSERT_EQ(lignes.size(), 2u);
    EXPECT_EQ(HexOctets(lignes[0].VALEUR), "140501");
    EXPECT_EQ(HexOctets(lignes[1].VALEUR), "0840");
}

TEST_F(EditionGPO, CodeSIMRefuseOuDonne) {
    TSIMcode d(f_.get(), 1, 1, 3);
    EXPECT_EQ(d.Saisie().echoMode(), QLineEdit::Password);
    d.SaisieMasquee().setChecked(false);
    EXPECT_EQ(d.Saisie().echoMode(), QLineEdit::Normal);
    // Nine characters do not fit the code block: refused, nothing given.
    d.Saisie().setText("123456789");
    d.VerifierClick();
    EXPECT_EQ(Boites(925), 1);
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_TRUE(d.Code().empty());
    d.Saisie().setText("#31323334");
    d.VerifierClick();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.Code(), "#31323334");
}

}  // namespace
