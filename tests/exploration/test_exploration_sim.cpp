// SPDX-License-Identifier: GPL-3.0-or-later
// The SIM and Calypso walks and the SIM codes, against a scripted card.
#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "carte_scriptee.h"
#include "exploration/codessim.h"
#include "exploration/explorationsim.h"
#include "model/configuration.h"
#include "support/fixtures.h"
#include "support/hote_enregistreur.h"

namespace {

using Octets = std::vector<OCTET>;

// The host answers the SIM code questions from a list; an empty list means no code.
class HoteCodes : public HoteEnregistreur {
  public:
    bool CodeSIM(int ctx, int n, int restants, std::string& code) override {
        (void)ctx;
        questions.push_back({n, restants});
        if (reponses.empty()) return false;
        code = reponses.front();
        reponses.pop_front();
        return true;
    }
    std::deque<std::string> reponses;
    std::vector<std::pair<int, int>> questions;
};

// A GSM SIM described by tables: file headers and contents, codes, and a few faults.
struct CARTE_SIM {
    struct FICHIER {
        MOT16 parent = 0x3F00;
        Octets entete;
        Octets corps;  // the contents (records one after the other)
    };
    std::map<MOT16, FICHIER> fichiers;
    OCTET caracteristiques = 0x03;  // byte 13 of the MF header; b8: CHV1 disabled
    std::map<int, std::string> codes = {{1, "1234"}, {2, "5678"}};
    std::map<int, int> essais = {{1, 3}, {2, 3}};
    bool limite253 = false;   // READ BINARY over 253 bytes answered 6C FD
    bool touteLecture = false;  // every READ RECORD answers 90 00
    MOT16 courant = 0x3F00;

