// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/console.h"

#include <fcntl.h>
#include <poll.h>
#include <readline/history.h>
#include <readline/readline.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <iostream>

#include "cardaccess/choixlecteur.h"
#include "cardaccess/pilotes.h"
#include "crypto/rsa.h"
#include "demarrage/demarrage.h"
#include "exploration/capture.h"
#include "exploration/mapping.h"
#include "exploration/moteur.h"
#include "frontal/signaux.h"
#include "language/commande.h"
#include "language/interpreteur.h"
#include "language/macro.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "model/contextes.h"
#include "model/trace.h"

HoteConsole::HoteConsole() {
    // Wake-up channel for the wait loop: Reveille writes a byte to reveil_[1] and VideReveil
    // drains reveil_[0]; both ends are non-blocking so neither a full nor an empty pipe stalls,
    // and on failure both are -1 so Reveille does nothing.
    if (::pipe2(reveil_, O_CLOEXEC | O_NONBLOCK) != 0) reveil_[0] = reveil_[1] = -1;
}

HoteConsole::~HoteConsole() {
    // Only ends that pipe2 opened are closed; -1 marks none.
    for (int fd : reveil_) {
        if (fd >= 0) ::close(fd);
    }
}

// Trace lines are buffered and go out at the end of each command line, or before anything is
// written to the error output, so that both keep their order.
void HoteConsole::LigneTrace(const std::string& ligne) {
    // The mutex keeps a line and its newline together against writes from other threads; stdout is
    // flushed only by FinLigneTrace or before stderr output.
    std::lock_guard<std::mutex> g(m_);
    std::fwrite(ligne.data(), 1, ligne.size(), stdout);
    std::fputc('\n', stdout);
}

void HoteConsole::FinLigneTrace() {
    std::lock_guard<std::mutex> g(m_);
    // Attend calls this before each wait, so whatever a command traced is shown before the next
    // input is awaited.
    std::fflush(stdout);
}

void HoteConsole::Boite(GenreBoite genre, const std::string& texte) {
    std::lock_guard<std::mutex> g(m_);
    const char* prefixe = genre == GenreBoite::Erreur          ? "Erreur: "
                          : genre == GenreBoite::Avertissement ? "Attention: "
                                                               : "";
    // Flushing stdout first keeps the trace lines written before ahead of this message on stderr.
    std::fflush(stdout);
    std::string t = texte;
    for (char& c : t) {
        // Carriage returns become spaces so a message holding one does not write over its own
        // start on a terminal.
        if (c == '\r') c = ' ';
    }
    std::fprintf(stderr, "%s%s\n", prefixe, t.c_str());
    std::fflush(stderr);
}

bool HoteConsole::Question(const std::string& texte) {
    // With no terminal nobody can answer: the question is not printed and the answer is no.
    if (!::isatty(STDIN_FILENO)) return false;
    std::lock_guard<std::mutex> g(m_);
    std::fflush(stdout);
    std::fprintf(stderr, "%s (o/n) ", texte.c_str());
    std::fflush(stderr);
    std::string reponse;
    if (!std::getline(std::cin, reponse)) return false;
    // Only an answer starting with o, O, y or Y is yes; an empty line or end of input is no.
    return !reponse.empty() &&
           (reponse[0] == 'o' || reponse[0] == 'O' || reponse[0] == 'y' || reponse[0] == 'Y');
}

bool HoteConsole::CodeSIM(int ctx, int n, int restants, std::string& code) {
    // With codes on input turned off through DefinitCodesSurEntree, no code is asked for and false
    // is returned.
    if (!codesSurEntree_) return false;
    std::lock_guard<std::mutex> g(m_);
    std::fflush(stdout);
    std::fprintf(stderr, "Code CHV%d, contexte %d (%d essai(s) restant(s)) : ", n, ctx, restants);
    std::fflush(stderr);
    std::string l;
    if (!std::getline(std::cin, l)) return false;
    // A trailing '\r' from CRLF input is dropped; an empty line means no code was given.
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (l.empty()) return false;
    code = l;
    return true;
}

void HoteConsole::FinProgramme() {
    // Boucle sees fin_ through Fin(); the wake-up gets it out of its poll to do so.
    fin_ = true;
    Reveille();
}

