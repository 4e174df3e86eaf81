// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the reader of a context, and the contexts with their readers.
#pragma once

// Opens the reader recorded in context CTX (its type, port or PC/SC index).
bool OuvrirLecteur(int CTX);

// Makes context ctx with the reader the configuration names, its serial line and PC/SC
// connector, and opens that reader (a PC/SC reader that is gone falls back as the
// configuration would). False when the reader could not be opened; the context exists anyway.
bool OuvrirContexte(int ctx);
// Closes the context's reader and drops the context.
void FermerContexte(int ctx);