    Octets EnteteMF() const {
        auto etat = [&](int n) { return static_cast<OCTET>(0x80 | essais.at(n)); };
        return {0x00, 0x00, 0x10, 0x00, 0x3F, 0x00, 0x01, 0, 0, 0, 0, 0, 0x0A,
                caracteristiques, 2, 1, 4, 0, etat(1), 0x8A, etat(2), 0x8A, 0x00};
    }
    REPONSE_CARTE Repond(const Octets& c) {
        if (c.size() < 5 || c[0] != 0xA0) return Refus(0x6E, 0x00);
        if (c[1] == 0xA4) {
            const Octets d = DonneesCommande(c);
            if (d.size() != 2) return Refus(0x67, 0x02);
            const MOT16 f = static_cast<MOT16>(d[0] << 8 | d[1]);
            if (f == 0x3F00) {
                courant = f;
                return {EnteteMF()};
            }
            auto it = fichiers.find(f);
            if (it == fichiers.end()) return Refus(0x94, 0x04);
            courant = f;
            return {it->second.entete};
        }
        auto it = fichiers.find(courant);
        if (c[1] == 0xB0) {
            if (it == fichiers.end()) return Refus(0x94, 0x00);
            const std::size_t off = static_cast<std::size_t>(c[2] << 8 | c[3]);
            const std::size_t le = c[4] == 0 ? 256 : c[4];
            if (limite253 && le > 253) return Refus(0x6C, 0xFD);
            const Octets& b = it->second.corps;
            if (off + le > b.size()) return Refus(0x67, 0x00);
            return {Octets(b.begin() + static_cast<std::ptrdiff_t>(off),
                           b.begin() + static_cast<std::ptrdiff_t>(off + le))};
        }
        if (c[1] == 0xB2) {
            if (touteLecture) return {Octets(c[4], 0x11)};
            if (it == fichiers.end()) return Refus(0x94, 0x00);
            const Octets& h = it->second.entete;
            const std::size_t lg = h[14];
            const std::size_t n = c[2];
            if (n == 0 || n * lg > it->second.corps.size()) return Refus(0x94, 0x02);
            auto d = it->second.corps.begin() + static_cast<std::ptrdiff_t>((n - 1) * lg);
            return {Octets(d, d + static_cast<std::ptrdiff_t>(lg))};
        }
        if (c[1] == 0x20 || c[1] == 0x24) {
            const int n = c[3];
            if (essais[n] == 0) return Refus(0x98, 0x40);
            Octets attendu(8, 0xFF);
            std::copy(codes[n].begin(), codes[n].end(), attendu.begin());
            const Octets d = DonneesCommande(c);
            if (d.size() >= 8 && Octets(d.begin(), d.begin() + 8) == attendu) {
                essais[n] = 3;
                // CHANGE CHV: the new code follows, padded with FF.
                if (c[1] == 0x24 && d.size() == 16) {
                    codes[n].clear();
                    for (std::size_t i = 8; i < 16 && d[i] != 0xFF; ++i)
                        codes[n].push_back(static_cast<char>(d[i]));
                }
                return {};
            }
            return --essais[n] == 0 ? Refus(0x98, 0x40) : Refus(0x98, 0x04);
        }
        return Refus(0x6D, 0x00);
    }
};

CARTE_SIM* g_sim = nullptr;

// The 15-byte header of an EF: size, identifier, READ condition, structure, record length.
Octets EnteteEF(MOT16 fid, std::size_t taille, int lecture, int structure = 0, int lg = 0) {
    return {0x00, 0x00, static_cast<OCTET>(taille >> 8), static_cast<OCTET>(taille),
            static_cast<OCTET>(fid >> 8), static_cast<OCTET>(fid), 0x04, 0x00,
            static_cast<OCTET>(lecture << 4 | 0x04), 0xF0, 0x44, 0x01, 0x02,
            static_cast<OCTET>(structure), static_cast<OCTET>(lg)};
}

Octets Corps(std::size_t n) {
    Octets o(n);
    for (std::size_t i = 0; i < n; ++i) o[i] = static_cast<OCTET>(i * 7 + i / 256);
    return o;
}

class ExplorationSim : public ::testing::Test {
  protected:
    void SetUp() override {
        *ConfigurationModifiable() = CONFIGURATION{};
        ConfigurationModifiable()->SIM_NOMMAGE = 2;  // every identifier of a small range
        ConfigurationModifiable()->SIM_DEBUT = 0x6F00;
        ConfigurationModifiable()->SIM_FIN = 0x6F10;
        OuvrirContexte(1);
        DefinitCarteEssai(1, CarteScriptee);
        ChangerTypeCarte(1, SIM);
        g_commandes.clear();
        g_reponse = [](const Octets& c) { return g_sim->Repond(c); };
        g_sim = &carte_;
    }
    void TearDown() override {
        DefinitCarteEssai(1, nullptr);
        FermerContexte(1);
        g_reponse = nullptr;
        g_sim = nullptr;
        *ConfigurationModifiable() = CONFIGURATION{};
    }
    NoeudCarte& Racine() { return Contexte(1)->PT_ISO()->Explo.CNodeMF; }
    NoeudCarte* Fichier(MOT16 fid) {
        for (NoeudCarte* n = &Racine(); n != nullptr; n = n->NoeudSuivant())
            if (n->Enr != nullptr && n->Enr->LInfo == 2 && n->Enr->TypeEnr != MFstandard &&
                n->Enr->Info[0] == (fid >> 8) && n->Enr->Info[1] == (fid & 0xFF))
                return n;
        return nullptr;
    }
    std::vector<std::pair<std::size_t, int>> LecturesBinaires() {
        std::vector<std::pair<std::size_t, int>> r;
        for (const auto& c : g_commandes)
            if (EstCommande(c, 0xA0, 0xB0)) r.emplace_back(c[2] << 8 | c[3], c[4]);
        return r;
    }
    std::size_t Nombre(OCTET ins) {
        std::size_t n = 0;
        for (const auto& c : g_commandes) n += c.size() > 1 && c[1] == ins;
        return n;
    }
    CARTE_SIM carte_;
    HoteCodes hote_;
};

TEST_F(ExplorationSim, MorceauxDeLectureSansTrou) {
    const Octets contenu = Corps(600);
    carte_.fichiers[0x6F05] = {0x3F00, EnteteEF(0x6F05, 600, 0), contenu};
    struct CAS {
        const char* nom;
        bool limite;
        std::vector<std::pair<std::size_t, int>> lectures;
    };
    const std::vector<CAS> cas = {
        {"la carte donne ce qu'on demande", false, {{0, 255}, {255, 255}, {510, 90}}},
        // 6C FD: EchangeISO asks again for 253; the next offset follows what came.
        {"6C FD", true, {{0, 255}, {0, 253}, {253, 255}, {253, 253}, {506, 94}}},
    };
    for (const CAS& c : cas) {
        SCOPED_TRACE(c.nom);
        carte_.limite253 = c.limite;
        g_commandes.clear();
        ASSERT_EQ(ConstruitArbre(1), 0);
        EXPECT_EQ(LecturesBinaires(), c.lectures);
        NoeudCarte* f = Fichier(0x6F05);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->Enfants.size(), 1u);
        EXPECT_EQ(f->Enfants[0]->Texte, "Rec");
        EXPECT_EQ(f->Enfants[0]->Enr->Enr, contenu);
        EXPECT_EQ(f->Enfants[0]->Enr->TypeEnr, RecordStandard);
        EXPECT_EQ(f->Enfants[0]->Enr->LInfo, 3);
    }
}

