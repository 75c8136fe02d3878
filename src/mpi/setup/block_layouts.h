// The layout of each rank's block under the run's decomposition, worked
// out here alone: its own extents, with the arrays' shape that the largest
// block decides for every rank, so that the rows they swap match.
#pragma once

#include <cstdint>

#include "mpi/decompose/block_storage.h"
#include "mpi/setup/decomposition_choice.h"
#include "mpi/setup/run_shape.h"

BlockLayout blockLayoutOf(const RunShape& shape, const DecompositionChoice& choice, std::int32_t rank,
                          std::int32_t threads);

// The bytes whose pages the rank's block uses: a block in the console
// program's record leaves the rest of the record untouched.
std::int64_t blockPageBytes(const RunShape& shape, const DecompositionChoice& choice, std::int32_t rank,
                            std::int32_t threads);

// What the largest block of the blocked sweeps takes beyond the plain
// sweeps' in the same kind of arrays: its deeper halo, the rings of planes
// and any padding of rows to cache lines; 0 for the plain sweeps.
std::int64_t timeBlockExtraBytes(const RunShape& shape, const DecompositionChoice& choice, std::int32_t threads);
