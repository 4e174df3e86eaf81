// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontal/optionslancement.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "exploration/capture.h"
#include "model/types.h"

namespace {

// Every refusal goes to standard error, prefixed with the program's name.
void Refuse(const REGLES_OPTIONS& r, const std::string& texte) {
    std::fprintf(stderr, "%s: %s\n", r.programme.c_str(), texte.c_str());
}

}  // namespace

int AnalyseOptions(int argc, const char* const* argv, const REGLES_OPTIONS& regles,
                   OPTIONS_COMMUNES& communes) {
    // Arguments are read in order from argv[1]. A repeated option overwrites the earlier value,
    // except -c, which appends a line.
    for (int i = 1; i < argc; ++i) {
        // A null entry is read as an empty word. It is then ignored when unknown words are left
        // alone, and refused otherwise.
        const std::string a = argv[i] != nullptr ? argv[i] : "";
        // Takes the next argument as the value and advances i so the loop skips it. A value that
        // looks like an option is still taken: "--lang --help" reads "--help" as the language and
        // refuses it.
        auto valeur = [&](std::string& cible) {
            if (i + 1 >= argc || argv[i + 1] == nullptr) {
                Refuse(regles, a + " needs a value");
                return false;
            }
            cible = argv[++i];
            return true;
        };
        if (a == "--help" || a == "-h") {
            if (regles.aide) regles.aide();
            // Returns at once: arguments after --help are not read, while options before it have
            // already been stored.
            return 0;
        }
        if (a == "--version") {
            std::printf("%s\n", std::string(VERSION_QUIBO).c_str());
            return 0;
        }
        if (a == "--lang") {
            std::string l;
            if (!valeur(l)) return 2;
            // Folding to upper case accepts "fr" and stores it as "FR".
            for (char& c : l) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (l != "FR" && l != "EN") {
                Refuse(regles, "--lang takes FR or EN");
                return 2;
            }
            communes.langue = l;
            continue;
        }
        if (a == "-c") {
            std::string l;
            if (!valeur(l)) return 2;
            communes.lignes.push_back(l);
            continue;
        }
        if (a == "--atr-list") {
            if (!valeur(communes.listeATR)) return 2;
            if (communes.listeATR.empty()) {
                Refuse(regles, "--atr-list takes a file name, or none");
                return 2;
            }
            continue;
        }
        if (a == "--map") {
            std::string f;
            if (!valeur(f)) return 2;
            // The extension check ignores case, and a name of four characters or fewer is refused,
            // so "A.XML" is accepted but ".xml" alone is not.
            std::string ext = f.size() >= 4 ? f.substr(f.size() - 4) : std::string();
            for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (f.size() <= 4 || (ext != ".xml" && ext != ".txt")) {
                Refuse(regles, "--map takes FILE.xml or FILE.txt");
                return 2;
            }
            communes.mapping = f;
            continue;
        }
        if (a == "--capture") {
            std::string f;
            if (!valeur(f)) return 2;
            std::string ext = f.size() >= 4 ? f.substr(f.size() - 4) : std::string();
            for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (f.size() <= 4 || ext != ".sim") {
                Refuse(regles, "--capture takes FILE.SIM");
                return 2;
            }
            communes.capture = f;
            continue;
        }
        if (a == "--pin") {
            std::string p;
            if (!valeur(p)) return 2;
            std::vector<OCTET> code;
            // The converted bytes serve only to check the text: the raw text is what gets stored.
            if (p.empty() || !CodeCapture(p, code)) {
                Refuse(regles, "--pin takes up to 8 characters, or # and up to 16 hex digits");
                return 2;
            }
            communes.pinCapture = p;
            continue;
        }
        if (a == "--trace-io") {
            communes.traceIO = true;
            continue;
        }
        // Front-end options are looked up only after every shared one, so a front-end name that
        // equals a shared option is never reached.
        const auto propre = std::find_if(
            regles.propres.begin(), regles.propres.end(), [&a](const OPTION_PROPRE& o) {
                return std::find(o.noms.begin(), o.noms.end(), a) != o.noms.end();
            });
        if (propre != regles.propres.end()) {
            std::string v, erreur;
            if (propre->avecValeur && !valeur(v)) return 2;
            // prend gets an empty value for an option that takes none. When it refuses without
            // saying why, a generic message names the option.
            if (propre->prend && !propre->prend(v, erreur)) {
                Refuse(regles, erreur.empty() ? "bad value for " + a : erreur);
                return 2;
            }
            continue;
        }
        // When unknown words are left alone, any word not starting with "--", bare words included,
        // is skipped. Unknown double-dash words are always refused.
        if (regles.laisseInconnues && a.rfind("--", 0) != 0) continue;
        Refuse(regles, "unknown option " + a + " (see --help)");
        return 2;
    }
    return -1;
}
