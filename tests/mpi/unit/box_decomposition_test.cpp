// The ranks' grid of 2d: the split whose largest block is smallest, and
// with a deeper halo only splits whose neighbours fill it.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <utility>

#include "mpi/decompose/box_decomposition.h"

namespace {

TEST(RankGrid, SmallestLargestBlockWithinTheRowsAndPlanes) {
    const auto grid = [](std::int32_t j, std::int32_t k, std::int32_t ranks) {
        const RankGrid g = chooseRankGrid(j, k, ranks);
        return std::to_string(g.ranksJ) + "x" + std::to_string(g.ranksK);
    };
    EXPECT_EQ(grid(64, 64, 15), "3x5");
    EXPECT_EQ(grid(64, 64, 4), "2x2");
    EXPECT_EQ(grid(64, 64, 2), "1x2");  // a tie: the split along k
    EXPECT_EQ(grid(64, 64, 3844), "62x62");
    EXPECT_EQ(grid(40, 3, 4), "4x1");
    EXPECT_EQ(grid(3, 40, 4), "1x4");
    EXPECT_EQ(grid(64, 64, 3845), "0x0");
    EXPECT_EQ(grid(8, 5, 17), "0x0");  // 6 x 3 rows: no split of 17
    EXPECT_EQ(maximumBoxRanks(64, 64), 3844);
}

// The fewest rows and planes that any rank owns of the split.
OwnedExtents fewestOwned(std::int32_t jmax, std::int32_t kmax, RankGrid g) {
    OwnedExtents fewest{INT32_MAX, INT32_MAX};
    for (std::int32_t r = 0; r < g.ranksJ * g.ranksK; ++r) {
        const OwnedBox b = boxShare(jmax, kmax, g, r).box;
        fewest = {std::min(fewest.rows, b.lastJ - b.firstJ + 1), std::min(fewest.planes, b.lastK - b.firstK + 1)};
    }
    return fewest;
}

// With a halo d deep, a rank's neighbours along a direction the ranks
// split own at least d rows or planes there, so that they can fill it; no
// split ({0, 0}) only where none of the ranks does that.
TEST(RankGrid, WithADeeperHaloOnlySplitsWhoseNeighboursFillIt) {
    const auto fills = [](std::int32_t jmax, std::int32_t kmax, RankGrid g, std::int32_t depth) {
        const OwnedExtents fewest = fewestOwned(jmax, kmax, g);
        return (g.ranksJ == 1 || fewest.rows >= depth) && (g.ranksK == 1 || fewest.planes >= depth);
    };
    int split = 0, none = 0;
    const std::pair<std::int32_t, std::int32_t> extents[] = {{64, 64}, {17, 29}, {5, 40}, {40, 40},
                                                             {3, 40},  {40, 3},  {5, 9},  {9, 9}};
    for (const auto& [j, k] : extents)
        for (std::int32_t ranks = 1; ranks <= 24; ++ranks)
            for (std::int32_t depth = 1; depth <= 8; ++depth) {
                SCOPED_TRACE(std::to_string(j) + "x" + std::to_string(k) + ", " + std::to_string(ranks) +
                             " ranks, depth " + std::to_string(depth));
                const RankGrid g = chooseRankGrid(j, k, ranks, depth);
                if (g.ranksJ == 0) {
                    EXPECT_EQ(g.ranksK, 0);
                    for (std::int32_t pj = 1; pj <= ranks; ++pj)
                        if (ranks % pj == 0 && pj <= j - 2 && ranks / pj <= k - 2)
                            EXPECT_FALSE(fills(j, k, {pj, ranks / pj}, depth)) << pj << " x " << ranks / pj;
                    ++none;
                    continue;
                }
                EXPECT_EQ(g.ranksJ * g.ranksK, ranks);
                EXPECT_LE(g.ranksJ, j - 2);
                EXPECT_LE(g.ranksK, k - 2);
                EXPECT_TRUE(fills(j, k, g, depth)) << g.ranksJ << " x " << g.ranksK;
                const OwnedExtents fewest = fewestOwned(j, k, g);
                const OwnedExtents smallest = smallestOwned(j, k, g);
                EXPECT_EQ(smallest.rows, fewest.rows);
                EXPECT_EQ(smallest.planes, fewest.planes);
                ++split;
            }
    // The table reaches both.
    EXPECT_GT(split, 0);
    EXPECT_GT(none, 0);
}

}  // namespace
