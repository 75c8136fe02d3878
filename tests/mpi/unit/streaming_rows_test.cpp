// The streaming pass: the bytes a sweep moves, and that the pass reads
// every array the update pass reads and writes only the rows it is given.
#include <gtest/gtest.h>

#include <algorithm>

#include "kernel/problem.h"
#include "mpi/decompose/block_storage.h"
#include "mpi/sweep/streaming_rows.h"

namespace {

// Sixteen floats an interior point: (I - 2)(J - 2)(K - 2) x 64 bytes.
TEST(StreamingPass, BytesPerSweepAreSixteenFloatsAnInteriorPoint) {
    struct Case {
        std::int32_t imax, jmax, kmax;
        std::int64_t bytes;
    };
    for (const Case c : {Case{128, 64, 64, 126LL * 62 * 62 * 64}, Case{33, 17, 29, 31LL * 15 * 27 * 64},
                         Case{3, 3, 3, 64}, Case{2, 9, 9, 0}, Case{640, 320, 320, 638LL * 318 * 318 * 64}})
        EXPECT_EQ(bytesPerSweep(c.imax, c.jmax, c.kmax), c.bytes) << c.imax << "x" << c.jmax << "x" << c.kmax;
}

// Rows 3 to 6 of a 7x6x5 block (grid order, 4 rows a plane): each of
// their interior points gets the sum of the thirteen arrays, in the
// order the pass adds them, and nothing else of nextSolution is written.
TEST(StreamingPass, WritesTheSumOfTheThirteenArraysOnItsRowsAlone) {
    BlockStorage storage;
    ASSERT_TRUE(allocateBlock(7, 6, 5, relaxationFactorValue, false, 1, storage));
    const GridBlock& b = storage.block;
    initialiseBlock(b, 1, b.kmax);
    std::fill_n(b.nextSolution, b.planeStride * b.kmax, -1.0f);
    const RowRange rows{3, 4};
    streamRows(b, rows);
    const CoefficientFields& c = b.coef;
    for (std::int32_t k = 1; k <= b.kmax; ++k)
        for (std::int32_t j = 1; j <= b.jmax; ++j)
            for (std::int32_t i = 1; i <= b.imax; ++i) {
                const std::ptrdiff_t n = blockOffset(b, i, j, k);
                const std::int64_t row = std::int64_t(k - 2) * (b.jmax - 2) + (j - 2);
                const bool streamed = i > 1 && i < b.imax && j > 1 && j < b.jmax && k > 1 && k < b.kmax &&
                                      row >= rows.first && row < rows.first + rows.count;
                const float sum = b.solution[n] + c.fwdI[n] + c.fwdJ[n] + c.fwdK[n] + c.diagScale[n] + c.crossIJ[n] +
                                  c.crossJK[n] + c.crossIK[n] + c.bwdI[n] + c.bwdJ[n] + c.bwdK[n] + b.sourceTerm[n] +
                                  b.updateMask[n];
                EXPECT_EQ(b.nextSolution[n], streamed ? sum : -1.0f) << i << ", " << j << ", " << k;
            }
}

}  // namespace
