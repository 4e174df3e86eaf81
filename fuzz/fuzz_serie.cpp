// SPDX-License-Identifier: GPL-3.0-or-later
// Serial reader drivers fed arbitrary reader bytes: power-up, a command in, a command out and a
// power-down, as typed commands and explorers reach them.
// Input: byte 0 the reader type, byte 1 the reader address, byte 2 option bits (1: warm
// power-up as well, 2: full ISO 7816-3 lengths, 4: I/O trace on, 8: exchanges through
// EchangeCarte rather than EchangeISO, 16: the card typed ISO 7816-4 after power-up), bytes
// 3-6 CLA INS P1 P2, byte 7 Lc, byte 8 Le; the rest is what the reader sends, in order. Once
// it is spent the reader is silent.
#include <algorithm>
#include <filesystem>
#include <string>

#include "cardaccess/echange.h"
#include "cardaccess/entreessorties.h"
#include "language/interpreteur.h"
#include "model/configuration.h"
#include "model/contextes.h"
#include "model/trace.h"
#include "support.h"

namespace {

class LigneFuzz final : public TLigneEssai {
  public:
    void Charge(const std::uint8_t* d, std::size_t n) {
        data_ = d;
        reste_ = n;
    }
    void Ecrire(const OCTET*, int) override {}
    bool Lire(OCTET& o) override {
        if (reste_ == 0) return false;
        o = *data_++;
        --reste_;
        return true;
    }

  private:
    const std::uint8_t* data_ = nullptr;
    std::size_t reste_ = 0;
};

LigneFuzz g_ligne;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t ENTETE = 9;
    if (size < ENTETE) return 0;
    const int ctx = 1;
    PCONTEXTE_CARTE c = Contexte(ctx);
    if (c == nullptr) return 0;
    const OCTET options = data[2];
    ConfigurationModifiable()->C_Lecteur7816_3_Full = (options & 2) != 0;
    ConfigurationModifiable()->CB_Trace = (options & 4) != 0;
    VideListeTrace();

    c->LECTEUR = static_cast<TYP_LEC>(data[0] % PCSC);
    c->ADRLEC = data[1];
    c->PORT_ES = "ttyFUZZ";
    c->PCSC_NUM = -1;
    c->SIMUL = false;
    if (!c->ES) c->ES = std::make_unique<TEntreesSorties>();
    g_ligne.Charge(data + ENTETE, size - ENTETE);
    c->ES->BrancherLigneEssai(&g_ligne);

    const OCTET cla = data[3], ins = data[4];
    const MOT16 p1p2 = static_cast<MOT16>(data[5] << 8 | data[6]);
    const int lc = data[7], le = data[8];

    CommandeFuzz(ctx, "MST");
    if (options & 1) CommandeFuzz(ctx, "MST WARM");
    if (options & 16) CommandeFuzz(ctx, "CARTE = ISO7816_4");
    TPDU t;
    std::int32_t status = 0;
    for (int i = 0; i < lc; ++i) t.DATA[IDX_DONNEES + i] = static_cast<OCTET>(i);
    if (options & 8) {
        EchangeCarte(ctx, OP_ISO_IN, cla, ins, p1p2, lc, t, -1, status);
        VerifieEchec(status, t);
        t = TPDU{};
        EchangeCarte(ctx, OP_ISO_OUT, cla, ins, p1p2, 0, t, le, status);
        VerifieEchec(status, t);
    } else {
        // The response records stay in the card's tree, freed with it.
        TAdEnr noeud = nullptr;
        EchangeISO(ctx, cla, ins, p1p2, lc, t, -1, noeud, status);
        t = TPDU{};
        EchangeISO(ctx, cla, ins, p1p2, 0, t, le, noeud, status);
    }
    CommandeFuzz(ctx, "MHT");

    c->ES->Fermer();
    RazCarte(ctx);
    VideListeTrace();
    return 0;
}
