#include "cardaccess/echange.h"
#include "cardaccess/pilotes.h"

// PC/SC is not in this build yet: its readers answer as a reader that could not be opened.
void PilotePCSC(int, TPDU& T, std::int32_t& STATUS) {
    T.LDATA = 0;
    T.DATA[5] = 0;
    STATUS = ST_PORT_NON_OUVERT;
}

bool OuvrirLecteurPCSC(int) { return false; }

std::vector<std::string> ListeLecteursPCSC() { return {}; }
