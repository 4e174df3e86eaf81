// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "carte_scriptee.h"
#include "exploration/emv.h"
#include "exploration/mapping.h"
#include "model/configuration.h"
#include "sources_essai.h"
#include "support/fixtures.h"

namespace {

// A small tree in the context's list: root, one directory, and under it a primitive element
// followed by a template holding one element.
class Mapping : public ::testing::Test {
  protected:
    // SetUp resets the global configuration before opening context 1, so every test starts from
    // defaults; TearDown closes that context after each test.
    void SetUp() override {
        *ConfigurationModifiable() = CONFIGURATION{};
        OuvrirContexte(1);
        // The card type set here is the IAS value that Options also puts in CARTE.
        ChangerTypeCarte(1, IAS);
        iso_ = Contexte(1)->PT_ISO();
        racine_ = &iso_->Explo.CNodeMF;
        // The MF record gets 3F00 as info bytes and no content; the text and XML outputs name the
        // MasterFile from these bytes.
        racine_->Enr = Enr(MFstandard, {0x3F, 0x00}, {});
        // The directory's info bytes hold &, < and ". The XML test expects them escaped as &amp;,
        // &lt; and &quot;, and the text test expects them written raw.
        dossier_ = racine_->Ajoute("APPLI", IMAGE_REPERTOIRE,
                                   Enr(DFstandard, {'A', '&', '<', '"'}, {0x6F, 0x00}));
        // Tag 50 with text "AB" gives the record 50 02 41 42, the bytes that the searches for
        // #50024142 and 'AB' must find.
        primitif_ =
            dossier_->Ajoute("T=#50", IMAGE_TLV, Enr(TLVStandard, {}, TlvTexte(0x50, "AB")));
        // The template's record A5 03 88 01 01 ends with the same bytes as its child's record. A
        // byte search for 8801 therefore hits the template before the child.
        gabarit_ = dossier_->Ajoute("T=#A5", IMAGE_TLV,
                                    Enr(TLVStandard, {}, Tlv(0xA5, Tlv(0x88, {0x01}))));
        // interieur_ hangs under gabarit_, not dossier_, which gives the three levels of nesting
        // below the MasterFile.
        interieur_ = gabarit_->Ajoute("T=#88", IMAGE_TLV, Enr(TLVStandard, {}, Tlv(0x88, {0x01})));
        sources_ = SourcesEssai();
    }
    void TearDown() override { FermerContexte(1); }
    // Enr builds a record in the context's tree, sized by the byte count of octets, then types it
    // with Identifie and the info bytes; an empty octets gives a size of zero.
    TAdEnr Enr(TTypeEnr type, std::vector<OCTET> info, const std::vector<OCTET>& octets) {
        TAdEnr r = iso_->Arbre.NouvelEnrCopie(static_cast<std::uint32_t>(octets.size()), nullptr,
                                              octets.data());
        EXPLORATION::Identifie(r, type, info);
        return r;
    }
    // The tests use mode 0 for decoded text, 1 for the dump and 2 for XML. SOURCES keeps the
    // address of the fixture's member, so the options are usable only while the fixture lives.
    OPTIONS_DECODAGE Options(int mode) {
        OPTIONS_DECODAGE o;
        o.CARTE = IAS;
        o.MODE = mode;
        o.SOURCES = &sources_;
        return o;
    }

    PCONTEXTE_ISO78164 iso_ = nullptr;
    NoeudCarte* racine_ = nullptr;
    NoeudCarte* dossier_ = nullptr;
    NoeudCarte* primitif_ = nullptr;
    NoeudCarte* gabarit_ = nullptr;
    NoeudCarte* interieur_ = nullptr;
    SOURCES_DECODAGE sources_;
    // temp_ gives each test its own scratch directory for the files it writes.
    DossierTemporaire temp_;
};

TEST_F(Mapping, XmlImbriqueEtEchappe) {
    // The "D" argument comes back in the header comment, right after "<940>".
    const std::vector<std::string> l = LignesMapping(Options(2), *racine_, "D");
    const std::vector<std::string> attendu = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "<!--",
        "<940>D",
        "QUIBO, version V 0.3.00",
        "-->",
        "<Card>",
        "<MasterFile Name=\"3F00\">",
        "    <DirectoryFile Name=\"A&amp;&lt;&quot;\" Value=\"6F00\">",
        "        <tlv tag=\"50\" length=\"2\" value=\"4142\" />",
        "        <tlv tag=\"A5\" length=\"3\">",
        "            <tlv tag=\"88\" length=\"1\" value=\"01\" />",
        "        </tlv>",
        "    </DirectoryFile>",
        "</MasterFile>",
        "</Card>",
    };
    // Each level below the MasterFile adds four spaces of indent. A leaf TLV closes with />, and a
    // template gets a closing tag; its length of 3 counts the child's three bytes.
    EXPECT_EQ(l, attendu);

