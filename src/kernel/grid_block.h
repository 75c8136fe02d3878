// A box of grid in memory as the sweeps see it: the arrays, the active
// extents and the strides. The console program's static grid is one block;
// a slab of a decomposed grid is another.
#pragma once

#include <cstddef>
#include <cstdint>

struct CoefficientFields {
    float* fwdI;
    float* fwdJ;
    float* fwdK;
    float* diagScale;
    float* crossIJ;
    float* crossJK;
    float* crossIK;
    float* bwdI;
    float* bwdJ;
    float* bwdK;
};

// Every array is addressed by the same offset: point (i, j, k), 1-based, lies
// at (i - 1) + rowStride * (j - 1) + planeStride * (k - 1). The sweeps write
// only the interior of solution and nextSolution; planes 1 and kmax, rows 1
// and jmax and columns 1 and imax are read, never written: a fixed boundary,
// or planes that a neighbour owns.
struct Grid;

struct GridBlock {
    CoefficientFields coef;
    float* sourceTerm;
    float* updateMask;
    float* solution;
    float* nextSolution;
    std::int32_t imax;
    std::int32_t jmax;
    std::int32_t kmax;
    std::ptrdiff_t rowStride;    // at least imax
    std::ptrdiff_t planeStride;  // at least rowStride * jmax
    float relaxationFactor;
    // When set, the arrays are this record's members and the strides its
    // fixed ones, which the kernels address faster.
    Grid* record;
};

constexpr std::ptrdiff_t blockOffset(const GridBlock& b, std::int32_t i, std::int32_t j, std::int32_t k) {
    return (i - 1) + b.rowStride * (j - 1) + b.planeStride * (k - 1);
}

// The points the sweeps change: (imax - 2) x (jmax - 2) x (kmax - 2), or none.
constexpr std::int64_t interiorPoints(const GridBlock& b) {
    if (b.imax < 3 || b.jmax < 3 || b.kmax < 3) return 0;
    return std::int64_t(b.imax - 2) * (b.jmax - 2) * (b.kmax - 2);
}

// Interior rows in grid order: row (j, k) is number (k - 2) * (jmax - 2) + (j - 2).
struct RowRange {
    std::int64_t first;
    std::int64_t count;
};

struct RowPlace {
    std::int32_t j;
    std::int32_t k;
};

constexpr RowRange allInteriorRows(const GridBlock& b) {
    return {0, interiorPoints(b) == 0 ? 0 : std::int64_t(b.jmax - 2) * (b.kmax - 2)};
}

// The distances between arrays that the kernels address as fast as a
// record's: the block's fourteen arrays in the order of spacedArraysOf, as
// a record orders them, each that many floats after the one before. The
// farthest of those a pass streams lies within a 32-bit displacement of the
// middle one. Each is 1024 m + 257, as a record's 545025 is: the arrays
// then start 1028 bytes further on in a page, one after another, so that
// no two streams but every fourth share a cache set. Spacings of 2^n, or
// 2^n plus a few cache lines, made the sweep up to twice as slow; 1024 m +
// 80 or + 513 two to ten percent slower than this.
inline constexpr std::ptrdiff_t arraySpacings[] = {8449, 34049, 136449, 545025, 2180353, 8720641, 34881793};

inline constexpr int spacedArrays = 14;

// Where array slot lies, in floats from the first, as in a record of arrays
// of spacing floats: the ten coefficients one after another, then solution,
// sourceTerm, nextSolution and updateMask, the first, second and fourth of
// those four at a cache line's start.
constexpr std::ptrdiff_t spacedOffset(std::ptrdiff_t spacing, int slot) {
    const auto line = [](std::ptrdiff_t n) { return (n + 15) / 16 * 16; };
    if (slot < 10) return spacing * slot;
    const std::ptrdiff_t solution = line(spacing * 10);
    const std::ptrdiff_t source = line(solution + spacing);
    const std::ptrdiff_t next = source + spacing;
    const std::ptrdiff_t offsets[] = {solution, source, next, line(next + spacing)};
    return offsets[slot - 10];
}

// The ten coefficients as CoefficientFields lists them, solution,
// sourceTerm, nextSolution, updateMask.
void spacedArraysOf(const GridBlock& b, float* (&arrays)[spacedArrays]);

// The spacing of the block's arrays when they lie at the offsets of one of
// arraySpacings, else 0.
std::ptrdiff_t arraySpacing(const GridBlock& b);

// Out of line, compiled once for the baseline processor: an inline copy
// built into an instruction set's kernel could be the one the linker keeps
// for every caller.
RowPlace placeOfRow(const GridBlock& b, std::int64_t row);

// Calls visit(j, k) for every row of the range, in grid order.
template <class Visit>
void forEachRow(const GridBlock& b, RowRange rows, Visit visit) {
    const RowPlace first = placeOfRow(b, rows.first);
    const RowPlace last = placeOfRow(b, rows.first + rows.count - 1);
    for (std::int32_t k = first.k; k <= last.k; ++k)
        for (std::int32_t j = k == first.k ? first.j : 2, end = k == last.k ? last.j : b.jmax - 1; j <= end; ++j)
            visit(j, k);
}

// Fills the active box of every array but nextSolution with its initial
// value. The block's plane k stands for plane firstGlobalPlane + k - 1 of a
// grid of globalKmax planes, whose profile solution takes.
void initialiseBlock(const GridBlock& block, std::int32_t firstGlobalPlane, std::int32_t globalKmax);

// The same for the whole rows firstRow .. firstRow + rows - 1, boundary rows
// counted, row (j, k) being number (k - 1) * jmax + (j - 1): each row of
// every array over its whole stride, the points past imax and all of
// nextSolution zero. Each thread of a rank calls it for the rows it will
// update, so that their pages are first touched where they are used.
void initialiseBlockRows(const GridBlock& block, std::int64_t firstRow, std::int64_t rows,
                         std::int32_t firstGlobalPlane, std::int32_t globalKmax);
