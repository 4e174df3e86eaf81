/*
 * Brings the shared core up before a front end runs and takes it down at the end. DemarreSysteme
 * selects context 1 and loads the configuration. When traceIO is set, it saves the configured
 * trace setting and forces tracing on for the run. It then starts the trace list with a header
 * carrying the local date and time, and sets up the variables, the data decoder, the macro thread
 * and echo. ArreteSysteme stops the macro thread first, then puts the saved trace setting back
 * before saving the configuration, so a forced value is never written. The two file-scope flags
 * carry that state from one call to the other.
 */
#include "host/demarrage.h"

#include <ctime>

#include "crypto/longcalc.h"
#include "exploration/decodeur.h"
#include "language/interpreteur.h"
#include "language/macro.h"
#include "language/variables.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "model/contextes.h"
#include "model/fichiertrace.h"
#include "model/trace.h"

namespace {
bool g_traceIOForce = false;
bool g_traceIOSauve = false;
}  // namespace

bool DemarreSysteme(const OPTIONS_DEMARRAGE& options) {
    OPTIONS_CONFIGURATION oc;
    oc.langue = options.langue;
    oc.verifieAide = options.verifieAide;
    SetCTX(1);
    if (!ChargeConfiguration(oc)) return false;
    CONFIGURATION& conf = Configuration();
    g_traceIOForce = options.traceIO;
    if (g_traceIOForce) {
        g_traceIOSauve = conf.CB_Trace;
        conf.CB_Trace = true;
    }

    VideListeTrace();
    AjouteListeTrace(Message(292));
    std::time_t maintenant = std::time(nullptr);
    std::tm local{};
    localtime_r(&maintenant, &local);
    char date[32], heure[32];
    std::strftime(date, sizeof date, "%d/%m/%Y", &local);
    std::strftime(heure, sizeof heure, "%H:%M:%S", &local);
    AjouteListeTrace("*--  " + Message(287) + " " + date + " - " + heure);
    AjouteListeTrace(" ");

    InitVariables();
    InstalleDecodeurDonnees();
    DemarreFilMacro();
    DefinitEchoActif(true);
    return true;
}

void ArreteSysteme() {
    ArreteFilMacro();
    // The next run asks the user for a seed again.
    OublierAleatoire();
    CONFIGURATION& conf = Configuration();
    if (g_traceIOForce) conf.CB_Trace = g_traceIOSauve;
    EcritFichierTrace();
    SauveConfiguration();
    FermerCatalogueGeneral();
    for (int ctx = 1; ctx <= NB_CONTEXTES; ++ctx) FermerContexte(ctx);
}
