// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "cardaccess/lecteur.h"
#include "cardaccess/traceio.h"
#include "model/configuration.h"
#include "model/statuts.h"
#include "outils_simul.h"
#include "simulation/fichiersimul.h"
#include "simulation/simulation.h"
#include "support/fixtures.h"
#include "support/hote_enregistreur.h"

namespace {

// Each test starts from a default configuration with context 1 open, and closes it afterwards; d_
// holds the files written.
class FichierSimul : public ::testing::Test {
  protected:
    void SetUp() override {
        *ConfigurationModifiable() = CONFIGURATION{};
        OuvrirContexte(1);
    }
    void TearDown() override { FermerContexte(1); }
    DossierTemporaire d_;
};

// Byte i is (i * 7 + 3) mod 256, so a field read at the wrong offset usually shows a different
// value. The pattern repeats only every 256 bytes.
std::vector<unsigned char> Motif(std::size_t n) {
    std::vector<unsigned char> o(n);
    for (std::size_t i = 0; i < n; ++i) o[i] = static_cast<unsigned char>(i * 7 + 3);
    return o;
}

// Decoding then encoding must give the same bytes. The memory starts at offset 2, the powered byte
// is at 1283, RESULTAT is little-endian from 1292, and SW2 (1324) comes before SW1 (1325). One
// byte short is refused.
TEST_F(FichierSimul, ImageM4OctetParOctet) {
    std::vector<OCTET> o = Motif(TAILLE_IMAGE_M4);
    IMAGE_M4 im;
    ASSERT_TRUE(DecodeImageM4(o, im));
    EXPECT_EQ(im.TYPE, o[0]);
    EXPECT_EQ(im.MODELE, o[1]);
    EXPECT_EQ(im.MEMOIRE[0], o[2]);
    EXPECT_EQ(im.MEMOIRE[1280], o[1282]);
    EXPECT_EQ(im.SOUS_TENSION, o[1283]);
    EXPECT_EQ(im.PRESENTATION, o[1287]);
    EXPECT_EQ(im.RESULTAT[0],
              o[1292] | o[1293] << 8 | o[1294] << 16 | std::uint32_t(o[1295]) << 24);
    EXPECT_EQ(im.SW2, o[1324]);
    EXPECT_EQ(im.SW1, o[1325]);
    std::vector<OCTET> r;
    EncodeImageM4(im, r);
    EXPECT_EQ(r, o);
    o.pop_back();
    EXPECT_FALSE(DecodeImageM4(o, im));
}

// In the M9 layout, MEMOIRE[8428] sits at 8430. PRESENTATION (8436) and ADFIN (8476) are 4
// little-endian bytes each, and SW1 (8481) now comes before SW2 (8482).
TEST_F(FichierSimul, ImageM9OctetParOctet) {
    std::vector<OCTET> o = Motif(TAILLE_IMAGE_M9);
    IMAGE_M9 im;
    ASSERT_TRUE(DecodeImageM9(o, im));
    EXPECT_EQ(im.MEMOIRE[8428], o[8430]);
    EXPECT_EQ(im.SOUS_TENSION, o[8431]);
    EXPECT_EQ(im.PRESENTATION,
              o[8436] | o[8437] << 8 | o[8438] << 16 | std::uint32_t(o[8439]) << 24);
    EXPECT_EQ(im.RESULTAT_DISPO, o[8440]);
    EXPECT_EQ(im.ADFIN, o[8476] | o[8477] << 8 | o[8478] << 16 | std::uint32_t(o[8479]) << 24);
    EXPECT_EQ(im.APRES_RESET, o[8480]);
    EXPECT_EQ(im.SW1, o[8481]);
    EXPECT_EQ(im.SW2, o[8482]);
    std::vector<OCTET> r;
    EncodeImageM9(im, r);
    EXPECT_EQ(r, o);
    o.pop_back();
    EXPECT_FALSE(DecodeImageM9(o, im));
}

TEST_F(FichierSimul, EnteteISOOctetParOctet) {
    std::vector<OCTET> o = Motif(TAILLE_ENTETE_ISO);
    // N is little-endian at offsets 4 to 7, and exactly 3 bytes are appended after the header, so
    // the file matches it.
    o[4] = 3, o[5] = 0, o[6] = 0, o[7] = 0;  // N = 3 data bytes follow
    o.insert(o.end(), {0xAA, 0xBB, 0xCC});
    ENTETE_ISO e;
    ASSERT_TRUE(DecodeEnteteISO(o, e));
    EXPECT_EQ(e.TYPE, o[0]);
    EXPECT_EQ(e.RESERVE1[2], o[3]);
    EXPECT_EQ(e.N, 3u);
    EXPECT_EQ(e.SOUS_TENSION, o[9]);
    EXPECT_EQ(e.SW2, o[11]);
    EXPECT_EQ(e.SW1, o[12]);
    EXPECT_EQ(e.RESERVE4[2], o[15]);
    // EncodeEnteteISO is only expected to write the header, so the data bytes are copied in
    // beforehand for the whole vector to compare equal.
    std::vector<OCTET> r(o.size(), 0);
    std::copy(o.begin() + TAILLE_ENTETE_ISO, o.end(), r.begin() + TAILLE_ENTETE_ISO);
    EncodeEnteteISO(e, r);
    EXPECT_EQ(r, o);
    // A data size beyond the file is refused.
    o.pop_back();
    EXPECT_FALSE(DecodeEnteteISO(o, e));
}

TEST_F(FichierSimul, ImportEtCaptureM4) {
    std::vector<unsigned char> image = Motif(TAILLE_IMAGE_M4);
    image[0] = B4B0;
    d_.EcritOctets("b4.SIM", image);
    PCONTEXTE_CARTE c = Contexte(1);
    c->NOMSIMUL = d_.Fichier("b4.SIM");
    // The context has not yet been given a type, so it has no M4 record and the import fails.
    EXPECT_FALSE(ImporterSimulM4(1));  // no M4 record in the context
    ChangerTypeCarte(1, B4B0);
    ASSERT_TRUE(ImporterSimulM4(1));
    // The import fills TRANSTAB from image bytes 2 to 1282 and MCE from byte 1. It sets MEM[0] to
    // 0xFFFF and MCF to 4, and leaves the file unchanged.
    EXPECT_EQ(c->PT_M4()->TRANSTAB[0], image[2]);
    EXPECT_EQ(c->PT_M4()->TRANSTAB[1280], image[1282]);
    EXPECT_EQ(c->PT_M4()->MEM[0], 0xFFFF);
    EXPECT_EQ(c->PT_M4()->MCE, image[1]);
    EXPECT_EQ(c->PT_M4()->MCF, 4);
    EXPECT_EQ(LitOctets(d_.Fichier("b4.SIM")), image);

    std::int32_t status = -2;
    // The capture writes type, model and memory back, with every byte from offset 1283 on set to
    // zero.
    CaptureSimulM4(1, d_.Fichier("capture.SIM"), status);
    EXPECT_EQ(status, 0);
    std::vector<unsigned char> cap = LitOctets(d_.Fichier("capture.SIM"));
    ASSERT_EQ(cap.size(), TAILLE_IMAGE_M4);
    EXPECT_EQ(cap[0], B4B0);
    EXPECT_EQ(cap[1], image[1]);
    EXPECT_TRUE(std::equal(cap.begin() + 2, cap.begin() + 1283, image.begin() + 2));
    EXPECT_TRUE(std::all_of(cap.begin() + 1283, cap.end(), [](unsigned char b) { return b == 0; }));

    // A short file, or another kind of image, is not imported.
    image.pop_back();
    d_.EcritOctets("court.SIM", image);
    c->NOMSIMUL = d_.Fichier("court.SIM");
    EXPECT_FALSE(ImporterSimulM4(1));
    d_.EcritOctets("iso.SIM", ImageISO(ISO78164, std::vector<OCTET>(2000, 0)));
    c->NOMSIMUL = d_.Fichier("iso.SIM");
    EXPECT_FALSE(ImporterSimulM4(1));

    // A folder that does not exist sets status to 15.
    CaptureSimulM4(1, d_.Fichier("absent/capture.SIM"), status);
    EXPECT_EQ(status, 15);
}

TEST_F(FichierSimul, ImportEtCaptureM9) {
    PCONTEXTE_CARTE c = Contexte(1);
    ChangerTypeCarte(1, M9);
    // ADFINM9 0x10E0 must appear little-endian at 8476: E0 then 10. The captured status word is 90
    // 00.
    c->PT_M9()->ADFINM9 = 0x10E0;
    c->PT_M9()->MCE = 3;
    c->PT_M9()->TRANSTAB.fill(0x5A);
    std::int32_t status = -2;
    CaptureSimulM9(1, d_.Fichier("m9.SIM"), status);
    EXPECT_EQ(status, 0);
    std::vector<unsigned char> cap = LitOctets(d_.Fichier("m9.SIM"));
    ASSERT_EQ(cap.size(), TAILLE_IMAGE_M9);
    EXPECT_EQ(cap[0], M9);
    EXPECT_EQ(cap[1], 3);
    EXPECT_EQ(cap[8430], 0x5A);
    EXPECT_EQ(cap[8476], 0xE0);
    EXPECT_EQ(cap[8477], 0x10);
    EXPECT_EQ(cap[8481], 0x90);
    EXPECT_EQ(cap[8482], 0x00);

    // Importing it back does not restore the end address.
    ChangerTypeCarte(1, M9);
    c->NOMSIMUL = d_.Fichier("m9.SIM");
    // MCF is set to 9 by the import.
    ASSERT_TRUE(ImporterSimulM9(1));
    EXPECT_EQ(c->PT_M9()->TRANSTAB[8428], 0x5A);
    EXPECT_EQ(c->PT_M9()->MCE, 3);
    EXPECT_EQ(c->PT_M9()->MCF, 9);
    EXPECT_EQ(c->PT_M9()->ADFINM9, 0u);
}

// The replaced file keeps its mode bits, 0640 here.
TEST_F(FichierSimul, EcritureAtomique) {
    d_.EcritOctets("carte.SIM", {1, 2, 3});
    std::filesystem::permissions(d_.Fichier("carte.SIM"), std::filesystem::perms(0640));
    ASSERT_TRUE(EcrireFichierAtomique(d_.Fichier("carte.SIM"), {4, 5}));
    EXPECT_EQ(LitOctets(d_.Fichier("carte.SIM")), (std::vector<unsigned char>{4, 5}));
    EXPECT_EQ(std::filesystem::status(d_.Fichier("carte.SIM")).permissions(),
              std::filesystem::perms(0640));
    // A folder that cannot take the temporary file: the old file stays as it was.
    std::filesystem::permissions(d_.Chemin(), std::filesystem::perms(0500));
    // The check is skipped when the folder stays writable, as it does for root.
    if (::access(d_.Chemin().c_str(), W_OK) != 0) {  // not when the tests run as root
        EXPECT_FALSE(EcrireFichierAtomique(d_.Fichier("carte.SIM"), {6}));
        EXPECT_EQ(LitOctets(d_.Fichier("carte.SIM")), (std::vector<unsigned char>{4, 5}));
    }
    std::filesystem::permissions(d_.Chemin(), std::filesystem::perms(0700));
    // Once the rights are back, only the card remains: no temporary file is left by either write.
    std::size_t n = 0;
    for (auto& e : std::filesystem::directory_iterator(d_.Chemin())) n += e.is_regular_file();
    EXPECT_EQ(n, 1u);
}

// The exchange cycle of the memory cards, without their card rules.

TEST_F(FichierSimul, CycleDesCartesMemoire) {
    PCONTEXTE_CARTE c = Contexte(1);
    std::vector<unsigned char> m4(TAILLE_IMAGE_M4, 0xFF);
    m4[0] = M4;
    m4[1283] = 0;  // not powered
    d_.EcritOctets("m4.SIM", m4);
    std::vector<unsigned char> court = m4;
    court.pop_back();
    d_.EcritOctets("court.SIM", court);

    TPDU t;
    std::int32_t status = 0;
    t.DATA[0] = OP_MHT;
    SimulerM4(1, t, status);
    // Without SIMUL the M4 cycle does nothing beyond setting status to -1.
    EXPECT_EQ(status, -1);  // the context is not simulated

    c->SIMUL = true;
    c->NOMSIMUL = "";
    SimulerM4(1, t, status);
    EXPECT_EQ(status, ST_SIMUL_M4_SANS_FICHIER);
    // An empty name gives M9 the generic unreadable status, whereas M4 has a status of its own.
    SimulerM9(1, t, status);
    EXPECT_EQ(status, ST_SIMUL_ILLISIBLE);

    c->NOMSIMUL = d_.Fichier("court.SIM");
    SimulerM4(1, t, status);
    // A file one byte short of an M4 image is refused and not rewritten.
    EXPECT_EQ(status, ST_SIMUL_ILLISIBLE);
    EXPECT_EQ(LitOctets(d_.Fichier("court.SIM")), court);

    // Power-down of an unpowered card: 232 and status word 00 00 in the file.
    c->NOMSIMUL = d_.Fichier("m4.SIM");
    t.DATA[0] = OP_MHT;
    SimulerM4(1, t, status);
    EXPECT_EQ(status, ST_SIMUL_HORS_TENSION);
    std::vector<unsigned char> f = LitOctets(d_.Fichier("m4.SIM"));
    EXPECT_EQ(f[1325], 0x00);
    EXPECT_EQ(f[1324], 0x00);
    EXPECT_EQ(c->ME1, 0x00);
    EXPECT_EQ(t.DATA[5], 2);  // the status word alone

    // A powered card answers an unknown operation by going mute, and stays so in its file.
    f[1283] = 1;
    d_.EcritOctets("m4.SIM", f);
    // Operation 5 is neither a power-up nor a power-down.
    t.DATA[0] = 5;
    SimulerM4(1, t, status);
    EXPECT_EQ(status, ST_SIMUL_MUETTE);
    // Offset 1284 holds the mute flag, saved as 1.
    EXPECT_EQ(LitOctets(d_.Fichier("m4.SIM"))[1284], 1);
    // Power-down of a powered card.
    t.DATA[0] = OP_MHT;
    SimulerM4(1, t, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(LitOctets(d_.Fichier("m4.SIM"))[1283], 0);
}

// HoteEnregistreur collects the trace lines while CB_Trace is on; the powered, not-mute M9 image
// answers a read of 4 bytes.
TEST_F(FichierSimul, CycleTraceLesOrdres) {
    HoteEnregistreur hote;
    ConfigurationModifiable()->CB_Trace = true;
    PCONTEXTE_CARTE c = Contexte(1);
    std::vector<unsigned char> m9(TAILLE_IMAGE_M9, 0xFF);
    m9[0] = M9;
    m9[8431] = 1;
    m9[8432] = 0;     // not mute
    m9[8476] = 0xE0;  // end address 0x10E0
    m9[8477] = 0x10;
    m9[8478] = m9[8479] = 0;
    d_.EcritOctets("m9.SIM", m9);
    c->SIMUL = true;
    c->NOMSIMUL = d_.Fichier("m9.SIM");
    TPDU t;
    std::int32_t status = 0;
    EchangeCarte(1, OP_GENERIQUE, 0xBC, 0xB0, 0x0210, 0, t, 4, status);
    // The order is traced on its way to the card, and the answer on its way back.
    EXPECT_EQ(status, 0);
    ASSERT_EQ(hote.Lignes().size(), 2u);
    // The first 26 characters are the context tag, the direction, the five header bytes and Le 04.
    EXPECT_EQ(hote.Lignes()[0].substr(0, 26), "*-- CTX1 -> BC B0 02 10 04");
    // rfind from position 0 is a prefix test. The memory is all FF, so the 4 bytes read are FF,
    // followed by 90 00.
    EXPECT_EQ(hote.Lignes()[1].rfind("*-- CTX1 <- FF FF FF FF 90 00", 0), 0u) << hote.Lignes()[1];
    // Turned off so that later tests sharing the configuration do not trace.
    ConfigurationModifiable()->CB_Trace = false;
}

}  // namespace
