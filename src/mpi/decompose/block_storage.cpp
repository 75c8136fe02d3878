#include "mpi/decompose/block_storage.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>

namespace {

constexpr int arrayCount = spacedArrays;

bool arraySpacingHolds(std::int64_t spacing) {
    return std::find(std::begin(arraySpacings), std::end(arraySpacings), spacing) != std::end(arraySpacings);
}

// The length rounded up to whole cache lines, and one more.
std::int64_t compactSpacing(std::int64_t length) { return (length + 15) / 16 * 16 + 16; }

// The smallest of the kernels' spacings that holds length floats, or the
// compact one when none does.
std::int64_t spacingFor(std::int64_t length) {
    for (const std::ptrdiff_t spacing : arraySpacings)
        if (length <= spacing) return spacing;
    return compactSpacing(length);
}

struct Sizes {
    std::int64_t arrayLength;  // floats from one array to the next
    bool spaced;               // at the offsets of the spacing arrayLength
    bool onLines;              // each array, and each row, on a cache line's start
    std::int64_t floats;       // all arrays, unless in a record
    std::int64_t ringLength;   // doubles per thread
    std::int64_t rowSquaresLength;
    std::int64_t squares;
    std::int64_t doubles;      // all threads' working storage and the squares
};

bool product(std::int64_t a, std::int64_t b, std::int64_t& result) { return !__builtin_mul_overflow(a, b, &result); }

bool sum(std::int64_t a, std::int64_t b, std::int64_t& result) { return !__builtin_add_overflow(a, b, &result); }

// The floats from one row to the next outside a record: a whole number of
// cache lines where rows must not share one.
std::int64_t rowLengthOf(std::int32_t imax, bool rowsOnLines) { return rowsOnLines ? (imax + 15) / 16 * 16 : imax; }

// False when a count passes 2^63.
bool sizesOf(std::int32_t imax, std::int32_t jmax, std::int32_t kmax, std::int64_t scratches, bool record, bool compact,
             bool rowsOnLines, Sizes& s) {
    std::int64_t planeLength = 0;
    std::int64_t points = 0;
    std::int64_t perThread = 0;
    std::int64_t scratch = 0;
    const std::int64_t rowStride = record ? ::rowStride : rowLengthOf(imax, rowsOnLines);
    const std::int64_t planeStride = record ? ::planeStride : 0;
    if (!product(rowStride, jmax, planeLength) || !product(planeLength, kmax, points) ||
        !product(std::int64_t(imax - 2) * (jmax - 2), kmax - 2, s.squares))
        return false;
    // Rows on cache lines take compact arrays, each on a line of its own,
    // and a line's room to align the first.
    s.arrayLength = compact || rowsOnLines ? compactSpacing(points) : spacingFor(points);
    s.spaced = arraySpacingHolds(s.arrayLength);
    s.onLines = rowsOnLines;
    if (s.spaced)
        s.floats = spacedOffset(s.arrayLength, arrayCount - 1) + points;
    else if (!product(s.arrayLength, arrayCount - 1, s.floats) || !sum(s.floats, points + (rowsOnLines ? 16 : 0), s.floats))
        return false;
    GridBlock shape{};
    shape.jmax = jmax;
    shape.rowStride = rowStride;
    if (!product(3, record ? planeStride : ringStridesOf(shape).plane, s.ringLength)) return false;
    s.rowSquaresLength = 2 * rowStride;
    return sum(s.ringLength, s.rowSquaresLength, perThread) && product(perThread, scratches, scratch) &&
           sum(scratch, s.squares, s.doubles) && s.floats <= INT64_MAX / 8 && s.doubles <= INT64_MAX / 16;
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

// One array after another in a record's order: at the offsets of a spacing
// that the kernels address as fast as a record where one holds them;
// otherwise each padded by a cache line, so that the streams do not all sit
// at the same distance from a page boundary.
void useArrays(float* storage, const Sizes& s, GridBlock& b) {
    if (s.onLines) storage += (16 - reinterpret_cast<std::uintptr_t>(storage) / sizeof(float) % 16) % 16;
    float* a[arrayCount];
    for (int f = 0; f < arrayCount; ++f)
        a[f] = storage + (s.spaced ? spacedOffset(s.arrayLength, f) : f * s.arrayLength);
    b.coef = {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]};
    b.solution = a[10];
    b.sourceTerm = a[11];
    b.nextSolution = a[12];
    b.updateMask = a[13];
    b.record = nullptr;
}

}  // namespace

