#include <algorithm>

#include "relaxbench/bench/grid.h"

namespace {

RelaxKernel& activeKernel() {
    static RelaxKernel active = availableRelaxKernels().back();
    return active;
}

// The plane ring, static like the grid.
alignas(64) double gridPlanes[3][planeStride];

}  // namespace

bool forceRelaxKernel(RelaxKernel kernel) {
    const auto kernels = availableRelaxKernels();
    if (std::find(kernels.begin(), kernels.end(), kernel) == kernels.end()) return false;
    activeKernel() = kernel;
    return true;
}

void relax(std::int32_t loopCount, float& gosa) {
    if (loopCount <= 0) return;
    const GridBlock block = gridBlock();
    // On the stack, as before the block interface: measured side by side,
    // the same rows in static storage made the program's sweeps 10% slower.
    alignas(64) double rowSquares[2][rowStride];
    const UpdatePass pass{block, {gridPlanes[0], rowSquares[0]}, nullptr, nullptr, nullptr, allInteriorRows(block)};
    const RelaxKernel kernel = activeKernel();
    for (std::int32_t sweep = 0; sweep < loopCount; ++sweep) {
        gosa = 0.0f;
        updatePass(kernel, pass, gosa);
        copyPass(block, pass.rows);
    }
}
