// SPDX-License-Identifier: GPL-3.0-or-later
// The configuration record, held in memory for the whole run.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/types.h"
#include "model/verrou.h"

struct CONFIGURATION {
    std::string VERSION{VERSION_QUIBO};
    std::int32_t NUM_TRACE = 10;
    std::array<TYP_LEC, 4> LECTEUR{GCR200, GCR200, GCR200, GCR200};
    std::array<std::string, 4> PORT{"----", "----", "----", "----"};
    std::array<std::int32_t, 4> PCSC_NUM{-1, -1, -1, -1};
    std::string REPERTOIRE;        // working folder
    std::string LANGUE = "FR";     // two-letter code
    std::string PROGRAMME;         // program folder
    std::int32_t HAUTEUR = 600;
    std::int32_t LARGEUR = 800;
    MOT16 RSA_BITS = 2048;
    MOT16 ITER_SOLOVAY = 20, ITER_LEHMAN = 20, ITER_RABIN = 20;
    bool TEST_SOLOVAY = true, TEST_LEHMAN = true, TEST_RABIN = true;
    OCTET INUTILISE1 = 0;
    std::int32_t RSA_OPTION = 2;
    std::string RSA_EXPOSANT = "65537";
    MOT16 EXP_MIN = 17, EXP_MAX = 32;
    std::array<bool, 3> RSA_OPTIONS_A{false, false, false};
    std::array<bool, 3> RSA_OPTIONS_B{true, true, true};
    bool CB_legende = true;
    bool CB_tag = true;
    OCTET AFFICHAGE = 0;
    OCTET SIM_NOMMAGE = 0;
    MOT16 SIM_DEBUT = 0x0000, SIM_FIN = 0xFFFF;
    OCTET EMV_RECHERCHE = 0;
    MOT16 EMV_DEBUT = 0, EMV_FIN = 999;
    OCTET RESERVE1 = 0;
    std::array<OCTET, 3> INUTILISE2{};
    double DATE_RESERVEE = 0.0;
    bool GPO_CONTACT = false;
    bool GPO_SANS_CONTACT = true;
    bool CB_verbeux = false;
    bool C_Lecteur7816_3_Full = false;
    std::string E_Calypso_Nom;
    bool C_Calypso = true;
    std::string E_Metro_Nom = "RATP_Metro.txt";
    bool CB_Trace = false;
    std::array<OCTET, 2> INUTILISE3{};

    // The record as last read or written; the bytes no field covers are kept from it.
    std::array<OCTET, 8296> BRUT{};
};

inline constexpr std::size_t TAILLE_CONFIGURATION = 8296;
inline constexpr const char* FICHIER_CONFIGURATION = "QUIBO.Config";

// The record laid out as on disk, and read back. Bytes no field covers come from BRUT.
std::array<OCTET, TAILLE_CONFIGURATION> ImageConfiguration(const CONFIGURATION& conf);
CONFIGURATION LitImageConfiguration(const std::array<OCTET, TAILLE_CONFIGURATION>& image);

// The record of the run, to read.
const CONFIGURATION& Configuration();

// The record, to write: holds the interpreter lock as long as it lives, so that a change
// never meets a command line half-way.
class AccesConfiguration {
  public:
    explicit AccesConfiguration(CONFIGURATION& c) : verrou_(VerrouInterpreteur()), c_(&c) {}
    CONFIGURATION* operator->() const { return c_; }
    CONFIGURATION& operator*() const { return *c_; }

  private:
    std::unique_lock<std::recursive_mutex> verrou_;
    CONFIGURATION* c_;
};
AccesConfiguration ConfigurationModifiable();

// Folder of the running program, ending with '/'. Reference files and locale/ live there.
const std::string& DossierProgramme();
void DefinitDossierProgramme(const std::string& dossier);

// Per-user folder, ending with '/': $APPDATA/QUIBO/, else $XDG_CONFIG_HOME/QUIBO/ or
// ~/.config/QUIBO/.
std::string DossierUtilisateur();
// Replaces the per-user folder for the rest of the run (empty: back to the environment's).
void DefinitDossierUtilisateur(const std::string& dossier);

// Language of the start-up texts: "FR" when the user's locale is French, else "EN".
std::string LangueDemarrage();

// Reads the record from the per-user folder (made when missing, with a record of defaults);
// `langueForcee`, when not empty, is the catalogue language of this run only. 0, or
// ST_CONFIGURATION_IMPOSSIBLE when the folder or the file cannot be created.
std::int32_t ChargeConfiguration(const std::string& langueForcee);
// Takes the next trace file number (0..9), writes the record and removes that trace file.
void NouveauNumeroTrace();
// Every field with a default gets it (the verbose flag and the unused bytes are kept).
void ConfigurationParDefaut(CONFIGURATION& conf);
// Shutdown: contexts' readers into the record, then the record to its file (atomically).
// 0, or ST_CONFIGURATION_NON_SAUVEE.
std::int32_t SauveConfiguration();
// Writes the record to the configuration file; false on failure.
bool EcritConfiguration();
// The user chose a language: one forced for this run no longer stands in for it.
void OublieLangueForcee();
// Writes the record as shutdown does (a language forced for the run is not kept); false on
// failure.
bool EcritConfigurationConservee();

// The per-user reference files and the message shown when the program folder lacks one.
struct FICHIER_REFERENCE {
    const char* nom;
    int message;  // 0: nothing is shown
};
inline constexpr FICHIER_REFERENCE FICHIERS_REFERENCE[] = {
    {"SmartCardList.txt", 386},       {"BankNumber.txt", 545},
    {"CALYPSO.txt", 540},             {"GPO.txt", 0},
    {"Calypso_component.txt", 539},   {"Calypso_Type_Carte.txt", 539},
    {"Calypso_manufacturer.txt", 539}, {"RATP_Metro.txt", 514},
};
// Copies to the per-user folder each reference file it lacks; gives the messages of the files
// the program folder lacks as well.
std::vector<std::int32_t> CopieFichiersReference();