    // A real XML parser reads the saved file and finds the same nesting.
    const std::string f = temp_.Fichier("carte.xml");
    // EcritMapping returns 0 on success and ends every line with CR LF, which the search for
    // "</MasterFile>\r\n</Card>\r\n" checks.
    ASSERT_EQ(EcritMapping(f, l), 0);
    EXPECT_NE(LitFichier(f).find("</MasterFile>\r\n</Card>\r\n"), std::string::npos);
    std::string sortie;
    // The script prints each element's tag, then its Name or tag attribute, indented one space per
    // depth; the expected output shows the parser undid the escapes.
    const std::string script =
        "import sys, xml.etree.ElementTree as E\n"
        "def w(e, n):\n"
        "    print(' ' * n + e.tag + ' ' + (e.get('Name') or e.get('tag') or ''))\n"
        "    for c in e: w(c, n + 1)\n"
        "w(E.parse(sys.argv[1]).getroot(), 0)\n";
    temp_.Ecrit("lit.py", script);
    // The test needs python3 on the PATH; a nonzero exit status fails it.
    ASSERT_EQ(LanceCommande("python3 " + temp_.Fichier("lit.py") + " " + f, sortie), 0);
    EXPECT_EQ(sortie,
              "Card \n MasterFile 3F00\n  DirectoryFile A&<\"\n   tlv 50\n   tlv A5\n    tlv 88\n");
}

TEST_F(Mapping, TexteSansLesNoeudsMuets) {
    // IAS TLV nodes have no lines in decoded mode: neither they nor their caption are written.
    const std::vector<std::string> l = LignesMapping(Options(0), *racine_, "D");
    // The caption line uses the node's name APPLI, while the DirectoryFile line shows the info
    // bytes unescaped.
    const std::vector<std::string> attendu = {
        "* <940>D",
        "* QUIBO, version V 0.3.00",
        "*",
        "*** 3F00 - Master File ***",
        "MasterFile 3F00",
        "",
        "    *** APPLI ***",
        "    DirectoryFile A&<\"",
        "",
    };
    EXPECT_EQ(l, attendu);
    // Dump mode: every node, its bytes 16 a line.
    const std::vector<std::string> d = LignesMapping(Options(1), *racine_, "D");
    // The dump must contain the caption of T=#50 at the eight-space indent of the third level.
    EXPECT_NE(std::find(d.begin(), d.end(), "        *** T=#50 ***"), d.end());
}

TEST_F(Mapping, EcritureImpossibleSignalee) {
    const std::vector<std::string> l = {"x"};
    // A path inside a missing directory gives MSG_MAPPING_NON_ECRIT.
    EXPECT_EQ(EcritMapping(temp_.Fichier("absent/carte.txt"), l), MSG_MAPPING_NON_ECRIT);
    // An existing mapping is never left half written.
    const std::string f = temp_.Fichier("carte.txt");
    temp_.Ecrit("carte.txt", "ancien");
    // With the directory read-only, no new file can be created beside carte.txt, so the write must
    // fail and leave "ancien" as it was.
    ASSERT_EQ(::chmod(temp_.Chemin().c_str(), 0555), 0);
    // Root ignores permission bits, so the checks run only for other users; the mode goes back to
    // 0755 before them, so temp_ can still be cleaned up if they fail.
    const bool root = ::geteuid() == 0;
    const std::int32_t st = EcritMapping(f, l);
    ::chmod(temp_.Chemin().c_str(), 0755);
    if (!root) {
        EXPECT_EQ(st, MSG_MAPPING_NON_ECRIT);
        EXPECT_EQ(LitFichier(f), "ancien");
    }
}

