// The sweeps of one rank's block by its threads: each initialises, then
// updates and copies, its own share of the rank's rows, with the halo rows
// swapped between sweeps and the last sweep's ordered row sum carried
// through the threads and the ranks in grid order.
#pragma once

#include <cstdint>

#include "mpi/decompose/block_storage.h"
#include "mpi/decompose/rank_share.h"
#include "mpi/exchange/watchdog.h"
#include "mpi/sweep/sweep_frame.h"
#include "mpi/sweep/sweep_progress.h"
#include "mpi/sweep/wavefront_tiles.h"

struct SweepPlan {
    RelaxKernel kernel;
    std::int32_t sweeps;
    std::int32_t threads;     // the storage holds their working storage
    std::int32_t globalKmax;  // for the initial profile
    // For tests of a rank that stops sending: before the halos of this
    // sweep it spins for ever; 0 for none.
    std::int32_t stallAtSweep;
    std::int32_t timeBlock;  // sweeps a group of the blocked sweeps runs; 1 for the plain ones
    Tiling tiling;           // of the blocked sweeps
};

// One repetition: initialises the block (untimed), then times the sweeps
// barrier to barrier. The watchdog learns the sweep under way and the
// slowest so far.
SweepsDone runDecomposedSweeps(BlockStorage& storage, const RankShare& share, const SweepPlan& plan,
                               Watchdog& watchdog, SweepProgress& progress);
