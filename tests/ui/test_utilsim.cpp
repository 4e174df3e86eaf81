// SPDX-License-Identifier: GPL-3.0-or-later
// A walked SIM as a person meets it: the code question of the walk answered in its window,
// the SIM utilities (phone books, codes verified and changed on the card), "Calcul CAP" of
// the bank view, and the workbench closed while a walk runs.
#include <QCheckBox>
#include <QHeaderView>
#include <QPushButton>
#include <atomic>
#include <functional>
#include <thread>

#include "exploration/codessim.h"
#include "exploration/moteur.h"
#include "exploration/utilsim.h"
#include "fenetre_test.h"
#include "modaux_test.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "model/contextes.h"
#include "model/statuts.h"
#include "model/verrou.h"
#include "simulation/fichiersimul.h"
#include "simulation/systemefichiers.h"
#include "ui/explorateur.h"
#include "ui/mbmain.h"
#include "ui/simcode.h"
#include "ui/utilsim.h"

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

class UtilSim : public FenetreTest {
  protected:
    // MAP on a copy of a sample in context 1; the explorer once shown.
    TDLG_MAPISO7816* Map(const std::string& carte = "SIM.SIM") {
        carte_ = CarteSimulee(carte);
        Tape(Q("MST FICHIER = '" + carte_ + "'"));
        Tape("MAP");
        TDLG_MAPISO7816* e = nullptr;
        const bool ouvert = Attend([&] {
            e = dynamic_cast<TDLG_MAPISO7816*>(
                f_->Fenetres().Trouve(FenetreCarte::ExplorateurISO, 1));
            return e != nullptr && e->isVisible();
        });
        EXPECT_TRUE(ouvert);
        return e;
    }
    static QPushButton& Bouton(QWidget& w, const char* nom) {
        return *w.findChild<QPushButton*>(nom);
    }
    // Go, the SIM code windows of the walk answered by these steps, one per window.
    void Go(TDLG_MAPISO7816& e, std::vector<std::function<void(TSIMcode&)>> etapes = {}) {
        ScenarioModaux scenario;
        for (auto& etape : etapes) scenario.Puis<TSIMcode>(std::move(etape));
        // Questions wait for a person while the walk runs.
        f_->HoteFenetre().DefinitModeBoites(HoteQt::ModeBoites::Modales);
        Bouton(e, "Button_GO").click();
        f_->HoteFenetre().DefinitModeBoites(HoteQt::ModeBoites::Journal);
        EXPECT_TRUE(scenario.Fini());
        EXPECT_FALSE(e.TrtEnCours());
    }
    static std::function<void(TSIMcode&)> Saisit(const QString& code, const QString& attendu) {
        return [code, attendu](TSIMcode& d) {
            EXPECT_EQ(d.findChild<QLabel*>("Restants")->text(), attendu);
            QTest::keyClicks(&d.Saisie(), code);
            Bouton(d, "Verifier").click();
        };
    }
    static std::function<void(TSIMcode&)> Quitte(const QString& attendu) {
        return [attendu](TSIMcode& d) {
            EXPECT_EQ(d.findChild<QLabel*>("Restants")->text(), attendu);
            Bouton(d, "Quitter").click();
        };
    }

