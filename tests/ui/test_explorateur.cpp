// SPDX-License-Identifier: GPL-3.0-or-later
// The ISO card explorer driven as a person would: MAP, Go and Stop, a click on a node, the
// display modes, save, search and F3, a card forgotten from the command box or a macro.
#include <QFileDialog>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <functional>

#include "exploration/banque.h"
#include "exploration/moteur.h"
#include "fenetre_test.h"
#include "language/commande.h"
#include "language/macro.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "model/contextes.h"
#include "model/verrou.h"
#include "ui/explorateur.h"
#include "ui/mbmain.h"
#include "ui/rechercher.h"

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

class Explorateur : public FenetreTest {
  protected:
    // MAP on a copy of a sample in context `ctx`; the explorer once shown.
    TDLG_MAPISO7816* Map(const std::string& carte = "EMV.SIM", int ctx = 1) {
        Tape(Q("CTX = " + std::to_string(ctx)));
        Tape(Q("MST FICHIER = '" + CarteSimulee(carte) + "'"));
        Tape("MAP");
        TDLG_MAPISO7816* e = nullptr;
        const bool ouvert = Attend([&] {
            e = dynamic_cast<TDLG_MAPISO7816*>(
                f_->Fenetres().Trouve(FenetreCarte::ExplorateurISO, ctx));
            return e != nullptr && e->isVisible();
        });
        EXPECT_TRUE(ouvert);
        return e;
    }
    static QPushButton& Go(TDLG_MAPISO7816& e) {
        return *e.findChild<QPushButton*>("Button_GO");
    }
    // Every caption of the tree shown, in tree order.
    static void Parcourt(ModeleArbreCarte& m, const QModelIndex& i,
                         const std::function<void(const QModelIndex&)>& f) {
        if (i.isValid()) f(i);
        for (int r = 0; r < m.rowCount(i); ++r) Parcourt(m, m.index(r, 0, i), f);
    }
    static QModelIndex Cherche(TDLG_MAPISO7816& e, const QString& debut, int n = 1) {
        QModelIndex trouve;
        Parcourt(e.Modele(), {}, [&](const QModelIndex& i) {
            if (!trouve.isValid() && i.data().toString().startsWith(debut) && --n == 0) trouve = i;
        });
        return trouve;
    }
    static int Noeuds(TDLG_MAPISO7816& e) {
        int n = 0;
        Parcourt(e.Modele(), {}, [&](const QModelIndex&) { ++n; });
        return n;
    }
    static void Clique(TDLG_MAPISO7816& e, const QModelIndex& i) {
        e.Arbre().scrollTo(i);
        QTest::mouseClick(e.Arbre().viewport(), Qt::LeftButton, {},
                          e.Arbre().visualRect(i).center());
    }
    bool DansLeMenu(const QString& texte) {
        for (QAction* a : f_->findChild<QMenu*>("Fenetre1")->actions()) {
            if (a->text() == texte) return true;
        }
        return false;
    }
    int Boites(std::int32_t message) {
        int n = 0;
        for (const auto& [genre, texte] : f_->HoteFenetre().Journal())
            n += texte == Q(Message(message)) ? 1 : 0;
        return n;
    }
    // Runs `action` on the first visible dialog of type T once it shows.
    template <class T>
    void QuandVisible(std::function<void(T&)> action) {
        auto* minuterie = new QTimer(f_.get());
        minuterie->setInterval(10);
        QObject::connect(minuterie, &QTimer::timeout, [minuterie, action] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* d = qobject_cast<T*>(w);
                if (d != nullptr && d->isVisible()) {
                    minuterie->stop();
                    minuterie->deleteLater();
                    action(*d);
                    return;
                }
            }
        });
        minuterie->start();
    }
    // "Rechercher suivant", the F3 entry (offscreen, a shortcut needs an active window).
    static void F3(TDLG_MAPISO7816& e) {
        QAction* a = e.findChild<QAction*>("Recherchersuivant1");
        EXPECT_EQ(a->shortcut(), QKeySequence(Qt::Key_F3));
        a->trigger();
    }
    void Recherche(TDLG_MAPISO7816& e, const QString& texte, bool tag) {
        QuandVisible<TMAPRechercher>([texte, tag](TMAPRechercher& d) {
            (tag ? d.BoutonTag() : d.BoutonTexte()).setChecked(true);
            d.TexteRech().setText(texte);
            d.findChild<QPushButton*>("Rechercher")->click();
        });
        e.findChild<QAction*>("Rechercher1")->trigger();
    }
};

