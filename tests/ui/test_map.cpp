// SPDX-License-Identifier: GPL-3.0-or-later
// The memory map windows, the holder code dialog and the bank card analysis, driven from the
// command box on copies of the sample memory cards.
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "fenetre_test.h"
#include "memorycards/lecturememoire.h"
#include "model/catalogue.h"
#include "model/statuts.h"
#include "ui/dlgmap.h"
#include "ui/mbanque.h"

namespace {

class Map : public FenetreTest {
  protected:
    // Powers up a copy of a sample in the current context and maps it.
    FenetreMap* Mappe(const std::string& echantillon, FenetreCarte genre, int ctx = 1) {
        Tape(QString("MST FICHIER = '%1'").arg(QString::fromStdString(CarteSimulee(echantillon))));
        Tape("MAP");
        return Attendue(genre, ctx);
    }
    // The map of (genre, ctx) once it has been read.
    FenetreMap* Attendue(FenetreCarte genre, int ctx) {
        FenetreMap* m = nullptr;
        const bool lue = Attend([&] {
            m = dynamic_cast<FenetreMap*>(f_->Fenetres().Trouve(genre, ctx));
            return m != nullptr && m->Lue();
        });
        EXPECT_TRUE(lue);
        return lue ? m : nullptr;
    }
    // Every row of a grid as one line of cells separated by '|'.
    static QStringList Lignes(GrilleTexte* g) {
        QStringList l;
        if (g == nullptr) return l;
        const ModeleGrille& m = g->Modele();
        for (int r = 0; r < m.rowCount(); ++r) {
            QStringList cellules;
            for (int c = 0; c < m.columnCount(); ++c) cellules << m.Texte(r, c);
            l << cellules.join('|');
        }
        return l;
    }
    static QStringList Colonne(GrilleTexte* g, int c) {
        QStringList l;
        for (int r = 0; g != nullptr && r < g->Modele().rowCount(); ++r)
            l << g->Modele().Texte(r, c);
        return l;
    }
    // The Fenêtre menu has an entry with this caption; triggering it brings its window forward.
    QAction* EntreeFenetre(const QString& texte) {
        for (QAction* a : f_->findChild<QMenu*>("Fenetre1")->actions()) {
            if (a->text() == texte) return a;
        }
        return nullptr;
    }
    int NombreDeMaps() {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += qobject_cast<FenetreMap*>(w) != nullptr;
        return n;
    }
};

TEST_F(Map, CarteBancaireOuvreSaCarteParZones) {
    FenetreMap* m = Mappe("B4B0.SIM", FenetreCarte::CarteM4);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(qobject_cast<TDLG_MapB4B0*>(m), nullptr);
    EXPECT_EQ(m->StatutLecture(), 0);
    EXPECT_TRUE(m->isVisible());
    EXPECT_EQ(m->windowTitle(), "Mapping de la carte M4 ou B4-B0'");
    EXPECT_NE(EntreeFenetre("Ctx1 Map M4/B4"), nullptr);
    // Opened on the manufacturer rows; row 9C0 names the B4B0 pointer and the bit legend.
    EXPECT_EQ(m->Tabs().tabText(m->Tabs().currentIndex()), "Fabrication");
    GrilleTexte* fab = m->Grille("SG_Fabrication");
    EXPECT_EQ(Colonne(fab, 0),
              (QStringList{"9C0", "9C8", "9D0", "9D8", "9E0", "9E8", "9F0", "9F8"}));
    ASSERT_NE(fab, nullptr);
    EXPECT_TRUE(fab->Modele().Texte(0, 2).startsWith("ADB "))
        << fab->Modele().Texte(0, 2).toStdString();
    EXPECT_TRUE(fab->Modele().Texte(4, 2).contains("3FE5"));
    // The bit legend heads the bit cells of row 9C0, each name over its own cell (b5 and b4
    // share one, "x x"), and is not repeated beside the grid.
    EXPECT_TRUE(m->findChild<QLabel*>("L_Legende")->isHidden());
    EXPECT_FALSE(fab->horizontalHeader()->isHidden());
    QStringList legende;
    for (int c = 4; c < 13; ++c)
        legende << fab->Modele().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(legende, (QStringList{"E1", "L1", "EC1a", "EA", "", "EFM", "EF1", "EF", "ECab"}));
    EXPECT_EQ(fab->Modele().Texte(0, 6).size(), 3);
    EXPECT_EQ(fab->Modele().Texte(0, 12).size(), 3);
    // Every zone of a personalised card has its tab; the dump covers 512 to 2552.
    for (const char* onglet : {"Secrète", "Accès", "Confidentielle", "Transaction", "Lecture",
                               "Fabrication", "Protec.", "Zones", "Dump"}) {
        EXPECT_NE(m->Onglet(onglet), nullptr) << onglet;
    }
    const QStringList dump = Colonne(m->Grille("SG_DUMP"), 0);
    ASSERT_EQ(dump.size(), (2560 - 512) / 8);
    EXPECT_EQ(dump.front(), "200");
    EXPECT_EQ(dump.back(), "9F8");
    // The counter zone shows nibbles, the other zones bytes with their characters.
    const QStringList za = Lignes(m->Grille("SG_ZA"));
    ASSERT_FALSE(za.isEmpty());
    EXPECT_EQ(za.front().split('|').size(), 3);
    EXPECT_EQ(za.front().split('|')[2].size(), 15);  // "x x x x x x x x"
    EXPECT_EQ(Lignes(m->Grille("SG_ZL")).front().split('|').size(), 4);
    EXPECT_FALSE(Lignes(m->Grille("SG_Zones")).join('\n').contains("????"));
    EXPECT_TRUE(m->findChild<QPushButton*>("b_CB")->isVisible());
}

TEST_F(Map, CarteM4DUsineSansBoutonBancaire) {
    FenetreMap* m = Mappe("M4.SIM", FenetreCarte::CarteM4);
    ASSERT_NE(m, nullptr);
    auto* b = qobject_cast<TDLG_MapB4B0*>(m);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(m->Grille("SG_Fabrication")->Modele().Texte(0, 2).startsWith("AD1 "));
    EXPECT_TRUE(m->findChild<QLabel*>("L_Legende")->isHidden());
    EXPECT_TRUE(m->Grille("SG_Fabrication")->horizontalHeader()->isHidden());
    EXPECT_FALSE(b->b_CB.isVisible());
    EXPECT_EQ(b->OuvreAnalyse(), nullptr);
}

TEST_F(Map, CarteM9OuvreLaCarteM9) {
    FenetreMap* m = Mappe("M9.SIM", FenetreCarte::CarteM9);
    ASSERT_NE(m, nullptr);
    auto* m9 = qobject_cast<TDLG_MapM9*>(m);
    ASSERT_NE(m9, nullptr);
    EXPECT_EQ(m->windowTitle(), "Mapping de la carte M9");
    EXPECT_NE(EntreeFenetre("MAP M9 CTX 1"), nullptr);
    const int E = m->Instantane().FIN;
    // Eleven manufacturer words from E - 88 to E - 8.
    QStringList attendues;
    for (int a = E - 88; a <= E - 8; a += 8)
        attendues << QString("%1").arg(a, 4, 16, QChar('0')).toUpper();
    EXPECT_EQ(Colonne(m->Grille("SG_Fabrication"), 0), attendues);
    EXPECT_EQ(Colonne(m->Grille("SG_DUMP"), 0).size(), (E - 512) / 8);
    EXPECT_NE(m->Onglet("Travail 1"), nullptr);
    EXPECT_EQ(m->Onglet("Transaction"), nullptr);
    EXPECT_TRUE(m9->b_Capture.isEnabled());
    EXPECT_FALSE(m9->b_Vitale.isEnabled());
    EXPECT_FALSE(m->findChild<QLineEdit*>("MapCarte")->text().isEmpty());
}

// A second MAP brings the same window forward; a new card in the context changes nothing
// in what the map shows.
TEST_F(Map, UneFenetreParContexteSurUnInstantane) {
    FenetreMap* m = Mappe("B4B0.SIM", FenetreCarte::CarteM4);
    ASSERT_NE(m, nullptr);
    const QStringList dump = Lignes(m->Grille("SG_DUMP"));
    const QStringList fab = Lignes(m->Grille("SG_Fabrication"));
    int lectures = 0;
    QObject::connect(m, &FenetreMap::Lecture, [&] { ++lectures; });
    // Open: brought forward as it is, not read again.
    Tape("MAP");
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(m->isVisible());
    EXPECT_TRUE(m->Lue());
    // Closed: its entry leaves the menu; opened again, it reads the card again.
    m->close();
    EXPECT_EQ(EntreeFenetre("Ctx1 Map M4/B4"), nullptr);
    Tape("MAP");
    ASSERT_TRUE(Attend([&] { return m->isVisible() && m->Lue() && lectures == 1; }));
    EXPECT_EQ(f_->Fenetres().Trouve(FenetreCarte::CarteM4, 1), m);
    EXPECT_EQ(NombreDeMaps(), 1);
    EXPECT_NE(EntreeFenetre("Ctx1 Map M4/B4"), nullptr);

    Tape(QString("MST FICHIER = '%1'").arg(QString::fromStdString(CarteSimulee("M4.SIM"))));
    Tape("CARTE = XXX");
    ASSERT_TRUE(Attend([&] { return m->findChild<QLabel*>("L_Etat")->text().contains("retir"); }));
    EXPECT_EQ(Lignes(m->Grille("SG_DUMP")), dump);
    EXPECT_EQ(Lignes(m->Grille("SG_Fabrication")), fab);
    EXPECT_EQ(m->Instantane().CARTE, B4B0);
    EXPECT_TRUE(m->findChild<QPushButton*>("b_CB")->isVisible());
}

// The capture is a simulation file that maps back to the same rows, written even after the
// card has left the context.
TEST_F(Map, CaptureRelueALIdentique) {
    for (auto [echantillon, genre] : {std::pair{"B4B0.SIM", FenetreCarte::CarteM4},
                                      std::pair{"M9.SIM", FenetreCarte::CarteM9}}) {
        SCOPED_TRACE(echantillon);
        Tape("CTX = 1");
        FenetreMap* m = Mappe(echantillon, genre, 1);
        ASSERT_NE(m, nullptr);
        Tape("CARTE = XXX");
        const std::string capture = travail_.Fichier(std::string("capture_") + echantillon);
        ASSERT_EQ(m->Capture(QString::fromStdString(capture)), 0);
        // Written beside and renamed: no temporary file is left behind.
        for (const auto& f : std::filesystem::directory_iterator(travail_.Chemin())) {
            EXPECT_EQ(f.path().filename().string().find(".quibo-"), std::string::npos) << f.path();
        }

        Tape("CTX = 2");
        Tape(QString("MST FICHIER = '%1'").arg(QString::fromStdString(capture)));
        Tape("MAP");
        FenetreMap* relue = Attendue(genre, 2);
        ASSERT_NE(relue, nullptr);
        EXPECT_EQ(relue->StatutLecture(), 0);
        for (const char* g : {"SG_DUMP", "SG_Fabrication", "SG_Zones", "SG_Protect", "SG_ZT"}) {
            EXPECT_EQ(Lignes(relue->Grille(g)), Lignes(m->Grille(g))) << g;
        }
        relue->close();
        m->close();
    }
}

TEST_F(Map, CaptureVersUnDossierAbsentSignaleeSansFichier) {
    FenetreMap* m = Mappe("B4B0.SIM", FenetreCarte::CarteM4);
    ASSERT_NE(m, nullptr);
    const std::string chemin = travail_.Fichier("absent/carte.SIM");
    EXPECT_EQ(m->Capture(QString::fromStdString(chemin)), ST_MAP_ECRITURE);
    EXPECT_FALSE(std::filesystem::exists(chemin));
    const auto journal = f_->HoteFenetre().Journal();
    ASSERT_FALSE(journal.empty());
    EXPECT_TRUE(journal.back().second.startsWith(QString::fromStdString(Message(ST_MAP_ECRITURE))));
}

TEST_F(Map, AnalyseBancaireDeLaCarte) {
    FenetreMap* m = Mappe("B4B0.SIM", FenetreCarte::CarteM4);
    ASSERT_NE(m, nullptr);
    auto* b = qobject_cast<TDLG_MapB4B0*>(m);
    ASSERT_NE(b, nullptr);
    QTest::mouseClick(&b->b_CB, Qt::LeftButton);
    TMBanque* a = b->Analyse();
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(Attend([&] { return a->isVisible(); }));
    EXPECT_EQ(a->windowTitle(), "Analyse Carte Bancaire");
    EXPECT_EQ(a->Champ("E_NoCarte")->text(), "4970 1000 1234 5678");
    EXPECT_EQ(a->Champ("E_Nom")->text().trimmed(), "M. DEMO QUIBO");
    EXPECT_EQ(a->Champ("E_NoSerie")->text(), "2024123");
    EXPECT_EQ(a->Champ("E_Validite")->text(), "11/2024 -> 10/2027");
    EXPECT_EQ(a->Champ("E_BinRef")->text(), "497 010");
    EXPECT_EQ(a->Champ("E_Fabricant")->text(), "Gemplus");
    EXPECT_EQ(a->Champ("E_TypeApplication")->text(), "3FE5");
    EXPECT_TRUE(a->Champ("E_Pays")->text().startsWith("250"));
    EXPECT_TRUE(a->Champ("E_Devise")->text().startsWith("978"));
    // Without an authentication value the card is not authenticated, and says so in red.
    EXPECT_FALSE(a->findChild<QLabel*>("L_Auth")->text().isEmpty());

    // Transactions from the last to the first, each month closed by its sub-total.
    ASSERT_NE(a->Onglet("Transactions"), nullptr);
    auto* t = a->findChild<GrilleTexte*>("SG_Transactions");
    ASSERT_NE(t, nullptr);
    QStringList dates, montants;
    for (int r = 0; r < t->Modele().rowCount(); ++r) {
        dates << (t->Modele().Texte(r, 2).isEmpty() ? t->Modele().Texte(r, 0)
                                                    : t->Modele().Texte(r, 2));
        montants << t->Modele().Texte(r, 3).trimmed();
    }
    EXPECT_EQ(dates,
              (QStringList{"09/11/2025", "03/11/2025", "Sous-Total Novembre 2025", "22/10/2025",
                           "14/10/2025", "07/10/2025", "Sous-Total Octobre 2025"}));
    EXPECT_EQ(montants.mid(0, 3), (QStringList{"250.00", "20.00", "270.00"}));
    EXPECT_EQ(a->findChild<QLineEdit*>("E_Total")->text().trimmed(), "550.00");
    // The journals list the sample's anomalies with their addresses.
    ASSERT_NE(a->Onglet("Err / infos"), nullptr);
    EXPECT_EQ(Colonne(a->findChild<GrilleTexte*>("SG_Anomalies"), 1),
              (QStringList{"0380", "0380"}));
    EXPECT_EQ(Colonne(a->findChild<GrilleTexte*>("SG_Infos"), 1),
              (QStringList{"0380", "0200", "020C", "0220"}));
    EXPECT_NE(a->Onglet("RIB"), nullptr);
    EXPECT_EQ(a->Onglet("Zone publiphone"), nullptr);
    a->close();
}

// The holder code dialog hands over only a code the card can be sent.
TEST_F(Map, CodePorteurRefuseCeQuiNEstPasQuatreChiffres) {
    struct Cas {
        const char* saisie;
        bool accepte;
    } cas[] = {{"123", false}, {"12a4", false}, {"12345", false},
               {"", false},    {"1234", true},  {" 0042 ", true}};
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.saisie);
        TPINCode d(f_.get());
        d.show();
        EXPECT_EQ(d.E_PIN.echoMode(), QLineEdit::Password);
        QTest::keyClicks(&d.E_PIN, c.saisie);
        QTest::mouseClick(&d.B_Valider, Qt::LeftButton);
        EXPECT_EQ(d.isVisible(), !c.accepte);
        EXPECT_EQ(d.Code().has_value(), c.accepte);
        EXPECT_EQ(d.L_Erreur.isVisible(), !c.accepte);
        if (c.accepte) {
            EXPECT_EQ(*d.Code(), QString(c.saisie).trimmed().toStdString());
        } else {
            EXPECT_EQ(d.L_Erreur.text().toStdString(), Message(ST_MAP_FORMAT_PIN));
        }
    }
}

