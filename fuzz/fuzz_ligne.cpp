// SPDX-License-Identifier: GPL-3.0-or-later
// Command lines as a user types them: each input line runs through the command box in a
// context chosen by the input, the lines of one input sharing the interpreter's state.
// Input: up to 32 lines; a line starting with "1:" .. "4:" runs in that context (and makes it
// current), otherwise in the current one. In MST and RESET lines "~/" stands for the run's
// temporary folder, which holds a fresh copy of a demonstration ISO 7816-4 card
// (ISO7816_4.SIM) for each input.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "language/commande.h"
#include "language/interpreteur.h"
#include "language/macro.h"
#include "language/variables.h"
#include "model/configuration.h"
#include "model/contextes.h"
#include "model/fichiertrace.h"
#include "model/trace.h"
#include "support.h"

namespace {

constexpr std::size_t MAX_LIGNES = 32;

// The demonstration ISO 7816-4 card of the samples, read once: a command may rewrite the
// copy each input gets.
const std::vector<char>& CarteISO() {
    static const std::vector<char> carte = [] {
        std::ifstream f(std::string(QUIBO_SOURCE_DIR) + "data/samples/ISO7816_4.SIM",
                        std::ios::binary);
        std::vector<char> octets((std::istreambuf_iterator<char>(f)),
                                 std::istreambuf_iterator<char>());
        if (octets.empty()) std::abort();
        return octets;
    }();
    return carte;
}

void Reinitialise() {
    ReinitialiseSysteme(true);
    const std::vector<char>& carte = CarteISO();
    EcritFichierFuzz("ISO7816_4.SIM", reinterpret_cast<const std::uint8_t*>(carte.data()),
                     carte.size());
}

bool CommencePar(const std::string& ligne, const char* mot) {
    std::size_t i = ligne.find_first_not_of(" \t");
    if (i == std::string::npos) return false;
    for (; *mot != '\0'; ++mot, ++i) {
        if (i >= ligne.size() || std::toupper(static_cast<unsigned char>(ligne[i])) != *mot) {
            return false;
        }
    }
    return i == ligne.size() || !std::isalnum(static_cast<unsigned char>(ligne[i]));
}

// "~/" names the temporary folder only for the card file of a power-up. A macro run from
// that folder could be the trace file written by CLEAR, which repeats the input's own lines:
// three lines calling that file from inside it make 3^10 runs at the ten levels allowed.
std::string Developpe(const std::string& ligne) {
    if (!CommencePar(ligne, "MST") && !CommencePar(ligne, "RESET")) return ligne;
    std::string r;
    for (std::size_t i = 0; i < ligne.size(); ++i) {
        if (ligne[i] == '~' && i + 1 < ligne.size() && ligne[i + 1] == '/') {
            r += DossierFuzz();
            ++i;
        } else {
            r += ligne[i];
        }
    }
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reinitialise();
    const std::string texte(reinterpret_cast<const char*>(data), size);
    std::size_t debut = 0;
    for (std::size_t n = 0; n < MAX_LIGNES && debut <= texte.size(); ++n) {
        std::size_t fin = texte.find('\n', debut);
        if (fin == std::string::npos) fin = texte.size();
        std::string ligne = texte.substr(debut, fin - debut);
        debut = fin + 1;
        if (!ligne.empty() && ligne.back() == '\r') ligne.pop_back();
        if (ligne.size() >= 2 && ligne[0] >= '1' && ligne[0] <= '4' && ligne[1] == ':') {
            SetCTX(ligne[0] - '0');
            ligne.erase(0, 2);
        }
        ExecuteCommandeSaisie(Developpe(ligne));
        // A macro the line started runs unattended on its own thread: wait for its end.
        AttendFinMacro();
        if (FinFilMacroDemandee()) {
            // Q ended the program: the rest of the input is never read. The macro thread is
            // started again for the next input.
            AttendFinFilMacro();
            DemarreFilMacro();
            break;
        }
    }
    VideListeTrace();
    return 0;
}
