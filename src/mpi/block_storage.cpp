/*
 * Sizes and allocates one slab of grid and points a GridBlock at it. The extents are multiplied
 * out with overflow checks; then the block's arrays come from a Grid record or from one padded
 * allocation, which settles the strides. Those strides size a single allocation of doubles for the
 * working storage and squares. The slab's unique_ptrs own the memory; the other pointers only
 * refer into it.
 */
#include "slab_storage.h"

#include <cstddef>
#include <new>
#include <limits>

namespace {

constexpr int arrayCount = 14;

// Refuses a product above a 64th of the 64-bit range as well as an overflow, leaving room for the
// padding, sums and conversion to bytes that follow. result is written even on failure.
bool product(std::int64_t a, std::int64_t b, std::int64_t& result) {
    return !__builtin_mul_overflow(a, b, &result) && result <= std::numeric_limits<std::int64_t>::max() / 64;
}

void useRecord(Grid& g, GridBlock& b) {
    Coefficients& c = g.coef;
    b.coef = {c.fwdI, c.fwdJ, c.fwdK, c.diagScale, c.crossIJ, c.crossJK, c.crossIK, c.bwdI, c.bwdJ, c.bwdK};
    b.sourceTerm = g.sourceTerm;
    b.updateMask = g.updateMask;
    b.solution = g.solution;
    b.nextSolution = g.nextSolution;
    b.rowStride = rowStride;
    b.planeStride = planeStride;
    b.record = &g;
}

// One array after another, each padded by a cache line, so that the streams
// do not all sit at the same distance from a page boundary.
void useArrays(float* storage, std::int64_t length, GridBlock& b) {
    float* a[arrayCount];
    for (int f = 0; f < arrayCount; ++f) a[f] = storage + f * length;
    b.coef = {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]};
    b.sourceTerm = a[10];
    b.updateMask = a[11];
    b.solution = a[12];
    b.nextSolution = a[13];
    b.record = nullptr;
}

}  // namespace

bool fitsRecord(std::int32_t imax, std::int32_t jmax, std::int32_t kmax) {
    return imax <= mimax && jmax <= mjmax && kmax <= mkmax;
}

bool allocateSlab(std::int32_t imax, std::int32_t jmax, std::int32_t kmax, float relaxationFactor, bool inRecord,
                  SlabStorage& slab) {
    GridBlock& b = slab.block;
    b.imax = imax;
    b.jmax = jmax;
    b.kmax = kmax;
    b.relaxationFactor = relaxationFactor;
    const bool record = inRecord && fitsRecord(imax, jmax, kmax);
    std::int64_t planeLength = 0;
    std::int64_t points = 0;
    std::int64_t interior = 0;
    std::int64_t arrayLength = 0;
    std::int64_t floats = 0;
    if (!product(imax, jmax, planeLength) || !product(planeLength, b.kmax, points) ||
        !product(std::int64_t(imax - 2) * (jmax - 2), kmax - 2, interior))
        return false;
    // Rounds up to a multiple of 16 floats and adds 16 more: 480 points give 496, 481 give 512.
    arrayLength = (points + 15) / 16 * 16 + 16;
    if (!product(arrayLength, arrayCount, floats)) return false;
    // Storage that cannot be had comes back as null rather than an exception.
    if (record) {
        slab.record.reset(new (std::nothrow) Grid());
        if (slab.record == nullptr) return false;
        useRecord(*slab.record, b);
    } else {
        b.rowStride = imax;
        b.planeStride = planeLength;
        slab.arrays.reset(new (std::nothrow) float[std::size_t(floats)]());
        if (slab.arrays == nullptr) return false;
        useArrays(slab.arrays.get(), arrayLength, b);
    }
    // Read back from the block, since a record has fixed strides whatever the extents. In plain
    // arrays, 10 x 8 x 6 points give a ring of 240, row squares of 20 and 192 interior points, so
    // squares starts at 260 of 452 doubles.
    const std::int64_t ring = 3 * b.planeStride;
    const std::int64_t rowSquares = 2 * b.rowStride;
    slab.doubles.reset(new (std::nothrow) double[std::size_t(ring + rowSquares + interior)]());
    if (slab.doubles == nullptr) return false;
    slab.scratch = {slab.doubles.get(), slab.doubles.get() + ring};
    slab.squares = slab.doubles.get() + ring + rowSquares;
    return true;
}