// A card read as a real one asks the holder code; a malformed code sends nothing, a
// cancelled one leaves the protected zones unread.
TEST_F(Map, CodeDemandePourUneCarteReelle) {
    struct Cas {
        QStringList saisies;  // typed, then the dialog is cancelled
        bool zonesLues;
    } cas[] = {{{"123", "12a4"}, false}, {{"12a4", "1234"}, true}};
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.saisies.join(',').toStdString());
        Tape(QString("MST FICHIER = '%1'").arg(QString::fromStdString(CarteSimulee("B4B0.SIM"))));
        f_->TraceIO().Montre();
        int dialogues = 0;
        QStringList reste = c.saisies;
        QTimer pilote;
        pilote.setInterval(10);
        QObject::connect(&pilote, &QTimer::timeout, [&] {
            auto* d = qobject_cast<TPINCode*>(QApplication::activeModalWidget());
            if (d == nullptr || !d->isVisible()) return;
            ++dialogues;
            if (reste.isEmpty()) {
                d->B_Annuler.click();
                return;
            }
            d->E_PIN.setText(reste.takeFirst());
            d->B_Valider.click();
            // A refused code leaves the dialog open for the next one.
        });
        pilote.start();
        TDLG_MapB4B0 m(1, SOURCE_MEMOIRE::CARTE, f_.get());
        m.show();
        ASSERT_TRUE(Attend([&] { return m.Lue(); }));
        pilote.stop();
        const QString io = f_->TraceIO().Memo().toPlainText();
        // Orders "BC 20 ..." present the code: never for a malformed one.
        EXPECT_EQ(io.contains(" BC 20 "), c.zonesLues) << io.toStdString();
        const POINTEURS& p = m.Instantane().P;
        EXPECT_EQ(m.Instantane().PLUS_BAS, c.zonesLues ? p.ADM : p.ADL);
        const QStringList zt = Lignes(m.Grille("SG_ZT"));
        ASSERT_FALSE(zt.isEmpty());
        EXPECT_EQ(zt.front().contains("?? ?? ?? ??"), !c.zonesLues);
        // The analysis hides what comes from the transaction zone when the map could not read it.
        TMBanque* a = m.OuvreAnalyse();
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->Champ("E_NoCarte")->text(), "4970 1000 1234 5678");
        for (const char* onglet : {"Transactions", "Plafonds", "Certificats", "RIB"}) {
            EXPECT_EQ(a->Onglet(onglet) != nullptr, c.zonesLues) << onglet;
        }
        a->close();
        f_->TraceIO().Cache();
    }
}

}  // namespace

namespace {

// The windows' own captions come from the translations, the rows from the English catalogue.
TEST_F(Map, EnAnglais) {
    Ferme();
    Ouvre("EN");
    Tape(QString("MST FILE = '%1'").arg(QString::fromStdString(CarteSimulee("B4B0.SIM"))));
    Tape("MAP");
    FenetreMap* m = Attendue(FenetreCarte::CarteM4, 1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->windowTitle(), "Memory map of the M4 or B4-B0' card");
    EXPECT_EQ(m->Tabs().tabText(m->Tabs().currentIndex()), "Manufacturing");
    EXPECT_NE(m->Onglet("Confidential"), nullptr);
    EXPECT_EQ(
        m->Grille("SG_Zones")->Modele().headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
        QString::fromStdString(Message(649)));
    auto* b = qobject_cast<TDLG_MapB4B0*>(m);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->b_CB.text(), "Bank card analysis");
    TMBanque* a = b->OuvreAnalyse();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->windowTitle(), "Bank Card Analysis");
    EXPECT_NE(a->Onglet("Ceilings"), nullptr);
    a->close();
}

}  // namespace
