// Answer-to-reset and status word decoding.
#pragma once

#include <string>
#include <vector>

#include "model/types.h"

// Decoding lines of the context's answer to reset.
void DecodeATR(int CTX, std::vector<std::string>& LIGNES);
// Explanation lines of a status word in the context.
void DecodeSW(int CTX, OCTET SW1, OCTET SW2, std::vector<std::string>& LIGNES);