    static void Parcourt(ModeleArbreCarte& m, const QModelIndex& i,
                         const std::function<void(const QModelIndex&)>& f) {
        if (i.isValid()) f(i);
        for (int r = 0; r < m.rowCount(i); ++r) Parcourt(m, m.index(r, 0, i), f);
    }
    static QModelIndex Cherche(TDLG_MAPISO7816& e, const QString& debut) {
        QModelIndex trouve;
        Parcourt(e.Modele(), {}, [&](const QModelIndex& i) {
            if (!trouve.isValid() && i.data().toString().startsWith(debut)) trouve = i;
        });
        return trouve;
    }
    static int Noeuds(TDLG_MAPISO7816& e) {
        int n = 0;
        Parcourt(e.Modele(), {}, [&](const QModelIndex&) { ++n; });
        return n;
    }
    // Records shown under the file node whose caption starts with `fichier` (-1: no node).
    static int Enregistrements(TDLG_MAPISO7816& e, const QString& fichier) {
        const QModelIndex i = Cherche(e, fichier);
        return i.isValid() ? e.Modele().rowCount(i) : -1;
    }
    int Boites(std::int32_t message, GenreBoite genre) {
        int n = 0;
        for (const auto& [g, texte] : f_->HoteFenetre().Journal())
            n += g == genre && texte == Q(Message(message)) ? 1 : 0;
        return n;
    }
    static TCODE7816 Code(int n) {
        std::lock_guard<std::recursive_mutex> g(VerrouInterpreteur());
        const CONTEXTE_ISO78164& iso = *Contexte(1)->PT_ISO();
        for (std::int32_t i = 0; i < iso.NBCODES; ++i)
            if (iso.CODE[static_cast<std::size_t>(i)].NOM == "CHV" + std::to_string(n))
                return iso.CODE[static_cast<std::size_t>(i)];
        return {};
    }
    // The file system of the card file.
    SYSTEME_FICHIERS SystemeFichiers() {
        std::vector<OCTET> image;
        SYSTEME_FICHIERS sf;
        std::size_t taille = 0;
        EXPECT_TRUE(LireFichierOctets(carte_, image));
        EXPECT_GT(image.size(), 16u);
        if (image.size() > 16) {
            EXPECT_TRUE(DecodeSystemeFichiers(image.data() + 16, image.size() - 16, sf, taille));
        }
        return sf;
    }
    static std::vector<QString> Colonne(QTableWidget& g, int c) {
        std::vector<QString> v;
        for (int r = 0; r < g.rowCount(); ++r) v.push_back(g.item(r, c)->text());
        return v;
    }
    static QStringList Ligne(QTableWidget& g, int r) {
        QStringList l;
        for (int c = 0; c < g.columnCount(); ++c) l << g.item(r, c)->text();
        return l;
    }
    static int Rang(QTableWidget& g, const QString& nom) {
        for (int r = 0; r < g.rowCount(); ++r)
            if (g.item(r, 0)->text() == nom) return r;
        return -1;
    }
    // Every byte exchanged with the card goes to the trace zone from now on.
    static void TraceDansLaZone() { ConfigurationModifiable()->CB_Trace = true; }
    std::string carte_;
};

TEST_F(UtilSim, CodeDemandeDansLaMarche) {
    TDLG_MAPISO7816* e = Map();
    ASSERT_NE(e, nullptr);
    // Nobody to ask: the walk goes on, the files under CHV1 are shown but not read.
    Bouton(*e, "Button_GO").click();
    ASSERT_EQ(StatutExploration(1), 0);
    EXPECT_EQ(Enregistrements(*e, "6F07"), 0);
    EXPECT_EQ(Enregistrements(*e, "6F3A"), 0);
    EXPECT_EQ(Enregistrements(*e, "6F49"), 2);  // readable by anyone

    // A wrong CHV1 costs a try, which the next window shows; then the right one; CHV2 is
    // left unpresented.
    Go(*e, {Saisit("9999", "Contexte 1 - CHV1 - Restants : 3"),
            Saisit("1234", "Contexte 1 - CHV1 - Restants : 2"),
            Quitte("Contexte 1 - CHV2 - Restants : 3")});
    EXPECT_EQ(StatutExploration(1), 0);
    EXPECT_EQ(Enregistrements(*e, "6F07"), 1);
    EXPECT_EQ(Enregistrements(*e, "6F3A"), 3);
    EXPECT_TRUE(Code(1).PRESENTE);
    EXPECT_EQ(Code(1).COMPTEUR, 3);
    EXPECT_FALSE(Code(2).PRESENTE);
}

