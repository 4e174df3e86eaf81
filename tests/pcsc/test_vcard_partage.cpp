// SPDX-License-Identifier: GPL-3.0-or-later
// quibo-vcard and the workbench on one card file at the same time: no answered change is lost.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cardaccess/echange.h"
#include "model/contextes.h"
#include "simulation/systemefichiers.h"
#include "support/fixtures.h"
#include "support/systeme_test.h"
#include "vcard/vcard.h"

namespace {

using Octets = std::vector<OCTET>;

// A powered ISO card whose MF holds a linear fixed EF (SFI 2) of two 4-byte records.
Octets CarteEnregistrements() {
    // The MF is pushed first, so it sits at index 0, the index the EF's PARENT points to.
    SYSTEME_FICHIERS sf;
    OBJET_SF mf;
    mf.FID = 0x3F00;
    sf.OBJETS.push_back(mf);
    OBJET_SF ef;
    ef.GENRE = SF_EF_LINEAIRE;
    ef.FID = 0x2F10;
    ef.PARENT = 0;
    ef.SFI = 2;
    ef.LG_ENREG = 4;
    // The body is 8 zero bytes, two records of LG_ENREG 4 bytes each.
    ef.CORPS.assign(8, 0);
    sf.OBJETS.push_back(ef);
    Octets zone;
    EncodeSystemeFichiers(sf, zone);
    // This is the 16-byte header in front of the encoded zone. Byte 0 is the card type and bytes 4
    // to 7 hold the zone size, least significant byte first: a zone of 0x012C bytes gives 2C 01 00
    // 00. Byte 9 set to 1 makes the card start powered.
    Octets o(16, 0);
    o[0] = ISO78164;
    for (int i = 0; i < 4; ++i) o[4 + i] = static_cast<OCTET>(zone.size() >> (8 * i));
    o[9] = 1;
    o[12] = 0x90;
    o.insert(o.end(), zone.begin(), zone.end());
    return o;
}

// The record number comes first, then the low 24 bits of the round number, most significant byte
// first: Valeur(2, 300) is 02 00 01 2C. Every round and every writer therefore writes a different
// value, so a write overwritten by the other process shows as a mismatch.
Octets Valeur(OCTET enreg, int i) {
    return {enreg, static_cast<OCTET>(i >> 16), static_cast<OCTET>(i >> 8), static_cast<OCTET>(i)};
}

class VcardPartage : public SystemeTest {
  protected:
    DossierTemporaire d_;
};

TEST_F(VcardPartage, LaConsoleEtLaCarteVirtuelleNePerdentRien) {
    const std::string f = d_.Fichier("partagee.SIM");
    d_.EcritOctets("partagee.SIM", CarteEnregistrements());
    constexpr int TOURS = 300;

    // The virtual card, as pcscd's reader driver would drive it, writes record 2.
    pid_t fils = ::fork();
    ASSERT_GE(fils, 0);
    // The child drives the virtual card directly. UPDATE RECORD with P1 02 and P2 0x14 (SFI 2 in
    // the high five bits, 100 meaning "record number in P1") is followed by READ RECORD of the
    // same record. A good read is 6 bytes: the 4 written bytes and SW1 SW2. Its exit code is the
    // count of lost rounds, capped at 255.
    if (fils == 0) {
        TCarteVirtuelle carte(3, f);
        int perdus = 0;
        for (int i = 0; i < TOURS; ++i) {
            Octets maj = {0x00, 0xDC, 0x02, 0x14, 0x04}, r;
            const Octets v = Valeur(2, i);
            maj.insert(maj.end(), v.begin(), v.end());
            carte.Traite(maj, r);
            const bool ecrit = r == Octets{0x90, 0x00};
            carte.Traite({0x00, 0xB2, 0x02, 0x14, 0x04}, r);
            if (!ecrit || r.size() != 6 || !std::equal(v.begin(), v.end(), r.begin())) ++perdus;
        }
        ::_exit(std::min(perdus, 255));
    }

    // The workbench writes record 1 through the dispatcher meanwhile.
    int perdus = 0;
    // The parent binds context 1 to the same file on every round and writes record 1. It uses p1p2
    // 0x0114, meaning P1 01 with the same P2, then reads the record back through EchangeCarte,
    // both processes working at once.
    for (int i = 0; i < TOURS; ++i) {
        Contexte(1)->SIMUL = true;
        Contexte(1)->NOMSIMUL = f;
        const Octets v = Valeur(1, i);
        TPDU t;
        std::copy(v.begin(), v.end(), t.DATA.begin() + IDX_DONNEES);
        std::int32_t status = 0;
        EchangeCarte(1, OP_ISO_IN, 0x00, 0xDC, 0x0114, 4, t, -1, status);
        const bool ecrit = status == 0 && Contexte(1)->ME1 == 0x90;
        TPDU l;
        EchangeCarte(1, OP_ISO_OUT, 0x00, 0xB2, 0x0114, 0, l, 4, status);
        if (!ecrit || status != 0 ||
            !std::equal(v.begin(), v.end(), l.DATA.begin() + IDX_DONNEES)) {
            ++perdus;
        }
    }
    // The child's count is only read after the parent's own loop, so both loops have overlapped
    // for their whole length.
    int etat = 0;
    ASSERT_EQ(::waitpid(fils, &etat, 0), fils);
    ASSERT_TRUE(WIFEXITED(etat));
    EXPECT_EQ(WEXITSTATUS(etat), 0) << "changes lost by the virtual card";
    EXPECT_EQ(perdus, 0) << "changes lost by the workbench";
}

}  // namespace
