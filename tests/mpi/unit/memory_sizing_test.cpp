// --memory's grid, counting what the blocked sweeps keep beside the arrays.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "block_storage.h"
#include "memory_sizing.h"
#include "run_options.h"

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
    ASSERT_TRUE(sizeGridToMemory(blocked, threads, {"host"}, {budget}, reason)) << reason;
    ASSERT_TRUE(sizeGridToMemory(plain, threads, {"host"}, {budget}, reason)) << reason;
    EXPECT_LT(blocked.jmax, plain.jmax);
    const SweepWorkspace w = sweepWorkspace(8, 8, threads);
    const auto bytesOf = [&](const RunOptions& o) {
        return blockBytes(o.imax, o.jmax, o.kmax, threads, false, w.ringsPerThread, w.rowsOnLines);
    };
    EXPECT_LE(bytesOf(blocked), budget);
    EXPECT_GT(bytesOf(plain), budget);
}

}  // namespace
