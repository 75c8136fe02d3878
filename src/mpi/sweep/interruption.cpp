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

// No snprintf in a handler.
std::size_t append(char* text, std::size_t at, const char* part) {
    while (*part != '\0') text[at++] = *part++;
    return at;
}

std::size_t appendNumber(char* text, std::size_t at, std::int32_t value) {
    char digits[12];
    std::size_t count = 0;
    auto rest = static_cast<std::uint32_t>(value < 0 ? 0 : value);
    do {
        digits[count++] = char('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    while (count > 0) text[at++] = digits[--count];
    return at;
}

void onStopRequest(platform::StopRequest request) {
    int ignored = 0;
    if (speaks && phase.load() == sweeping) {
        char line[160];
        const std::size_t length = interruptionLine(line, sweepNow.load(), sweepsNow.load(), repetitionNow.load(),
                                                    repetitionsNow.load(), warmupNow.load());
        platform::writeAll(platform::Stream::error, line, length, ignored);
    } else if (speaks && phase.load() == verifying) {
        platform::writeAll(platform::Stream::error, verifyingInterruptionLine, sizeof verifyingInterruptionLine - 1,
                           ignored);
    }
    platform::exitProcess(request == platform::StopRequest::interrupt ? 128 + 2 : 128 + 15);
}

}  // namespace

std::size_t interruptionLine(char* text, std::int32_t sweep, std::int32_t sweeps, std::int32_t repetition,
                             std::int32_t of, bool warmup) {
    std::size_t at = append(text, 0, "relaxbench-mpi: interrupted at sweep ");
    at = appendNumber(text, at, sweep);
    at = append(text, at, " of ");
    at = appendNumber(text, at, sweeps);
    if (repetition > 0) {
        at = append(text, at, warmup ? ", warm-up " : ", repetition ");
        at = appendNumber(text, at, repetition);
        at = append(text, at, " of ");
        at = appendNumber(text, at, of);
    }
    return append(text, at, "\n");
}

void sayWhereOnInterruption(bool rankZero) {
    speaks = rankZero;
    platform::handleStopRequests(onStopRequest);
}

void noteRepetition(std::int32_t repetition, std::int32_t of, bool warmup, std::int32_t sweeps) {
    sweepNow.store(0);
    sweepsNow.store(sweeps);
    warmupNow.store(warmup);
    repetitionsNow.store(of);
    repetitionNow.store(repetition);
    phase.store(sweeping);
}

void noteVerifying() { phase.store(verifying); }

void noteDone() { phase.store(quiet); }

void noteSweep(std::int32_t sweep) { sweepNow.store(sweep, std::memory_order_relaxed); }
