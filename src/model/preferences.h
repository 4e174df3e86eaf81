// SPDX-License-Identifier: GPL-3.0-or-later
// The preferences as the dialog shows them, their checks and their application to the
// configuration record. The dialog only collects the fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/configuration.h"

// Statuses of the preferences.
inline constexpr std::int32_t ST_PLAGE_INCORRECTE = 468;  // range field empty or not a number
inline constexpr std::int32_t ST_LANGUE_ABSENTE = 628;    // no locale folder for the language
inline constexpr std::int32_t ST_DOSSIER_TRAVAIL_ABSENT = 1901;  // the working folder is missing

// The controls' values, as typed.
struct CHAMPS_PREFERENCES {
    std::string Repertoire;
    std::string Choix_Langue;  // an entry of the language list ("en-English") or a code
    bool C_Lecteur7816_3_Full = false;
    bool CB_legende = true;
    bool CB_Trace = false;
    bool CB_verbeux = false;
    bool CB_tag = true;
    int AFFICHAGE = 0;    // 0 RB_decode, 1 RB_dump, 2 RB_XML
    int SIM_NOMMAGE = 0;  // 0 RB_fichierSIM, 1 RB_normalSIM, 2 RB_ToutSIM
    std::string E_deb, E_Fin;
    int EMV_RECHERCHE = 0;  // 0 RB_normalEMV, 1 RB_FichierEMV, 2 RB_ToutEMV
    std::string E_debEMV, E_FinEMV;
    bool C_Calypso = true;
    std::string E_Calypso_Nom;
    std::string E_Metro_Nom;
};

// The fields as the dialog shows them for a record.
CHAMPS_PREFERENCES ChampsPreferences(const CONFIGURATION& conf);

// The languages offered: one entry per folder locale/<CODE>/ of the program folder, as
// "<code in lower case>-<name>", in code order; the configured code is offered even when its
// folder is gone, so that the list can show it.
std::vector<std::string> ListeLangues(const std::string& dossierProgramme,
                                      const std::string& langueConfiguree);
// Index of the first entry whose two first letters are the code, or -1.
int IndexLangue(const std::vector<std::string>& liste, const std::string& code);
// The upper-case code of an entry of the list ("en-English" gives "EN").
std::string CodeLangue(const std::string& entree);

// Builds the record the fields describe from `actuelle`; every field is checked before any is
// taken. 0, ST_PLAGE_INCORRECTE (a range field of the chosen search is empty or not a
// number: `champ` names it) or ST_LANGUE_ABSENTE.
std::int32_t ValidePreferences(const CHAMPS_PREFERENCES& champs, const CONFIGURATION& actuelle,
                               const std::string& dossierProgramme, CONFIGURATION& nouvelle,
                               std::string* champ = nullptr);

// Whether the folder typed as working folder is missing (the dialog warns).
bool DossierTravailAbsent(const CHAMPS_PREFERENCES& champs);

struct RESULTAT_PREFERENCES {
    std::int32_t STATUS = 0;      // as ValidePreferences: nothing stored unless 0
    bool LANGUE_CHANGEE = false;  // the catalogue was opened again in the new language
    bool ECRITE = false;          // the record reached its file
    std::string CHAMP;            // the refused field
};
// Checks, then stores under the interpreter lock, opens the catalogue of a new language and
// writes the record to its file.
RESULTAT_PREFERENCES AppliquePreferences(const CHAMPS_PREFERENCES& champs);
