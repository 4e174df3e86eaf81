// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "cardaccess/echange.h"
#include "model/configuration.h"
#include "cardaccess/lecteur.h"
#include "model/contextes.h"
#include "support/fixtures.h"

namespace {

// A scripted card: it records every request and answers from a queue (data, SW1, SW2), laid
// out as the TLP224 and PC/SC drivers do (DATA[5] without the status word).
struct REPONSE_SCRIPT {
    // Bytes the card returns ahead of its status word; they are copied from IDX_DONNEES onward and
    // their count goes to DATA[5].
    std::vector<OCTET> donnees;
    // The status word defaults to 90 00, so an answer written with data alone reads as a success.
    OCTET sw1 = 0x90, sw2 = 0x00;
};
// Every TPDU passed to the scripted card, in the order sent; tests count these to know how many
// commands an exchange issued, follow-ups included.
std::vector<TPDU> g_recus;
// Answers are taken front first, one per request; once the queue is empty, g_toujours answers
// instead.
std::deque<REPONSE_SCRIPT> g_script;
REPONSE_SCRIPT g_toujours;  // answer once the script is empty

// Records the request as it arrived, then overwrites T in place with the next answer. For two data
// bytes AB CD and 90 00: DATA[5]=2, the data sits at IDX_DONNEES and IDX_DONNEES+1, SW1 and SW2
// follow, and LDATA=10. It always reports STATUS 0, so any failure a test sees comes from how the
// status word is judged.
void CarteScriptee(int CTX, TPDU& T, std::int32_t& STATUS) {
    // Copied before T is overwritten, so g_recus keeps the command bytes and not the answer.
    g_recus.push_back(T);
    REPONSE_SCRIPT r = g_toujours;
    if (!g_script.empty()) {
        r = g_script.front();
        g_script.pop_front();
    }
    T.DATA[5] = static_cast<OCTET>(r.donnees.size());
    std::copy(r.donnees.begin(), r.donnees.end(), T.DATA.begin() + IDX_DONNEES);
    // SW1 and SW2 go straight after the last data byte, so their position moves with the data
    // length.
    T.DATA[IDX_DONNEES + r.donnees.size()] = r.sw1;
    T.DATA[IDX_DONNEES + r.donnees.size() + 1] = r.sw2;
    T.LDATA = static_cast<MOT16>(r.donnees.size() + 8);
    // The status word is also stored in the context's ME1 and ME2, besides the reply bytes.
    Contexte(CTX)->ME1 = r.sw1;
    Contexte(CTX)->ME2 = r.sw2;
    STATUS = 0;
}

// Each test starts from the default configuration with contexts 1 and 2 open. Context 1 is wired
// to CarteScriptee and typed ISO78164; context 2 has no scripted card. The globals are cleared
// because they are shared by every test in the file.
class Echange : public ::testing::Test {
  protected:
    void SetUp() override {
        *ConfigurationModifiable() = CONFIGURATION{};
        for (int c = 1; c <= 2; ++c) OuvrirContexte(c);
        DefinitCarteEssai(1, CarteScriptee);
        ChangerTypeCarte(1, ISO78164);
        g_recus.clear();
        g_script.clear();
        g_toujours = {};
    }
    void TearDown() override {
        // The scripted card is detached before the contexts close, so no later test reaches it
        // through context 1.
        DefinitCarteEssai(1, nullptr);
        for (int c = 1; c <= 2; ++c) FermerContexte(c);
        *ConfigurationModifiable() = CONFIGURATION{};
    }
    // Returns the LDATA bytes after DATA[0], which holds the operation code. For a case 1 command
    // with LDATA=4 this is CLA INS P1 P2.
    static std::vector<OCTET> Envoye(const TPDU& t) {
        return {t.DATA.begin() + 1, t.DATA.begin() + 1 + t.LDATA};
    }
};

struct CAS_DISPOSITION {
    const char* nom;
    OCTET op;
    int lc;
    // -1 means no Le byte is sent at all (cases 1 and 3); 0 is a real Le of zero.
    int le;
    // Sets C_Lecteur7816_3_Full, which decides whether a case 4 command keeps its Le after the
    // data.
    bool leApresDonnees;
    std::vector<OCTET> attendu;  // DATA[1 .. LDATA]
};

// Walks the ISO command cases. Lc and Le are each sent as one byte, so Le 0x1FF comes out as FF. A
// case 4 command drops its Le unless the full 7816-3 reader flag is on.
TEST_F(Echange, DispositionDesCommandes) {
    const std::vector<CAS_DISPOSITION> cas = {
        {"cas 1", OP_GENERIQUE, 0, -1, false, {0x00, 0xA4, 0x01, 0x02}},
        {"cas 1, ISO IN", OP_ISO_IN, 0, -1, false, {0x00, 0xA4, 0x01, 0x02}},
        {"cas 2", OP_GENERIQUE, 0, 0x10, false, {0x00, 0xA4, 0x01, 0x02, 0x10}},
        {"cas 2, Le 0", OP_ISO_OUT, 0, 0, false, {0x00, 0xA4, 0x01, 0x02, 0x00}},
        {"cas 3", OP_ISO_IN, 3, -1, false, {0x00, 0xA4, 0x01, 0x02, 0x03, 0xA1, 0xA2, 0xA3}},
        {"cas 4, Le retenu",
         OP_GENERIQUE,
         3,
         0,
         true,
         {0x00, 0xA4, 0x01, 0x02, 0x03, 0xA1, 0xA2, 0xA3, 0x00}},
        {"cas 4, Le non envoyé",
         OP_GENERIQUE,
         3,
         0,
         false,
         {0x00, 0xA4, 0x01, 0x02, 0x03, 0xA1, 0xA2, 0xA3}},
        {"Lc et Le sur leurs 8 bits",
         OP_GENERIQUE,
         1,
         0x1FF,
         true,
         {0x00, 0xA4, 0x01, 0x02, 0x01, 0xA1, 0xFF}},
    };
    for (const CAS_DISPOSITION& c : cas) {
        SCOPED_TRACE(c.nom);
        ConfigurationModifiable()->C_Lecteur7816_3_Full = c.leApresDonnees;
        g_recus.clear();
        TPDU t;
        // Command data the exchange copies after Lc; A1 A2 A3 show up in the expected bytes only
        // when lc is 3.
        t.DATA[6] = 0xA1;
        t.DATA[7] = 0xA2;
        t.DATA[8] = 0xA3;
        // -2 is never a value the card writes, so the check on status proves the exchange set it.
        std::int32_t status = -2;
        // P1P2 0x0102 is split high byte first into 01 02.
        EXPECT_TRUE(EchangeCarte(1, c.op, 0x00, 0xA4, 0x0102, c.lc, t, c.le, status));
        EXPECT_EQ(status, 0);
        ASSERT_EQ(g_recus.size(), 1u);
        EXPECT_EQ(g_recus[0].DATA[0], c.op);
        EXPECT_EQ(Envoye(g_recus[0]), c.attendu);
    }
}

// The boolean result follows SW1: 90, 61, 6C and 9F count as success, while 6A and 6D fail an ISO
// OUT or generic command. Power-up (OP_MST) and power-down (OP_MHT) succeed whatever the last
// bytes are.
TEST_F(Echange, ResultatSelonLeMotDEtat) {
    struct CAS {
        OCTET op, sw1;
        bool attendu;
    };
    const std::vector<CAS> cas = {
        {OP_GENERIQUE, 0x90, true}, {OP_GENERIQUE, 0x61, true}, {OP_GENERIQUE, 0x6C, true},
        {OP_ISO_IN, 0x9F, true},    {OP_ISO_OUT, 0x6A, false},  {OP_GENERIQUE, 0x6D, false},
        {OP_MST, 0x6A, true},  // a power-up does not look at the last bytes of the ATR
        {OP_MHT, 0x00, true},
    };
    for (const CAS& c : cas) {
        // A fixed answer with no data and SW2 82, so only SW1 changes between cases.
        g_toujours = {{}, c.sw1, 0x82};
        TPDU t;
        std::int32_t status = -2;
        EXPECT_EQ(EchangeCarte(1, c.op, 0, 0xB0, 0, 0, t, 4, status), c.attendu)
            << int(c.op) << " " << int(c.sw1);
        EXPECT_EQ(status, 0);
    }
}

// Without a card attached, each reader type fails: PC/SC reports 285 and every other type
// ST_PORT_NON_OUVERT. An unrouted reader type, a context number outside the open ones, and an Lc
// of 256 (one more than a byte holds) are refused with -1 before anything is sent.
TEST_F(Echange, RoutageParTypeDeLecteur) {
    DefinitCarteEssai(1, nullptr);
    // No reader is open: serial readers answer as an unopened port, PC/SC as an unavailable
    // reader.
    for (int lec = 0; lec < NB_TYPES_LECTEUR; ++lec) {
        Contexte(1)->LECTEUR = static_cast<TYP_LEC>(lec);
        TPDU t;
        std::int32_t status = 0;
        EXPECT_FALSE(EchangeCarte(1, OP_MST, 0, 0, 0, 0, t, 0, status));
        EXPECT_EQ(status, lec == PCSC ? 285 : ST_PORT_NON_OUVERT) << lec;
    }
    // A reader type value the exchange does not route; it yields -1, not a driver status.
    Contexte(1)->LECTEUR = static_cast<TYP_LEC>(12);
    TPDU t;
    std::int32_t status = 0;
    EXPECT_FALSE(EchangeCarte(1, OP_GENERIQUE, 0, 0xA4, 0, 0, t, -1, status));
    EXPECT_EQ(status, -1);
    for (int ctx : {0, 5, -1}) {
        status = 0;
        EXPECT_FALSE(EchangeCarte(ctx, OP_MST, 0, 0, 0, 0, t, 0, status));
        EXPECT_EQ(status, -1);
    }
    status = 0;
    EXPECT_FALSE(EchangeCarte(1, OP_ISO_IN, 0, 0xD6, 0, 256, t, -1, status));
    EXPECT_EQ(status, -1);
}

// A simulated card whose file cannot be used fails the power-up: an empty name gives 5. A missing
// file, a folder or a FIFO give 161. A four-byte file and an empty file give 273.
TEST_F(Echange, StatutsDesCartesSimulees) {
    DossierTemporaire d;
    d.EcritOctets("trois.SIM", {3, 0, 0, 0});
    d.EcritOctets("vide.SIM", {});
    // A FIFO with no writer would block a reading open forever.
    ASSERT_EQ(::mkfifo(d.Fichier("fifo.SIM").c_str(), 0600), 0);
    struct CAS {
        std::string fichier;
        std::int32_t statut;
    };
    const std::vector<CAS> cas = {
        {"", 5},
        {d.Fichier("absent.SIM"), 161},
        {d.Chemin(), 161},  // a folder
        {d.Fichier("fifo.SIM"), 161},
        {d.Fichier("trois.SIM"), 273},
        {d.Fichier("vide.SIM"), 273},
    };
    for (const CAS& c : cas) {
        // Context 2 has no scripted card, so only the simulation path is used.
        PCONTEXTE_CARTE ctx = Contexte(2);
        ctx->SIMUL = true;
        ctx->NOMSIMUL = c.fichier;
        TPDU t;
        std::int32_t status = 0;
        EXPECT_FALSE(EchangeCarte(2, OP_MST, 0, 0, 0, 0, t, 0, status));
        EXPECT_EQ(status, c.statut) << c.fichier;
        // A failed simulated exchange sends the context back to its reader.
        EXPECT_FALSE(ctx->SIMUL);
    }
    // The failed power-up left the short file as it was.
    EXPECT_EQ(LitOctets(d.Fichier("trois.SIM")), (std::vector<unsigned char>{3, 0, 0, 0}));
}

// EchangeISO's follow-ups.

std::vector<OCTET> Octets(int n, OCTET depart) {
    // n consecutive byte values starting at depart, wrapping past FF; for example, Octets(4, 1) is
    // 01 02 03 04.
    std::vector<OCTET> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = static_cast<OCTET>(depart + i);
    return v;
}

// SW1 61 or 9F with SW2 04 triggers GET RESPONSE Le=04. That answer brings four bytes and 61 02,
// so a second GET RESPONSE with Le=02 follows. The node ends up holding all six bytes, 01 to 06,
// after three commands.
TEST_F(Echange, EchangeISOSuitGetResponse) {
    // GET RESPONSE takes this class byte from the context, not the 00 of the first command.
    Contexte(1)->CLA = 0xA0;
    for (OCTET sw1 : {OCTET{0x61}, OCTET{0x9F}}) {
        g_recus.clear();
        g_script = {{{}, sw1, 0x04}, {Octets(4, 1), 0x61, 0x02}, {Octets(2, 5), 0x90, 0x00}};
        TPDU t;
        t.DATA[6] = 0x3F;
        t.DATA[7] = 0x00;
        TAdEnr node = nullptr;
        std::int32_t status = -2;
        EXPECT_TRUE(EchangeISO(1, 0x00, 0xA4, 0x0000, 2, t, 0, node, status));
        EXPECT_EQ(status, 0);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->Enr, Octets(6, 1));
        ASSERT_EQ(g_recus.size(), 3u);
        // GET RESPONSE with the context's class byte and Le = SW2.
        EXPECT_EQ(Envoye(g_recus[1]), (std::vector<OCTET>{0xA0, 0xC0, 0x00, 0x00, 0x04}));
        EXPECT_EQ(Envoye(g_recus[2]), (std::vector<OCTET>{0xA0, 0xC0, 0x00, 0x00, 0x02}));
        // The caller's record is not touched.
        EXPECT_EQ(t.DATA[0], 0);
        // The node belongs to the context's tree and is handed back to it for freeing.
        Contexte(1)->PT_ISO()->Arbre.LibereEnr(node);
    }
}