TEST_F(Mapping, SauveLeContexteSelonLExtension) {
    const std::string x = temp_.Fichier("m.XML");
    const std::string t = temp_.Fichier("m.txt");
    ASSERT_EQ(SauveMappingContexte(1, x), 0);
    ASSERT_EQ(SauveMappingContexte(1, t), 0);
    // The upper-case .XML extension still chooses XML, and .txt chooses the text form starting
    // with "* ".
    EXPECT_EQ(LitFichier(x).rfind("<?xml", 0), 0u);
    EXPECT_EQ(LitFichier(t).rfind("* ", 0), 0u);
    ChangerTypeCarte(1, IAS);  // a fresh, empty tree
    // Setting the card type again leaves an empty tree, and saving that returns MSG_MAPPING_VIDE
    // instead of 0.
    EXPECT_EQ(SauveMappingContexte(1, t), MSG_MAPPING_VIDE);
}

TEST_F(Mapping, RechercheParTagEtParOctets) {
    TMapRechOpt o;
    // The true argument marks the text as a tag; FinalisationRecherche stores the parsed search in
    // o and returns 0.
    ASSERT_EQ(FinalisationRecherche(o, true, "#88", rechrech), 0);
    // A null start searches from the root and finds the only node tagged 88.
    EXPECT_EQ(Recherche(*racine_, nullptr, o), interieur_);
    // Next: none after the last match; the caller keeps its selection.
    o.RechEtat = rechsuiv;
    EXPECT_EQ(Recherche(*racine_, interieur_, o), nullptr);

    // The whole content of a record is found, as are bytes at its end.
    ASSERT_EQ(FinalisationRecherche(o, false, "#5002 #41", rechrech), 0);
    // Hex groups split by spaces are joined into one byte string.
    EXPECT_EQ(o.RechTab, (std::vector<OCTET>{0x50, 0x02, 0x41}));
    ASSERT_EQ(FinalisationRecherche(o, false, "#50024142", rechrech), 0);
    EXPECT_EQ(Recherche(*racine_, nullptr, o), primitif_);
    ASSERT_EQ(FinalisationRecherche(o, false, "#4141", rechrech), 0);
    // 4141 occurs in no record, since the primitive holds 50 02 41 42.
    EXPECT_EQ(Recherche(*racine_, nullptr, o), nullptr);
    ASSERT_EQ(FinalisationRecherche(o, false, "#8801", rechrech), 0);
    EXPECT_EQ(Recherche(*racine_, nullptr, o), gabarit_);  // the template holds it at its end
    o.RechEtat = rechsuiv;
    EXPECT_EQ(Recherche(*racine_, gabarit_, o), interieur_);

    // Quoted text is searched as the bytes of its characters, here 41 42.
    ASSERT_EQ(FinalisationRecherche(o, false, "'AB'", rechrech), 0);
    EXPECT_EQ(Recherche(*racine_, nullptr, o), primitif_);

    struct CAS {
        bool tag;
        const char* texte;
    };
    // The cases are a non-hex tag, digits without a leading #, a stray word after hex, and a bare
    // #. Each must fail, set RechEtat to rechannul, and make Recherche return nullptr.
    for (const CAS& k : {CAS{true, "zz"}, CAS{false, "12"}, CAS{false, "#50 x"}, CAS{true, "#"}}) {
        SCOPED_TRACE(k.texte);
        EXPECT_EQ(FinalisationRecherche(o, k.tag, k.texte, rechrech), MSG_RECHERCHE_ILLISIBLE);
        EXPECT_EQ(o.RechEtat, rechannul);
        EXPECT_EQ(Recherche(*racine_, nullptr, o), nullptr);
    }
}

