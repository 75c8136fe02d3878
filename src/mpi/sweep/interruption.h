// What rank 0 says when SIGINT or SIGTERM (from the launcher, which passes
// either on as SIGTERM) ends the run: how far it got. The master thread
// notes its place as it goes; the handler reads it, async-signal-safe.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mpi/exchange/run_place.h"

// From now on an interruption ends the process with 128 + the signal's
// number; on rank 0, while the sweeps run or the whole grid is verified,
// first with a line on standard error: "interrupted at sweep n of N" and
// the repetition; every other rank first waits (rankZeroFirstSeconds)
// for the launcher to end it. Before and after (a refusal, the report) it
// says nothing, as the launcher stops every rank once one has ended.
void sayWhereOnInterruption(bool rankZero);

// Open MPI's launcher, told to stop, sends every rank SIGTERM, waits a
// second for them to end and sends SIGKILL; but the first rank to end
// cuts that wait short. So every rank but 0 waits this long before it
// ends, unless the launcher's SIGKILL comes first: rank 0 gets the
// launcher's whole wait to write its line.
inline constexpr double rankZeroFirstSeconds = 5.0;

// After the last repetition: verifying (rank 0 runs the whole grid) or done.
void noteVerifying();
void noteDone();

// The repetition under way, each of `sweeps` sweeps.
void noteRepetition(RepetitionCount repetition, std::int32_t sweeps);

void noteSweep(std::int32_t sweep);

// The line the handler writes, into text (at least 160 bytes); its length.
// Apart for the tests.
std::size_t interruptionLine(char* text, std::int32_t sweep, std::int32_t sweeps, RepetitionCount repetition);

// The line while --verify runs.
inline constexpr char verifyingInterruptionLine[] =
    "relaxbench-mpi: interrupted while rank 0 ran the sweeps over the whole grid for --verify\n";
