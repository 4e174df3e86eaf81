// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/bn.h>
#include <openssl/sha.h>

#include <algorithm>
#include <memory>
#include <random>

#include "cartes_test.h"
#include "memorycards/analysebancaire.h"
#include "memorycards/sha1.h"
#include "model/catalogue.h"

namespace {

constexpr DATE_JOUR DECEMBRE_2026 = {2026, 12};

// Builds a snapshot from a whole image file: byte 0 is the card type, byte 1 goes to MCE, and the
// next 1281 bytes are the memory (the same span ImageTest::M4 erases, bytes 2 to 1282 of the
// image). TRANSTAB and CARTE are filled before DecodePointeurs runs, because it reads the zone
// pointers from that memory.
INSTANTANE_MEMOIRE Instantane(const Octets& image) {
    INSTANTANE_MEMOIRE s;
    s.CARTE = static_cast<TYP_CARTE>(image[0]);
    s.TRANSTAB.assign(image.begin() + 2, image.begin() + 2 + 1281);
    // Every byte counts as read here; ZoneDeTransactionNonLue clears part of LU to test unread
    // memory.
    s.LU.assign(1281, true);
    s.SIMULE = true;
    s.MCE = image[1];
    s.PLUS_BAS = 512;
    DecodePointeurs(s);
    return s;
}

// The sample is read again on every call, so each test and each case changes its own copy and
// nothing carries over.
INSTANTANE_MEMOIRE CarteBancaire() {
    return Instantane(LitOctets(DossierSources() + "data/samples/B4B0.SIM"));
}

// An entry matches only when both its address and its message match; where it sits in the journal
// does not matter.
bool Contient(const JOURNAL& j, std::int32_t adr, std::int32_t msg) {
    return std::find(j.E.begin(), j.E.end(), ENTREE_JOURNAL{adr, msg}) != j.E.end();
}

// The personalised bank card sample, field by field.
TEST(AnalyseBancaire, CarteBancairePersonnalisee) {
    // The date December 2026 lies inside the sample's validity (11/2024 to 10/2027), and no keys
    // are given.
    const PIDENT p = AnalyseBancaire(CarteBancaire(), DECEMBRE_2026, {});
    EXPECT_TRUE(p.ZPLUE);
    EXPECT_EQ(p.NOCAR, "4970 1000 1234 5678");
    EXPECT_EQ(p.NOM, "M. DEMO QUIBO             ");
    EXPECT_EQ(p.BINREF, "497 010");
    EXPECT_EQ(p.NOSER, "2024123");
    EXPECT_EQ(p.NOISO, (std::vector<OCTET>{0x10, 0x00, 0x12, 0x34, 0x56, 0x78}));
    // Start and end of validity as month and two-digit year; TexteValidite shows them as "11/2024
    // -> 10/2027".
    EXPECT_EQ((std::vector<int>{p.DATDM, p.DATDA, p.DATFM, p.DATFA}),
              (std::vector<int>{11, 24, 10, 27}));
    EXPECT_EQ((std::vector<int>{p.CODUS, p.CODLG, p.CODDV, p.CODEX, p.CODEN}),
              (std::vector<int>{101, 250, 978, 3, 0}));
    // With CODEX 3, FormateMontant divides by 100, so the smallest unit reads "0.01".
    EXPECT_EQ(p.SEXP.substr(0, 5), "0.01 ");
    EXPECT_EQ(p.NOAPPLIC, 0x3FE5u);
    EXPECT_EQ(p.NOFAB, 3u);
    EXPECT_EQ(p.FABRICANT, "Gemplus");
    EXPECT_EQ(p.MSG_COMPOSANT, 192);
    EXPECT_FALSE(p.PERIMEE || p.ERR_DATE || p.ERR_ADR || p.ERR_CCR);
    // No authentication value on this card.
    EXPECT_EQ(p.CODRSA_VA, -1);
    EXPECT_EQ(p.CODRSA_VS, -1);
    EXPECT_TRUE(p.ERR_AUTH);
    // Whole journals are compared, so the order of their entries counts as well.
    EXPECT_EQ(p.JOURN_BUG.E, (std::vector<ENTREE_JOURNAL>{{896, 40}, {896, 216}}));
    EXPECT_EQ(p.JOURN_INFO.E,
              (std::vector<ENTREE_JOURNAL>{{896, 223}, {512, 240}, {524, 221}, {544, 163}}));

    // Each record gives month 10 or 11, year 25 and day first, with the amount last.
    // LignesTransactions puts the newest first and closes each month with a subtotal. November is
    // 2000 + 25000 = 27000, shown as "270.00". October is 5000 + 20000 + 3000 = 28000, shown as
    // "280.00". The record flagged true is still counted.
    EXPECT_EQ(p.TRANSACTION, (std::vector<TTRANSACTION>{{10, 25, 7, 1, false, 5000},
                                                        {10, 25, 14, 3, false, 20000},
                                                        {10, 25, 22, 1, true, 3000},
                                                        {11, 25, 3, 1, false, 2000},
                                                        {11, 25, 9, 1, false, 25000}}));
    std::vector<std::pair<std::string, std::string>> lignes;
    // On a subtotal line the label is in TYPE; on an ordinary line the date is in DATE.
    for (const LIGNE_TRANSACTION& l : LignesTransactions(p))
        lignes.emplace_back(l.SOUS_TOTAL ? l.TYPE : l.DATE, l.MONTANT);
    EXPECT_EQ(lignes, (std::vector<std::pair<std::string, std::string>>{
                          {"09/11/2025", "250.00"},
                          {"03/11/2025", "20.00"},
                          {"Sous-Total Novembre 2025", "270.00"},
                          {"22/10/2025", "30.00"},
                          {"14/10/2025", "200.00"},
                          {"07/10/2025", "50.00"},
                          {"Sous-Total Octobre 2025", "280.00"}}));
    // 270.00 + 280.00.
    EXPECT_EQ(TotalGeneral(p), "550.00");

    EXPECT_TRUE(p.PLAFOND.VALID);
    EXPECT_EQ(p.PLAFOND.AD_PLAF, 512);
    // Ceilings are indexed from 1; only slots 1 and 3 are valid on the sample. 100000 at CODEX 3
    // is "1000.00".
    const auto& c1 = p.PLAFOND.P[1];
    const auto& c3 = p.PLAFOND.P[3];
    EXPECT_TRUE(c1.VALID_PLAF && c3.VALID_PLAF);
    EXPECT_EQ((std::vector<std::uint64_t>{std::uint64_t(c1.PERIOD), c1.MONTANT,
                                          std::uint64_t(c3.PERIOD), c3.MONTANT}),
              (std::vector<std::uint64_t>{7, 100000, 7, 50000}));
    EXPECT_FALSE(p.PLAFOND.P[2].VALID_PLAF || p.PLAFOND.P[4].VALID_PLAF);
    EXPECT_EQ(FormateMontant(c1.MONTANT, p.CODEX), "1000.00");

    EXPECT_TRUE(p.CERTIFICAT.VALID);
    EXPECT_FALSE(p.CERTIFICAT.CTR_FLUX);
    EXPECT_EQ(p.CERTIFICAT.NB_CERTIF, 84);
    EXPECT_EQ(p.CERTIFICAT.CONSOMMES, 9);

    // 84 certificates with 9 used leaves 75. 9 × 100 / 84 = 10.7 is shown as "10 %". An empty area
    // gives "100 %" and does not divide by zero.
    EXPECT_EQ(LigneCertificats(p.CERTIFICAT), (std::vector<std::string>{"84", "75", "10 %"}));
    EXPECT_EQ(LigneCertificats(TCERTIFICAT{}), (std::vector<std::string>{"0", "0", "100 %"}));
    EXPECT_EQ(TexteValidite(p), "11/2024 -> 10/2027");

    EXPECT_TRUE(p.RIB.VALID);
    EXPECT_EQ(p.RIB.ETABL, "30002");
    EXPECT_EQ(p.RIB.GUICH, "00450");
    EXPECT_EQ(p.RIB.NOCPT, "12345678901");
}

// Both ends are inclusive: 11/2024 and 10/2027 are valid. The month before the start sets
// ERR_DATE, and the month after the end sets PERIMEE.
TEST(AnalyseBancaire, Validite) {
    struct {
        DATE_JOUR jour;
        bool perimee, pasEncore;
    } cas[] = {{{2024, 11}, false, false},
               {{2024, 10}, false, true},
               {{2027, 10}, false, false},
               {{2027, 11}, true, false}};
    for (const auto& c : cas) {
        const PIDENT p = AnalyseBancaire(CarteBancaire(), c.jour, {});
        EXPECT_EQ(p.PERIMEE, c.perimee) << c.jour.ANNEE << "/" << c.jour.MOIS;
        EXPECT_EQ(p.ERR_DATE, c.pasEncore) << c.jour.ANNEE << "/" << c.jour.MOIS;
    }
    // End of validity 12/99 is December 1999.
    INSTANTANE_MEMOIRE s = CarteBancaire();
    // Puts the two-digit year 99 and the month 12 in the end-of-validity bytes. The year is taken
    // as 1999, so January 2000 is past it.
    s.TRANSTAB[896 + 22] = 0x99;
    s.TRANSTAB[896 + 23] = 0x12;
    EXPECT_TRUE(AnalyseBancaire(s, {2000, 1}, {}).PERIMEE);
    EXPECT_FALSE(AnalyseBancaire(s, {1999, 12}, {}).PERIMEE);
}

// One change to the sample's memory, and the anomaly it must give.
TEST(AnalyseBancaire, AnomaliesDeLaZoneDeTransaction) {
    // Each case names one damaged byte group, the anomaly it must log and how many transactions
    // remain. The count drops from 5 to 4 where the damaged record itself is left out.
    struct {
        const char* quoi;
        std::vector<std::pair<int, OCTET>> octets;
        ENTREE_JOURNAL anomalie;
        std::size_t transactions;
    } cas[] = {
        {"day 0", {{569, 0x00}}, {568, 80}, 4},
        {"bad date word", {{561, 0x01}}, {560, 81}, 5},
        {"date after validity", {{562, 0x30}}, {560, 83}, 5},
        {"F word not erased", {{564, 0xF2}}, {564, 17}, 4},
        {"written after an erased word",
         {{564, 0xFF}, {565, 0xFF}, {566, 0xFF}, {567, 0xFF}},
         {568, 84},
         4},
        {"unknown control nibble", {{564, 0x52}}, {564, 151}, 4},
        {"two-word without its second word", {{588, 0x40}}, {584, 72}, 4},
        {"kind above 4", {{564, 0x3A}}, {564, 70}, 5},
        {"ceilings area too long", {{514, 0x10}}, {512, 69}, 5},
        {"area length not a multiple of 4", {{526, 0x11}}, {524, 241}, 5},
        {"unknown certificates end", {{540, 0x71}}, {524, 242}, 5},
        {"serial check code", {{1273, 0x00}}, {1272, 182}, 5},
        {"pointer check code", {{1253, 0x1F}}, {1252, 184}, 5},
        {"pointer check code", {{1253, 0x1F}}, {1248, 78}, 5},
        {"confidential zone last word", {{508, 0x00}}, {508, 248}, 5},
    };
    // Both "pointer check code" cases change the same byte; together they require two anomalies
    // from one change.
    for (const auto& c : cas) {
        SCOPED_TRACE(c.quoi);
        INSTANTANE_MEMOIRE s = CarteBancaire();
        for (auto [k, v] : c.octets) s.TRANSTAB[static_cast<std::size_t>(k)] = v;
        const PIDENT p = AnalyseBancaire(s, DECEMBRE_2026, {});
        EXPECT_TRUE(Contient(p.JOURN_BUG, c.anomalie.ADR, c.anomalie.MSG));
        EXPECT_EQ(p.TRANSACTION.size(), c.transactions);
    }
}

// Layouts and areas that run past the memory are anomalies, never reads beyond it.
// A certificates area with flow control: a month a data word, from the start of validity.
TEST(AnalyseBancaire, CertificatsAvecControleDeFlux) {
    // Overwrites 20 bytes at 524, where the certificates area starts (the anomalies at 524 in the
    // table above belong to it). The three data words become one value per month from 11/2024.
    INSTANTANE_MEMOIRE s = CarteBancaire();
    const OCTET zone[] = {0x60, 0x00, 0x10, 0xFF, 0x00, 0xFF, 0xFF, 0xFC, 0x0F, 0xFF,
                          0xFF, 0xFF, 0x0E, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x80, 0x00};
    std::copy(std::begin(zone), std::end(zone), s.TRANSTAB.begin() + 524);
    const PIDENT p = AnalyseBancaire(s, DECEMBRE_2026, {});
    ASSERT_TRUE(p.CERTIFICAT.VALID);
    EXPECT_TRUE(p.CERTIFICAT.CTR_FLUX);
    EXPECT_EQ(p.CERTIFICAT.FLUX, (std::vector<int>{6, 0, 1}));
    EXPECT_EQ(
        GrilleFlux(p),
        (std::vector<std::vector<std::string>>{{"11/2024 -> 6", "12/2024 -> 0", "01/2025 -> 1"}}));
}

// Starts from an erased M4 memory with pointers written by PointeursM4. A nibble address maps to
// byte address / 2 of TRANSTAB, so adl 2488 is byte 1244 and 2472 is byte 1236. There, each area
// header declares a length that runs past byte 1280. With no header at all, only the absence of
// the identity area is logged.
TEST(AnalyseBancaire, ZonesCoupeesParLaFinDeLaMemoire) {
    struct {
        const char* quoi;
        int adl;
        std::vector<std::pair<int, OCTET>> octets;
        ENTREE_JOURNAL anomalie;
    } cas[] = {
        {"layout A",
         2488,
         {{1244, 0x2E}, {1245, 0x02}, {1248, 0x00}, {1249, 0x00}},
         {1244, ANO_TRONQUE}},
        {"layout B",
         2488,
         {{1244, 0x2E}, {1245, 0x02}, {1248, 0x00}, {1249, 0x20}},
         {1244, ANO_TRONQUE}},
        {"VA", 2472, {{1236, 0x2E}, {1237, 0x03}, {1238, 0xF0}, {1239, 0x20}}, {1236, ANO_TRONQUE}},
        {"no identity area", 2472, {}, {1236, 243}},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.quoi);
        ImageTest im = ImageTest::M4(B4B0);
        im.PointeursM4(c.adl, 1024, 888, 824, 800, 560);
        INSTANTANE_MEMOIRE s = Instantane(im.o);
        for (auto [k, v] : c.octets) s.TRANSTAB[static_cast<std::size_t>(k)] = v;
        const PIDENT p = AnalyseBancaire(s, DECEMBRE_2026, {});
        // Each case must log the anomaly and leave the identity unread, without reading past the
        // memory.
        EXPECT_TRUE(Contient(p.JOURN_BUG, c.anomalie.ADR, c.anomalie.MSG));
        EXPECT_TRUE(p.NOCAR.empty());
        EXPECT_FALSE(p.IDENTITE);
    }
}

