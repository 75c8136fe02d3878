// The placement warnings on given placements and counts: which runs get
// one, and what it names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mpi/outcome/placement_warnings.h"

namespace {

// All three load averages get the same value, so the expected texts do not depend on which of them
// a warning reads.
HostTopology topologyOf(std::int32_t hardwareThreads, double load) {
    return {1, hardwareThreads, hardwareThreads, 1, 1 << 30, {}, "cpu", "Linux", "6.1", {load, load, load}};
}

// Threads of one rank each, on host "vm" (15 hardware threads, load 1.0
// unless the case says otherwise): processor at the start and the end,
// and the pre-emptions over the timed sweeps.
struct Thread {
    // -1 stands for a processor that could not be read, and -1 switches for an unknown count;
    // neither may lead to a warning.
    int first, last;
    std::int64_t switches;
};

// Thread n becomes thread 0 of rank n, which is why the expected texts say "rank 1 thread 0".
std::vector<ThreadPlace> placeOf(const std::vector<Thread>& threads) {
    std::vector<ThreadPlace> placement;
    for (std::size_t n = 0; n < threads.size(); ++n)
        placement.push_back({std::int32_t(n), 0, "vm", threads[n].first, threads[n].last, threads[n].switches});
    return placement;
}

struct Case {
    const char* name;
    std::vector<Thread> threads;
    const char* procBind;
    double seconds;
    double load;
    std::vector<std::string> warnings;
};

// The expected texts are compared whole, so a change of wording in a warning has to be made here
// as well.
TEST(PlacementWarnings, NameSharedProcessorsAndPreemptionWithTheirCause) {
    const char* procBindCause =
        ": OMP_PROC_BIND is set but the launcher did not bind the ranks apart; use mpirun --bind-to core "
        "(--map-by slot:PE=N for N threads a rank) or unset OMP_PROC_BIND";
    const char* bindingCause =
        ": the launcher bound several threads to one CPU; give each rank cores of its own (mpirun --bind-to core, "
        "--map-by slot:PE=N for N threads a rank)";
    const char* otherWork = ": other work on the run's cores; run on an idle machine or on cores of its own";
    // Threads share a processor only if they meet on it at both the start and the end: {4, 4} and
    // {4, 7} do not. Their switches are then put down to each other, so 400 or 900 of them add no
    // second warning. Otherwise both the number and the rate count: 19 in 0.01 s and 99 in 2 s
    // stay silent, 25 in 0.1 s does not. Of 10, 300 and 120 in 2 s, the thread with 10 is left
    // out, giving 2 threads and 420 times.
    const std::vector<Case> cases{
        {"each its own processor", {{0, 0, 3}, {1, 1, 0}, {2, 5, 1}}, "close", 1.0, 1.0, {}},
        {"unknown processors and counts", {{-1, -1, -1}, {-1, -1, -1}}, "", 1.0, 1.0, {}},
        {"met once by chance, then moved on", {{4, 4, 0}, {4, 7, 0}}, "", 1.0, 1.0, {}},
        {"the trap: OMP_PROC_BIND, ranks unbound",
         {{0, 0, 400}, {0, 0, 400}, {0, 0, 400}},
         "close",
         1.0,
         1.0,
         {std::string("threads share CPU 0 (3 threads) on host vm") + procBindCause}},
        {"OMP_PROC_BIND=false binds nothing",
         {{2, 2, 0}, {2, 2, 0}, {5, 5, 0}, {5, 5, 0}},
         "false",
         1.0,
         1.0,
         {std::string("threads share CPUs 2 (2 threads), 5 (2 threads) on host vm") + bindingCause}},
        {"more threads than the host has",
         {{0, 0, 0}, {0, 0, 0}, {1, 1, 0}},
         "close",
         1.0,
         1.0,
         {"threads share CPU 0 (2 threads) on host vm: the run puts 3 threads on the 2 hardware threads of host vm; "
          "run fewer ranks or threads"}},
        {"pre-empted, the load above the run's threads",
         {{0, 0, 10}, {1, 1, 300}, {2, 2, 120}},
         "",
         2.0,
         17.5,
         {std::string("2 threads were pre-empted 420 times during the timed sweeps (most: rank 1 thread 0, 300 times "
                      "on CPU 1), load average 17.50 above the run's 3 threads on host vm") +
          otherWork}},
        {"pre-empted, the load not above",
         {{3, 3, 25}},
         "",
         0.1,
         0.5,
         {std::string("1 thread was pre-empted 25 times during the timed sweeps (most: rank 0 thread 0, 25 times on "
                      "CPU 3)") +
          otherWork}},
        {"too few switches in all, however short the run", {{3, 3, 19}}, "", 0.01, 1.0, {}},
        {"too seldom for the run's length", {{3, 3, 99}}, "", 2.0, 1.0, {}},
        {"threads on one processor pre-empt each other, not other work",
         {{6, 6, 900}, {6, 6, 900}},
         "",
         1.0,
         1.0,
         {std::string("threads share CPU 6 (2 threads) on host vm") + bindingCause}},
    };
    for (const Case& c : cases) {
        // The case is picked out by its name, so renaming it in the table means renaming it here.
        // With 15 hardware threads its 3 threads would fit, and the cause named would be another.
        const std::vector<HostContext> hosts{
            {"vm", std::int32_t(c.threads.size()), "cpu", -1,
             topologyOf(std::string(c.name) == "more threads than the host has" ? 2 : 15, c.load)}};
        EXPECT_EQ(placementWarnings(placeOf(c.threads), hosts, {c.procBind, c.seconds}), c.warnings) << c.name;
    }
}

TEST(PlacementWarnings, ListAtMostEightProcessorsAndNameEachHost) {
    std::vector<ThreadPlace> placement;
    // Ten ranks of two threads share ten processors on host a, so eight are listed and "2 more"
    // counted. CPU 1 is in use on both hosts, and must count 2 threads on each rather than 4
    // together.
    for (int cpu = 0; cpu < 10; ++cpu)
        for (int t = 0; t < 2; ++t) placement.push_back({cpu, t, "a", cpu, cpu, 0});
    placement.push_back({10, 0, "b", 1, 1, 0});
    placement.push_back({11, 0, "b", 1, 1, 0});
    // Sharing is reported even where a host's topology is unknown.
    const std::vector<HostContext> hosts{{"a", 10, "cpu", -1, std::nullopt}, {"b", 2, "cpu", -1, std::nullopt}};
    const std::vector<std::string> warnings = placementWarnings(placement, hosts, {"", 1.0});
    ASSERT_EQ(warnings.size(), 1u);
    // Only the opening is compared, up to the colon before the cause.
    EXPECT_EQ(warnings[0].rfind("threads share CPUs 0 (2 threads), 1 (2 threads), 2 (2 threads), 3 (2 threads), "
                                "4 (2 threads), 5 (2 threads), 6 (2 threads), 7 (2 threads) and 2 more on host a; "
                                "CPU 1 (2 threads) on host b: ",
                                0),
              0u)
        << warnings[0];
}

// Without warnings the line is empty, with no prefix or newline, so nothing would be printed.
TEST(PlacementWarnings, MakeOneLineForStandardError) {
    EXPECT_EQ(placementWarningLine({}), "");
    EXPECT_EQ(placementWarningLine({"one", "two"}), "relaxbench-mpi: warning: one; also two\n");
}

}  // namespace
