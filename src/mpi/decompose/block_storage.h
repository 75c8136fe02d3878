// A rank's block in memory: its rows with the rows around them that its
// stencils read, each thread's working storage for the kernel and room
// for the last sweep's squares, all allocated once before the sweeps and
// left untouched, so that each thread's first write places the pages it
// uses.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/grid_record.h"
#include "kernel/relax_kernel.h"

struct BlockStorage {
    GridBlock block;
    std::vector<SweepScratch> scratch;  // per thread, one or one a pass under way
    double* squares;                    // one per interior point of the block
    // A block that fits the console program's record takes one; any other
    // gets arrays at one of the kernels' spacings, which they address as
    // fast, or one after another beyond the largest.
    std::unique_ptr<Grid> record;
    std::unique_ptr<float[]> arrays;
    std::unique_ptr<double[]> doubles;
};

// What a run's sweeps keep beside the arrays: the blocked sweeps (T > 1)
// a ring for each sweep of a group in every thread, and, with several
// threads writing rows side by side, each row on cache lines of its own.
struct SweepWorkspace {
    std::int32_t ringsPerThread;
    bool rowsOnLines;
};
SweepWorkspace sweepWorkspace(std::int32_t timeBlock, std::int32_t sweeps, std::int32_t threads);

// Whether a block of these extents fits the console program's record.
bool fitsRecord(std::int32_t imax, std::int32_t jmax, std::int32_t kmax);

// The fewest bytes a block of imax x jmax x kmax points takes with the
// working storage of threads (its arrays one after another, where not in a
// record), or -1 when that count passes 2^63.
std::int64_t blockBytes(std::int32_t imax, std::int32_t jmax, std::int32_t kmax, std::int32_t threads,
                        bool inRecord, std::int32_t ringsPerThread = 1, bool rowsOnLines = false);

// A block of imax x jmax x kmax points, not yet initialised, in a record
// when asked (and it fits), else in arrays; false when its storage
// cannot be had. Ranks that swap rows must all choose alike, as the layouts
// differ.
// ringsPerThread: the working storage of that many passes under way at
// once in each thread, thread t's n-th being scratch[t * ringsPerThread + n].
// rowsOnLines: never in a record, each row of every array starting on a
// cache line of its own, for threads that write rows side by side.
bool allocateBlock(std::int32_t imax, std::int32_t jmax, std::int32_t kmax, float relaxationFactor, bool inRecord,
                   std::int32_t threads, BlockStorage& storage, std::int32_t ringsPerThread = 1,
                   bool rowsOnLines = false);

// A rank's block as the run lays it out: its extents, and the arrays'
// shape and working storage that every rank of the run takes alike.
struct BlockLayout {
    std::int32_t imax;
    std::int32_t jmax;
    std::int32_t kmax;
    std::int32_t threads;
    bool inRecord;
    SweepWorkspace workspace;
};

std::int64_t blockBytes(const BlockLayout& layout);
bool allocateBlock(const BlockLayout& layout, float relaxationFactor, BlockStorage& storage);
