// The terminal workbench: reads command lines, prints the trace zone on standard output.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "host/hote.h"
#include "model/types.h"

class HoteConsole : public Hote {
public:
    void LigneTrace(const std::string& ligne) override;
    void FinLigneTrace() override;
    void Boite(GenreBoite genre, const std::string& texte) override;
    bool Question(const std::string& texte) override;
    void FinProgramme() override { fin_ = true; }
    bool Fin() const { return fin_; }

private:
    std::mutex m_;
    std::atomic<bool> fin_{false};
};

struct OPTIONS_CONSOLE {
    std::string langue;
    bool traceIO = false;
    std::vector<std::string> lignes;  // -c
    std::string macro;                // --macro: run this file unattended, then exit
    std::string analyse;              // --analyse: analyse this file, then exit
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

// Reads "N=TYPE:PORT" (TYPE a reader type name, or PCSC with a reader index); false if malformed.
bool LitOptionLecteur(const std::string& texte, OPTIONS_CONSOLE::LECTEUR_SESSION& lecteur);

// Runs the workbench; returns the exit status.
int LanceConsole(const OPTIONS_CONSOLE& options);