void HoteConsole::Signal(int numero) {
    // The first SIGINT, with no ending signal recorded, only interrupts; exchange(true) lets one
    // through until OublieInterruption clears the flag, so a second SIGINT before that, or any
    // other signal, takes the ending path below.
    if (numero == SIGINT && arret_ == 0 && !interruption_.exchange(true)) {
        InterromptMacro();
        // At a terminal the input loop tells it, between the prompt's redisplays.
        if (!interactif_) DitInterruption();
        Reveille();
        return;
    }
    int attendu = 0;
    // Only the first ending signal is kept: numero is stored only while arret_ is still 0.
    arret_.compare_exchange_strong(attendu, numero);
    InterromptMacro();
    Reveille();
}

void HoteConsole::DitInterruption() {
    std::lock_guard<std::mutex> g(m_);
    std::fflush(stdout);
    std::fputs("quibo-console: interrupted; Ctrl-C again, before anything is typed, ends the "
               "session\n",
               stderr);
    std::fflush(stderr);
}

void HoteConsole::Reveille() {
    // Without a pipe there is nothing to wake.
    if (reveil_[1] < 0) return;
    const char c = 1;
    // A full pipe already holds a wake-up.
    while (::write(reveil_[1], &c, 1) < 0 && errno == EINTR) {
    }
}

void HoteConsole::VideReveil() {
    char tampon[64];
    // Reads until the non-blocking pipe is empty, so several wake-ups make a single pass of the
    // loop.
    while (reveil_[0] >= 0 && ::read(reveil_[0], tampon, sizeof tampon) > 0) {
    }
}

namespace {

// Completion words: the interpreter's keywords, a fixed list of names, and T0 to T9, I0 to I9, W0
// to W9 and O0 to O9.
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
    // readline calls this with etat 0 for a new word and again for each further match until
    // nullptr; the statics keep the place between calls, the prefix is upper-cased so "atr" offers
    // ATR, and each match is strdup'ed for readline to free.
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
    // Set to 1 so readline does not fall back to completing file names when no word matches.
    rl_attempted_completion_over = 1;
    return rl_completion_matches(texte, GenerateurCompletion);
}

std::string Invite() {
    // Shows the current context, e.g. "QUIBO[2]> "; it is rebuilt at each install, so a context
    // change shows on the next prompt.
    return "QUIBO[" + std::to_string(GetCTX()) + "]> ";
}

// The line trimmed and in upper case.
std::string MotSeul(const std::string& ligne) {
    // Trims spaces, tabs and '\r'; a blank line gives the empty string.
    const auto a = ligne.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    std::string mot = ligne.substr(a, ligne.find_last_not_of(" \t\r") - a + 1);
    for (char& c : mot) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return mot;
}

// The lines that act on a running macro as the window's buttons do.
bool EstControleMacro(const std::string& ligne) {
    const std::string mot = MotSeul(ligne);
    return mot == "ABORT" || mot == "CONT" || mot == "STEP" || mot == "PASAPAS" || mot == "Q" ||
           mot == "QUIT";
}

// A session: the lines still to run and where more come from.
struct SESSION {
    explicit SESSION(HoteConsole& h) : hote(h) {}
    HoteConsole& hote;
    std::deque<std::string> attente;  // lines read, not yet run
    bool lireEntree = false;          // standard input is read
    bool finEntree = false;           // no more lines will come
    bool interactif = false;          // a terminal, with line editing
    bool installe = false;            // readline waits for a line
    bool seulementControles = false;  // --macro: input lines only steer the macro
    bool finAvecMacro = false;        // --macro: the session ends when the macro is at rest
    bool arretMacro = false;          // an ABORT, a Q or an interruption came
    std::string tampon;               // start of a line not ended yet
};

// readline's line callback takes no session argument, so LigneLue reaches the session through this
// pointer, set only while Boucle runs.
SESSION* g_session = nullptr;

