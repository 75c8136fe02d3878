// The 1d decomposition: the grid's interior rows, in grid order, shared
// out as contiguous runs, one per rank, as evenly as whole rows allow; a
// run may start and end inside a plane. Finer than whole planes, this keeps
// the ranks' work within one row of each other. A rank reads the rows
// within one plane of its own, which only the ranks beside it may hold, so
// each rank takes at least jmax - 1 rows.
#pragma once

#include <cstdint>

#include "kernel/grid_block.h"
#include "mpi/decompose/rank_share.h"

struct Slab {
    std::int64_t firstRow;  // in the whole grid's interior row order
    std::int64_t rows;
};

// Where a slab sits in a rank's block: the block holds the planes from one
// before the slab's first row to one after its last.
struct SlabPlanes {
    std::int32_t firstPlane;  // the global k of the block's plane 1
    std::int32_t kmax;        // the block's planes
    RowRange rows;            // the slab's rows in the block's own numbering
};

std::int64_t maximumRanks(std::int32_t jmax, std::int32_t kmax);

// For 1 <= ranks <= maximumRanks(jmax, kmax); the lower ranks take one row
// more when the rows do not divide evenly.
Slab slabOf(std::int32_t jmax, std::int32_t kmax, std::int32_t ranks, std::int32_t rank);

SlabPlanes planesOf(std::int32_t jmax, const Slab& slab);

// The most planes any rank's block holds.
std::int32_t largestBlockPlanes(std::int32_t jmax, std::int32_t kmax, std::int32_t ranks);

// The rank's slab with its halo: one or two rectangles of rows from and to
// the rank below and the rank above, and one segment of each chain.
RankShare slabShare(std::int32_t jmax, std::int32_t kmax, std::int32_t ranks, std::int32_t rank);
