// A rank's block, its threads' working storage, and the bytes they take.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "mpi/decompose/block_storage.h"

namespace {

// A block that fits the console program's record takes one when asked; any
// other gets plain arrays, with the strides of its extents. Each thread
// gets working storage of its own, room for three planes and two rows.
TEST(BlockStorage, RecordWhereItFitsArraysElsewhereAndScratchPerThread) {
    BlockStorage fits;
    ASSERT_TRUE(allocateBlock(128, 64, 64, 0.8f, true, 3, fits));
    EXPECT_NE(fits.block.record, nullptr);
    EXPECT_EQ(fits.block.kmax, 64);
    ASSERT_EQ(fits.scratch.size(), 3u);
    EXPECT_EQ(fits.scratch[1].planes - fits.scratch[0].planes, 3 * planeStride + 2 * rowStride);
    BlockStorage asked;
    ASSERT_TRUE(allocateBlock(128, 64, 64, 0.8f, false, 1, asked));
    EXPECT_EQ(asked.block.record, nullptr);
    BlockStorage large;
    ASSERT_TRUE(allocateBlock(130, 5, 6, 0.8f, true, 2, large));
    EXPECT_EQ(large.block.record, nullptr);
    EXPECT_EQ(large.block.rowStride, 130);
    EXPECT_EQ(large.block.planeStride, 650);
    EXPECT_EQ(arraySpacing(large.block), arraySpacings[0]);  // the kernels' faster path
    const std::ptrdiff_t ring = ringLength(large.block);  // rows and planes off the cache sets' period
    EXPECT_GE(ring, 3 * 650);
    EXPECT_EQ(large.scratch[1].planes - large.scratch[0].planes, ring + 2 * 130);
    EXPECT_EQ(large.squares - large.scratch[1].planes, ring + 2 * 130);
    initialiseBlockRows(large.block, 0, 5 * 6, 1, 6);
    EXPECT_EQ(large.block.nextSolution[blockOffset(large.block, 130, 5, 6)], 0.0f);
    EXPECT_EQ(large.block.solution[blockOffset(large.block, 130, 5, 6)], 1.0f);
    large.squares[128 * 3 * 4 - 1] = 1.0;
    BlockStorage impossible;
    EXPECT_FALSE(allocateBlock(2000000000, 2000000000, 2000000000, 0.8f, true, 1, impossible));
    EXPECT_EQ(blockBytes(2000000000, 2000000000, 2000000000, 1, true), -1);
    EXPECT_EQ(blockBytes(130, 5, 6, 2, true), (13 * (130 * 5 * 6 + 4 + 16) + 130 * 5 * 6) * 4 + (2 * (ring + 2 * 130) + 128 * 3 * 4) * 8);
}

}  // namespace
