// The host's topology as the report gives it: its text between ranks, its
// lines in the header, and this host's as this build reads it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mpi/outcome/host_topology.h"
#include "mpi/outcome/run_context.h"

namespace {

// Two L2 entries of different sizes stand for a host with two kinds of core; they must stay apart
// in the summary. The loads are exact in binary, so they can be compared with == after the trip
// through text.
HostTopology sample() {
    return {2, 48, 96, 4, 412316860416, {{1, 49152, 48}, {2, 2097152, 32}, {2, 4194304, 8}, {3, 105906176, 2}},
            "Some CPU @ 2.10GHz", "Linux", "6.1.0-18-amd64", {12.25, 3.5, 0.125}};
}

// A field that the encoding dropped would leave both texts equal, so some fields are also compared
// directly.
void expectSame(const HostTopology& a, const HostTopology& b) {
    EXPECT_EQ(encodedTopology(a), encodedTopology(b));
    EXPECT_EQ(a.cores, b.cores);
    EXPECT_EQ(a.caches.size(), b.caches.size());
    EXPECT_EQ(a.cpuModel, b.cpuModel);
    EXPECT_EQ(a.kernel, b.kernel);
    EXPECT_EQ(a.loadAverage, b.loadAverage);
}

TEST(HostTopology, CrossesBetweenRanksAsText) {
    // Empty strings and empty lists have to survive the trip too, without shifting the fields
    // after them.
    HostTopology unknowns = sample();
    unknowns.cpuModel = unknowns.os = unknowns.kernel = "";
    unknowns.loadAverage.clear();
    unknowns.caches.clear();
    HostTopology newline = sample();
    newline.cpuModel = "two\nlines";
    for (const HostTopology& t : {sample(), unknowns}) {
        const std::optional<HostTopology> back = decodedTopology(encodedTopology(t));
        ASSERT_TRUE(back);
        expectSame(*back, t);
    }
    // A newline inside a field comes back as a space, so this sample does not return unchanged and
    // is kept out of the loop above.
    EXPECT_EQ(decodedTopology(encodedTopology(newline))->cpuModel, "two lines");
    for (const std::string& malformed : {std::string(), std::string("2 48\n"), std::string("x y z\n\n\n")})
        EXPECT_FALSE(decodedTopology(malformed)) << malformed;
    // No topology is sent as the empty text, which the loop above shows decodes to none again.
    EXPECT_EQ(encodedTopology(std::nullopt), "");
}

TEST(HostTopology, SummedUpInTwoLines) {
    EXPECT_EQ(topologySummary(sample()),
              (std::vector<std::string>{"2 packages, 48 cores, 96 threads, 4 NUMA nodes, 384 GiB; caches L1 48 x 48 KiB, "
                                        "L2 32 x 2 MiB, L2 8 x 4 MiB, L3 2 x 101 MiB",
                                        "Some CPU @ 2.10GHz, Linux 6.1.0-18-amd64, load 12.25 3.50 0.12"}));
    // The singular of each count, and what is left out when nothing is known: no cache list,
    // system or load. 1536 * 1024 bytes are 1.5 MiB.
    HostTopology bare{1, 1, 1, 1, 1536 * 1024, {}, "", "", "", {}};
    EXPECT_EQ(topologySummary(bare),
              (std::vector<std::string>{"1 package, 1 core, 1 thread, 1 NUMA node, 1.5 MiB", "cpu model unknown"}));
}

// Each host's topology is its first rank's; the others send none.
TEST(HostTopology, ReachesEachHostFromItsFirstRank) {
    // Ranks 0 and 2 are on a, ranks 1 and 3 on b, so the hosts come out in the order a, b. The
    // core counts 48 and 7 tell whose text reached which host.
    const std::vector<std::string> names{"a", "b", "a", "b"};
    std::vector<HostContext> hosts = hostsOf(names, {"x", "y", "x", "y"}, {1, 2, 1, 2});
    HostTopology b = sample();
    b.cores = 7;
    addTopologies(hosts, names, {encodedTopology(sample()), encodedTopology(b), "", ""});
    // Fatal, because the lines below dereference both topologies.
    ASSERT_TRUE(hosts[0].topology && hosts[1].topology);
    EXPECT_EQ(hosts[0].topology->cores, 48);
    EXPECT_EQ(hosts[1].topology->cores, 7);
    EXPECT_EQ(std::vector<bool>({firstOnHost(0, names), firstOnHost(1, names), firstOnHost(2, names),
                                 firstOnHost(3, names)}),
              std::vector<bool>({true, true, false, false}));
}

// This machine's, where the build reads it: what hwloc and the system say
// of any host that runs the tests.
TEST(HostTopology, OfThisHostWhereTheBuildReadsIt) {
    const std::optional<HostTopology> t = loadHostTopology();
    // A build that cannot read the topology must return none; the test then ends here, with
    // nothing more to compare.
    ASSERT_EQ(bool(t), topologyReadable());
    if (!t) return;
    // Only relations that hold on any machine are checked: packages <= cores <= hardware threads,
    // and a cache list that starts at level 1.
    EXPECT_GE(t->packages, 1);
    EXPECT_GE(t->cores, t->packages);
    EXPECT_GE(t->hardwareThreads, t->cores);
    EXPECT_GE(t->numaNodes, 1);
    EXPECT_GT(t->memoryBytes, 0);
    EXPECT_FALSE(t->caches.empty());
    EXPECT_EQ(t->caches.front().level, 1);
    EXPECT_FALSE(t->os.empty());
    EXPECT_FALSE(t->kernel.empty());
    EXPECT_EQ(t->loadAverage.size(), 3u);
}

}  // namespace
