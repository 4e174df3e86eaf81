#include "cardaccess/echange.h"
#include "cardaccess/pilotes.h"

// The serial protocol families are not in this build yet: their readers answer as a reader
// whose port could not be opened.
namespace {
void PiloteSerieAbsent(TPDU& T, std::int32_t& STATUS) {
    T.LDATA = 0;
    T.DATA[5] = 0;
    STATUS = ST_PORT_NON_OUVERT;
}
}  // namespace

void PiloteTLP224(int, TPDU& T, std::int32_t& STATUS) { PiloteSerieAbsent(T, STATUS); }
void PiloteGCR200(int, TPDU& T, std::int32_t& STATUS) { PiloteSerieAbsent(T, STATUS); }
void PiloteTLP124(int, TPDU& T, std::int32_t& STATUS) { PiloteSerieAbsent(T, STATUS); }
void PilotePE112(int, TPDU& T, std::int32_t& STATUS) { PiloteSerieAbsent(T, STATUS); }
void PiloteCCETT(int, TPDU& T, std::int32_t& STATUS) { PiloteSerieAbsent(T, STATUS); }
void PiloteSCR110(int, TPDU& T, std::int32_t& STATUS) { PiloteSerieAbsent(T, STATUS); }
void PiloteLECAM(int, TPDU& T, std::int32_t& STATUS) { PiloteSerieAbsent(T, STATUS); }

bool OuvrirLecteurSerie(int) { return false; }

std::vector<std::string> ListePortsSerie() { return {}; }