TEST(AnalyseBancaire, ZoneDeTransactionNonLue) {
    INSTANTANE_MEMOIRE s = CarteBancaire();
    // Bytes below 896 are marked unread. The transaction, ceiling, certificate and RIB data are
    // then absent, while the card number, read from 896 on, is still decoded.
    s.SIMULE = false;
    std::fill(s.LU.begin(), s.LU.begin() + 896, false);
    const PIDENT p = AnalyseBancaire(s, DECEMBRE_2026, {});
    EXPECT_FALSE(p.ZPLUE);
    EXPECT_TRUE(p.TRANSACTION.empty());
    EXPECT_FALSE(p.PLAFOND.VALID || p.CERTIFICAT.VALID || p.RIB.VALID);
    EXPECT_EQ(p.NOCAR, "4970 1000 1234 5678");
}

// Texts from the card-type catalogue of the build.
TEST(AnalyseBancaire, TextesDuCatalogue) {
    // The catalogue comes from the build tree; a negative handle means it could not be opened.
    const std::int32_t cat = OuvrirCatalogue(DossierProgrammeBuild() + "locale/FR/messb4b0.o");
    ASSERT_GE(cat, 0);
    PIDENT p;
    struct {
        int va, vs;
        std::string texte;
    } cles[] = {{-1, -1, LitMessage(cat, 40) + " / " + LitMessage(cat, 216)},
                {0, 0, LitMessage(cat, 152) + " / " + LitMessage(cat, 143)},
                {2, 0x11, LitMessage(cat, 153) + "2 / " + LitMessage(cat, 144) + "1"}};
    // A code of -1 gives the same two messages (40 and 216) that the sample logs at 896. A VS code
    // of 0x11 is shown with "1" after its text.
    for (const auto& c : cles) {
        p.CODRSA_VA = c.va;
        p.CODRSA_VS = c.vs;
        EXPECT_EQ(ChampCle(p, cat), c.texte);
    }
    struct {
        int periode;
        std::string texte;
    } periodes[] = {{0, LitMessage(cat, 125)},
                    {7, "7 " + LitMessage(cat, 126)},
                    {12, LitMessage(cat, 75)},
                    {15, LitMessage(cat, 127)},
                    {16, LitMessage(cat, 68)}};
    // Period 7 is written as a number followed by a unit text; 0, 12, 15 and 16 each have a text
    // of their own.
    for (const auto& c : periodes) EXPECT_EQ(TextePeriode(c.periode, cat), c.texte) << c.periode;
    // Passing the catalogue as the fourth argument fills text fields such as SENR and SRISQ.
    const PIDENT a = AnalyseBancaire(CarteBancaire(), DECEMBRE_2026, {}, cat);
    EXPECT_EQ(a.SENR, LitMessage(cat, 2));
    EXPECT_EQ(a.SRISQ, LitMessage(cat, 64));
    EXPECT_EQ(LitMessage(cat, 2), "Enregistrement standard");
    FermerCatalogue(cat);
}

