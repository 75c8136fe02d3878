// A rank's slab in memory: its block of grid with one plane more on each
// side, the kernel's working storage and room for the last sweep's
// squares, all allocated once before the sweeps.
#pragma once

#include <cstdint>
#include <memory>

#include "bench/grid.h"
#include "bench/relax_kernel.h"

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

// A zeroed slab of imax x jmax x (planes + 2) points; false when its
// storage cannot be had.
bool allocateSlab(std::int32_t imax, std::int32_t jmax, std::int32_t planes, float relaxationFactor,
                  SlabStorage& slab);
