// How a rectangle of halo rows travels: as runs of floats in the block's
// solution, each message holding at most as many floats as an MPI count
// does, several runs packed into one where they fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/grid_block.h"
#include "mpi/decompose/rank_share.h"

// count runs of length floats, stride floats apart from one start to the next.
struct FloatRuns {
    float* start;
    std::int64_t length;
    std::int64_t count;
    std::ptrdiff_t stride;
};

// The rectangle's rows of solution: per plane, its rows from the first
// point of the first to the last point of the last, row padding included.
FloatRuns runsOf(const GridBlock& block, RowRectangle rectangle);

// The runs cut into messages of at most limit floats, in order: whole runs
// grouped where one fits the limit, else each run cut into pieces.
std::vector<FloatRuns> messagesOf(FloatRuns runs, std::int64_t limit);

// The first and last plane of the block that the runs touch.
struct PlaneSpan {
    std::int32_t first;
    std::int32_t last;
};
PlaneSpan planeSpanOf(const GridBlock& block, FloatRuns runs);

// Runs to and from one contiguous buffer, in order.
void packRuns(FloatRuns runs, float* to);
void unpackRuns(const float* from, FloatRuns runs);
