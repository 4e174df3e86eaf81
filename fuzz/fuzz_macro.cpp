// Macro files: the input is written as a .MAC file of the temporary folder, analysed as
// `quibo-console --analyse` does (which writes the .Err file beside it), then run unattended
// as `quibo-console --macro` does.
// Nothing bounds a REPEAT whose UNTIL never holds: a user's macro may loop until the user
// aborts it. An input holding REPEAT (or REPETER) is therefore only analysed.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "language/commande.h"
#include "language/interpreteur.h"
#include "language/lexer.h"
#include "language/macro.h"
#include "language/variables.h"
#include "model/configuration.h"
#include "model/contextes.h"
#include "model/fichiertrace.h"
#include "model/trace.h"
#include "support.h"

namespace {

void Reinitialise() {
    AttendFinMacro();
    DefinitModeSansOperateur(false);
    PrendErreursMacro();
    Configuration().REPERTOIRE = DossierFuzz();
    std::error_code ec;
    std::filesystem::remove(CheminFichierTrace(), ec);
    VideListeTrace();
    InitVariables();
    DefinitEchoActif(true);
    TParamAnalyseur& p = ParamAnalyseur();
    p.CptIf = p.CptElse = p.CptRepeat = p.CptUntil = p.CptErr = 0;
    p.SynErrAnalyseur = 0;
    p.MacroATraiter = false;
    p.Execution = MacroPasAPas;
    p.LigneRepeat.fill(0);
    p.FichierErreurSyntaxe.clear();
    EtatSi().fill(ETAT_SI{});
    for (int ctx = 1; ctx <= NB_CONTEXTES; ++ctx) {
        RazCarte(ctx);
        if (PCONTEXTE_CARTE c = Contexte(ctx)) {
            c->SIMUL = false;
            c->NOMSIMUL.clear();
            c->ME1 = 0x90;
            c->ME2 = 0x00;
            c->ADRLEC = 0x43;
        }
    }
    SetCTX(1);
}

// Whether a line of the file holds the word, as the lexer sees it (upper case).
bool ContientMot(std::string_view texte, std::u16string_view mot) {
    std::size_t debut = 0;
    while (debut <= texte.size()) {
        std::size_t fin = texte.find('\n', debut);
        if (fin == std::string_view::npos) fin = texte.size();
        LECTYPE L;
        InitLexUtf8(L, texte.substr(debut, fin - debut));
        std::u16string majuscules;
        for (; L.T == CARACTERE; LireCar(L)) majuscules += L.CH;
        if (majuscules.find(mot) != std::u16string::npos) return true;
        debut = fin + 1;
    }
    return false;
}

// The MACRO line naming the file, single quotes doubled as the console writes it.
std::string LigneMacro(const std::string& fichier) {
    std::string l = "MACRO '";
    for (char c : fichier) {
        l += c;
        if (c == '\'') l += '\'';
    }
    return l + "'";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reinitialise();
    const std::string fichier = EcritFichierFuzz("fuzz.MAC", data, size);
    const std::string ligne = LigneMacro(fichier);

    ParamAnalyseur().Execution = MacroSyntaxe;
    ExecuteCommandeSaisie(ligne);

    const std::string_view texte(reinterpret_cast<const char*>(data), size);
    if (!ContientMot(texte, u"REPEAT") && !ContientMot(texte, u"REPETER")) {
        DefinitModeSansOperateur(true);
        PrendErreursMacro();
        ParamAnalyseur().Execution = MacroExec;
        if (ExecuteCommandeSaisie(ligne) == 0) AttendFinMacro();
        if (FinFilMacroDemandee()) {
            // Q ended the program; the macro thread is started again for the next input.
            AttendFinFilMacro();
            DemarreFilMacro();
        }
        PrendErreursMacro();
        DefinitModeSansOperateur(false);
    }
    VideListeTrace();
    return 0;
}
