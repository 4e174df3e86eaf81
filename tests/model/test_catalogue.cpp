// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "model/catalogue.h"
#include "model/configuration.h"
#include "support/fixtures.h"
#include "support/hote_enregistreur.h"

namespace {

// Appends v as four little-endian bytes.
void Ajoute32(std::vector<unsigned char>& o, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) o.push_back(static_cast<unsigned char>(v >> (8 * k)));
}

// A catalogue image from texts given as UTF-16 unit counts of 'x' (or explicit offsets).
std::vector<unsigned char> Catalogue(const std::vector<std::u16string>& textes) {
    std::vector<unsigned char> o;
    // The first text starts right after the table, so each entry advances by twice the text's
    // UTF-16 unit count.
    std::uint32_t pos = static_cast<std::uint32_t>(4 * (textes.size() + 1));
    Ajoute32(o, pos);
    for (const auto& t : textes) {
        pos += static_cast<std::uint32_t>(t.size() * 2);
        Ajoute32(o, pos);
    }
    for (const auto& t : textes) {
        for (char16_t c : t) {
            o.push_back(static_cast<unsigned char>(c & 0xFF));
            o.push_back(static_cast<unsigned char>(c >> 8));
        }
    }
    return o;
}

// Messages are numbered from 1. "deuxième" checks that UTF-16 is returned as UTF-8, and an empty
// entry gives an empty string.
TEST(Catalogue, LitLesMessagesEntreLeursDeuxEntrees) {
    DossierTemporaire d;
    d.EcritOctets("c.o", Catalogue({u"premier", u"deuxième", u""}));
    std::int32_t h = OuvrirCatalogue(d.Fichier("c.o"));
    ASSERT_GE(h, 0);
    EXPECT_EQ(LitMessage(h, 1), "premier");
    EXPECT_EQ(LitMessage(h, 2), "deuxième");
    EXPECT_EQ(LitMessage(h, 3), "");
    // Past the table: the read of the end entry fails.
    EXPECT_EQ(LitMessage(h, 4), "Msg N° 4");
    EXPECT_EQ(LitMessage(h, 0), "Msg N° 0");
    EXPECT_EQ(LitMessage(h, -5), "Msg N° -5");
    FermerCatalogue(h);
    EXPECT_EQ(LitMessage(h, 1), "Msg N° 1");
}

TEST(Catalogue, LongueurLimiteA254Octets) {
    DossierTemporaire d;
    // 127 units are 254 bytes and are read. 128 units (256 bytes) go over the limit and give the
    // generic text.
    d.EcritOctets("c.o", Catalogue({std::u16string(127, u'a'), std::u16string(128, u'b')}));
    std::int32_t h = OuvrirCatalogue(d.Fichier("c.o"));
    EXPECT_EQ(LitMessage(h, 1), std::string(127, 'a'));
    EXPECT_EQ(LitMessage(h, 2), "Msg N° 2");
    FermerCatalogue(h);
}

TEST(Catalogue, TableIncoherenteOuTronqueeDonneLeTexteGenerique) {
    DossierTemporaire d;
    // Entry 2 below entry 1: message 2 has a "negative" length.
    std::vector<unsigned char> o;
    // The table 12, 16, 14 makes message 1 bytes 12..16, which is "AB". Message 2 ends before it
    // starts.
    Ajoute32(o, 12);
    Ajoute32(o, 16);
    Ajoute32(o, 14);
    for (char c : std::string("ABCD")) {
        o.push_back(static_cast<unsigned char>(c));
        o.push_back(0);
    }
    d.EcritOctets("inverse.o", o);
    std::int32_t h = OuvrirCatalogue(d.Fichier("inverse.o"));
    EXPECT_EQ(LitMessage(h, 1), "AB");
    EXPECT_EQ(LitMessage(h, 2), "Msg N° 2");
    FermerCatalogue(h);

    // Texts cut off: the entries point past the end of the file.
    auto complet = Catalogue({u"un", u"deux"});
    // "deux" ends at byte 24. Cut to 21 bytes, only message 2 runs past the end of the file.
    complet.resize(complet.size() - 3);
    d.EcritOctets("tronque.o", complet);
    h = OuvrirCatalogue(d.Fichier("tronque.o"));
    EXPECT_EQ(LitMessage(h, 1), "un");
    EXPECT_EQ(LitMessage(h, 2), "Msg N° 2");
    FermerCatalogue(h);

    // An empty file gives a handle, but every read of it is generic.
    d.EcritOctets("vide.o", {});
    h = OuvrirCatalogue(d.Fichier("vide.o"));
    EXPECT_EQ(LitMessage(h, 1), "Msg N° 1");
    FermerCatalogue(h);
}

