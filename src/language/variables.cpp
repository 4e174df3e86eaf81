// SPDX-License-Identifier: GPL-3.0-or-later
#include "language/variables.h"

namespace {

// The one instance. Variables() returns a reference to it, so every caller reads and writes the
// same values.
VARIABLES_UTILISATEUR g_variables;

}  // namespace

VARIABLES_UTILISATEUR& Variables() {
    return g_variables;
}

void InitVariables() {
    for (auto& t : g_variables.T) t.fill(0xFF);
    g_variables.I.fill(0);
    g_variables.W.fill(0xFFFF);
    g_variables.O.fill(0xFF);
}
