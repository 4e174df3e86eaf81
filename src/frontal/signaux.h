// SPDX-License-Identifier: GPL-3.0-or-later
// The signals that interrupt or end a session (SIGINT, SIGTERM, SIGHUP), taken on a thread of
// their own: nothing runs in a signal handler, the front end decides on its own threads.
#pragma once

#include <functional>
#include <thread>

// Blocks the three signals in the calling thread and in the threads it starts later: call it
// first thing in main, before any thread exists.
void BloqueSignauxArret();

// Waits for the blocked signals and hands each to `surSignal`, on the watcher's thread.
class VeilleurSignaux {
  public:
    explicit VeilleurSignaux(std::function<void(int)> surSignal);
    ~VeilleurSignaux();
    VeilleurSignaux(const VeilleurSignaux&) = delete;
    VeilleurSignaux& operator=(const VeilleurSignaux&) = delete;

    // False when the signals could not be watched (they then keep their blocked state).
    bool Actif() const { return fil_.joinable(); }

  private:
    void Boucle();

    std::function<void(int)> surSignal_;
    int signaux_ = -1;  // signalfd
    int arret_ = -1;    // eventfd that stops the watcher
    std::thread fil_;
};
