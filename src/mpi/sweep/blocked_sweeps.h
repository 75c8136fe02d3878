// The temporally blocked sweeps of one rank's box: groups of T sweeps run
// plane by plane as a wavefront, so that the rows of a plane are fetched
// once a group and read by T sweeps from the cache, with the halo (T rows
// deep) swapped between groups. The same operations in the same order as
// the plain sweeps, so the same bits.
//
// Sweep n reads solution and writes nextSolution when n is odd, the other
// way round when even, so that every sweep of a group still reads the one
// before it whole. The box's rows along j are cut into tiles, which the
// threads take in turn: a tile runs the group's sweeps over all planes,
// sweep s skewed s - 1 rows down, so that it reads only rows that it or
// the tile below has written, and waits for the tile below only.
#pragma once

#include <cstdint>

#include "mpi/decompose/block_storage.h"
#include "mpi/sweep/decomposed_sweeps.h"
#include "mpi/decompose/rank_share.h"

// As runDecomposedSweeps, for plan.timeBlock >= 2 and a box share (see
// DecompositionChoice::boxShares) with a halo that deep; the storage holds
// timeBlock rings per thread, the plan the tiling of the box.
SweepsDone runBlockedSweeps(BlockStorage& storage, const RankShare& share, const SweepPlan& plan,
                            Watchdog& watchdog, SweepProgress& progress);
