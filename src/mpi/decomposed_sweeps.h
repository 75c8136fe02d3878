// The sweeps of one rank's slab, with the halo planes swapped between
// sweeps and the last sweep's ordered row sum carried from rank to rank.
#pragma once

#include <mpi.h>

#include <cstdint>

#include "slab_storage.h"
#include "sweep_progress.h"

struct SweepsDone {
    double seconds;  // barrier to barrier
    float gosa;      // the last sweep's, the same on every rank
};

// rows: the rank's own rows, in the block's numbering.
SweepsDone runDecomposedSweeps(SlabStorage& slab, RowRange rows, RelaxKernel kernel, std::int32_t sweeps,
                               MPI_Comm comm, SweepProgress& progress);
