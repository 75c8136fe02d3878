// Waiting for a count that another thread of the rank advances: a short
// spin, then the processor given up between looks, so that threads still
// get on where they are more than the processors.
#pragma once

#include <atomic>

#include "platform/platform.h"

template <class Count>
void awaitAtLeast(const std::atomic<Count>& count, Count wanted) {
    for (int spins = 0; count.load(std::memory_order_acquire) < wanted; ++spins)
        if (spins >= 64) platform::yieldProcessor();
}
