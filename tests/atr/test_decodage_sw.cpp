// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "atr/decodage.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "cardaccess/lecteur.h"
#include "model/contextes.h"
#include "support/fixtures.h"
#include "support/hote_enregistreur.h"

namespace {

using Lignes = std::vector<std::string>;

// Fixture for status-word decoding: default configuration, French catalogue and context 1, without
// the per-user folder that the answer tests need.
class DecodageSW : public ::testing::Test {
  protected:
    void SetUp() override {
        *ConfigurationModifiable() = CONFIGURATION{};
        DefinitDossierProgramme(DossierProgrammeBuild());
        ConfigurationModifiable()->LANGUE = "FR";
        // The catalogue is opened with the language set just before it, so every expected string
        // is the French text.
        OuvrirCatalogueGeneral(DossierProgramme(), Configuration().LANGUE);
        OuvrirContexte(1);
    }
    // Reverses SetUp and restores the default configuration, so the language switch in EnAnglais
    // does not carry over to later tests.
    void TearDown() override {
        FermerContexte(1);
        FermerCatalogueGeneral();
        *ConfigurationModifiable() = CONFIGURATION{};
    }
    HoteEnregistreur hote_;
};

// One row: the card type to set, the two status bytes, and the lines expected after the content
// already in the list.
struct CasSW {
    TYP_CARTE type;
    OCTET sw1, sw2;
    Lignes attendu;
};

// Normal-completion line shared by many card types, sometimes alone and sometimes after a "SW1 =
// #90 : " prefix.
const std::string CORRECT = "Exécution correcte";

TEST_F(DecodageSW, MotsDEtatParTypeDeCarte) {
    const std::string compteur1 = "Une présentation fausse au compteur";
    const std::string refuse =
        "Ordre refusé par les règles de la carte (écriture, effacement, validation ou recherche)";
    // The same bytes decode differently by type. For 6A 82, CAM gives one raw line, EMV gives an
    // SW1 line and a file-not-found SW2 line, and SIM gives "Statut non référencé" with a bare SW2
    // line. Counts print in decimal: 61 1C gives 28, 6C 10 gives 16, and SIM 92 03 gives 3. For 63
    // C2 the tries are in the low nibble.
    const CasSW cas[] = {
        {CAM, 0x6A, 0x82, {"SW1 = #6A - SW2 = #82"}},
        // Bank memory cards: SW1 by value, SW2 bit by bit.
        {B4B0, 0x90, 0x00, {CORRECT, "SW2 = #00"}},
        {M4, 0x90, 0x14, {CORRECT, "SW2 = #14 : " + refuse, "SW2 = #14 : " + compteur1}},
        {M9,
         0x90,
         0xC8,
         {CORRECT, "SW2 = #C8 : Recherche infructueuse",
          "SW2 = #C8 : Trois présentations fausses : clé 2 puis clé 1A exigées",
          "SW2 = #C8 : Compteur de présentations plein ou invalide"}},
        {M4, 0x90, 0x20, {CORRECT, "SW2 = #20 : Deux présentations fausses au compteur"}},
        {M4, 0x90, 0x30, {CORRECT}},
        {B4B0, 0x6D, 0x00, {"Instruction (INS) inconnue", "SW2 = #00"}},
        {B4B0, 0x6E, 0x00, {"Classe (CLA) non reconnue", "SW2 = #00"}},
        {M9, 0x67, 0x00, {"Longueur (P3) incorrecte", "SW2 = #00"}},
        {M4, 0x6F, 0x00, {"SW1 = #6F : Statut non référencé", "SW2 = #00"}},
        {M64, 0x6B, 0x02, {"Adresse (P1-P2) incorrecte", "SW2 = #02 : " + Message(100)}},
        {M64, 0x90, 0x01, {CORRECT, "SW2 = #01"}},
        {D1, 0x67, 0x00, {"SW1 = #67 : Adresse (P1-P2) incorrecte", "SW2 = #00"}},
        {D1, 0x6D, 0x00, {"SW1 = #6D : Classe (CLA) non reconnue", "SW2 = #00"}},
        {D1, 0x90, 0x0F, {"SW1 = #90 : " + CORRECT, "SW2 = #0F : Compteur de présentations plein"}},
        {D1, 0x90, 0x21, {"SW1 = #90 : " + CORRECT, "SW2 = #21 : Présentation fausse"}},
        {D1,
         0x90,
         0x46,
         {"SW1 = #90 : " + CORRECT, "SW2 = #46 : Bit 1 d'état positionné",
          "SW2 = #46 : Ordre refusé par les règles de la carte",
          "SW2 = #46 : Trois présentations fausses : clé 2 puis clé 1A exigées"}},
        {D1, 0x6A, 0x00, {"SW1 = #6A : Statut non référencé", "SW2 = #00"}},
        {COS32, 0x98, 0x04, {"Erreur de sécurité (code ou condition d'accès)"}},
        {COS32, 0x60, 0x00, {"Octet de procédure NULL (attente)"}},
        {COS32, 0x90, 0x08, {"Indicateur 08 de SW2 positionné"}},
        {COS32, 0x93, 0x00, {CORRECT}},
        {COS32, 0x90, 0x03, {"Statut non référencé"}},
        {COS32, 0x6A, 0x00, {"Statut non référencé"}},
        // ISO 7816-4 family.
        {EMV,
         0x61,
         0x1C,
         {"Exécution correcte, réponse à lire par GET RESPONSE",
          "SW2 = #1C : octets disponibles : 28"}},
        {EMV,
         0x62,
         0x83,
         {"SW1 = #62 : Mémoire non volatile inchangée",
          "SW2 = #83 : fichier sélectionné invalidé"}},
        {EMV,
         0x62,
         0x00,
         {"SW1 = #62 : Mémoire non volatile inchangée",
          "SW2 = #00 : pas d'information complémentaire"}},
        {ISO78164,
         0x62,
         0x05,
         {"SW1 = #62 : Mémoire non volatile inchangée",
          "SW2 = #05 : déclenchement demandé par la carte"}},
        {IAS,
         0x63,
         0xC2,
         {"SW1 = #63 : Mémoire non volatile modifiée",
          "SW2 = #C2 : compteur : nombre d'essais restants dans le quartet bas"}},
        {EMV,
         0x64,
         0x00,
         {"SW1 = #64 : Mémoire non volatile inchangée", "SW2 = #00 : erreur d'exécution"}},
        {EMV,
         0x64,
         0x01,
         {"SW1 = #64 : Mémoire non volatile inchangée",
          "SW2 = #01 : réponse immédiate attendue par la carte"}},
        {EMV,
         0x68,
         0x82,
         {"SW1 = #68 : Fonction de la classe non supportée",
          "SW2 = #82 : messagerie sécurisée non supportée"}},
        {EMV,
         0x69,
         0x85,
         {"SW1 = #69 : Commande non autorisée",
          "SW2 = #85 : conditions d'utilisation non satisfaites"}},
        {EMV,
         0x6A,
         0x82,
         {"SW1 = #6A : Paramètres incorrects", "SW2 = #82 : fichier ou application introuvable"}},
        {CALYPSO,
         0x6A,
         0x8A,
         {"SW1 = #6A : Paramètres incorrects", "SW2 = #8A : nom de DF déjà existant"}},
        {EMV,
         0x6A,
         0x8B,
         {"SW1 = #6A : Paramètres incorrects", "SW2 = #8B : valeur non référencée"}},
        {EMV,
         0x6C,
         0x10,
         {"SW1 = #6C : Longueur Le incorrecte",
          "SW2 = #10 : nombre exact d'octets disponibles 16"}},
        {EMV,
         0x6D,
         0x00,
         {"SW1 = #6D : Instruction non supportée ou invalide",
          "SW2 = #00 : pas d'information complémentaire"}},
        {EMV,
         0x6E,
         0x12,
         {"SW1 = #6E : Classe non supportée", "SW2 = #12 : valeur non référencée"}},
        {EMV, 0x90, 0x00, {CORRECT}},
        {EMV, 0x90, 0x01, {CORRECT, "SW2 = #01 : valeur non référencée"}},
        {EMV, 0x9F, 0x10, {"SW1 = #9F : Statut non référencé"}},
        {XXX,
         0x69,
         0x82,
         {"SW1 = #69 : Commande non autorisée",
          "SW2 = #82 : conditions de sécurité non satisfaites"}},
        // GSM 11.11.
        {SIM, 0x90, 0x00, {CORRECT}},
        {SIM,
         0x9F,
         0x22,
         {"Exécution correcte, réponse disponible (GET RESPONSE)",
          "SW2 = #22 : nombre exact d'octets disponibles"}},
        {SIM, 0x92, 0x40, {"Problème de mémoire ou fichier incompatible avec la commande"}},
        {SIM, 0x92, 0x03, {"Exécution correcte après relances internes de mise à jour : 3"}},
        {SIM, 0x92, 0x50, {"SW1 = #92, SW2 = #50 : valeur non référencée"}},
        {SIM, 0x94, 0x04, {"Identifiant de fichier ou motif introuvable"}},
        {SIM, 0x94, 0x02, {"Adresse hors limites"}},
        {SIM, 0x94, 0x00, {"SW1 = #94, SW2 = #00 : valeur non référencée"}},
        {SIM, 0x98, 0x04, {"Condition d'accès non satisfaite ou code faux (essais restants)"}},
        {SIM, 0x98, 0x40, {"Code faux, plus d'essai : code bloqué"}},
        {SIM, 0x98, 0x34, {"Erreur d'authentification propre à l'application"}},
        {SIM, 0x63, 0xC1, {"Vérification échouée, 1 essai restant"}},
        {SIM,
         0x63,
         0x10,
         {"Avertissement, mémoire non volatile modifiée (valeur de SW2 non référencée)"}},
        {SIM, 0x69, 0x83, {"Méthode d'authentification bloquée"}},
        {SIM,
         0x69,
         0x82,
         {"Commande non autorisée, conditions d'utilisation non satisfaites (valeur de SW2 non "
          "référencée)"}},
        {SIM, 0x6F, 0x00, {"Erreur technique sans diagnostic précis"}},
        {SIM, 0x6F, 0x12, {"Erreur technique (diagnostic propriétaire dans SW2)"}},
        {SIM,
         0x6B,
         0x00,
         {"Paramètres P1-P2 incorrects", "SW2 = #00 : pas d'information complémentaire"}},
        {SIM, 0x6E, 0x01, {"Classe non supportée", "SW2 = #01 : valeur non référencée"}},
        {SIM, 0x6A, 0x82, {"SW1 = #6A : Statut non référencé", "SW2 = #82"}},
    };
    // Rows run one after another on context 1, each starting from a fresh list.
    for (const CasSW& k : cas) {
        // The type is changed before each row because the decoding chosen depends on it.
        ChangerTypeCarte(1, k.type);
        Lignes l{"avant"};
        DecodeSW(1, k.sw1, k.sw2, l);
        Lignes attendu{"avant"};  // the lines are appended
        attendu.insert(attendu.end(), k.attendu.begin(), k.attendu.end());
        // The status bytes are streamed as int so that the failure message shows them as hex
        // numbers, next to the card type name.
        EXPECT_EQ(l, attendu) << NOMS_CARTES[k.type] << " " << std::hex << int{k.sw1} << " "
                              << int{k.sw2};
    }
}

// Only the catalogue is closed and reopened in English, and context 1 stays open across the
// switch. The same 69 82 gives "Commande non autorisée" with the French catalogue.
TEST_F(DecodageSW, EnAnglais) {
    FermerCatalogueGeneral();
    ConfigurationModifiable()->LANGUE = "EN";
    OuvrirCatalogueGeneral(DossierProgramme(), Configuration().LANGUE);
    ChangerTypeCarte(1, EMV);
    Lignes l;
    // The list starts empty here, so it must hold exactly the two English lines.
    DecodeSW(1, 0x69, 0x82, l);
    EXPECT_EQ(l, (Lignes{"SW1 = #69 : Command not allowed",
                         "SW2 = #82 : security status not satisfied"}));
}

TEST_F(DecodageSW, ContexteFermeDecodeCommeUneCarteISO) {
    Lignes l;
    // Context 4 is never opened, yet the status word is still decoded. The result for 90 00 is the
    // single plain line of the ISO 7816-4 types, not the "SW1 = #90 : " form that D1 produces.
    DecodeSW(4, 0x90, 0x00, l);
    EXPECT_EQ(l, Lignes{CORRECT});
}

}  // namespace
