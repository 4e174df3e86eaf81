// SPDX-License-Identifier: GPL-3.0-or-later
// The USIM walk against a scripted UICC: the fall-back from class A0, FCPs, EF.DIR, ADF.USIM,
// PIN tries read back with VERIFY, the phone book.
#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "carte_scriptee.h"
#include "exploration/codessim.h"
#include "exploration/explorationsim.h"
#include "exploration/usim.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "support/fixtures.h"
#include "support/hote_enregistreur.h"

namespace {

using Octets = std::vector<OCTET>;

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

const Octets AID_USIM = {0xA0, 0x00, 0x00, 0x00, 0x87, 0x10, 0x02, 0xFF, 0x33, 0xFF, 0x01};
constexpr MOT16 MF = 0x3F00, ADF = 0x7FFF;

Octets Fcp(OCTET descripteur, MOT16 fid, std::size_t taille, int lg = 0, int nombre = 0,
           Octets extra = {}) {
    Octets d = {descripteur, 0x21};
    if (lg > 0) d.insert(d.end(), {0x00, static_cast<OCTET>(lg), static_cast<OCTET>(nombre)});
    Octets v = Concat({Tlv(0x82, d), Tlv(0x83, {static_cast<OCTET>(fid >> 8), static_cast<OCTET>(fid)}),
                       Tlv(0x80, {static_cast<OCTET>(taille >> 8), static_cast<OCTET>(taille)}),
                       extra});
    return Tlv(0x62, v);
}

Octets Adn(const std::string& nom, OCTET chiffres) {
    Octets r(nom.begin(), nom.end());
    r.resize(16, 0xFF);
    r.insert(r.end(), {0x02, 0x81, chiffres, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                       0xFF, 0xFF});
    return r;
}

// A UICC described by tables; it refuses class A0 as the cards of today do.
struct CARTE_UICC {
    struct FICHIER {
        MOT16 df = MF;
        bool repertoire = false;
        Octets fcp;
        Octets corps;
        int lg = 0;          // record length (record files)
        bool pin1 = false;   // read under PIN1
    };
    std::map<std::pair<MOT16, MOT16>, FICHIER> fichiers;
    Octets reponseA0 = {0x6E, 0x00};
    // VERIFY without data, by key reference: the status word, until a code is presented.
    std::map<OCTET, MOT16> etats = {{0x01, 0x63C2}, {0x81, 0x9000}, {0x0A, 0x63CA}};
    std::map<OCTET, std::string> codes = {{0x01, "1234"}};
    bool pin1 = false;
    MOT16 df = MF;
    const FICHIER* ef = nullptr;
    Octets fcpADF = Fcp(0x78, ADF, 0, 0, 0, Tlv(0xC6, Concat({Tlv(0x90, {0x80}), Tlv(0x83, {0x01}),
                                                               Tlv(0x83, {0x81}), Tlv(0x83, {0x0A})})));

