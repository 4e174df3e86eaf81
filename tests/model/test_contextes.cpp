// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstring>

#include "cardaccess/pcsc.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "cardaccess/lecteur.h"
#include "model/contextes.h"
#include "support/fixtures.h"

namespace {

// A PC/SC service that lists the readers given and does nothing else, so that the contexts'
// rules do not depend on the readers of the machine.
class ServiceListeSeule : public TAccesWinSCard {
  public:
    // Names returned by ListReaders, in order. While it is empty, ListReaders fails with the
    // no-readers status instead of returning an empty list.
    std::vector<std::string> lecteurs;
    // Always succeeds and hands out handle 1. Opening a context therefore never fails for lack of
    // a real service.
    long EstablishContext(long& contexte) override {
        contexte = 1;
        return 0;
    }
    long ReleaseContext(long) override { return 0; }
    long IsValidContext(long) override { return 0; }
    long Cancel(long) override { return 0; }
    // Builds a multi-string: each name followed by NUL, plus one final NUL. For {"A","B"} that is
    // "A\0B\0\0", size 5. It copies only into a non-null buffer that is large enough, but always
    // reports the size needed, so a caller can ask for the size first.
    long ListReaders(long, char* noms, unsigned long& taille) override {
        constexpr long SANS_LECTEUR =
            static_cast<long>(0x8010002EL);  // SCARD_E_NO_READERS_AVAILABLE
        if (lecteurs.empty()) return SANS_LECTEUR;
        std::string multi;
        for (const auto& l : lecteurs) multi += l + '\0';
        multi += '\0';
        if (noms != nullptr && taille >= multi.size())
            std::memcpy(noms, multi.data(), multi.size());
        taille = multi.size();
        return 0;
    }
    // Connect, Reconnect, Transmit and Status all report that no card is present. A context's
    // state can then come only from the configuration and from explicit type changes.
    long Connect(long, const std::string&, unsigned long, unsigned long, long&,
                 unsigned long&) override {
        return static_cast<long>(0x8010000CL);  // SCARD_E_NO_SMARTCARD
    }
    long Reconnect(long, unsigned long, unsigned long, unsigned long, unsigned long&) override {
        return static_cast<long>(0x8010000CL);
    }
    long Disconnect(long, unsigned long) override { return 0; }
    long Transmit(long, unsigned long, const OCTET*, unsigned long, OCTET*,
                  unsigned long&) override {
        return static_cast<long>(0x8010000CL);
    }
    long GetAttrib(long, unsigned long, OCTET*, unsigned long&) override {
        return static_cast<long>(0x80100022L);  // SCARD_E_UNSUPPORTED_FEATURE
    }
    long Status(long, OCTET*, unsigned long&, unsigned long&) override {
        return static_cast<long>(0x8010000CL);
    }
};

// SetUp installs the fake service and resets the shared configuration before any context opens.
// TearDown undoes the steps in reverse and clears the service pointer before service_ is destroyed
// with the fixture.
class Contextes : public ::testing::Test {
  protected:
    void SetUp() override {
        DefinitAccesWinSCard(&service_);
        *ConfigurationModifiable() = CONFIGURATION{};
        DefinitDossierProgramme(DossierProgrammeBuild());
        // Card-type catalogues sit beside the general one.
        OuvrirCatalogueGeneral(DossierProgramme(), Configuration().LANGUE);
        // Contexts are numbered 1 to 4. ContexteNeuf shows that 0, 5 and -1 give null.
        for (int c = 1; c <= 4; ++c) OuvrirContexte(c);
    }
    void TearDown() override {
        // Contexts are closed before the catalogue they were opened beside.
        for (int c = 1; c <= 4; ++c) FermerContexte(c);
        FermerCatalogueGeneral();
        *ConfigurationModifiable() = CONFIGURATION{};
        DefinitAccesWinSCard(nullptr);
    }
    ServiceListeSeule service_;
};

TEST_F(Contextes, ContexteNeuf) {
    for (int n = 1; n <= 4; ++n) {
        PCONTEXTE_CARTE c = Contexte(n);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->ME1, 0x90);
        EXPECT_EQ(c->ME2, 0x00);
        EXPECT_EQ(c->ADRLEC, 0x43);
        EXPECT_EQ(c->CARTE, XXX);
        EXPECT_EQ(NOMS_CARTES[c->CARTE], "XXX");
        EXPECT_EQ(c->OCTET_MST[0], 0);
        EXPECT_EQ(c->F_MSGCarte, -1);
        EXPECT_EQ(c->LECTEUR, GCR200);
        EXPECT_EQ(c->PORT_ES, "----");
        EXPECT_EQ(c->PCSC_NUM, -1);
        EXPECT_FALSE(c->SIMUL);
    }
    // Out-of-range numbers return null rather than failing.
    EXPECT_EQ(Contexte(0), nullptr);
    EXPECT_EQ(Contexte(5), nullptr);
    EXPECT_EQ(Contexte(-1), nullptr);
}

