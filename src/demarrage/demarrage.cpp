// SPDX-License-Identifier: GPL-3.0-or-later
#include "demarrage/demarrage.h"

#include <ctime>
#include <filesystem>

#include "cardaccess/lecteur.h"
#include "crypto/longcalc.h"
#include "exploration/decodeur.h"
#include "host/hote.h"
#include "language/interpreteur.h"
#include "language/macro.h"
#include "language/variables.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "model/contextes.h"
#include "model/fichiertrace.h"
#include "model/statuts.h"
#include "model/trace.h"

namespace {
// Set when startup forced tracing on. g_traceIOSauve keeps the user's CB_Trace, which
// ArreteSysteme puts back.
bool g_traceIOForce = false;
bool g_traceIOSauve = false;

void Avertit(const std::string& texte) {
    HoteCourant().Boite(GenreBoite::Avertissement, texte);
}

}  // namespace

// The configuration must load first: the catalogue is opened in conf.LANGUE, and every Message()
// call after that depends on it. Returns false only when the configuration fails to load; that box
// is written directly because no catalogue is open yet.
bool PrepareDemarrage(const OPTIONS_CONFIGURATION& options) {
    if (ChargeConfiguration(options.langue) != ST_OK) {
        // No catalogue yet: the user's locale chooses the text.
        HoteCourant().Boite(GenreBoite::Information,
                            LangueDemarrage() == "FR"
                                ? "Impossible de créer le fichier de configuration"
                                : "Cannot created configuration file. Program stopped");
        return false;
    }
    const CONFIGURATION& conf = Configuration();
    OuvrirCatalogueGeneral(DossierProgramme(), conf.LANGUE);

    if (options.verifieAide) {
        const std::string dossierAide = DossierProgramme() + "locale/" + conf.LANGUE;
        std::error_code ec;
        // The error_code overload makes a filesystem error count as a missing file instead of
        // throwing.
        if (!std::filesystem::exists(dossierAide + "/" + options.fichierAide, ec)) {
            Avertit(conf.LANGUE == "FR"
                        ? "Fichier d'aide de l'application " + options.fichierAide +
                              " introuvable\n\rCe fichier devrait se trouver dans le repertoire " +
                              dossierAide
                        : "Application Help " + options.fichierAide +
                              " not available.\n\rThis file should be in the directory " +
                              dossierAide);
        }
    }

    for (std::int32_t message : CopieFichiersReference()) {
        HoteCourant().Boite(GenreBoite::Information, Message(message));
    }
    // Contexts 1 to NB_CONTEXTES are opened here, and ArreteSysteme closes the same range.
    for (int ctx = 1; ctx <= NB_CONTEXTES; ++ctx) OuvrirContexte(ctx);
    NouveauNumeroTrace();
    return true;
}

// Tracing can only be forced after PrepareDemarrage has loaded the configuration. When that step
// fails, nothing else is started.
bool DemarreSysteme(const OPTIONS_DEMARRAGE& options) {
    OPTIONS_CONFIGURATION oc;
    oc.langue = options.langue;
    oc.verifieAide = options.verifieAide;
    SetCTX(1);
    if (!PrepareDemarrage(oc)) return false;
    g_traceIOForce = options.traceIO;
    if (g_traceIOForce) {
        AccesConfiguration conf = ConfigurationModifiable();
        g_traceIOSauve = conf->CB_Trace;
        conf->CB_Trace = true;
    }

    VideListeTrace();
    AjouteListeTrace(Message(292));
    // The trace header is message 292, then message 287 followed by the local date (dd/mm/yyyy)
    // and time.
    std::time_t maintenant = std::time(nullptr);
    std::tm local{};
    localtime_r(&maintenant, &local);
    char date[32], heure[32];
    std::strftime(date, sizeof date, "%d/%m/%Y", &local);
    std::strftime(heure, sizeof heure, "%H:%M:%S", &local);
    AjouteListeTrace("*--  " + Message(287) + " " + date + " - " + heure);
    AjouteListeTrace(" ");

    // The variables, decoder and explorer are set up before the macro thread starts.
    InitVariables();
    InstalleDecodeurDonnees();
    InstalleExplorateur();
    DemarreFilMacro();
    DefinitEchoActif(true);
    return true;
}

void ArreteSysteme() {
    // The macro thread stops first, before the state it may use is written or closed.
    ArreteFilMacro();
    // The next run asks the user for a seed again.
    OublierAleatoire();
    // The user's trace setting is restored before the trace is written and the configuration
    // saved, so the saved preferences do not keep the forced value.
    if (g_traceIOForce) ConfigurationModifiable()->CB_Trace = g_traceIOSauve;
    EcritFichierTrace();
    // A failed save only shows a warning; shutdown goes on to close the catalogue and contexts.
    if (SauveConfiguration() != ST_OK) Avertit(Message(ST_CONFIGURATION_NON_SAUVEE));
    FermerCatalogueGeneral();
    for (int ctx = 1; ctx <= NB_CONTEXTES; ++ctx) FermerContexte(ctx);
}
