// Helpers the tests share for setting up the one grid and comparing states.
#pragma once

#include <cstdint>
#include <ostream>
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

// A kernel as failure messages and test names show it: its name.
void PrintTo(RelaxKernel kernel, std::ostream* os);

// The printed text with each run of characters other than letters and
// digits made one underscore, none at either end.
std::string identifierOf(const std::string& printed);

// The test name for a parameter, from what PrintTo shows of it: avx2_33x17x29
// for (avx2, 33x17x29). The one name generator of the suites over kernels
// and grids, so that their names and their failure messages agree.
inline constexpr auto printedName = [](const auto& info) { return identifierOf(testing::PrintToString(info.param)); };
