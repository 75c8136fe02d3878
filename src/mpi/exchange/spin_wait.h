// Waiting for a count that another thread of the rank advances: a short
// spin, then the processor given up between looks, so that threads still
// get on where they are more than the processors.
#pragma once

#include <atomic>
#include <chrono>

#include "platform/platform.h"

template <class Count>
void awaitAtLeast(const std::atomic<Count>& count, Count wanted) {
    for (int spins = 0; count.load(std::memory_order_acquire) < wanted; ++spins)
        if (spins >= 64) platform::yieldProcessor();
}

// Seconds on a steady clock that every thread may read (the MPI library's
// is the master's alone).
inline double threadSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The same wait, its seconds added to `waited`; a count already there
// costs no look at the clock.
template <class Count>
void awaitAtLeastTimed(const std::atomic<Count>& count, Count wanted, double& waited) {
    if (count.load(std::memory_order_acquire) >= wanted) return;
    const double start = threadSeconds();
    awaitAtLeast(count, wanted);
    waited += threadSeconds() - start;
}
