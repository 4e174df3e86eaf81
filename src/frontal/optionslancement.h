// SPDX-License-Identifier: GPL-3.0-or-later
// Command-line options of the front ends: the ones they share are read here, each front end
// adds its own through a table, so that both spell and check them alike.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct OPTIONS_COMMUNES {
    std::string langue;               // --lang FR|EN, upper case; empty: the configured one
    bool traceIO = false;             // --trace-io
    std::vector<std::string> lignes;  // -c LINE, in order
    std::string listeATR;             // --atr-list FILE: the public list of answers to reset
    std::string mapping;              // --map FILE.xml|FILE.txt: the current context's tree, at the end
    std::string capture;              // --capture FILE.SIM: the current context's walk, at the end
    std::string pinCapture;           // --pin CODE: the code VERIFY accepts on the capture
};

// An option of one front end.
struct OPTION_PROPRE {
    std::vector<std::string> noms;  // "--macro", and its other spellings
    bool avecValeur = false;
    // Takes the value (empty for an option without one); false refuses it, with `erreur`
    // saying why ("--bits takes a positive number").
    std::function<bool(const std::string& valeur, std::string& erreur)> prend;
};

struct REGLES_OPTIONS {
    std::string programme;       // for the messages: "quibo-console"
    std::function<void()> aide;  // prints the help on standard output
    std::vector<OPTION_PROPRE> propres;
    // Single-dash words this parser does not know are left for another one (Qt's own options
    // before Qt has taken them out of the arguments).
    bool laisseInconnues = false;
};

// Reads the arguments. -1: go on; otherwise the exit status: 0 after --help or --version
// (printed), 2 for a mistake (told on standard error).
int AnalyseOptions(int argc, const char* const* argv, const REGLES_OPTIONS& regles,
                   OPTIONS_COMMUNES& communes);