void AjouteLigne(SESSION& s, std::string ligne) {
    // A trailing CR is dropped and empty lines are skipped, so blank lines never reach the
    // interpreter.
    if (!ligne.empty() && ligne.back() == '\r') ligne.pop_back();
    if (ligne.empty()) return;
    // Under --macro, any line that is not a macro control is refused on stderr and dropped.
    if (s.seulementControles && !EstControleMacro(ligne)) {
        std::fprintf(stderr,
                     "quibo-console: while --macro runs, only ABORT, STEP, CONT and Q are taken: "
                     "%s\n",
                     ligne.c_str());
        return;
    }
    s.attente.push_back(std::move(ligne));
}

void LigneLue(char* l) {
    SESSION& s = *g_session;
    // Readline stays quiet while the line runs; the prompt comes back after its output.
    rl_callback_handler_remove();
    // With the handler removed, Attend installs it again, with a fresh prompt, once the line has
    // run.
    s.installe = false;
    // nullptr is readline's end of input (Ctrl-D): reading stops and the newline ends the prompt's
    // line.
    if (l == nullptr) {
        s.finEntree = true;
        std::fputc('\n', stdout);
        return;
    }
    AjouteLigne(s, l);
    // readline allocated the line with malloc; AjouteLigne took its own copy, so it is freed here.
    std::free(l);
}

void LitEntree(SESSION& s) {
    if (s.interactif) {
        // A key typed: the next Ctrl-C interrupts again (clears the line) rather than ending.
        s.hote.OublieInterruption();
        rl_callback_read_char();
        return;
    }
    // Input that is not a terminal is read in blocks of 4096 bytes; a line split across blocks
    // waits in s.tampon.
    char bloc[4096];
    const ssize_t n = ::read(STDIN_FILENO, bloc, sizeof bloc);
    // An interrupted or empty read is not end of input; the next poll tries again.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
        s.finEntree = true;
        // At end of input a last line without a newline still runs.
        if (!s.tampon.empty()) AjouteLigne(s, std::move(s.tampon));
        s.tampon.clear();
        return;
    }
    s.tampon.append(bloc, static_cast<std::size_t>(n));
    std::size_t debut = 0, fin;
    while ((fin = s.tampon.find('\n', debut)) != std::string::npos) {
        AjouteLigne(s, s.tampon.substr(debut, fin - debut));
        debut = fin + 1;
    }
    // Only whole lines were taken; the rest stays for the next block, e.g. "A\nB" queues A and
    // keeps B.
    s.tampon.erase(0, debut);
}

// Waits for input, a signal or the macro runner coming to rest or leaving it.
void Attend(SESSION& s) {
    // The prompt is installed only when a line is wanted and none is being edited, so a single
    // prompt shows per line.
    if (s.interactif && s.lireEntree && !s.finEntree && !s.installe) {
        rl_callback_handler_install(Invite().c_str(), LigneLue);
        s.installe = true;
    }
    // What the last line traced is out before the next one is awaited.
    s.hote.FinLigneTrace();
    pollfd p[2];
    nfds_t n = 0;
    // p[0] is always the wake-up pipe; p[1] is standard input only while it is read and has not
    // ended.
    p[n++] = {s.hote.DescripteurReveil(), POLLIN, 0};
    const bool entree = s.lireEntree && !s.finEntree;
    if (entree) p[n++] = {STDIN_FILENO, POLLIN, 0};
    // On a poll failure such as EINTR it returns, and Boucle checks its state before calling
    // again.
    if (::poll(p, n, -1) < 0) return;
    if (p[0].revents != 0) s.hote.VideReveil();
    if (entree && p[1].revents != 0) {
        // POLLNVAL means standard input is no open descriptor; it is taken as end of input so the
        // loop does not spin.
        if (p[1].revents & POLLNVAL) {
            s.finEntree = true;
        } else {
            LitEntree(s);
        }
    }
}

void Execute(SESSION& s, const std::string& ligne) {
    const std::string mot = MotSeul(ligne);
    // These lines mark the macro as stopped, which under --macro makes the exit status 1.
    if (mot == "ABORT" || mot == "Q" || mot == "QUIT") s.arretMacro = true;
    // A new line: a later Ctrl-C interrupts again rather than ending the session.
    s.hote.OublieInterruption();
    const std::int32_t status = ExecuteCommandeSaisie(ligne);
    // Only lines that succeeded go into the readline history.
    if (s.interactif && status == 0) add_history(ligne.c_str());
    // A Q ends the macro thread, which ends the program.
    if (FinFilMacroDemandee()) AttendFinFilMacro();
}

