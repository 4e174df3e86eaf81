// SPDX-License-Identifier: GPL-3.0-or-later
// A catalogue is read once, when it is opened.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "model/catalogue.h"
#include "support/fixtures.h"

namespace {

// Two messages, "un" and "deux", the second one ending the file.
std::vector<unsigned char> DeuxMessages() {
    return {12, 0, 0, 0, 16, 0, 0, 0, 24, 0, 0, 0, 'u', 0, 'n', 0, 'd', 0, 'e', 0, 'u', 0, 'x', 0};
}

TEST(CatalogueEnMemoire, NeDependPlusDuFichierUneFoisOuvert) {
    DossierTemporaire d;
    d.EcritOctets("c.o", DeuxMessages());
    const std::int32_t h = OuvrirCatalogue(d.Fichier("c.o"));
    ASSERT_GE(h, 0);
    EXPECT_EQ(LitMessage(h, 2), "deux");  // the last bytes of the file
    // Replaced, then cut short, on disk: the texts read at opening stay.
    d.EcritOctets("c.o", {4, 0, 0, 0});
    EXPECT_EQ(LitMessage(h, 1), "un");
    std::filesystem::remove(d.Fichier("c.o"));
    EXPECT_EQ(LitMessage(h, 2), "deux");
    EXPECT_EQ(LitMessage(h, 3), "Msg N° 3");
    FermerCatalogue(h);
    EXPECT_EQ(LitMessage(h, 1), "Msg N° 1");
}

TEST(CatalogueEnMemoire, CeQuiNEstPasUnFichierEstRefuse) {
    DossierTemporaire d;
    ASSERT_EQ(::mkfifo(d.Fichier("fifo.o").c_str(), 0644), 0);
    EXPECT_LT(OuvrirCatalogue(d.Fichier("fifo.o")), 0);  // never waits for a writer
    EXPECT_LT(OuvrirCatalogue(d.Chemin()), 0);
    EXPECT_LT(OuvrirCatalogue(d.Fichier("absent.o")), 0);
}

}  // namespace
