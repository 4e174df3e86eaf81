// SPDX-License-Identifier: GPL-3.0-or-later
#include "cardaccess/lecteur.h"

#include "cardaccess/entreessorties.h"
#include "cardaccess/pcsc.h"
#include "cardaccess/pilotes.h"
#include "model/contextes.h"

// The context record owns its reader objects; they are complete types only here.
CONTEXTE_CARTE::CONTEXTE_CARTE() = default;
// The reader objects the context holds are destroyed here, after the reader types they point to
// have been declared.
CONTEXTE_CARTE::~CONTEXTE_CARTE() = default;

// The context's recorded reader type picks the path: the PC/SC opening for the PC/SC reader, the
// serial opening for every other type.
bool OuvrirLecteur(int CTX) {
    PCONTEXTE_CARTE c = Contexte(CTX);
    if (c == nullptr) return false;
    const bool ouvert = c->LECTEUR == PCSC ? OuvrirLecteurPCSC(CTX) : OuvrirLecteurSerie(CTX);
    // A PC/SC reader that cannot be opened leaves no port either.
    if (!ouvert) c->PORT_ES = PORT_AUCUN;
    return ouvert;
}

bool OuvrirContexte(int ctx) {
    if (!CreeContexte(ctx)) return false;
    CONTEXTE_CARTE& c = *Contexte(ctx);
    c.ES = std::make_unique<TEntreesSorties>();
    c.PCSC_LEC = std::make_unique<TPCSCConnector>();
    c.PCSC_LEC->EnumereLecteurs();
    auto nb = static_cast<std::int32_t>(c.PCSC_LEC->Lecteurs().size());
    // A configured PC/SC reader with no PC/SC reader present falls back to GCR200; an index
    // outside the list found (with three readers, 3 or -1) goes back to the first reader.
    if (c.LECTEUR == PCSC) {
        if (nb == 0) {
            c.LECTEUR = GCR200;
        } else if (c.PCSC_NUM > nb - 1 || c.PCSC_NUM < 0) {
            c.PCSC_NUM = 0;
        }
    } else {
        // A serial reader whose port still holds the PC/SC reader's name is left with no port.
        if (c.PORT_ES == NOMS_LECTEURS[PCSC]) c.PORT_ES = PORT_AUCUN;
        c.PCSC_NUM = -1;
    }
    bool ouvert = OuvrirLecteur(ctx);
    if (!ouvert) c.PORT_ES = PORT_AUCUN;
    return ouvert;
}

// The card is cleared while the connector and line still exist; the connector goes before the
// serial line closes.
void FermerContexte(int ctx) {
    PCONTEXTE_CARTE c = Contexte(ctx);
    if (c == nullptr) return;
    RazCarte(ctx);
    c->PCSC_LEC.reset();
    if (c->ES) c->ES->Fermer();
    c->PORT_ES = PORT_AUCUN;
    DetruitContexte(ctx);
}
