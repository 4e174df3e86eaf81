// SPDX-License-Identifier: GPL-3.0-or-later
// quibo-console run as a child process the test talks to: its standard input is a pipe the
// test writes and can close, its output is read as it comes, signals can be sent to it.
// Every wait is on a condition (a line seen, the end of the process) with a generous bound.
#pragma once

#include <string>
#include <vector>

class ProcessusConsole {
  public:
    // Runs the built quibo-console with `arguments`; its per-user and working folders are
    // under `dossier` (HOME, APPDATA and XDG_CONFIG_HOME point there). `environnement` adds
    // NAME=value entries.
    ProcessusConsole(const std::vector<std::string>& arguments, const std::string& dossier,
                     const std::vector<std::string>& environnement = {});
    ~ProcessusConsole();
    ProcessusConsole(const ProcessusConsole&) = delete;
    ProcessusConsole& operator=(const ProcessusConsole&) = delete;

    bool Lance() const { return pid_ > 0; }
    void Ecrit(const std::string& texte);
    void FermeEntree();
    void Signal(int numero);
    // Waits until the output holds the line `ligne` (whole) after the line last found; false
    // after `secondes` or once the output has ended without it.
    bool AttendLigne(const std::string& ligne, int secondes = 90);
    // Waits for the end, reading the output meanwhile: the exit status (128 + N for a signal
    // that killed it), or -1 after `secondes`.
    int AttendFin(int secondes = 90);
    // The output lines so far.
    std::vector<std::string> Lignes() const;
    const std::string& Sortie() const { return sortie_; }
    // What it wrote on standard error.
    std::string Erreurs() const;

  private:
    // Reads what is there, waiting at most `ms`; false at the end of the output.
    bool Lit(int ms);

    int pid_ = -1;
    int entree_ = -1;
    int sortie_fd_ = -1;
    bool finSortie_ = false;
    int statut_ = -1;
    std::string sortie_;
    std::size_t vus_ = 0;  // output already searched for whole lines
    std::string fichierErreurs_;
};