TEST_F(ExplorationSim, CodesDemandesEtConditionsDeLecture) {
    carte_.fichiers[0x6F01] = {0x3F00, EnteteEF(0x6F01, 4, 1), {1, 2, 3, 4}};      // CHV1
    carte_.fichiers[0x6F02] = {0x3F00, EnteteEF(0x6F02, 4, 2), {5, 6, 7, 8}};      // CHV2
    carte_.fichiers[0x6F03] = {0x3F00, EnteteEF(0x6F03, 6, 0, 1, 3), {1, 1, 1, 2, 2, 2}};
    carte_.fichiers[0x6F04] = {0x3F00, EnteteEF(0x6F04, 4, 15), {9, 9, 9, 9}};     // never
    // A wrong CHV1 first, then the right one; no code for CHV2.
    hote_.reponses = {"0000", "1234"};
    ASSERT_EQ(ConstruitArbre(1), 0);
    EXPECT_EQ(hote_.questions, (std::vector<std::pair<int, int>>{{1, 3}, {1, 2}, {2, 3}}));
    ASSERT_NE(Fichier(0x6F01), nullptr);
    EXPECT_EQ(Fichier(0x6F01)->Enfants.size(), 1u);
    // Shown but not read: CHV2 not presented, a file never readable.
    ASSERT_NE(Fichier(0x6F02), nullptr);
    EXPECT_TRUE(Fichier(0x6F02)->Enfants.empty());
    ASSERT_NE(Fichier(0x6F04), nullptr);
    EXPECT_TRUE(Fichier(0x6F04)->Enfants.empty());
    // Linear file: "Rec 1", "Rec 2" with the record number and the file in Info.
    NoeudCarte* lin = Fichier(0x6F03);
    ASSERT_NE(lin, nullptr);
    ASSERT_EQ(lin->Enfants.size(), 2u);
    EXPECT_EQ(lin->Enfants[1]->Texte, "Rec 2");
    EXPECT_EQ(Octets(lin->Enfants[1]->Enr->Info, lin->Enfants[1]->Enr->Info + 3),
              (Octets{2, 0x6F, 0x03}));
    EXPECT_EQ(lin->Enfants[1]->Enr->Enr, (Octets{2, 2, 2}));
}

TEST_F(ExplorationSim, Chv1DesactiveNiDemandeNiExige) {
    carte_.caracteristiques = 0x83;
    carte_.fichiers[0x6F01] = {0x3F00, EnteteEF(0x6F01, 4, 1), {1, 2, 3, 4}};
    ASSERT_EQ(ConstruitArbre(1), 0);
    // Only CHV2 is asked for; the CHV1 file is read without any VERIFY.
    EXPECT_EQ(hote_.questions, (std::vector<std::pair<int, int>>{{2, 3}}));
    EXPECT_EQ(Nombre(0x20), 0u);
    ASSERT_NE(Fichier(0x6F01), nullptr);
    ASSERT_EQ(Fichier(0x6F01)->Enfants.size(), 1u);
    int index = 0;
    EXPECT_FALSE(CodeUtilisable(1, 1, index));
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(CodeSatisfait(1, 1));
    EXPECT_FALSE(CodeSatisfait(1, 2));
}

TEST_F(ExplorationSim, RepertoiresNiveauParNiveau) {
    carte_.fichiers[0x6F08] = {0x3F00, EnteteEF(0x6F08, 2, 0), {0xAA, 0xBB}};
    Octets df = carte_.EnteteMF();
    df[4] = 0x6F;
    df[5] = 0x0A;
    df[6] = 0x02;
    carte_.fichiers[0x6F0A] = {0x3F00, df, {}};
    // Under DF 6F0A the card answers the same identifiers: the DF's own children are walked
    // with the path selected again from the MF.
    ASSERT_EQ(ConstruitArbre(1), 0);
    NoeudCarte* rep = Fichier(0x6F0A);
    ASSERT_NE(rep, nullptr);
    EXPECT_EQ(rep->Enr->TypeEnr, DFstandard);
    EXPECT_EQ(rep->Image, IMAGE_REPERTOIRE);
    // The DF is not tried again under itself; 6F08 is found under both directories.
    ASSERT_EQ(rep->Enfants.size(), 1u);
    EXPECT_EQ(rep->Enfants[0]->Enr->Info[1], 0x08);
    std::size_t selections6F0A = 0;
    for (const auto& c : g_commandes)
        selections6F0A += EstCommande(c, 0xA0, 0xA4) && DonneesCommande(c) == Octets{0x6F, 0x0A};
    // Tried once at level 0, then selected as a path element after each file found in it.
    EXPECT_GE(selections6F0A, 2u);
}