TEST_F(UtilSim, UtilitairesSurLaSIMExploree) {
    TDLG_MAPISO7816* e = Map();
    ASSERT_NE(e, nullptr);
    Go(*e, {Saisit("1234", "Contexte 1 - CHV1 - Restants : 3"),
            Quitte("Contexte 1 - CHV2 - Restants : 3")});
    ASSERT_EQ(StatutExploration(1), 0);
    const SYSTEME_FICHIERS avant = SystemeFichiers();

    bool vu = false;
    ScenarioModaux scenario;
    scenario.Puis<TUtilSIM>([&](TUtilSIM& d) {
        vu = true;
        EXPECT_EQ(d.windowTitle(), "Utilitaires SIM");
        const QStringList onglets = {"N° abrégés", "N° fixes",   "N° internat.", "N° Services",
                                     "N° barrés",  "N° appelés", "Gestion codes"};
        ASSERT_EQ(d.Onglets().count(), onglets.size());
        for (int i = 0; i < onglets.size(); ++i) EXPECT_EQ(d.Onglets().tabText(i), onglets[i]);

        // The phone books, tab by tab: only records with a name or a number.
        QTableWidget& adn = d.Repertoire(0);
        EXPECT_EQ(adn.horizontalHeaderItem(0)->text(), Q(Message(MSG_TITRE_NOM)));
        EXPECT_EQ(adn.horizontalHeaderItem(2)->text(), Q(Message(MSG_TITRE_TON_NPI)));
        EXPECT_EQ(adn.columnWidth(0), 150);
        struct CAS {
            int onglet;
            std::vector<QString> noms, numeros;
        };
        const std::vector<CAS> cas = {
            {0, {"Messagerie", "Assistance"}, {"888", "0102030405"}},
            {1, {"Urgences"}, {"112"}},
            {2, {"Mon numero"}, {"33612345678"}},
            {3, {"Service client", "Repondeur"}, {"0800123456", "123"}},
            {4, {}, {}},
            // Last numbers dialled carry no name: listed for their number.
            {5, {"", ""}, {"0144556677", "0612345678"}},
        };
        for (const CAS& c : cas) {
            SCOPED_TRACE(c.onglet);
            EXPECT_EQ(Colonne(d.Repertoire(c.onglet), 0), c.noms);
            EXPECT_EQ(Colonne(d.Repertoire(c.onglet), 1), c.numeros);
            EXPECT_EQ(d.Nombre(c.onglet).text(), QString::number(c.noms.size()));
        }
        EXPECT_EQ(Ligne(d.Repertoire(2), 0)[2], "1/1");

        // The codes: CHV1 presented in the walk, CHV2 not; the first row is selected.
        ASSERT_TRUE(d.Onglets().isTabEnabled(6));
        d.Onglets().setCurrentIndex(6);
        QTableWidget& codes = d.Codes();
        EXPECT_EQ(codes.horizontalHeaderItem(3)->text(), Q(Message(MSG_TITRE_PRESENTE)));
        const int chv1 = Rang(codes, "CHV1"), chv2 = Rang(codes, "CHV2");
        ASSERT_EQ(chv1, 0);
        ASSERT_GE(chv2, 0);
        const QString oui = Q(Message(MSG_CODE_PRESENTE)), non = Q(Message(MSG_CODE_NON_PRESENTE));
        EXPECT_EQ(Ligne(codes, chv1), QStringList({"CHV1", "3", "10", oui}));
        EXPECT_EQ(Ligne(codes, chv2), QStringList({"CHV2", "3", "10", non}));
        EXPECT_EQ(d.CodeSelectionne().text(), "CHV1");
        EXPECT_TRUE(d.Operations().isVisible());
        int avertissements = 0;
        for (QLabel* l : d.findChildren<QLabel*>())
            avertissements += l->isVisible() && l->text().startsWith("Attention, les opérations");
        EXPECT_EQ(avertissements, 1);

        // CHV2 verified from its row.
        codes.setCurrentCell(chv2, 1);
        EXPECT_EQ(d.CodeSelectionne().text(), "CHV2");
        EXPECT_EQ(d.CODE().echoMode(), QLineEdit::Password);
        QTest::keyClicks(&d.CODE(), "5678");
        d.B_Verifier().click();
        EXPECT_EQ(Ligne(codes, chv2), QStringList({"CHV2", "3", "10", oui}));
        EXPECT_TRUE(d.CODE().text().isEmpty());

        // CHV1 changed: the fields open one after the other; a wrong current code costs a
        // try, the right one changes it.
        codes.setCurrentCell(chv1, 0);
        d.Operations().setCurrentIndex(1);
        EXPECT_FALSE(d.NOUVEAU_CODE().isEnabled());
        QTest::keyClicks(&d.CODE_ACTUEL(), "0000");
        EXPECT_TRUE(d.NOUVEAU_CODE().isEnabled());
        EXPECT_FALSE(d.VERIFICATION().isEnabled());
        QTest::keyClicks(&d.NOUVEAU_CODE(), "4321");
        EXPECT_TRUE(d.VERIFICATION().isEnabled());
        EXPECT_FALSE(d.B_Changer().isEnabled());
        QTest::keyClicks(&d.VERIFICATION(), "4312");
        EXPECT_TRUE(d.B_Changer().isEnabled());
        d.B_Changer().click();
        EXPECT_EQ(Boites(MSG_CODES_DIFFERENTS, GenreBoite::Avertissement), 1);
        EXPECT_EQ(Ligne(codes, chv1), QStringList({"CHV1", "3", "10", oui}));
        d.VERIFICATION().clear();
        QTest::keyClicks(&d.VERIFICATION(), "4321");
        d.B_Changer().click();
        EXPECT_EQ(Boites(MSG_CHANGEMENT_REFUSE, GenreBoite::Avertissement), 1);
        EXPECT_EQ(Ligne(codes, chv1), QStringList({"CHV1", "2", "10", non}));
        EXPECT_TRUE(d.CODE_ACTUEL().text().isEmpty());
        QTest::keyClicks(&d.CODE_ACTUEL(), "1234");
        QTest::keyClicks(&d.NOUVEAU_CODE(), "4321");
        QTest::keyClicks(&d.VERIFICATION(), "4321");
        d.B_Changer().click();
        EXPECT_EQ(Boites(MSG_CODE_CHANGE, GenreBoite::Information), 1);
        EXPECT_EQ(Ligne(codes, chv1), QStringList({"CHV1", "3", "10", oui}));

        d.SaisieMasquee().setChecked(false);
        EXPECT_EQ(d.VERIFICATION().echoMode(), QLineEdit::Normal);
        Bouton(d, "Quitter").click();
    });
    Bouton(*e, "VueAppli").click();
    EXPECT_TRUE(vu);
    EXPECT_TRUE(scenario.Fini());

    // The card file holds what the card wrote: CHV1's new value and the codes' states;
    // every file of the card as it was.
    SYSTEME_FICHIERS apres = SystemeFichiers();
    ASSERT_EQ(apres.CODES.size(), avant.CODES.size());
    for (std::size_t i = 0; i < apres.CODES.size(); ++i) {
        CODE_SF& a = apres.CODES[i];
        const CODE_SF& b = avant.CODES[i];
        SCOPED_TRACE(static_cast<int>(b.REF));
        const std::vector<OCTET> attendu =
            b.REF == 1 ? std::vector<OCTET>{'4', '3', '2', '1'} : b.VALEUR;
        EXPECT_EQ(a.VALEUR, attendu);
        EXPECT_EQ(a.ESSAIS_RESTANTS, b.ESSAIS_MAX);
        a.VALEUR = b.VALEUR;
        a.VERIFIE = b.VERIFIE;
    }
    apres.DF_COURANT = avant.DF_COURANT;
    apres.EF_COURANT = avant.EF_COURANT;
    apres.EN_ATTENTE = avant.EN_ATTENTE;
    std::vector<OCTET> ea, eb;
    EncodeSystemeFichiers(apres, ea);
    EncodeSystemeFichiers(avant, eb);
    EXPECT_EQ(ea, eb);
}

