// SPDX-License-Identifier: GPL-3.0-or-later
// Reference data lookups: country, currency and language codes, EMV tags, application and
// SIM file names, mobile networks, service codes, bank numbers, Calypso codes, metro stations.
// Each lookup reads its whole file on every call; a missing file gives the default result.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/types.h"

inline constexpr const char* FICHIER_BANQUES = "BankNumber.txt";
inline constexpr const char* FICHIER_ISO3166 = "ISO3166.txt";
inline constexpr const char* FICHIER_GSM_PAYS = "GSM_3166.txt";
inline constexpr const char* FICHIER_GSM_OPERATEURS = "gsm_operator.txt";
inline constexpr const char* FICHIER_CBMI = "CBMI.txt";
inline constexpr const char* FICHIER_ISO7813 = "ISO7813.txt";
inline constexpr const char* FICHIER_ISO639 = "ISO639.txt";
inline constexpr const char* FICHIER_ISO4217 = "ISO4217.txt";
inline constexpr const char* FICHIER_NOMS_SIM = "SimFileName.txt";
inline constexpr const char* FICHIER_AID = "AID.txt";
inline constexpr const char* FICHIER_AID_PIX = "AID-PIX.txt";
inline constexpr const char* FICHIER_EMV = "emvcode.txt";
inline constexpr const char* FICHIER_CALYPSO_COMPOSANT = "Calypso_component.txt";
inline constexpr const char* FICHIER_CALYPSO_TYPE_CARTE = "Calypso_Type_Carte.txt";
inline constexpr const char* FICHIER_CALYPSO_FABRICANT = "Calypso_manufacturer.txt";
inline constexpr const char* FICHIER_METRO = "RATP_Metro.txt";

// Folders of the reference files, each ending with '/': the language folder of the program
// (locale/<code>/), the program folder, and the per-user folder holding the user's copies.
std::string DossierReferencesLangue();
std::string DossierReferencesProgramme();
std::string DossierReferencesUtilisateur();

// Bank or scheme name of a number (BankNumber.txt, per-user folder); empty when unknown.
std::string NomBanque(std::uint32_t N);
// Mode 0: name of the country of numeric code CODE. Mode 1: names of the countries of a run
// of alpha-2 codes, joined by ", ". Empty when unknown.
std::string PaysISO3166(int MODE, const std::string& CODE);
// Country name(s) of a mobile country code; message 1013 for 901.
std::string PaysGSM(MOT16 MCC);
std::string OperateurGSM(MOT16 MCC, MOT16 MNC);
// Meaning of a cell broadcast message identifier; empty when unknown.
std::string NomCBMI(MOT16 ID);
// Adds three lines (one per digit) explaining a card service code; when the file is missing,
// the one line of message 623.
void CodeServiceISO7813(int D1, int D2, int D3, std::vector<std::string>& LISTE);
// Names of a run of ISO 639 alpha-2 codes, in the order of the run; message 595 when none.
std::string LangueISO639(const std::string& CODES);
// Currency name of a numeric code given as decimal text; message 507 when unknown.
std::string MonnaieISO4217(const std::string& CODE);
// "FFFF - name"; the name is message 905 when the identifier is not listed (result false).
bool NomFichierSIM(MOT16 FID, std::string& NOM);
// Line N (from 1) of a list in the SimFileName.txt line form: name, kind (0 AID, 1 MF, 2 DF,
// 3 EF, 4 other) and description. False when N is outside the list.
bool LigneFichierSIM(int N, const std::vector<std::string>& LISTE, std::string& NOM, int& GENRE,
                     std::string& DESCRIPTION);
// Provider (AID.txt, by the registered identifier) and application (AID-PIX.txt, by the whole
// AID) names; true when either is known.
bool NomAID(const std::string& AID, std::string& FOURNISSEUR, std::string& APPLICATION);
// Name and format of an EMV tag; true when the tag is listed.
bool TagEMV(MOT16 TAG, std::string& NOM, std::string& FORMAT);
// Text of a code in one of the Calypso code files (per-user folder); message 465 when unknown.
std::string CodeCalypso(const std::string& FICHIER, MOT16 CODE);
// Station and line names of a metro location (file of the per-user folder); empty when unknown.
void StationMetro(const std::string& FICHIER, std::uint32_t A, std::uint32_t B,
                  std::string& STATION, std::string& LIGNE);
