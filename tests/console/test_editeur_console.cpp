// SPDX-License-Identifier: GPL-3.0-or-later
// A card made by the simulated card editor, used in quibo-console.
#include <gtest/gtest.h>

#include <string>

#include "memorycards/editeurcarte.h"
#include "simulation/fichiersimul.h"
#include "support/fixtures.h"
#include "support/processus_console.h"

namespace {

TEST(EditeurConsole, NouvelleCarteM4SeMetSousTensionEtOuvreSaCleDeFabrication) {
    DossierTemporaire d;
    EDITEUR_CARTE e = NouvelEditeur(false);
    e.Texte(CHAMP_CARTE::CLE_FAB) = "11223344";
    const std::string carte = d.Fichier("M4neuve.SIM");
    ASSERT_EQ(CreeCarteEditeur(e, carte), 0);

    ProcessusConsole p({"--lang", "EN"}, d.Chemin());
    ASSERT_TRUE(p.Lance());
    p.Ecrit("MST FILE='" + carte + "'\nATR\nCMD #BC2000000411223344\nCMD #BC40000000\n");
    p.FermeEntree();
    ASSERT_EQ(p.AttendFin(), 0) << p.Erreurs();
    const std::string sortie = p.Sortie();
    // Typed as an M4 card; its status byte says manufactured, zones not configured.
    EXPECT_NE(sortie.find("M4"), std::string::npos) << sortie;
    EXPECT_NE(sortie.find("3F 65 35 66 00 04 20"), std::string::npos) << sortie;
    EXPECT_EQ(sortie.find("*-- I/O"), std::string::npos) << sortie;

    const std::vector<OCTET> f = LitOctets(carte);
    ASSERT_EQ(f.size(), TAILLE_IMAGE_M4);
    EXPECT_EQ(f[1283], 1);  // powered
    EXPECT_EQ(f[1284], 0);  // not mute: both orders were accepted
    EXPECT_EQ(f[1286], 1);  // access granted
    // The validated presentation is counted in the default counter zone (nibble 512).
    EXPECT_EQ(f[2 + 256], 0x7F);
}

}  // namespace
