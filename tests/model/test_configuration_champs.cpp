// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/configuration.h"

namespace {

// Each field of the record at its documented place: the default record's bytes there, and
// a value put there that reads back into the field it belongs to.
TEST(ChampsConfiguration, PlaceDeChaqueChamp) {
    // One row per field: its offset in the serialised image, the bytes the default record holds
    // there, the bytes written over them, and a check run on the record parsed back from the
    // patched image.
    struct Cas {
        std::size_t place;
        // Compared for exactly its own length, so a row pins only the bytes it lists and says
        // nothing about the bytes after them.
        std::vector<OCTET> defaut;  // bytes of the default record
        std::vector<OCTET> pose;    // bytes put there by hand
        // Looks only at the fields the row's bytes reach. Other fields are left to their own rows.
        std::function<bool(const CONFIGURATION&)> lu;
    };
    const Cas cas[] = {
        {0x0000,
         {8, 'V', ' ', '0', '.', '3', '.', '0', '0'},
         {2, 'V', '9'},
         [](const CONFIGURATION& c) { return c.VERSION == "V9"; }},
        {0x0100,
         {10, 0, 0, 0},
         {3, 0, 0, 0},
         [](const CONFIGURATION& c) { return c.NUM_TRACE == 3; }},
        {0x0104,
         {4, 4, 4, 4},
         {4, 11, 4, 4},
         [](const CONFIGURATION& c) { return c.LECTEUR[1] == static_cast<TYP_LEC>(11); }},
        {0x0208,
         {4, '-', '-', '-', '-'},
         {1, 'X'},
         [](const CONFIGURATION& c) { return c.PORT[1] == "X"; }},
        {0x0514,
         {0xFF, 0xFF, 0xFF, 0xFF},
         {2, 0, 0, 0},
         [](const CONFIGURATION& c) { return c.PCSC_NUM[3] == 2; }},
        {0x0D1C,
         {2, 'F', 'R'},
         {2, 'E', 'N'},
         [](const CONFIGURATION& c) { return c.LANGUE == "EN"; }},
        {0x1620,
         {0x58, 0x02, 0, 0},
         {1, 1, 0, 0},
         [](const CONFIGURATION& c) { return c.HAUTEUR == 257; }},
        {0x1624,
         {0x20, 0x03, 0, 0},
         {2, 1, 0, 0},
         [](const CONFIGURATION& c) { return c.LARGEUR == 258; }},
        {0x1628,
         {0x00, 0x08},
         {0x00, 0x04},
         [](const CONFIGURATION& c) { return c.RSA_BITS == 1024; }},
        {0x162C, {20, 0}, {7, 0}, [](const CONFIGURATION& c) { return c.ITER_LEHMAN == 7; }},
        {0x162E, {20, 0}, {9, 0}, [](const CONFIGURATION& c) { return c.ITER_RABIN == 9; }},
        {0x1631, {1}, {0}, [](const CONFIGURATION& c) { return !c.TEST_LEHMAN && c.TEST_RABIN; }},
        {0x1634,
         {2, 0, 0, 0},
         {1, 0, 0, 0},
         [](const CONFIGURATION& c) { return c.RSA_OPTION == 1; }},
        {0x1638,
         {5, 0, 0, 0, '6', 0, '5', 0},
         {1, 0, 0, 0, '3', 0},
         [](const CONFIGURATION& c) { return c.RSA_EXPOSANT == "3"; }},
        {0x1E3C,
         {17, 0, 32, 0},
         {5, 0, 6, 0},
         [](const CONFIGURATION& c) { return c.EXP_MIN == 5 && c.EXP_MAX == 6; }},
        {0x1E40,
         {0, 0, 0, 1, 1, 1},
         {0, 1, 0, 1, 0, 1},
         [](const CONFIGURATION& c) {
             // Six single-byte flags. The check picks an entry that stays 0, one the patch turns
             // to 1, and one in the second array that reads 0 after the patch.
             return !c.RSA_OPTIONS_A[0] && c.RSA_OPTIONS_A[1] && !c.RSA_OPTIONS_B[1];
         }},
        {0x1E46,
         {1, 1, 0, 0},
         {1, 0, 2, 1},
         [](const CONFIGURATION& c) {
             // Four consecutive single-byte fields. The patch clears CB_tag from its default 1,
             // and AFFICHAGE and SIM_NOMMAGE take the raw byte values 2 and 1.
             return c.CB_legende && !c.CB_tag && c.AFFICHAGE == 2 && c.SIM_NOMMAGE == 1;
         }},
        {0x1E4A,
         {0, 0, 0xFF, 0xFF, 0},
         {0x00, 0x6F, 0xFF, 0x6F, 2},
         [](const CONFIGURATION& c) {
             // Two 16-bit words stored low byte first, then one byte. 0x00,0x6F reads as 0x6F00
             // and 0xFF,0x6F reads as 0x6FFF.
             return c.SIM_DEBUT == 0x6F00 && c.SIM_FIN == 0x6FFF && c.EMV_RECHERCHE == 2;
         }},
        {0x1E50,
         {0, 0, 0xE7, 0x03},
         {10, 0, 20, 0},
         [](const CONFIGURATION& c) { return c.EMV_DEBUT == 10 && c.EMV_FIN == 20; }},
        {0x1E58,
         {0, 0, 0, 0, 0, 0, 0, 0},
         {0, 0, 0, 0, 0, 0, 0xF0, 0x3F},
         [](const CONFIGURATION& c) { return c.DATE_RESERVEE == 1.0; }},
        {0x1E60,
         {0, 1, 0, 0},
         {1, 0, 1, 1},
         [](const CONFIGURATION& c) {
             // Each of the four booleans is flipped from its default 0,1,0,0 by the patch 1,0,1,1.
             return c.GPO_CONTACT && !c.GPO_SANS_CONTACT && c.CB_verbeux && c.C_Lecteur7816_3_Full;
         }},
        {0x1E64,
         {0},
         {2, 'N', 'V'},
         [](const CONFIGURATION& c) { return c.E_Calypso_Nom == "NV"; }},
        {0x1F64,
         {1, 14, 'R', 'A', 'T', 'P'},
         {0, 1, 'M'},
         [](const CONFIGURATION& c) { return !c.C_Calypso && c.E_Metro_Nom == "M"; }},
        {0x2065, {0, 0, 0}, {1, 0, 0}, [](const CONFIGURATION& c) { return c.CB_Trace; }},
    };
    const CONFIGURATION defaut;
    // Serialised once. Every row compares against this image and patches its own copy.
    const auto image = ImageConfiguration(defaut);
    for (const Cas& k : cas) {
        // The slice is as long as the row's default bytes. A failure prints the offset in hex,
        // which names the row.
        const std::vector<OCTET> vu(
            image.begin() + static_cast<std::ptrdiff_t>(k.place),
            image.begin() + static_cast<std::ptrdiff_t>(k.place + k.defaut.size()));
        EXPECT_EQ(vu, k.defaut) << std::hex << k.place;
        // A fresh copy for each row, so earlier patches never leak into a later read.
        auto pose = image;
        // Only the patch bytes are overwritten. At 0x1638 the 32-bit length 1 followed by the
        // two-byte character '3' yields "3", even though the default's later bytes remain behind
        // it.
        std::copy(k.pose.begin(), k.pose.end(),
                  pose.begin() + static_cast<std::ptrdiff_t>(k.place));
        const CONFIGURATION lu = LitImageConfiguration(pose);
        // The predicate decides whether the patched bytes landed in the right field.
        EXPECT_TRUE(k.lu(lu)) << std::hex << k.place;
    }
}

}  // namespace
