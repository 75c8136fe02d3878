// The measured workload: the console program's one grid record and its
// weighted Jacobi sweeps.
#pragma once

#include <cstdint>

#include "kernel/grid_block.h"
#include "kernel/grid_record.h"
#include "kernel/relax_kernel.h"

// The one instance, zero-filled at program start.
extern Grid grid;

// The one grid as a block, with its present extents and factor.
GridBlock gridBlock();

// Brings every array but nextSolution to the initial state for the stored
// active extents.
void initialiseGrid();

// Runs loopCount sweeps; gosa ends holding the last sweep's sum of squared
// corrections. Does nothing when loopCount <= 0.
void relax(std::int32_t loopCount, float& gosa);

// Makes relax use kernel from now on. False, changing nothing, when the CPU
// cannot run it.
bool forceRelaxKernel(RelaxKernel kernel);
