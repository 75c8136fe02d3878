/*
 * Shares the interior rows, counted through j and then k, among the ranks, and finds the planes
 * each share touches.
 */
#include "slab_decomposition.h"

#include <algorithm>

namespace {

std::int64_t interiorRows(std::int32_t jmax, std::int32_t kmax) { return std::int64_t(jmax - 2) * (kmax - 2); }

}  // namespace

// Leaves each rank more rows than one plane holds, except where a single rank is the floor.
std::int64_t maximumRanks(std::int32_t jmax, std::int32_t kmax) {
    return std::max<std::int64_t>(1, interiorRows(jmax, kmax) / (jmax - 1));
}

// With jmax 6, kmax 7 and 3 ranks, 20 rows split into 7, 7 and 6, starting at 0, 7 and 14.
Slab slabOf(std::int32_t jmax, std::int32_t kmax, std::int32_t ranks, std::int32_t rank) {
    const std::int64_t rows = interiorRows(jmax, kmax);
    const std::int64_t base = rows / ranks;
    const std::int64_t extra = rows % ranks;
    return {rank * base + std::min<std::int64_t>(rank, extra), base + (rank < extra ? 1 : 0)};
}

// Rows 7 to 13 at jmax 6 touch k 3 to 5.
SlabPlanes planesOf(std::int32_t jmax, const Slab& slab) {
    const std::int64_t perPlane = jmax - 2;
    const auto firstK = std::int32_t(2 + slab.firstRow / perPlane);
    const auto lastK = std::int32_t(2 + (slab.firstRow + slab.rows - 1) / perPlane);
    return {firstK - 1, lastK - firstK + 3, {slab.firstRow - (firstK - 2) * perPlane, slab.rows}};
}

std::int32_t largestBlockPlanes(std::int32_t jmax, std::int32_t kmax, std::int32_t ranks) {
    std::int32_t largest = 0;
    for (std::int32_t r = 0; r < ranks; ++r) largest = std::max(largest, planesOf(jmax, slabOf(jmax, kmax, ranks, r)).kmax);
    return largest;
}
