// SPDX-License-Identifier: GPL-3.0-or-later
// Byte trace of the exchanges with cards and readers.
#pragma once

#include <string>
#include <vector>

#include "model/types.h"

// The I/O trace window's visibility, told by the front end that shows it. Its lines reach the
// window through HoteCourant().LigneTraceIO; the window keeps at most 5001 of them.
void DefinitTraceIOVisible(bool visible);
bool TraceIOVisible();

// Label "CTX" + context number; Entree is true for bytes going to the card or reader.
std::string LabelContexte(int CTX);

// Traces L bytes: to the trace window when it is visible, and as "*-- " lines to the trace zone
// when the configuration's CB_Trace is on.
void TracerIO(const std::string& Label, bool Entree, int L, const OCTET* octets);
void ConstruitDump(const std::string& Label, bool Entree, const OCTET* octets, int L);

// The dump lines of L bytes, without any prefix; none unless 0 < L < 1024.
std::vector<std::string> LignesDump(const std::string& Label, bool Entree, const OCTET* octets,
                                    int L);
