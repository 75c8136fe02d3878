// What relaxbench-mpi says of the machine it ran on, through the launcher:
// each host's topology in the header and the JSON object, and the warning
// when the run's threads shared a processor.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "mpi/outcome/host_topology.h"
#include "mpi_runs.h"

namespace {

using testing_support::ChildResult;

const std::vector<std::string> tiny{"--grid", "33x17x29", "--sweeps", "2", "--repeat", "1", "--warmup", "0"};

std::vector<std::string> with(std::vector<std::string> options, const std::vector<std::string>& more) {
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

// The header's lines, and the JSON object's topology: an object of this
// host's counts where the build reads it, else null. The build under
// ThreadSanitizer is the one without hwloc, so the runs keep to shared
// memory and the sanitizer's suppressions, as its own cases do.
TEST(Machine, EachHostsTopologyInTheHeaderAndTheReport) {
    const std::vector<std::string> launcher{"--mca", "btl", "self,vader"};
    const std::vector<std::string> environment{"TSAN_OPTIONS=suppressions=" RELAXBENCH_TSAN_SUPPRESSIONS};
    const ChildResult text = runRanks(2, tiny, launcher, environment);
    ASSERT_EQ(text.exitStatus, 0) << text.err;
    const ChildResult json = runRanks(2, with(tiny, {"--json"}), launcher, environment);
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    if (!topologyReadable()) {
        EXPECT_EQ(text.out.rfind(" machine : ", 0), 0u) << text.out;
        EXPECT_NE(text.out.find(": not known (built without hwloc)\n ranks : 2"), std::string::npos) << text.out;
        EXPECT_NE(json.out.find(", \"topology\": null}]"), std::string::npos) << json.out;
        return;
    }
    EXPECT_TRUE(std::regex_search(
        text.out, std::regex("^ machine : [^ \n]+: [0-9]+ packages?, [0-9]+ cores?, [0-9]+ threads?, [0-9]+ NUMA nodes?, "
                             "[0-9.]+ [KMGT]iB; caches L1 [0-9]+ x [0-9.]+ [KM]iB[^\n]*\n           [^\n]+, "
                             "Linux [^ \n]+, load [0-9.]+ [0-9.]+ [0-9.]+\n ranks : 2 ")))
        << text.out;
    EXPECT_TRUE(std::regex_search(
        json.out, std::regex(R"("topology": \{"packages": [1-9][0-9]*, "cores": [1-9][0-9]*, "hardware_threads": [1-9][0-9]*, )"
                             R"("numa_nodes": [1-9][0-9]*, "memory_bytes": [1-9][0-9]*, "caches": \[\{"level": 1, )"
                             R"([^\]]*\], "cpu_model": [^,]+, "os": "Linux", "kernel": "[^"]+", )"
                             R"("load_average": \[[0-9.e+-]+, [0-9.e+-]+, [0-9.e+-]+\]\}\}\])")))
        << json.out;
}

// The trap of OMP_PROC_BIND exported for threads while the launcher leaves
// the ranks unbound: each one-thread rank binds itself to the first
// processor of the same set, and they all run on it. That they share it
// does not depend on the machine's speed; whether other work pre-empted
// them does, so only the counts' form is checked.
TEST(Machine, ThreadsSharingAProcessorAreNamedWithTheCause) {
    const ChildResult r =
        runRanks(3, with(tiny, {"--json", "--threads", "1"}), {"--bind-to", "none"}, {"OMP_PROC_BIND=close"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.err, m,
                                  std::regex("\nrelaxbench-mpi: warning: (threads share CPU [0-9]+ \\(3 threads\\) on host "
                                             "[^ \n]+: OMP_PROC_BIND is set but the launcher did not bind the ranks "
                                             "apart; use mpirun --bind-to core [^\n]*)\n")))
        << r.err;
    EXPECT_NE(r.out.find("\"placement_warnings\": [\"" + m[1].str() + "\""), std::string::npos) << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex(R"("placement": \[(\{[^}]*"involuntary_switches": [0-9]+\}(, )?){3}\])")))
        << r.out;
}

// Ranks bound a core each, one thread each: nothing to warn of.
TEST(Machine, ThreadsOnProcessorsOfTheirOwnGetNoWarning) {
    const ChildResult r = runRanks(2, with(tiny, {"--json", "--threads", "1"}), {"--bind-to", "core"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.err.find("threads share"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("\"placement_warnings\": ["), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\"placement_warnings\": [\"threads share"), std::string::npos) << r.out;
}

}  // namespace
