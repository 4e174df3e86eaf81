#include "cardaccess/lecteur.h"

#include "cardaccess/pilotes.h"
#include "model/contextes.h"

bool OuvrirLecteur(int CTX) {
    PCONTEXTE_CARTE c = Contexte(CTX);
    if (c == nullptr) return false;
    const bool ouvert = c->LECTEUR == PCSC ? OuvrirLecteurPCSC(CTX) : OuvrirLecteurSerie(CTX);
    // A PC/SC reader that cannot be opened leaves no port either.
    if (!ouvert) c->PORT_ES = PORT_AUCUN;
    return ouvert;
}
