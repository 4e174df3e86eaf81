// SPDX-License-Identifier: GPL-3.0-or-later
// The window manager: one window per kind and context, the Fenêtre menu, the host's
// notifications reaching the windows from any thread; the actions shared by menus and toolbar.
#include <QMenu>
#include <QToolButton>
#include <map>
#include <thread>

#include "exploration/moteur.h"
#include "fenetre_test.h"
#include "language/commande.h"
#include "language/macro.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "model/contextes.h"
#include "model/statuts.h"

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// A context window as the explorers will be: it counts the forgotten cards it was told of.
class FenetreEssai : public QWidget, public FenetreDeContexte {
  public:
    explicit FenetreEssai(int ctx) : ctx_(ctx) {
        setObjectName("FenetreEssai");
        setWindowTitle(QString("Essai %1").arg(ctx));
    }
    void CarteOubliee() override { ++oublis; }
    int Ctx() const { return ctx_; }
    int oublis = 0;

  private:
    int ctx_;
};

class Fenetres : public FenetreTest {
  protected:
    QMenu& MenuFenetre() { return *f_->findChild<QMenu*>("Fenetre1"); }
    bool DansLeMenu(const QString& texte) {
        for (QAction* a : MenuFenetre().actions()) {
            if (a->text() == texte) return true;
        }
        return false;
    }
    void DeclareEssai(FenetreCarte genre) {
        f_->Fenetres().DeclareGenre(genre, [this](int ctx) {
            ++fabriquees_;
            return std::make_unique<FenetreEssai>(ctx);
        });
    }
    FenetreEssai* Essai(FenetreCarte genre, int ctx) {
        return dynamic_cast<FenetreEssai*>(f_->Fenetres().Trouve(genre, ctx));
    }
    int fabriquees_ = 0;
};

}  // namespace

TEST_F(Fenetres, MapSansFenetreDeCeGenre) {
    // No explorer window offered: MAP walks the card without one, and an ISO 7816-4 card,
    // which has no walk, says so; no window opens.
    f_->Fenetres().DeclareGenre(FenetreCarte::ExplorateurISO, nullptr);
    EXPECT_FALSE(HoteCourant().OffreFenetre(FenetreCarte::ExplorateurISO));
    Tape(Q("MST FICHIER = '" + CarteSimulee() + "'"));
    Tape("MAP");
    EXPECT_TRUE(Zone().endsWith(Q("*-- " + Message(MSG_EXPLORATION_IMPOSSIBLE))));
    EXPECT_EQ(f_->Fenetres().Trouve(FenetreCarte::ExplorateurISO, 1), nullptr);
}

TEST_F(Fenetres, UneFenetreParGenreEtContexte) {
    // The M9 map is offered by the main window: withdrawn here, declared again below.
    f_->Fenetres().DeclareGenre(FenetreCarte::CarteM9, nullptr);
    DeclareEssai(FenetreCarte::ExplorateurISO);
    EXPECT_TRUE(HoteCourant().OffreFenetre(FenetreCarte::ExplorateurISO));
    EXPECT_FALSE(HoteCourant().OffreFenetre(FenetreCarte::CarteM9));
    const std::string carte = CarteSimulee();
    Tape(Q("MST FICHIER = '" + carte + "'"));
    Tape("MAP");
    // Posted: the window comes once the line has let go of the interpreter.
    ASSERT_TRUE(Attend([&] { return Essai(FenetreCarte::ExplorateurISO, 1) != nullptr; }));
    FenetreEssai* un = Essai(FenetreCarte::ExplorateurISO, 1);
    EXPECT_TRUE(Attend([&] { return un->isVisible(); }));
    EXPECT_EQ(un->Ctx(), 1);
    EXPECT_TRUE(DansLeMenu("Essai 1"));

    // Again on the same context: the same window, brought back.
    un->hide();
    EXPECT_FALSE(DansLeMenu("Essai 1"));
    Tape("MAP");
    ASSERT_TRUE(Attend([&] { return un->isVisible(); }));
    EXPECT_EQ(fabriquees_, 1);
    EXPECT_TRUE(DansLeMenu("Essai 1"));

    // Another context has its own, from a macro line (the macro thread).
    travail_.Ecrit("deux.MAC", "CTX = 2\nMST FICHIER = '" + carte + "'\nMAP\n");
    ParamAnalyseur().Execution = MacroExec;
    Tape(Q("MACRO '" + travail_.Fichier("deux.MAC") + "'"));
    ASSERT_TRUE(Attend([&] { return Essai(FenetreCarte::ExplorateurISO, 2) != nullptr; }));
    AttendFinMacro();
    EXPECT_EQ(fabriquees_, 2);
    EXPECT_TRUE(Attend([&] { return DansLeMenu("Essai 2"); }));
    EXPECT_TRUE(DansLeMenu("Essai 1"));

    // The menu entry brings a hidden window back.
    FenetreEssai* deux = Essai(FenetreCarte::ExplorateurISO, 2);
    for (QAction* a : MenuFenetre().actions()) {
        if (a->text() == "Essai 1") a->trigger();
    }
    EXPECT_TRUE(un->isVisible());
    EXPECT_TRUE(deux->isVisible());
}