TEST_F(Explorateur, GoMontreLesApplicationsEtUnClicDecodeLeNoeud) {
    TDLG_MAPISO7816* e = Map();
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(Attend([&] { return Cherche(*e, "3F00 - Master File").isValid(); }));
    EXPECT_FALSE(e->findChild<QPushButton*>("SauveMapping")->isEnabled());

    Go(*e).click();
    EXPECT_FALSE(e->TrtEnCours());
    EXPECT_EQ(Go(*e).text(), "Go");
    EXPECT_EQ(StatutExploration(1), 0);
    EXPECT_TRUE(e->findChild<QPushButton*>("SauveMapping")->isEnabled());
    EXPECT_TRUE(Cherche(*e, "1PAY.SYS.DDF01").isValid());
    EXPECT_TRUE(Cherche(*e, "VISA CREDIT").isValid());
    EXPECT_TRUE(Cherche(*e, "MC EUROCARD").isValid());

    // A record of the log: its decoded lines, then the same node as a dump and as XML.
    const QModelIndex log = Cherche(*e, "EF 11");
    ASSERT_TRUE(log.isValid());
    e->Arbre().expand(log);
    const QModelIndex rec = Cherche(*e, "Rec 1");
    ASSERT_TRUE(rec.isValid());
    Clique(*e, rec);
    EXPECT_EQ(e->Arbre().currentIndex(), rec);
    const QString decode = e->Infofichier().toPlainText();
    EXPECT_TRUE(decode.contains("Record Nr 1")) << decode.toStdString();
    EXPECT_TRUE(decode.contains("09/11/25")) << decode.toStdString();

    e->findChild<QRadioButton*>("RB_dump")->click();
    EXPECT_EQ(Configuration().AFFICHAGE, 1);
    const QString dump = e->Infofichier().toPlainText();
    EXPECT_TRUE(dump.contains("25 11 09 14 30 12")) << dump.toStdString();
    EXPECT_FALSE(dump.contains("09/11/25"));
    e->findChild<QRadioButton*>("RB_Dump_Tag")->click();
    EXPECT_TRUE(e->Infofichier().toPlainText().startsWith("<Record")) <<
        e->Infofichier().toPlainText().toStdString();
    e->findChild<QRadioButton*>("RB_Clair")->click();
    EXPECT_EQ(e->Infofichier().toPlainText(), decode);

    // A second MAP brings the same window forward; its menu entry names the context.
    e->hide();
    Tape("MAP");
    EXPECT_TRUE(Attend([&] { return e->isVisible(); }));
    EXPECT_EQ(f_->Fenetres().Trouve(FenetreCarte::ExplorateurISO, 1), e);
    EXPECT_TRUE(DansLeMenu("Ctx1 Map ISO7816"));
    // The walked tree is still there.
    EXPECT_TRUE(Cherche(*e, "VISA CREDIT").isValid());
}

TEST_F(Explorateur, SauveEnXmlLaCartographieDuMoteur) {
    TDLG_MAPISO7816* e = Map();
    ASSERT_NE(e, nullptr);
    Go(*e).click();
    ASSERT_EQ(StatutExploration(1), 0);

    const std::string chemin = travail_.Fichier("emv.xml");
    QuandVisible<QFileDialog>([chemin](QFileDialog& d) {
        d.selectFile(Q(chemin));
        QMetaObject::invokeMethod(&d, "accept");
    });
    e->findChild<QPushButton*>("SauveMapping")->click();
    const std::string sauve = LitFichier(chemin);
    ASSERT_FALSE(sauve.empty());

    // The engine's own mapping of the same tree, date line aside.
    std::vector<std::string> lignes;
    {
        std::lock_guard<std::recursive_mutex> g(VerrouInterpreteur());
        const CONFIGURATION& conf = Configuration();
        const SOURCES_DECODAGE s = SourcesProgramme(Contexte(1)->F_MSGCarte, conf.E_Metro_Nom);
        lignes = LignesMapping(OptionsContexte(1, 2, s), Contexte(1)->PT_ISO()->Explo.CNodeMF,
                               "DATE");
    }
    std::string attendu;
    for (const std::string& l : lignes) attendu += l + "\r\n";
    auto sansDate = [](std::string s) {
        const std::size_t p = s.find("\r\n", s.find("<!--"));
        return s.erase(p, s.find("\r\n", p + 2) - p);
    };
    EXPECT_EQ(sansDate(sauve), sansDate(attendu));
    EXPECT_NE(sauve.find("<DirectoryFile Name=\"1PAY.SYS.DDF01\""), std::string::npos);
    EXPECT_EQ(sauve.substr(sauve.size() - 9), "</Card>\r\n");
}

