#include "console/console.h"

#include <readline/history.h>
#include <readline/readline.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "cardaccess/lecteur.h"
#include "cardaccess/pilotes.h"
#include "crypto/rsa.h"
#include "demarrage/demarrage.h"
#include "language/commande.h"
#include "language/interpreteur.h"
#include "language/macro.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "model/contextes.h"
#include "model/trace.h"

void HoteConsole::LigneTrace(const std::string& ligne) {
    std::lock_guard<std::mutex> g(m_);
    std::fwrite(ligne.data(), 1, ligne.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void HoteConsole::Boite(GenreBoite genre, const std::string& texte) {
    std::lock_guard<std::mutex> g(m_);
    const char* prefixe = genre == GenreBoite::Erreur          ? "Erreur: "
                          : genre == GenreBoite::Avertissement ? "Attention: "
                                                               : "";
    std::string t = texte;
    for (char& c : t) {
        if (c == '\r') c = ' ';
    }
    std::fprintf(stderr, "%s%s\n", prefixe, t.c_str());
    std::fflush(stderr);
}

bool HoteConsole::Question(const std::string& texte) {
    if (!::isatty(STDIN_FILENO)) return false;
    std::lock_guard<std::mutex> g(m_);
    std::fprintf(stderr, "%s (o/n) ", texte.c_str());
    std::fflush(stderr);
    std::string reponse;
    if (!std::getline(std::cin, reponse)) return false;
    return !reponse.empty() &&
           (reponse[0] == 'o' || reponse[0] == 'O' || reponse[0] == 'y' || reponse[0] == 'Y');
}

namespace {

std::vector<std::string> MotsACompleter() {
    std::vector<std::string> mots;
    for (const char* m : MotsCles()) mots.emplace_back(m);
    for (const char* n : {"CLA", "CTX", "ADRLEC", "ATR", "ME1", "ME2", "SW1", "SW2", "IAD", "WARM",
                          "CHAUD", "FILE", "FICHIER", "ON", "LC", "PASAPAS"}) {
        mots.emplace_back(n);
    }
    for (char famille : {'T', 'I', 'W', 'O'}) {
        for (char d = '0'; d <= '9'; ++d) mots.push_back(std::string{famille, d});
    }
    return mots;
}

char* GenerateurCompletion(const char* texte, int etat) {
    static std::vector<std::string> mots = MotsACompleter();
    static std::size_t index;
    static std::string prefixe;
    if (etat == 0) {
        index = 0;
        prefixe = texte;
        for (char& c : prefixe) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    while (index < mots.size()) {
        const std::string& m = mots[index++];
        if (m.compare(0, prefixe.size(), prefixe) == 0) return ::strdup(m.c_str());
    }
    return nullptr;
}

char** Completion(const char* texte, int, int) {
    rl_attempted_completion_over = 1;
    return rl_completion_matches(texte, GenerateurCompletion);
}

bool LitLigneInteractive(std::string& ligne) {
    std::string invite = "QUIBO[" + std::to_string(GetCTX()) + "]> ";
    char* l = ::readline(invite.c_str());
    if (l == nullptr) return false;
    ligne = l;
    std::free(l);
    return true;
}

bool LitLigne(std::string& ligne) {
    if (!std::getline(std::cin, ligne)) return false;
    if (!ligne.empty() && ligne.back() == '\r') ligne.pop_back();
    return true;
}

}  // namespace

namespace {

// After a line: a Q ends the macro thread, which ends the program.
void SuiteDeQuit() {
    if (FinFilMacroDemandee()) AttendFinFilMacro();
}

int LanceMacro(const std::string& fichier) {
    DefinitModeSansOperateur(true);
    PrendErreursMacro();
    ParamAnalyseur().Execution = MacroExec;
    std::int32_t status = ExecuteCommandeSaisie(LigneMacro(fichier));
    if (status == 0) AttendFinMacro();
    SuiteDeQuit();
    const int erreurs = PrendErreursMacro();
    DefinitModeSansOperateur(false);
    return (status == 0 && erreurs == 0) ? 0 : 1;
}

int LanceAnalyse(const std::string& fichier) {
    ParamAnalyseur().Execution = MacroSyntaxe;
    std::int32_t status = ExecuteCommandeSaisie(LigneMacro(fichier));
    std::int32_t erreurs;
    {
        std::lock_guard<std::recursive_mutex> g(VerrouInterpreteur());
        erreurs = ParamAnalyseur().CptErr;
    }
    return (status == 0 && erreurs == 0) ? 0 : 1;
}

}  // namespace

bool LitOptionLecteur(const std::string& texte, OPTIONS_CONSOLE::LECTEUR_SESSION& lecteur) {
    const auto egal = texte.find('=');
    const auto deuxPoints = texte.find(':', egal == std::string::npos ? 0 : egal);
    if (egal != 1 || deuxPoints == std::string::npos || texte[0] < '1' || texte[0] > '4') {
        return false;
    }
    lecteur.ctx = texte[0] - '0';
    std::string type = texte.substr(egal + 1, deuxPoints - egal - 1);
    for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    lecteur.port = texte.substr(deuxPoints + 1);
    if (lecteur.port.empty()) return false;
    if (type == "PCSC" || type == "USB") {
        lecteur.type = PCSC;
        return lecteur.port.find_first_not_of("0123456789") == std::string::npos &&
               lecteur.port.size() <= 4;
    }
    for (int t = 0; t < NB_TYPES_LECTEUR; ++t) {
        if (t != PCSC && type == NOMS_LECTEURS[t]) {
            lecteur.type = static_cast<TYP_LEC>(t);
            return true;
        }
    }
    return false;
}

namespace {

struct LECTEUR_CONFIGURE {
    TYP_LEC type;
    std::string port;
    std::int32_t pcsc;
};

// Binds the contexts named on the command line to their reader for this run only; returns
// what they had, to be put back before the configuration is saved.
std::vector<std::pair<int, LECTEUR_CONFIGURE>> LieLecteurs(const OPTIONS_CONSOLE& options) {
    std::vector<std::pair<int, LECTEUR_CONFIGURE>> anciens;
    for (const auto& l : options.lecteurs) {
        PCONTEXTE_CARTE c = Contexte(l.ctx);
        if (c == nullptr) continue;
        anciens.emplace_back(l.ctx, LECTEUR_CONFIGURE{c->LECTEUR, c->PORT_ES, c->PCSC_NUM});
        c->LECTEUR = l.type;
        if (l.type == PCSC) {
            c->PCSC_NUM = std::stoi(l.port);
            c->PORT_ES = std::string(NOMS_LECTEURS[PCSC]);
        } else {
            c->PCSC_NUM = -1;
            c->PORT_ES = l.port;
        }
        if (!OuvrirLecteur(l.ctx)) {
            std::fprintf(stderr,
                         "quibo-console: context %d: the reader %s on %s cannot be opened\n", l.ctx,
                         std::string(NOMS_LECTEURS[l.type]).c_str(), l.port.c_str());
        }
    }
    return anciens;
}

void RemetLecteurs(const std::vector<std::pair<int, LECTEUR_CONFIGURE>>& anciens) {
    for (const auto& [ctx, l] : anciens) {
        if (PCONTEXTE_CARTE c = Contexte(ctx)) {
            c->LECTEUR = l.type;
            c->PORT_ES = l.port;
            c->PCSC_NUM = l.pcsc;
        }
    }
}

void ListeLecteurs() {
    std::printf("Serial ports:\n");
    for (const std::string& p : ListePortsSerie()) std::printf("  %s\n", p.c_str());
    std::printf("PC/SC readers:\n");
    const auto pcsc = ListeLecteursPCSC();
    for (std::size_t i = 0; i < pcsc.size(); ++i) std::printf("  %zu: %s\n", i, pcsc[i].c_str());
}

int LanceRSA(const OPTIONS_CONSOLE& o) {
    if (!o.rsaTeste.empty()) {
        std::vector<std::string> rapport;
        bool valide = false;
        const std::int32_t st = TesterFichierRSA(o.rsaTeste, rapport, &valide);
        for (const std::string& l : rapport) AfficherTrace("*-- " + l);
        if (st != 0) AfficherTrace("*-- " + Message(st));
        return valide ? 0 : 1;
    }
    OPTIONS_RSA r = OptionsDepuisConfiguration(Configuration());
    const int bits = o.rsaBits > 0 ? o.rsaBits : r.TailledeCles;
    if (!o.rsaExposant.empty()) {
        r.ExpoImpose = true;
        r.ValeurExpo = o.rsaExposant;
    } else if (o.rsaExpMin > 0) {
        r.ExpoImpose = false;
        r.Taille = true;
        r.ExpoMin = o.rsaExpMin;
        r.ExpoMax = o.rsaExpMax;
    }
    if (o.rsaTours > 0) r.IterSolovayStrassen = r.IterLehman = r.IterRabinMiller = o.rsaTours;
    if (o.rsaFortsNon) r.GrandsFacteurs = false;
    if (o.rsaSurs) r.Condition3 = true;
    if (o.rsaPremiersEntreEuxNon) r.Condition2 = false;
    if (o.rsaDiffNon) r.Diff100bits = false;
    if (o.rsaGardePQ) r.Condition4 = true;
    const std::int32_t st = GenererFichierRSA(o.rsaGenere, bits, r);
    if (st != 0) {
        AfficherTrace("*-- " + Message(st));
        return 1;
    }
    return 0;
}

}  // namespace

int LanceConsole(const OPTIONS_CONSOLE& options) {
    if (options.listeLecteurs) {
        ListeLecteurs();
        return 0;
    }
    HoteConsole hote;
    DefinitHote(&hote);
    OPTIONS_DEMARRAGE demarrage;
    demarrage.langue = options.langue;
    demarrage.traceIO = options.traceIO;
    demarrage.verifieAide = false;  // the terminal offers no help window
    if (!DemarreSysteme(demarrage)) {
        DefinitHote(nullptr);
        return 1;
    }

    const auto anciensLecteurs = LieLecteurs(options);
    int code = 0;
    if (!options.rsaGenere.empty() || !options.rsaTeste.empty()) {
        code = LanceRSA(options);
    } else if (!options.macro.empty()) {
        code = LanceMacro(options.macro);
    } else if (!options.analyse.empty()) {
        code = LanceAnalyse(options.analyse);
    } else if (!options.lignes.empty()) {
        for (const std::string& l : options.lignes) {
            ExecuteCommandeSaisie(l);
            SuiteDeQuit();
            if (hote.Fin()) break;
        }
    } else {
        const bool interactif = ::isatty(STDIN_FILENO) != 0;
        if (interactif) {
            rl_readline_name = "quibo";
            rl_attempted_completion_function = Completion;
            using_history();
        }
        std::string ligne;
        while (!hote.Fin() && (interactif ? LitLigneInteractive(ligne) : LitLigne(ligne))) {
            if (ligne.empty()) continue;
            std::int32_t status = ExecuteCommandeSaisie(ligne);
            if (interactif && status == 0) add_history(ligne.c_str());
            // Scripted input waits for the macro it drives, so that the trace keeps the
            // order of the lines; at a terminal the prompt stays usable.
            if (!interactif) AttendFinMacro();
            SuiteDeQuit();
        }
    }
    RemetLecteurs(anciensLecteurs);
    ArreteSysteme();
    DefinitHote(nullptr);
    return code;
}
