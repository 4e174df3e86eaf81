// SPDX-License-Identifier: GPL-3.0-or-later
// A scripted PC/SC service: readers, one card and its answers, and a record of the calls.
#pragma once

#include <reader.h>
#include <winscard.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "cardaccess/pcsc.h"

// Each PC/SC call is answered from the public fields and counted in the counters below. A test
// sets the fields before the calls and reads the counters after them.
class FauxWinSCard : public TAccesWinSCard {
  public:
    std::vector<std::string> lecteurs;
    bool carte = true;  // a card is in the reader
    std::vector<OCTET> atr = {0x3B, 0x02, 0x14, 0x50};
    bool attributs = false;  // the reader answers attribute reads (ATR, protocol T=0)
    unsigned long protocoleActif = SCARD_PROTOCOL_T1;
    // The card's answer to a command; by default 90 00.
    std::function<std::vector<OCTET>(const std::vector<OCTET>&)> repond;
    // Returned only after the command is counted and recorded, so a failed send still appears in
    // commandes.
    long erreurTransmit = SCARD_S_SUCCESS;
    // Taken front first, one per Connect. An SCARD_S_SUCCESS entry is used up, and the usual
    // reader and card checks follow.
    std::vector<long> erreursConnect;  // results of the next Connect calls
    // A faulty service: the size told by a successful GetAttrib or SCardStatus, beyond what it
    // wrote (0: the true size).
    unsigned long tailleAttributDite = 0;
    unsigned long tailleStatusDite = 0;

    // What the connector did.
    int connexions = 0;
    int reconnexions = 0;
    int transmissions = 0;
    int contextesOuverts = 0;
    unsigned long dernierProtocole = 0;
    std::vector<std::vector<OCTET>> commandes;

    // Context numbers start at 101. contextesOuverts is opened minus released, so a test can see
    // an old context let go.
    long EstablishContext(long& contexte) override {
        contexte = ++dernierContexte_;
        ++contextesOuverts;
        return SCARD_S_SUCCESS;
    }
    long ReleaseContext(long) override {
        --contextesOuverts;
        return SCARD_S_SUCCESS;
    }
    long IsValidContext(long) override { return SCARD_S_SUCCESS; }
    long Cancel(long) override { return SCARD_S_SUCCESS; }
    // Builds the multi-string: each name ends with a NUL and a final NUL follows, so "A","B" gives
    // 5 bytes. With no buffer, only the size is told. A buffer that is too small gets the needed
    // size and SCARD_E_INSUFFICIENT_BUFFER.
    long ListReaders(long, char* noms, unsigned long& taille) override {
        std::string multi;
        for (const std::string& l : lecteurs) multi += l + '\0';
        multi += '\0';
        if (lecteurs.empty()) return SCARD_E_NO_READERS_AVAILABLE;
        if (noms == nullptr) {
            taille = multi.size();
            return SCARD_S_SUCCESS;
        }
        if (taille < multi.size()) {
            taille = multi.size();
            return SCARD_E_INSUFFICIENT_BUFFER;
        }
        std::copy(multi.begin(), multi.end(), noms);
        taille = multi.size();
        return SCARD_S_SUCCESS;
    }
    // The checks run in order: count the call, apply the scripted error, look up the reader name,
    // then check for a card. The handle is always 77.
    long Connect(long, const std::string& lecteur, unsigned long, unsigned long, long& h,
                 unsigned long& actif) override {
        ++connexions;
        if (!erreursConnect.empty()) {
            long r = erreursConnect.front();
            erreursConnect.erase(erreursConnect.begin());
            if (r != SCARD_S_SUCCESS) return r;
        }
        if (std::find(lecteurs.begin(), lecteurs.end(), lecteur) == lecteurs.end()) {
            return SCARD_E_UNKNOWN_READER;
        }
        if (!carte) return SCARD_E_NO_SMARTCARD;
        h = 77;
        actif = protocoleActif;
        return SCARD_S_SUCCESS;
    }
    // Fails only when the card is gone.
    long Reconnect(long, unsigned long, unsigned long, unsigned long,
                   unsigned long& actif) override {
        ++reconnexions;
        if (!carte) return SCARD_W_REMOVED_CARD;
        actif = protocoleActif;
        return SCARD_S_SUCCESS;
    }
    long Disconnect(long, unsigned long) override { return SCARD_S_SUCCESS; }
    // On entry, lRecu is the buffer's capacity. An answer longer than that copies nothing and
    // returns SCARD_E_INSUFFICIENT_BUFFER.
    long Transmit(long, unsigned long protocole, const OCTET* envoi, unsigned long lEnvoi,
                  OCTET* recu, unsigned long& lRecu) override {
        ++transmissions;
        dernierProtocole = protocole;
        std::vector<OCTET> c(envoi, envoi + lEnvoi);
        commandes.push_back(c);
        if (erreurTransmit != SCARD_S_SUCCESS) return erreurTransmit;
        std::vector<OCTET> r = repond ? repond(c) : std::vector<OCTET>{0x90, 0x00};
        if (r.size() > lRecu) return SCARD_E_INSUFFICIENT_BUFFER;
        std::copy(r.begin(), r.end(), recu);
        lRecu = r.size();
        return SCARD_S_SUCCESS;
    }
    // Four attributes have fixed values, with the ATR taken from atr. Any other attribute is
    // unsupported. The size told back is tailleAttributDite when it is non-zero.
    long GetAttrib(long, unsigned long attribut, OCTET* valeur, unsigned long& taille) override {
        if (!attributs) return SCARD_E_UNSUPPORTED_FEATURE;
        std::vector<OCTET> v;
        if (attribut == SCARD_ATTR_ATR_STRING) v = atr;
        if (attribut == SCARD_ATTR_CURRENT_PROTOCOL_TYPE) v = {1, 0, 0, 0};
        if (attribut == SCARD_ATTR_ICC_TYPE_PER_ATR) v = {1, 0, 0, 0};
        if (attribut == SCARD_ATTR_VENDOR_NAME) v = {'Q', 'U', 'I', 'B', 'O', 0};
        if (v.empty()) return SCARD_E_UNSUPPORTED_FEATURE;
        std::copy(v.begin(), v.end(), valeur);
        taille = tailleAttributDite != 0 ? tailleAttributDite : v.size();
        return SCARD_S_SUCCESS;
    }
    // Copies atr into the caller's buffer and tells its size, or tailleStatusDite when it is
    // non-zero.
    long Status(long, OCTET* a, unsigned long& taille, unsigned long& protocole) override {
        if (!carte) return SCARD_W_REMOVED_CARD;
        std::copy(atr.begin(), atr.end(), a);
        taille = tailleStatusDite != 0 ? tailleStatusDite : atr.size();
        protocole = protocoleActif;
        return SCARD_S_SUCCESS;
    }

  private:
    long dernierContexte_ = 100;
};