    static REPONSE_CARTE Donnees(const Octets& d, const Octets& c) {
        (void)c;
        return {d};
    }
    REPONSE_CARTE Repond(const Octets& c) {
        if (c.size() < 4) return Refus(0x67, 0x00);
        if (c[0] == 0xA0) return Refus(reponseA0[0], reponseA0[1]);
        if (c[0] != 0x00) return Refus(0x6E, 0x00);
        const OCTET ins = c[1], p1 = c[2], p2 = c[3];
        if (ins == 0xA4) {
            const Octets d = DonneesCommande(c);
            const bool fcp = p2 == 0x04;
            if (p1 == 0x04) {
                if (d.size() < 7 || !std::equal(d.begin(), d.end(), AID_USIM.begin()))
                    return Refus(0x6A, 0x82);
                df = ADF;
                ef = nullptr;
                return fcp ? REPONSE_CARTE{fcpADF} : REPONSE_CARTE{};
            }
            if (d.size() != 2) return Refus(0x67, 0x00);
            const MOT16 f = static_cast<MOT16>(d[0] << 8 | d[1]);
            if (f == MF) {
                df = MF;
                ef = nullptr;
                return fcp ? REPONSE_CARTE{Fcp(0x78, MF, 0)} : REPONSE_CARTE{};
            }
            auto it = fichiers.find({df, f});
            if (it == fichiers.end()) return Refus(0x6A, 0x82);
            if (it->second.repertoire) {
                df = f;
                ef = nullptr;
            } else {
                ef = &it->second;
            }
            return fcp ? REPONSE_CARTE{it->second.fcp} : REPONSE_CARTE{};
        }
        if (ins == 0x20) {
            const Octets d = DonneesCommande(c);
            if (!etats.count(p2)) return Refus(0x6A, 0x88);
            MOT16& etat = etats[p2];
            if (d.empty() || c.size() == 4) return Refus(static_cast<OCTET>(etat >> 8), static_cast<OCTET>(etat));
            if (etat == 0x6983) return Refus(0x69, 0x83);
            Octets attendu(8, 0xFF);
            std::copy(codes[p2].begin(), codes[p2].end(), attendu.begin());
            if (d == attendu) {
                etat = 0x9000;
                if (p2 == 0x01) pin1 = true;
                return {};
            }
            etat = (etat & 0x0F) <= 1 ? 0x6983 : static_cast<MOT16>(etat - 1);
            return Refus(static_cast<OCTET>(etat >> 8), static_cast<OCTET>(etat));
        }
        if (ins == 0xB0 || ins == 0xB2) {
            if (ef == nullptr) return Refus(0x69, 0x86);
            if (ef->pin1 && !pin1) return Refus(0x69, 0x82);
            const std::size_t le = c.size() > 4 ? (c[4] == 0 ? 256 : c[4]) : 256;
            if (ins == 0xB0) {
                const std::size_t off = static_cast<std::size_t>(p1 << 8 | p2);
                if (off >= ef->corps.size()) return Refus(0x6B, 0x00);
                const std::size_t n = std::min(le, ef->corps.size() - off);
                return {Octets(ef->corps.begin() + static_cast<std::ptrdiff_t>(off),
                               ef->corps.begin() + static_cast<std::ptrdiff_t>(off + n))};
            }
            const std::size_t n = p1;
            if (p2 != 0x04 || n == 0 || n * static_cast<std::size_t>(ef->lg) > ef->corps.size())
                return Refus(0x6A, 0x83);
            auto d = ef->corps.begin() + static_cast<std::ptrdiff_t>((n - 1) * ef->lg);
            return {Octets(d, d + ef->lg)};
        }
        return Refus(0x6D, 0x00);
    }