// A repeated (address, message) pair is stored once. After the {5, 80} entry, i = 1 to 198 fill
// slots 1 to 198. Slot 199, the 200th, holds the end marker {0, 14}, taken from the third
// argument, and later entries are dropped.
TEST(AnalyseBancaire, JournalPleinEtDoublons) {
    JOURNAL j;
    j.Ajoute(5, 80, 14);
    j.Ajoute(5, 80, 14);
    EXPECT_EQ(j.E.size(), 1u);
    for (int i = 1; i < 300; ++i) j.Ajoute(i, 17, 14);
    ASSERT_EQ(j.E.size(), 200u);
    EXPECT_EQ(j.E[198], (ENTREE_JOURNAL{198, 17}));
    EXPECT_EQ(j.E[199], (ENTREE_JOURNAL{0, 14}));
}

// The amount is scaled by 10 to the power (CODEX - 5). With CODEX below 5, there are 5 - CODEX
// decimals: 5000 at 3 gives 50.00, and 1 at 0 gives 0.00001. With CODEX 5 or above, zeros are
// appended: 12 at 7 gives 1200.
TEST(AnalyseBancaire, Montants) {
    struct {
        std::uint64_t montant;
        int codex;
        const char* texte;
    } cas[] = {
        {5000, 3, "50.00"},
        {5, 3, "0.05"},
        {0, 3, "0.00"},
        {12, 7, "1200"},
        {1, 0, "0.00001"},
        {123456, 5, "123456"},
        {0, 8, "0"},
        // The largest two-word amount at the largest exponent: no integer overflow.
        {0xFFFFFFFFFFull, 15, "10995116277750000000000"},
    };
    // The last case is a 40-bit amount times 10^10, about 1.1e22, which is past the 64-bit range;
    // the text must still be exact.
    for (const auto& c : cas) EXPECT_EQ(FormateMontant(c.montant, c.codex), c.texte) << c.montant;
}