TEST_F(Explorateur, RechercheUnTagPuisF3JusquauBout) {
    TDLG_MAPISO7816* e = Map();
    ASSERT_NE(e, nullptr);
    Go(*e).click();
    ASSERT_EQ(StatutExploration(1), 0);
    int pan = 0;
    Parcourt(e->Modele(), {}, [&](const QModelIndex& i) {
        pan += i.data().toString().startsWith("T=#5A ") ? 1 : 0;
    });
    ASSERT_GE(pan, 2);

    Recherche(*e, "#5A", true);
    EXPECT_EQ(e->Arbre().currentIndex(), Cherche(*e, "T=#5A ", 1));
    EXPECT_TRUE(e->Infofichier().toPlainText().contains("T=#5A"));
    for (int n = 2; n <= pan; ++n) {
        F3(*e);
        EXPECT_EQ(e->Arbre().currentIndex(), Cherche(*e, "T=#5A ", n)) << n;
    }
    const QModelIndex dernier = e->Arbre().currentIndex();
    EXPECT_EQ(Boites(MSG_RECHERCHE_FIN), 0);
    F3(*e);
    EXPECT_EQ(Boites(MSG_RECHERCHE_FIN), 1);
    EXPECT_EQ(e->Arbre().currentIndex(), dernier);

    // Bytes anywhere in a record: the record holding the cardholder's name, then with F3 its
    // element. A search starts at the selection: from the root here.
    Clique(*e, e->Modele().index(0, 0));
    Recherche(*e, "'TEST QUIBO'", false);
    EXPECT_EQ(e->Arbre().currentIndex().data().toString(), "Rec 1");
    EXPECT_TRUE(e->Infofichier().toPlainText().contains("CARTE/T"));
    for (int n = 0; n < 5 && !e->Arbre().currentIndex().data().toString().startsWith("T=#5F20");
         ++n)
        F3(*e);
    EXPECT_TRUE(e->Arbre().currentIndex().data().toString().startsWith("T=#5F20"))
        << e->Arbre().currentIndex().data().toString().toStdString();

    // A text that does not read: message 469 and the dialog stays until cancelled.
    QuandVisible<TMAPRechercher>([](TMAPRechercher& d) {
        d.BoutonTag().setChecked(true);
        d.TexteRech().setText("#5A #");
        d.findChild<QPushButton*>("Rechercher")->click();
        EXPECT_TRUE(d.isVisible());
        d.findChild<QPushButton*>("Annuler")->click();
    });
    const QModelIndex avant = e->Arbre().currentIndex();
    e->findChild<QAction*>("Rechercher1")->trigger();
    EXPECT_EQ(Boites(MSG_RECHERCHE_ILLISIBLE), 1);
    EXPECT_EQ(e->Arbre().currentIndex(), avant);
}