// With no mess.o in the program folder, each language shows exactly one box naming the missing
// locale folder, and messages fall back to the generic text.
TEST(Catalogue, CatalogueGeneralAbsentAvertitEtDonneLeTexteGenerique) {
    HoteEnregistreur hote;
    DossierTemporaire d;
    DefinitDossierProgramme(d.Chemin());
    for (const char* langue : {"FR", "EN"}) {
        hote.Vide();
        ConfigurationModifiable()->LANGUE = langue;
        EXPECT_FALSE(OuvrirCatalogueGeneral(DossierProgramme(), Configuration().LANGUE));
        ASSERT_EQ(hote.Boites().size(), 1u);
        const std::string attendu =
            std::string(langue) == "FR"
                ? "Fichier de messages mess.o introuvable\n\rCe fichier devrait se trouver dans le repertoire " +
                      d.Chemin() + "/locale/FR"
                : "File mess.o not available.\n\rThis file should be in the directory " + d.Chemin() +
                      "/locale/EN";
        EXPECT_EQ(hote.Boites()[0].second, attendu);
        EXPECT_EQ(Message(236), "Msg N° 236");
    }
    // The build folder has real catalogues, so message 40 is found there and the general catalogue
    // is left in a usable state.
    DefinitDossierProgramme(DossierProgrammeBuild());
    ConfigurationModifiable()->LANGUE = "EN";
    EXPECT_TRUE(OuvrirCatalogueGeneral(DossierProgramme(), Configuration().LANGUE));
    EXPECT_NE(Message(40), "Msg N° 40");
    FermerCatalogueGeneral();
}

// Two threads read the same handle 2000 times each. Message n is "message " followed by n % 10 + 1
// 'x's, and any mismatch clears that thread's flag.
TEST(Catalogue, LecturesConcurrentes) {
    DossierTemporaire d;
    std::vector<std::u16string> textes;
    for (int i = 1; i <= 50; ++i) textes.push_back(u"message " + std::u16string(i % 10 + 1, u'x'));
    d.EcritOctets("c.o", Catalogue(textes));
    std::int32_t h = OuvrirCatalogue(d.Fichier("c.o"));
    auto lecteur = [h](bool& ok) {
        for (int tour = 0; tour < 2000; ++tour) {
            int n = tour % 50 + 1;
            if (LitMessage(h, n) != "message " + std::string(n % 10 + 1, 'x')) ok = false;
        }
    };
    bool ok1 = true, ok2 = true;
    std::thread t1(lecteur, std::ref(ok1)), t2(lecteur, std::ref(ok2));
    t1.join();
    t2.join();
    EXPECT_TRUE(ok1);
    EXPECT_TRUE(ok2);
    FermerCatalogue(h);
}

// The compiler turns text sources into the same format and refuses bad sources.
class Compilateur : public ::testing::Test {
protected:
    std::string Msgc() const { return DossierProgrammeBuild() + "../tools/quibo-msgc"; }
    // The output file comes first, then the sources. stderr is merged so that error texts can be
    // searched.
    int Compile(const std::vector<std::string>& sources, std::string& sortie) {
        std::string cmd = Msgc() + " " + d.Fichier("out.o");
        for (const auto& s : sources) cmd += " " + d.Fichier(s);
        return LanceCommande(cmd + " 2>&1", sortie);
    }
    DossierTemporaire d;
};

TEST_F(Compilateur, CompileEtRelit) {
    d.Ecrit("a.txt", "# commentaire\n1\tun\n\n3\ttrois \\\\ é\\n\r\n");
    d.Ecrit("b.txt", "5\tcinq\n");
    std::string sortie;
    ASSERT_EQ(Compile({"a.txt", "b.txt"}, sortie), 0) << sortie;
    std::int32_t h = OuvrirCatalogue(d.Fichier("out.o"));
    EXPECT_EQ(LitMessage(h, 1), "un");
    // Numbers no source defines fall back to the generic text.
    EXPECT_EQ(LitMessage(h, 2), "Msg N° 2");
    EXPECT_EQ(LitMessage(h, 3), "trois \\ é\n");
    EXPECT_EQ(LitMessage(h, 4), "Msg N° 4");
    EXPECT_EQ(LitMessage(h, 5), "cinq");
    EXPECT_EQ(LitMessage(h, 6), "Msg N° 6");
    FermerCatalogue(h);
}

TEST_F(Compilateur, RefuseLesSourcesFautives) {
    struct Cas {
        std::string source;
        std::string attendu;
    };
    // Each bad source makes the compiler exit with 1 and give file:line: a text of 128 characters,
    // a duplicate number, a missing tab, a non-numeric number, number 0, an unknown escape, and
    // bytes that are not valid UTF-8.
    const std::vector<Cas> cas = {
        {"1\tun\n2\t" + std::string(128, 'x') + "\n", "bad.txt:2:"},
        {"1\tun\n\n7\tsept\n7\tencore\n", "bad.txt:4: duplicate message number 7"},
        {"1\tun\nsans tabulation\n", "bad.txt:2:"},
        {"1x\tun\n", "bad.txt:1:"},
        {"0\tzéro\n", "bad.txt:1:"},
        {"1\tmauvais \\q\n", "bad.txt:1:"},
        {"1\t\xFF\xFE\n", "bad.txt:1:"},
    };
    for (const Cas& c : cas) {
        d.Ecrit("bad.txt", c.source);
        std::string sortie;
        EXPECT_EQ(Compile({"bad.txt"}, sortie), 1) << c.source;
        EXPECT_NE(sortie.find(c.attendu), std::string::npos) << sortie;
    }
    // 127 characters is the longest text accepted.
    d.Ecrit("ok.txt", "1\t" + std::string(127, 'x') + "\n");
    std::string sortie;
    EXPECT_EQ(Compile({"ok.txt"}, sortie), 0) << sortie;
}

}  // namespace
