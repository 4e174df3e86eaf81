// SPDX-License-Identifier: GPL-3.0-or-later
// Reader drivers: one entry point per protocol family, called by the dispatcher with the
// context number, the transfer record and the status.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/types.h"

void PiloteTLP224(int CTX, TPDU& T, std::int32_t& STATUS);  // TLP224, CAD1002, CAD2002, PINPADLINK
void PiloteGCR200(int CTX, TPDU& T, std::int32_t& STATUS);
void PiloteTLP124(int CTX, TPDU& T, std::int32_t& STATUS);  // TLP124, TLU502
void PilotePE112(int CTX, TPDU& T, std::int32_t& STATUS);
void PiloteCCETT(int CTX, TPDU& T, std::int32_t& STATUS);
void PiloteSCR110(int CTX, TPDU& T, std::int32_t& STATUS);
void PiloteLECAM(int CTX, TPDU& T, std::int32_t& STATUS);
void PilotePCSC(int CTX, TPDU& T, std::int32_t& STATUS);

// What card access knows of each reader type: its driver and how its port is opened.
struct DESCRIPTEUR_LECTEUR {
    void (*pilote)(int CTX, TPDU& T, std::int32_t& STATUS);
    bool (*ouvrir)(int CTX);
};
// The descriptor of reader type `type` (a valid TYP_LEC).
const DESCRIPTEUR_LECTEUR& DescripteurLecteur(TYP_LEC type);

// Opening the reader of a context, by kind of reader.
bool OuvrirLecteurSerie(int CTX);
bool OuvrirLecteurPCSC(int CTX);

// Serial ports of the system, in a stable order (device names such as "ttyUSB0").
std::vector<std::string> ListePortsSerie();
// PC/SC readers known to the PC/SC service, by index.
std::vector<std::string> ListeLecteursPCSC();