TEST_F(ExplorationSim, Mode1SauteDe2FFFA3F01) {
    ConfigurationModifiable()->SIM_NOMMAGE = 1;
    ASSERT_EQ(ConstruitArbre(1), 0);
    std::vector<MOT16> essayes;
    for (const auto& c : g_commandes) {
        const Octets d = DonneesCommande(c);
        if (EstCommande(c, 0xA0, 0xA4) && d.size() == 2)
            essayes.push_back(static_cast<MOT16>(d[0] << 8 | d[1]));
    }
    // Before the walk: the MF and the code files.
    auto debut = std::find(essayes.begin(), essayes.end(), MOT16{0x2F00});
    ASSERT_NE(debut, essayes.end());
    auto pos = std::find(debut, essayes.end(), MOT16{0x2FFF});
    ASSERT_NE(pos, essayes.end());
    EXPECT_EQ(*(pos + 1), 0x3F01);
    // After the walk, the MF is selected again.
    ASSERT_EQ(essayes.back(), 0x3F00);
    auto fin = essayes.end() - 1;
    EXPECT_EQ(std::count(debut, fin, MOT16{0x3F00}), 0);
    EXPECT_EQ(std::count(debut, fin, MOT16{0x3FFF}), 0);
    EXPECT_EQ(std::count(debut, fin, MOT16{0x7FFF}), 0);
    EXPECT_EQ(*(fin - 1), 0x7FFE);
    EXPECT_EQ(fin - debut, 256 * 6 - 3);
}

TEST_F(ExplorationSim, EnregistrementsBornes) {
    // A header announcing thousands of records, a card answering every READ RECORD.
    carte_.fichiers[0x6F06] = {0x3F00, EnteteEF(0x6F06, 0xFFFF, 0, 1, 1), {}};
    carte_.touteLecture = true;
    ASSERT_EQ(ConstruitArbre(1), 0);
    ASSERT_NE(Fichier(0x6F06), nullptr);
    EXPECT_EQ(Fichier(0x6F06)->Enfants.size(), 255u);
}

