// A rank's slab in memory: its block of grid with one plane more on each
// side, the kernel's working storage and room for the last sweep's
// squares, all allocated once before the sweeps.
#pragma once

#include <cstdint>
#include <memory>

#include "kernel/grid_record.h"
#include "kernel/relax_kernel.h"

struct SlabStorage {
    GridBlock block;
    SweepScratch scratch;
    double* squares;  // one per interior point of the block
    // A slab that fits the console program's record takes one, which the
    // kernels address faster; any other gets plain arrays.
    std::unique_ptr<Grid> record;
    std::unique_ptr<float[]> arrays;
    std::unique_ptr<double[]> doubles;
};

// Whether a block of these extents fits the console program's record.
bool fitsRecord(std::int32_t imax, std::int32_t jmax, std::int32_t kmax);

// A zeroed block of imax x jmax x kmax points, in a record when asked (and
// it fits), else in plain arrays; false when its storage cannot be had.
// Ranks that swap planes must all choose alike, as the layouts differ.
bool allocateSlab(std::int32_t imax, std::int32_t jmax, std::int32_t kmax, float relaxationFactor, bool inRecord,
                  SlabStorage& slab);
