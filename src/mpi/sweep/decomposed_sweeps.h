// The sweeps of one rank's block by its threads: each initialises, then
// updates and copies, its own share of the rank's rows, with the halo rows
// swapped between sweeps and the last sweep's ordered row sum carried
// through the threads and the ranks in grid order.
#pragma once

#include <mpi.h>

#include <cstdint>
#include <vector>

#include "mpi/sweep/block_storage.h"
#include "mpi/decompose/rank_share.h"
#include "mpi/sweep/rank_times.h"
#include "mpi/sweep/sweep_progress.h"
#include "mpi/exchange/watchdog.h"

struct SweepPlan {
    RelaxKernel kernel;
    std::int32_t sweeps;
    std::int32_t threads;     // the storage holds their working storage
    std::int32_t globalKmax;  // for the initial profile
    // For tests of a rank that stops sending: before the halos of this
    // sweep it spins for ever; 0 for none.
    std::int32_t stallAtSweep;
    std::int32_t timeBlock = 1;  // sweeps a group of the blocked sweeps runs
    std::int32_t blockRows = 0;  // of their tiles; 0: chosen
};

// Where a thread ran: the processor at the start and at the end of the
// timed sweeps (-1 where the system cannot tell).
struct ThreadPlacement {
    int first;
    int last;
};

struct SweepsDone {
    double seconds;  // barrier to barrier
    float gosa;      // the last sweep's, the same on every rank
    std::vector<ThreadPlacement> placement;  // this rank's threads
    RankTimes times;
};

// One repetition: initialises the block (untimed), then times the sweeps
// barrier to barrier. The watchdog learns the sweep under way and the
// slowest so far.
SweepsDone runDecomposedSweeps(BlockStorage& storage, const RankShare& share, const SweepPlan& plan,
                               Watchdog& watchdog, SweepProgress& progress);

// The test hook of stallAtSweep: says so once, then never sends again.
[[noreturn]] void stallForEver(int rank, std::int32_t sweep);
