#include "atr/decodage.h"

// The decoders come with the answer-to-reset module; until then nothing is decoded.
void DecodeATR(int, std::vector<std::string>& LIGNES) { LIGNES.clear(); }
void DecodeSW(int, OCTET, OCTET, std::vector<std::string>& LIGNES) { LIGNES.clear(); }
