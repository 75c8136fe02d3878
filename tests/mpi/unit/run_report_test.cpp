// The text and JSON reports of one run, every field filled in.
#include <gtest/gtest.h>

#include <bit>
#include <regex>
#include <string>

#include "mpi/outcome/run_report.h"

namespace {

// A result built to reach the reports' special cases: times out of order, quotes, a newline and a
// control character to escape, -1 for unknown processors and cache size, and a host without a
// topology. It need not describe a possible run: the host count is 1 although two hosts are
// listed, and both reports print it as given. The fields are filled by position, so a new or moved
// field in RunResult shifts the values after it.
RunResult sampleResult() {
    return {4, 1, 2, "2d", 2, 2, 128, 64, 64, 200, "avx2", 4, 9, 123456, {0.6, 0.4, 0.5}, 1, std::bit_cast<float>(0x3ADD5188u),
            0x24FFC4BD8948B35Dull, "g++ 12", "Some \"CPU\"",
            {{0, 0, "node1", 3, 3, 12}, {0, 1, "node1", 4, 9, 0}, {1, 0, "node\"2", -1, -1, -1}, {1, 1, "node\"2", 7, 7, 3}},
            {{0.25, 0.125, 0.0625, 0.03125, 0.5, 0.03125, 1.0}, {0.375, 0.25, 0.125, 0.125, 0.25, 0.125, 1.25}},
            "FAIL (why \"not\"\n)",
            {"2026-12-23T20:31:05Z",
             {"relaxbench-mpi", "--json", "\x1b"},
             "--preset dram",
             {{"node1", 2, "Some \"CPU\"", 33554432,
               HostTopology{2, 16, 32, 2, 68719476736, {{1, 49152, 16}, {2, 2097152, 16}, {3, 33554432, 2}},
                            "Some \"CPU\"", "Linux", "6.1.0", {1.5, 0.25, 0.125}}},
              {"node\"2", 2, "Other", -1, std::nullopt}},
             "Some MPI 4.1",
             "-O2 -ffp-contract=off",
             "unknown",
             {100, 200, 300, 400},
             false},
            BoundFigures{1966080, 4.5, 12.5, 0.36, true, 0.000157, 10, 0.0021},
            {"threads share CPU 3 (2 threads) on host node1: why"}};
}

// The keys before threads are those of a run without them, in their order;
// those of the repetitions and the verdict come last.
TEST(Report, JsonHasTheDocumentedKeysInOrder) {
    // The seconds are 0.6, 0.4 and 0.5, so their median and mean are both 0.5. The sample
    // deviation is the root of (0.01 + 0.01 + 0) / 2, which is 0.1, and 0.1 / 0.5 gives a
    // variation of 0.2. That is above the 10% limit, so steady is false and a reason is listed.
    const std::string json = jsonReport(sampleResult());
    // The pattern has to match the whole report, closing newline included, so a missing, added,
    // renamed or moved key fails. A doubled backslash in it stands for one in the JSON, where a
    // quote, a newline and the escape character appear in escaped form. Unknown values of -1
    // become null, as does the missing topology. Pieces that contain a parenthesis followed by a
    // quote need the R"x( form, since a plain raw string would end there.
    EXPECT_TRUE(std::regex_match(
        json, std::regex(R"(\{"ranks": 4, "hosts": 1, "grid": \[128, 64, 64\], "sweeps": 200, "kernel": "avx2", )"
                         R"("seconds": 0\.5, "mflops": 6587\.08, "mflops_per_rank": 1646\.77, )"
                         R"("gosa": 0\.00168852601, "gosa_bits": "0x3ADD5188", "checksum": "0x24FFC4BD8948B35D", )"
                         R"("compiler": "g\+\+ 12", "cpu": "Some \\"CPU\\"", )"
                         R"("threads": 2, "mflops_per_thread": 823\.385, "decomposition": "2d", "rank_grid": \[2, 2\], )"
                         R"("time_block": 4, "block_rows": 9, "time_block_extra_bytes": 123456, )"
                         R"("bound": \{"bytes_per_sweep": 1966080, "sweeps_gb_per_s": 4\.5, "pass_gb_per_s": 12\.5, )"
                         R"("fraction": 0\.36, "level": "cache", "seconds": 0\.000157, "passes": 10, )"
                         R"("total_seconds": 0\.0021\}, )"
                         R"("threads_moved": 1, "placement": \[)"
                         R"(\{"rank": 0, "thread": 0, "host": "node1", "cpu_first": 3, "cpu_last": 3, )"
                         R"("involuntary_switches": 12\}, )"
                         R"(\{"rank": 0, "thread": 1, "host": "node1", "cpu_first": 4, "cpu_last": 9, )"
                         R"("involuntary_switches": 0\}, )"
                         R"(\{"rank": 1, "thread": 0, "host": "node\\"2", "cpu_first": null, "cpu_last": null, )"
                         R"("involuntary_switches": null\}, )"
                         R"(\{"rank": 1, "thread": 1, "host": "node\\"2", "cpu_first": 7, "cpu_last": 7, )"
                         R"("involuntary_switches": 3\}\], )"
                         R"("placement_warnings": \["threads share CPU 3 \(2 threads\) on host node1: why"\], )"
                         R"("seconds_min": 0\.4, "seconds_max": 0\.6, "mflops_min": 5489\.23, "mflops_max": 8233\.85, )"
                         R"("seconds_stddev": 0\.1, "seconds_cv": 0\.2, "steady": false, "unsteady_reasons": )"
                         R"x(\["the repetitions vary by 20\.0% \(coefficient of variation, steady up to 10\.0%\)"\], )x"
                         R"("warmups": 1, "repetitions": \[0\.6, 0\.4, 0\.5\], )"
                         R"("rank_times": \[\{"rank": 0, "update": 0\.25, "copy": 0\.125, "halo_wait": 0\.0625, )"
                         R"("chain_wait": 0\.5, "thread_wait": 0\.03125, "other": 0\.03125, "total": 1\}, )"
                         R"(\{"rank": 1, "update": 0\.375, "copy": 0\.25, "halo_wait": 0\.125, )"
                         R"("chain_wait": 0\.25, "thread_wait": 0\.125, "other": 0\.125, "total": 1\.25\}\], )"
                         R"x("schema": 1, "date": "2026-12-23T20:31:05Z", )x"
                         R"x("command_line": \["relaxbench-mpi", "--json", "\\u001b"\], "grid_source": "--preset dram", )x"
                         R"x("host_list": \[\{"name": "node1", "ranks": 2, "cpu": "Some \\"CPU\\"", )x"
                         R"x("last_level_cache_bytes": 33554432, "topology": \{"packages": 2, "cores": 16, )x"
                         R"x("hardware_threads": 32, "numa_nodes": 2, "memory_bytes": 68719476736, "caches": \[)x"
                         R"x(\{"level": 1, "bytes": 49152, "count": 16\}, \{"level": 2, "bytes": 2097152, "count": 16\}, )x"
                         R"x(\{"level": 3, "bytes": 33554432, "count": 2\}\], "cpu_model": "Some \\"CPU\\"", )x"
                         R"x("os": "Linux", "kernel": "6\.1\.0", "load_average": \[1\.5, 0\.25, 0\.125\]\}\}, )x"
                         R"x(\{"name": "node\\"2", "ranks": 2, "cpu": "Other", )x"
                         R"x("last_level_cache_bytes": null, "topology": null\}\], "mpi_library": "Some MPI 4\.1", )x"
                         R"x("compiler_flags": "-O2 -ffp-contract=off", "revision": "unknown", )x"
                         R"x("grid_bytes_per_rank": \[100, 200, 300, 400\], "fits_in_cache": false, )x"
                         R"x("result": "FAIL \(why \\"not\\"\\n\)"\}\n)x")))
        << json;
}