// 6C xx: the same command again, its data included, with Le = xx.
TEST_F(Echange, EchangeISORenvoieAvecLeCorrige) {
    struct CAS {
        const char* nom;
        OCTET ins;
        int lc;
        std::vector<OCTET> renvoi;
    };
    const CAS cas[] = {
        {"sans données", 0xB2, 0, {0x00, 0xB2, 0x01, 0x04, 0x03}},
        {"avec données", 0xCB, 2, {0x00, 0xCB, 0x01, 0x04, 0x02, 0x5C, 0x9F, 0x03}},
    };
    ConfigurationModifiable()->C_Lecteur7816_3_Full = true;  // so that Le shows after the data
    for (const CAS& k : cas) {
        SCOPED_TRACE(k.nom);
        g_recus.clear();
        // The first answer, 6C 03, asks for the command again with Le 03 instead of the caller's
        // 0x10. The second answer supplies the three bytes.
        g_script = {{{}, 0x6C, 0x03}, {Octets(3, 7), 0x90, 0x00}};
        TPDU t;
        t.DATA[IDX_DONNEES] = 0x5C;
        t.DATA[IDX_DONNEES + 1] = 0x9F;
        TAdEnr node = nullptr;
        std::int32_t status = -2;
        EXPECT_TRUE(EchangeISO(1, 0x00, k.ins, 0x0104, k.lc, t, 0x10, node, status));
        ASSERT_EQ(g_recus.size(), 2u);
        EXPECT_EQ(Envoye(g_recus[1]), k.renvoi);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->Enr, Octets(3, 7));
        Contexte(1)->PT_ISO()->Arbre.LibereEnr(node);
    }
}

