// SPDX-License-Identifier: GPL-3.0-or-later
#include "cardaccess/choixlecteur.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "cardaccess/entreessorties.h"
#include "cardaccess/lecteur.h"
#include "cardaccess/pcsc.h"
#include "model/contextes.h"

namespace {

std::function<std::string()> g_sourcePorts;

// Compares two names letter by letter with case folded, so a port saved as "ttys0" still finds
// "ttyS0".
bool MemeNom(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// "ttyS2" before "ttyS10": digit runs compare as numbers.
bool AvantNaturel(const std::string& a, const std::string& b) {
    // Walks both names side by side. A run of digits in each is compared as a number: leading
    // zeros are dropped (one digit always kept, so "000" becomes "0"), a shorter number comes
    // first, and equal lengths compare as text. For "ttyS02" and "ttyS10" the runs become "2" and
    // "10", so "ttyS02" comes first.
    auto chiffre = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (chiffre(a[i]) && chiffre(b[j])) {
            std::size_t fi = i, fj = j;
            while (fi < a.size() && chiffre(a[fi])) ++fi;
            while (fj < b.size() && chiffre(b[fj])) ++fj;
            std::string na = a.substr(i, fi - i), nb = b.substr(j, fj - j);
            na.erase(0, std::min(na.find_first_not_of('0'), na.size() - 1));
            nb.erase(0, std::min(nb.find_first_not_of('0'), nb.size() - 1));
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            i = fi;
            j = fj;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j];
        ++i;
        ++j;
    }
    // Reached when one name runs out. Whichever has fewer characters left sorts first, so "COM"
    // comes before "COM1". When both runs were equal numbers ("a01" and "a1"), neither sorts
    // first.
    return a.size() - i < b.size() - j;
}

// Gives the exact position of `nom` in the list, or -1 when the list does not hold it.
int Indice(const std::vector<std::string>& liste, const std::string& nom) {
    for (std::size_t i = 0; i < liste.size(); ++i) {
        if (liste[i] == nom) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

int ItemLecteur(TYP_LEC lecteur) {
    // Any type missing from LECTEURS_ITEMS falls back to item 0.
    if (lecteur == CAD2002) lecteur = CAD1002;
    for (int i = 0; i < NB_ITEMS_LECTEUR; ++i) {
        if (LECTEURS_ITEMS[i] == lecteur) return i;
    }
    return 0;
}

TYP_LEC CHOIX_LECTEUR::LecteurChoisi() const {
    // Clamps ITEM, so a value out of range still names a reader type instead of reading past the
    // array.
    const int item = std::clamp(ITEM, 0, NB_ITEMS_LECTEUR - 1);
    // The CAD1002/2002 item stands for both: a CAD2002 left on it stays one.
    if (LECTEUR == CAD2002 && item == ItemLecteur(CAD2002)) return CAD2002;
    return LECTEURS_ITEMS[item];
}

std::vector<std::string> DecoupeListeCom(const std::string& texte) {
    std::vector<std::string> ports;
    std::size_t debut = 0;
    // Uses `<=` so the piece after the last comma is still read. An empty piece (",," or a leading
    // comma) is skipped, and an empty text gives no ports.
    while (debut <= texte.size()) {
        std::size_t fin = texte.find(',', debut);
        if (fin == std::string::npos) fin = texte.size();
        if (fin > debut) ports.push_back(texte.substr(debut, fin - debut));
        debut = fin + 1;
    }
    return ports;
}

// An empty function brings back ListeCom, the machine's own port list.
void DefinitSourcePorts(std::function<std::string()> source) {
    g_sourcePorts = std::move(source);
}

std::int32_t PrepareChoixLecteur(int CC, CHOIX_LECTEUR& choix) {
    // Clears the whole choice first, so nothing left over from an earlier dialog survives.
    choix = CHOIX_LECTEUR{};
    choix.CC = CC;
    PCONTEXTE_CARTE c = Contexte(CC);
    if (c == nullptr) return ST_PAS_DE_REPONSE;
    if (c->SIMUL) return ST_CONTEXTE_SIMULE;
    choix.LECTEUR = c->LECTEUR;

    choix.PORTS = DecoupeListeCom(g_sourcePorts ? g_sourcePorts() : ListeCom());
    std::sort(choix.PORTS.begin(), choix.PORTS.end(), AvantNaturel);
    if (!choix.PORTS.empty()) {
        choix.PORT = 0;
        // Preselects the context's current port, matched without regard to case; with no match the
        // first port in sorted order is used.
        for (std::size_t i = 0; i < choix.PORTS.size(); ++i) {
            if (MemeNom(choix.PORTS[i], c->PORT_ES)) {
                choix.PORT = static_cast<int>(i);
                break;
            }
        }
    }

    if (!c->PCSC_LEC) c->PCSC_LEC = std::make_unique<TPCSCConnector>();
    // A reader plugged in after start-up is found when none was: the list is empty, so no
    // open reader is lost by listing again.
    if (c->PCSC_LEC->ReaderList().empty()) c->PCSC_LEC->InitReader();
    choix.LECTEURS_PCSC = c->PCSC_LEC->ReaderList();
    if (!choix.LECTEURS_PCSC.empty()) {
        const int n = static_cast<int>(choix.LECTEURS_PCSC.size());
        // Keeps the context's PC/SC reader number only while it is still a valid index; otherwise
        // the first reader is used.
        choix.NUM_PCSC = c->PCSC_NUM >= 0 && c->PCSC_NUM < n ? c->PCSC_NUM : 0;
    }

    if (choix.PORTS.empty() && choix.LECTEURS_PCSC.empty()) {
        c->PORT_ES = PORT_AUCUN;
        return ST_CHOIX_IMPOSSIBLE;
    }
    // Chooses the item to show. With no serial port only PC/SC is usable. A PCSC context with
    // ports but no PC/SC reader is shown as GCR200.
    TYP_LEC montre = c->LECTEUR;
    if (choix.PORTS.empty()) {
        montre = PCSC;
    } else if (choix.LECTEURS_PCSC.empty() && montre == PCSC) {
        montre = GCR200;
    }
    choix.ITEM = ItemLecteur(montre);
    return ST_OK;
}

void ChoisitItemLecteur(CHOIX_LECTEUR& choix, int item) {
    // Without serial ports every pick is forced to the PC/SC item.
    if (choix.PORTS.empty()) {
        choix.ITEM = ITEM_PCSC;
        return;
    }
    choix.ITEM = std::clamp(item, 0, NB_ITEMS_LECTEUR - 1);
}

void RafraichitPCSC(CHOIX_LECTEUR& choix) {
    PCONTEXTE_CARTE c = Contexte(choix.CC);
    if (c == nullptr) return;
    if (!c->PCSC_LEC) c->PCSC_LEC = std::make_unique<TPCSCConnector>();
    TPCSCConnector& l = *c->PCSC_LEC;
    // Listing again closes the reader: a context working on one gets it back, found by its
    // name since the list may have changed order.
    const bool enService = c->LECTEUR == PCSC && l.ReaderOpen();
    l.InitReader();
    choix.LECTEURS_PCSC = l.ReaderList();
    if (choix.LECTEURS_PCSC.empty()) {
        choix.NUM_PCSC = -1;
    } else {
        // When readers were found the dialog moves to the PC/SC item and its first reader.
        choix.ITEM = ITEM_PCSC;
        choix.NUM_PCSC = 0;
    }
    if (enService) {
        // PCSC_NUM is -1 when the named reader is no longer in the list.
        c->PCSC_NUM = Indice(choix.LECTEURS_PCSC, c->NOMLECTEUR);
        OuvrirLecteur(choix.CC);
    }
}

bool AppliqueChoixLecteur(const CHOIX_LECTEUR& choix) {
    // A PORT outside PORTS (including -1) binds PORT_AUCUN.
    const bool port = choix.PORT >= 0 && choix.PORT < static_cast<int>(choix.PORTS.size());
    return LieLecteur(choix.CC, choix.LecteurChoisi(),
                      port ? choix.PORTS[choix.PORT] : std::string(PORT_AUCUN), choix.NUM_PCSC);
}

bool LieLecteur(int CC, TYP_LEC lecteur, const std::string& port, int numPCSC) {
    PCONTEXTE_CARTE c = Contexte(CC);
    if (c == nullptr) return false;
    c->LECTEUR = lecteur;
    if (c->LECTEUR == PCSC) {
        // The serial port is exclusive: keeping it would lock it away from other contexts.
        if (c->ES) c->ES->Fermer();
        // Sets PORT_ES to the PC/SC type name. The serial layer treats that name as reserved and
        // will not open it as a port.
        c->PORT_ES = std::string(NOMS_LECTEURS[PCSC]);
        c->PCSC_NUM = numPCSC;
    } else {
        // Likewise the card of a PC/SC reader, connected in exclusive mode.
        if (c->PCSC_LEC) c->PCSC_LEC->SetUseReaderNum(-1);
        c->PORT_ES = port.empty() ? std::string(PORT_AUCUN) : port;
        c->PCSC_NUM = -1;
    }
    return OuvrirLecteur(CC);
}
