#include "model/statuts.h"
#include "simulation/comportement.h"

// The M4/B4B0 card's rules come with the memory card module; until then the card does not
// answer, and says so.
void M4RecalculeStatuts(IMAGE_M4&) {}

void M4MiseSousTension(IMAGE_M4&, std::vector<OCTET>& reponse, std::int32_t& STATUS) {
    reponse.clear();
    STATUS = ST_NON_DISPONIBLE;
}

void M4Ordre(IMAGE_M4&, const TPDU&, std::vector<OCTET>& reponse, std::int32_t& STATUS) {
    reponse.clear();
    STATUS = ST_NON_DISPONIBLE;
}