TEST_F(UtilSim, DernierEssaiDemandeConfirmation) {
    TDLG_MAPISO7816* e = Map();
    ASSERT_NE(e, nullptr);
    Go(*e,
       {Saisit("0000", "Contexte 1 - CHV1 - Restants : 3"),
        Saisit("0000", "Contexte 1 - CHV1 - Restants : 2"),
        Quitte("Contexte 1 - CHV1 - Restants : 1"), Quitte("Contexte 1 - CHV2 - Restants : 3")});
    TraceDansLaZone();
    TUtilSIM d(e, 1);
    d.show();
    // The codes were read again from the card, and the zone shows it.
    EXPECT_TRUE(Zone().contains("CTX1 -> A0 A4")) << Zone().toStdString();
    const int chv1 = Rang(d.Codes(), "CHV1");
    ASSERT_GE(chv1, 0);
    EXPECT_EQ(Ligne(d.Codes(), chv1)[1], "1");
    d.Codes().setCurrentCell(chv1, 0);
    // Unattended, the question is answered No: nothing reaches the card, the try is kept.
    const QString avant = Zone();
    QTest::keyClicks(&d.CODE(), "0000");
    d.B_Verifier().click();
    EXPECT_EQ(Ligne(d.Codes(), chv1)[1], "1");
    EXPECT_EQ(Code(1).COMPTEUR, 1);
    EXPECT_EQ(Zone(), avant);
}