TEST_F(Explorateur, StopEtFermetureDuranteLaMarche) {
    TDLG_MAPISO7816* e = Map();
    ASSERT_NE(e, nullptr);
    Go(*e).click();
    const int complet = Noeuds(*e);

    // Stop as soon as the tree has grown a little: the walk ends early, what it found stays.
    bool arrete = false;
    auto c = QObject::connect(&f_->HoteFenetre(), &HoteQt::ArbreModifie, e, [&] {
        if (!arrete && e->TrtEnCours() && Noeuds(*e) > 3) {
            arrete = true;
            EXPECT_EQ(Go(*e).text(), "Stop");
            Go(*e).click();
        }
    });
    Go(*e).click();
    QObject::disconnect(c);
    EXPECT_TRUE(arrete);
    EXPECT_FALSE(e->TrtEnCours());
    EXPECT_EQ(Go(*e).text(), "Go");
    EXPECT_GT(Noeuds(*e), 3);
    EXPECT_LT(Noeuds(*e), complet);

    // Closing during a walk asks it to stop; the window stays.
    bool ferme = false;
    c = QObject::connect(&f_->HoteFenetre(), &HoteQt::ArbreModifie, e, [&] {
        if (!ferme && e->TrtEnCours() && Noeuds(*e) > 3) {
            ferme = true;
            e->close();
            EXPECT_TRUE(e->isVisible());
        }
    });
    Go(*e).click();
    QObject::disconnect(c);
    EXPECT_TRUE(ferme);
    EXPECT_TRUE(e->isVisible());
    EXPECT_LT(Noeuds(*e), complet);
    // Idle, it closes.
    e->close();
    EXPECT_FALSE(e->isVisible());
}

TEST_F(Explorateur, CarteOublieeVideLArbre) {
    TDLG_MAPISO7816* e = Map();
    ASSERT_NE(e, nullptr);
    Go(*e).click();
    ASSERT_TRUE(Cherche(*e, "VISA CREDIT").isValid());
    Clique(*e, Cherche(*e, "VISA CREDIT"));
    EXPECT_FALSE(e->Infofichier().toPlainText().isEmpty());

    // From the command box.
    Tape("MHT");
    EXPECT_TRUE(Attend([&] { return Noeuds(*e) == 0; }));
    EXPECT_TRUE(e->Infofichier().toPlainText().isEmpty());
    EXPECT_FALSE(e->findChild<QPushButton*>("SauveMapping")->isEnabled());

    // From the macro thread, while the window shows a tree again.
    Tape(Q("MST FICHIER = '" + CarteSimulee("EMV.SIM") + "'"));
    Go(*e).click();
    ASSERT_TRUE(Cherche(*e, "VISA CREDIT").isValid());
    travail_.Ecrit("mht.MAC", "MHT\n");
    ParamAnalyseur().Execution = MacroExec;
    Tape(Q("MACRO '" + travail_.Fichier("mht.MAC") + "'"));
    AttendFinMacro();
    EXPECT_TRUE(Attend([&] { return Noeuds(*e) == 0; }));
    // A click on nothing, a search or a save do not reach a freed tree.
    F3(*e);
    QTest::mouseClick(e->Arbre().viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(e->Infofichier().toPlainText().isEmpty());
}

TEST_F(Explorateur, ChaqueContexteASonExplorateur) {
    TDLG_MAPISO7816* un = Map("EMV.SIM", 1);
    TDLG_MAPISO7816* deux = Map("EMV_SANS_CONTACT.SIM", 2);
    ASSERT_TRUE(un && deux);
    EXPECT_NE(un, deux);
    EXPECT_EQ(deux->CC(), 2);
    Go(*deux).click();
    EXPECT_TRUE(Cherche(*deux, "2PAY.SYS.DDF01").isValid());
    EXPECT_FALSE(Cherche(*un, "2PAY.SYS.DDF01").isValid());
    EXPECT_TRUE(DansLeMenu("Ctx1 Map ISO7816"));
    EXPECT_TRUE(DansLeMenu("Ctx2 Map ISO7816"));

    // A card without a walk: message 28, nothing else.
    TDLG_MAPISO7816* iso = Map("ISO7816_4.SIM", 3);
    ASSERT_NE(iso, nullptr);
    Go(*iso).click();
    EXPECT_EQ(Boites(MSG_EXPLORATION_IMPOSSIBLE), 1);
    EXPECT_FALSE(iso->findChild<QPushButton*>("SauveMapping")->isEnabled());
}

TEST_F(Explorateur, VueApplicationBancaire) {
    TDLG_MAPISO7816* e = Map();
    ASSERT_NE(e, nullptr);
    Go(*e).click();
    ASSERT_EQ(StatutExploration(1), 0);
    TMBMain d(e, 1);
    ASSERT_TRUE(d.Valide());
    ASSERT_EQ(d.AppliBanque().count(), 2);
    EXPECT_EQ(d.AppliBanque().itemText(0), "VISA CREDIT");
    EXPECT_TRUE(d.Identite().toPlainText().contains("CARTE/TEST QUIBO"))
        << d.Identite().toPlainText().toStdString();
    EXPECT_GE(d.Transactions().blockCount(), 3);
    EXPECT_TRUE(d.Transactions().toPlainText().contains("09/11/25"));
    d.AppliBanque().setCurrentIndex(1);
    EXPECT_FALSE(d.Identite().toPlainText().isEmpty());

    // The counters send GPO: asked first, and refused here (unattended questions say no).
    d.CompteursClick();
    EXPECT_TRUE(d.ATC().text().isEmpty());
    // A PIN is digits only; nothing is sent otherwise.
    d.PresentePINSaisi("12a4");
    EXPECT_EQ(Boites(MSG_PIN_FORMAT), 1);

    // No bank application in the tree: said, and the view is not shown.
    Map("ISO7816_4.SIM", 2);
    TMBMain vide(e, 2);
    EXPECT_FALSE(vide.Valide());
    EXPECT_EQ(Boites(MSG_PAS_D_APPLICATION), 1);
}

TEST_F(Explorateur, BoutonMapSelonLaCarte) {
    QAction* map = Entree("&Mapping...");
    ASSERT_NE(map, nullptr);
    EXPECT_FALSE(map->isEnabled());
    Tape(Q("MST FICHIER = '" + CarteSimulee("EMV.SIM") + "'"));
    EXPECT_TRUE(Attend([&] { return map->isEnabled(); }));
    map->trigger();
    EXPECT_TRUE(Attend([&] {
        QWidget* w = f_->Fenetres().Trouve(FenetreCarte::ExplorateurISO, 1);
        return w != nullptr && w->isVisible();
    }));
    Tape("MHT");
    EXPECT_TRUE(Attend([&] { return !map->isEnabled(); }));
}

}  // namespace

