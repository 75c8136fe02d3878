#include "mpi/sweep/interruption.h"

#include <atomic>
#include <cstddef>

#include "platform/platform.h"

namespace {

// Lock-free, so that the handler may read them.
std::atomic<std::int32_t> sweepNow{0};
std::atomic<std::int32_t> sweepsNow{0};
std::atomic<std::int32_t> repetitionNow{0};
std::atomic<std::int32_t> repetitionsNow{0};
std::atomic<bool> warmupNow{false};
std::atomic<std::size_t> progressLength{0};
bool speaks = false;

enum Phase : std::int32_t { quiet, sweeping, verifying };
std::atomic<std::int32_t> phase{quiet};

static_assert(std::atomic<std::int32_t>::is_always_lock_free);
static_assert(std::atomic<std::size_t>::is_always_lock_free);

void onStopRequest(platform::StopRequest request) {
    int ignored = 0;
    if (speaks) clearProgressLine(progressLength.load());
    if (speaks && phase.load() == sweeping) {
        char line[160];
        const std::size_t length = interruptionLine(
            line, sweepNow.load(), sweepsNow.load(), {repetitionNow.load(), repetitionsNow.load(), warmupNow.load()});
        platform::writeAll(platform::Stream::error, line, length, ignored);
    } else if (speaks && phase.load() == verifying) {
        platform::writeAll(platform::Stream::error, verifyingInterruptionLine, sizeof verifyingInterruptionLine - 1,
                           ignored);
    }
    platform::exitProcess(request == platform::StopRequest::interrupt ? 128 + 2 : 128 + 15);
}

}  // namespace

std::size_t interruptionLine(char* text, std::int32_t sweep, std::int32_t sweeps, RepetitionCount repetition) {
    std::size_t at = appendText(text, 0, "relaxbench-mpi: interrupted at ");
    at = appendRunPlace(text, at, sweep, sweeps, repetition);
    return appendText(text, at, "\n");
}

void sayWhereOnInterruption(bool rankZero) {
    speaks = rankZero;
    platform::handleStopRequests(onStopRequest);
}

void noteRepetition(RepetitionCount repetition, std::int32_t sweeps) {
    sweepNow.store(0);
    sweepsNow.store(sweeps);
    warmupNow.store(repetition.warmup);
    repetitionsNow.store(repetition.of);
    repetitionNow.store(repetition.number);
    phase.store(sweeping);
}

void noteVerifying() { phase.store(verifying); }

void noteDone() { phase.store(quiet); }

void noteProgressLine(std::size_t length) { progressLength.store(length); }

void clearProgressLine(std::size_t length) {
    if (length == 0) return;
    static constexpr char spaces[] = "\r                                                               ";
    int ignored = 0;
    platform::writeAll(platform::Stream::error, spaces, 1, ignored);
    for (std::size_t left = length; left > 0;) {
        const std::size_t part = left < sizeof spaces - 2 ? left : sizeof spaces - 2;
        platform::writeAll(platform::Stream::error, spaces + 1, part, ignored);
        left -= part;
    }
    platform::writeAll(platform::Stream::error, spaces, 1, ignored);
}

void noteSweep(std::int32_t sweep) { sweepNow.store(sweep, std::memory_order_relaxed); }
