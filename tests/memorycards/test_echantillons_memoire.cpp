// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <array>

#include "cartes_test.h"
#include "memorycards/memoire.h"

namespace {

// The sample memory cards of data/samples, worked on copies.
class EchantillonsMemoire : public CarteSimulee {
  protected:
    // Overwrites the fixture's card file with a sample read from the source tree, so each case
    // works on a copy and the sample itself is only read.
    void Copie(const std::string& nom) {
        d_.EcritOctets("carte.SIM", LitOctets(DossierSources() + "data/samples/" + nom));
    }
};

TEST_F(EchantillonsMemoire, MiseSousTension) {
    struct {
        const char* fichier;
        std::size_t taille;
        OCTET type;
        Octets atr;
    } cas[] = {
        {"M4.SIM", TAILLE_IMAGE_M4, M4, {0x3F, 0x65, 0x35, 0x66, 0x31, 0x04, 0x20}},
        {"B4B0.SIM", TAILLE_IMAGE_M4, B4B0, {0x3F, 0x65, 0x25, 0x08, 0x33, 0x04, 0x6C}},
        {"M9.SIM", TAILLE_IMAGE_M9, M9, {0x3F, 0x65, 0x35, 0x00, 0x03, 0x09, 0x68}},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.fichier);
        Copie(c.fichier);
        const Octets f = Fichier();
        ASSERT_EQ(f.size(), c.taille);
        EXPECT_EQ(f[0], c.type);
        // The state bytes sit at different file offsets in M4 and M9 images, so the power-off byte
        // is taken from the table that matches the type. Each sample must be stored powered off.
        EXPECT_EQ(f[c.type == M9 ? ETATS_M9.sousTension : ETATS_M4.sousTension], 0);
        const REPONSE r = MiseSousTension();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.donnees, c.atr);
        EXPECT_EQ(r.sw1, 0x90);
        EXPECT_EQ(r.sw2, 0x00);
    }
}

// The personalised bank card carries what its analysis will read: sound pointers, check
// codes on the manufacturer words, the bank application type, an identity area.
TEST_F(EchantillonsMemoire, CarteBancairePersonnalisee) {
    const Octets f = LitOctets(DossierSources() + "data/samples/B4B0.SIM");
    ASSERT_EQ(f.size(), TAILLE_IMAGE_M4);
    // File byte 0 holds the card type and card memory starts two bytes in, so MemoireM4 gets the
    // 1280 memory bytes that follow.
    const std::span<const OCTET> memoire(f.data() + 2, 1280);
    const MEMOIRE_CARTE m = MemoireM4(memoire);
    const POINTEURS p = LitPointeurs(m);
    EXPECT_TRUE(p.VALIDES);
    EXPECT_TRUE(OctetEtat(m) & S6_LC);
    // ADL is an address, twice a byte index. At most 2496 keeps p.ADL / 2 at or below byte 1248,
    // inside the view.
    EXPECT_LE(p.ADL, 2496);
    // A word whose check code is right is unchanged when the code is recomputed, so each copy must
    // still equal the stored word.
    for (std::size_t k : {1248u, 1252u, 1256u, 1260u, 1268u}) {
        std::array<OCTET, 4> mot = {memoire[k], memoire[k + 1], memoire[k + 2], memoire[k + 3]};
        CalculeCCR2(mot.data());
        EXPECT_TRUE(std::equal(mot.begin(), mot.end(), memoire.begin() + k)) << k;
    }
    for (std::size_t k : {1264u, 1272u}) {
        std::array<OCTET, 4> mot = {memoire[k], memoire[k + 1], memoire[k + 2], memoire[k + 3]};
        CalculeCCR1(mot.data());
        EXPECT_TRUE(std::equal(mot.begin(), mot.end(), memoire.begin() + k)) << k;
    }
    // Only the low six bits of byte 1264 count: 0xFF would give 0x3F00, and adding 0xE5 from byte
    // 1265 makes 0x3FE5.
    EXPECT_EQ(((memoire[1264] * 256) & 0x3FFF) + memoire[1265], 0x3FE5);
    EXPECT_EQ(memoire[p.ADL / 2], 0x2E);
    EXPECT_EQ(memoire[p.ADL / 2 + 1], 0x02);
    // The holder code 1234 opens the card.
    Copie("B4B0.SIM");
    ASSERT_EQ(MiseSousTension().status, 0);
    // These are the bytes CodePIN gives for 1234 in the Scot tests. The presentation is followed
    // by a validation (0x40), and access then reads 1.
    EXPECT_EQ(Ordre(0x20, 0, {0x04, 0x8D, 0x3F, 0xFF}).status, 0);
    EXPECT_EQ(Ordre(0x40, 0).sw2, 0x00);
    EXPECT_EQ(Fichier()[ETATS_M4.acces], 1);
}

}  // namespace
