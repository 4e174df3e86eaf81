#include "cardaccess/echange.h"

#include "model/statuts.h"

bool EchangeCarte(int, OCTET OP, OCTET, OCTET, MOT16, int, TPDU& T, int, std::int32_t& STATUS) {
    T.DATA[0] = OP;
    STATUS = ST_NON_DISPONIBLE;
    return false;
}

bool EchangeISO(int, OCTET, OCTET, MOT16, int, const TPDU&, int, TAdEnr& NODE,
                std::int32_t& STATUS) {
    NODE = nullptr;
    STATUS = ST_NON_DISPONIBLE;
    return false;
}
