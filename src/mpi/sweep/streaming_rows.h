// The streaming pass: one sweep's memory traffic without its arithmetic,
// on a block of grid, the bound that the sweeps are measured against. The
// one definition of it: relaxbench-mpi times it after its sweeps, and the
// benchmarks in bench/ time it beside the kernels.
#pragma once

#include <cstdint>

#include "kernel/grid_block.h"

// Reads the rows of the thirteen arrays a sweep's update pass reads and
// writes the same rows of nextSolution, as the update pass does; copyPass
// then copies them into solution as a sweep does.
void streamRows(const GridBlock& block, RowRange rows);

// The floats a sweep streams per interior point: the thirteen arrays read
// and nextSolution written by the update pass, nextSolution read and
// solution written by the copy pass. The stencil's other points come from
// the caches, so they are not counted again.
inline constexpr int streamedFloatsPerPoint = 16;

// The bytes that one sweep (and one streaming pass) of that grid moves:
// every interior point's streams once.
std::int64_t bytesPerSweep(std::int32_t imax, std::int32_t jmax, std::int32_t kmax);
