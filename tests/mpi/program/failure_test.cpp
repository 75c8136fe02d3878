// relaxbench-mpi ends every way it can fail with a word and a status of its
// own, through the real launcher: a rank that stops sending (a test hook
// stalls one, as a link that went down would) is named by the rank waiting
// for it; an interruption says how far the run got; a report that cannot be
// written says so; and control characters of a bad argument are escaped.
#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <string>
#include <vector>

#include "mpi_runs.h"

namespace {

using testing_support::ChildResult;
using testing_support::ChildRun;
using testing_support::OutputTo;

constexpr int unwrittenReportStatus = 4;
constexpr int timedOutStatus = 5;

const std::vector<std::string> tcp{"--mca", "btl", "tcp,self"};

const std::vector<std::string> stalledRun{"--grid", "33x17x29", "--sweeps", "5", "--timeout", "1"};

// Rank 1 stops before the halos of sweep 3: its neighbours wait a second
// for them, say so, and the job ends with the watchdog's status. The line
// counts the repetition as the interruption line does: the warm-up, or
// without one the first timed repetition.
TEST(Watchdog, ARankThatStopsSendingIsNamedAndTheJobEnds) {
    struct Case {
        std::vector<std::string> launcher;
        const char* warmups;
        const char* repetition;
    };
    for (const Case& c : {Case{{}, "1", "warm-up 1 of 1"}, Case{tcp, "0", "repetition 1 of 5"}}) {
        std::vector<std::string> options = stalledRun;
        options.insert(options.end(), {"--warmup", c.warmups});
        const ChildResult r = runRanks(3, options, c.launcher, {"RELAXBENCH_MPI_TEST_STALL=1:3"});
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.exitStatus, timedOutStatus) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(std::regex_search(r.err, std::regex(std::string("(^|\n)relaxbench-mpi: rank [02] waited [0-9.]+ s "
                                                                    "for the halo rows from rank 1 at sweep 3 of 5, ") +
                                                        c.repetition + ", and ends the run\n")))
            << r.err;
    }
}

// Every rank stopped (SIGSTOP) in its sweeps for longer than --timeout,
// then resumed: each was itself away, so none blames the other, and the
// run goes on to its end. The stop only needs to outlast the limit, which
// no slow machine can shorten.
TEST(Watchdog, RanksResumedAfterAStopBlameNoOne) {
    const std::string script =
        "err=$(mktemp); \"$1\" --oversubscribe --quiet -n 2 \"$2\" --grid 8x4x4 --sweeps \"$3\" --repeat 1 "
        "--warmup 0 --timeout 4 --json 2>\"$err\" >/dev/null & launcher=$!; "
        // The cache warning comes just before the sweeps.
        "until grep -q warning: \"$err\" || ! kill -0 $launcher 2>/dev/null; do sleep 0.01; done; "
        // The ranks are the launcher's children (the fourth field of stat).
        "ranks=$(for p in /proc/[0-9]*; do [ \"$(cut -d' ' -f4 $p/stat 2>/dev/null)\" = $launcher ] && "
        "echo ${p#/proc/}; done); kill -STOP $ranks; sleep 5; kill -CONT $ranks; "
        "wait $launcher; status=$?; cat \"$err\" >&2; rm -f \"$err\"; exit $status";
    ChildRun run;
    run.arguments = {"-c", script, "stop", RELAXBENCH_MPIEXEC, RELAXBENCH_MPI_PROGRAM,
                     std::to_string(RELAXBENCH_SLOW_BUILD ? 20000 : 200000)};
    run.environment = mpiEnvironment;
    const ChildResult r = testing_support::runChild("/bin/bash", run);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.err.find(" waited "), std::string::npos) << r.err;
}

// While rank 0 sweeps the whole grid for --verify, the others hear of each
// sweep: rank 0 stopped there is named by them, and a rank stopped
// meanwhile by rank 0 when it gathers the times; the job ends with the
// watchdog's status either way.
TEST(Watchdog, ARankThatStopsWhileRankZeroVerifiesIsNamedAndTheJobEnds) {
    struct Case {
        const char* stall;
        const char* line;
    };
    std::vector<std::string> verifiedRun = stalledRun;
    verifiedRun.insert(verifiedRun.end(), {"--verify", "--warmup", "0", "--repeat", "1"});
    for (const Case& c :
         {Case{"0:verify", "rank [12] waited [0-9.]+ s for rank 0 to sweep the whole grid for --verify after the sweeps"},
          Case{"2:verify", "rank 0 waited [0-9.]+ s for the times and placement from rank 2 after the sweeps"}}) {
        const ChildResult r = runRanks(3, verifiedRun, {}, {std::string("RELAXBENCH_MPI_TEST_STALL=") + c.stall});
        EXPECT_TRUE(r.exited) << c.stall;
        EXPECT_EQ(r.exitStatus, timedOutStatus) << c.stall << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.stall;
        EXPECT_TRUE(std::regex_search(r.err, std::regex(std::string("(^|\n)relaxbench-mpi: ") + c.line +
                                                        " and ends the run\n")))
            << c.stall << ": " << r.err;
    }
}

