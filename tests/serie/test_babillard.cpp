// SPDX-License-Identifier: GPL-3.0-or-later
// A reader that keeps sending printable bytes and never ends its frame: each receive ends
// with 81 once the frame's time at the line's speed and the silence time-out have passed,
// however often the bytes restart the silence timer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "cardaccess/entreessorties.h"
#include "emulateur.h"
#include "lecteur_test.h"

namespace {

// Writes a letter on the master side every `pas` until stopped.
class Babillard {
  public:
    Babillard(int maitre, std::chrono::milliseconds pas)
        : fil_([this, maitre, pas] {
              while (!arret_) {
                  const char c = 'A';
                  if (::write(maitre, &c, 1) < 0) break;
                  std::this_thread::sleep_for(pas);
              }
          }) {}
    ~Babillard() {
        arret_ = true;
        fil_.join();
    }

  private:
    std::atomic<bool> arret_{false};
    std::thread fil_;
};

TEST(LecteurBavard, ReceptionBorneeParLaTrame) {
    struct Cas {
        MOT16 bauds;
        OCTET bits, parite;
        int voulus, delai;
        double trame;  // seconds the wanted count takes on the line
    };
    // A pseudo-terminal keeps 8 data bits without parity: 10 bits a character.
    const Cas cas[] = {
        {9600, 8, PARITE_AUCUNE, 511, 1, 511 * 10 / 9600.0},
        {1200, 7, PARITE_PAIRE, 511, 1, 511 * 10 / 1200.0},
        {9600, 8, PARITE_AUCUNE, 255, 3, 255 * 10 / 9600.0},
    };
    for (const Cas& c : cas) {
        PaireTerminal paire;
        TEntreesSorties es;
        std::int32_t st = -5;
        es.OuvrirCom(paire.Esclave(), c.bauds, c.bits, c.parite, UN_BIT_STOP, st);
        ASSERT_EQ(st, 0);
        Babillard b(paire.Maitre(), std::chrono::milliseconds(20));
        TPDU r;
        int l = c.voulus;
        const double s = Duree([&] { es.RECEIVE(l, 0x03, c.delai, r, "P", st); });
        const double borne = c.trame + c.delai;
        EXPECT_EQ(st, 81) << c.bauds;
        EXPECT_GT(l, 0);
        EXPECT_LT(l, c.voulus);
        EXPECT_EQ(r.LDATA, l);
        // Not ended by a silence, nor much after the bound (a loaded machine may add a few
        // seconds, never the minutes of a byte-by-byte restarted timer).
        EXPECT_GE(s, borne - 0.05) << c.bauds;
        EXPECT_LT(s, borne + 4) << c.bauds;
    }
}

class LecteurBavardPilote : public LecteurSerie {};

// The TLP224 driver gives up on the first attempt with 81, the status the user sees.
TEST_F(LecteurBavardPilote, MiseSousTensionFinitSur81) {
    PaireTerminal paire;
    ASSERT_TRUE(Lie(TLP224, paire.Esclave()));
    Babillard b(paire.Maitre(), std::chrono::milliseconds(20));
    TPDU t;
    std::int32_t status = 0;
    const double s = Duree([&] { Echange(OP_MST, 0, 0, {}, 0, t, status); });
    EXPECT_EQ(status, 81);
    EXPECT_LT(s, 511 * 10 / 9600.0 + 3 + 4);
}

}  // namespace