// SW2 00 after 61 is passed on unchanged as GET RESPONSE Le 00.
TEST_F(Echange, EchangeISOGetResponseAvecLeZero) {
    g_script = {{{}, 0x61, 0x00}, {Octets(2, 1), 0x90, 0x00}};
    TPDU t;
    TAdEnr node = nullptr;
    std::int32_t status = -2;
    EXPECT_TRUE(EchangeISO(1, 0x00, 0xCA, 0x9F7F, 0, t, 0, node, status));
    ASSERT_EQ(g_recus.size(), 2u);
    EXPECT_EQ(Envoye(g_recus[1]), (std::vector<OCTET>{0x00, 0xC0, 0x00, 0x00, 0x00}));
}

// A refusal gives false and no node. 90 00 without data gives true but no node. A warning that
// ends a GET RESPONSE chain gives false and discards the two bytes. 90 01 gives false yet keeps
// its two bytes in a node.
TEST_F(Echange, EchangeISOResultatEtNoeud) {
    struct CAS {
        const char* nom;
        std::deque<REPONSE_SCRIPT> script;
        bool resultat;
        std::size_t octets;  // bytes of the node, 0 = no node
    };
    const std::vector<CAS> cas = {
        {"refus", {{{}, 0x6A, 0x82}}, false, 0},
        {"90 00 sans données", {{{}, 0x90, 0x00}}, true, 0},
        {"avertissement final", {{{}, 0x61, 0x02}, {Octets(2, 1), 0x62, 0x82}}, false, 0},
        {"90 01", {{Octets(2, 1), 0x90, 0x01}}, false, 2},
    };
    for (const CAS& c : cas) {
        SCOPED_TRACE(c.nom);
        g_script = c.script;
        TPDU t;
        TAdEnr node = nullptr;
        std::int32_t status = -2;
        EXPECT_EQ(EchangeISO(1, 0x00, 0xB0, 0, 0, t, 2, node, status), c.resultat);
        EXPECT_EQ(status, 0);
        if (c.octets == 0) {
            EXPECT_EQ(node, nullptr);
        } else {
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->Lenr(), c.octets);
        }
    }
}

