// SPDX-License-Identifier: GPL-3.0-or-later
// The configuration record file of the per-user folder, of any content: loaded as at start-up,
// saved as at shutdown, loaded again. The saved record must load back to the values it was
// saved from.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "demarrage/demarrage.h"
#include "model/configuration.h"
#include "model/contextes.h"
#include "support.h"

namespace {

// The first field whose values differ, or nullptr.
const char* ChampDifferent(const CONFIGURATION& a, const CONFIGURATION& b) {
#define QUIBO_CHAMP(f) \
    if (!(a.f == b.f)) return #f;
    QUIBO_CHAMP(VERSION)
    QUIBO_CHAMP(NUM_TRACE)
    QUIBO_CHAMP(LECTEUR)
    QUIBO_CHAMP(PORT)
    QUIBO_CHAMP(PCSC_NUM)
    QUIBO_CHAMP(REPERTOIRE)
    QUIBO_CHAMP(LANGUE)
    QUIBO_CHAMP(PROGRAMME)
    QUIBO_CHAMP(HAUTEUR)
    QUIBO_CHAMP(LARGEUR)
    QUIBO_CHAMP(RSA_BITS)
    QUIBO_CHAMP(ITER_SOLOVAY)
    QUIBO_CHAMP(ITER_LEHMAN)
    QUIBO_CHAMP(ITER_RABIN)
    QUIBO_CHAMP(TEST_SOLOVAY)
    QUIBO_CHAMP(TEST_LEHMAN)
    QUIBO_CHAMP(TEST_RABIN)
    QUIBO_CHAMP(INUTILISE1)
    QUIBO_CHAMP(RSA_OPTION)
    QUIBO_CHAMP(RSA_EXPOSANT)
    QUIBO_CHAMP(EXP_MIN)
    QUIBO_CHAMP(EXP_MAX)
    QUIBO_CHAMP(RSA_OPTIONS_A)
    QUIBO_CHAMP(RSA_OPTIONS_B)
    QUIBO_CHAMP(CB_legende)
    QUIBO_CHAMP(CB_tag)
    QUIBO_CHAMP(AFFICHAGE)
    QUIBO_CHAMP(SIM_NOMMAGE)
    QUIBO_CHAMP(SIM_DEBUT)
    QUIBO_CHAMP(SIM_FIN)
    QUIBO_CHAMP(EMV_RECHERCHE)
    QUIBO_CHAMP(EMV_DEBUT)
    QUIBO_CHAMP(EMV_FIN)
    QUIBO_CHAMP(RESERVE1)
    QUIBO_CHAMP(INUTILISE2)
    QUIBO_CHAMP(GPO_CONTACT)
    QUIBO_CHAMP(GPO_SANS_CONTACT)
    QUIBO_CHAMP(CB_verbeux)
    QUIBO_CHAMP(C_Lecteur7816_3_Full)
    QUIBO_CHAMP(E_Calypso_Nom)
    QUIBO_CHAMP(C_Calypso)
    QUIBO_CHAMP(E_Metro_Nom)
    QUIBO_CHAMP(CB_Trace)
    QUIBO_CHAMP(INUTILISE3)
#undef QUIBO_CHAMP
    if (std::memcmp(&a.DATE_RESERVEE, &b.DATE_RESERVEE, sizeof(double)) != 0)
        return "DATE_RESERVEE";
    return nullptr;
}

void Echec(const char* quoi) {
    std::fprintf(stderr, "%s\n", quoi);
    std::abort();
}

// A port named by the record is opened as a serial line when the contexts open: keep the run
// off devices that exist on this machine.
bool NommeUnPeripherique(const CONFIGURATION& c) {
    for (const std::string& p : c.PORT) {
        if (p.empty() || p == "----") continue;
        std::string chemin = p.front() == '/' ? p : "/dev/" + p;
        struct stat st {};
        if (::stat(chemin.c_str(), &st) == 0) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::array<OCTET, TAILLE_CONFIGURATION> image{};
        std::copy(data, data + std::min(size, image.size()), image.begin());
        if (NommeUnPeripherique(LitImageConfiguration(image))) return 0;
    }
    const std::string chemin = EcritFichierFuzz(FICHIER_CONFIGURATION, data, size);
    OPTIONS_CONFIGURATION options;
    options.verifieAide = false;
    if (!PrepareDemarrage(options)) Echec("load failed");
    if (Configuration().LANGUE.size() != 2 || Configuration().NUM_TRACE < 0 ||
        Configuration().NUM_TRACE > 9) {
        Echec("loaded values out of range");
    }
    if (SauveConfiguration() != ST_OK) Echec("save failed");
    // The save takes each context's reader as it is now (a port that did not open is gone).
    const CONFIGURATION charge = Configuration();

    // The file now holds the record: read back as is, then through a second start-up.
    std::array<OCTET, TAILLE_CONFIGURATION> image{};
    {
        std::ifstream f(chemin, std::ios::binary);
        f.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(image.size()));
        if (f.gcount() != static_cast<std::streamsize>(image.size())) Echec("saved record short");
    }
    if (const char* champ = ChampDifferent(LitImageConfiguration(image), charge)) {
        Echec((std::string("saved record reads back different: ") + champ).c_str());
    }
    if (!PrepareDemarrage(options)) Echec("second load failed");
    CONFIGURATION attendu = charge;
    attendu.NUM_TRACE = (charge.NUM_TRACE + 1) % 10;
    if (const char* champ = ChampDifferent(Configuration(), attendu)) {
        Echec((std::string("second load gives other values: ") + champ).c_str());
    }
    return 0;
}
