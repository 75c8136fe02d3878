// The run's hosts as the report lists them, and whether the problem fits
// their caches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mpi/outcome/run_context.h"

namespace {

TEST(RunContext, HostsInTheOrderOfTheirFirstRankAndTheCacheCheckOnEach) {
    const std::vector<std::string> names{"a", "b", "a", "b"};
    const std::vector<HostContext> hosts = hostsOf(names, {"x", "y", "x", "y"}, {1000, 2000, 1000, 2000});
    ASSERT_EQ(hosts.size(), 2u);
    EXPECT_EQ(hosts[0].name, "a");
    EXPECT_EQ(hosts[0].ranks, 2);
    EXPECT_EQ(hosts[1].cpu, "y");
    EXPECT_TRUE(fitsInCache(hosts, names, {500, 1000, 500, 1000}));
    EXPECT_FALSE(fitsInCache(hosts, names, {500, 1000, 501, 1000}));
    EXPECT_FALSE(fitsInCache(hostsOf({"a"}, {"x"}, {-1}), {"a"}, {1}));
    EXPECT_EQ(gridBytesOf(128, 64, 64), 14 * 4 * 128 * 64 * 64);
}

}  // namespace
