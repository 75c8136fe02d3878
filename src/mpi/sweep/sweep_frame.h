// What the plain and the blocked sweeps share around their own work, on
// the master thread: the start behind a barrier, the sweep under way (for
// the watchdog and the interruption line), the slowest sweep, the progress
// line, and the end: the last sweep's row sum in grid order behind a
// barrier. Calls MPI.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "mpi/decompose/block_storage.h"
#include "mpi/decompose/rank_share.h"
#include "mpi/exchange/watchdog.h"
#include "mpi/sweep/rank_times.h"
#include "mpi/sweep/sweep_progress.h"

// Where a thread ran: the processor at the start and at the end of the
// timed sweeps (-1 where the system cannot tell), and the times other work
// pre-empted it in between (-1 where the system does not count them).
struct ThreadPlacement {
    int first;
    int last;
    std::int64_t involuntarySwitches;
};

// Each thread, as the timed sweeps start and as they end.
void threadStartsSweeps(ThreadPlacement& p);
void threadEndsSweeps(ThreadPlacement& p);

struct SweepsDone {
    double seconds;  // barrier to barrier
    float gosa;      // the last sweep's, the same on every rank
    std::vector<ThreadPlacement> placement;  // this rank's threads
    RankTimes times;
};

struct SweepFrame {
    Watchdog& watchdog;
    SweepProgress& progress;
    double start;       // of the timed sweeps
    double threadStart;  // the same, on the threads' clock
    double sweepStart;  // of the sweeps under way
};

// Before the threads start: no sweep under way yet, of that many.
SweepFrame frameOf(Watchdog& watchdog, SweepProgress& progress, std::int32_t sweeps);

// Every rank's master, between its threads' barriers: the clock starts.
void startSweeps(SweepFrame& frame);

// Sweep `sweep` (1-based) is under way.
void sweepBegins(SweepFrame& frame, std::int32_t sweep);

// The test hook of SweepPlan::stallAtSweep, before the halos of `next`:
// where that is the sweep asked for (or past it), says so once, then never
// sends again.
void stallIfAsked(const SweepFrame& frame, std::int32_t stallAtSweep, std::int32_t next);

// `count` sweeps have ended, `done` in all: the slowest and the progress.
void sweepsEnd(SweepFrame& frame, std::int32_t done, std::int32_t count);

// Every thread of the rank: a barrier, the time there its wait for the
// others.
void timedBarrier(ThreadTimes& own);

// After the threads: the row sum in grid order, and the clock stops; the
// rank's times of its threads' and the chain's.
SweepsDone finishSweeps(const SweepFrame& frame, const BlockStorage& storage, const RankShare& share,
                        std::vector<ThreadPlacement> placement, std::span<const ThreadTimes> threadTimes);
