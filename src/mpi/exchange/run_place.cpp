/*
 * Writes the run's place as text and wipes the progress line, with caller-owned or fixed buffers
 * and one atomic, so that a signal handler can do it too. The append functions take a position and
 * return the next, so calls chain; the caller provides the room and the closing zero.
 */
#include "mpi/exchange/run_place.h"

#include <atomic>

#include "platform/platform.h"

namespace {

std::atomic<std::size_t> terminalLine{0};
// With a lock inside the atomic, a handler could wait for the very thread it interrupted.
static_assert(std::atomic<std::size_t>::is_always_lock_free);

std::size_t appendNumber(char* text, std::size_t at, std::int32_t value) {
    char digits[12];
    std::size_t count = 0;
    auto rest = static_cast<std::uint32_t>(value < 0 ? 0 : value);
    // Digits come out last first, 305 as 5, 0, 3, and are then written in reverse. The body runs
    // at least once, so 0 gives "0"; a negative value was made 0 above.
    do {
        digits[count++] = char('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    while (count > 0) text[at++] = digits[--count];
    return at;
}

}  // namespace

void noteTerminalLine(std::size_t length) { terminalLine.store(length); }

void clearTerminalLine() {
    // Read and zeroed in one step, so a handler that interrupts the wiping finds nothing left to
    // wipe.
    const std::size_t length = terminalLine.exchange(0);
    if (length == 0) return;
    static constexpr char spaces[] = "\r                                                               ";
    int ignored = 0;
    platform::writeAll(platform::Stream::error, spaces, 1, ignored);
    for (std::size_t left = length; left > 0;) {
        // The 2 bytes taken off are the leading return and the closing zero; a line longer than
        // the spaces takes several writes.
        const std::size_t part = left < sizeof spaces - 2 ? left : sizeof spaces - 2;
        platform::writeAll(platform::Stream::error, spaces + 1, part, ignored);
        left -= part;
    }
    platform::writeAll(platform::Stream::error, spaces, 1, ignored);
}

// With 1 warm-up and repeat 5, n = 1 is warm-up 1 of 1, n = 3 is repetition 2 of 5 and n = 8 is 7
// of 7.
RepetitionCount repetitionCountOf(std::int32_t n, std::int32_t warmups, std::int32_t repeat) {
    if (n <= warmups) return {n, warmups, true};
    const std::int32_t timed = n - warmups;
    return {timed, timed > repeat ? timed : repeat, false};
}

std::size_t appendText(char* text, std::size_t at, const char* part) {
    while (*part != '\0') text[at++] = *part++;
    return at;
}

std::size_t appendRunPlace(char* text, std::size_t at, std::int32_t sweep, std::int32_t sweeps,
                           RepetitionCount repetition) {
    at = appendText(text, at, "sweep ");
    at = appendNumber(text, at, sweep);
    at = appendText(text, at, " of ");
    at = appendNumber(text, at, sweeps);
    if (repetition.number <= 0) return at;
    at = appendText(text, at, repetition.warmup ? ", warm-up " : ", repetition ");
    at = appendNumber(text, at, repetition.number);
    at = appendText(text, at, " of ");
    return appendNumber(text, at, repetition.of);
}
