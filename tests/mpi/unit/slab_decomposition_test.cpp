// The slabs of 1d: the interior rows in grid order, shared evenly, and
// the planes a slab's block holds around them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "mpi/decompose/slab_decomposition.h"

namespace {

// Every interior row once, in order, the shares within one row of each
// other, and no rank below the jmax - 1 rows its neighbours reach into.
TEST(Slabs, CoverTheInteriorRowsInOrderEvenlyAndNoneTooSmall) {
    struct Extents {
        std::int32_t jmax, kmax;
    };
    for (const Extents e : {Extents{3, 3}, Extents{5, 9}, Extents{64, 64}, Extents{17, 29}, Extents{5, 40}})
        for (std::int32_t ranks = 1; ranks <= maximumRanks(e.jmax, e.kmax); ++ranks) {
            std::int64_t next = 0;
            std::int64_t fewest = INT64_MAX, most = 0;
            for (std::int32_t r = 0; r < ranks; ++r) {
                const Slab s = slabOf(e.jmax, e.kmax, ranks, r);
                ASSERT_EQ(s.firstRow, next) << e.jmax << "x" << e.kmax << " " << ranks << " " << r;
                next += s.rows;
                fewest = std::min(fewest, s.rows);
                most = std::max(most, s.rows);
            }
            EXPECT_EQ(next, std::int64_t(e.jmax - 2) * (e.kmax - 2));
            EXPECT_LE(most - fewest, 1);
            if (ranks > 1) EXPECT_GE(fewest, e.jmax - 1) << e.jmax << "x" << e.kmax << " " << ranks;
        }
    EXPECT_EQ(maximumRanks(64, 64), 61);
    EXPECT_EQ(maximumRanks(5, 9), 5);
    EXPECT_EQ(maximumRanks(3, 3), 1);
}

// A block holds the planes from one before the slab's first row to one
// after its last; the slab's rows, renumbered, start in its plane 2.
TEST(Slabs, BlockPlanesAroundTheRows) {
    const SlabPlanes p = planesOf(64, Slab{62 * 5 + 10, 100});  // rows 12 of plane 7 to 47 of plane 8
    EXPECT_EQ(p.firstPlane, 6);
    EXPECT_EQ(p.kmax, 4);
    EXPECT_EQ(p.rows.first, 10);
    EXPECT_EQ(p.rows.count, 100);
    EXPECT_EQ(largestBlockPlanes(64, 64, 1), 64);
    EXPECT_EQ(largestBlockPlanes(64, 64, 15), 8);  // 257 rows can touch six planes
}

}  // namespace