// The type is changed again and again on the same context 1, so each row also proves that the
// previous type's area is released.
TEST_F(Contextes, TypeDeCarteFixeLaClasseEtLeContexteDeType) {
    struct Cas {
        TYP_CARTE type;
        OCTET cla;
        const char* nom;
    };
    const Cas cas[] = {
        {CAM, 0x00, "CAM"},     {M4, 0xBC, "M4"},
        {M64, 0x00, "M64"},     {D1, 0xD0, "D1"},
        {COS32, 0x00, "COS32"}, {B4B0, 0xBC, "B4B0"},
        {M9, 0xBC, "M9"},       {ISO78164, 0x00, "ISO7816_4"},
        {EMV, 0x00, "EMV"},     {IAS, 0x00, "IAS_ECC"},
        {SIM, 0xA0, "SIM"},     {CALYPSO, 0x94, "CALYPSO"},
    };
    for (const Cas& k : cas) {
        ChangerTypeCarte(1, k.type);
        PCONTEXTE_CARTE c = Contexte(1);
        EXPECT_EQ(c->CARTE, k.type);
        EXPECT_EQ(c->CLA, k.cla) << k.nom;
        EXPECT_EQ(NOMS_CARTES[k.type], k.nom);
        // Counts the non-null type-specific areas. Exactly one must exist. Per the checks below,
        // M4 and B4B0 share PT_M4 and CALYPSO uses PT_ISO.
        const int alloues = (c->PT_M4() != nullptr) + (c->PT_M9() != nullptr) +
                            (c->PT_D1() != nullptr) + (c->PT_ISO() != nullptr) +
                            (c->PT_CAM() != nullptr);
        EXPECT_EQ(alloues, 1) << k.nom;
        if (k.type == M4 || k.type == B4B0) {
            EXPECT_EQ(c->PT_M4()->TRANSTAB[0], 0xFF);
            EXPECT_EQ(c->PT_M4()->TRANSTAB[1280], 0xFF);
            EXPECT_EQ(c->PT_M4()->MEM[81], 0);
            // Only M4 and B4B0 open a message file, which is found in the build folder. Every type
            // that takes the last branch keeps -1.
            EXPECT_GE(c->F_MSGCarte, 0) << "messb4b0.o of the build";
        } else if (k.type == CALYPSO) {
            EXPECT_EQ(c->PT_ISO()->NBCODES, 0);
            EXPECT_TRUE(c->PT_ISO()->CODE[19].INVALIDE);
        } else if (k.type == M9) {
            // No card answers: the end address stays 0.
            EXPECT_EQ(c->PT_M9()->ADFINM9, 0u);
            EXPECT_EQ(c->PT_M9()->TRANSTAB[8428], 0xFF);
        } else {
            EXPECT_EQ(c->F_MSGCarte, -1);
        }
    }
}

TEST_F(Contextes, RazCarteOublieLaCarte) {
    PCONTEXTE_CARTE c = Contexte(2);
    c->OCTET_MST[0] = 2;
    c->OCTET_MST[1] = 0x3B;
    c->IAD.IADLg = 7;
    c->IAD.IADValue[10] = 0x55;
    c->L_HISTO = 4;
    // SIM allocates the ISO area, giving RazCarte something to release. The null PT_ISO below
    // checks that it did.
    ChangerTypeCarte(2, SIM);
    c->ME1 = 0x6A;
    RazCarte(2);
    EXPECT_EQ(c->CARTE, XXX);
    EXPECT_EQ(c->CLA, 0x00);
    EXPECT_EQ(c->PT_ISO(), nullptr);
    EXPECT_EQ(c->IAD.IADLg, 0);
    // RazCarte rewrites the IAD buffer: the length goes back to 0, fixed bytes are set at indices
    // 1 to 4, and the rest is cleared, as index 10 shows.
    EXPECT_EQ(c->IAD.IADValue[1], 0x00);
    EXPECT_EQ(c->IAD.IADValue[2], 0xB0);
    EXPECT_EQ(c->IAD.IADValue[3], 0x00);
    EXPECT_EQ(c->IAD.IADValue[4], 0x00);
    EXPECT_EQ(c->IAD.IADValue[10], 0x00);
    EXPECT_EQ(c->L_HISTO, 0);
    // Kept: the answer to reset and the last status word.
    EXPECT_EQ(c->OCTET_MST[1], 0x3B);
    EXPECT_EQ(c->ME1, 0x6A);
    RazCarte(7);  // not a context: nothing happens
}

