// Opening the reader of a context.
#pragma once

// Opens the reader recorded in context CTX (its type, port or PC/SC index).
bool OuvrirLecteur(int CTX);