// Lengths around the 64-byte block: 55 and 56 are where the padding starts to need a second block,
// then 63 to 65 and 119. The fixed seed keeps the data the same on every run.
TEST(AnalyseBancaire, SHA1CommeOpenSSL) {
    std::mt19937 g(7);
    for (std::size_t n : {0u, 1u, 3u, 55u, 56u, 63u, 64u, 65u, 119u, 1000u}) {
        std::vector<std::uint8_t> d(n);
        for (auto& o : d) o = static_cast<std::uint8_t>(g());
        std::uint8_t attendu[20];
        SHA1(d.data(), d.size(), attendu);
        const EMPREINTE_SHA1 h = CalculeSHA1(d);
        EXPECT_TRUE(std::equal(h.begin(), h.end(), attendu)) << n;
    }
}

// ---- Authentication values, with keys made here (public exponent 3) ----

struct LibereBN {
    void operator()(BIGNUM* b) const { BN_free(b); }
};
using BN = std::unique_ptr<BIGNUM, LibereBN>;
struct LibereCtx {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};

// Holds the modulus n and the private exponent d. Module returns n in big-endian bytes with no
// leading zero, the form CLES_BANCAIRES stores.
struct CLE_RSA {
    BN n, d;
    std::vector<OCTET> Module() const {
        std::vector<OCTET> o(static_cast<std::size_t>(BN_num_bytes(n.get())));
        BN_bn2bin(n.get(), o.data());
        return o;
    }
};