// The launcher passes SIGINT and SIGTERM on to the ranks as SIGTERM, and
// then reports its own status; rank 0 has said where it was, every time.
// Open MPI's launcher sends SIGKILL a second after its SIGTERM, or as soon
// as one rank has ended, which used to lose the line about 1 run in 10;
// the other ranks now wait for that SIGKILL, so rank 0 has the launcher's
// whole second, with its launcher's defaults. Twenty runs, SIGINT and
// SIGTERM in turn (a few in a slow build, where a run takes longer but the
// signal's path is the same).
TEST(Interrupted, ThroughTheLauncherRankZeroSaysAtWhichSweepEveryTime) {
    const int runs = RELAXBENCH_SLOW_BUILD ? 4 : 20;
    for (int n = 0; n < runs; ++n) {
        const int signal = n % 2 == 0 ? SIGINT : SIGTERM;
        ChildRun run = mpiRun(2, {"--grid", "33x17x29", "--sweeps", "5", "--timeout", "100"}, {},
                              {"RELAXBENCH_MPI_TEST_STALL=1:3"});
        run.signal = signal;
        run.signalAfter = "stalls before the halos of sweep 3\n";
        run.signalAfterError = true;
        const ChildResult r = testing_support::runChild("/usr/bin/env", run);
        EXPECT_TRUE(r.exited) << "run " << n;
        EXPECT_NE(r.exitStatus, 0) << "run " << n;
        EXPECT_NE(r.err.find("\nrelaxbench-mpi: interrupted at sweep 3 of 5, warm-up 1 of 1\n"), std::string::npos)
            << "run " << n << ", signal " << signal << ": " << r.err;
    }
}

// Without a launcher the status is the shell's for the signal.
TEST(Interrupted, AloneTheStatusIsTheSignals) {
    for (const int signal : {SIGINT, SIGTERM}) {
        ChildRun run;
        run.arguments = {"--grid", "33x17x29", "--sweeps", "5", "--warmup", "0", "--timeout", "100"};
        run.environment = mpiEnvironment;
        run.environment.push_back("RELAXBENCH_MPI_TEST_STALL=0:4");
        run.signal = signal;
        run.signalAfter = "stalls before the halos of sweep 4\n";
        run.signalAfterError = true;
        const ChildResult r = testing_support::runChild(RELAXBENCH_MPI_PROGRAM, run);
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.exitStatus, 128 + signal);
        EXPECT_NE(r.err.find("\nrelaxbench-mpi: interrupted at sweep 3 of 5, repetition 1 of 5\n"), std::string::npos)
            << r.err;
    }
}

// A rank alone, half-way through its sweeps, plain and blocked alike: the
// test hook stops it before sweep 21 and says so, and only then is it
// interrupted, so that a slow machine is not caught before the sweeps. The
// blocked sweeps note a group by its first sweep. (The grid is small: the
// sweep counted does not depend on it.)
TEST(Interrupted, AloneHalfWayNamesTheSweepPlainOrBlocked) {
    struct Case {
        const char* timeBlock;
        const char* line;
    };
    for (const Case& c : {Case{"1", "\nrelaxbench-mpi: interrupted at sweep 20 of 40, repetition 1 of 5\n"},
                          Case{"4", "\nrelaxbench-mpi: interrupted at sweep 17 of 40, repetition 1 of 5\n"}}) {
        ChildRun run;
        run.arguments = {"--grid", "33x17x29", "--sweeps", "40", "--time-block", c.timeBlock, "--warmup", "0"};
        run.environment = mpiEnvironment;
        run.environment.push_back("RELAXBENCH_MPI_TEST_STALL=0:21");
        run.signal = SIGINT;
        run.signalAfter = "stalls before the halos of sweep 21\n";
        run.signalAfterError = true;
        const ChildResult r = testing_support::runChild(RELAXBENCH_MPI_PROGRAM, run);
        EXPECT_TRUE(r.exited) << "--time-block " << c.timeBlock;
        EXPECT_EQ(r.exitStatus, 128 + SIGINT) << "--time-block " << c.timeBlock;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << "--time-block " << c.timeBlock << ": " << r.err;
    }
}

struct UnwrittenCase {
    const char* name;
    OutputTo output;
    const char* path;
    const char* reason;
    std::vector<std::string> options;
};

