/*
 * Gives a block's arrays their starting values and works out where its arrays and rows lie.
 * Filling the whole block touches just the active box, while filling by rows also covers the
 * padding and nextSolution. Both take their constants from one table and the profile from one
 * function, so they agree on the active points of the arrays they share. The row lookup inverts
 * the numbering of interior rows, and the spacing test compares real addresses with the offsets
 * that spacedOffset defines.
 */
#include <algorithm>
#include <iterator>

#include "kernel/grid_block.h"

namespace {

constexpr float oneSixth = 1.0f / 6.0f;  // 0x3E2AAAAB

struct Initial {
    float* field;
    float value;
};

// Every array but solution, whose value follows k, and nextSolution,
// which the sweeps write before they read it.
struct ConstantFields {
    Initial fields[12];
};

ConstantFields constantFields(const GridBlock& b) {
    const CoefficientFields& c = b.coef;
    return {{
        {b.updateMask, 1.0f}, {b.sourceTerm, 0.0f}, {c.bwdK, 1.0f},      {c.bwdJ, 1.0f},
        {c.bwdI, 1.0f},       {c.crossIK, 0.0f},    {c.crossJK, 0.0f},   {c.crossIJ, 0.0f},
        {c.diagScale, oneSixth}, {c.fwdK, 1.0f},    {c.fwdJ, 1.0f},      {c.fwdI, 1.0f},
    }};
}

// (k-1)^2 / (kmax-1)^2 of the global k, divided in double.
float profileValue(std::int32_t globalK, std::int32_t globalKmax) {
    // The products are taken in 64 bits, as a difference of 46341 squared already exceeds 32.
    // globalKmax must be above 1 to keep the divisor from zero.
    const std::int64_t last = std::int64_t(globalKmax - 1) * (globalKmax - 1);
    const std::int64_t square = std::int64_t(globalK - 1) * (globalK - 1);
    return static_cast<float>(static_cast<double>(square) / static_cast<double>(last));
}

void fillActiveBox(const GridBlock& b, float* field, float value) {
    for (std::int32_t k = 1; k <= b.kmax; ++k)
        for (std::int32_t j = 1; j <= b.jmax; ++j)
            std::fill_n(field + blockOffset(b, 1, j, k), std::max(b.imax, 0), value);
}

void fillProfile(const GridBlock& b, std::int32_t firstGlobalPlane, std::int32_t globalKmax) {
    for (std::int32_t k = 1; k <= b.kmax; ++k) {
        const float value = profileValue(firstGlobalPlane + k - 1, globalKmax);
        for (std::int32_t j = 1; j <= b.jmax; ++j)
            std::fill_n(b.solution + blockOffset(b, 1, j, k), std::max(b.imax, 0), value);
    }
}

// The row's active points take the value, the rest of its stride zero.
void fillRow(float* row, std::int32_t imax, std::ptrdiff_t rowStride, float value) {
    // Needs imax between 0 and rowStride: the second fill starts where the first one ends.
    std::fill_n(row, imax, value);
    std::fill(row + imax, row + rowStride, 0.0f);
}

}  // namespace

void spacedArraysOf(const GridBlock& b, float* (&arrays)[spacedArrays]) {
    const CoefficientFields& c = b.coef;
    // The order is a contract with spacedOffset, which gives slot f its place; change both
    // together.
    float* const all[spacedArrays] = {c.fwdI, c.fwdJ, c.fwdK,     c.diagScale,  c.crossIJ,      c.crossJK,    c.crossIK,
                                      c.bwdI, c.bwdJ, c.bwdK,     b.solution,   b.sourceTerm,   b.nextSolution, b.updateMask};
    std::copy(std::begin(all), std::end(all), arrays);
}

std::ptrdiff_t arraySpacing(const GridBlock& b) {
    float* arrays[spacedArrays];
    spacedArraysOf(b, arrays);
    const auto address = [](const float* p) { return reinterpret_cast<std::uintptr_t>(p); };
    for (const std::ptrdiff_t spacing : arraySpacings) {
        bool at = true;
        // Addresses are compared as unsigned integers, since subtracting pointers into separate
        // arrays is undefined. For spacing 8449, slot 1 must lie 33796 bytes after slot 0; one
        // mismatch rules the spacing out.
        for (int f = 1; f < spacedArrays && at; ++f)
            at = address(arrays[f]) - address(arrays[0]) == std::uintptr_t(spacedOffset(spacing, f)) * sizeof(float);
        if (at) return spacing;
    }
    return 0;
}

RowPlace placeOfRow(const GridBlock& b, std::int64_t row) {
    // Needs jmax other than 2, or the division is by zero. With jmax 64 a plane has 62 interior
    // rows, so row 63 gives j = 3, k = 3.
    return {std::int32_t(2 + row % (b.jmax - 2)), std::int32_t(2 + row / (b.jmax - 2))};
}

void initialiseBlock(const GridBlock& b, std::int32_t firstGlobalPlane, std::int32_t globalKmax) {
    for (const Initial& f : constantFields(b).fields) fillActiveBox(b, f.field, f.value);
    fillProfile(b, firstGlobalPlane, globalKmax);
}

void initialiseBlockRows(const GridBlock& b, std::int64_t firstRow, std::int64_t rows, std::int32_t firstGlobalPlane,
                         std::int32_t globalKmax) {
    const ConstantFields constants = constantFields(b);
    for (std::int64_t n = firstRow; n < firstRow + rows; ++n) {
        // Boundary rows count here, so the divisor is jmax itself: with jmax 64, row 64 is j = 1,
        // k = 2.
        const auto j = std::int32_t(1 + n % b.jmax);
        const auto k = std::int32_t(1 + n / b.jmax);
        const std::ptrdiff_t at = blockOffset(b, 1, j, k);
        for (const Initial& f : constants.fields) fillRow(f.field + at, b.imax, b.rowStride, f.value);
        fillRow(b.solution + at, b.imax, b.rowStride, profileValue(firstGlobalPlane + k - 1, globalKmax));
        fillRow(b.nextSolution + at, b.imax, b.rowStride, 0.0f);
    }
}