void AnnonceInterruption(SESSION& s) {
    // Without a terminal, Signal has already printed the notice.
    if (!s.interactif) return;
    // With no line being edited a plain notice is enough; otherwise the typed line is dropped and
    // the prompt redrawn below the notice.
    if (!s.installe) {
        s.hote.DitInterruption();
        return;
    }
    // Ctrl-C at the prompt drops the line being typed, as shells do.
    rl_replace_line("", 0);
    rl_crlf();
    s.hote.DitInterruption();
    rl_on_new_line();
    rl_redisplay();
}

// At a terminal, output of a macro that has come to rest has run over the prompt: show it
// again below.
void RemontreInvite(SESSION& s) {
    if (!s.interactif || !s.installe) return;
    rl_on_new_line();
    rl_redisplay();
}

// Runs the session's lines until its end: end of input with the macro at rest, Q, or a
// signal that ends it. Scripted lines wait for the macro to come to rest, so that the trace
// keeps their order; meanwhile the macro controls among them act at once on a macro that
// runs on its own, as the window's buttons do.
void Boucle(SESSION& s) {
    // Set first so that LigneLue reaches this session during the loop.
    g_session = &s;
    // interrompu follows InterruptionEnAttente, so each interruption is announced once, when it
    // first appears.
    bool interrompu = false;
    bool reposAvant = true;
    for (;;) {
        // An end asked through FinProgramme or a signal leaves at once, even with lines still
        // queued.
        if (s.hote.Fin() || s.hote.Arret() != 0) break;
        if (FinFilMacroDemandee()) {
            AttendFinFilMacro();
            break;
        }
        if (s.hote.InterruptionEnAttente() != interrompu) {
            interrompu = !interrompu;
            if (interrompu) {
                s.arretMacro = true;
                AnnonceInterruption(s);
            }
        }
        const bool repos = MacroAuRepos();
        // When the macro has just come to rest, the prompt is redrawn under its output.
        if (repos && !reposAvant) RemontreInvite(s);
        reposAvant = repos;
        // The macro runs on its own when it is running and either --macro is on or its mode is not
        // step by step; the first control line in the queue then runs ahead of the others, as a
        // button would.
        const bool seul = !repos && (s.finAvecMacro || ParamAnalyseur().Execution != MacroPasAPas);
        if (seul) {
            const auto c = std::find_if(s.attente.begin(), s.attente.end(), EstControleMacro);
            if (c != s.attente.end()) {
                const std::string ligne = *c;
                s.attente.erase(c);
                Execute(s, ligne);
                continue;
            }
        }
        // Under --macro the session ends as soon as the macro is at rest, queued lines or not.
        if (s.finAvecMacro && repos) break;
        // Other lines wait for the macro to rest, except at a terminal where they run at once.
        if (!s.attente.empty() && (repos || s.interactif)) {
            const std::string ligne = s.attente.front();
            s.attente.pop_front();
            Execute(s, ligne);
            continue;
        }
        // Ends when nothing is queued, no more input can come and the macro is at rest; otherwise
        // waits for input or a wake-up.
        if (s.attente.empty() && (s.finEntree || !s.lireEntree) && repos) break;
        Attend(s);
    }
    // The handler is removed so the terminal is not left with a pending prompt.
    if (s.installe) {
        rl_callback_handler_remove();
        s.installe = false;
    }
    // Cleared so that no later callback reaches a session that no longer exists.
    g_session = nullptr;
}

}  // namespace

