// SPDX-License-Identifier: GPL-3.0-or-later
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ReinitialiseSysteme(false);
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