TEST_F(ExplorationSim, VerifieEtChangeLisentLeCompteurDeLaCarte) {
    ASSERT_TRUE(RemplitCodesSIM(1, &Racine()));
    ASSERT_NE(Racine().Enr, nullptr);
    EXPECT_EQ(Racine().Enr->TypeEnr, MFstandard);
    PCONTEXTE_ISO78164 iso = Contexte(1)->PT_ISO();
    ASSERT_EQ(iso->NBCODES, 2);
    EXPECT_EQ(iso->CODE[0].NOM, "CHV1");
    EXPECT_EQ(iso->CODE[0].COMPTEUR, 3);
    EXPECT_EQ(iso->CODE[0].REHAB, 10);
    EXPECT_TRUE(iso->CODE[0].APPLICABLE);
    bool presente = true;
    int essais = 0;
    struct CAS {
        const char* texte;
        std::int32_t statut;
        bool presente;
        int essais;
    };
    const std::vector<CAS> cas = {
        {"9999", 0, false, 2},
        {"123456789", MSG_CODE_SIM_REFUSE, false, 2},  // refused before anything is sent
        {"1234", 0, true, 3},
        {"#31323334", 0, true, 3},
    };
    for (const CAS& c : cas) {
        const std::size_t avant = g_commandes.size();
        EXPECT_EQ(VerifieCHV(1, 1, &Racine(), c.texte, presente, essais), c.statut) << c.texte;
        EXPECT_EQ(presente, c.presente) << c.texte;
        EXPECT_EQ(essais, c.essais) << c.texte;
        if (c.statut == MSG_CODE_SIM_REFUSE) {
            EXPECT_EQ(g_commandes.size(), avant);
        }
    }
    EXPECT_TRUE(CodePresente(1, 1));
    // The VERIFY sent: class A0, P2 the code's number, 8 bytes padded with FF.
    EXPECT_EQ(g_commandes.back(), (Octets{0xA0, 0x20, 0x00, 0x01, 0x08, '1', '2', '3', '4', 0xFF,
                                          0xFF, 0xFF, 0xFF}));
    // CHANGE CHV: refused with the count read back, then taken.
    EXPECT_EQ(ChangeCHV(1, 2, &Racine(), "0000", "4321", "4321", presente, essais),
              MSG_CHANGEMENT_REFUSE);
    EXPECT_FALSE(presente);
    EXPECT_EQ(essais, 2);
    EXPECT_EQ(ChangeCHV(1, 2, &Racine(), "5678", "4321", "4321", presente, essais),
              MSG_CODE_CHANGE);
    EXPECT_TRUE(presente);
    EXPECT_EQ(essais, 3);
    EXPECT_EQ(carte_.codes[2], "4321");
    EXPECT_EQ(g_commandes.back(),
              (Octets{0xA0, 0x24, 0x00, 0x02, 0x10, '5', '6', '7', '8', 0xFF, 0xFF, 0xFF, 0xFF,
                      '4', '3', '2', '1', 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_TRUE(CodePresente(1, 2));
    // A failed exchange.
    g_reponse = [](const Octets&) { return REPONSE_CARTE{{}, 0, 0, 1200}; };
    EXPECT_EQ(VerifieCHV(1, 2, &Racine(), "5678", presente, essais), MSG_ECHEC_SIM);
    EXPECT_EQ(ChangeCHV(1, 2, &Racine(), "5678", "1111", "2222", presente, essais),
              MSG_CODES_DIFFERENTS);
}

TEST_F(ExplorationSim, ClesProprietairesEtADM4) {
    carte_.fichiers[0x0000] = {0x3F00, EnteteEF(0x0000, 8, 15), {}};
    carte_.fichiers[0x0000].entete[11] = 0x00;  // key file of CHV1 invalidated
    carte_.fichiers[0x1003] = {0x3F00, EnteteEF(0x1003, 8, 15), {}};
    ASSERT_TRUE(RemplitCodesSIM(1, &Racine()));
    PCONTEXTE_ISO78164 iso = Contexte(1)->PT_ISO();
    ASSERT_EQ(iso->NBCODES, 3);
    EXPECT_TRUE(iso->CODE[0].INVALIDE);
    EXPECT_FALSE(iso->CODE[0].APPLICABLE);
    EXPECT_EQ(iso->CODE[2].NOM, "ADM4");
    EXPECT_FALSE(iso->CODE[2].APPLICABLE);
    int index = 0;
    EXPECT_TRUE(CodeUtilisable(1, 2, index));
    EXPECT_EQ(index, 2);
}

// Calypso: a scripted card answering every READ RECORD.
TEST(ExplorationCalypsoEssai, BouclesBorneesEt0003UneFois) {
    *ConfigurationModifiable() = CONFIGURATION{};
    DossierTemporaire d;
    DefinitDossierUtilisateur(d.Chemin() + "/");
    d.Ecrit("CALYPSO.txt", "* essai\n1TIC.ICA;AID;Transport\n#0003;EF;Identification\n");
    OuvrirContexte(1);
    DefinitCarteEssai(1, CarteScriptee);
    ChangerTypeCarte(1, CALYPSO);
    HoteEnregistreur hote;
    g_commandes.clear();
    g_reponse = [](const Octets& c) -> REPONSE_CARTE {
        if (c[1] == 0xA4) {
            const Octets d = DonneesCommande(c);
            if (d == Octets{0x20, 0x00}) return Refus(0x6A, 0x82);
            return {Tlv(0x85, Octets(23, 0x01))};
        }
        if (c[1] == 0xB2) return {Octets(29, 0x00)};
        return Refus(0x6D, 0x00);
    };
    ASSERT_EQ(ConstruitArbre(1), 0);
    NoeudCarte& racine = Contexte(1)->PT_ISO()->Explo.CNodeMF;
    ASSERT_EQ(racine.Enfants.size(), 1u);
    NoeudCarte* app = racine.Enfants[0].get();
    EXPECT_EQ(app->Texte, "1TIC.ICA");
    std::vector<std::string> titres;
    for (const auto& e : app->Enfants) titres.push_back(e->Texte);
    // The FCI element, then #0003 and #0018; the CALYPSO.txt line for 0003 adds nothing.
    EXPECT_EQ(titres.size(), 3u);
    EXPECT_EQ(std::count(titres.begin(), titres.end(), "#0003"), 1);
    std::size_t enreg = 0;
    for (const auto& e : app->Enfants)
        if (e->Texte == "#0003") enreg = e->Enfants.size();
    EXPECT_EQ(enreg, 1u + 255u);  // the T=#85 element, then records 1 to 255
    // No GET RESPONSE: the FCI is the SELECT's answer.
    for (const auto& c : g_commandes) EXPECT_NE(c[1], 0xC0);
    DefinitCarteEssai(1, nullptr);
    FermerContexte(1);
    g_reponse = nullptr;
    DefinitDossierUtilisateur("");
}

}  // namespace
