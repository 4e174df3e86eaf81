// SPDX-License-Identifier: GPL-3.0-or-later
// The reader choice of a context: what is offered (serial ports, PC/SC readers, reader types),
// the rules that keep the choice usable, and the context taking the choice. The dialog is a
// view over a CHOIX_LECTEUR.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/statuts.h"
#include "model/types.h"

// The reader types offered, one per item, in the order shown.
inline constexpr int NB_ITEMS_LECTEUR = 11;
inline constexpr int ITEM_PCSC = 10;
inline constexpr std::array<TYP_LEC, NB_ITEMS_LECTEUR> LECTEURS_ITEMS = {
    GCR200, TLP224, TLP124, TLU502, SCR110, PE112, LECAM, CAD1002, PINPADLINK, CCETT, PCSC};

// The item showing reader type `lecteur` (CAD2002 shares the CAD1002/2002 item).
int ItemLecteur(TYP_LEC lecteur);

struct CHOIX_LECTEUR {
    int CC = 0;                              // context number
    TYP_LEC LECTEUR = GCR200;                // the context's type when the choice began
    std::vector<std::string> PORTS;          // LIstCom, sorted
    std::vector<std::string> LECTEURS_PCSC;  // C_ChoixPcSc
    int ITEM = 0;                            // RG_ChoixLecteur
    int PORT = -1;                           // selected port, -1 none
    int NUM_PCSC = -1;                       // selected PC/SC reader, -1 none

    bool PortsActifs() const { return !PORTS.empty(); }
    bool PCSCActif() const { return !LECTEURS_PCSC.empty(); }
    TYP_LEC LecteurChoisi() const;
};

// The serial ports as ListeCom gives them: a comma-separated text, empty names dropped.
std::vector<std::string> DecoupeListeCom(const std::string& texte);
// For the tests: where the choice takes its port list (nullptr: ListeCom, the machine's).
void DefinitSourcePorts(std::function<std::string()> source);

// Prepares the choice for context CC. 0; 152 for a simulated context; 149 when there is
// neither a serial port nor a PC/SC reader (the context's PORT_ES then becomes "----");
// -1 for no context. The context itself changes only when the choice is applied.
std::int32_t PrepareChoixLecteur(int CC, CHOIX_LECTEUR& choix);
// The user picks an item; without serial ports only PC/SC can be chosen.
void ChoisitItemLecteur(CHOIX_LECTEUR& choix, int item);
// Lists the context's PC/SC readers again; the context keeps the reader it had open.
void RafraichitPCSC(CHOIX_LECTEUR& choix);
// "OK": the context takes the chosen type, port or PC/SC reader and opens it. False: the
// reader could not be opened (PORT_ES "----").
bool AppliqueChoixLecteur(const CHOIX_LECTEUR& choix);
// The same for a choice named outright (a front end's option): context CC takes reader type
// `lecteur` on serial port `port`, or for PCSC the PC/SC reader `numPCSC`; what the context
// held before (serial port, PC/SC card) is released. False as AppliqueChoixLecteur.
bool LieLecteur(int CC, TYP_LEC lecteur, const std::string& port, int numPCSC);
