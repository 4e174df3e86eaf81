// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "language/commande.h"
#include "language/macro.h"
#include "model/catalogue.h"
#include "model/contextes.h"
#include "model/verrou.h"
#include "support/fixtures.h"
#include "support/systeme_test.h"

namespace {

// A long operation walks context 1 (it holds a node of its tree) while the macro thread and
// the walking thread itself try to forget the card.
class Occupation : public SystemeTest {
  protected:
    void SetUp() override {
        SystemeTest::SetUp();
        DemarreFilMacro();
        d_.EcritOctets("iso.SIM", LitOctets(DossierSources() + "data/samples/ISO7816_4.SIM"));
        mst_ = "MST FILE='" + d_.Fichier("iso.SIM") + "'";
    }
    void TearDown() override {
        ArreteFilMacro();
        SystemeTest::TearDown();
    }
    // Runs a one-line macro on the macro thread and waits until it ends or stops on an error.
    std::vector<std::string> SurLeFilMacro(const std::string& ligne) {
        static int n = 0;
        const std::string nom = "m" + std::to_string(++n) + ".MAC";
        d_.Ecrit(nom, ligne + "\n");
        Lignes();
        ParamAnalyseur().Execution = MacroExec;
        ExecuteCommandeSaisie(LigneMacro(d_.Fichier(nom)));
        AttendFinMacro();
        std::vector<std::string> l = Lignes();
        if (ParamAnalyseur().CptPile > 0) {  // stopped on the error: leave it
            ExecuteCommandeSaisie("ABORT");
            AttendFinMacro();
        }
        return l;
    }
    static bool Refus(const std::vector<std::string>& l) {
        const std::string texte = Message(ST_CONTEXTE_OCCUPE);
        return std::any_of(l.begin(), l.end(), [&](const std::string& s) {
            return s.find(texte) != std::string::npos;
        });
    }

    DossierTemporaire d_;
    std::string mst_;
};

TEST_F(Occupation, CarteNonOublieePendantUnParcours) {
    ASSERT_EQ(Execute(mst_), 0);
    PCONTEXTE_CARTE c = Contexte(1);
    ASSERT_NE(c->PT_ISO(), nullptr);
    const std::vector<OCTET> octets = {0x6F, 0x03, 0x84, 0x01, 0x51};
    TAdEnr noeud = nullptr;
    {
        std::lock_guard<std::recursive_mutex> verrou(VerrouInterpreteur());
        noeud = c->PT_ISO()->Arbre.NouvelEnrCopie(static_cast<std::uint32_t>(octets.size()),
                                                  nullptr, octets.data());
    }
    ASSERT_NE(noeud, nullptr);
    const std::size_t oublis = hote_.Oublis().size();
    {
        GardeOccupation parcours;
        ASSERT_TRUE(parcours.Acquise());
        GardeContexte marque(1);

        // A second long operation is refused, not queued.
        GardeOccupation autre;
        EXPECT_FALSE(autre.Acquise());
        EXPECT_EQ(autre.Statut(), ST_OCCUPE);

        // From the macro thread, every command that forgets the card is refused.
        for (const std::string& ligne : {mst_, std::string("MST WARM"), std::string("MHT"),
                                         std::string("CARTE = EMV")}) {
            EXPECT_TRUE(Refus(SurLeFilMacro(ligne))) << ligne;
            // The walk still reads its node.
            EXPECT_EQ(noeud->Enr, octets) << ligne;
        }
        // A line typed while the walk lets events through (same thread, lock held).
        {
            std::lock_guard<std::recursive_mutex> verrou(VerrouInterpreteur());
            EXPECT_EQ(Execute("MHT"), ST_CONTEXTE_OCCUPE);
            EXPECT_FALSE(RazCarte(1));
        }
        EXPECT_EQ(noeud->Enr, octets);
        EXPECT_EQ(c->CARTE, ISO78164);
        EXPECT_EQ(hote_.Oublis().size(), oublis);
        // Another context is not held by this walk.
        EXPECT_FALSE(ContexteOccupe(2));
    }
    EXPECT_FALSE(ContexteOccupe(1));
    EXPECT_FALSE(OperationEnCours());

    // The walk is over: the card can be forgotten, and the windows are told.
    const std::vector<std::string> l = SurLeFilMacro("MHT");
    EXPECT_FALSE(Refus(l));
    EXPECT_EQ(c->CARTE, XXX);
    EXPECT_EQ(c->PT_ISO(), nullptr);
    ASSERT_GT(hote_.Oublis().size(), oublis);
    EXPECT_EQ(hote_.Oublis().back(), 1);
}

}  // namespace
