// quibo-console: the QUIBO workbench in a terminal.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/console.h"
#include "model/trace.h"
#include "model/types.h"

namespace {

void Aide() {
    std::puts(
        "Usage: quibo-console [OPTION]...\n"
        "QUIBO chip card workbench, terminal front end. Reads command lines from standard\n"
        "input and prints the trace on standard output.\n"
        "\n"
        "  --lang FR|EN     language of the messages for this run\n"
        "  -c LINE          run this command line (repeatable), then exit\n"
        "  --trace-io       show the bytes exchanged with cards in the trace\n"
        "  --trace-lines N  trace lines kept in memory (default 100000); every line still\n"
        "                   reaches the trace file\n"
        "  --macro FILE     run a macro file unattended, then exit (status 1 if a line failed)\n"
        "  --analyse FILE   analyse a macro file, then exit (status 1 if a line is in error)\n"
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
        "  --version        show the version and exit");
}

}  // namespace

int main(int argc, char** argv) {
    OPTIONS_CONSOLE options;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto valeur = [&](std::string& cible) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "quibo-console: %s needs a value\n", a.c_str());
                return false;
            }
            cible = argv[++i];
            return true;
        };
        if (a == "--help" || a == "-h") {
            Aide();
            return 0;
        } else if (a == "--version") {
            std::printf("%s\n", std::string(VERSION_QUIBO).c_str());
            return 0;
        } else if (a == "--lang") {
            if (!valeur(options.langue)) return 2;
            for (char& c : options.langue) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (options.langue != "FR" && options.langue != "EN") {
                std::fprintf(stderr, "quibo-console: --lang takes FR or EN\n");
                return 2;
            }
        } else if (a == "-c") {
            std::string l;
            if (!valeur(l)) return 2;
            options.lignes.push_back(l);
        } else if (a == "--macro") {
            if (!valeur(options.macro)) return 2;
        } else if (a == "--analyse" || a == "--analyze") {
            if (!valeur(options.analyse)) return 2;
        } else if (a == "--reader") {
            std::string v;
            if (!valeur(v)) return 2;
            OPTIONS_CONSOLE::LECTEUR_SESSION l{};
            if (!LitOptionLecteur(v, l)) {
                std::fprintf(stderr, "quibo-console: --reader takes N=TYPE:PORT, e.g. 1=TLP224:ttyUSB0 or 2=PCSC:0\n");
                return 2;
            }
            options.lecteurs.push_back(l);
        } else if (a == "--rsa-generate") {
            if (!valeur(options.rsaGenere)) return 2;
        } else if (a == "--rsa-test") {
            if (!valeur(options.rsaTeste)) return 2;
        } else if (a == "--bits" || a == "--rounds") {
            std::string v;
            if (!valeur(v)) return 2;
            char* fin = nullptr;
            const long n = std::strtol(v.c_str(), &fin, 10);
            if (v.empty() || *fin != '\0' || n <= 0 || n > 100000) {
                std::fprintf(stderr, "quibo-console: %s takes a positive number\n", a.c_str());
                return 2;
            }
            (a == "--bits" ? options.rsaBits : options.rsaTours) = static_cast<int>(n);
        } else if (a == "--exponent") {
            if (!valeur(options.rsaExposant)) return 2;
        } else if (a == "--exponent-bits") {
            std::string v;
            if (!valeur(v)) return 2;
            if (std::sscanf(v.c_str(), "%d:%d", &options.rsaExpMin, &options.rsaExpMax) != 2 ||
                options.rsaExpMin <= 0 || options.rsaExpMax < options.rsaExpMin) {
                std::fprintf(stderr, "quibo-console: --exponent-bits takes MIN:MAX\n");
                return 2;
            }
        } else if (a == "--no-strong-primes") {
            options.rsaFortsNon = true;
        } else if (a == "--safe-primes") {
            options.rsaSurs = true;
        } else if (a == "--no-coprime-halves") {
            options.rsaPremiersEntreEuxNon = true;
        } else if (a == "--no-100bit-difference") {
            options.rsaDiffNon = true;
        } else if (a == "--keep-pq") {
            options.rsaGardePQ = true;
        } else if (a == "--list-readers") {
            options.listeLecteurs = true;
        } else if (a == "--trace-io") {
            options.traceIO = true;
        } else if (a == "--trace-lines") {
            std::string v;
            if (!valeur(v)) return 2;
            char* fin = nullptr;
            const unsigned long long n = std::strtoull(v.c_str(), &fin, 10);
            if (v.empty() || *fin != '\0' || n == 0 || v[0] == '-') {
                std::fprintf(stderr, "quibo-console: --trace-lines takes a positive count\n");
                return 2;
            }
            DefinitLignesTraceMax(static_cast<std::size_t>(n));
        } else {
            std::fprintf(stderr, "quibo-console: unknown option %s (see --help)\n", a.c_str());
            return 2;
        }
    }
    return LanceConsole(options);
}