void AideConsole() {
    std::puts(
        "Usage: quibo-console [OPTION]...\n"
        "QUIBO chip card workbench, terminal front end. Reads command lines from standard\n"
        "input and prints the trace on standard output.\n"
        "\n"
        "  --lang FR|EN     language of the messages for this run\n"
        "  -c LINE          run this command line (repeatable), then exit; a MACRO line runs\n"
        "                   its macro to the end before the next line (status 1 if a macro\n"
        "                   file is missing or a macro line failed)\n"
        "  --trace-io       show the bytes exchanged with cards in the trace\n"
        "  --atr-list FILE  public list of answers to reset that names the cards our own\n"
        "                   card list does not know (default: pcsc-tools' smartcard_list.txt;\n"
        "                   none: no lookup)\n"
        "  --map FILE       at the end, save the current context's explored card tree\n"
        "                   (MAP) as FILE.xml or FILE.txt; exit status 1 when the walk\n"
        "                   or the save failed\n"
        "  --capture FILE.SIM  at the end, write the current context's explored card as a\n"
        "                   simulated card that answers as it did; exit status 1 when the\n"
        "                   walk or the capture failed\n"
        "  --pin CODE       the code VERIFY accepts on that capture (text, or # and hex);\n"
        "                   none by default: VERIFY is refused\n"
        "  --trace-lines N  trace lines kept in memory (default 100000); every line still\n"
        "                   reaches the trace file\n"
        "  --macro FILE     run a macro file unattended, then exit (status 1 if a line failed\n"
        "                   or the macro was stopped); ABORT, STEP, CONT and Q on standard\n"
        "                   input act on it\n"
        "  --analyse FILE   analyse a macro file, then exit (status 1 if a line is in error or\n"
        "                   a file is missing)\n"
        "  --reader N=TYPE:PORT  bind context N (1-4) to a reader for this run: a serial\n"
        "                   reader type (TLP224, GCR200, TLP124, ...) and its port (ttyUSB0,\n"
        "                   /dev/ttyS0), or PCSC and a PC/SC reader index (repeatable)\n"
        "  --list-readers   list the serial ports and the PC/SC readers, then exit\n"
        "  --rsa-generate FILE  generate an RSA key set into FILE (.RSA), then exit; with\n"
        "                   --bits N, --exponent E (imposed, decimal or #hex) or\n"
        "                   --exponent-bits MIN:MAX (computed odd exponent), --rounds N,\n"
        "                   --no-strong-primes, --safe-primes, --no-coprime-halves,\n"
        "                   --no-100bit-difference, --keep-pq; the other settings are the\n"
        "                   configured ones\n"
        "  --rsa-test FILE  test the key set of FILE and print the report, then exit\n"
        "  --help           show this help and exit\n"
        "  --version        show the version and exit\n"
        "\n"
        "Lines read while a macro runs on its own wait for it, but ABORT, STEP, CONT and Q\n"
        "act on it at once. Ctrl-C (SIGINT) stops the running macro or long operation and\n"
        "the console goes on; a second Ctrl-C before anything else is typed, SIGTERM or\n"
        "SIGHUP end the session through its normal end (trace file written, configuration\n"
        "saved).");
}

