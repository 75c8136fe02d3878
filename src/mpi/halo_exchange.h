// The planes of solution that neighbouring slabs swap after each copy pass:
// a slab's first and last interior planes go to the ranks below and above,
// and their planes next to it come back into its planes 1 and kmax. The
// update pass waits for each of those only when it is about to read it.
#pragma once

#include <mpi.h>

#include <cstdint>

#include "bench/grid_block.h"

struct HaloExchange {
    GridBlock block;
    MPI_Comm comm;
    int below;  // neighbour ranks, MPI_PROC_NULL at the grid's ends
    int above;
    int planeLength;  // floats of a plane's active part, from its start
    MPI_Request receives[2];  // into plane 1, into plane kmax
    MPI_Request sends[2];
};

HaloExchange haloExchangeFor(const GridBlock& block, MPI_Comm comm, int rank, int ranks);

// Right after the copy pass.
void startHaloExchange(HaloExchange& exchange);

// The update pass's hook: waits for plane 1 or kmax before it is read, and
// keeps the transfers moving at the planes in between.
void awaitHaloPlane(void* exchange, std::int32_t k);

// Before the copy pass overwrites the planes being sent.
void finishHaloSends(HaloExchange& exchange);
