/*
 * The running sweeps store their place in atomics; when a stop request arrives, the handler loads
 * them, formats a line in a buffer on its own stack, writes it and exits. The phase decides which
 * line is written, if there is one, and a flag set at start-up decides whether this process speaks
 * or waits.
 */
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
bool speaks = false;

enum Phase : std::int32_t { quiet, sweeping, verifying };
std::atomic<std::int32_t> phase{quiet};

static_assert(std::atomic<std::int32_t>::is_always_lock_free);

void onStopRequest(platform::StopRequest request) {
    int ignored = 0;
    // The launcher sends its SIGKILL as soon as one rank has ended, so the
    // others give rank 0 the time to speak first.
    if (!speaks) platform::waitInHandler(rankZeroFirstSeconds);
    // A progress line may still stand on the terminal, so it goes first, in the quiet phase too.
    if (speaks) clearTerminalLine();
    if (speaks && phase.load() == sweeping) {
        char line[160];
        const std::size_t length = interruptionLine(
            line, sweepNow.load(), sweepsNow.load(), {repetitionNow.load(), repetitionsNow.load(), warmupNow.load()});
        platform::writeAll(platform::Stream::error, line, length, ignored);
    } else if (speaks && phase.load() == verifying) {
        platform::writeAll(platform::Stream::error, verifyingInterruptionLine, sizeof verifyingInterruptionLine - 1,
                           ignored);
    }
    // Gives 130 for an interrupt (SIGINT is 2) and 143 for a termination (SIGTERM is 15).
    platform::exitProcess(request == platform::StopRequest::interrupt ? 128 + 2 : 128 + 15);
}

}  // namespace

std::size_t interruptionLine(char* text, std::int32_t sweep, std::int32_t sweeps, RepetitionCount repetition) {
    std::size_t at = appendText(text, 0, "relaxbench-mpi: interrupted at ");
    at = appendRunPlace(text, at, sweep, sweeps, repetition);
    return appendText(text, at, "\n");
}

void sayWhereOnInterruption(bool rankZero) {
    // Set before the handler is installed, as the handler reads this plain bool.
    speaks = rankZero;
    platform::handleStopRequests(onStopRequest);
}

void noteRepetition(RepetitionCount repetition, std::int32_t sweeps) {
    sweepNow.store(0);
    sweepsNow.store(sweeps);
    warmupNow.store(repetition.warmup);
    repetitionsNow.store(repetition.of);
    repetitionNow.store(repetition.number);
    // Stored last, so that a handler that finds the phase newly set to sweeping also finds this
    // repetition's counts.
    phase.store(sweeping);
}

void noteVerifying() { phase.store(verifying); }

void noteDone() { phase.store(quiet); }

// Relaxed is enough: the handler needs a whole value, and no other data is published through this
// store.
void noteSweep(std::int32_t sweep) { sweepNow.store(sweep, std::memory_order_relaxed); }