int LitOptionsConsole(int argc, const char* const* argv, OPTIONS_CONSOLE& options) {
    // texte, drapeau and nombre build option handlers that write through a reference into options;
    // a handler returns false with its message in erreur.
    auto texte = [](std::string& cible) {
        return [&cible](const std::string& v, std::string&) {
            cible = v;
            return true;
        };
    };
    auto drapeau = [](bool& cible) {
        return [&cible](const std::string&, std::string&) {
            cible = true;
            return true;
        };
    };
    auto nombre = [](int& cible, const char* nom) {
        return [&cible, nom](const std::string& v, std::string& erreur) {
            char* fin = nullptr;
            const long n = std::strtol(v.c_str(), &fin, 10);
            // Only 1 to 100000 in decimal with nothing after: "12x", "0" and "-3" are refused.
            if (v.empty() || *fin != '\0' || n <= 0 || n > 100000) {
                erreur = std::string(nom) + " takes a positive number";
                return false;
            }
            cible = static_cast<int>(n);
            return true;
        };
    };
    OPTIONS_CONSOLE& o = options;
    REGLES_OPTIONS r;
    r.programme = "quibo-console";
    r.aide = AideConsole;
    r.propres = {
        {{"--macro"}, true, texte(o.macro)},
        {{"--analyse", "--analyze"}, true, texte(o.analyse)},
        {{"--reader"},
         true,
         [&o](const std::string& v, std::string& erreur) {
             OPTIONS_CONSOLE::LECTEUR_SESSION l{};
             if (!LitOptionLecteur(v, l)) {
                 erreur = "--reader takes N=TYPE:PORT, e.g. 1=TLP224:ttyUSB0 or 2=PCSC:0";
                 return false;
             }
             o.lecteurs.push_back(l);
             return true;
         }},
        {{"--list-readers"}, false, drapeau(o.listeLecteurs)},
        {{"--rsa-generate"}, true, texte(o.rsaGenere)},
        {{"--rsa-test"}, true, texte(o.rsaTeste)},
        {{"--bits"}, true, nombre(o.rsaBits, "--bits")},
        {{"--rounds"}, true, nombre(o.rsaTours, "--rounds")},
        {{"--exponent"}, true, texte(o.rsaExposant)},
        {{"--exponent-bits"},
         true,
         [&o](const std::string& v, std::string& erreur) {
             // Both numbers are needed, MIN must be positive and MAX not smaller: "17:17" is
             // taken, "0:5" and "9:3" are refused.
             if (std::sscanf(v.c_str(), "%d:%d", &o.rsaExpMin, &o.rsaExpMax) != 2 ||
                 o.rsaExpMin <= 0 || o.rsaExpMax < o.rsaExpMin) {
                 erreur = "--exponent-bits takes MIN:MAX";
                 return false;
             }
             return true;
         }},
        {{"--no-strong-primes"}, false, drapeau(o.rsaFortsNon)},
        {{"--safe-primes"}, false, drapeau(o.rsaSurs)},
        {{"--no-coprime-halves"}, false, drapeau(o.rsaPremiersEntreEuxNon)},
        {{"--no-100bit-difference"}, false, drapeau(o.rsaDiffNon)},
        {{"--keep-pq"}, false, drapeau(o.rsaGardePQ)},
        {{"--trace-lines"},
         true,
         [](const std::string& v, std::string& erreur) {
             char* fin = nullptr;
             const unsigned long long n = std::strtoull(v.c_str(), &fin, 10);
             // strtoull accepts a leading minus and wraps it, so a '-' first is refused on its
             // own.
             if (v.empty() || *fin != '\0' || n == 0 || v[0] == '-') {
                 erreur = "--trace-lines takes a positive count";
                 return false;
             }
             // Applied at once while parsing; nothing is kept in options.
             DefinitLignesTraceMax(static_cast<std::size_t>(n));
             return true;
         }},
    };
    return AnalyseOptions(argc, argv, r, options);
}

bool LitOptionLecteur(const std::string& texte, OPTIONS_CONSOLE::LECTEUR_SESSION& lecteur) {
    const auto egal = texte.find('=');
    // The ':' is searched from the '=' onward, so a colon before it does not count.
    const auto deuxPoints = texte.find(':', egal == std::string::npos ? 0 : egal);
    // '=' must be at index 1, so one context digit from 1 to 4; e.g. "1=TLP224:ttyUSB0" gives egal
    // 1, deuxPoints 8, type TLP224, port ttyUSB0.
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
        // For PCSC or USB the port must be an index of at most four digits, which keeps std::stoi
        // in LieLecteurs in range.
        return lecteur.port.find_first_not_of("0123456789") == std::string::npos &&
               lecteur.port.size() <= 4;
    }
    // Any other type is matched upper-cased against NOMS_LECTEURS, skipping PCSC, which only the
    // two names above select.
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

// Binds the contexts named on the command line to their reader for this run only, through
// the reader choice as its dialog does; returns what they had, to be put back before the
// configuration is saved.
std::vector<std::pair<int, LECTEUR_CONFIGURE>> LieLecteurs(const OPTIONS_CONSOLE& options) {
    std::vector<std::pair<int, LECTEUR_CONFIGURE>> anciens;
    for (const auto& l : options.lecteurs) {
        PCONTEXTE_CARTE c = Contexte(l.ctx);
        if (c == nullptr) continue;
        // Only a context's first binding records its old reader, so with two --reader for one
        // context the configured reader is still restored.
        if (std::none_of(anciens.begin(), anciens.end(),
                         [&l](const auto& a) { return a.first == l.ctx; })) {
            anciens.emplace_back(l.ctx, LECTEUR_CONFIGURE{c->LECTEUR, c->PORT_ES, c->PCSC_NUM});
        }
        const bool pcsc = l.type == PCSC;
        // A reader that cannot be opened is reported and the run goes on.
        if (!LieLecteur(l.ctx, l.type, pcsc ? std::string() : l.port,
                        pcsc ? std::stoi(l.port) : -1)) {
            std::fprintf(stderr,
                         "quibo-console: context %d: the reader %s on %s cannot be opened\n", l.ctx,
                         std::string(NOMS_LECTEURS[l.type]).c_str(), l.port.c_str());
        }
    }
    return anciens;
}

