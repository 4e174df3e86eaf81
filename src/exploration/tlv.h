// SPDX-License-Identifier: GPL-3.0-or-later
// BER-TLV elements, the ISO 7816-4 and EMV data object decoders and the EMV transaction log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "exploration/decodage.h"

struct ELEMENT_TLV {
    std::uint32_t TAG = 0;
    int OCTETS_TAG = 0;  // 1 to 4
    std::uint32_t LONGUEUR = 0;
    std::size_t TAILLE_ENTETE = 0;  // tag and length bytes
    Octets ENTETE;                  // the header bytes
    Octets VALEUR;                  // LONGUEUR bytes
};

// Tag and length at OFFSET: true when both are complete and well formed (the value may run
// past the end: the records of constructed templates hold only their header).
bool LitEnteteTLV(Octets ENR, std::size_t OFFSET, ELEMENT_TLV& E);
// One whole element at OFFSET, which moves past it. False, OFFSET unchanged, when the tag or
// the length is malformed or incomplete or the value runs past the end.
bool LitTLV(Octets ENR, std::size_t& OFFSET, ELEMENT_TLV& E);

// The tag in hexadecimal, two digits per tag byte.
std::string TexteTag(const ELEMENT_TLV& E);
// "T=#tag L=len : " when the header preference is on, else empty.
std::string EnteteTexte(const OPTIONS_DECODAGE& O, const ELEMENT_TLV& E);

// Constructed templates that the walks enter.
bool EstGabarit(std::uint32_t TAG);

// Generic ISO 7816-4 decoder of the first element of ENR; false when it does not parse.
bool DecodeISO7816(const OPTIONS_DECODAGE& O, LignesDecodage& L, Octets ENR);
// Compact-format security attributes (AM byte and its SC bytes).
void DecodeAttributsSecurite(const OPTIONS_DECODAGE& O, LignesDecodage& L, Octets VALEUR);
// EMV decoder of the first element of ENR; false when the element does not parse or the tag
// is not an EMV tag it knows (the generic decoder then takes it).
bool DecodeEMV(const OPTIONS_DECODAGE& O, LignesDecodage& L, Octets ENR);

// Amounts: 4 bytes binary, 6 bytes BCD (fewer bytes give the digits present).
std::string MontantBinaire(Octets V);
std::string MontantBCD(Octets V);

// One log record as three table lines. SANS_FORMAT: the built-in format is used and the values
// start at the record's third byte; otherwise FORMAT is the log format element (its list of
// data objects follows a 3-byte header).
void TableLog(const OPTIONS_DECODAGE& O, bool SANS_FORMAT, Octets FORMAT, std::string& VALEURS,
              std::string& SEPARATEUR, std::string& TITRES, Octets ENR_LOG);