TEST_F(UtilSim, VueApplicationSelonLaCarte) {
    // An IAS card: no application view.
    TDLG_MAPISO7816* e = Map("IAS_ECC.SIM");
    ASSERT_NE(e, nullptr);
    Bouton(*e, "Button_GO").click();
    ASSERT_EQ(StatutExploration(1), 0);
    ASSERT_TRUE(Bouton(*e, "VueAppli").isEnabled());
    Bouton(*e, "VueAppli").click();
    EXPECT_EQ(Boites(MSG_EXPLORATION_IMPOSSIBLE, GenreBoite::Avertissement), 1);

    // The card forgotten while the utilities show it (MHT from a macro would do so): they
    // close.
    e = Map();
    ASSERT_NE(e, nullptr);
    Bouton(*e, "Button_GO").click();
    ASSERT_EQ(StatutExploration(1), 0);
    bool ferme = false;
    ScenarioModaux scenario;
    scenario.Puis<TUtilSIM>([&](TUtilSIM& d) {
        {
            std::lock_guard<std::recursive_mutex> g(VerrouInterpreteur());
            EXPECT_TRUE(RazCarte(1));
        }
        ferme = Attend([&d] { return !d.isVisible(); }, 5000);
        if (!ferme) d.reject();
    });
    Bouton(*e, "VueAppli").click();
    EXPECT_TRUE(scenario.Fini());
    EXPECT_TRUE(ferme);
    EXPECT_EQ(Noeuds(*e), 0);
}

TEST_F(UtilSim, CoeurTenuParUneMacro) {
    TDLG_MAPISO7816* e = Map();
    ASSERT_NE(e, nullptr);
    Bouton(*e, "Button_GO").click();
    ASSERT_EQ(StatutExploration(1), 0);
    TraceDansLaZone();
    // Another thread holds the core, as a macro line does: the window does not wait for it.
    std::atomic<bool> tenu{false}, fini{false};
    std::thread macro([&] {
        std::lock_guard<std::recursive_mutex> g(VerrouInterpreteur());
        tenu = true;
        while (!fini) std::this_thread::yield();
    });
    ASSERT_TRUE(Attend([&] { return tenu.load(); }));
    const QString avant = Zone();
    {
        TUtilSIM d(e, 1);
        d.show();
        EXPECT_EQ(Boites(ST_OCCUPE, GenreBoite::Avertissement), 1);
        EXPECT_FALSE(d.Onglets().isTabEnabled(TUtilSIM::NB_REPERTOIRES));
        EXPECT_EQ(d.Repertoire(3).rowCount(), 0);
        d.close();
    }
    fini = true;
    macro.join();
    EXPECT_EQ(Zone(), avant);
    // Once free, the same window reads the tree and the card.
    TUtilSIM d(e, 1);
    d.show();
    EXPECT_EQ(d.Repertoire(3).rowCount(), 2);
    EXPECT_TRUE(d.Onglets().isTabEnabled(TUtilSIM::NB_REPERTOIRES));
}

TEST_F(UtilSim, CalculCAPNeCalculeRien) {
    TDLG_MAPISO7816* e = Map("EMV.SIM");
    ASSERT_NE(e, nullptr);
    TraceDansLaZone();
    Bouton(*e, "Button_GO").click();
    ASSERT_EQ(StatutExploration(1), 0);
    EXPECT_TRUE(Zone().contains("CTX1 -> 00 A4")) << Zone().toStdString();
    TMBMain d(e, 1);
    ASSERT_TRUE(d.Valide());
    const QString avant = Zone();
    Bouton(d, "CapReq").click();
    EXPECT_EQ(Boites(MSG_EXPLORATION_IMPOSSIBLE, GenreBoite::Avertissement), 1);
    // Not a byte to the card.
    EXPECT_EQ(Zone(), avant);
}

TEST_F(UtilSim, FermetureDuPlanDeTravailPendantUneMarche) {
    TDLG_MAPISO7816* e = Map("EMV.SIM");
    ASSERT_NE(e, nullptr);
    Bouton(*e, "Button_GO").click();
    const int complet = Noeuds(*e);

    // The close is asked as the tree grows: refused at once, the walk stops, then the
    // workbench closes by itself.
    bool demande = false;
    auto c = QObject::connect(&f_->HoteFenetre(), &HoteQt::ArbreModifie, e, [&] {
        if (!demande && e->TrtEnCours() && Noeuds(*e) > 3) {
            demande = true;
            f_->close();
            EXPECT_TRUE(f_->isVisible());
        }
    });
    Bouton(*e, "Button_GO").click();
    QObject::disconnect(c);
    ASSERT_TRUE(demande);
    EXPECT_LT(Noeuds(*e), complet);
    EXPECT_TRUE(Attend([&] { return !f_->isVisible(); }));
    EXPECT_FALSE(e->isVisible());
    EXPECT_FALSE(OperationEnCours());
}

}  // namespace
