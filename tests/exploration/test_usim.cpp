// SPDX-License-Identifier: GPL-3.0-or-later
// UICC and USIM decoders: FCP templates and the files of ADF.USIM, exact lines.
#include <gtest/gtest.h>

#include "exploration/rendu.h"
#include "exploration/usim.h"
#include "sources_essai.h"

namespace {

// One input as spaced hex and the exact lines it must produce.
struct CAS {
    const char* octets;
    LignesDecodage attendu;
};

// Fixture decoding either an FCP template or the contents of a USIM file, with the same SIM
// options as the GSM tests.
class USIMDecodage : public ::testing::Test {
  protected:
    LignesDecodage Fcp(const std::string& octets) {
        LignesDecodage l;
        const auto h = Hex(octets);
        DecodeFCP(o_, Vue(h), l);
        return l;
    }
    LignesDecodage Fichier(MOT16 fid, const std::string& octets) {
        LignesDecodage l;
        const auto e = Hex(octets);
        DecodeEFUSIM(o_, Vue(e), fid, l);
        return l;
    }
    // Runs every case through the same file id and streams the input bytes on failure.
    void Table(MOT16 fid, const std::vector<CAS>& cas) {
        for (const CAS& c : cas) EXPECT_EQ(Fichier(fid, c.octets), c.attendu) << c.octets;
    }
    SOURCES_DECODAGE sources_ = SourcesEssai();
    OPTIONS_DECODAGE o_{SIM, true, 0, 0, &sources_};
};

TEST_F(USIMDecodage, FcpDUnEFEtDUnADF) {
    // Traces for the first case: 82 05 42 21 00 1E 03 gives record length 0x001E = 30 and 3
    // records, 80 02 00 5A gives 90, and 88 01 10 gives SFI 02 (0x10 shifted right by three). In
    // the second case, 81 02 10 00 gives 4096, and the status byte 0x40 marks the second key
    // reference, 81, as enabled (<1461> against <1462>). The unknown tag 99 is shown with its
    // value.
    const std::vector<CAS> cas = {
        {"62 1A 82 05 42 21 00 1E 03 83 02 6F 3A 8A 01 05 8B 03 6F 06 01 80 02 00 5A 88 01 10",
         {"<1444>4221001E03", "<1474><1447>, <1469>", "<1604>21", "<1450>30", "<1451>3",
          "<1452>6F3A", "<1456>05 (<1466>)", "<1457>(8B) 6F 06 01 ", "<1454>90", "<1458>02"}},
        // A DF: its AID, a PIN status template (PIN2 only enabled), a tag nobody knows.
        {"62 26 82 02 78 21 83 02 7F FF 84 07 A0 00 00 00 87 10 02 C6 0C 90 01 40 83 01 01 83 "
         "01 81 83 01 0A 81 02 10 00 99 01 00",
         {"<1444>7821", "<1474><1445>, <1469>", "<1604>21", "<1452>7FFF",
          "<1453>A0 00 00 00 87 10 02 ", "<1460>40", "<1462>01 (PIN1)", "<1461>81 (PIN2)",
          "<1462>0A (ADM1)", "<1455>4096", "<1463>99 00"}},
        // Cyclic, one-byte record length, named file, SFI absent, life cycle deactivated,
        // compact security attributes; FF padding after the template.
        {"62 14 82 03 06 21 10 83 02 6F 07 8A 01 04 8C 02 01 03 88 00 A5 00 FF FF",
         {"<1444>062110", "<1474><1448>", "<1604>21", "<1450>16", "<1452>6F07 - IMSI",
          "<1456>04 (<1467>)", "<1457>(8C) 01 03 ", "<1458>-", "<1459>"}},
    };
    for (const CAS& c : cas) EXPECT_EQ(Fcp(c.octets), c.attendu) << c.octets;
}

// Every refused input, including an empty one, must yield <1443> as its first line.
TEST_F(USIMDecodage, FcpInvalide) {
    // A value running past the end, another template, bytes after the template.
    for (const char* octets : {"62 05 82 02 78", "6F 03 82 01 38", "62 03 82 01 38 12", ""}) {
        const LignesDecodage l = Fcp(octets);
        ASSERT_FALSE(l.empty()) << octets;
        EXPECT_EQ(l[0], "<1443>") << octets;
    }
}

TEST_F(USIMDecodage, LectureDuFcpPourLeParcours) {
    struct L {
        const char* octets;
        bool lu, repertoire;
        int structure, longueur, nombre;
        std::size_t taille;
    };
    // Traces: 80 02 01 2C gives 300. The three-byte descriptor 42 21 1E gives length 30 and no
    // count. 46 21 00 10 01 00 gives 16 and 0x0100 = 256. Descriptor 78 is a directory with
    // structure 0, while 39 gives 9 and is not a directory.
    const std::vector<L> cas = {
        {"62 08 82 02 41 21 80 02 01 2C", true, false, 1, 0, 0, 300},
        {"62 07 82 05 42 21 00 1E 03", true, false, 2, 30, 3, 0},
        {"62 05 82 03 42 21 1E", true, false, 2, 30, 0, 0},
        {"62 08 82 06 46 21 00 10 01 00", true, false, 6, 16, 256, 0},
        {"62 04 82 02 78 21", true, true, 0, 0, 0, 0},
        {"62 04 82 02 39 21", true, false, 9, 0, 0, 0},  // BER-TLV EF, no directory
        {"62 04 83 02 6F 07", false, false, 0, 0, 0, 0},  // no descriptor
        {"62 08 82 02 41 21 80 05 01 02 03 04 05", false, false, 0, 0, 0, 0},  // size too long
    };
    // After a refused read the fields are not checked.
    for (const L& c : cas) {
        FCP_UICC f;
        const auto h = Hex(c.octets);
        ASSERT_EQ(LitFCP(Vue(h), f), c.lu) << c.octets;
        if (!c.lu) continue;
        EXPECT_EQ(f.REPERTOIRE, c.repertoire) << c.octets;
        EXPECT_EQ(f.STRUCTURE, c.structure) << c.octets;
        EXPECT_EQ(f.LONGUEUR_ENREG, c.longueur) << c.octets;
        EXPECT_EQ(f.NOMBRE_ENREG, c.nombre) << c.octets;
        EXPECT_EQ(f.TAILLE, c.taille) << c.octets;
    }
}

// Service n is bit (n − 1) mod 8 of byte (n − 1) / 8. So 03 gives 1 and 2, 02 in byte 1 gives 10,
// 01 in byte 4 gives 33 and 80 in byte 7 gives 64. A service with no name is shown as "Service n".
// Empty or all-zero input gives <1471>.
TEST_F(USIMDecodage, TableDesServices) {
    Table(0x6F38, {
                      {"03 02 00 00 01 00 00 80",
                       {"<1470>1 - Local Phone Book", "<1470>2 - Fixed Dialling Numbers (FDN)",
                        "<1470>10 - Short Message Storage (SMS)",
                        "<1470>33 - Packet Switched Domain", "<1470>64 - Service 64"}},
                      {"00 00", {"<1471>"}},
                      {"", {"<1471>"}},
                  });
}

// Each entry is five bytes: three for the network and two for technologies, shown in hex (C080,
// 0000, 0840). The 22 bytes hold four entries plus two bytes. The FF FF FF entry is skipped and
// numbering counts only shown entries, so "3)" is the fourth entry in the data.
TEST_F(USIMDecodage, ListesPLMNAvecTechnologies) {
    const LignesDecodage attendu = {
        "   1) <1010>208 (France)",  "    <1011>10 (SFR)",
        "    <1475>UTRAN, E-UTRAN, GSM (#C080)",
        "   2) <1010>208 (France)",  "    <1011>15 (\?\?\?)",
        "    <1475><1476> (#0000)",
        "   3) <1010>208 (France)",  "    <1011>10 (SFR)",
        "    <1475>NG-RAN, GSM COMPACT (#0840)",
        "<1290>",
    };
    // The empty entry is left out; two bytes after the last entry are an incomplete one.
    const char* octets = "02 F8 01 C0 80 FF FF FF 00 00 02 F8 51 00 00 02 F8 01 08 40 12 F4";
    // The same lines are expected for all three file ids.
    for (MOT16 fid : {0x6F60, 0x6F61, 0x6F62}) EXPECT_EQ(Fichier(fid, octets), attendu) << fid;
    // An input with only an empty entry yields no lines at all, not even <1290>.
    EXPECT_EQ(Fichier(0x6F60, "FF FF FF 00 00"), LignesDecodage{});
}

// The first byte selects <1602> (01), <1603> (02) or neither (00). The name runs until FF. A
// leading 80 switches to two-byte UCS-2: 00 45 00 E9 gives Eé, and FF FF ends the name, so 00 41
// is not read. A lone byte gives <1290>.
TEST_F(USIMDecodage, NomDuFournisseur) {
    Table(0x6F46, {
                      {"01 51 55 49 42 4F 20 4D 6F 62 69 6C 65 FF FF FF FF",
                       {"<1473>01", "  <1602>", "<1472>QUIBO Mobile"}},
                      {"02 05 7D FF", {"<1473>02", "  <1603>", "<1472>éñ"}},
                      {"00 80 00 45 00 E9 FF FF 00 41", {"<1473>00", "<1472>Eé"}},  // UCS2
                      {"01", {"<1290>"}},
                  });
}

// Four bytes are shown in hex, then five location bytes give MCC, MNC and LAC. The final status
// byte is shown in hex with its own key line: 00, 01, 03 and 07 each differ. Ten bytes give
// <1485>.
TEST_F(USIMDecodage, InformationsDeLocalisation) {
    Table(0x6F7E, {
                      {"1A 2B 3C 4D 02 F8 01 00 01 FF 00",
                       {"<1477>1A2B3C4D", "<1478>MCC 208, MNC 10, LAC #0001 (SFR)",
                        "<1479><1480> (#00)"}},
                      {"FF FF FF FF 02 F8 51 FF FE FF 01",
                       {"<1477>FFFFFFFF", "<1478>MCC 208, MNC 15, LAC #FFFE (\?\?\?)",
                        "<1479><1481> (#01)"}},
                      {"00 00 00 00 02 F8 01 00 01 FF 03",
                       {"<1477>00000000", "<1478>MCC 208, MNC 10, LAC #0001 (SFR)",
                        "<1479><1483> (#03)"}},
                      {"00 00 00 00 02 F8 01 00 01 FF 07",
                       {"<1477>00000000", "<1478>MCC 208, MNC 10, LAC #0001 (SFR)",
                        "<1479><1484> (#07)"}},
                      {"1A 2B 3C 4D 02 F8 01 00 01 FF", {"<1485>"}},
                  });
}

// The status byte selects the first line, and 00 ends decoding. Service centre 07 91 33 06 09 10
// 93 F0 gives a + followed by digits read low nibble first, with F as filler: +33609001390. A
// first TPDU byte of 04 gives a sender line. 01 skips a message reference byte and gives a
// destination, where the address length counts digits (03 means two bytes).
TEST_F(USIMDecodage, MessagesCourts) {
    Table(0x6F3C,
          {
              {"01 07 91 33 06 09 10 93 F0 04 0B 91 33 06 21 43 65 F7 00 00 52 11 01 21 40 00 "
               "40 05 C8 32 9B FD 06 FF FF",
               {"<1486><1488> (#01)", "<1494>+33609001390", "<1492>+33601234567"}},
              // Unread, no service centre, an alphanumeric sender.
              {"03 00 04 07 D0 D4 F2 9C 0E 00 00", {"<1486><1489> (#03)", "<1492>Test"}},
              {"07 07 91 33 06 09 10 93 F0 01 00 0A 81 60 21 43 65 87 00 00 02 CF 35",
               {"<1486><1490> (#07)", "<1494>+33609001390", "<1493>0612345678"}},
              {"05 00 01 00 03 81 21 F3 00", {"<1486><1491> (#05)", "<1493>123"}},
              {"00 FF FF FF", {"<1486><1487> (#00)"}},
              // A service centre longer than the record, a cut address, a submit stored as
              // received.
              {"01 0C 91 33", {"<1486><1488> (#01)", "<1495>"}},
              {"01 00 04 0B 91 33", {"<1486><1488> (#01)", "<1495>"}},
              {"01 00 01 00 03 81 21 F3", {"<1486><1488> (#01)", "<1495>"}},
              {"", {"<1495>"}},
          });
}

// 81 00 00 F3 gives 3, the low nibble of the fourth byte, and the unknown mode 7F is shown raw.
// IMSI and language files decode exactly as on a SIM.
TEST_F(USIMDecodage, DonneesAdministrativesEtFichiersCommeSurUneSIM) {
    Table(0x6FAD, {
                      {"00 00 00 02", {"<1014><1015>", "<1022>0000", "<1023>2"}},
                      {"81 00 00 F3", {"<1014><1018>", "<1022>0000", "<1023>3"}},
                      {"7F 00 00", {"<1014><1021>7F", "<1022>0000"}},
                      {"00 00", {"<1024>"}},
                  });
    Table(0x6F07, {{"08 29 80 01 21 43 65 87 09", {"<945>208101234567890", "<1010>France",
                                                   "<1011>SFR"}}});
    Table(0x6F05, {{"66 72 65 6E FF FF", {"<604>fren (French, English)"}}});
}

// Records under ADF.USIM carry 7F FF after their file: they decode as USIM files, the others
// as GSM files.
TEST_F(USIMDecodage, LeRenduChoisitLeDecodeurParLaMarqueDeLEnregistrement) {
    struct R {
        std::vector<OCTET> info;
        const char* ligne;  // a line that must be there
    };
    // Info holds record number 1, file id 6F 38 and, where present, the parent id that selects the
    // decoder.
    const std::vector<R> cas = {
        {{1, 0x6F, 0x38, 0x7F, 0xFF}, "<1470>1 - Local Phone Book"},
        {{1, 0x6F, 0x38}, "<1005><959>"},  // GSM service table: allocated and activated
        {{1, 0x6F, 0x38, 0x5F, 0x3A}, "<952>"},  // phone book ADN: a dialling number
    };
    for (const R& c : cas) {
        TstructEnr e;
        e.TypeEnr = RecordStandard;
        e.LInfo = static_cast<OCTET>(c.info.size());
        std::copy(c.info.begin(), c.info.end(), e.Info);
        // As a service table the first byte 03 gives USIM services 1 and 2, or GSM service 1
        // allocated and activated. As a phone book record, 30 − 14 = 16 alpha bytes come before
        // length 02 and 81 21.
        e.Enr = Hex("03 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF 02 81 21 FF FF FF FF FF FF FF FF FF FF FF");
        LignesDecodage l;
        RenduNoeud(o_, l, false, e);
        // rfind(c.ligne, 0) == 0 holds only when the line starts with c.ligne.
        EXPECT_NE(std::find_if(l.begin(), l.end(),
                               [&](const std::string& s) { return s.rfind(c.ligne, 0) == 0; }),
                  l.end())
            << c.ligne;
    }
    // A root holding an FCP decodes as one, a GSM header as before.
    TstructEnr mf;
    mf.TypeEnr = MFstandard;
    // A root whose record starts with template 62 goes to the FCP decoder, whose descriptor line
    // is <1444>7821.
    mf.Enr = Hex("62 04 82 02 78 21");
    LignesDecodage l;
    RenduNoeud(o_, l, false, mf);
    EXPECT_NE(std::find(l.begin(), l.end(), "<1444>7821"), l.end());
}

TEST(USIMNoms, ClesEtAID) {
    // Key references map to names: 01 PIN1, 81 PIN2, 0A to 0E ADM1 to ADM5, 8A ADM6, and also
    // application and second-application PINs and UPIN. Any reference not listed is shown as #XX.
    const std::vector<std::pair<OCTET, std::string>> cles = {
        {0x01, "PIN1"}, {0x81, "PIN2"}, {0x0A, "ADM1"},   {0x0E, "ADM5"},
        {0x8A, "ADM6"}, {0x02, "PIN Appl 2"}, {0x83, "Second PIN Appl 3"}, {0x11, "UPIN"},
        {0x42, "#42"}};
    for (const auto& [ref, nom] : cles) EXPECT_EQ(NomCleUICC(ref), nom);
    const auto usim = Hex("A0 00 00 00 87 10 02 FF 33");
    const auto isim = Hex("A0 00 00 00 87 10 04 FF 33");
    const auto court = Hex("A0 00 00 00 87 10");
    // An AID counts as USIM only with A0 00 00 00 87 10 02 at its start. 04 in that place, or an
    // AID cut to six bytes, fails.
    EXPECT_TRUE(EstAIDUSIM(Vue(usim)));
    EXPECT_FALSE(EstAIDUSIM(Vue(isim)));
    EXPECT_FALSE(EstAIDUSIM(Vue(court)));
}

}  // namespace
