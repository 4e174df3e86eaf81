// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <thread>

#include "cardaccess/echange.h"
#include "cardaccess/traceio.h"
#include "cartes_test.h"
#include "language/interpreteur.h"
#include "memorycards/lecturememoire.h"
#include "memorycards/ongletsmap.h"
#include "model/catalogue.h"
#include "model/contextes.h"
#include "support/systeme_test.h"

namespace {

// A host that answers the map's questions as scripted and keeps the orders sent to the card.
class HoteMap : public HoteEnregistreur {
  public:
    bool Question(const std::string& texte) override {
        questions.push_back(texte);
        return reponseQuestion;
    }
    // The person presses the progress box's button after `ordresAvantAbandon` orders.
    bool ProgressionAbandon() override {
        return ordresAvantAbandon >= 0 && ordresAvantAbandon-- == 0;
    }
    std::vector<std::string> questions;
    bool reponseQuestion = true;
    int ordresAvantAbandon = -1;
};

struct ORDRE_VU {
    OCTET ins = 0;
    int adresse = 0;
    int p3 = 0;
};

// The orders of the I/O trace lines "CTX1 -> BC B0 09 C0 20".
std::vector<ORDRE_VU> Ordres(const std::vector<std::string>& lignesIO) {
    std::vector<ORDRE_VU> o;
    for (const std::string& l : lignesIO) {
        if (l.rfind("CTX1 -> ", 0) != 0) continue;
        unsigned cla, ins, p1, p2, p3 = 0;
        if (std::sscanf(l.c_str() + 8, "%x %x %x %x %x", &cla, &ins, &p1, &p2, &p3) < 4) continue;
        o.push_back(
            {static_cast<OCTET>(ins), static_cast<int>(p1 * 256 + p2), static_cast<int>(p3)});
    }
    return o;
}

// Reads of [a, b) as the map sends them: 32 bytes at a time, the rest in one order.
std::vector<ORDRE_VU> Lectures(int a, int b) {
    std::vector<ORDRE_VU> o;
    for (; a + 64 < b; a += 64) o.push_back({0xB0, a, 32});
    if (a < b) o.push_back({0xB0, a, (b - a) / 2});
    return o;
}

void Ajoute(std::vector<ORDRE_VU>& a, const std::vector<ORDRE_VU>& b) {
    a.insert(a.end(), b.begin(), b.end());
}

bool operator==(const ORDRE_VU& a, const ORDRE_VU& b) {
    return a.ins == b.ins && a.adresse == b.adresse && a.p3 == b.p3;
}
std::ostream& operator<<(std::ostream& os, const ORDRE_VU& o) {
    return os << std::hex << int(o.ins) << "@" << o.adresse << "/" << std::dec << o.p3;
}

class Map : public SystemeTest {
  protected:
    void SetUp() override {
        SystemeTest::SetUp();
        DefinitTraceIOVisible(true);
    }
    void TearDown() override {
        DefinitTraceIOVisible(false);
        SystemeTest::TearDown();
    }
    // Powers up a copy of a sample card (or a test image) in context 1.
    void Carte(const std::string& echantillon) {
        d_.EcritOctets("carte.SIM", LitOctets(DossierSources() + "data/samples/" + echantillon));
        MiseSousTension();
    }
    void Carte(const ImageTest& im) {
        d_.EcritOctets("carte.SIM", im.o);
        MiseSousTension();
    }
    void MiseSousTension() { ASSERT_EQ(Execute("MST FILE='" + d_.Fichier("carte.SIM") + "'"), 0); }
    // Memory bytes of the card file.
    Octets Memoire() const {
        const Octets f = LitOctets(d_.Fichier("carte.SIM"));
        return Octets(f.begin() + 2, f.begin() + (f[0] == M9 ? 2 + 8429 : 2 + 1281));
    }
    // Checks that the snapshot holds exactly the bytes of [bas/2, fin/2) from the card.
    void LuExactement(const INSTANTANE_MEMOIRE& s, int bas, int fin) {
        const Octets m = Memoire();
        for (int k = 0; k < static_cast<int>(s.TRANSTAB.size()); ++k) {
            const bool attendu = k >= bas / 2 && k < fin / 2;
            ASSERT_EQ(s.Lu(k), attendu) << k;
            if (attendu) {
                ASSERT_EQ(s.TRANSTAB[static_cast<std::size_t>(k)], m[static_cast<std::size_t>(k)])
                    << k;
            }
        }
        EXPECT_EQ(s.PLUS_BAS, bas);
    }
    static FournisseurPIN Script(std::deque<std::string> saisies) {
        auto file = std::make_shared<std::deque<std::string>>(std::move(saisies));
        return [file]() -> std::optional<std::string> {
            if (file->empty()) return std::nullopt;
            std::string s = file->front();
            file->pop_front();
            return s;
        };
    }

