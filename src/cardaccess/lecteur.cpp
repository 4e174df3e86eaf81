#include "cardaccess/lecteur.h"

// No reader driver is part of this build yet: no context can open its reader.
bool OuvrirLecteur(int) { return false; }
