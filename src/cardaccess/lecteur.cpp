#include "cardaccess/lecteur.h"

#include "cardaccess/pilotes.h"
#include "model/contextes.h"

bool OuvrirLecteur(int CTX) {
    PCONTEXTE_CARTE c = Contexte(CTX);
    if (c == nullptr) return false;
    return c->LECTEUR == PCSC ? OuvrirLecteurPCSC(CTX) : OuvrirLecteurSerie(CTX);
}
