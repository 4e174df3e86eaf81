// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated card editors opened from the Editeurs menu, driven through their dialogs.
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>
#include <set>

#include "fenetre_test.h"
#include "memorycards/editeurcarte.h"
#include "modaux_test.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "simulation/fichiersimul.h"
#include "support/fixtures.h"
#include "ui/dlgediteur.h"

namespace {

using Octets = std::vector<OCTET>;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

class EditeursFenetre : public FenetreTest {
  protected:
    void TearDown() override {
        FenetreTest::TearDown();
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false);
    }
    void SetUp() override {
        // File dialogs as widgets, which the test can fill.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
        FenetreTest::SetUp();
    }

    QLineEdit* Champ(QDialog& d, const char* nom) {
        auto* e = d.findChild<QLineEdit*>(nom);
        EXPECT_NE(e, nullptr) << nom;
        return e;
    }
    void Remplace(QDialog& d, const char* nom, const QString& texte) {
        QLineEdit* e = Champ(d, nom);
        // Focus moves (and a field is left) only in the active window.
        if (!d.isActiveWindow()) {
            d.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        }
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, texte);
    }
    // The file dialog a menu entry opens.
    void ChoisitFichier(const std::string& chemin) {
        scenario_.Puis<QFileDialog>([chemin](QFileDialog& f) {
            f.selectFile(Q(chemin));
            static_cast<QDialog&>(f).accept();
        });
    }
    void Menu(const char* nom) {
        QAction* a = f_->findChild<QAction*>(nom);
        ASSERT_NE(a, nullptr) << nom;
        EXPECT_TRUE(a->isEnabled());
        a->trigger();
    }
    // The simulated cards of the working folder.
    std::set<std::string> Cartes() const {
        std::set<std::string> s;
        for (const auto& e : std::filesystem::directory_iterator(travail_.Chemin())) {
            if (e.path().extension() == ".SIM") s.insert(e.path().filename().string());
        }
        return s;
    }

    ScenarioModaux scenario_;
};

