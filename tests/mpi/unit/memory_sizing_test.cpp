// --memory's grid, counting what the blocked sweeps keep beside the arrays.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "mpi/decompose/block_storage.h"
#include "mpi/setup/memory_sizing.h"
#include "mpi/setup/run_options.h"

namespace {

// --memory counts what the blocked sweeps keep beside the arrays (a ring
// for each sweep of a group in every thread, rows on cache lines): their
// grid fits the budget with it, where the plain sweeps' grid would not.
TEST(MemorySizing, CountsTheBlockedSweepsRings) {
    const char* argv[] = {"relaxbench-mpi", "--memory", "64M", "--time-block", "8", "--sweeps", "8"};
    RunOptions blocked;
    std::string reason;
    ASSERT_TRUE(parseRunOptions(7, argv, blocked, reason)) << reason;
    RunOptions plain = blocked;
    plain.timeBlock = 1;
    constexpr std::int64_t budget = std::int64_t(64) << 20;
    constexpr std::int32_t threads = 4;
    GridExtents blockedGrid{}, plainGrid{};
    ASSERT_TRUE(sizeGridToMemory(blocked, threads, {"host"}, {budget}, blockedGrid, reason)) << reason;
    ASSERT_TRUE(sizeGridToMemory(plain, threads, {"host"}, {budget}, plainGrid, reason)) << reason;
    EXPECT_LT(blockedGrid.jmax, plainGrid.jmax);
    const SweepWorkspace w = sweepWorkspace(8, 8, threads);
    const auto bytesOf = [&](const GridExtents& g) {
        return blockBytes(g.imax, g.jmax, g.kmax, threads, false, w.ringsPerThread, w.rowsOnLines);
    };
    EXPECT_LE(bytesOf(blockedGrid), budget);
    EXPECT_GT(bytesOf(plainGrid), budget);
}

}  // namespace