    HoteMap hote;
    DossierTemporaire d_;
};

// The personalised bank card through the real-card path: manufacturer zone, free-reading
// zone, then the holder code, and the zones from ADM. Badly formed codes are refused with
// 141 and never reach the card.
TEST_F(Map, CarteBancaireLueCommeUneCarteReelle) {
    Carte("B4B0.SIM");
    hote.Vide();
    INSTANTANE_MEMOIRE s;
    ASSERT_EQ(LectureMemoireM4(1, Script({"123", "12a4", "1234"}), s, SOURCE_MEMOIRE::CARTE), 0);
    EXPECT_EQ(hote.questions, std::vector<std::string>(2, Message(141)));
    EXPECT_TRUE(hote.Boites().empty());
    std::vector<ORDRE_VU> attendu = Lectures(2496, 2560);
    Ajoute(attendu, Lectures(1792, 2496));
    attendu.push_back({0x20, 0, 4});
    attendu.push_back({0x40, 0, 0});
    Ajoute(attendu, Lectures(824, 1792));
    EXPECT_EQ(Ordres(hote.LignesIO()), attendu);
    LuExactement(s, 824, 2560);
    EXPECT_EQ(s.CARTE, B4B0);
    EXPECT_FALSE(s.SIMULE);
    EXPECT_TRUE(s.P.VALIDES);
    // The last order's answer count includes SW1 SW2: nothing lands past the memory.
    EXPECT_EQ(s.TRANSTAB.size(), 1281u);
    EXPECT_EQ(s.TRANSTAB[1280], 0xFF);
}

TEST_F(Map, CodeAbandonneOuMalForme) {
    struct {
        std::deque<std::string> saisies;
        bool ok141;  // the person answers OK to message 141
        std::size_t questions;
    } cas[] = {
        {{"123"}, false, 1},  // 141, then "Annuler"
        {{"12a4"}, true, 1},  // 141, then the PIN dialog is cancelled
        {{}, true, 0},        // cancelled at once
        {{"12345"}, true, 1},
    };
    for (const auto& c : cas) {
        Carte("B4B0.SIM");
        hote.Vide();
        hote.questions.clear();
        hote.reponseQuestion = c.ok141;
        INSTANTANE_MEMOIRE s;
        EXPECT_EQ(LectureMemoireM4(1, Script(c.saisies), s, SOURCE_MEMOIRE::CARTE), 0);
        EXPECT_EQ(hote.questions.size(), c.questions);
        for (const ORDRE_VU& o : Ordres(hote.LignesIO())) EXPECT_EQ(o.ins, 0xB0);
        LuExactement(s, 1792, 2560);
    }
}

// A wrong code is counted by the card and asked again; the right one opens the card.
TEST_F(Map, CodeFauxPuisJuste) {
    Carte("B4B0.SIM");
    hote.Vide();
    INSTANTANE_MEMOIRE s;
    ASSERT_EQ(LectureMemoireM4(1, Script({"4321", "1234"}), s, SOURCE_MEMOIRE::CARTE), 0);
    ASSERT_EQ(hote.Boites().size(), 1u);
    EXPECT_EQ(hote.Boites()[0].second, "1 " + Message(63));
    LuExactement(s, 824, 2560);
}

// A factory M4 card has no usable pointers: read a word at a time downwards; the card refuses
// the default key word, which ends the reading with message 61.
TEST_F(Map, PointeursInvalidesLusMotAMot) {
    Carte("M4.SIM");
    hote.Vide();
    INSTANTANE_MEMOIRE s;
    EXPECT_EQ(LectureMemoireM4(1, Script({}), s, SOURCE_MEMOIRE::CARTE), ST_MAP_LECTURE);
    std::vector<ORDRE_VU> attendu = Lectures(2496, 2560);
    for (int a = 2488; a >= 520; a -= 8) attendu.push_back({0xB0, a, 4});
    EXPECT_EQ(Ordres(hote.LignesIO()), attendu);
    ASSERT_EQ(hote.Boites().size(), 1u);
    EXPECT_EQ(hote.Boites()[0].second, Message(61));
    EXPECT_FALSE(s.P.VALIDES);
    LuExactement(s, 528, 2560);
}

// Lock byte with LC set: no code; [ADS, ADL) or all from 512 by bits 5..3 of byte 1276. An
// empty free-reading zone (ADL = 2496) sends no order.
TEST_F(Map, SansCodeEtZoneVide) {
    ImageTest im = ImageTest::M4(B4B0);
    im.PointeursM4(2496, 1016, 1016, 1016, 800, 560);
    im.Memoire(2552, {0x00, 0x00, 0x40, 0xFF});
    Carte(im);
    hote.Vide();
    INSTANTANE_MEMOIRE s;
    EXPECT_EQ(LectureMemoireM4(1, Script({}), s, SOURCE_MEMOIRE::CARTE), 0);
    std::vector<ORDRE_VU> attendu = Lectures(2496, 2560);
    Ajoute(attendu, Lectures(560, 2496));
    EXPECT_EQ(Ordres(hote.LignesIO()), attendu);
    LuExactement(s, 560, 2560);
}

TEST_F(Map, CarteM9LueCommeUneCarteReelle) {
    Carte("M9.SIM");
    hote.Vide();
    INSTANTANE_MEMOIRE s;
    // No code is presented on an M9 card: the card refuses the access zone, which ends the
    // reading with message 61 and what was read so far.
    EXPECT_EQ(LectureMemoireM9(1, s, SOURCE_MEMOIRE::CARTE), ST_MAP_LECTURE);
    const int E = 4320;
    std::vector<ORDRE_VU> attendu = Lectures(E - 88, E);
    Ajoute(attendu, Lectures(3072, E - 88));
    Ajoute(attendu, Lectures(1024, 3072));
    Ajoute(attendu, Lectures(696, 1024));
    Ajoute(attendu, Lectures(632, 696));
    EXPECT_EQ(Ordres(hote.LignesIO()), attendu);
    LuExactement(s, 696, E);
    EXPECT_EQ(s.FIN, E);
    const ONGLETS_MAP o = OngletsM9(s);
    ASSERT_FALSE(o.ZA.empty());
    EXPECT_EQ(o.ZA[0].HEXA, "? ? ? ? ? ? ? ?");
    ASSERT_FALSE(o.ZC.empty());
    EXPECT_EQ(o.ZC[0].HEXA, "01 02 03 04");
}

TEST_F(Map, LectureArreteeParLaBoiteDeProgression) {
    Carte("B4B0.SIM");
    hote.Vide();
    hote.ordresAvantAbandon = 3;
    INSTANTANE_MEMOIRE s;
    EXPECT_EQ(LectureMemoireM4(1, Script({"1234"}), s, SOURCE_MEMOIRE::CARTE), ST_MAP_LECTURE);
    std::vector<ORDRE_VU> attendu = Lectures(2496, 2560);
    Ajoute(attendu, {{0xB0, 1792, 32}, {0xB0, 1856, 32}});
    EXPECT_EQ(Ordres(hote.LignesIO()), attendu);
    EXPECT_EQ(s.PLUS_BAS, 2496);
}

TEST_F(Map, FinM9HorsLimitesRefusee) {
    Carte("M9.SIM");
    Contexte(1)->PT_M9()->ADFINM9 = 16864;
    hote.Vide();
    INSTANTANE_MEMOIRE s;
    EXPECT_EQ(LectureMemoireM9(1, s, SOURCE_MEMOIRE::CARTE), ST_MAP_FIN_M9);
    EXPECT_TRUE(Ordres(hote.LignesIO()).empty());
    EXPECT_EQ(hote.Boites().size(), 1u);
}

// On a simulated context the map takes the whole memory from the file, without any order.
TEST_F(Map, ContexteSimuleLuDepuisLeFichier) {
    for (const char* f : {"M4.SIM", "B4B0.SIM", "M9.SIM"}) {
        SCOPED_TRACE(f);
        Carte(f);
        hote.Vide();
        INSTANTANE_MEMOIRE s;
        const bool m9 = std::string(f) == "M9.SIM";
        ASSERT_EQ(m9 ? LectureMemoireM9(1, s) : LectureMemoireM4(1, Script({}), s), 0);
        EXPECT_TRUE(Ordres(hote.LignesIO()).empty());
        EXPECT_TRUE(s.SIMULE);
        EXPECT_EQ(s.PLUS_BAS, 512);
        EXPECT_EQ(s.TRANSTAB, Memoire());
    }
}

// The capture writes an image that powers up and maps back to the same memory; a simulated
// card's capture is its file, byte for byte.
TEST_F(Map, CaptureRelueOctetPourOctet) {
    for (const char* f : {"M9.SIM", "B4B0.SIM"}) {
        SCOPED_TRACE(f);
        const bool m9 = std::string(f) == "M9.SIM";
        Carte(f);
        INSTANTANE_MEMOIRE s;
        ASSERT_EQ(m9 ? LectureMemoireM9(1, s) : LectureMemoireM4(1, Script({}), s), 0);
        // Another card powered in the context, then forgotten: the snapshot stays as read.
        d_.EcritOctets("autre.SIM", LitOctets(DossierSources() + "data/samples/M4.SIM"));
        ASSERT_EQ(Execute("MST FILE='" + d_.Fichier("autre.SIM") + "'"), 0);
        RazCarte(1);
        const std::string capture = d_.Fichier("capture.SIM");
        ASSERT_EQ(CaptureInstantane(s, capture), 0);
        const Octets image = LitOctets(capture);
        const Octets original = LitOctets(DossierSources() + "data/samples/" + f);
        ASSERT_EQ(image.size(), original.size());
        EXPECT_TRUE(
            std::equal(image.begin(), image.begin() + (m9 ? 8431 : 1283), original.begin()));
        if (m9) {
            EXPECT_EQ(Differences(image, original), "none");
        }
        // A later power-up or forget leaves the snapshot alone.
        ASSERT_EQ(Execute("MST FILE='" + capture + "'"), 0);
        INSTANTANE_MEMOIRE relu;
        ASSERT_EQ(m9 ? LectureMemoireM9(1, relu) : LectureMemoireM4(1, Script({}), relu), 0);
        EXPECT_EQ(relu.TRANSTAB, s.TRANSTAB);
        EXPECT_EQ(relu.MCE, s.MCE);
    }
    INSTANTANE_MEMOIRE vide;
    EXPECT_EQ(CaptureInstantane(vide, d_.Fichier("rien.SIM")), ST_MAP_ECRITURE);
    INSTANTANE_MEMOIRE s;
    s.CARTE = M4;
    s.TRANSTAB.assign(1281, 0xFF);
    EXPECT_EQ(CaptureInstantane(s, d_.Fichier("absent/x.SIM")), ST_MAP_ECRITURE);
}

// The map's reads hold the interpreter lock: a macro line waits for them.
TEST_F(Map, LectureTientLeVerrouDeLInterpreteur) {
    Carte("B4B0.SIM");
    std::atomic<int> libre{-1};
    FournisseurPIN pin = [&]() -> std::optional<std::string> {
        std::thread t([&] {
            std::unique_lock<std::recursive_mutex> l(VerrouInterpreteur(), std::try_to_lock);
            libre = l.owns_lock() ? 1 : 0;
        });
        t.join();
        return std::string("1234");
    };
    INSTANTANE_MEMOIRE s;
    ASSERT_EQ(LectureMemoireM4(1, pin, s, SOURCE_MEMOIRE::CARTE), 0);
    EXPECT_EQ(libre, 0);
}

// A reader that answers every read from an M4 image and refuses every validation (6F 00).
Octets memoireEssai;
int validations = 0;
std::vector<ORDRE_VU> ordresEssai;
void CarteRefusantLaValidation(int, TPDU& T, std::int32_t& STATUS) {
    STATUS = 0;
    PCONTEXTE_CARTE c = Contexte(1);
    if (T.DATA[0] == OP_MST) {
        T.DATA[5] = 0;
        return;
    }
    const OCTET ins = T.DATA[2];
    ordresEssai.push_back({ins, T.DATA[3] * 256 + T.DATA[4], T.LDATA > 4 ? T.DATA[5] : 0});
    if (ins == 0x40) ++validations;
    if (ins == 0xB0) {
        const int a = T.DATA[3] * 256 + T.DATA[4], n = T.DATA[5];
        for (int i = 0; i < n; ++i) {
            const std::size_t k = static_cast<std::size_t>(a / 2 + i);
            T.DATA[IDX_DONNEES + i] = k < memoireEssai.size() ? memoireEssai[k] : 0;
        }
        T.DATA[5] = static_cast<OCTET>(n);
        c->ME1 = 0x90;
        c->ME2 = 0x00;
    } else {
        T.DATA[5] = 0;
        c->ME1 = 0x6F;
        c->ME2 = 0x00;
    }
}

class MapLecteurScripte : public Map {
  protected:
    void SetUp() override {
        Map::SetUp();
        validations = 0;
        ordresEssai.clear();
        Contexte(1)->SIMUL = false;
        DefinitCarteEssai(1, CarteRefusantLaValidation);
    }
    void TearDown() override {
        DefinitCarteEssai(1, nullptr);
        Map::TearDown();
    }
};

// Bits 5 to 3 of byte 1276 all set: the whole memory from 512 is read, without a code.
TEST_F(MapLecteurScripte, LectureDepuis512SansCode) {
    ImageTest im = ImageTest::M4(M4);
    im.PointeursM4(1792, 1024, 888, 824, 800, 560);
    im.Memoire(2552, {0x38, 0x00, 0x40, 0xFF});
    memoireEssai.assign(im.o.begin() + 2, im.o.begin() + 2 + 1281);
    ChangerTypeCarte(1, M4);
    INSTANTANE_MEMOIRE s;
    EXPECT_EQ(LectureMemoireM4(1, Script({}), s), 0);
    std::vector<ORDRE_VU> attendu = Lectures(2496, 2560);
    Ajoute(attendu, Lectures(1792, 2496));
    Ajoute(attendu, Lectures(512, 1792));
    EXPECT_EQ(ordresEssai, attendu);
    EXPECT_EQ(s.PLUS_BAS, 512);
    EXPECT_EQ(validations, 0);
}

// The M9 lock byte E/2 - 4 decides how far down the reading goes.
TEST_F(MapLecteurScripte, OctetDeVerrouM9) {
    const Octets f = LitOctets(DossierSources() + "data/samples/M9.SIM");
    const int E = 4320;
    struct {
        OCTET verrou;
        int bas;
    } cas[] = {{0x00, 512}, {0x07, 512}, {0x20, 560}, {0x08, 632}, {0x40, 632}, {0x10, 632}};
    for (const auto& c : cas) {
        SCOPED_TRACE(int(c.verrou));
        memoireEssai.assign(f.begin() + 2, f.begin() + 2 + 8429);
        memoireEssai[E / 2 - 4] = c.verrou;
        ChangerTypeCarte(1, M9);
        Contexte(1)->PT_M9()->ADFINM9 = E;
        ordresEssai.clear();
        INSTANTANE_MEMOIRE s;
        EXPECT_EQ(LectureMemoireM9(1, s), 0);
        std::vector<ORDRE_VU> attendu = Lectures(E - 88, E);
        for (auto [a, b] : {std::pair{3072, E - 88},
                            {1024, 3072},
                            {696, 1024},
                            {632, 696},
                            {560, 632},
                            {512, 560}}) {
            if (a >= c.bas) Ajoute(attendu, Lectures(a, b));
        }
        EXPECT_EQ(ordresEssai, attendu);
        EXPECT_EQ(s.PLUS_BAS, c.bas);
        const ONGLETS_MAP o = OngletsM9(s);
        ASSERT_FALSE(o.JeuSecret.empty());
        EXPECT_EQ(o.JeuSecret[0].HEXA == "?? ?? ?? ??", c.bas > 560);
    }
}

// An invalidated card (MCH bit 4) whose validation fails: one try, message 61, no loop.
TEST_F(MapLecteurScripte, ValidationRefuseeSurCarteInvalideeArrete) {
    ImageTest im = ImageTest::M4(B4B0);
    im.PointeursM4(1792, 1024, 888, 824, 800, 560);
    im.Memoire(2552, {0x00, 0x00, 0x80, 0xFF});
    memoireEssai.assign(im.o.begin() + 2, im.o.begin() + 2 + 1281);
    ChangerTypeCarte(1, B4B0);
    Contexte(1)->PT_M4()->MCH = S4_IV;
    INSTANTANE_MEMOIRE s;
    EXPECT_EQ(LectureMemoireM4(1, Script({}), s), ST_MAP_LECTURE);
    EXPECT_EQ(validations, 1);
    EXPECT_EQ(s.PLUS_BAS, 1792);
}

}  // namespace
