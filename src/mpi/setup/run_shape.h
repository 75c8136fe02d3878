// What the decomposition and a block's layout depend on: the grid the run
// resolved (as asked, or sized to --memory), with what the user asked of
// the sweeps and the decomposition. Apart from the options, so that
// resolving the grid never rewrites what was asked.
#pragma once

#include <cstdint>
#include <string>

#include "mpi/setup/run_options.h"

struct GridExtents {
    std::int32_t imax;
    std::int32_t jmax;
    std::int32_t kmax;
};

// "512x256x256".
std::string gridText(const GridExtents& grid);

struct RunShape {
    GridExtents grid;
    GridSource source;          // what chose the grid
    std::string sourceText;     // "--grid", "--preset dram", "--memory 75%", "default"
    std::int32_t sweeps;
    std::int32_t timeBlock;    // 1: the plain sweeps
    Decomposition asked;       // chosen: the one measured faster
};

// The grid as a message names it, by what the user gave: "--grid 8x4x4",
// "--memory 10T (grid 8824x4412x4412)", "the default grid 128x64x64".
std::string gridNamed(const RunShape& shape);

// The grid as the options give it.
GridExtents askedGrid(const RunOptions& options);

RunShape shapeOf(const RunOptions& options, const GridExtents& grid);