// Draws primes until their product has exactly the asked bit count and the two differ. Then d is
// the inverse of 3 modulo (p - 1)(q - 1).
CLE_RSA GenereCle(int bits) {
    std::unique_ptr<BN_CTX, LibereCtx> ctx(BN_CTX_new());
    BN trois(BN_new()), deux(BN_new()), p(BN_new()), q(BN_new()), phi(BN_new()), p1(BN_new()),
        q1(BN_new());
    BN_set_word(trois.get(), 3);
    BN_set_word(deux.get(), 2);
    CLE_RSA k{BN(BN_new()), BN(BN_new())};
    do {
        // p and q = 2 mod 3, so that 3 is invertible modulo (p - 1)(q - 1).
        BN_generate_prime_ex(p.get(), bits / 2, 0, trois.get(), deux.get(), nullptr);
        BN_generate_prime_ex(q.get(), bits / 2, 0, trois.get(), deux.get(), nullptr);
        BN_mul(k.n.get(), p.get(), q.get(), ctx.get());
    } while (BN_num_bits(k.n.get()) != bits || BN_cmp(p.get(), q.get()) == 0);
    BN_sub(p1.get(), p.get(), BN_value_one());
    BN_sub(q1.get(), q.get(), BN_value_one());
    BN_mul(phi.get(), p1.get(), q1.get(), ctx.get());
    BN_mod_inverse(k.d.get(), trois.get(), phi.get(), ctx.get());
    return k;
}