TEST(FichierGpo, LignesLuesEtReecrites) {
    struct CAS {
        const char* ligne;
        bool lue;
        std::uint32_t tag;
        std::vector<OCTET> valeur;
    };
    // A line reads tag;length;hex value;caption and the value is padded to its length, so
    // "9C;2;123;" gives 12, then 3 in a high nibble, that is 12 30.
    const std::vector<CAS> cas = {
        {"9F66;4;B4204000;TTQ", true, 0x9F66, {0xB4, 0x20, 0x40, 0x00}},
        {"  9A;3;1405;  ", true, 0x9A, {0x14, 0x05, 0x00}},  // missing digits are zeros
        {"9C;2;123;", true, 0x9C, {0x12, 0x30}},             // odd last digit: high nibble
        {"* 9C;1;21;", false, 0, {}},
        {"", false, 0, {}},
        {"9F1A2;2;0250;", false, 0, {}},  // tag of five digits
        {"9F1A;255;00;", false, 0, {}},   // length not below 255
        {"9F1A;2;0G50;", false, 0, {}},
        {"9F1A;2", false, 0, {}},
    };
    for (const CAS& k : cas) {
        SCOPED_TRACE(k.ligne);
        LIGNE_GPO l;
        ASSERT_EQ(LitLigneGPO(k.ligne, l), k.lue);
        if (!k.lue) continue;
        EXPECT_EQ(l.TAG, k.tag);
        EXPECT_EQ(l.VALEUR, k.valeur);
    }

    DossierTemporaire d;
    const std::string f = d.Fichier("GPO.txt");
    // After a write and a read of the nine default lines, the last one comes back as 9F66 with an
    // empty caption.
    std::vector<LIGNE_GPO> lignes = LignesGPOParDefaut();
    ASSERT_EQ(lignes.size(), 9u);
    ASSERT_EQ(EcritGPO(f, lignes), 0);
    std::vector<LIGNE_GPO> relues;
    ASSERT_TRUE(LitGPO(f, relues));
    ASSERT_EQ(relues.size(), 9u);
    EXPECT_EQ(TexteLigneGPO(relues[8]), "9F66;4;B4204000;");
    EXPECT_EQ(EcritGPO(d.Fichier("absent/GPO.txt"), lignes), MSG_GPO_NON_ECRIT);
    // Reading a file that was never written returns false.
    EXPECT_FALSE(LitGPO(d.Fichier("autre.txt"), relues));
}

TEST(FichierGpo, DonneesParEntreeDuPdol) {
    const std::vector<LIGNE_GPO> defaut = LignesGPOParDefaut();
    std::vector<LIGNE_GPO> pays3 = defaut;
    LIGNE_GPO l;
    ASSERT_TRUE(LitLigneGPO("9F1A;3;000250;", l));
    pays3.insert(pays3.begin(), l);  // the first 9F1A line has length 3
    struct CAS {
        const char* nom;
        std::vector<OCTET> pdol;
        const std::vector<LIGNE_GPO>* lignes;
        std::vector<OCTET> attendu;
    };
    // In the first case, 9F66, 9F02 and 9F37 ask for 4 + 6 + 4 = 14 bytes, so the result is 83 0E
    // and then those 14 value bytes. A tag absent from the lines, or whose first line has another
    // length, is filled with zeros, and an entry cut short adds nothing.
    const std::vector<CAS> cas = {
        {"three values",
         {0x9F, 0x66, 0x04, 0x9F, 0x02, 0x06, 0x9F, 0x37, 0x04},
         &defaut,
         {0x83, 0x0E, 0xB4, 0x20, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x5F, 0x7A, 0x03,
          0x32}},
        {"tag not in the file: zeros",
         {0x9F, 0x35, 0x01, 0x9C, 0x01},
         &defaut,
         {0x83, 0x02, 0x00, 0x21}},
        {"first line of another length: zeros",
         {0x9F, 0x1A, 0x02},
         &pays3,
         {0x83, 0x02, 0x00, 0x00}},
        {"no file", {0x9F, 0x66, 0x04}, nullptr, {0x83, 0x00}},
        {"truncated entry",
         {0x9F, 0x66, 0x04, 0x9F},
         &defaut,
         {0x83, 0x04, 0xB4, 0x20, 0x40, 0x00}},
        {"two-byte tag cut before its length",
         {0x9C, 0x01, 0x9F, 0x66},
         &defaut,
         {0x83, 0x01, 0x21}},
    };
    for (const CAS& k : cas) {
        SCOPED_TRACE(k.nom);
        EXPECT_EQ(DonneesGPOPour(k.pdol, k.lignes), k.attendu);
    }
    // The data field stays below 255 bytes whatever the PDOL asks.
    std::vector<OCTET> grand;
    for (int i = 0; i < 5; ++i)
        grand.insert(grand.end(), {0x9F, static_cast<OCTET>(0x40 + i), 0x60});
    // Five entries of 0x60 (96) bytes would need 480; the result stays below 255 and d[1] still
    // equals the data length.
    const std::vector<OCTET> d = DonneesGPOPour(grand, &defaut);
    EXPECT_LT(d.size(), 255u);
    EXPECT_EQ(d[1], d.size() - 2);
}

