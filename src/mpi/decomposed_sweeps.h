// The sweeps of one rank's block by its threads: each initialises, then
// updates and copies, its own share of the rank's rows, with the halo rows
// swapped between sweeps and the last sweep's ordered row sum carried
// through the threads and the ranks in grid order.
#pragma once

#include <mpi.h>

#include <cstdint>
#include <vector>

#include "block_storage.h"
#include "rank_share.h"
#include "sweep_progress.h"

struct SweepPlan {
    RelaxKernel kernel;
    std::int32_t sweeps;
    std::int32_t threads;     // the storage holds their working storage
    std::int32_t globalKmax;  // for the initial profile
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
};

SweepsDone runDecomposedSweeps(BlockStorage& storage, const RankShare& share, const SweepPlan& plan, MPI_Comm comm,
                               SweepProgress& progress);
