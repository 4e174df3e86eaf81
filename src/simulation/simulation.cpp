// SPDX-License-Identifier: GPL-3.0-or-later
#include "simulation/simulation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/contextes.h"
#include "simulation/cyclesimul.h"

// Returns false only when the file cannot be opened, is not a regular file or cannot be examined.
// An empty file still returns true with type -1, which SimulerCarte sends to its default case.
bool LitTypeSimulation(const std::string& fichier, int& type) {
    // Non-blocking: opening a FIFO for reading would otherwise wait for a writer.
    int fd = ::open(fichier.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    // The mode is checked on the descriptor already opened, so the file tested is the one read.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    OCTET premier = 0;
    type = ::read(fd, &premier, 1) == 1 ? premier : -1;
    ::close(fd);
    return true;
}

// Routes on the type byte alone; the M4 and M9 branches open the context's file again for their
// own cycle.
void SimulerCarte(int CTX, int type, TPDU& T, std::int32_t& STATUS) {
    switch (type) {
        case M4:
        case B4B0:
            SimulerM4(CTX, T, STATUS);
            break;
        case M9:
            SimulerM9(CTX, T, STATUS);
            break;
        case ISO78164:
        case EMV:
        case IAS:
        case SIM:
        case CALYPSO:
            Simuler7816(CTX, T, STATUS);
            break;
        default:  // unknown byte, or an empty file
            STATUS = ST_SIMUL_TYPE_INCONNU;
            break;
    }
}

void SimulerFichier(int CTX, TPDU& T, std::int32_t& STATUS, void (*avant)(int type, TPDU& T)) {
    STATUS = 0;
    PCONTEXTE_CARTE c = Contexte(CTX);
    if (c == nullptr || !c->SIMUL) {
        STATUS = ST_PAS_DE_REPONSE;
        return;
    }
    if (c->NOMSIMUL.empty()) {
        STATUS = ST_SIMUL_SANS_FICHIER;
        return;
    }
    // The file is read once here and the same cycle is handed to the card, so the routed type and
    // the image come from one reading.
    CYCLE_SIMUL cycle(c->NOMSIMUL);
    if (cycle.ETAT() == CYCLE_SIMUL::ILLISIBLE) {
        STATUS = ST_SIMUL_ILLISIBLE;
        return;
    }
    const int type = cycle.Type();
    // Runs before the switch, so a rewritten request still goes to the card chosen by the type
    // read from the file.
    if (avant != nullptr) avant(type, T);
    switch (type) {
        case M4:
        case B4B0:
            SimulerM4(CTX, cycle, T, STATUS);
            break;
        case M9:
            SimulerM9(CTX, cycle, T, STATUS);
            break;
        case ISO78164:
        case EMV:
        case IAS:
        case SIM:
        case CALYPSO:
            Simuler7816(CTX, cycle, T, STATUS);
            break;
        default:  // unknown byte, or an empty file
            STATUS = ST_SIMUL_TYPE_INCONNU;
            break;
    }
}
