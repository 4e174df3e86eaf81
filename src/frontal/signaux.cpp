// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontal/signaux.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

namespace {

// The one set used both for blocking and for the signalfd, so the two always agree.
sigset_t SignauxArret() {
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGINT);
    sigaddset(&s, SIGTERM);
    sigaddset(&s, SIGHUP);
    return s;
}

}  // namespace

void BloqueSignauxArret() {
    const sigset_t s = SignauxArret();
    // The mask passes to threads created afterwards. Signals must be blocked in every thread to
    // reach the signalfd instead of their default action.
    pthread_sigmask(SIG_BLOCK, &s, nullptr);
}

VeilleurSignaux::VeilleurSignaux(std::function<void(int)> surSignal)
    : surSignal_(std::move(surSignal)) {
    const sigset_t s = SignauxArret();
    signaux_ = ::signalfd(-1, &s, SFD_CLOEXEC);
    arret_ = ::eventfd(0, EFD_CLOEXEC);
    // If either descriptor failed, no thread starts and Actif is false. Whichever descriptor did
    // open is closed by the destructor.
    if (signaux_ < 0 || arret_ < 0) return;
    fil_ = std::thread([this] { Boucle(); });
}

VeilleurSignaux::~VeilleurSignaux() {
    if (fil_.joinable()) {
        const std::uint64_t un = 1;
        // The write is retried when interrupted, so the thread is sure to wake before the join.
        while (::write(arret_, &un, sizeof un) < 0 && errno == EINTR) {
        }
        fil_.join();
    }
    if (signaux_ >= 0) ::close(signaux_);
    if (arret_ >= 0) ::close(arret_);
}

void VeilleurSignaux::Boucle() {
    for (;;) {
        pollfd p[2] = {{signaux_, POLLIN, 0}, {arret_, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The stop request is tested first: once it is readable, a signal pending at the same
        // moment is not delivered.
        if (p[1].revents != 0) return;
        if (p[0].revents & POLLIN) {
            signalfd_siginfo info{};
            const ssize_t n = ::read(signaux_, &info, sizeof info);
            if (n == static_cast<ssize_t>(sizeof info) && surSignal_) {
                surSignal_(static_cast<int>(info.ssi_signo));
            }
        } else if (p[0].revents != 0) {
            return;
        }
    }
}