// X = R^d mod n as nibbles, most significant first.
std::vector<int> Signe(const CLE_RSA& k, const std::vector<OCTET>& r) {
    std::unique_ptr<BN_CTX, LibereCtx> ctx(BN_CTX_new());
    // r is read as a big-endian number, raised to d mod n, then padded to the modulus length so
    // leading zero nibbles stay. A 240-bit key gives 30 bytes, so 60 nibbles.
    BN m(BN_bin2bn(r.data(), static_cast<int>(r.size()), nullptr)), x(BN_new());
    BN_mod_exp(x.get(), m.get(), k.d.get(), k.n.get(), ctx.get());
    std::vector<OCTET> o(static_cast<std::size_t>(BN_num_bytes(k.n.get())));
    BN_bn2binpad(x.get(), o.data(), static_cast<int>(o.size()));
    std::vector<int> n;
    for (OCTET b : o) n.push_back(b >> 4), n.push_back(b & 0xF);
    return n;
}

// Writes an authentication area at byte v: header 2E type, length, key index; the value's
// nibbles with the most significant in the last word. Returns the byte after the area.
int EcritValeur(INSTANTANE_MEMOIRE& s, int v, OCTET type, int index, std::vector<int> n) {
    // Each word carries 7 value nibbles behind a 0 nibble, and zeros are prepended to fill the
    // last word. 60 nibbles give 9 words, 3 zeros of padding and a length byte of 36. The key
    // index takes the top 3 bits of the fourth header byte.
    const int mots = static_cast<int>((n.size() + 6) / 7);
    n.insert(n.begin(), static_cast<std::size_t>(7 * mots) - n.size(), 0);
    OCTET entete[4] = {0x2E, type, static_cast<OCTET>(4 * mots), static_cast<OCTET>(index << 5)};
    // The header goes through CalculeCCR1 before it is copied, so its check code is written with
    // it.
    CalculeCCR1(entete);
    std::copy(entete, entete + 4, s.TRANSTAB.begin() + v);
    // Word 1, just after the header, holds the least significant 7 nibbles; each later word holds
    // more significant ones.
    for (int w = 1; w <= mots; ++w) {
        const int debut = 7 * (mots - w);
        int nib[8] = {0};
        for (int i = 0; i < 7; ++i) nib[i + 1] = n[static_cast<std::size_t>(debut + i)];
        for (int b = 0; b < 4; ++b)
            s.TRANSTAB[static_cast<std::size_t>(v + 4 * w + b)] =
                static_cast<OCTET>(nib[2 * b] << 4 | nib[2 * b + 1]);
    }
    // For a 240-bit value at 956 this returns 956 + 4 + 36 = 996.
    return v + 4 + 4 * mots;
}

class Authentification : public ::testing::Test {
  protected:
    // Keys are made once per suite, since drawing 768-bit primes is slow. The raw pointers live
    // until TearDownTestSuite.
    static void SetUpTestSuite() {
        va = new CLE_RSA(GenereCle(240));
        vs = new CLE_RSA(GenereCle(768));
        autreVa = new CLE_RSA(GenereCle(240));
        autreVs = new CLE_RSA(GenereCle(768));
    }
    static void TearDownTestSuite() { delete va, delete vs, delete autreVa, delete autreVs; }

    // The identity blocks of the sample, written out.
    static std::vector<OCTET> BlocVA() {
        return {0x10, 0x00, 0x12, 0x34, 0x56, 0x78, 0x00, 0x1E, 0xE2, 0xBB, 0x00, 0x03};
    }
    static std::vector<OCTET> BlocVS() {
        return {0x49, 0x70, 0x10, 0x00, 0x12, 0x34, 0x56, 0x78, 0x00, 0x1E,
                0xE2, 0xBB, 0x00, 0x03, 0x24, 0x11, 0x27, 0x10, 0x09, 0x78};
    }