TEST_F(EditeursFenetre, CreationM4ParLeFormulaire) {
    const std::string chemin = travail_.Fichier("M4neuve.SIM");
    TDLG_EditeurM4 d(QString(), true, f_.get());
    int questions = 0;
    d.Confirme = [&] { return ++questions, true; };
    d.ChoisitFichier = [&] { return Q(chemin); };
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    EXPECT_EQ(d.objectName(), "TDLG_EditeurM4");
    QLineEdit* serie = Champ(d, "ME_NumSerie");
    EXPECT_EQ(serie->text(), "FFFFFFFF");
    Remplace(d, "ME_NumSerie", "12");
    QTest::keyClick(serie, Qt::Key_Tab);
    EXPECT_EQ(serie->text(), "00000012");
    // Lower case becomes upper case; other letters are dropped.
    Remplace(d, "ME_cleFab", "1g2ab3c4");
    EXPECT_EQ(Champ(d, "ME_cleFab")->text(), "12AB3C4");
    Remplace(d, "ME_cleFab", "11223344");
    Remplace(d, "ME_Cle2A", "04d23fff");
    EXPECT_EQ(Champ(d, "ME_Cle2A")->maxLength(), 8);
    EXPECT_FALSE(Champ(d, "ME_Cle2B")->isEnabled());
    d.findChild<QRadioButton*>("ME_TYPE_CARTE_1")->click();  // B4B0
    d.findChild<QPushButton*>("BB_Ok")->click();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    const Octets f = LitOctets(chemin);
    ASSERT_EQ(f.size(), TAILLE_IMAGE_M4);
    EXPECT_EQ(f[0], B4B0);
    EXPECT_EQ(Octets(f.begin() + 262, f.begin() + 266), (Octets{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(Octets(f.begin() + 294, f.begin() + 298), (Octets{0x04, 0xD2, 0x3F, 0xFF}));
    EXPECT_EQ(Octets(f.begin() + 1274, f.begin() + 1278).back() & 0xE0, 0x00);

    // The new card works in the window.
    Tape(Q(Message(517)) + " = '" + Q(chemin) + "'");
    Tape("CMD #BC2000000411223344");
    Tape("CMD #BC40000000");
    EXPECT_EQ(LitOctets(chemin)[1286], 1);  // access granted
}

// A cancelled file choice keeps the form and its fields; No to the question closes it
// without saving; a file that cannot be written is reported and the form stays.
TEST_F(EditeursFenetre, CreationAbandonnee) {
    TDLG_EditeurM9 d(QString(), true, f_.get());
    bool oui = true;
    QString fichier;
    d.Confirme = [&] { return oui; };
    d.ChoisitFichier = [&] { return fichier; };
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    Remplace(d, "ME_Cle1A", "0123456789ABCDEF");
    d.findChild<QPushButton*>("BB_Ok")->click();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(Champ(d, "ME_Cle1A")->text(), "0123456789ABCDEF");

    fichier = Q(travail_.Fichier("absent/M9.SIM"));
    f_->HoteFenetre().DefinitModeBoites(HoteQt::ModeBoites::Journal);
    d.findChild<QPushButton*>("BB_Ok")->click();
    EXPECT_TRUE(d.isVisible());
    const auto j = f_->HoteFenetre().Journal();
    ASSERT_FALSE(j.empty());
    EXPECT_EQ(j.back().second, Q(Message(ST_EDITEUR_ECRITURE)));

    const auto cartes = Cartes();
    oui = false;
    fichier = Q(travail_.Fichier("M9.SIM"));
    d.findChild<QPushButton*>("BB_Ok")->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(Cartes(), cartes);
}

TEST_F(EditeursFenetre, ModificationDUneCartePersonnalisee) {
    f_->HoteFenetre().DefinitModeBoites(HoteQt::ModeBoites::Journal);
    const std::string chemin = CarteSimulee("B4B0.SIM");
    const Octets avant = LitOctets(chemin);
    EDITEUR_CARTE lu = NouvelEditeur(false);
    ASSERT_EQ(LitCarteEditeur(lu, chemin), 0);
    ASSERT_TRUE(lu.ZONES);

    TDLG_EditeurM4 d(Q(chemin), false, f_.get());
    ASSERT_EQ(d.Prepare(), 0);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    EXPECT_FALSE(Champ(d, "ME_NumSerie")->isEnabled());
    EXPECT_EQ(Champ(d, "ME_Cle1A")->text(), Q(lu.Texte(CHAMP_CARTE::CLE_1A)));
    EXPECT_EQ(Champ(d, "ME_JS")->text().size(), lu.Chiffres(CHAMP_CARTE::JEU_SECRET));
    Remplace(d, "ME_Cle1A", "0102030405060708");
    d.findChild<QPushButton*>("BB_Ok")->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);

    // Only the 8 bytes of key 1A changed.
    std::int32_t st = 0;
    const auto places = PlacesChamps(lu, avant, st);
    ASSERT_EQ(st, 0);
    const std::size_t debut = 2 + static_cast<std::size_t>(places[4].OCTET);
    const Octets apres = LitOctets(chemin);
    ASSERT_EQ(apres.size(), avant.size());
    for (std::size_t i = 0; i < avant.size(); ++i) {
        if (i >= debut && i < debut + 8) continue;
        EXPECT_EQ(apres[i], avant[i]) << i;
    }
    EXPECT_EQ(Octets(apres.begin() + debut, apres.begin() + debut + 8),
              (Octets{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}));
}

TEST_F(EditeursFenetre, FichierDUnAutreGenreRefuse) {
    const std::string iso = CarteSimulee("ISO7816_4.SIM");
    const Octets avant = LitOctets(iso);
    TDLG_EditeurM9 d(Q(iso), false, f_.get());
    EXPECT_EQ(d.Prepare(), ST_EDITEUR_ILLISIBLE);
    EXPECT_EQ(LitOctets(iso), avant);
}

TEST_F(EditeursFenetre, EntreesDuMenuActives) {
    for (const char* nom : {"CreerM41", "ModifierM41", "CreerM91", "ModifierM91"}) {
        QAction* a = f_->findChild<QAction*>(nom);
        ASSERT_NE(a, nullptr) << nom;
        EXPECT_TRUE(a->isEnabled()) << nom;
    }
}

// The four Cartes entries end to end: the file asked by the window (or, for a new card, the
// file the form saves to), the form filled, OK, and the file on disk is the card the form
// described. A file choice given up leaves every file as it was.
TEST_F(EditeursFenetre, EntreesDuMenuCartesJusquAuFichier) {
    struct Cas {
        const char* entree;
        bool M9;
        bool creer;
        const char* echantillon;  // the card changed
        bool abandon;             // the file choice is given up
    } const cas[] = {
        {"CreerM41", false, true, nullptr, false},
        {"CreerM41", false, true, nullptr, true},
        {"CreerM91", true, true, nullptr, false},
        {"CreerM91", true, true, nullptr, true},
        {"ModifierM41", false, false, "B4B0.SIM", false},
        {"ModifierM41", false, false, "B4B0.SIM", true},
        {"ModifierM91", true, false, "M9.SIM", false},
        {"ModifierM91", true, false, "M9.SIM", true},
    };
    // The first byte of each word below 0x40: a change keeps it as typed.
    const QString cle1A = "0123456711223344";
    int n = 0;
    for (const Cas& c : cas) {
        SCOPED_TRACE(std::string(c.entree) + (c.abandon ? " abandon" : ""));
        const std::string carte = c.creer ? travail_.Fichier("neuve" + std::to_string(++n) + ".SIM")
                                          : CarteSimulee(c.echantillon);
        const Octets avant = c.creer ? Octets() : LitOctets(carte);
        const auto cartes = Cartes();

        QStringList demandes;
        f_->DemandeFichier = [&](const QString& titre, const QString& dossier,
                                 const QString& filtre) {
            demandes << titre << dossier << filtre;
            return c.abandon ? QString() : Q(carte);
        };
        bool formulaire = false;
        ScenarioModaux scenario;
        scenario.Puis<TDLG_EditeurCarte>([&](TDLG_EditeurCarte& d) {
            formulaire = true;
            EXPECT_EQ(d.objectName(), c.M9 ? "TDLG_EditeurM9" : "TDLG_EditeurM4");
            Remplace(d, "ME_Cle1A", cle1A);
            d.Confirme = [] { return true; };
            d.ChoisitFichier = [&] { return c.abandon ? QString() : Q(carte); };
            d.findChild<QPushButton*>("BB_Ok")->click();
            // A save given up keeps the form: it is then closed.
            if (d.isVisible()) d.findChild<QPushButton*>("BB_Cancel")->click();
        });
        Menu(c.entree);

        if (c.creer) {
            // A new card asks no file to open: the form saves where it is told.
            EXPECT_TRUE(demandes.isEmpty());
            EXPECT_TRUE(formulaire);
        } else {
            ASSERT_EQ(demandes.size(), 3);
            EXPECT_EQ(demandes[0], "Ouvrir un fichier de carte simulée");
            EXPECT_EQ(demandes[1], Q(Configuration().REPERTOIRE));
            EXPECT_TRUE(demandes[2].startsWith("Simul (*.SIM)")) << demandes[2].toStdString();
            // No file: no form.
            EXPECT_EQ(formulaire, !c.abandon);
        }
        EXPECT_EQ(scenario.Fini(), formulaire);

        if (c.abandon) {
            EXPECT_EQ(Cartes(), cartes);
            if (!c.creer) {
                EXPECT_EQ(LitOctets(carte), avant);
            }
            continue;
        }
        // The file is the card the form described.
        EDITEUR_CARTE attendu = NouvelEditeur(c.M9);
        Octets image;
        if (c.creer) {
            attendu.Texte(CHAMP_CARTE::CLE_1A) = cle1A.toStdString();
            image = ImageCreation(attendu);
        } else {
            ASSERT_EQ(ChargeEditeur(attendu, avant), 0);
            attendu.Texte(CHAMP_CARTE::CLE_1A) = cle1A.toStdString();
            image = avant;
            ASSERT_EQ(AppliqueModification(attendu, image), 0);
        }
        EXPECT_EQ(LitOctets(carte), image);
        EDITEUR_CARTE relu = NouvelEditeur(c.M9);
        ASSERT_EQ(LitCarteEditeur(relu, carte), 0);
        EXPECT_EQ(relu.Texte(CHAMP_CARTE::CLE_1A), cle1A.toStdString());
        if (!c.creer) {
            EXPECT_NE(LitOctets(carte), avant);
        }
    }
}

}  // namespace
