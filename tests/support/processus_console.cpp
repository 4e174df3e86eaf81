// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/processus_console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "support/fixtures.h"

// The child's environment is built from this process's environ.
extern char** environ;

namespace {

using Horloge = std::chrono::steady_clock;

// Milliseconds left before fin, floored at 0, so poll is never given a negative wait, which it
// would take as no bound.
int RestantMs(Horloge::time_point fin) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(fin - Horloge::now());
    return ms.count() > 0 ? static_cast<int>(ms.count()) : 0;
}

}  // namespace

ProcessusConsole::ProcessusConsole(const std::vector<std::string>& arguments,
                                   const std::string& dossier,
                                   const std::vector<std::string>& environnement)
    : fichierErreurs_(dossier + "/stderr.txt") {
    int in[2], out[2];
    // With O_CLOEXEC the pipe ends do not stay open in the executed program, while dup2 onto 0 and
    // 1 clears the flag on the copies. If a pipe fails, pid_ stays -1 and Lance() is false.
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return;
    }
    const std::string programme = DossierProgrammeBuild() + "quibo-console";
    std::vector<std::string> args = {programme};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<std::string> ajouts = environnement;
    // HOME, APPDATA and XDG_CONFIG_HOME point at dossier. They are appended after the caller's
    // entries, so with a duplicate name both copies are passed.
    for (const char* n : {"HOME=", "APPDATA=", "XDG_CONFIG_HOME="}) ajouts.push_back(n + dossier);
    // The test's own values of the names given are not the program's.
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string v = *e;
        bool remplace = false;
        for (const std::string& a : ajouts) {
            // Compares the names including the '='. "HOME=/x" matches the added "HOME=..." but
            // "HOMEPATH=..." does not, and every inherited entry with a matching name is dropped.
            if (v.compare(0, a.find('=') + 1, a, 0, a.find('=') + 1) == 0) remplace = true;
        }
        if (!remplace) env.push_back(v);
    }
    env.insert(env.end(), ajouts.begin(), ajouts.end());
    // argv and envp point into the strings of args and env. Those live until the constructor
    // returns, which covers both fork and execve.
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        // The child's standard error goes to stderr.txt in dossier, truncated at each run; Erreurs
        // reads it back.
        const int err = ::open(fichierErreurs_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err >= 0) ::dup2(err, STDERR_FILENO);
        // The test's own blocked or ignored signals are not the program's.
        sigset_t vide;
        sigemptyset(&vide);
        ::sigprocmask(SIG_SETMASK, &vide, nullptr);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(s, SIG_DFL);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    entree_ = in[1];
    sortie_fd_ = out[0];
    // If fork failed, both of the parent's ends are closed and marked -1, and Ecrit and Lit then
    // do nothing.
    if (pid_ < 0) {
        ::close(entree_);
        ::close(sortie_fd_);
        entree_ = sortie_fd_ = -1;
    }
}

ProcessusConsole::~ProcessusConsole() {
    // The child is killed and reaped only if AttendFin has not already collected its status.
    if (pid_ > 0 && statut_ < 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (entree_ >= 0) ::close(entree_);
    if (sortie_fd_ >= 0) ::close(sortie_fd_);
}

void ProcessusConsole::Ecrit(const std::string& texte) {
    std::size_t fait = 0;
    while (entree_ >= 0 && fait < texte.size()) {
        const ssize_t n = ::write(entree_, texte.data() + fait, texte.size() - fait);
        // A write error or a zero write ends the loop, and the rest of the text is dropped.
        if (n <= 0) break;
        fait += static_cast<std::size_t>(n);
    }
}

void ProcessusConsole::FermeEntree() {
    if (entree_ >= 0) ::close(entree_);
    entree_ = -1;
}

void ProcessusConsole::Signal(int numero) {
    if (pid_ > 0 && statut_ < 0) ::kill(pid_, numero);
}

// Returns true after a wait that timed out with nothing read. It returns false, and keeps doing
// so, once read reports end of file or an error.
bool ProcessusConsole::Lit(int ms) {
    if (finSortie_ || sortie_fd_ < 0) return false;
    pollfd p{sortie_fd_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return true;
    char bloc[65536];
    const ssize_t n = ::read(sortie_fd_, bloc, sizeof bloc);
    if (n <= 0) {
        finSortie_ = true;
        return false;
    }
    sortie_.append(bloc, static_cast<std::size_t>(n));
    return true;
}

bool ProcessusConsole::AttendLigne(const std::string& ligne, int secondes) {
    const auto fin = Horloge::now() + std::chrono::seconds(secondes);
    // The search starts at vus_, and vus_ moves past every whole line checked, matched or not, so
    // no line is matched twice. For example, with output "a\nb" and a search for "b", only "a" is
    // checked and vus_ becomes 2, while the unfinished "b" waits for more output.
    std::size_t debut = vus_;
    for (;;) {
        std::size_t f;
        while ((f = sortie_.find('\n', debut)) != std::string::npos) {
            const bool trouve = sortie_.compare(debut, f - debut, ligne) == 0;
            debut = f + 1;
            vus_ = debut;
            if (trouve) return true;
        }
        // Reads in slices of at most 200 ms so the deadline is checked often. It gives up at the
        // deadline or once the output has ended.
        if (RestantMs(fin) == 0 || !Lit(std::min(RestantMs(fin), 200))) return false;
    }
}

int ProcessusConsole::AttendFin(int secondes) {
    // Once collected, the status is kept and returned without waiting again.
    if (statut_ >= 0) return statut_;
    const auto fin = Horloge::now() + std::chrono::seconds(secondes);
    while (RestantMs(fin) > 0) {
        // Lit returning false means the output is closed. The child is then polled with WNOHANG
        // every 20 ms until the deadline; for example, death by SIGTERM (15) gives 143.
        if (!Lit(std::min(RestantMs(fin), 200))) {
            // The output is closed: the process is ending.
            int st = 0;
            while (RestantMs(fin) > 0) {
                const pid_t r = ::waitpid(pid_, &st, WNOHANG);
                if (r == pid_) {
                    statut_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                    return statut_;
                }
                ::poll(nullptr, 0, 20);
            }
            // If the child is not reaped before the deadline, -1 is returned and statut_ stays
            // unset, so the destructor still kills it.
            break;
        }
    }
    return -1;
}

// Splits all the output from its start, leaving out any last text not yet ended by a newline.
std::vector<std::string> ProcessusConsole::Lignes() const {
    std::vector<std::string> r;
    std::size_t debut = 0, f;
    while ((f = sortie_.find('\n', debut)) != std::string::npos) {
        r.push_back(sortie_.substr(debut, f - debut));
        debut = f + 1;
    }
    return r;
}

std::string ProcessusConsole::Erreurs() const {
    return LitFichier(fichierErreurs_);
}
