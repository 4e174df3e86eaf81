// SPDX-License-Identifier: GPL-3.0-or-later
// Waiting on a condition in the tests: never a bare sleep that assumes something happened.
#pragma once

#include <chrono>
#include <thread>

// Generous enough for a loaded machine or a sanitizer build; the wait ends as soon as the
// condition holds.
inline constexpr std::chrono::milliseconds ATTENTE_MAX{30000};

// Polls `condition` every `pas` until it holds or `max` has passed; its last answer.
template <class F>
bool AttendQue(F&& condition, std::chrono::milliseconds max = ATTENTE_MAX,
               std::chrono::milliseconds pas = std::chrono::milliseconds(2)) {
    const auto fin = std::chrono::steady_clock::now() + max;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= fin) return condition();
        std::this_thread::sleep_for(pas);
    }
    return true;
}