TEST(NomsDeSelection, EnOctets) {
    // Eleven digits give five bytes, the odd last digit being dropped. A name followed by " - "
    // keeps only its hex, other names give their character bytes, and UTF-8 é becomes the single
    // byte E9.
    EXPECT_EQ(NomEnDonnees("#A0000000031"), (std::vector<OCTET>{0xA0, 0x00, 0x00, 0x00, 0x03}));
    EXPECT_EQ(NomEnDonnees("3F00 - Master File"), (std::vector<OCTET>{0x3F, 0x00}));
    EXPECT_EQ(NomEnDonnees("1PAY"), (std::vector<OCTET>{'1', 'P', 'A', 'Y'}));
    EXPECT_EQ(NomEnDonnees("\xC3\xA9"), (std::vector<OCTET>{0xE9}));
    std::string nom;
    int compteur = 3;
    // With first argument 2, compteur 3 and bound 3, one name comes out and the next call returns
    // false.
    ASSERT_TRUE(AidSuivant(2, compteur, 3, {}, nom));
    EXPECT_EQ(nom, "#A000000003");
    EXPECT_FALSE(AidSuivant(2, compteur, 3, {}, nom));
    const std::vector<std::string> pix = {"* comment;", "short;x", "A0000000031010;Visa", "B;x",
                                          "A0000000041010;MasterCard"};
    compteur = 1;
    // compteur carries the position between calls. Comment, short and non-hex lines are skipped,
    // and only the two hex AIDs are returned before false.
    ASSERT_TRUE(AidSuivant(1, compteur, 0, pix, nom));
    EXPECT_EQ(nom, "#A0000000031010");
    ASSERT_TRUE(AidSuivant(1, compteur, 0, pix, nom));
    EXPECT_EQ(nom, "#A0000000041010");
    EXPECT_FALSE(AidSuivant(1, compteur, 0, pix, nom));
}

TEST(ChercheTagEnr, DescendDansLesGabarits) {
    // 62 (FCP), 77 and 85 are entered as 6F and A5 are.
    struct CAS {
        const char* nom;
        std::vector<OCTET> enr;
    };
    // Each case wraps the 88 element in a different template, the last after a sibling element,
    // and all must give the value 07.
    const std::vector<CAS> cas = {
        {"6F/A5", Tlv(0x6F, Tlv(0xA5, Tlv(0x88, {0x07})))},
        {"62", Tlv(0x62, Tlv(0x88, {0x07}))},
        {"77", Tlv(0x77, Tlv(0x88, {0x07}))},
        {"85", Tlv(0x85, Tlv(0x88, {0x07}))},
        {"BF0C after another element",
         Concat({TlvTexte(0x50, "X"), Tlv(0xBF0C, Tlv(0x88, {0x07}))})},
    };
    for (const CAS& k : cas) {
        SCOPED_TRACE(k.nom);
        std::vector<OCTET> v;
        ASSERT_TRUE(ChercheTagEnr(0x88, k.enr, v));
        EXPECT_EQ(v, std::vector<OCTET>{0x07});
    }
    std::vector<OCTET> v;
    // Template 73 is not entered, so its 88 child is not found.
    EXPECT_FALSE(ChercheTagEnr(0x88, Tlv(0x73, Tlv(0x88, {0x07})), v));
    // Deeply nested templates end at the depth bound, without a crash.
    std::vector<OCTET> profond = Tlv(0x88, {0x07});
    // Forty nested 62 templates pass the depth bound, and the search returns false.
    for (int i = 0; i < 40; ++i) profond = Tlv(0x62, profond);
    EXPECT_FALSE(ChercheTagEnr(0x88, profond, v));
}

}  // namespace
