// How the threads of a rank share its rows. The threads of a rank alone
// take boxes of its rows, as the ranks take boxes of the grid, where slabs
// would be only a few planes thick: those leave half of each thread's rows
// read by a neighbour, whose cache lines then move between cores twice a
// sweep. Otherwise the threads take consecutive runs of rows (slabs). A
// rank with neighbours keeps them: its first thread then waits for the
// halo planes below and its last for those above, where with boxes every
// thread would wait for the first plane's at once.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/grid_block.h"
#include "mpi/decompose/rank_share.h"

struct ThreadShare {
    // Its interior rows in grid order: one run, or a box plane by plane,
    // each plane's rows one pass that continues the last one's ring.
    std::vector<RowRange> passes;
    // The whole rows it initialises, and so first touches, numbered
    // (k - 1) * jmax + j - 1: its own and, up to the next thread's, the
    // boundary rows between; the first and the last thread also take the
    // block's ends.
    std::vector<RowRange> wholeRows;
    // The rows and planes its rows lie within; firstJ > lastJ for none.
    RowRectangle bounds;
};

// The share of one of threads threads of the block's interior rows rows:
// boxes where asked, the rows are a box (whole planes of the interior, or
// rows of one plane) and slabs of it would be thin, else runs.
ThreadShare threadShareOf(const GridBlock& b, RowRange rows, std::int32_t threads, std::int32_t thread, bool boxes);

// The threads with rows within one row and one plane of the thread's own:
// those whose rows its stencils read, and those that read its rows.
std::vector<std::int32_t> threadsAround(const GridBlock& b, RowRange rows, std::int32_t threads,
                                        std::int32_t thread, bool boxes);

// A thread's rows split by whether another thread's stencils read them:
// its copy pass may overwrite the unshared ones as soon as its own update
// pass is done, the shared ones only once those threads' passes are.
struct CopyOrder {
    std::vector<RowRange> unshared;
    std::vector<RowRange> shared;
};
CopyOrder copyOrderOf(const GridBlock& b, RowRange rows, std::int32_t threads, std::int32_t thread, bool boxes);
