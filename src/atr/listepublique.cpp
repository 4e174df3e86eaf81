// SPDX-License-Identifier: GPL-3.0-or-later
#include "atr/listepublique.h"

#include <sys/stat.h>

#include <cstdlib>
#include <mutex>

#include "model/catalogue.h"
#include "model/texte.h"

namespace {

std::mutex g_verrou;
std::string g_chemin;  // set by the front end; empty: the usual places

// Far beyond any real list (about 1 MB today): a bigger file is not read.
constexpr off_t TAILLE_MAX_LISTE = 16 * 1024 * 1024;

// One element of a pattern: the characters it accepts, and whether it may repeat.
struct ATOME {
    bool accepte[128] = {};
    bool repete = false;
};

char Majuscule(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool Litteral(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') || c == ' ';
}

// The pattern as atoms; false when it uses what the list's patterns never need (groups,
// alternatives, escapes...), so that such a line is skipped rather than guessed at.
bool CompileMotif(const std::string& motif, std::vector<ATOME>& atomes) {
    atomes.clear();
    for (std::size_t i = 0; i < motif.size(); ++i) {
        const char c = motif[i];
        ATOME a;
        if (Litteral(c)) {
            a.accepte[static_cast<unsigned char>(Majuscule(c))] = true;
        } else if (c == '.') {
            for (int k = 32; k < 127; ++k) a.accepte[k] = true;
        } else if (c == '[') {
            const std::size_t fin = motif.find(']', i + 1);
            if (fin == std::string::npos || fin == i + 1) return false;
            for (std::size_t k = i + 1; k < fin; ++k) {
                const char d = Majuscule(motif[k]);
                if (k + 2 < fin && motif[k + 1] == '-') {
                    const char f = Majuscule(motif[k + 2]);
                    if (f < d || static_cast<unsigned char>(f) >= 128) return false;
                    for (char x = d; x <= f; ++x) a.accepte[static_cast<unsigned char>(x)] = true;
                    k += 2;
                } else if (static_cast<unsigned char>(d) < 128) {
                    a.accepte[static_cast<unsigned char>(d)] = true;  // "," included, harmless
                } else {
                    return false;
                }
            }
            i = fin;
        } else if (c == '*') {
            if (atomes.empty() || atomes.back().repete) return false;
            atomes.back().repete = true;
            continue;
        } else {
            return false;
        }
        atomes.push_back(a);
    }
    return !atomes.empty();
}

// Whole-string match, by positions reached (no backtracking: linear in the pattern for each
// character, whatever the pattern).
bool Correspond(const std::vector<ATOME>& atomes, const std::string& texte) {
    const std::size_t n = atomes.size();
    std::vector<char> etats(n + 1, 0), suivants(n + 1, 0);
    auto ferme = [&](std::vector<char>& e) {
        // Repeated atoms may be passed without a character.
        for (std::size_t j = 0; j < n; ++j) {
            if (e[j] && atomes[j].repete) e[j + 1] = 1;
        }
    };
    etats[0] = 1;
    ferme(etats);
    for (char ch : texte) {
        const auto u = static_cast<unsigned char>(ch);
        std::fill(suivants.begin(), suivants.end(), 0);
        bool vivant = false;
        for (std::size_t j = 0; j < n; ++j) {
            if (!etats[j] || u >= 128 || !atomes[j].accepte[u]) continue;
            if (atomes[j].repete) suivants[j] = 1;
            suivants[j + 1] = 1;
            vivant = true;
        }
        if (!vivant) return false;
        ferme(suivants);
        etats.swap(suivants);
    }
    return etats[n] != 0;
}

std::string SansEspacesFinaux(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}

// The file the user named, else the first of the usual places that exists (none: no list is
// installed, which is nothing to report).
std::string CheminAUtiliser() {
    std::string chemin;
    {
        std::lock_guard<std::mutex> g(g_verrou);
        chemin = g_chemin;
    }
    if (!chemin.empty()) return chemin;
    std::vector<std::string> places;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && *xdg != '\0') {
        places.push_back(std::string(xdg) + "/smartcard_list.txt");
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        places.push_back(std::string(home) + "/.cache/smartcard_list.txt");
    }
    places.push_back("/usr/local/share/pcsc/smartcard_list.txt");
    places.push_back("/usr/share/pcsc/smartcard_list.txt");
    for (const std::string& p : places) {
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0) return p;
    }
    return {};
}

}  // namespace

void DefinitListePublique(const std::string& chemin) {
    std::lock_guard<std::mutex> g(g_verrou);
    g_chemin = chemin;
}

std::vector<std::string> DescriptionsListePublique(const std::vector<std::string>& lignes,
                                                   const std::string& atr, int& IGNOREES) {
    IGNOREES = 0;
    std::vector<std::string> descriptions;
    enum { HORS_ENTREE, MOTIF_ILLISIBLE, NON_RETENUE, RETENUE } etat = HORS_ENTREE;
    std::vector<ATOME> atomes;
    for (const std::string& brute : lignes) {
        const std::string ligne = SansEspacesFinaux(brute);
        // Blank lines and comments may sit among an entry's descriptions.
        if (ligne.empty() || ligne[0] == '#') continue;
        if (ligne[0] == '\t' || ligne[0] == ' ') {
            if (etat == HORS_ENTREE) {
                ++IGNOREES;
            } else if (etat == RETENUE) {
                const std::size_t debut = ligne.find_first_not_of(" \t");
                descriptions.push_back(ligne.substr(debut));
            }
            continue;
        }
        // A pattern line; one following another starts a new entry.
        if (!CompileMotif(ligne, atomes)) {
            ++IGNOREES;
            etat = MOTIF_ILLISIBLE;
        } else {
            etat = Correspond(atomes, atr) ? RETENUE : NON_RETENUE;
        }
    }
    return descriptions;
}

std::vector<std::string> LignesListePublique(std::span<const std::uint8_t> atr) {
    std::vector<std::string> sortie;
    if (atr.empty()) return sortie;
    const std::string chemin = CheminAUtiliser();
    if (chemin.empty() || chemin == "none") return sortie;
    struct stat st {};
    std::vector<std::string> lignes;
    if (::stat(chemin.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size > TAILLE_MAX_LISTE || !LitFichierTexte(chemin, lignes)) {
        sortie.push_back(Message(MSG_LISTE_PUBLIQUE_ILLISIBLE) + " " + chemin);
        return sortie;
    }
    int ignorees = 0;
    const std::vector<std::string> d =
        DescriptionsListePublique(lignes, HexOctets(atr.data(), atr.size(), " "), ignorees);
    if (!d.empty()) {
        sortie.push_back(Message(MSG_LISTE_PUBLIQUE) + " " + NomSansDossier(chemin));
        for (const std::string& l : d) sortie.push_back("  " + l);
    }
    if (ignorees > 0) {
        sortie.push_back(Message(MSG_LISTE_PUBLIQUE_IGNOREES) + " " + std::to_string(ignorees) +
                         " (" + chemin + ")");
    }
    return sortie;
}
