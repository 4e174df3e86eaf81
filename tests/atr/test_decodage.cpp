// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "atr/decodage.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "cardaccess/lecteur.h"
#include "model/contextes.h"
#include "model/texte.h"
#include "support/fixtures.h"
#include "support/hote_enregistreur.h"

namespace {

using Lignes = std::vector<std::string>;

// Turns a hex text such as "3B 00" into the bytes {0x3B, 0x00}. Spaces are skipped one at a time,
// and every other position starts a two-character pair that std::stoul reads in base 16. An empty
// string gives an empty vector, which the empty-answer test relies on.
std::vector<OCTET> Octets(const std::string& hex) {
    std::vector<OCTET> o;
    // The bound i + 1 < size means a pair is read only when two characters remain, so a lone
    // trailing digit is dropped rather than parsed.
    for (std::size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        o.push_back(static_cast<OCTET>(std::stoul(hex.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return o;
}

// Fixture shared by every answer-decoding test. Each test starts from a default configuration, the
// French catalogue, card context 1 open, and a temporary per-user folder holding the three code
// files that the CALYPSO test reads.
class DecodageATR : public ::testing::Test {
  protected:
    void SetUp() override {
        *ConfigurationModifiable() = CONFIGURATION{};
        DefinitDossierProgramme(DossierProgrammeBuild());
        // LANGUE must be set before the catalogue is opened, because OuvrirCatalogueGeneral
        // receives Configuration().LANGUE. Every expected string in these tests is the French
        // text.
        ConfigurationModifiable()->LANGUE = "FR";
        OuvrirCatalogueGeneral(DossierProgramme(), Configuration().LANGUE);
        // The context is opened after the catalogue, and all tests then work on context number 1.
        OuvrirContexte(1);
        // The Calypso code files live in the per-user folder.
        DefinitDossierUtilisateur(utilisateur_.Chemin() + "/QUIBO");
        // The folder has to exist before the three files are written into it.
        std::filesystem::create_directories(utilisateur_.Chemin() + "/QUIBO");
        // Each file line pairs a code with its label. The codes 0A, 01 and 04 are exactly those
        // carried by the CALYPSO answer, while 0B, used in the second half of that test, is not
        // listed.
        utilisateur_.Ecrit("QUIBO/Calypso_component.txt", "* Composants\n0A;Composant de test\n");
        utilisateur_.Ecrit("QUIBO/Calypso_Type_Carte.txt", "01;Calypso Prime révision 2\n");
        utilisateur_.Ecrit("QUIBO/Calypso_manufacturer.txt", "04;Éditeur de test\n");
    }
    // Undoes SetUp in reverse order and clears the user folder and the configuration, so the next
    // test starts from the same state whatever this one changed.
    void TearDown() override {
        FermerContexte(1);
        FermerCatalogueGeneral();
        DefinitDossierUtilisateur("");
        *ConfigurationModifiable() = CONFIGURATION{};
    }
    PCONTEXTE_CARTE Ctx() { return Contexte(1); }

    // Stores an answer the way the decoder reads it: OCTET_MST[0] holds the answer length and the
    // answer follows from index 1. TS is therefore at index 1 and T0 at index 2.
    void PoseATR(const std::string& hex) {
        std::vector<OCTET> o = Octets(hex);
        Ctx()->OCTET_MST.fill(0xEE);  // stale bytes past the answer must never show
        Ctx()->OCTET_MST[0] = static_cast<OCTET>(o.size());
        for (std::size_t i = 0; i < o.size(); ++i) Ctx()->OCTET_MST[i + 1] = o[i];
    }

    // The vector starts with a line that no expectation contains, so every comparison also checks
    // that DecodeATR replaces the previous content instead of appending to it.
    Lignes Decode() {
        Lignes l{"a stale line"};
        DecodeATR(1, l);
        return l;
    }

    HoteEnregistreur hote_;
    // Temporary folder whose path, obtained through Chemin(), becomes the per-user folder in
    // SetUp.
    DossierTemporaire utilisateur_;
};

// One row of the table test: nom is printed on failure, type is set on the context before
// decoding, atr is the answer in hex, and attendu is the complete list of lines expected, in
// order.
struct CasATR {
    const char* nom;
    TYP_CARTE type;
    const char* atr;
    Lignes attendu;
};

// TA1_ABSENT is expected in the rows whose T0 announces no TA(1).
const std::string TA1_ABSENT = "Pas de TA(1) : valeurs par défaut FI = 372, Di = 1";
// SANS_TD appears both when T0 announces no TD(1) and when the answer stops before TD(1) can be
// read. An example of the second case is the row "3B 9F 96", whose T0 sets the TD(1) bit.
const std::string SANS_TD = "Pas d'octet TD : protocole T=0 implicite";
// Expected when the bytes left after the interface bytes do not match T0's low nibble, in either
// direction. "3B 12 14 50" announces 2 and has 1, while COS32 "3B 30 ..." announces 0 and has
// many. D1 "3B 33 90 00 11 22 2C" announces 3, has 3, and omits this line.
const std::string INCOHERENT = "Nombre d'octets historiques incohérent avec la longueur de l'ATR";

TEST_F(DecodageATR, ReponsesReellesParFamille) {
    // Each T0 splits into a high nibble naming the interface bytes that follow and a low nibble
    // giving the historical count. So #E9 sets the TB(1), TC(1) and TD(1) bits and announces 9
    // historical bytes. Then TD(1) #81 announces TD(2) and T=1, and TD(2) #31 announces TA(3) and
    // TB(3). The first two rows differ only in their last byte, so the check character is seen
    // both correct and incorrect.
    const CasATR cas[] = {
        {"EMV T=1 JCOP, TCK juste",
         EMV,
         "3B E9 00 00 81 31 FE 45 4A 43 4F 50 34 31 56 32 32 A7",
         {"TS    = #3B : Convention directe",
          "T0    = #E9 : TB(1) TC(1) TD(1) 9 octet(s) historique(s)",
          "TB(1) = #00 : Pas de tension de programmation Vpp", "TC(1) = #00 : Extra Guard Time = 0",
          "TD(1) = #81 : TD(2) Protocole T=1", "TD(2) = #31 : TA(3) TB(3) Protocole T=1",
          "TA(3) = #FE : ", "TB(3) = #45 : ", TA1_ABSENT, "TCK   = #A7 : contrôle correct",
          "Catégorie propriétaire : 4A 43 4F 50 34 31 56 32 32"}},
        {"EMV T=1, TCK faux",
         EMV,
         "3B E9 00 00 81 31 FE 45 4A 43 4F 50 34 31 56 32 32 A6",
         {"TS    = #3B : Convention directe",
          "T0    = #E9 : TB(1) TC(1) TD(1) 9 octet(s) historique(s)",
          "TB(1) = #00 : Pas de tension de programmation Vpp", "TC(1) = #00 : Extra Guard Time = 0",
          "TD(1) = #81 : TD(2) Protocole T=1", "TD(2) = #31 : TA(3) TB(3) Protocole T=1",
          "TA(3) = #FE : ", "TB(3) = #45 : ", TA1_ABSENT, "TCK   = #A6 : contrôle incorrect",
          "Catégorie propriétaire : 4A 43 4F 50 34 31 56 32 32"}},
        {"USIM T=0 avec T=15, services, capacités, indicateur d'état",
         SIM,
         "3B 9F 96 80 1F C7 80 31 E0 73 FE 21 1B 63 3A 20 4E 83 00 90 00 93",
         {"TS    = #3B : Convention directe",
          "T0    = #9F : TA(1) TD(1) 15 octet(s) historique(s)",
          "TA(1) = #96 : FI = 512, fmax = 5, Di = 32",
          "TD(1) = #80 : TD(2) Protocole T=0",
          "TD(2) = #1F : TA(3) T=15 : octets d'interface globaux",
          "TA(3) = #C7 : X = arrêt d'horloge sans préférence d'état, U = A + B + C",
          "TCK   = #93 : contrôle correct",
          "Catégorie 80 : objets compact-TLV",
          "Services de la carte : E0",
          "  sélection d'application par nom complet de DF",
          "  sélection d'application par nom partiel de DF",
          "  objets BER-TLV disponibles dans EF.DIR",
          "  EF.DIR et EF.ATR lus par READ RECORD, carte avec MF",
          "Capab.= #73 : capacités de la carte FE 21 1B",
          "  sélection par nom complet de DF",
          "  sélection par nom partiel de DF",
          "  sélection par chemin",
          "  sélection par identifiant de fichier",
          "  sélection implicite de DF",
          "  identifiant court d'EF (SFI) supporté",
          "  numéro d'enregistrement supporté",
          "  fonctions d'écriture : propriétaires",
          "  taille de l'unité de données en quartets : 2",
          "  valeur FF invalide comme premier octet de tag BER-TLV",
          "  canaux logiques attribués par le terminal et la carte",
          "  nombre maximal de canaux logiques : 4",
          "PID   = #63 : données de pré-émission 3A 20 4E",
          "Indicateur d'état (cycle de vie et mot d'état) : 00 90 00",
          "Cycle de vie = #00 : pas d'information ou valeur réservée",
          "Exécution correcte"}},
        {"IAS-ECC T=1, données de pré-émission propres à IAS",
         IAS,
         "3B FF 96 00 00 81 31 FE 43 80 31 80 65 B0 84 61 60 FB 12 0F FD 82 90 00 0C",
         {"TS    = #3B : Convention directe",
          "T0    = #FF : TA(1) TB(1) TC(1) TD(1) 15 octet(s) historique(s)",
          "TA(1) = #96 : FI = 512, fmax = 5, Di = 32",
          "TB(1) = #00 : Pas de tension de programmation Vpp", "TC(1) = #00 : Extra Guard Time = 0",
          "TD(1) = #81 : TD(2) Protocole T=1", "TD(2) = #31 : TA(3) TB(3) Protocole T=1",
          "TA(3) = #FE : ", "TB(3) = #43 : ", "TCK   = #0C : contrôle correct",
          "Catégorie 80 : objets compact-TLV", "Services de la carte : 80",
          "  sélection d'application par nom complet de DF",
          "  EF.DIR et EF.ATR lus par READ RECORD, carte avec MF", "PID   = #65",
          "Données de pré-émission : B0 84 61 60 FB", "CC    = #12 : code pays 0F FD",
          "Mot d'état : 90 00", "Exécution correcte"}},
        {"catégorie 00, un seul TD annonçant T=1 : le TCK est présent",
         IAS,
         "3B 8B 01 00 64 11 22 33 44 41 06 05 90 00 78",
         {"TS    = #3B : Convention directe", "T0    = #8B : TD(1) 11 octet(s) historique(s)",
          "TD(1) = #01 : Protocole T=1", TA1_ABSENT, "TCK   = #78 : contrôle correct",
          "Catégorie 00 : objets compact-TLV suivis d'un indicateur d'état", "PID   = #64",
          "Fabricant du composant : #11", "Type du composant : #22", "Version du système : #3344",
          "IAD   = #41 : données d'accès initial 06", "  commande d'accès initial : 00 B0 00 00 06",
          "Cycle de vie = #05 : utilisation, activé", "Exécution correcte"}},
        {"un seul TD annonçant T=1, ATR clos par ses octets historiques : TCK absent",
         ISO78164,
         "3F E9 25 08 01 80 12 02 50 31 D8 82 90 00",
         {"TS    = #3F : Convention inverse",
          "T0    = #E9 : TB(1) TC(1) TD(1) 9 octet(s) historique(s)",
          "TB(1) = #25 : Vpp = 5V, Ipp = 50mA", "TC(1) = #08 : Extra Guard Time = 8",
          "TD(1) = #01 : Protocole T=1", TA1_ABSENT,
          "TCK   absent : l'ATR s'arrête après ses octets historiques",
          "Catégorie 80 : objets compact-TLV", "CC    = #12 : code pays 02 50",
          "Services de la carte : D8", "  sélection d'application par nom complet de DF",
          "  sélection d'application par nom partiel de DF",
          "  objets BER-TLV disponibles dans EF.ATR",
          "  EF.DIR et EF.ATR lus par READ BINARY, carte avec MF", "Mot d'état : 90 00",
          "Exécution correcte"}},
        {"TD1 = 80 puis TD2 = 01, capacités sur trois octets",
         ISO78164,
         "3B 88 80 01 00 73 C8 40 13 00 90 00 71",
         {"TS    = #3B : Convention directe", "T0    = #88 : TD(1) 8 octet(s) historique(s)",
          "TD(1) = #80 : TD(2) Protocole T=0", "TD(2) = #01 : Protocole T=1", TA1_ABSENT,
          "TCK   = #71 : contrôle correct",
          "Catégorie 00 : objets compact-TLV suivis d'un indicateur d'état",
          "Capab.= #73 : capacités de la carte C8 40 13", "  sélection par nom complet de DF",
          "  sélection par nom partiel de DF", "  sélection implicite de DF",
          "  fonctions d'écriture : OU logique", "  taille de l'unité de données en quartets : 1",
          "  valeur FF invalide comme premier octet de tag BER-TLV",
          "  canaux logiques attribués par la carte", "  nombre maximal de canaux logiques : 4",
          "Cycle de vie = #00 : pas d'information ou valeur réservée", "Exécution correcte"}},
        {"B4B0 en convention inverse, T=0 sans TCK",
         B4B0,
         "3F 65 25 08 33 04 6C 90 00",
         {"TS    = #3F : Convention inverse", "T0    = #65 : TB(1) TC(1) 5 octet(s) historique(s)",
          "TB(1) = #25 : Vpp = 5V, Ipp = 50mA", "TC(1) = #08 : Extra Guard Time = 8", SANS_TD,
          TA1_ABSENT, "MCF   = #33 : Code masque", "MCE   = #04 : Code fabricant du composant",
          "MCH   = #6C : S2 = 1 : lecture de la zone de transactions soumise à accès",
          "MCH   = #6C : S3 = 1 : écriture en zone de transactions soumise à validation",
          "MCH   = #6C : IV = 0 : carte valide", "MCH   = #6C : LF = 1 : fabrication terminée",
          "MCH   = #6C : LC = 1 : carte personnalisée (pointeurs de zones en service)",
          "MCH   = #6C : LU = 0 : premier code porteur en service (clé 2A)", "Exécution correcte",
          "SW2 = #00"}},
        {"réponse limitée à TS et T0",
         XXX,
         "3B 00",
         {"TS    = #3B : Convention directe", "T0    = #00 : 0 octet(s) historique(s)", SANS_TD,
          TA1_ABSENT, "Octets historiques : "}},
        {"TA1 seul, deux octets historiques annoncés pour un présent",
         XXX,
         "3B 12 14 50",
         {"TS    = #3B : Convention directe", "T0    = #12 : TA(1) 2 octet(s) historique(s)",
          "TA(1) = #14 : FI = 372, fmax = 5, Di = 8", SANS_TD, INCOHERENT,
          "Octets historiques : 50 "}},
        {"TC1 = FF et TS inconnu",
         XXX,
         "3C 40 FF",
         {"TS    = #3C : Convention inconnue (TS invalide)",
          "T0    = #40 : TC(1) 0 octet(s) historique(s)",
          "TC(1) = #FF : Extra Guard Time = T=0 -> 12 etu, T=1 -> 11 etu", SANS_TD, TA1_ABSENT,
          "Octets historiques : "}},
        {"ATR tronqué après TA1",
         EMV,
         "3B 9F 96",
         {"TS    = #3B : Convention directe", "T0    = #9F : TA(1) TD(1) 15 octet(s) historique(s)",
          "TA(1) = #96 : FI = 512, fmax = 5, Di = 32", SANS_TD, INCOHERENT}},
        {"TB2 en dixièmes de volt",
         XXX,
         "3B 80 20 A5",
         {"TS    = #3B : Convention directe", "T0    = #80 : TD(1) 0 octet(s) historique(s)",
          "TD(1) = #20 : TB(2) Protocole T=0", "TB(2) = #A5 : Vpp = 16.5V", TA1_ABSENT,
          "Octets historiques : "}},
        {"CAM : mot d'état dans les deux derniers octets historiques",
         CAM,
         "3B 02 90 00",
         {"TS    = #3B : Convention directe", "T0    = #02 : 2 octet(s) historique(s)", SANS_TD,
          TA1_ABSENT, "SW1 = #90 - SW2 = #00 Syst= #3B 02 90 00 "}},
        {"COS32 : champs par position et mot d'état avant les octets historiques",
         COS32,
         "3B 30 90 00 AA C0 01 11 22 33 44 55 52 4C 0D",
         {"TS    = #3B : Convention directe", "T0    = #30 : TA(1) TB(1) 0 octet(s) historique(s)",
          "TA(1) = #90 : FI = 512, fmax = 5, Di = RFFU",
          "TB(1) = #00 : Pas de tension de programmation Vpp", SANS_TD, INCOHERENT,
          "SW1 = #90 - SW2 = #00 Comp = #C0 COS  = #01 Vers = #11 Emet = #22334455 Rat  = #52 "
          "Locks= #4C",
          "Octet 15, bit 0 à 1", "Octet 15, bit 1 à 0", "Octet 15, bit 2 à 1",
          "Octet 15, bit 3 à 1", "Exécution correcte"}},
        {"D1 : octet T3 et mot d'état",
         D1,
         "3B 33 90 00 11 22 2C",
         {"TS    = #3B : Convention directe", "T0    = #33 : TA(1) TB(1) 3 octet(s) historique(s)",
          "TA(1) = #90 : FI = 512, fmax = 5, Di = RFFU",
          "TB(1) = #00 : Pas de tension de programmation Vpp", SANS_TD, "T3    = #2C : Bit 5 à 1",
          "T3    = #2C : Bit 4 à 0", "T3    = #2C : Bit 3 à 1", "T3    = #2C : Bit 2 à 1",
          "SW1 = #90 : Exécution correcte", "SW2 = #00"}},
        {"catégorie 10 : référence DIR puis objets",
         ISO78164,
         "3B 05 10 2A 12 01 02",
         {"TS    = #3B : Convention directe", "T0    = #05 : 5 octet(s) historique(s)", SANS_TD,
          TA1_ABSENT, "Catégorie 10 : référence de données DIR",
          "DDR   = #2A : référence de données DIR", "CC    = #12 : code pays 01 02"}},
        {"catégorie réservée, cycle de vie seul et objet inconnu coupé",
         EMV,
         "3B 05 85 81 07 E2 AA",
         {"TS    = #3B : Convention directe", "T0    = #05 : 5 octet(s) historique(s)", SANS_TD,
          TA1_ABSENT, "Catégorie 81 à 8F : réservée (RFU)", "État du cycle de vie : 07",
          "Cycle de vie = #07 : utilisation, activé", "Tag   = #E2 : objet inconnu AA"}},
        {"M64 : mot d'état avant les octets historiques",
         M64,
         "3B 30 6B 00",
         {"TS    = #3B : Convention directe", "T0    = #30 : TA(1) TB(1) 0 octet(s) historique(s)",
          "TA(1) = #6B : FI = 1860, fmax = 20, Di = RFFU",
          "TB(1) = #00 : Pas de tension de programmation Vpp", SANS_TD,
          "Adresse (P1-P2) incorrecte", "SW2 = #00"}},
    };
    // All rows share context 1. ChangerTypeCarte runs first so that the type-specific part of the
    // decoding matches the row, then PoseATR overwrites the whole buffer.
    for (const CasATR& k : cas) {
        ChangerTypeCarte(1, k.type);
        PoseATR(k.atr);
        // Comparing the whole vector checks the order of the lines and that no extra line is
        // produced; nom identifies the failing row.
        EXPECT_EQ(Decode(), k.attendu) << k.nom;
    }
}

// PT_HISTO is the OCTET_MST index where the historical bytes start, and L_HISTO is the count
// announced by T0's low nibble. For "3F E9 25 08 01 ...", TS is at 1, T0 at 2, and TB(1), TC(1)
// and TD(1) at 3 to 5. The historical bytes therefore start at 6, and 9 are announced.
TEST_F(DecodageATR, PositionEtNombreDesOctetsHistoriques) {
    struct Cas {
        const char* atr;
        int pt, l;
    };
    // Edge rows: "3B 9F 96" gives 4, one past the last byte, because TD(1) is announced but
    // missing. "3F 65 25 08 33 04" keeps the announced 5 although only 2 are present. A lone TS,
    // with no T0, leaves both fields at 0.
    const Cas cas[] = {{"3B 00", 3, 0},
                       {"3B 12 14 50", 4, 2},
                       {"3B 9F 96", 4, 15},
                       {"3B 88 80 01 00 73 C8 40 13 00 90 00 71", 5, 8},
                       {"3F E9 25 08 01 80 12 02 50 31 D8 82 90 00", 6, 9},
                       {"3F 65 25 08 33 04", 5, 5},
                       {"3B", 0, 0}};
    for (const Cas& k : cas) {
        ChangerTypeCarte(1, EMV);
        PoseATR(k.atr);
        // Only the fields set by the decoding are checked here, so the lines are discarded and the
        // card type stays EMV.
        Decode();
        EXPECT_EQ(Ctx()->PT_HISTO, k.pt) << k.atr;
        EXPECT_EQ(Ctx()->L_HISTO, k.l) << k.atr;
    }
}

TEST_F(DecodageATR, CalypsoNommeSesChampsParLesFichiersDeCodes) {
    ChangerTypeCarte(1, CALYPSO);
    // The historical bytes start at index 5: category 80, tag 5A with length 10 carrying 0A 01 32
    // 04 29 11 12 34 56 78, then tag 8 with length 2 carrying 90 00. Adding 1 + 1 + 10 + 1 + 2
    // gives the 15 announced by T0 #8F. The component, card type and editor lines come from codes
    // 0A, 01 and 04, and the serial number is 0x12345678 = 305419896.
    PoseATR("3B 8F 80 01 80 5A 0A 01 32 04 29 11 12 34 56 78 82 90 00 CB");
    const Lignes attendu = {
        "TS    = #3B : Convention directe",
        "T0    = #8F : TD(1) 15 octet(s) historique(s)",
        "TD(1) = #80 : TD(2) Protocole T=0",
        "TD(2) = #01 : Protocole T=1",
        TA1_ABSENT,
        "TCK   = #CB : contrôle correct",
        "Catégorie 80 : objets compact-TLV",
        "CID   = #5A : données de l'émetteur de la carte 0A 01 32 04 29 11 12 34 56 78",
        "Composant : Composant de test",
        "Type de carte : Calypso Prime révision 2",
        "Éditeur du logiciel : Éditeur de test",
        "Numéro de série : 305419896",
        "Mot d'état : 90 00",
        "Exécution correcte"};
    EXPECT_EQ(Decode(), attendu);
    // The status word found in the historical bytes is also stored in the context, along with a
    // flag saying it came from the answer.
    EXPECT_TRUE(Ctx()->ME1etME2AtrPresent);
    EXPECT_EQ(Ctx()->ME1ATR, 0x90);
    EXPECT_EQ(Ctx()->PT_HISTO, 5);
    EXPECT_EQ(Ctx()->L_HISTO, 15);

    // A code missing from its file reads as unknown.
    PoseATR("3B 8F 80 01 80 5A 0B 01 32 04 29 11 12 34 56 78 82 90 00 CA");
    // The component byte changes from 0A to 0B and the last byte from CB to CA. Both change by the
    // same single bit, so the check character still agrees with the changed answer.
    Lignes l = Decode();
    ASSERT_GE(l.size(), 9u);
    // Index 8 is the component line. The expected text is fetched from the catalogue by message
    // number rather than written out.
    EXPECT_EQ(l[8], "Composant : " + Message(465));
}

TEST_F(DecodageATR, ContexteDeCarteBancaireEtMotDEtat) {
    ChangerTypeCarte(1, M4);
    // ME1 first gets another value, so the checks below show that the decoding overwrites it with
    // the status word from the answer.
    Ctx()->ME1 = 0x6F;
    PoseATR("3F 65 35 66 33 04 6C 90 14");
    Lignes l = Decode();
    ASSERT_GE(l.size(), 4u);
    EXPECT_EQ(l[2], "TB(1) = #35 : Vpp = 21V, Ipp = 50mA");
    EXPECT_EQ(l[3], "TC(1) = #66 : Extra Guard Time = 102");
    // Of the five historical bytes, the first three (33 04 6C) fill the M4 record. The last two
    // (90 14) become both the current status word and the one recorded from the answer.
    EXPECT_EQ(Ctx()->PT_M4()->MCE, 0x33);
    EXPECT_EQ(Ctx()->PT_M4()->MCF, 0x04);
    EXPECT_EQ(Ctx()->PT_M4()->MCH, 0x6C);
    EXPECT_EQ(Ctx()->ME1, 0x90);
    EXPECT_EQ(Ctx()->ME2, 0x14);
    EXPECT_EQ(Ctx()->ME1ATR, 0x90);
    EXPECT_EQ(Ctx()->ME2ATR, 0x14);
    EXPECT_TRUE(Ctx()->ME1etME2AtrPresent);
    // The last three lines come from the status-word decoding: one line for SW1 #90 and two
    // explanation lines for SW2 #14.
    const Lignes fin(l.end() - 3, l.end());
    const Lignes attendu = {"Exécution correcte",
                            "SW2 = #14 : Ordre refusé par les règles de la carte (écriture, "
                            "effacement, validation ou recherche)",
                            "SW2 = #14 : Une présentation fausse au compteur"};
    EXPECT_EQ(fin, attendu);

    // B4B0 gives the same lines and fills the same record.
    ChangerTypeCarte(1, B4B0);
    // No new answer is set, so the same bytes are decoded again under B4B0; ME1 already holds 0x90
    // at this point.
    EXPECT_EQ(Decode(), l);
    EXPECT_EQ(Ctx()->PT_M4()->MCE, 0x33);
    EXPECT_EQ(Ctx()->PT_M4()->MCF, 0x04);
    EXPECT_EQ(Ctx()->PT_M4()->MCH, 0x6C);
}

TEST_F(DecodageATR, M9NommeLeMasqueEtFixeLaFinMemoireParDefaut) {
    ChangerTypeCarte(1, M9);
    ASSERT_EQ(Ctx()->PT_M9()->ADFINM9, 0u);  // no reader answered the identity order
    PoseATR("3F 65 25 00 24 09 6C 90 00");
    Lignes l = Decode();
    ASSERT_GE(l.size(), 10u);
    // The line shows what was known before this decoding.
    EXPECT_EQ(l[6], "MCE   = #24 : Code masque , fin mémoire = #0000");
    EXPECT_EQ(l[7], "MCF   = #09 : Code fabricant du composant");
    EXPECT_EQ(l[8], "MCH   = #6C : S1 = 0, S0 = 0");
    EXPECT_EQ(Ctx()->PT_M9()->NomCarte, "SCOT50 - SCOT60");
    // After the first decoding, mask code #24 supplies the card name and, since the end address
    // was 0, the end #0A00. The line printed during that same decoding still shows the earlier
    // empty name and #0000.
    EXPECT_EQ(Ctx()->PT_M9()->ADFINM9, 0x0A00u);
    EXPECT_EQ(Ctx()->PT_M9()->MCE, 0x24);
    // The second decoding of the same bytes prints the name and end address recorded by the first.
    l = Decode();
    EXPECT_EQ(l[6], "MCE   = #24 : Code masque SCOT50 - SCOT60, fin mémoire = #0A00");

    // An end address read from the card is kept.
    ChangerTypeCarte(1, M9);
    // A nonzero end address set on the record before decoding is left unchanged, even though mask
    // #99 only yields the unknown name.
    Ctx()->PT_M9()->ADFINM9 = 0x1234;
    PoseATR("3F 65 25 00 99 09 6F 90 00");
    Decode();
    EXPECT_EQ(Ctx()->PT_M9()->NomCarte, "M9 Inconnue");
    EXPECT_EQ(Ctx()->PT_M9()->ADFINM9, 0x1234u);
}

// Each row puts the category byte 80 and then one tag-4 object whose length nibble counts its data
// bytes. For "42 9A 10", the first byte has its high bit set and goes to P1 unchanged. For "42 0C
// 20", the high bit is clear, and P2 #66 is 0C shifted left by three (0x60) or 6. Five data bytes
// are copied as a whole command; three bytes give IADLg 0 and no command.
TEST_F(DecodageATR, AccesInitialSelonLaLongueur) {
    struct Cas {
        const char* historique;  // after the category byte 80
        int lg;
        std::vector<OCTET> commande;
        const char* ligne;
    };
    const Cas cas[] = {
        {"42 9A 10",
         5,
         {0x00, 0xB0, 0x9A, 0x00, 0x10},
         "  commande d'accès initial : 00 B0 9A 00 10"},
        {"42 0C 20",
         5,
         {0x00, 0xB2, 0x01, 0x66, 0x20},
         "  commande d'accès initial : 00 B2 01 66 20"},
        {"45 00 A4 04 00 00",
         5,
         {0x00, 0xA4, 0x04, 0x00, 0x00},
         "  commande d'accès initial : 00 A4 04 00 00"},
        {"43 01 02 03", 0, {}, "  données d'accès initial de longueur 3 ou 4 non décodées"},
    };
    for (const Cas& k : cas) {
        ChangerTypeCarte(1, ISO78164);
        std::vector<OCTET> h = Octets(std::string("80 ") + k.historique);
        // With no interface bytes, T0 is just the historical count, so "80 42 9A 10" becomes the
        // answer "3B 04 80 42 9A 10".
        std::string atr = "3B " + Hex2(static_cast<unsigned>(h.size())) + " " +
                          HexOctets(h.data(), h.size(), " ");
        PoseATR(atr);
        Lignes l = Decode();
        EXPECT_EQ(l.back(), k.ligne) << k.historique;
        EXPECT_EQ(Ctx()->IAD.IADLg, k.lg) << k.historique;
        for (std::size_t i = 0; i < k.commande.size(); ++i) {
            // Command bytes are compared from IADValue index 1 onward.
            EXPECT_EQ(Ctx()->IAD.IADValue[i + 1], k.commande[i]) << k.historique << " " << i;
        }
    }
}

TEST_F(DecodageATR, ObjetCoupeParLaFinDesOctetsHistoriques) {
    ChangerTypeCarte(1, ISO78164);
    // Tag 4F announces 15 bytes; only 3 follow before the end of the answer.
    PoseATR("3B 05 80 4F 0C A0 00");
    // Only 0C A0 00 lie inside the answer, and their count, 3, is what selects the
    // undecoded-length line.
    Lignes l = Decode();
    ASSERT_GE(l.size(), 2u);
    EXPECT_EQ(l[l.size() - 2], "IAD   = #4F : données d'accès initial 0C A0 00");
    EXPECT_EQ(l.back(), "  données d'accès initial de longueur 3 ou 4 non décodées");
    // PoseATR filled the buffer past the answer with #EE, so any line containing "EE" would show a
    // read beyond the last answer byte.
    for (const std::string& s : l) EXPECT_EQ(s.find("EE"), std::string::npos) << s;
}

TEST_F(DecodageATR, LignesDeLEmetteurEnFin) {
    ChangerTypeCarte(1, EMV);
    // Issuer lines set on the context are expected as the last lines, after the decoding of the
    // answer.
    Ctx()->Emetteur = {"Carte de démonstration", "Émetteur : banque X"};
    PoseATR("3B 00");
    Lignes l = Decode();
    ASSERT_GE(l.size(), 2u);
    EXPECT_EQ(l[l.size() - 2], "Carte de démonstration");
    EXPECT_EQ(l.back(), "Émetteur : banque X");
}

TEST_F(DecodageATR, EnAnglais) {
    // The context is closed before the language changes and opened again after the English
    // catalogue, keeping the catalogue-then-context order of SetUp.
    FermerContexte(1);
    ConfigurationModifiable()->LANGUE = "EN";
    OuvrirCatalogueGeneral(DossierProgramme(), Configuration().LANGUE);
    OuvrirContexte(1);
    ChangerTypeCarte(1, SIM);
    PoseATR("3F 94 11 00 00 02");
    // T0 #94 announces TA(1), TD(1) and 4 historical bytes, but only 00 02 remain after TA(1) #11
    // and TD(1) #00, hence the inconsistency line. Category 00 is followed by 02, which decodes as
    // an unknown tag.
    const Lignes attendu = {"TS    = #3F : Inverse convention",
                            "T0    = #94 : TA(1) TD(1) 4 historical byte(s)",
                            "TA(1) = #11 : FI = 372, fmax = 5, Di = 1",
                            "TD(1) = #00 : Protocol T=0",
                            "Number of historical bytes inconsistent with the ATR length",
                            "Category 00: compact-TLV objects followed by a status indicator",
                            "Tag   = #02 : unknown object"};
    EXPECT_EQ(Decode(), attendu);
}

TEST_F(DecodageATR, SansReponseNiContexte) {
    ChangerTypeCarte(1, EMV);
    // An empty answer gives no line at all, and the stale line seeded by Decode is removed as
    // well.
    PoseATR("");
    EXPECT_EQ(Decode(), Lignes{});
    EXPECT_EQ(Ctx()->PT_HISTO, 0);
    Lignes l{"x"};
    DecodeATR(3, l);  // context 3 is not open
    EXPECT_TRUE(l.empty());
    // After the previous call l is already empty, so this call checks that context 9 adds nothing.
    DecodeATR(9, l);
    EXPECT_TRUE(l.empty());
}

// Any bytes, for every card type: lines and consistent fields, never a read past the answer.
TEST_F(DecodageATR, OctetsQuelconquesPourChaqueType) {
    // A fixed seed makes the random answers identical on every run, so a failing hex string can be
    // replayed.
    std::mt19937 alea(20240611);
    std::vector<std::vector<OCTET>> reponses;
    // In all-FF answers, T0 and every TD announce all interface bytes and 15 historical bytes; the
    // 255-byte answer runs far beyond anything announced.
    reponses.push_back(std::vector<OCTET>(33, 0xFF));
    reponses.push_back(std::vector<OCTET>(255, 0xFF));
    // "3B FF" announces every interface byte and 15 historical bytes, then stops right after T0.
    reponses.push_back({0x3B, 0xFF});
    for (int i = 0; i < 60; ++i) {
        // Lengths run from 0 to 39, so empty answers are among them.
        std::vector<OCTET> r(alea() % 40);
        for (OCTET& o : r) o = static_cast<OCTET>(alea());
        reponses.push_back(r);
    }
    for (int type = 0; type < NB_TYPES_CARTE; ++type) {
        for (const std::vector<OCTET>& r : reponses) {
            // The type is set again before each answer so that every decoding starts from that
            // type's state.
            ChangerTypeCarte(1, static_cast<TYP_CARTE>(type));
            std::string hex = HexOctets(r.data(), r.size(), " ");
            PoseATR(hex);
            // The M9 line shows the name found by the previous decoding: compare from the second.
            if (type == M9) Decode();
            Lignes premiere = Decode();
            const int n = static_cast<int>(r.size());
            // Only a non-empty answer must produce lines, matching SansReponseNiContexte, where an
            // empty answer gives none.
            if (n > 0) {
                EXPECT_FALSE(premiere.empty()) << hex;
            }
            EXPECT_GE(Ctx()->PT_HISTO, 0);
            // PT_HISTO may point one past the last byte, as "3B 9F 96" gives 4, but no further.
            EXPECT_LE(Ctx()->PT_HISTO, n + 1) << hex;
            // 15 is the largest count a 4-bit nibble can announce, and the same bound is checked
            // for IADLg.
            EXPECT_LE(Ctx()->L_HISTO, 15);
            EXPECT_GE(Ctx()->IAD.IADLg, 0);
            EXPECT_LE(Ctx()->IAD.IADLg, 15);
            // Decoding the same bytes again must give the same lines, so nothing left behind by
            // one decoding may change the next. This is why the M9 case is compared from its
            // second decoding.
            EXPECT_EQ(Decode(), premiere) << NOMS_CARTES[type] << " " << hex;
        }
    }
}

}  // namespace