SweepWorkspace sweepWorkspace(std::int32_t timeBlock, std::int32_t sweeps, std::int32_t threads) {
    return {std::min(timeBlock, sweeps), timeBlock > 1 && threads > 1};
}

bool fitsRecord(std::int32_t imax, std::int32_t jmax, std::int32_t kmax) {
    return imax <= mimax && jmax <= mjmax && kmax <= mkmax;
}

std::int64_t blockBytes(std::int32_t imax, std::int32_t jmax, std::int32_t kmax, std::int32_t threads,
                        bool inRecord, std::int32_t ringsPerThread, bool rowsOnLines) {
    const bool record = inRecord && !rowsOnLines && fitsRecord(imax, jmax, kmax);
    Sizes s{};
    if (!sizesOf(imax, jmax, kmax, std::int64_t(threads) * ringsPerThread, record, true, rowsOnLines, s)) return -1;
    const std::int64_t floats = record ? std::int64_t(sizeof(Grid) / sizeof(float)) : s.floats;
    return floats * std::int64_t(sizeof(float)) + s.doubles * std::int64_t(sizeof(double));
}

bool allocateBlock(std::int32_t imax, std::int32_t jmax, std::int32_t kmax, float relaxationFactor, bool inRecord,
                   std::int32_t threads, BlockStorage& storage, std::int32_t ringsPerThread, bool rowsOnLines) {
    const std::int64_t scratches = std::int64_t(threads) * ringsPerThread;
    GridBlock& b = storage.block;
    b.imax = imax;
    b.jmax = jmax;
    b.kmax = kmax;
    b.relaxationFactor = relaxationFactor;
    const bool record = inRecord && !rowsOnLines && fitsRecord(imax, jmax, kmax);
    Sizes s{};
    if (!sizesOf(imax, jmax, kmax, scratches, record, false, rowsOnLines, s) &&
        !sizesOf(imax, jmax, kmax, scratches, record, true, rowsOnLines, s))
        return false;
    // Storage that cannot be had comes back as null rather than an
    // exception; none of it is written here.
    if (record) {
        storage.record.reset(new (std::nothrow) Grid);
        if (storage.record == nullptr) return false;
        useRecord(*storage.record, b);
    } else {
        b.rowStride = rowLengthOf(imax, rowsOnLines);
        b.planeStride = b.rowStride * jmax;
        // The spaced arrays take more address space than they use; where
        // the system will not give that much, compact ones do.
        storage.arrays.reset(new (std::nothrow) float[std::size_t(s.floats)]);
        if (storage.arrays == nullptr && sizesOf(imax, jmax, kmax, scratches, false, true, rowsOnLines, s))
            storage.arrays.reset(new (std::nothrow) float[std::size_t(s.floats)]);
        if (storage.arrays == nullptr) return false;
        useArrays(storage.arrays.get(), s, b);
    }
    storage.doubles.reset(new (std::nothrow) double[std::size_t(s.doubles)]);
    if (storage.doubles == nullptr) return false;
    double* next = storage.doubles.get();
    storage.scratch.clear();
    for (std::int64_t t = 0; t < scratches; ++t) {
        storage.scratch.push_back({next, next + s.ringLength});
        next += s.ringLength + s.rowSquaresLength;
    }
    storage.squares = next;
    return true;
}

std::int64_t blockBytes(const BlockLayout& l) {
    return blockBytes(l.imax, l.jmax, l.kmax, l.threads, l.inRecord, l.workspace.ringsPerThread,
                      l.workspace.rowsOnLines);
}

bool allocateBlock(const BlockLayout& l, float relaxationFactor, BlockStorage& storage) {
    return allocateBlock(l.imax, l.jmax, l.kmax, relaxationFactor, l.inRecord, l.threads, storage,
                         l.workspace.ringsPerThread, l.workspace.rowsOnLines);
}