TEST_F(Echange, EchangeISOCarteQuiDemandeSansFin) {
    // A card that answers 61 01 forever: the follow-ups stop after MAX_TOURS_SUITE GET RESPONSEs,
    // and the exchange returns false. A card that keeps answering 6C 01 is capped the same way.
    g_toujours = {Octets(1, 0x41), 0x61, 0x01};
    TPDU t;
    TAdEnr node = nullptr;
    std::int32_t status = -2;
    EXPECT_FALSE(EchangeISO(1, 0x00, 0xB0, 0, 0, t, 1, node, status));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(g_recus.size(), static_cast<std::size_t>(1 + MAX_TOURS_SUITE));
    g_toujours = {{}, 0x6C, 0x01};
    g_recus.clear();
    EXPECT_FALSE(EchangeISO(1, 0x00, 0xB0, 0, 0, t, 1, node, status));
    EXPECT_EQ(g_recus.size(), static_cast<std::size_t>(1 + MAX_TOURS_SUITE));
}

TEST_F(Echange, EchangeISOSansArbreDonne59) {
    // After switching context 1 to type CAM, EchangeISO fails with ST_ENREGISTREMENT_REPONSE and
    // returns no node, although the card answered 90 00 with two bytes.
    ChangerTypeCarte(1, CAM);
    g_script = {{Octets(2, 1), 0x90, 0x00}};
    TPDU t;
    TAdEnr node = nullptr;
    std::int32_t status = 0;
    EXPECT_FALSE(EchangeISO(1, 0x00, 0xB0, 0, 0, t, 2, node, status));
    EXPECT_EQ(status, ST_ENREGISTREMENT_REPONSE);
    EXPECT_EQ(node, nullptr);
}

}  // namespace