void PrintTo(const UnwrittenCase& c, std::ostream* os) { *os << c.name; }

class Unwritten : public testing::TestWithParam<UnwrittenCase> {};

// Through the launcher (which drops what it cannot pass on, so rank 0
// writes past it) and alone.
TEST_P(Unwritten, SaysSoAndEndsWithItsOwnStatus) {
    const UnwrittenCase& c = GetParam();
    for (const bool launched : {true, false}) {
        ChildRun run = mpiRun(2, c.options);
        if (!launched) {
            run.arguments = c.options;
            run.environment = mpiEnvironment;
        }
        run.output = c.output;
        run.outputPath = c.path;
        const ChildResult r = testing_support::runChild(launched ? "/usr/bin/env" : RELAXBENCH_MPI_PROGRAM, run);
        EXPECT_TRUE(r.exited) << (launched ? "launched" : "alone");
        EXPECT_EQ(r.exitStatus, unwrittenReportStatus) << (launched ? "launched" : "alone");
        EXPECT_EQ(withoutMachineWarnings(r.err),
                  std::string("relaxbench-mpi: the report could not be written to standard output: ") + c.reason + "\n")
            << (launched ? "launched" : "alone");
    }
}

const std::vector<std::string> textRun{"--grid", "33x17x29", "--sweeps", "2", "--repeat", "1"};
const std::vector<std::string> jsonRun{"--grid", "33x17x29", "--sweeps", "2", "--repeat", "1", "--json"};
const std::vector<std::string> help{"--help"};

INSTANTIATE_TEST_SUITE_P(
    Outputs, Unwritten,
    testing::Values(UnwrittenCase{"TextToFull", OutputTo::file, "/dev/full", "No space left on device", textRun},
                    UnwrittenCase{"JsonToFull", OutputTo::file, "/dev/full", "No space left on device", jsonRun},
                    UnwrittenCase{"HelpToFull", OutputTo::file, "/dev/full", "No space left on device", help},
                    UnwrittenCase{"TextToClosedPipe", OutputTo::closedPipe, "", "Broken pipe", textRun},
                    UnwrittenCase{"JsonToClosedPipe", OutputTo::closedPipe, "", "Broken pipe", jsonRun},
                    UnwrittenCase{"HelpToClosedPipe", OutputTo::closedPipe, "", "Broken pipe", help}),
    [](const auto& info) { return std::string(info.param.name); });

// ESC, CR and LF from the command line, escaped as the JSON report escapes
// them: the one line stays one line.
TEST(Messages, EscapeControlCharactersOfTheCommandLine) {
    const ChildResult grid = runRanks(2, {"--grid", "1\x1b[2J\r\nx\\"});
    EXPECT_EQ(grid.exitStatus, 2);
    EXPECT_EQ(grid.err, "relaxbench-mpi: --grid wants IxJxK with three whole numbers, not '1\\u001b[2J\\r\\nx\\\\' "
                        "(see --help)\n");
    const ChildResult option = runRanks(2, {"--\x07\x7f"});
    EXPECT_EQ(option.exitStatus, 2);
    EXPECT_EQ(option.err, "relaxbench-mpi: unknown option '--\\u0007\\u007f' (see --help)\n");
    // C1 controls as C0's, in UTF-8 (CSI, NEL) or as raw bytes; U+202E,
    // which reverses what follows; a byte that is not UTF-8 by its value.
    const ChildResult c1 = runRanks(2, {"--\xc2\x9b" "2J\x9b" "31m\xc2\x85\xe2\x80\xae\xff"});
    EXPECT_EQ(c1.exitStatus, 2);
    EXPECT_EQ(c1.err, "relaxbench-mpi: unknown option '--\\u009b2J\\u009b31m\\u0085\\u202e\\u00ff' (see --help)\n");
}

// A program name that is not UTF-8 and holds C1 controls (`exec -a`): the
// JSON report escapes each byte outside UTF-8 by its value and the C1
// controls and U+202E as characters (the schema check parses such a one).
TEST(Messages, TheReportOfAProgramNamedOutsideUtf8IsUtf8) {
    ChildRun run;
    run.arguments = {"-c", "exec -a \"$0\" \"$@\"", "rb\xff\x9b\xc2\x85\xe2\x80\xae", RELAXBENCH_MPI_PROGRAM,
                     "--json", "--grid", "8x4x4", "--sweeps", "1", "--repeat", "1", "--warmup", "0"};
    run.environment = mpiEnvironment;
    const ChildResult r = testing_support::runChild("/bin/bash", run);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_NE(r.out.find("\"command_line\": [\"rb\\u00ff\\u009b\\u0085\\u202e\", \"--json\", "), std::string::npos)
        << r.out;
}

}  // namespace