    // The sample with a VA at byte 956 and a VS after it, signed with the given keys.
    static INSTANTANE_MEMOIRE Signee(const CLE_RSA& kva, const CLE_RSA& kvs, int indexVA = 1,
                                     int indexVS = 1) {
        INSTANTANE_MEMOIRE s = CarteBancaire();
        std::vector<OCTET> rva = BlocVA();
        // The VA message is the 12-byte identity block repeated, 24 bytes, which is below the
        // 30-byte modulus.
        rva.insert(rva.end(), rva.begin(), rva.end());
        const int suite = EcritValeur(s, 956, 3, indexVA, Signe(kva, rva));
        const std::size_t k = static_cast<std::size_t>(BN_num_bytes(kvs.n.get()));
        // The VS message is 00 01, then k - 23 bytes of FF, then 00 and the 20-byte SHA-1 of the
        // identity block. That makes exactly k bytes: for 768 bits, k = 96 with 73 FF bytes.
        std::vector<OCTET> rvs = {0x00, 0x01};
        rvs.insert(rvs.end(), k - 23, 0xFF);
        rvs.push_back(0x00);
        std::uint8_t h[20];
        const std::vector<OCTET> b = BlocVS();
        SHA1(b.data(), b.size(), h);
        rvs.insert(rvs.end(), h, h + 20);
        // Records where the VS area starts, so tests can look up its journal entries; every Signee
        // call rewrites it.
        vsDebut = suite;
        EcritValeur(s, suite, 22, indexVS, Signe(kvs, rvs));
        return s;
    }
    // The moduli go under index 1, the index Signee writes by default.
    static CLES_BANCAIRES Cles(const CLE_RSA& kva, const CLE_RSA& kvs) {
        CLES_BANCAIRES c;
        c.VA[1] = kva.Module();
        c.VS[1] = kvs.Module();
        return c;
    }

    static CLE_RSA *va, *vs, *autreVa, *autreVs;
    static inline int vsDebut = 0;
};
CLE_RSA* Authentification::va = nullptr;
CLE_RSA* Authentification::vs = nullptr;
CLE_RSA* Authentification::autreVa = nullptr;
CLE_RSA* Authentification::autreVs = nullptr;

// The blocks the analysis rebuilds from the sample must equal the ones signed in Signee.
TEST_F(Authentification, BlocsDIdentite) {
    const PIDENT p = AnalyseBancaire(CarteBancaire(), DECEMBRE_2026, {});
    EXPECT_EQ(BlocIdentiteVA(p), BlocVA());
    EXPECT_EQ(BlocIdentiteVS(p), BlocVS());
}

TEST_F(Authentification, ValeursVerifiees) {
    const INSTANTANE_MEMOIRE s = Signee(*va, *vs);
    const PIDENT p = AnalyseBancaire(s, DECEMBRE_2026, Cles(*va, *vs));
    EXPECT_EQ(p.CODRSA_VA, 1);
    EXPECT_EQ(p.CODRSA_VS, 1);
    EXPECT_FALSE(p.ERR_AUTH);
    EXPECT_FALSE(p.ERR_CCR);
    EXPECT_TRUE(p.JOURN_BUG.E.empty()) << p.JOURN_BUG.E.size();
    // A successful check is logged in JOURN_INFO at each area's start.
    EXPECT_TRUE(Contient(p.JOURN_INFO, 956, 224));
    EXPECT_TRUE(Contient(p.JOURN_INFO, vsDebut, 235));
}

TEST_F(Authentification, ClesFaussesOuAbsentes) {
    const INSTANTANE_MEMOIRE s = Signee(*va, *vs);
    // Another key pair: both values are false.
    PIDENT p = AnalyseBancaire(s, DECEMBRE_2026, Cles(*autreVa, *autreVs));
    EXPECT_TRUE(p.ERR_AUTH);
    // A wrong value is logged 3 bytes into the header (959 = 956 + 3), at the key index byte.
    EXPECT_TRUE(Contient(p.JOURN_BUG, 959, 90));
    EXPECT_TRUE(Contient(p.JOURN_BUG, vsDebut + 3, 215));
    // Only the VS key right: the card is authenticated by its VS.
    p = AnalyseBancaire(s, DECEMBRE_2026, Cles(*autreVa, *vs));
    // A right VS alone is enough to clear ERR_AUTH, even though the VA is still logged as false.
    EXPECT_FALSE(p.ERR_AUTH);
    EXPECT_TRUE(Contient(p.JOURN_BUG, 959, 90));
    // No key: recorded as unknown, not as false.
    p = AnalyseBancaire(s, DECEMBRE_2026, {});
    EXPECT_TRUE(p.CLE_INCONNUE);
    EXPECT_TRUE(p.ERR_AUTH);
    EXPECT_TRUE(p.JOURN_BUG.E.empty());
    EXPECT_TRUE(Contient(p.JOURN_INFO, 959, INFO_CLE_INCONNUE));
    EXPECT_TRUE(Contient(p.JOURN_INFO, vsDebut + 3, INFO_CLE_INCONNUE));
}