    void Transparent(MOT16 dans, MOT16 fid, const Octets& corps, bool protege = false) {
        fichiers[{dans, fid}] = {dans, false, Fcp(0x41, fid, corps.size()), corps, 0, protege};
    }
    void Enregistrements(MOT16 dans, MOT16 fid, const std::vector<Octets>& enr, int lg,
                         bool protege = false) {
        Octets corps;
        for (Octets e : enr) {
            e.resize(static_cast<std::size_t>(lg), 0xFF);
            corps.insert(corps.end(), e.begin(), e.end());
        }
        fichiers[{dans, fid}] = {dans, false,
                                 Fcp(0x42, fid, corps.size(), lg, static_cast<int>(enr.size())),
                                 corps, lg, protege};
    }
    void Repertoire(MOT16 dans, MOT16 fid) {
        fichiers[{dans, fid}] = {dans, true, Fcp(0x78, fid, 0), {}, 0, false};
    }
};

CARTE_UICC* g_uicc = nullptr;

class ExplorationUsim : public ::testing::Test {
  protected:
    void SetUp() override {
        *ConfigurationModifiable() = CONFIGURATION{};
        OuvrirContexte(1);
        DefinitCarteEssai(1, CarteScriptee);
        ChangerTypeCarte(1, SIM);
        g_commandes.clear();
        g_reponse = [](const Octets& c) { return g_uicc->Repond(c); };
        g_uicc = &carte_;
        // The card of most cases: ICCID, EF.DIR naming the USIM, IMSI under PIN1, SPN free,
        // DF.TELECOM with EF.ADN.
        carte_.Transparent(MF, 0x2FE2, {0x98, 0x33, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0x43});
        carte_.Enregistrements(MF, 0x2F00,
                               {Tlv(0x61, Concat({Tlv(0x4F, AID_USIM), TlvTexte(0x50, "USIM essai")}))},
                               32);
        carte_.Transparent(ADF, 0x6F07, {0x08, 0x29, 0x80, 0x01, 0x21, 0x43, 0x65, 0x87, 0x09}, true);
        carte_.Transparent(ADF, 0x6F46, {0x01, 'Q', 'U', 'I', 'B', 'O', 0xFF});
        carte_.Repertoire(MF, 0x7F10);
        carte_.Enregistrements(0x7F10, 0x6F3A, {Adn("Messagerie", 0x88)}, 30, true);
    }
    void TearDown() override {
        DefinitCarteEssai(1, nullptr);
        FermerContexte(1);
        g_reponse = nullptr;
        g_uicc = nullptr;
        *ConfigurationModifiable() = CONFIGURATION{};
    }
    NoeudCarte& Racine() { return Contexte(1)->PT_ISO()->Explo.CNodeMF; }
    static NoeudCarte* Enfant(NoeudCarte* n, const std::string& texte) {
        if (n == nullptr) return nullptr;
        for (auto& e : n->Enfants)
            if (e->Texte.find(texte) == 0) return e.get();
        return nullptr;
    }
    NoeudCarte* Adf() {
        for (auto& e : Racine().Enfants)
            if (e->Enr != nullptr && e->Enr->TypeEnr == DFstandard && e->Enr->LInfo > 2) return e.get();
        return nullptr;
    }
    std::size_t Nombre(OCTET cla) {
        std::size_t n = 0;
        for (const auto& c : g_commandes) n += !c.empty() && c[0] == cla;
        return n;
    }
    bool Information(std::int32_t m) {
        const auto l = LignesInformation(1);
        return std::find(l.begin(), l.end(), Message(m)) != l.end();
    }
    CARTE_UICC carte_;
    HoteCodes hote_;
};

TEST_F(ExplorationUsim, ClasseA0RefuseeLeParcoursPasseParLUSIM) {
    // Each refusal of the GSM SELECT sends the walk down the USIM path.
    for (const Octets& refus : std::vector<Octets>{{0x6E, 0x00}, {0x6D, 0x00}, {0x94, 0x04}, {0x6A, 0x82}}) {
        SCOPED_TRACE(::testing::PrintToString(refus));
        carte_.reponseA0 = refus;
        carte_.etats[0x01] = 0x63C2;
        carte_.pin1 = false;
        hote_.reponses = {"1234"};
        hote_.questions.clear();
        g_commandes.clear();
        ASSERT_EQ(ConstruitArbre(1), 0);
        // One GSM command, then class 00 only.
        EXPECT_EQ(Nombre(0xA0), 1u);
        EXPECT_TRUE(Information(MSG_REPLI_USIM));
        ASSERT_NE(Racine().Enr, nullptr);
        EXPECT_TRUE(EstFCP(OctetsDe(Racine().Enr)));
        EXPECT_EQ(Racine().Enr->TypeEnr, MFstandard);
        ASSERT_NE(Enfant(&Racine(), "2FE2"), nullptr);
        ASSERT_NE(Enfant(&Racine(), "2F00"), nullptr);
        EXPECT_EQ(Enfant(&Racine(), "2F00")->Enfants.size(), 1u);
        // The ADF, named by its label, identified by its AID.
        NoeudCarte* adf = Adf();
        ASSERT_NE(adf, nullptr);
        EXPECT_EQ(adf->Texte, "USIM essai");
        EXPECT_EQ(Octets(adf->Enr->Info, adf->Enr->Info + adf->Enr->LInfo), AID_USIM);
        // PIN1 asked with the tries the card gave (63 C2), once; the IMSI read afterwards.
        EXPECT_EQ(hote_.questions, (std::vector<std::pair<int, int>>{{1, 2}}));
        NoeudCarte* imsi = Enfant(adf, "6F07");
        ASSERT_NE(imsi, nullptr);
        ASSERT_EQ(imsi->Enfants.size(), 1u);
        const TstructEnr& rec = *imsi->Enfants[0]->Enr;
        EXPECT_EQ(Octets(rec.Info, rec.Info + rec.LInfo), (Octets{1, 0x6F, 0x07, 0x7F, 0xFF}));
        EXPECT_EQ(rec.Enr, (Octets{0x08, 0x29, 0x80, 0x01, 0x21, 0x43, 0x65, 0x87, 0x09}));
        ASSERT_NE(Enfant(adf, "6F46"), nullptr);
        EXPECT_EQ(Enfant(adf, "6F46")->Enfants.size(), 1u);
        // Files the card has not: no node.
        EXPECT_EQ(Enfant(adf, "6F38"), nullptr);
        // The phone book under DF.TELECOM, records as on a GSM SIM.
        NoeudCarte* adn = Enfant(Enfant(&Racine(), "7F10"), "6F3A");
        ASSERT_NE(adn, nullptr);
        ASSERT_EQ(adn->Enfants.size(), 1u);
        EXPECT_EQ(adn->Enfants[0]->Enr->LInfo, 3);
        // The class of the context is given back.
        EXPECT_EQ(Contexte(1)->CLA, 0xA0);
    }
}

TEST_F(ExplorationUsim, EssaisRelusParVerifySansDonnees) {
    struct CAS {
        MOT16 etat;          // VERIFY PIN1 without data
        int compteur;        // the code list's count
        bool demande;        // the host asked
        bool lu;             // the IMSI read
    };
    const std::vector<CAS> cas = {
        {0x63C2, 2, true, true},
        {0x63C3, 3, true, true},
        {0x9000, 3, false, true},   // verified already, or disabled
        {0x6983, 0, false, false},  // blocked
    };
    for (const CAS& c : cas) {
        SCOPED_TRACE(c.etat);
        carte_.etats[0x01] = c.etat;
        carte_.pin1 = c.etat == 0x9000;
        hote_.reponses = {"1234"};
        hote_.questions.clear();
        ASSERT_EQ(ConstruitArbre(1), 0);
        int index = 0;
        CodeUtilisable(1, 1, index);
        ASSERT_GT(index, 0);
        const TCODE7816& e = Contexte(1)->PT_ISO()->CODE[static_cast<std::size_t>(index - 1)];
        EXPECT_EQ(e.NOM, "CHV1");
        if (c.demande) {
            ASSERT_EQ(hote_.questions.size(), 1u);
            EXPECT_EQ(hote_.questions[0], std::make_pair(1, c.compteur));
        } else {
            EXPECT_TRUE(hote_.questions.empty());
            EXPECT_EQ(e.COMPTEUR, c.compteur);
        }
        NoeudCarte* imsi = Enfant(Adf(), "6F07");
        ASSERT_NE(imsi, nullptr);
        EXPECT_EQ(imsi->Enfants.size(), c.lu ? 1u : 0u);
    }
    // PIN2 (90 00: disabled) is never asked; ADM1's count is kept, not asked either.
    int index = 0;
    EXPECT_FALSE(CodeUtilisable(1, 2, index) && !CodePresente(1, 2));
    const auto& codes = Contexte(1)->PT_ISO()->CODE;
    const auto adm = std::find_if(codes.begin(), codes.end(), [](const TCODE7816& t) { return t.NOM == "ADM1"; });
    ASSERT_NE(adm, codes.end());
    EXPECT_EQ(adm->COMPTEUR, 10);
    EXPECT_FALSE(adm->APPLICABLE);
}

TEST_F(ExplorationUsim, MauvaisCodePuisAbandon) {
    hote_.reponses = {"0000"};
    ASSERT_EQ(ConstruitArbre(1), 0);
    // 63 C1 after the wrong code: asked again with one try left, the person gives up.
    EXPECT_EQ(hote_.questions, (std::vector<std::pair<int, int>>{{1, 2}, {1, 1}}));
    NoeudCarte* adf = Adf();
    ASSERT_NE(adf, nullptr);
    EXPECT_TRUE(Enfant(adf, "6F07")->Enfants.empty());  // 69 82: shown, not read
    EXPECT_EQ(Enfant(adf, "6F46")->Enfants.size(), 1u);
    // A text that is no code is refused before anything is sent.
    hote_.reponses = {"123456789"};
    hote_.questions.clear();
    carte_.etats[0x01] = 0x63C3;
    g_commandes.clear();
    ASSERT_EQ(ConstruitArbre(1), 0);
    std::size_t verify = 0;
    for (const auto& c : g_commandes) verify += c.size() > 5 && c[1] == 0x20;
    EXPECT_EQ(verify, 0u);
    EXPECT_TRUE(Information(MSG_CODE_SIM_REFUSE));
}

TEST_F(ExplorationUsim, SansEFDIRLUSIMParLeDebutDeSonAID) {
    carte_.fichiers.erase({MF, 0x2F00});
    hote_.reponses = {"1234"};
    ASSERT_EQ(ConstruitArbre(1), 0);
    NoeudCarte* adf = Adf();
    ASSERT_NE(adf, nullptr);
    EXPECT_EQ(adf->Texte, "ADF USIM");
    bool partiel = false;
    for (const auto& c : g_commandes)
        partiel = partiel || (c.size() >= 12 && c[1] == 0xA4 && c[2] == 0x04 && c[4] == 7);
    EXPECT_TRUE(partiel);
    EXPECT_NE(Enfant(adf, "6F07"), nullptr);
}

TEST_F(ExplorationUsim, AucuneUSIM) {
    carte_.fcpADF.clear();  // SELECT by AID answers 90 00 with nothing: no FCP
    ASSERT_EQ(ConstruitArbre(1), 0);
    EXPECT_EQ(Adf(), nullptr);
    EXPECT_TRUE(Information(MSG_USIM_ABSENTE));
    // The MF's files and the phone book are there all the same.
    EXPECT_NE(Enfant(&Racine(), "2FE2"), nullptr);
    EXPECT_NE(Enfant(&Racine(), "7F10"), nullptr);
}

TEST_F(ExplorationUsim, RepertoireParEFPBR) {
    carte_.Repertoire(0x7F10, 0x5F3A);
    // EF.PBR names an ADN file (C0) and a file the card has not (C4).
    carte_.Enregistrements(0x5F3A, 0x4F30,
                           {Tlv(0xA8, Concat({Tlv(0xC0, {0x4F, 0x3A, 0x01}), Tlv(0xC4, {0x4F, 0x11, 0x02})}))},
                           20);
    carte_.Enregistrements(0x5F3A, 0x4F3A, {Adn("Bureau", 0x21), Adn("Maison", 0x43)}, 30, true);
    hote_.reponses = {"1234"};
    ASSERT_EQ(ConstruitArbre(1), 0);
    NoeudCarte* pb = Enfant(Enfant(&Racine(), "7F10"), "5F3A");
    ASSERT_NE(pb, nullptr);
    ASSERT_NE(Enfant(pb, "4F30 - EF PBR"), nullptr);
    NoeudCarte* adn = Enfant(pb, "4F3A - EF ADN");
    ASSERT_NE(adn, nullptr);
    ASSERT_EQ(adn->Enfants.size(), 2u);
    const TstructEnr& r = *adn->Enfants[1]->Enr;
    EXPECT_EQ(Octets(r.Info, r.Info + r.LInfo), (Octets{2, 0x4F, 0x3A, 0x5F, 0x3A}));
    EXPECT_EQ(Enfant(pb, "4F11"), nullptr);
}

TEST_F(ExplorationUsim, FcpIllisibleOuEnregistrementsBornes) {
    // An EF answering something that is no FCP is left out; a record count of the FCP past
    // what the card holds stops at the first refused record.
    carte_.fichiers[{ADF, 0x6FAD}] = {ADF, false, {0x62, 0x05, 0x82, 0x02}, {0, 0, 0, 2}, 0, false};
    carte_.Enregistrements(ADF, 0x6F40, {Adn("Moi", 0x12)}, 30);
    carte_.fichiers[{ADF, 0x6F40}].fcp = Fcp(0x42, 0x6F40, 30, 30, 200);
    hote_.reponses = {"1234"};
    ASSERT_EQ(ConstruitArbre(1), 0);
    EXPECT_EQ(Enfant(Adf(), "6FAD"), nullptr);
    ASSERT_NE(Enfant(Adf(), "6F40"), nullptr);
    EXPECT_EQ(Enfant(Adf(), "6F40")->Enfants.size(), 1u);
}

TEST_F(ExplorationUsim, UneCarteQuiNeRepondNiEnA0NiEn00GardeLeCheminGSM) {
    g_reponse = [](const Octets&) { return Refus(0x6E, 0x00); };
    ASSERT_EQ(ConstruitArbre(1), 0);
    EXPECT_FALSE(Information(MSG_REPLI_USIM));
    EXPECT_TRUE(Information(MSG_ECHEC_SIM));
    EXPECT_EQ(Adf(), nullptr);
}

// A reader failing at any point of the walk ends it with its status, nothing sent afterwards,
// the class of the context given back.
TEST_F(ExplorationUsim, EchecDuLecteurEnCoursDeParcours) {
    static std::size_t n = 0, limite = 0;
    for (std::size_t l : {2u, 5u, 8u, 12u, 20u}) {
        SCOPED_TRACE(l);
        n = 0;
        limite = l;
        carte_.etats[0x01] = 0x63C3;
        carte_.pin1 = false;
        hote_.reponses = {"1234"};
        g_commandes.clear();
        g_reponse = [](const Octets& c) {
            if (++n > limite) return REPONSE_CARTE{{}, 0x6F, 0x00, 1200};
            return g_uicc->Repond(c);
        };
        EXPECT_EQ(ConstruitArbre(1), 1200);
        EXPECT_EQ(g_commandes.size(), limite + 1);
        EXPECT_EQ(EtatExplorateur(1), EtatExploration::Repos);
        EXPECT_EQ(Contexte(1)->CLA, 0xA0);
    }
}

// A GSM SIM that is a UICC too: class A0 answers as a GSM SIM whose EF.DIR lists the USIM.
TEST_F(ExplorationUsim, SIMGSMQuiCiteUneUSIMDansEFDIR) {
    ConfigurationModifiable()->SIM_NOMMAGE = 2;  // the GSM walk tries 2F00 only
    ConfigurationModifiable()->SIM_DEBUT = 0x2F00;
    ConfigurationModifiable()->SIM_FIN = 0x2F01;
    const Octets dir = Tlv(0x61, Concat({Tlv(0x4F, AID_USIM), TlvTexte(0x50, "USIM double")}));
    static MOT16 courant = MF;
    courant = MF;
    static Octets enregistrement;
    enregistrement = dir;
    enregistrement.resize(32, 0xFF);
    g_reponse = [](const Octets& c) -> REPONSE_CARTE {
        if (c[0] != 0xA0) return g_uicc->Repond(c);
        if (c[1] == 0xA4) {
            const Octets d = DonneesCommande(c);
            const MOT16 f = static_cast<MOT16>(d[0] << 8 | d[1]);
            if (f == MF) {
                courant = MF;
                // CHV1 disabled, CHV2 not initialised: nothing to ask on the GSM side.
                return {{0x00, 0x00, 0x10, 0x00, 0x3F, 0x00, 0x01, 0, 0, 0, 0, 0, 0x0A, 0x83, 1, 1,
                         4, 0, 0x83, 0x8A, 0x03, 0x0A, 0x00}};
            }
            if (f != 0x2F00) return Refus(0x94, 0x04);
            courant = f;
            return {{0x00, 0x00, 0x00, 0x20, 0x2F, 0x00, 0x04, 0x00, 0x04, 0xF0, 0x44, 0x01, 0x02,
                     0x01, 0x20}};
        }
        if (c[1] == 0xB2 && courant == 0x2F00 && c[2] == 1) return {enregistrement};
        return Refus(0x94, 0x02);
    };
    hote_.reponses = {"1234"};
    ASSERT_EQ(ConstruitArbre(1), 0);
    // The GSM tree first: the MF header, EF.DIR read with class A0.
    ASSERT_NE(Racine().Enr, nullptr);
    EXPECT_FALSE(EstFCP(OctetsDe(Racine().Enr)));
    ASSERT_NE(Enfant(&Racine(), "2F00"), nullptr);
    EXPECT_EQ(Enfant(&Racine(), "2F00")->Enfants.size(), 1u);
    // Then ADF.USIM, its PIN asked once, its files read; no second EF.DIR nor phone book.
    EXPECT_TRUE(Information(MSG_USIM_EN_PLUS));
    NoeudCarte* adf = Adf();
    ASSERT_NE(adf, nullptr);
    EXPECT_EQ(adf->Texte, "USIM double");
    EXPECT_EQ(hote_.questions, (std::vector<std::pair<int, int>>{{1, 2}}));
    ASSERT_NE(Enfant(adf, "6F07"), nullptr);
    EXPECT_EQ(Enfant(adf, "6F07")->Enfants.size(), 1u);
    EXPECT_EQ(Racine().Enfants.size(), 2u);
    EXPECT_EQ(Contexte(1)->CLA, 0xA0);
}

}  // namespace