TEST_F(Contextes, LecteurPCSCSansLecteurDevientGCR200) {
    // Contexts read the configuration only when they are opened. The test therefore closes them,
    // edits the record, and reopens them.
    for (int c = 1; c <= 4; ++c) FermerContexte(c);
    ConfigurationModifiable()->LECTEUR[0] = PCSC;
    ConfigurationModifiable()->PCSC_NUM[0] = 1;
    ConfigurationModifiable()->LECTEUR[1] = TLP224;
    ConfigurationModifiable()->PORT[1] = "USB ";
    ConfigurationModifiable()->PCSC_NUM[1] = 2;
    for (int c = 1; c <= 4; ++c) OuvrirContexte(c);
    // PC/SC is asked for, but the fake service lists no readers, so context 1 falls back to
    // GCR200.
    EXPECT_EQ(Contexte(1)->LECTEUR, GCR200);
    EXPECT_EQ(Contexte(2)->LECTEUR, TLP224);
    // Context 2 keeps its reader type, but its port "USB " and index 2 are not kept.
    EXPECT_EQ(Contexte(2)->PORT_ES, "----");
    EXPECT_EQ(Contexte(2)->PCSC_NUM, -1);
}

TEST_F(Contextes, IndicePCSCTropGrandRevientAZero) {
    for (int c = 1; c <= 4; ++c) FermerContexte(c);
    // With two readers listed, the valid indices are 0 and 1. Index 3 goes back to 0 and index 1
    // is kept.
    service_.lecteurs = {"Lecteur A 00 00", "Lecteur B 01 00"};
    ConfigurationModifiable()->LECTEUR[0] = PCSC;
    ConfigurationModifiable()->PCSC_NUM[0] = 3;
    ConfigurationModifiable()->LECTEUR[1] = PCSC;
    ConfigurationModifiable()->PCSC_NUM[1] = 1;
    for (int c = 1; c <= 4; ++c) OuvrirContexte(c);
    EXPECT_EQ(Contexte(1)->LECTEUR, PCSC);
    EXPECT_EQ(Contexte(1)->PCSC_NUM, 0);
    EXPECT_EQ(Contexte(2)->PCSC_NUM, 1);
}

// Closing twice and closing 0 or 9 must be harmless. A closed context can be typed and reopened.
TEST_F(Contextes, FermerLibereEtToleresLesNumerosHorsLimites) {
    ChangerTypeCarte(3, EMV);
    FermerContexte(3);
    EXPECT_EQ(Contexte(3), nullptr);
    FermerContexte(3);
    FermerContexte(0);
    FermerContexte(9);
    ChangerTypeCarte(3, EMV);
    OuvrirContexte(3);
}

TEST(Enregistrements, ListeDesNoeuds) {
    ListeEnr liste;
    const OCTET a[] = {1, 2, 3};
    // The first record becomes the head of the list.
    TAdEnr premier = liste.NouvelEnrCopie(3, nullptr, a);
    TAdEnr second = liste.NouvelEnr(0, nullptr);
    TAdEnr troisieme = liste.NouvelEnr(2, nullptr);
    ASSERT_NE(premier, nullptr);
    EXPECT_EQ(liste.RACINE(), premier);
    // New records go right after the head.
    EXPECT_EQ(premier->Suivant, troisieme);
    EXPECT_EQ(troisieme->Suivant, second);
    EXPECT_EQ(second->Precedent, troisieme);
    EXPECT_EQ(second->Lenr(), 0u);
    premier->LInfo = 2;
    // Passing an existing node appends to it: 3 + 3 gives 6 bytes, the last one is a[2], and LInfo
    // is reset to 0.
    liste.NouvelEnrCopie(3, premier, a);
    EXPECT_EQ(premier->Lenr(), 6u);
    EXPECT_EQ(premier->LInfo, 0);
    EXPECT_EQ(premier->Enr[5], 3);
    // Takes the pointer by reference and nulls it. The next node becomes the root, with no
    // predecessor.
    liste.LibereEnr(premier);
    EXPECT_EQ(premier, nullptr);
    EXPECT_EQ(liste.RACINE(), troisieme);
    EXPECT_EQ(troisieme->Precedent, nullptr);
    TAdEnr nul = nullptr;
    // Freeing a null pointer changes nothing, so the size stays 2.
    liste.LibereEnr(nul);
    EXPECT_EQ(liste.Taille(), 2u);
    liste.LibereTousEnr();
    EXPECT_EQ(liste.RACINE(), nullptr);
    EXPECT_EQ(liste.Taille(), 0u);
}

}  // namespace
