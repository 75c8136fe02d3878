// The rows of solution that neighbouring slabs swap after each copy pass.
// A slab's stencils reach one plane and one row beyond its rows, into rows
// that the ranks beside it hold: from its first row (j, k) back to row
// j - 1 of plane k - 1, from its last row forward likewise. Each reach, its
// boundary rows left out, is one contiguous span of memory, so one message
// each way and side. The update pass waits for a span only when it is
// about to read it.
#pragma once

#include <mpi.h>

#include <cstdint>

#include "kernel/grid_block.h"

struct HaloExchange {
    GridBlock block;
    MPI_Comm comm;
    int below;  // neighbour ranks, MPI_PROC_NULL at the grid's ends
    int above;
    struct Span {
        float* start;
        int length;  // floats
    };
    Span fromBelow;
    Span fromAbove;
    Span toBelow;
    Span toAbove;
    MPI_Request receives[2];  // from below, from above
    MPI_Request sends[2];
};

// For the block holding rows (block numbering) of this rank's slab.
HaloExchange haloExchangeFor(const GridBlock& block, RowRange rows, MPI_Comm comm, int rank, int ranks);

// Right after the copy pass.
void startHaloExchange(HaloExchange& exchange);

// The update pass's hook: waits for the span from below before plane 1 is
// read and for the one from above before plane kmax - 1, and keeps the
// transfers moving at the planes in between.
void awaitHaloPlane(void* exchange, std::int32_t k);

// Before the copy pass overwrites the rows being sent.
void finishHaloSends(HaloExchange& exchange);
