// relaxbench-mpi's command line: the options it takes, and the reason for
// each it refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mpi/setup/run_options.h"

namespace {

// One command line and what parsing it must give. The field grid serves both outcomes: the full
// extents of an accepted line, or the text a refusal's error has to begin with. The field sweeps
// is compared for accepted lines alone, so refused rows carry a 0 that stands for nothing.
struct OptionsCase {
    std::string name;
    std::vector<const char*> arguments;
    bool accepted;
    std::string grid;  // IxJxK after parsing, or the start of the error
    std::int32_t sweeps;
};

// The command line as typed.
void PrintTo(const OptionsCase& c, std::ostream* os) {
    // A case without arguments would otherwise print as nothing in a failure message.
    if (c.arguments.empty()) *os << "(no arguments)";
    for (std::size_t n = 0; n < c.arguments.size(); ++n) *os << (n == 0 ? "" : " ") << c.arguments[n];
}

// The parameterised cases are registered under the instantiation's prefix, as
// CommandLines/Options, which keeps them apart from the plain TESTs below that use Options as
// their suite name and have no parameter.
class Options : public testing::TestWithParam<OptionsCase> {};

TEST_P(Options, ParseOrRefuseWithAReason) {
    const OptionsCase& c = GetParam();
    // The program's name takes the first place, as in a real argv, and is counted in the length
    // passed on; the arguments under test start at index 1.
    std::vector<const char*> argv{"relaxbench-mpi"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    RunOptions o;
    std::string error;
    // A wrong outcome has to end the case here, because the checks below read either the options
    // or the error, and just one of them means something for a given line.
    ASSERT_EQ(parseRunOptions(int(argv.size()), argv.data(), o, error), c.accepted) << error;
    if (c.accepted) {
        EXPECT_EQ(std::to_string(o.imax) + "x" + std::to_string(o.jmax) + "x" + std::to_string(o.kmax), c.grid);
        EXPECT_EQ(o.sweeps, c.sweeps);
    } else {
        // Searching backwards from position 0 can match at the very start or not at all, so this
        // is a prefix test. The table can then leave out the tail of a long message.
        EXPECT_EQ(error.rfind(c.grid, 0), 0u) << error;
        // A refusal has to stay on one line, even where it quotes what was typed.
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

// The rows pair each accepted form with its near misses. 2x64x64 is well formed and fails on the
// size of an extent, while 128x64, 128x64x64x2 and 99999999999x3x3 fail as malformed grids, the
// last because it is past 32 bits. With --memory 100% the options still hold the default
// 128x64x64, so parsing alone does not size the grid. The lambda turns each row's name into the
// test's name, so names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, Options,
    testing::Values(OptionsCase{"NoArguments", {}, true, "128x64x64", 200},
                    OptionsCase{"GridAndSweeps", {"--grid", "33x17x29", "--sweeps", "7"}, true, "33x17x29", 7},
                    OptionsCase{"ValuesAfterEqualSigns", {"--grid=3x3x3", "--sweeps=1", "--json"}, true, "3x3x3", 1},
                    OptionsCase{"Kernel", {"--kernel", "scalar"}, true, "128x64x64", 200},
                    OptionsCase{"KernelAnotherHostRuns", {"--kernel=neon"}, true, "128x64x64", 200},
                    OptionsCase{"ExtentBelowThree", {"--grid", "2x64x64"}, false, "--grid 2x64x64: every extent", 0},
                    OptionsCase{"TwoExtents", {"--grid", "128x64"}, false, "--grid wants IxJxK", 0},
                    OptionsCase{"FourExtents", {"--grid", "128x64x64x2"}, false, "--grid wants IxJxK", 0},
                    OptionsCase{"NegativeExtent", {"--grid", "128x-64x64"}, false, "--grid wants IxJxK", 0},
                    OptionsCase{"ExtentTooLarge", {"--grid", "99999999999x3x3"}, false, "--grid wants IxJxK", 0},
                    OptionsCase{"ZeroSweeps", {"--sweeps", "0"}, false, "--sweeps wants", 0},
                    OptionsCase{"SignedSweeps", {"--sweeps", "+5"}, false, "--sweeps wants", 0},
                    OptionsCase{"SweepsWithoutValue", {"--sweeps"}, false, "option '--sweeps' needs a value", 0},
                    OptionsCase{"ReportFiles", {"--output", "r.txt", "--json-output=r.json"}, true, "128x64x64", 200},
                    OptionsCase{"EmptyReportFile", {"--json-output="}, false, "--json-output wants a file name", 0},
                    OptionsCase{"JsonBesideAReportFile", {"--json", "--output", "r.txt"}, false,
                                "--json puts the report on standard output, where --output", 0},
                    OptionsCase{"UnknownKernel", {"--kernel", "nope"}, false,
                                "--kernel wants scalar, sse2, avx2 or neon, not 'nope'", 0},
                    OptionsCase{"KernelNameIsExact", {"--kernel", "AVX2"}, false,
                                "--kernel wants scalar, sse2, avx2 or neon, not 'AVX2'", 0},
                    OptionsCase{"JsonWithValue", {"--json=1"}, false, "option '--json' takes no value", 0},
                    OptionsCase{"UnknownOption", {"-n", "4"}, false, "unknown option '-n'", 0},
                    OptionsCase{"WholeMemory", {"--memory", "100%"}, true, "128x64x64", 200},
                    OptionsCase{"NoMemory", {"--memory", "0%"}, false,
                                "--memory wants bytes (with K, M, G or T) or a percentage above 0 and at most 100 such "
                                "as 75%, not '0%'",
                                0},
                    OptionsCase{"MoreThanTheMemory", {"--memory", "100.5%"}, false,
                                "--memory wants bytes (with K, M, G or T) or a percentage above 0 and at most 100", 0}),
    [](const auto& info) { return info.param.name; });

// Any kernel's name is taken: whether every rank runs it is for the ranks
// to tell.
TEST(Options, KernelByNameWhereverItRuns) {
    // Going through the list of kernels checks that each name relaxKernelName gives is read back
    // as the same kernel, so a kernel added to the list is covered without a new row here.
    for (const RelaxKernel k : allRelaxKernels) {
        const char* argv[] = {"relaxbench-mpi", "--kernel", relaxKernelName(k)};
        RunOptions o;
        std::string error;
        ASSERT_TRUE(parseRunOptions(3, argv, o, error)) << error;
        // The flag is checked apart from the kernel, whose value alone cannot tell a kernel that
        // was asked for from one that was not.
        EXPECT_TRUE(o.kernelGiven);
        EXPECT_EQ(o.kernel, k);
    }
    // The help's names and their order are spelled out here, so a change to that line of the usage
    // has to be made in this text too.
    EXPECT_NE(runOptionsUsage().find("  --kernel NAME  scalar, sse2, avx2 or neon, where"), std::string::npos);
}

// Both ways of giving a value are mixed on one line: a separate argument for --threads, an equal
// sign for --decomposition.
TEST(Options, ThreadsAndDecomposition) {
    const char* argv[] = {"relaxbench-mpi", "--threads", "15", "--decomposition=1d"};
    RunOptions o;
    std::string error;
    ASSERT_TRUE(parseRunOptions(4, argv, o, error)) << error;
    EXPECT_EQ(o.threads, 15);
    EXPECT_EQ(o.decomposition, Decomposition::slabs);
    const char* boxes[] = {"relaxbench-mpi", "--decomposition", "2d"};
    RunOptions b;
    ASSERT_TRUE(parseRunOptions(3, boxes, b, error)) << error;
    EXPECT_EQ(b.decomposition, Decomposition::boxes);
    EXPECT_EQ(b.threads, 0);  // not given
    // 4097 is the first count past the limit and 2147483648 the first past a signed 32-bit
    // integer. Both must get the message of any other bad value, with no wrapping to a number that
    // would pass.
    for (const char* bad : {"0", "-2", "3x", "", "4097", "100000", "2147483647", "2147483648"}) {
        const char* threads[] = {"relaxbench-mpi", "--threads", bad};
        RunOptions t;
        EXPECT_FALSE(parseRunOptions(3, threads, t, error)) << bad;
        // The same error string serves every round, so a refusal has to replace the previous text;
        // appending to it would fail from the second value on.
        EXPECT_EQ(error, std::string("--threads wants a whole number from 1 to 4096, not '") + bad + "'");
    }
    // The limit itself is accepted. The options object still holds 15 from the first parse, so
    // this also shows that a given value overwrites an older one.
    const char* most[] = {"relaxbench-mpi", "--threads", "4096"};
    ASSERT_TRUE(parseRunOptions(3, most, o, error)) << error;
    EXPECT_EQ(o.threads, 4096);
    const char* threeD[] = {"relaxbench-mpi", "--decomposition", "3d"};
    EXPECT_FALSE(parseRunOptions(3, threeD, o, error));
    EXPECT_EQ(error, "--decomposition wants 1d or 2d, not '3d'");
}

// -h is --help; --version and the flags take no value; a name only near
// an option's is unknown, never taken for another.
TEST(Options, HelpVersionAndNearNames) {
    // The flags help and version are compared for accepted lines only; in the refused rows they
    // are placeholders.
    struct Case {
        std::vector<const char*> arguments;
        bool help, version;
        std::string error;  // empty: accepted
    };
    // With --version --help both flags end up set, so parsing does not stop at the first. A known
    // long flag with a value is told that it takes none, while -h=1 is unknown as a whole. In the
    // last row each option is fine alone and the pair is refused.
    const Case cases[] = {
        {{"-h"}, true, false, ""},
        {{"--help"}, true, false, ""},
        {{"--version"}, false, true, ""},
        {{"--version", "--help"}, true, true, ""},
        {{"--version=1"}, false, false, "option '--version' takes no value"},
        {{"-h=1"}, false, false, "unknown option '-h=1'"},
        {{"--h"}, false, false, "unknown option '--h'"},
        {{"-help"}, false, false, "unknown option '-help'"},
        {{"--kernels", "scalar"}, false, false, "unknown option '--kernels'"},
        {{"--grid=4x4x4", "--memory", "1G"}, false, false, "--memory and --grid both choose the grid"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"relaxbench-mpi"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        RunOptions o;
        std::string error;
        EXPECT_EQ(parseRunOptions(int(argv.size()), argv.data(), o, error), c.error.empty()) << c.arguments[0];
        // Checked for accepted lines as well: a successful parse must leave the error empty.
        EXPECT_EQ(error, c.error);
        if (c.error.empty()) {
            EXPECT_EQ(o.help, c.help) << c.arguments[0];
            EXPECT_EQ(o.version, c.version) << c.arguments[0];
        }
    }
}

// The plain sweeps unless asked; the tiles' rows chosen unless given.
TEST(Options, TimeBlockAndBlockRows) {
    RunOptions plain;
    std::string error;
    const char* none[] = {"relaxbench-mpi"};
    ASSERT_TRUE(parseRunOptions(1, none, plain, error)) << error;
    EXPECT_EQ(plain.timeBlock, 1);
    // 0 cannot be typed, as the refusals below show, so it is free to mean that no rows were
    // given.
    EXPECT_EQ(plain.blockRows, 0);
    const char* blocked[] = {"relaxbench-mpi", "--time-block", "4", "--block-rows=9"};
    RunOptions o;
    ASSERT_TRUE(parseRunOptions(4, blocked, o, error)) << error;
    EXPECT_EQ(o.timeBlock, 4);
    EXPECT_EQ(o.blockRows, 9);
    // Both options share one range and one wording. Their ceiling is the largest signed 32-bit
    // integer, so the first value too large is 2147483648, not 4097 as for --threads.
    for (const char* option : {"--time-block", "--block-rows"})
        for (const char* bad : {"0", "-2", "3x", "", "2147483648"}) {
            const char* argv[] = {"relaxbench-mpi", option, bad};
            RunOptions refused;
            EXPECT_FALSE(parseRunOptions(3, argv, refused, error)) << option << " " << bad;
            EXPECT_EQ(error, std::string(option) + " wants a whole number from 1 to 2147483647, not '" + bad + "'");
        }
}

// OMP_NUM_THREADS as OpenMP reads its first level, SLURM_CPUS_PER_TASK a
// plain count; unset or empty, one; never more than a rank takes.
TEST(Options, ThreadsFromTheEnvironment) {
    // The field levels tells the two variables apart: true reads a comma-separated list and takes
    // its first entry, false accepts a single number only.
    struct Case {
        const char* value;
        bool levels;
        bool accepted;
        std::int32_t threads;
    };
    // The same kind of list shows the difference: 4,2 gives 4 with levels, and 3,2 is refused
    // without. A list must start with a number, so ,4 is refused, and so is 4 with a space after
    // it. A null pointer stands for an unset variable and gives 1 either way.
    for (const Case c : {Case{nullptr, true, true, 1}, Case{"", true, true, 1}, Case{"4", true, true, 4},
                         Case{"4,2", true, true, 4}, Case{"4096", true, true, 4096}, Case{"4097", true, false, 0},
                         Case{"100000", true, false, 0}, Case{"0", true, false, 0}, Case{"many", true, false, 0},
                         Case{",4", true, false, 0}, Case{"4 ", true, false, 0}, Case{"3", false, true, 3},
                         Case{nullptr, false, true, 1}, Case{"3,2", false, false, 0}, Case{"5000", false, false, 0}}) {
        // Starting from -1, which no row expects, exposes an accepted call that does not write its
        // result.
        std::int32_t threads = -1;
        EXPECT_EQ(threadsFromEnvironment(c.value, c.levels, threads), c.accepted) << (c.value ? c.value : "unset");
        // A refused value promises nothing about the count, so the 0 in those rows is not
        // compared.
        if (c.accepted) EXPECT_EQ(threads, c.threads);
    }
}

}  // namespace