// The text report is checked in blocks of neighbouring lines, so the order within a block counts,
// while most blocks may move as a whole. Each check prints the full text when it fails.
TEST(Report, TextShowsGosaInTheConsoleProgramsField) {
    const std::string text = textReport(sampleResult());
    // The bits follow the decimal form because eight digits do not always identify a float; the
    // JSON gives nine, which do.
    EXPECT_NE(text.find(" Gosa :  1.6885260E-03 (0x3ADD5188)\n"), std::string::npos) << text;
    // MFLOPS is work over time, so its smallest value belongs to the longest repetition: 6587.08 x
    // 0.5 / 0.6 = 5489.23, and with 0.4 it is 8233.85. The rate per rank is the median's divided
    // by 4 ranks. The bound's 36% is 4.50 / 12.50, and its wording follows the bound's own cache
    // flag, not the separate fits_in_cache, which is false in this sample.
    EXPECT_NE(text.find(" repetitions : 3 timed, after 1 untimed warm-up\n"
                        " seconds : 0.500000 (median; min 0.400000, max 0.600000)\n"
                        " MFLOPS : 6587.08 (median; min 5489.23, max 8233.85)   per rank : 1646.77\n"
                        " bound : 36.0% of the streaming pass, a cache bound (the problem fits the last-level "
                        "caches): sweeps 4.50 GB/s, pass 12.50 GB/s (best of 10), 1966080 bytes a sweep\n"
                        " noise : standard deviation 0.100000 s (sample, of 3 repetitions), coefficient of variation "
                        "20.00%\n"
                        " steady : no: the repetitions vary by 20.0% (coefficient of variation, steady up to 10.0%)\n"
                        " Gosa :"),
              std::string::npos)
        << text;
    // Each line condenses one kind of time over the two ranks: update is 0.25 and 0.375, mean
    // 0.3125. The sample's times are sums of powers of two, so the means are exact in binary and
    // the six decimals need no rounding. Each rank's parts add up to its total, 1.0 and 1.25. The
    // verdict comes last and keeps its newline, which the JSON escapes.
    EXPECT_NE(text.find(" time per repetition in seconds, min / mean / max over the ranks :\n"
                        "   update      : 0.250000 / 0.312500 / 0.375000\n"
                        "   copy        : 0.125000 / 0.187500 / 0.250000\n"
                        "   halo wait   : 0.062500 / 0.093750 / 0.125000\n"
                        "   chain wait  : 0.250000 / 0.375000 / 0.500000\n"
                        "   thread wait : 0.031250 / 0.078125 / 0.125000\n"
                        "   other       : 0.031250 / 0.078125 / 0.125000\n"
                        "   total       : 1.000000 / 1.125000 / 1.250000\n"
                        "result: FAIL (why \"not\"\n)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" checksum : 0x24FFC4BD8948B35D\n"), std::string::npos) << text;
    // Comparing the position with 0 requires the report to open with the machines. Sizes are
    // turned into binary units, 49152 bytes into 48 KiB and 68719476736 into 64 GiB. The load of
    // 0.125 prints as 0.12 because it lies exactly halfway and the tie goes to the even digit. The
    // second host, which has no topology, still gets a line that says so.
    EXPECT_EQ(text.find(" machine : node1: 2 packages, 16 cores, 32 threads, 2 NUMA nodes, 64 GiB; "
                        "caches L1 16 x 48 KiB, L2 16 x 2 MiB, L3 2 x 32 MiB\n"
                        "           Some \"CPU\", Linux 6.1.0, load 1.50 0.25 0.12\n"
                        " machine : node\"2: not known (built without hwloc)\n"
                        " ranks : 4   hosts : 1\n"),
              0u)
        << text;
    // The total is 4 ranks times 2 threads.
    EXPECT_NE(text.find(" threads : 2 per rank, 8 in all\n decomposition : 2d, 2 x 2 ranks (j x k)\n"),
              std::string::npos)
        << text;
    // A thread counts as moved when its first and last processors differ, here only the one that
    // went from 4 to 9. The thread with -1 for both is shown as unknown and not counted, which
    // keeps the heading at 1.
    EXPECT_NE(text.find(" placement (processor at the start of the sweeps; 1 moved) :\n"
                        "   rank 0 thread 0 : node1 cpu 3\n"
                        "   rank 0 thread 1 : node1 cpu 4, moved to 9\n"
                        "   rank 1 thread 0 : node\"2 cpu unknown\n"
                        "   rank 1 thread 1 : node\"2 cpu 7\n"),
              std::string::npos)
        << text;
}

}  // namespace

// Without the bound (--no-bound) the JSON key is null and the text has no
// line of it; a memory bound says so.
TEST(Report, TheBoundIsNullOrSaysItsLevel) {
    // Each call builds a fresh result, so the changes below do not reach the other tests.
    RunResult r = sampleResult();
    r.bound->cache = false;
    // The leading newline ties the match to the start of a line. The share stays at 36.0%: the
    // flag changes the wording, not the figures, and the remark about the caches is gone.
    EXPECT_NE(textReport(r).find("\n bound : 36.0% of the streaming pass, a memory bound: sweeps"), std::string::npos);
    EXPECT_NE(jsonReport(r).find("\"fraction\": 0.36, \"level\": \"memory\", "), std::string::npos);
    r.bound.reset();
    // The word may not occur anywhere in the text, so another line that used it would fail here
    // too.
    EXPECT_EQ(textReport(r).find("bound"), std::string::npos) << textReport(r);
    // The key keeps its place before threads_moved, so a reader finds the same keys with or
    // without the measurement.
    EXPECT_NE(jsonReport(r).find(", \"bound\": null, \"threads_moved\": "), std::string::npos) << jsonReport(r);
}
