// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <winscard.h>

#include <string>
#include <vector>

#include "cardaccess/pcsc.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "support/fixtures.h"

namespace {

// One row of the table: a pcsc-lite result code and the status TraduitEtatPCSC must give for it.
// Both translation tests below walk these same rows.
struct CAS_TRADUCTION {
    long resultat;
    std::int32_t status;
};

// pcsc-lite's codes, one by one where the table names them, and at the edges of its ranges.
const CAS_TRADUCTION TRADUCTIONS[] = {
    {SCARD_S_SUCCESS, 0},
    {SCARD_F_INTERNAL_ERROR, 598},
    {SCARD_E_INVALID_HANDLE, 380},
    {SCARD_E_INVALID_PARAMETER, 381},
    {87, 381},
    {SCARD_E_INSUFFICIENT_BUFFER, 705},
    {SCARD_E_UNKNOWN_READER, 92},
    {SCARD_E_SHARING_VIOLATION, 25},
    {SCARD_E_NO_SMARTCARD, 145},
    {SCARD_W_REMOVED_CARD, 145},
    {SCARD_E_UNKNOWN_CARD, 4},
    {SCARD_E_CARD_UNSUPPORTED, 4},
    {SCARD_W_UNSUPPORTED_CARD, 4},
    {SCARD_E_NOT_READY, 153},
    {SCARD_F_COMM_ERROR, 81},
    {SCARD_F_UNKNOWN_ERROR, 160},
    {SCARD_E_INVALID_ATR, 383},
    {SCARD_E_READER_UNAVAILABLE, 285},
    {SCARD_E_NO_SERVICE, 596},
    {SCARD_E_SERVICE_STOPPED, 596},
    {SCARD_E_COMM_DATA_LOST, 212},
    {SCARD_W_UNRESPONSIVE_CARD, 147},
    {SCARD_W_UNPOWERED_CARD, 232},
    // The other errors, from SCARD_E_CANCELLED to SCARD_E_NO_KEY_CONTAINER.
    {SCARD_E_CANCELLED, 382},
    {SCARD_E_TIMEOUT, 382},
    {SCARD_F_WAITED_TOO_LONG, 382},
    {SCARD_E_PROTO_MISMATCH, 382},
    {SCARD_E_UNSUPPORTED_FEATURE, 382},
    {SCARD_E_NO_READERS_AVAILABLE, 382},
    {SCARD_E_NO_KEY_CONTAINER, 382},
    // The other warnings, from SCARD_W_RESET_CARD to SCARD_W_CARD_NOT_AUTHENTICATED.
    {SCARD_W_RESET_CARD, 382},
    {SCARD_W_SECURITY_VIOLATION, 382},
    {SCARD_W_CARD_NOT_AUTHENTICATED, 382},
    // Outside every range.
    {SCARD_E_SERVER_TOO_BUSY, 160},
    {static_cast<long>(0x80100064), 160},
    {static_cast<long>(0x80100070), 160},
    {1, 160},
    {-1, 160},
};

// Each row is checked with EXPECT rather than ASSERT, so one wrong translation does not hide the
// ones after it. The failing code is printed in hexadecimal so it can be matched against the names
// in winscard.h.
TEST(TraductionPCSC, CodesDePcscLite) {
    for (const CAS_TRADUCTION& c : TRADUCTIONS) {
        EXPECT_EQ(TraduitEtatPCSC(c.resultat), c.status) << std::hex << "0x" << c.resultat;
    }
}

// For each language, the general catalogue is opened from the build's program folder. Every
// nonzero status in the table must then have a text of its own: a Message equal to "Msg N° "
// followed by the number counts as no entry. After the loop the configuration is set back to its
// defaults, so later tests do not inherit the language.
TEST(TraductionPCSC, ChaqueStatutATexteEnFrancaisEtEnAnglais) {
    DefinitDossierProgramme(DossierProgrammeBuild());
    for (const char* langue : {"FR", "EN"}) {
        // The language goes through the mutable configuration first, and the catalogue is then
        // opened with the value read back from Configuration().
        ConfigurationModifiable()->LANGUE = langue;
        ASSERT_TRUE(OuvrirCatalogueGeneral(DossierProgramme(), Configuration().LANGUE)) << langue;
        for (const CAS_TRADUCTION& c : TRADUCTIONS) {
            // Status 0 is the success row and is not required to have a message.
            if (c.status == 0) continue;
            EXPECT_NE(Message(c.status), "Msg N° " + std::to_string(c.status))
                << langue << " " << c.status;
        }
        // Commands with no card connected, and the reader that cannot be opened.
        EXPECT_NE(Message(158), "Msg N° 158") << langue;
        // Each catalogue opened in this iteration is closed before the next language opens its
        // own.
        FermerCatalogueGeneral();
    }
    *ConfigurationModifiable() = CONFIGURATION{};
}

// The pointer and the explicit size are passed so that the embedded NUL separators reach
// DecoupeListeLecteurs; as a C string the list would stop at its first name.
std::vector<std::string> Decoupe(const std::string& multi) {
    return DecoupeListeLecteurs(multi.data(), multi.size());
}

TEST(ListeLecteursPCSC, DecoupeLaChaineMultiple) {
    using L = std::vector<std::string>;
    // The literal is given with its length, 11, because of its NULs. Names are separated by NUL
    // and the list ends with a second NUL, so this gives "A 00" and "B 01".
    EXPECT_EQ(Decoupe(std::string("A 00\0B 01\0\0", 11)), (L{"A 00", "B 01"}));
    EXPECT_EQ(Decoupe(std::string("\0", 1)), L{});
    EXPECT_EQ(Decoupe(""), L{});
    // A list cut short by the service keeps its whole names.
    EXPECT_EQ(Decoupe(std::string("A\0B", 3)), (L{"A", "B"}));
    // A null pointer gives an empty list even with a nonzero length.
    EXPECT_EQ(DecoupeListeLecteurs(nullptr, 4), L{});

    // Twelve names followed by the final NUL come back as only eleven, "Lecteur 0" to "Lecteur
    // 10": the twelfth name, "Lecteur 11", is dropped.
    std::string douze;
    for (int i = 0; i < 12; ++i) douze += "Lecteur " + std::to_string(i) + '\0';
    douze += '\0';
    L onze = Decoupe(douze);
    ASSERT_EQ(onze.size(), 11u);
    EXPECT_EQ(onze.front(), "Lecteur 0");
    EXPECT_EQ(onze.back(), "Lecteur 10");
}

}  // namespace
