// The measured workload: one fixed-size problem in single precision and the
// weighted Jacobi sweeps of its 19-point stencil.
#pragma once

#include <cstdint>

#include "grid_block.h"

inline constexpr std::int32_t mimax = 129;
inline constexpr std::int32_t mjmax = 65;
inline constexpr std::int32_t mkmax = 65;
inline constexpr std::int32_t rowStride = mimax;
inline constexpr std::int32_t planeStride = mimax * mjmax;
inline constexpr std::int32_t gridPoints = mimax * mjmax * mkmax;

// Linear position of the 1-based point (i, j, k); i varies fastest.
constexpr std::int32_t gridIndex(std::int32_t i, std::int32_t j, std::int32_t k) {
    return (i - 1) + rowStride * (j - 1) + planeStride * (k - 1);
}

// The ten coefficients of the stencil, all taken at the point itself.
struct Coefficients {
    float fwdI[gridPoints];
    float fwdJ[gridPoints];
    float fwdK[gridPoints];
    float diagScale[gridPoints];
    float crossIJ[gridPoints];
    float crossJK[gridPoints];
    float crossIK[gridPoints];
    float bwdI[gridPoints];
    float bwdJ[gridPoints];
    float bwdK[gridPoints];
};

// Five contiguous blocks in a fixed order: coefficients, solution,
// source and next solution, mask, then the extents and the factor.
struct Grid {
    alignas(64) Coefficients coef;
    alignas(64) float solution[gridPoints];
    alignas(64) float sourceTerm[gridPoints];
    float nextSolution[gridPoints];
    alignas(64) float updateMask[gridPoints];
    std::int32_t imax;
    std::int32_t jmax;
    std::int32_t kmax;
    float relaxationFactor;
};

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
