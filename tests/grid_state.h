// Helpers the tests share for setting up the one grid and comparing states.
#pragma once

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "relaxbench/bench/grid.h"
#include "kernel/relax_kernel.h"

// The benchmark's factor and the given extents, then initialiseGrid.
void configureStandard(std::int32_t imax, std::int32_t jmax, std::int32_t kmax);

// Every array random over the whole declared box, the active box's outside
// too, so that a stray read or write shows; masks mix 0, 1 and fractions.
void randomiseGrid(std::int32_t imax, std::int32_t jmax, std::int32_t kmax, std::uint32_t seed);

// The first position where the two arrays differ in any bit, or -1.
std::int32_t firstDifference(const float* a, const float* b);

// Readable parameter names for suites over the available kernels.
std::string kernelName(const testing::TestParamInfo<RelaxKernel>& info);
