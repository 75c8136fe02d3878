// Where a run is: a sweep of a repetition, and which repetition, a warm-up
// or a timed one, counted one way in every message that names it (the
// watchdog's and the interruption's). Written without the C library, so
// that a signal handler may write it too.
#pragma once

#include <cstddef>
#include <cstdint>

struct RepetitionCount {
    std::int32_t number;  // 1-based among the warm-ups or among the timed ones; 0 before the first
    std::int32_t of;      // planned so far
    bool warmup;
};

// Repetition n of a run (1-based, the warm-ups first): warm-up n of them,
// else timed repetition n - warmups of repeat, or of n - warmups where
// --min-time has asked for more.
RepetitionCount repetitionCountOf(std::int32_t n, std::int32_t warmups, std::int32_t repeat);

// Writes "sweep 37 of 200, repetition 2 of 5" (", warm-up 1 of 1"; the
// sweep alone before the first repetition) at text + at, without a line
// end, and returns where it ends: at most 80 bytes on.
std::size_t appendRunPlace(char* text, std::size_t at, std::int32_t sweep, std::int32_t sweeps,
                           RepetitionCount repetition);

// The progress line that shows the run's place on a terminal: its length
// as written (0 once cleared), so that whatever this process writes next
// to standard error clears it first. Async-signal-safe.
void noteTerminalLine(std::size_t length);

// "\r", spaces over the line, "\r", where one is shown.
void clearTerminalLine();

// Writes the text at text + at and returns where it ends.
std::size_t appendText(char* text, std::size_t at, const char* part);
