// What the run resolved from what the user asked, the same on every rank:
// the grid (as asked, or sized to --memory), the threads of each rank, the
// decomposition and the kernel. The options stay as given.
#pragma once

#include <cstdint>

#include "kernel/relax_kernel.h"
#include "mpi/setup/decomposition_choice.h"
#include "mpi/setup/run_shape.h"

struct ResolvedRun {
    RunShape shape;
    std::int32_t threads;  // per rank
    DecompositionChoice decomposition;
    RelaxKernel kernel;
};