TEST_F(Fenetres, CarteOublieeAtteintLesFenetresDuContexte) {
    DeclareEssai(FenetreCarte::ExplorateurISO);
    DeclareEssai(FenetreCarte::CarteM9);
    FenetreEssai* iso1 =
        dynamic_cast<FenetreEssai*>(f_->Fenetres().Ouvre(FenetreCarte::ExplorateurISO, 1));
    FenetreEssai* m91 = dynamic_cast<FenetreEssai*>(f_->Fenetres().Ouvre(FenetreCarte::CarteM9, 1));
    FenetreEssai* iso3 =
        dynamic_cast<FenetreEssai*>(f_->Fenetres().Ouvre(FenetreCarte::ExplorateurISO, 3));
    ASSERT_TRUE(iso1 && m91 && iso3);

    // From the UI thread at once; from another thread once the UI thread runs.
    HoteCourant().CarteOubliee(3);
    EXPECT_EQ(iso3->oublis, 1);
    std::thread([] { HoteCourant().CarteOubliee(1); }).join();
    ASSERT_TRUE(Attend([&] { return iso1->oublis == 1 && m91->oublis == 1; }));
    EXPECT_EQ(iso3->oublis, 1);
}

TEST_F(Fenetres, BarreInfosSuitLeFilDesMacros) {
    travail_.Ecrit("ctx.MAC", "CTX = 3\nMST FICHIER = '" + CarteSimulee() + "'\n");
    ParamAnalyseur().Execution = MacroExec;
    Tape(Q("MACRO '" + travail_.Fichier("ctx.MAC") + "'"));
    AttendFinMacro();
    QComboBox* info = Enfant<QComboBox>("InfoContexte");
    QComboBox* carte = Enfant<QComboBox>("Infocarte");
    EXPECT_TRUE(Attend([&] { return info->currentText() == "3" && carte->isEnabled(); }));
    EXPECT_EQ(carte->currentText(), "ISO7816_4");
    EXPECT_TRUE(Entree("Contexte n°&3")->isChecked());
    EXPECT_EQ(Enfant<QLineEdit>("InfoLecteur")->text(), Q(Message(398)));
}

TEST_F(Fenetres, MenusEtBarreOutilPartagentLeursActions) {
    const std::map<const char*, const char*> paires = {
        {"b_mst", "Mise Sous &Tension carte à froid"},
        {"B_mht", "Mise &Hors Tension"},
        {"B_Atr", "Décode ATR"},
        {"b_map", "&Mapping..."},
        {"b_reader", "Choix &Lecteur"},
        {"b_trace", "&Trace I/O"},
        {"b_aide", "&Index Aide"},
    };
    for (const auto& [bouton, entree] : paires) {
        QToolButton* b = Enfant<QToolButton>(bouton);
        QAction* a = Entree(entree);
        ASSERT_TRUE(b && a) << bouton;
        // One state for both: what disables the entry disables the button.
        a->setEnabled(false);
        EXPECT_FALSE(b->isEnabled()) << bouton;
        a->setEnabled(true);
        EXPECT_TRUE(b->isEnabled()) << bouton;
    }
    // The button keeps its own short caption and hint.
    ConfigurationModifiable()->CB_legende = true;
    f_->BarreOutilReDim();
    EXPECT_EQ(Enfant<QToolButton>("b_mst")->text(), "MST");
    EXPECT_EQ(Enfant<QToolButton>("b_mst")->toolTip(), "Mise sous tension");
    EXPECT_EQ(Enfant<QToolButton>("b_trace")->toolTip(), "Trace IO");

    // The button runs what the menu runs: the same line into the history.
    QTest::mouseClick(Enfant<QToolButton>("B_Atr"), Qt::LeftButton);
    EXPECT_EQ(Historique().front(), "ATR");
}