#include <QInputDialog>

#include "exploration/capture.h"

namespace {

// Capture: only after a walk; a file, then the code VERIFY will accept; never over the card.
TEST_F(Explorateur, CaptureDemandeFichierEtCode) {
    TDLG_MAPISO7816* e = Map();
    ASSERT_NE(e, nullptr);
    QPushButton* capture = e->findChild<QPushButton*>("B_Capture");
    ASSERT_NE(capture, nullptr);
    EXPECT_FALSE(capture->isEnabled());
    Go(*e).click();
    ASSERT_EQ(StatutExploration(1), 0);
    EXPECT_TRUE(Attend([&] { return capture->isEnabled(); }));

    const std::string chemin = travail_.Fichier("capture.SIM");
    QuandVisible<QFileDialog>([chemin](QFileDialog& d) {
        d.selectFile(Q(chemin));
        QMetaObject::invokeMethod(&d, "accept");
    });
    QuandVisible<QInputDialog>([](QInputDialog& d) {
        EXPECT_EQ(d.textEchoMode(), QLineEdit::Password);
        d.setTextValue("1234");
        d.accept();
    });
    capture->click();
    const std::vector<OCTET> octets = LitOctets(chemin);
    ASSERT_GT(octets.size(), 16u);
    EXPECT_EQ(octets[0], EMV);
    EXPECT_EQ(octets[13], ENTETE_CAPTURE_1);
    EXPECT_EQ(octets[14], ENTETE_CAPTURE_2);
    EXPECT_EQ(octets[15], 1);  // a code was given

    // The card being explored is not replaced: the warning box says why.
    std::string carte;
    {
        std::lock_guard<std::recursive_mutex> g(VerrouInterpreteur());
        carte = Contexte(1)->NOMSIMUL;
    }
    const std::vector<OCTET> avant = LitOctets(carte);
    EXPECT_EQ(e->CaptureVers(Q(carte), ""), MSG_CAPTURE_CARTE_CHARGEE);
    EXPECT_EQ(Boites(MSG_CAPTURE_CARTE_CHARGEE), 1);
    EXPECT_EQ(LitOctets(carte), avant);
}

}  // namespace
