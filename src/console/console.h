// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal workbench: reads command lines, prints the trace zone on standard output.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "frontal/optionslancement.h"
#include "host/hote.h"
#include "model/types.h"

class HoteConsole : public Hote {
  public:
    HoteConsole();
    ~HoteConsole() override;
    HoteConsole(const HoteConsole&) = delete;
    HoteConsole& operator=(const HoteConsole&) = delete;

    void LigneTrace(const std::string& ligne) override;
    void FinLigneTrace() override;
    void Boite(GenreBoite genre, const std::string& texte) override;
    bool Question(const std::string& texte) override;
    // One line of standard input (when nobody else reads it); empty or none: no code.
    bool CodeSIM(int ctx, int n, int restants, std::string& code) override;
    // Whether a SIM code may be asked on standard input (not unattended, input not the
    // command stream).
    void DefinitCodesSurEntree(bool oui) { codesSurEntree_ = oui; }
    // A long operation stops once an interruption or the end was asked.
    bool ProgressionAbandon() override { return interruption_ || arret_ != 0; }
    void FinProgramme() override;
    bool Fin() const { return fin_; }

    // A signal, taken on the signal watcher's thread: the first SIGINT stops the running
    // macro or long operation; SIGTERM, SIGHUP and a SIGINT while the previous one is still
    // pending end the session.
    void Signal(int numero);
    // The signal that ends the session, 0 while none did.
    int Arret() const { return arret_; }
    // The console goes on with a new line: a later SIGINT is a first one again. True when an
    // interruption was pending.
    bool OublieInterruption() { return interruption_.exchange(false); }
    bool InterruptionEnAttente() const { return interruption_; }

    // At a terminal the input loop tells of an interruption itself, around its prompt.
    void DefinitInteractif(bool oui) { interactif_ = oui; }
    void DitInterruption();

    // Wakes the input loop (its poll watches this descriptor).
    void Reveille();
    int DescripteurReveil() const { return reveil_[0]; }
    void VideReveil();

  private:
    std::mutex m_;
    std::atomic<bool> fin_{false};
    std::atomic<bool> interruption_{false};
    std::atomic<int> arret_{0};
    std::atomic<bool> interactif_{false};
    std::atomic<bool> codesSurEntree_{false};
    int reveil_[2] = {-1, -1};
};

struct OPTIONS_CONSOLE : OPTIONS_COMMUNES {
    std::string macro;    // --macro: run this file unattended, then exit
    std::string analyse;  // --analyse: analyse this file, then exit
    struct LECTEUR_SESSION {
        int ctx;
        TYP_LEC type;
        std::string port;  // serial port, or the PC/SC reader index in decimal
    };
    std::vector<LECTEUR_SESSION> lecteurs;  // --reader N=TYPE:PORT
    bool listeLecteurs = false;             // --list-readers
    std::string rsaGenere;                  // --rsa-generate FILE
    std::string rsaTeste;                   // --rsa-test FILE
    int rsaBits = 0;                        // --bits (0: the configured size)
    std::string rsaExposant;                // --exponent: imposed public exponent
    int rsaExpMin = 0, rsaExpMax = 0;       // --exponent-bits MIN:MAX: computed odd exponent
    int rsaTours = 0;                       // --rounds: iterations of each primality test
    bool rsaFortsNon = false;               // --no-strong-primes
    bool rsaSurs = false;                   // --safe-primes: (p-1)/2 and (q-1)/2 prime
    bool rsaPremiersEntreEuxNon = false;    // --no-coprime-halves
    bool rsaDiffNon = false;                // --no-100bit-difference
    bool rsaGardePQ = false;                // --keep-pq: P and Q written to the file
};

void AideConsole();
// Reads the arguments of quibo-console: -1 to go on, else the exit status (help, version,
// a mistake told on standard error).
int LitOptionsConsole(int argc, const char* const* argv, OPTIONS_CONSOLE& options);

// Reads "N=TYPE:PORT" (TYPE a reader type name, or PCSC with a reader index); false if malformed.
bool LitOptionLecteur(const std::string& texte, OPTIONS_CONSOLE::LECTEUR_SESSION& lecteur);

// Runs the workbench; returns the exit status.
int LanceConsole(const OPTIONS_CONSOLE& options);
