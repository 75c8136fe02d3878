// The problem's arrays as one record with fixed extents: the console
// program keeps its grid in one, and the kernels address a record faster
// than arrays found through pointers.
#pragma once

#include <cstdint>

#include "kernel/problem.h"

// The declared extents: one more than the problem's active ones in every
// direction.
inline constexpr std::int32_t mimax = problemImax + 1;
inline constexpr std::int32_t mjmax = problemJmax + 1;
inline constexpr std::int32_t mkmax = problemKmax + 1;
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