TEST_F(Authentification, EnteteFausse) {
    // Key index 5 is beyond the three VA keys.
    INSTANTANE_MEMOIRE s = Signee(*va, *vs, 5, 7);
    PIDENT p = AnalyseBancaire(s, DECEMBRE_2026, Cles(*va, *vs));
    EXPECT_TRUE(Contient(p.JOURN_BUG, 959, 135));
    EXPECT_TRUE(Contient(p.JOURN_BUG, vsDebut + 3, 217));
    // A header whose check code is wrong.
    s = Signee(*va, *vs);
    // Flipping one bit of the index byte leaves the header's check code wrong, and this is logged
    // at the header start.
    s.TRANSTAB[959] ^= 0x01;
    p = AnalyseBancaire(s, DECEMBRE_2026, Cles(*va, *vs));
    EXPECT_TRUE(Contient(p.JOURN_BUG, 956, 56));
    EXPECT_TRUE(p.ERR_CCR);
}

TEST(ClesBancaires, FichierDeReference) {
    DossierTemporaire d;
    // Each line is a tag, an index and a '#' with hex digits, and lines may end in CRLF or LF. The
    // leading zero of "#0ABC" still makes two bytes.
    d.Ecrit("cles.txt",
            "# VA/VS public moduli, exponent 3\r\n"
            "VA 0 #C0FFEE\r\n"
            "\n"
            "VS 2 #0ABC\n"
            "VS 3 123\n"    // no '#': ignored
            "VA 1 #12G4\n"  // not hexadecimal: ignored
            "XX 1 #12\n");
    const CLES_BANCAIRES k = LitClesBancaires(d.Fichier("cles.txt"));
    EXPECT_EQ(k.VA, (std::map<int, std::vector<OCTET>>{{0, {0xC0, 0xFF, 0xEE}}}));
    EXPECT_EQ(k.VS, (std::map<int, std::vector<OCTET>>{{2, {0x0A, 0xBC}}}));
    // A missing file gives empty key maps, not an error.
    const CLES_BANCAIRES rien = LitClesBancaires(d.Fichier("absent.txt"));
    EXPECT_TRUE(rien.VA.empty() && rien.VS.empty());
}

}  // namespace

namespace {

// Arbitrary memories: the analysis stays within its journals and its transaction list, and
// finishes (under the sanitizers: reads nothing outside the memory).
TEST(AnalyseBancaire, MemoiresQuelconques) {
    std::mt19937 g(18);
    const INSTANTANE_MEMOIRE modele = CarteBancaire();
    for (int i = 0; i < 300; ++i) {
        INSTANTANE_MEMOIRE s = modele;
        // Half the runs keep the sample's pointers, so the zones are walked.
        const std::size_t bas = i % 2 ? 0 : 512;
        const std::size_t haut = i % 2 ? 1281 : 1248;
        for (std::size_t k = bas; k < haut; ++k) {
            if (i % 3 == 0 || g() % 4 == 0) s.TRANSTAB[k] = static_cast<OCTET>(g());
        }
        // Pointers are decoded again, since the pointer bytes may have changed.
        DecodePointeurs(s);
        const PIDENT p = AnalyseBancaire(s, DECEMBRE_2026, {});
        // 200 is the journal capacity shown in JournalPleinEtDoublons.
        ASSERT_LE(p.JOURN_BUG.E.size(), 200u);
        ASSERT_LE(p.JOURN_INFO.E.size(), 200u);
        ASSERT_LE(p.TRANSACTION.size(), 200u);
        // Records with day 0 are never kept, as the "day 0" anomaly case also shows.
        for (const TTRANSACTION& t : p.TRANSACTION) ASSERT_GT(t.JOUR, 0);
        // Called only so that building the lines runs on the scrambled data too.
        LignesTransactions(p);
    }
}

}  // namespace
