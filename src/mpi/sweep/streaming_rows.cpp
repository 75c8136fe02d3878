/*
 * Sums thirteen arrays into nextSolution row by row, and works out how many bytes a sweep of a
 * grid moves. streamRows walks the rows, and streamRow shifts all the arrays by the same offset,
 * so that addRows sees plain pointers to a row's first interior point.
 */
#include "mpi/sweep/streaming_rows.h"

namespace {

// Element-wise single additions only keep the loads: they vectorise and
// cost far less than the traffic. The arrays never overlap, which the
// compiler takes from restrict parameters only.
void addRows(std::int32_t count, float* __restrict next, const float* __restrict s, const float* __restrict f0,
             const float* __restrict f1, const float* __restrict f2, const float* __restrict f3,
             const float* __restrict f4, const float* __restrict f5, const float* __restrict f6,
             const float* __restrict f7, const float* __restrict f8, const float* __restrict f9,
             const float* __restrict source, const float* __restrict mask) {
    for (std::int32_t x = 0; x < count; ++x)
        next[x] = s[x] + f0[x] + f1[x] + f2[x] + f3[x] + f4[x] + f5[x] + f6[x] + f7[x] + f8[x] + f9[x] + source[x] +
                  mask[x];
}

void streamRow(const GridBlock& b, std::ptrdiff_t n, std::int32_t count) {
    const CoefficientFields& c = b.coef;
    addRows(count, b.nextSolution + n, b.solution + n, c.fwdI + n, c.fwdJ + n, c.fwdK + n, c.diagScale + n,
            c.crossIJ + n, c.crossJK + n, c.crossIK + n, c.bwdI + n, c.bwdJ + n, c.bwdK + n, b.sourceTerm + n,
            b.updateMask + n);
}

}  // namespace

void streamRows(const GridBlock& b, RowRange rows) {
    if (interiorPoints(b) == 0 || rows.count <= 0) return;
    // A row starts at i = 2 and holds imax - 2 points, which leaves out the boundary point at
    // either end.
    forEachRow(b, rows, [&](std::int32_t j, std::int32_t k) { streamRow(b, blockOffset(b, 2, j, k), b.imax - 2); });
}

std::int64_t bytesPerSweep(std::int32_t imax, std::int32_t jmax, std::int32_t kmax) {
    // Without this, two negative factors could multiply to a positive size for a grid with no
    // interior.
    if (imax < 3 || jmax < 3 || kmax < 3) return 0;
    // The 64-bit factors come first, so the product is 64-bit throughout: 1026 points each way
    // give 64 * 1024^3 = 68,719,476,736 bytes.
    return std::int64_t(streamedFloatsPerPoint) * std::int64_t(sizeof(float)) * (imax - 2) * (jmax - 2) * (kmax - 2);
}