void RemetLecteurs(const std::vector<std::pair<int, LECTEUR_CONFIGURE>>& anciens) {
    for (const auto& [ctx, l] : anciens) {
        // Puts back only the three fields LieLecteurs saved.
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
    // --rsa-test takes precedence over --rsa-generate; the exit status is 0 only when the key set
    // is valid.
    if (!o.rsaTeste.empty()) {
        std::vector<std::string> rapport;
        bool valide = false;
        const std::int32_t st = TesterFichierRSA(o.rsaTeste, rapport, &valide);
        for (const std::string& l : rapport) AfficherTrace("*-- " + l);
        if (st != 0) AfficherTrace("*-- " + Message(st));
        return valide ? 0 : 1;
    }
    // Settings start from the configuration and only the options given override them; --exponent
    // wins over --exponent-bits.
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
    // One --rounds value sets all three test counts.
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

int LanceAnalyse(const std::string& fichier) {
    // The count from before is taken and dropped, so the one read after the run covers only this
    // analysis.
    PrendErreursMacro();
    ParamAnalyseur().Execution = MacroSyntaxe;
    const std::int32_t status = ExecuteCommandeSaisie(LigneMacro(fichier));
    std::int32_t erreurs;
    {
        // CptErr is read under the interpreter's lock.
        std::lock_guard<std::recursive_mutex> g(VerrouInterpreteur());
        erreurs = ParamAnalyseur().CptErr;
    }
    // A file missing or unreadable, the analysed one or one it calls, is an error too.
    const int absents = PrendErreursMacro();
    return (status == 0 && erreurs == 0 && absents == 0) ? 0 : 1;
}

// --map: the current context's tree, saved when the run ends. Non-zero when its walk failed,
// when there is none or when it cannot be written.
int SauveMappingFinal(const std::string& fichier) {
    const int ctx = GetCTX();
    // The walk's status is read first, the save is tried even when the walk failed, and a save
    // failure is reported ahead of it; -2 is shown as the empty-map message.
    const std::int32_t walk = StatutExploration(ctx);
    const std::int32_t sauve = SauveMappingContexte(ctx, fichier);
    std::fflush(stdout);
    if (sauve != 0) {
        std::fprintf(stderr, "quibo-console: %s: %s\n", fichier.c_str(), Message(sauve).c_str());
        return 1;
    }
    if (walk != 0) {
        std::fprintf(stderr, "quibo-console: %s: %s\n", fichier.c_str(),
                     Message(walk == -2 ? MSG_MAPPING_VIDE : walk).c_str());
        return 1;
    }
    return 0;
}

// --capture: the current context's walk as a simulated card, written when the run ends.
int SauveCaptureFinale(const std::string& fichier, const std::string& pin) {
    const int ctx = GetCTX();
    // As for --map: the capture is tried whatever the walk gave, its failure is reported first,
    // and -2 becomes the no-exploration message.
    const std::int32_t walk = StatutExploration(ctx);
    const std::int32_t s = CaptureCarte(ctx, fichier, pin);
    std::fflush(stdout);
    if (s != 0) {
        std::fprintf(stderr, "quibo-console: %s: %s\n", fichier.c_str(), Message(s).c_str());
        return 1;
    }
    if (walk != 0) {
        std::fprintf(stderr, "quibo-console: %s: %s\n", fichier.c_str(),
                     Message(walk == -2 ? MSG_CAPTURE_SANS_EXPLORATION : walk).c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int LanceConsole(const OPTIONS_CONSOLE& options) {
    // Listing readers needs neither host nor startup, so it runs before either.
    if (options.listeLecteurs) {
        ListeLecteurs();
        return 0;
    }
    HoteConsole hote;
    // The host is set before startup so its output reaches this console; on failure it is unset
    // before hote is destroyed.
    DefinitHote(&hote);
    OPTIONS_DEMARRAGE demarrage;
    demarrage.langue = options.langue;
    demarrage.traceIO = options.traceIO;
    demarrage.listeATR = options.listeATR;
    demarrage.verifieAide = false;  // the terminal offers no help window
    if (!DemarreSysteme(demarrage)) {
        DefinitHote(nullptr);
        return 1;
    }
    // The signals are watched once the system runs, so that an end always goes through its
    // shutdown; they stay blocked (main blocks them first) until then.
    VeilleurSignaux veilleur([&hote](int numero) { hote.Signal(numero); });
    // When the macro runner changes state it wakes the poll in Attend, so Boucle sees the macro
    // come to rest without delay.
    DefinitVeilleurMacro([&hote] { hote.Reveille(); });

    // The old bindings are put back before ArreteSysteme, so this run's readers stay out of the
    // saved configuration.
    const auto anciensLecteurs = LieLecteurs(options);
    int code = 0;
    // Only one of RSA, analysis or session runs, in that order of precedence.
    if (!options.rsaGenere.empty() || !options.rsaTeste.empty()) {
        code = LanceRSA(options);
    } else if (!options.analyse.empty()) {
        code = LanceAnalyse(options.analyse);
    } else {
        SESSION s(hote);
        const bool macro = !options.macro.empty();
        // Clears the macro error count, so the count read after Boucle belongs to this session.
        PrendErreursMacro();
        if (macro) {
            // Unattended: nobody steps, an error aborts; the input only steers the macro.
            DefinitModeSansOperateur(true);
            ParamAnalyseur().Execution = MacroExec;
            s.lireEntree = true;
            s.seulementControles = true;
            s.finAvecMacro = true;
            // The macro is only started here; Boucle then waits until it is at rest, as
            // finAvecMacro asks.
            const std::int32_t status = ExecuteCommandeSaisie(LigneMacro(options.macro));
            if (status != 0) code = 1;
        } else if (!options.lignes.empty()) {
            // Nobody at a -c line to press "Continue": a macro runs to its end unless it
            // asks for steps or a line fails.
            ParamAnalyseur().Execution = MacroExec;
            // The -c lines are queued as if read, with no more input to come; each waits for rest,
            // so a MACRO line finishes before the next.
            s.attente.assign(options.lignes.begin(), options.lignes.end());
            s.finEntree = true;
            // Standard input is free: a script may pipe the SIM codes there.
            hote.DefinitCodesSurEntree(true);
        } else {
            s.lireEntree = true;
            // Line editing is used only at a terminal; other input is read in blocks by LitEntree.
            s.interactif = ::isatty(STDIN_FILENO) != 0;
            hote.DefinitInteractif(s.interactif);
            hote.DefinitCodesSurEntree(s.interactif);
            if (s.interactif) {
                rl_readline_name = "quibo";
                rl_attempted_completion_function = Completion;
                // readline installs no signal handlers of its own; signals reach the session
                // through VeilleurSignaux.
                rl_catch_signals = 0;
                using_history();
            }
        }
        Boucle(s);
        const int erreurs = PrendErreursMacro();
        if (macro) {
            // Under --macro a failed line or a stop makes the exit status 1.
            if (erreurs != 0 || s.arretMacro) code = 1;
            DefinitModeSansOperateur(false);
        } else if (!options.lignes.empty() && erreurs != 0) {
            code = 1;
        }
    }
    // --map and --capture are saved after the session, even when a signal ended it.
    if (!options.mapping.empty() && SauveMappingFinal(options.mapping) != 0) code = 1;
    if (!options.capture.empty() && SauveCaptureFinale(options.capture, options.pinCapture) != 0)
        code = 1;
    if (const int sig = hote.Arret(); sig != 0) {
        std::fprintf(stderr, "quibo-console: %s: the session ends\n", strsignal(sig));
        // A signal that ended the session gives 128 plus its number, e.g. SIGTERM (15) gives 143.
        code = 128 + sig;
    }
    // Unhooked before the system stops, so the macro runner no longer calls into hote.
    DefinitVeilleurMacro(nullptr);
    RemetLecteurs(anciensLecteurs);
    ArreteSysteme();
    // hote is a local, so the host pointer is cleared before it is destroyed.
    DefinitHote(nullptr);
    return code;
}
