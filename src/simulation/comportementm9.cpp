#include "model/statuts.h"
#include "simulation/comportement.h"

// The M9 card's rules come with the memory card module; until then the card does not answer,
// and says so.
void M9RecalculeStatuts(IMAGE_M9&) {}

void M9MiseSousTension(IMAGE_M9&, std::vector<OCTET>& reponse, std::int32_t& STATUS) {
    reponse.clear();
    STATUS = ST_NON_DISPONIBLE;
}

void M9Ordre(IMAGE_M9&, const TPDU&, std::vector<OCTET>& reponse, std::int32_t& STATUS) {
    reponse.clear();
    STATUS = ST_NON_DISPONIBLE;
}
