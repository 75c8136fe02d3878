// The decomposed program's logic that needs no MPI: its command line, the
// choice of kernel, the slabs, the checksum and the report.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "mpi/setup/kernel_choice.h"
#include "mpi/setup/memory_sizing.h"
#include "mpi/setup/run_options.h"
#include "mpi/outcome/run_report.h"
#include "mpi/decompose/slab_decomposition.h"
#include "mpi/decompose/block_storage.h"
#include "mpi/exchange/solution_checksum.h"
#include "support/child_process.h"
#include "mpi/sweep/sweep_progress.h"

namespace {

// In a refused case sweeps goes unread, so those cases write 0. The names become gtest's test
// names, which must be unique and made of letters and digits only.
struct OptionsCase {
    std::string name;
    std::vector<const char*> arguments;
    bool accepted;
    std::string grid;  // IxJxK after parsing, or the start of the error
    std::int32_t sweeps;
};

// The command line as typed.
void PrintTo(const OptionsCase& c, std::ostream* os) {
    // gtest finds this by argument-dependent lookup and uses it to show a failing case's
    // parameter. A default run has no words to show, so it gets a text of its own.
    if (c.arguments.empty()) *os << "(no arguments)";
    for (std::size_t n = 0; n < c.arguments.size(); ++n) *os << (n == 0 ? "" : " ") << c.arguments[n];
}

// The fixture is empty and only carries the parameter. The plain TEST(Options, ...) tests below
// share its name but do not use it; the parameterised ones are listed as CommandLines/Options.
class Options : public testing::TestWithParam<OptionsCase> {};

TEST_P(Options, ParseOrRefuseWithAReason) {
    const OptionsCase& c = GetParam();
    // The parser gets argc and argv as main would, program name included, so even the case without
    // arguments passes a count of 1.
    std::vector<const char*> argv{"relaxbench-mpi"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    RunOptions o;
    std::string error;
    // An assertion and not an expectation: if the verdict is wrong, neither the options nor the
    // error text below would mean anything. The message streamed is the parser's own reason.
    ASSERT_EQ(parseRunOptions(int(argv.size()), argv.data(), o, error), c.accepted) << error;
    if (c.accepted) {
        EXPECT_EQ(std::to_string(o.imax) + "x" + std::to_string(o.jmax) + "x" + std::to_string(o.kmax), c.grid);
        EXPECT_EQ(o.sweeps, c.sweeps);
    } else {
        // rfind from position 0 can match only at the start, so this asks whether the error begins
        // with the expected text. A case may thus leave out the rest of a long message.
        EXPECT_EQ(error.rfind(c.grid, 0), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

// 128x64x64 and 200 sweeps are what a run gets when the option is absent, so cases that set only a
// kernel expect them too. An extent too large to hold is refused with the same message as a
// malformed grid, while 2x64x64 parses and then fails on its value, with a message of its own.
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
                    OptionsCase{"UnknownKernel", {"--kernel", "nope"}, false,
                                "--kernel wants scalar, sse2, avx2 or neon, not 'nope'", 0},
                    OptionsCase{"KernelNameIsExact", {"--kernel", "AVX2"}, false,
                                "--kernel wants scalar, sse2, avx2 or neon, not 'AVX2'", 0},
                    OptionsCase{"JsonWithValue", {"--json=1"}, false, "option '--json' takes no value", 0},
                    OptionsCase{"UnknownOption", {"-n", "4"}, false, "unknown option '-n'", 0}),
    [](const auto& info) { return info.param.name; });

// Any kernel's name is taken: whether every rank runs it is for the ranks
// to tell.
TEST(Options, KernelByNameWhereverItRuns) {
    // Each name goes through relaxKernelName and back through the parser, so a kernel added to
    // allRelaxKernels is covered here with no new case.
    for (const RelaxKernel k : allRelaxKernels) {
        const char* argv[] = {"relaxbench-mpi", "--kernel", relaxKernelName(k)};
        RunOptions o;
        std::string error;
        ASSERT_TRUE(parseRunOptions(3, argv, o, error)) << error;
        // The flag tells a kernel that was asked for from the default value of the field, which
        // the value alone could not do.
        EXPECT_TRUE(o.kernelGiven);
        EXPECT_EQ(o.kernel, k);
    }
    EXPECT_NE(runOptionsUsage().find("  --kernel NAME  scalar, sse2, avx2 or neon, where"), std::string::npos);
}

TEST(Options, ThreadsAndDecomposition) {
    // Both spellings are mixed on purpose: "--threads" takes the next word as its value,
    // "--decomposition=1d" is one word, hence a count of 4.
    const char* argv[] = {"relaxbench-mpi", "--threads", "15", "--decomposition=1d"};
    RunOptions o;
    std::string error;
    ASSERT_TRUE(parseRunOptions(4, argv, o, error)) << error;
    EXPECT_EQ(o.threads, 15);
    EXPECT_EQ(o.decomposition, Decomposition::slabs);
    const char* boxes[] = {"relaxbench-mpi", "--decomposition", "2d"};
    // Fresh options, since the 15 threads parsed into the first ones would hide whether threads
    // stays 0 when not given.
    RunOptions b;
    ASSERT_TRUE(parseRunOptions(3, boxes, b, error)) << error;
    EXPECT_EQ(b.decomposition, Decomposition::boxes);
    EXPECT_EQ(b.threads, 0);  // not given
    // "3x" must fail although it starts with a number, and the empty string is a value that was
    // given but holds no number.
    for (const char* bad : {"0", "-2", "3x", ""}) {
        const char* threads[] = {"relaxbench-mpi", "--threads", bad};
        RunOptions t;
        EXPECT_FALSE(parseRunOptions(3, threads, t, error)) << bad;
        EXPECT_EQ(error.rfind("--threads wants a whole number", 0), 0u) << error;
    }
    // The options parsed earlier are reused, as after a refusal only the error is looked at; it
    // must quote the value as typed.
    const char* threeD[] = {"relaxbench-mpi", "--decomposition", "3d"};
    EXPECT_FALSE(parseRunOptions(3, threeD, o, error));
    EXPECT_EQ(error, "--decomposition wants 1d or 2d, not '3d'");
}

// The plain sweeps unless asked; the tiles' rows chosen unless given.
TEST(Options, TimeBlockAndBlockRows) {
    RunOptions plain;
    std::string error;
    const char* none[] = {"relaxbench-mpi"};
    ASSERT_TRUE(parseRunOptions(1, none, plain, error)) << error;
    EXPECT_EQ(plain.timeBlock, 1);
    EXPECT_EQ(plain.blockRows, 0);
    const char* blocked[] = {"relaxbench-mpi", "--time-block", "4", "--block-rows=9"};
    RunOptions o;
    ASSERT_TRUE(parseRunOptions(4, blocked, o, error)) << error;
    EXPECT_EQ(o.timeBlock, 4);
    EXPECT_EQ(o.blockRows, 9);
    // Both options share one range and one wording. 2147483648 is one more than the largest 32-bit
    // signed integer, so it must be refused and not wrap to a negative number.
    for (const char* option : {"--time-block", "--block-rows"})
        for (const char* bad : {"0", "-2", "3x", "", "2147483648"}) {
            const char* argv[] = {"relaxbench-mpi", option, bad};
            RunOptions refused;
            EXPECT_FALSE(parseRunOptions(3, argv, refused, error)) << option << " " << bad;
            EXPECT_EQ(error, std::string(option) + " wants a whole number from 1 to 2147483647, not '" + bad + "'");
        }
}

// OMP_NUM_THREADS as OpenMP reads its first level; unset or empty, one.
TEST(Options, ThreadsFromOmpNumThreads) {
    // A null value stands for a variable that is not set, as getenv reports it. For refused values
    // the threads field goes unread.
    struct Case {
        const char* value;
        bool accepted;
        std::int32_t threads;
    };
    // From "4,2" only the first level, 4, is taken. An empty first level, as in ",4", and a
    // trailing blank are refused.
    for (const Case c : {Case{nullptr, true, 1}, Case{"", true, 1}, Case{"4", true, 4}, Case{"4,2", true, 4},
                         Case{"0", false, 0}, Case{"many", false, 0}, Case{",4", false, 0}, Case{"4 ", false, 0}}) {
        // Starts at a count no case expects, so a call that accepts the value without storing a
        // count fails the comparison below.
        std::int32_t threads = -1;
        EXPECT_EQ(threadsFromEnvironment(c.value, threads), c.accepted) << (c.value ? c.value : "unset");
        if (c.accepted) EXPECT_EQ(threads, c.threads);
    }
}

using enum RelaxKernel;

// The outer vector is indexed by rank. The last field is the lowest rank whose list lacks avx2, or
// -1 when every rank has it.
struct ChoiceCase {
    const char* name;
    std::vector<std::vector<RelaxKernel>> ranks;  // each rank's kernels
    RelaxKernel fastest;
    int firstWithoutAvx2;
};

class KernelChoice : public testing::TestWithParam<ChoiceCase> {};

// The fastest kernel of the ranks' common set, never the fastest of one
// rank that another cannot run.
TEST_P(KernelChoice, FastestThatEveryRankRuns) {
    // The sets are pushed in rank order because firstRankWithout answers with an index into them.
    std::vector<KernelSet> sets;
    for (const auto& kernels : GetParam().ranks) sets.push_back(kernelSetOf(kernels));
    EXPECT_EQ(commonFastestKernel(sets), GetParam().fastest);
    EXPECT_EQ(firstRankWithout(sets, avx2), GetParam().firstWithoutAvx2);
    // Every case lists scalar for every rank, so there is always a common kernel and no rank is
    // without this one.
    EXPECT_EQ(firstRankWithout(sets, scalar), -1);
}

// Arm and x86 ranks share only scalar: {scalar, neon} and {scalar, sse2, avx2} leave nothing
// faster. That pair is given in both orders, so that the kernel must come out the same while the
// first rank without avx2 moves from 0 to 1. Two Arm ranks agree on neon, yet rank 0 is still the
// first without avx2.
INSTANTIATE_TEST_SUITE_P(
    Hosts, KernelChoice,
    testing::Values(ChoiceCase{"OneX86", {{scalar, sse2, avx2}}, avx2, -1},
                    ChoiceCase{"OneWithoutAvx2", {{scalar, sse2, avx2}, {scalar, sse2}}, sse2, 1},
                    ChoiceCase{"RankZeroWithoutAvx2",
                               {{scalar, sse2}, {scalar, sse2, avx2}, {scalar, sse2, avx2}}, sse2, 0},
                    ChoiceCase{"OneScalarOnly", {{scalar, sse2, avx2}, {scalar, sse2, avx2}, {scalar}}, scalar, 2},
                    ChoiceCase{"ArmBesideX86", {{scalar, neon}, {scalar, sse2, avx2}}, scalar, 0},
                    ChoiceCase{"X86BesideArm", {{scalar, sse2, avx2}, {scalar, neon}}, scalar, 1},
                    ChoiceCase{"Arms", {{scalar, neon}, {scalar, neon}}, neon, 0},
                    ChoiceCase{"ScalarOnly", {{scalar}}, scalar, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The first list is given out of order, so the order of the text must come from the set and not
// from the caller. The names joined with "or" are worded as in the refusal of an unknown --kernel.
TEST(KernelChoice, SetsReadAsTheirKernelsSlowestFirst) {
    EXPECT_EQ(kernelSetText(kernelSetOf(std::vector{avx2, scalar, sse2})), "scalar, sse2, avx2");
    EXPECT_EQ(kernelSetText(kernelSetOf(std::vector{scalar})), "scalar");
    EXPECT_EQ(allKernelNames(), "scalar, sse2, avx2 or neon");
}

// Refused cases leave out the last two fields, which aggregate initialisation then makes 0 and
// empty; the test returns before it reads them.
struct OfferCase {
    const char* text;
    bool accepted;
    int rank;
    std::vector<RelaxKernel> kernels;
};

// The quotes make a stray blank visible, as in '1 :scalar'. The suite below has no name generator,
// so its tests are numbered and this text is what tells them apart.
void PrintTo(const OfferCase& c, std::ostream* os) { *os << '\'' << c.text << '\''; }

class TestKernels : public testing::TestWithParam<OfferCase> {};

TEST_P(TestKernels, OneRankAndASetWithScalar) {
    const OfferCase& c = GetParam();
    OfferedKernels offered{};
    ASSERT_EQ(parseOfferedKernels(c.text, offered), c.accepted);
    if (!c.accepted) return;
    EXPECT_EQ(offered.rank, c.rank);
    // Sets are compared, not lists, so "12:neon,scalar" equals a set built from scalar and neon:
    // the order typed does not matter.
    EXPECT_EQ(offered.kernels, kernelSetOf(c.kernels));
}

// A set without scalar is refused even when its names are good, which keeps a kernel common to all
// ranks. Signs, blanks, empty names between or after commas, and a rank too large for its type are
// refused as well.
INSTANTIATE_TEST_SUITE_P(
    Values, TestKernels,
    testing::Values(OfferCase{"1:scalar,sse2", true, 1, {scalar, sse2}}, OfferCase{"0:scalar", true, 0, {scalar}},
                    OfferCase{"12:neon,scalar", true, 12, {scalar, neon}},
                    OfferCase{"2:scalar,sse2,avx2,neon", true, 2, {scalar, sse2, avx2, neon}},
                    OfferCase{"1:sse2", false}, OfferCase{"1:", false}, OfferCase{":scalar", false},
                    OfferCase{"-1:scalar", false}, OfferCase{"+1:scalar", false}, OfferCase{"x:scalar", false},
                    OfferCase{"1 :scalar", false}, OfferCase{"1:scalar,", false}, OfferCase{"1:scalar,,sse2", false},
                    OfferCase{"1:scalar,mmx", false}, OfferCase{"1:scalar;sse2", false}, OfferCase{"scalar", false},
                    OfferCase{"99999999999:scalar", false}));

// Every interior row once, in order, the shares within one row of each
// other, and no rank below the jmax - 1 rows its neighbours reach into.
TEST(Slabs, CoverTheInteriorRowsInOrderEvenlyAndNoneTooSmall) {
    struct Extents {
        std::int32_t jmax, kmax;
    };
    for (const Extents e : {Extents{3, 3}, Extents{5, 9}, Extents{64, 64}, Extents{17, 29}, Extents{5, 40}})
        for (std::int32_t ranks = 1; ranks <= maximumRanks(e.jmax, e.kmax); ++ranks) {
            // The row at which the next slab has to start. Checking each slab's first row against
            // it rules out both gaps and overlaps, and the final value is the total number of rows
            // handed out.
            std::int64_t next = 0;
            std::int64_t fewest = INT64_MAX, most = 0;
            for (std::int32_t r = 0; r < ranks; ++r) {
                const Slab s = slabOf(e.jmax, e.kmax, ranks, r);
                // Stops at the first slab out of place, because every later start depends on the
                // sum so far.
                ASSERT_EQ(s.firstRow, next) << e.jmax << "x" << e.kmax << " " << ranks << " " << r;
                next += s.rows;
                fewest = std::min(fewest, s.rows);
                most = std::max(most, s.rows);
            }
            // The boundary rows are not shared out: a 5 x 9 cross-section has 3 x 7 = 21 interior
            // rows.
            EXPECT_EQ(next, std::int64_t(e.jmax - 2) * (e.kmax - 2));
            EXPECT_LE(most - fewest, 1);
            // A single rank has no neighbour and is exempt; it has to be, as 3 x 3 has one
            // interior row while jmax - 1 is 2.
            if (ranks > 1) EXPECT_GE(fewest, e.jmax - 1) << e.jmax << "x" << e.kmax << " " << ranks;
        }
    // The limit is the interior rows divided by jmax - 1, rounded down, but at least 1. For 64 x
    // 64 that is 3844 / 63, so 61; for 5 x 9 it is 21 / 4, so 5; for 3 x 3 it is 1 / 2, raised to
    // 1.
    EXPECT_EQ(maximumRanks(64, 64), 61);
    EXPECT_EQ(maximumRanks(5, 9), 5);
    EXPECT_EQ(maximumRanks(3, 3), 1);
}

// A block holds the planes from one before the slab's first row to one
// after its last; the slab's rows, renumbered, start in its plane 2.
TEST(Slabs, BlockPlanesAroundTheRows) {
    // A plane has 62 interior rows. Of the 100 rows, 62 - 10 = 52 finish plane 7 and 48 begin
    // plane 8; with a plane on either side the block holds planes 6 to 9, four in all. Skipping
    // five whole planes renumbers the first row from 320 to 10.
    const SlabPlanes p = planesOf(64, Slab{62 * 5 + 10, 100});  // rows 12 of plane 7 to 47 of plane 8
    EXPECT_EQ(p.firstPlane, 6);
    EXPECT_EQ(p.kmax, 4);
    EXPECT_EQ(p.rows.first, 10);
    EXPECT_EQ(p.rows.count, 100);
    EXPECT_EQ(largestBlockPlanes(64, 64, 1), 64);
    // 3844 rows over 15 ranks give at most 257. Starting on the last row of a plane, they take 1
    // there, 248 in the next four planes and 8 in a sixth; the two planes around them make 8.
    EXPECT_EQ(largestBlockPlanes(64, 64, 15), 8);  // 257 rows can touch six planes
}

// i + 10 j + 100 k on a 3 x 2 x 2 box, stored with padded rows and planes;
// the value was computed independently from the definition.
TEST(Checksum, FollowsTheDefinitionAndChainsOverPlanes) {
    // The padding holds -1, a value no grid point has, so that reading across the end of a row
    // takes in something the definition does not. The points run from 111 to 323, each different,
    // which lets a mix-up of the three indices show.
    std::vector<float> storage(5 * 3 * 4, -1.0f);
    GridBlock b{};
    b.solution = storage.data();
    b.imax = 3;
    b.jmax = 2;
    b.kmax = 2;
    b.rowStride = 5;
    b.planeStride = 12;
    for (std::int32_t k = 1; k <= 2; ++k)
        for (std::int32_t j = 1; j <= 2; ++j)
            for (std::int32_t i = 1; i <= 3; ++i) b.solution[blockOffset(b, i, j, k)] = float(i + 10 * j + 100 * k);
    EXPECT_EQ(continueChecksum(checksumStart, b, 0, 4), 0x43958c85f73376c3u);
    // The cut after three rows falls inside the second plane, as each plane has two. The sum must
    // carry on from there as if the rows had been taken in one call.
    EXPECT_EQ(continueChecksum(continueChecksum(checksumStart, b, 0, 3), b, 3, 1), 0x43958c85f73376c3u);
}

// A block that fits the console program's record takes one when asked; any
// other gets plain arrays, with the strides of its extents. Each thread
// gets working storage of its own, room for three planes and two rows.
TEST(BlockStorage, RecordWhereItFitsArraysElsewhereAndScratchPerThread) {
    BlockStorage fits;
    ASSERT_TRUE(allocateBlock(128, 64, 64, 0.8f, true, 3, fits));
    EXPECT_NE(fits.block.record, nullptr);
    EXPECT_EQ(fits.block.kmax, 64);
    ASSERT_EQ(fits.scratch.size(), 3u);
    // The distance between two threads' pointers is one thread's whole share, so this checks the
    // room and also that the shares do not overlap.
    EXPECT_EQ(fits.scratch[1].planes - fits.scratch[0].planes, 3 * planeStride + 2 * rowStride);
    BlockStorage asked;
    // Same extents as above, now without asking: fitting the record is not enough to get one.
    ASSERT_TRUE(allocateBlock(128, 64, 64, 0.8f, false, 1, asked));
    EXPECT_EQ(asked.block.record, nullptr);
    BlockStorage large;
    // Only the row length rules out the record here, 130 against the 128 that fitted; the other
    // two extents are far smaller than before.
    ASSERT_TRUE(allocateBlock(130, 5, 6, 0.8f, true, 2, large));
    EXPECT_EQ(large.block.record, nullptr);
    EXPECT_EQ(large.block.rowStride, 130);
    EXPECT_EQ(large.block.planeStride, 650);
    EXPECT_EQ(arraySpacing(large.block), arraySpacings[0]);  // the kernels' faster path
    const std::ptrdiff_t ring = ringLength(large.block);  // rows and planes off the cache sets' period
    EXPECT_GE(ring, 3 * 650);
    // The working storage is laid out thread after thread, with the squares right behind the last
    // thread's share. Both distances must therefore be one ring and two rows of 130.
    EXPECT_EQ(large.scratch[1].planes - large.scratch[0].planes, ring + 2 * 130);
    EXPECT_EQ(large.squares - large.scratch[1].planes, ring + 2 * 130);
    // Rows 0 to 29 are all 5 x 6 rows of the block. The last point of the two arrays is then read:
    // they must hold different values there, which they could not if they overlapped at that
    // point.
    initialiseBlockRows(large.block, 0, 5 * 6, 1, 6);
    EXPECT_EQ(large.block.nextSolution[blockOffset(large.block, 130, 5, 6)], 0.0f);
    EXPECT_EQ(large.block.solution[blockOffset(large.block, 130, 5, 6)], 1.0f);
    // Writes the last of the 128 x 3 x 4 squares, one for each interior point of 130 x 5 x 6, so
    // that a checked build notices if the room is short.
    large.squares[128 * 3 * 4 - 1] = 1.0;
    BlockStorage impossible;
    // The product of these extents, 8e27, is beyond 64 bits. The size must come out as -1 and the
    // allocation must fail, instead of going ahead with a wrapped, small number.
    EXPECT_FALSE(allocateBlock(2000000000, 2000000000, 2000000000, 0.8f, true, 1, impossible));
    EXPECT_EQ(blockBytes(2000000000, 2000000000, 2000000000, 1, true), -1);
    // The first part counts 4-byte values: 13 x 3920 + 3900 = 54860 of them, or 219440 bytes. The
    // second counts 8-byte values: a ring and two rows for each of the two threads, then the 1536
    // squares.
    EXPECT_EQ(blockBytes(130, 5, 6, 2, true), (13 * (130 * 5 * 6 + 4 + 16) + 130 * 5 * 6) * 4 + (2 * (ring + 2 * 130) + 128 * 3 * 4) * 8);
}

// The fields are filled by position, so a field added to or moved in RunResult has to be matched
// here. Quotes, a newline and a control character are there for the escaping, -1 for values that
// are not known, and the repetitions are out of order so that the smallest and largest have to be
// searched for.
RunResult sampleResult() {
    // The residual is given by its bits, so the decimal and the hexadecimal form in both reports
    // come from exactly the same float.
    return {4, 1, 2, "2d", 2, 2, 128, 64, 64, 200, "avx2", 4, 9, 123456, {0.6, 0.4, 0.5}, 1, std::bit_cast<float>(0x3ADD5188u),
            0x24FFC4BD8948B35Dull, "g++ 12", "Some \"CPU\"",
            {{0, 0, "node1", 3, 3}, {0, 1, "node1", 4, 9}, {1, 0, "node\"2", -1, -1}, {1, 1, "node\"2", 7, 7}},
            {{0.25, 0.125, 0.0625, 0.5}, {0.375, 0.25, 0.125, 0.25}},
            "FAIL (why \"not\"\n)",
            {"2026-12-23T20:31:05Z",
             {"relaxbench-mpi", "--json", "\x1b"},
             "--preset dram",
             {{"node1", 2, "Some \"CPU\"", 33554432}, {"node\"2", 2, "Other", -1}},
             "Some MPI 4.1",
             "-O2 -ffp-contract=off",
             "unknown",
             {100, 200, 300, 400},
             false}};
}

// The keys before threads are those of a run without them, in their order;
// those of the repetitions and the verdict come last.
TEST(Report, JsonHasTheDocumentedKeysInOrder) {
    const std::string json = jsonReport(sampleResult());
    // regex_match has to match the whole text, so an extra, missing or moved key fails, as does a
    // missing final newline. Unknown processors and cache sizes appear as null, not -1. The rates
    // follow from the times: 6587.08 at 0.5 s is 1646.77 for each of 4 ranks and 823.385 for each
    // of 8 threads. The later raw strings use the delimiter x because the text itself contains a
    // bracket followed by a quote.
    EXPECT_TRUE(std::regex_match(
        json, std::regex(R"(\{"ranks": 4, "hosts": 1, "grid": \[128, 64, 64\], "sweeps": 200, "kernel": "avx2", )"
                         R"("seconds": 0\.5, "mflops": 6587\.08, "mflops_per_rank": 1646\.77, )"
                         R"("gosa": 0\.00168852601, "gosa_bits": "0x3ADD5188", "checksum": "0x24FFC4BD8948B35D", )"
                         R"("compiler": "g\+\+ 12", "cpu": "Some \\"CPU\\"", )"
                         R"("threads": 2, "mflops_per_thread": 823\.385, "decomposition": "2d", "rank_grid": \[2, 2\], )"
                         R"("time_block": 4, "block_rows": 9, "time_block_extra_bytes": 123456, )"
                         R"("threads_moved": 1, "placement": \[)"
                         R"(\{"rank": 0, "thread": 0, "host": "node1", "cpu_first": 3, "cpu_last": 3\}, )"
                         R"(\{"rank": 0, "thread": 1, "host": "node1", "cpu_first": 4, "cpu_last": 9\}, )"
                         R"(\{"rank": 1, "thread": 0, "host": "node\\"2", "cpu_first": null, "cpu_last": null\}, )"
                         R"(\{"rank": 1, "thread": 1, "host": "node\\"2", "cpu_first": 7, "cpu_last": 7\}\], )"
                         R"("seconds_min": 0\.4, "seconds_max": 0\.6, "mflops_min": 5489\.23, "mflops_max": 8233\.85, )"
                         R"("warmups": 1, "repetitions": \[0\.6, 0\.4, 0\.5\], )"
                         R"("rank_times": \[\{"rank": 0, "update": 0\.25, "copy": 0\.125, "halo_wait": 0\.0625, )"
                         R"("chain_wait": 0\.5\}, \{"rank": 1, "update": 0\.375, "copy": 0\.25, "halo_wait": 0\.125, )"
                         R"x("chain_wait": 0\.25\}\], "schema": 1, "date": "2026-12-23T20:31:05Z", )x"
                         R"x("command_line": \["relaxbench-mpi", "--json", "\\u001b"\], "grid_source": "--preset dram", )x"
                         R"x("host_list": \[\{"name": "node1", "ranks": 2, "cpu": "Some \\"CPU\\"", )x"
                         R"x("last_level_cache_bytes": 33554432\}, \{"name": "node\\"2", "ranks": 2, "cpu": "Other", )x"
                         R"x("last_level_cache_bytes": null\}\], "mpi_library": "Some MPI 4\.1", )x"
                         R"x("compiler_flags": "-O2 -ffp-contract=off", "revision": "unknown", )x"
                         R"x("grid_bytes_per_rank": \[100, 200, 300, 400\], "fits_in_cache": false, )x"
                         R"x("result": "FAIL \(why \\"not\\"\\n\)"\}\n)x")))
        << json;
}

TEST(Report, TextShowsGosaInTheConsoleProgramsField) {
    // Unlike the JSON test, this looks for pieces of the text, so lines may be added between them
    // without breaking it.
    const std::string text = textReport(sampleResult());
    EXPECT_NE(text.find(" Gosa :  1.6885260E-03 (0x3ADD5188)\n"), std::string::npos) << text;
    // The rate runs against the time: the longest repetition, 0.6 s, gives the lowest MFLOPS and
    // the shortest, 0.4 s, the highest.
    EXPECT_NE(text.find(" repetitions : 3 timed, after 1 untimed warm-up\n"
                        " seconds : 0.500000 (median; min 0.400000, max 0.600000)\n"
                        " MFLOPS : 6587.08 (median; min 5489.23, max 8233.85)   per rank : 1646.77\n"),
              std::string::npos)
        << text;
    // The mean is over the ranks listed, for update (0.25 + 0.375) / 2 = 0.3125. The verdict is
    // printed as it is, so its newline breaks the line here where the JSON report escapes it.
    EXPECT_NE(text.find(" time per repetition in seconds, min / mean / max over the ranks :\n"
                        "   update     : 0.250000 / 0.312500 / 0.375000\n"
                        "   copy       : 0.125000 / 0.187500 / 0.250000\n"
                        "   halo wait  : 0.062500 / 0.093750 / 0.125000\n"
                        "   chain wait : 0.250000 / 0.375000 / 0.500000\n"
                        "result: FAIL (why \"not\"\n)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" checksum : 0x24FFC4BD8948B35D\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" threads : 2 per rank, 8 in all\n decomposition : 2d, 2 x 2 ranks (j x k)\n"),
              std::string::npos)
        << text;
    // A thread whose first and last processor agree shows one number, one that differs shows both,
    // and -1 reads as unknown. The count of moved threads comes from the result's own field.
    EXPECT_NE(text.find(" placement (processor at the start of the sweeps; 1 moved) :\n"
                        "   rank 0 thread 0 : node1 cpu 3\n"
                        "   rank 0 thread 1 : node1 cpu 4, moved to 9\n"
                        "   rank 1 thread 0 : node\"2 cpu unknown\n"
                        "   rank 1 thread 1 : node\"2 cpu 7\n"),
              std::string::npos)
        << text;
}

// Nothing for the first two seconds, then at most four lines a second on
// one terminal line, the last sweep always, and the line cleared at the end.
TEST(SweepProgress, AppearsAfterTwoSecondsAndIsClearedAtTheEnd) {
    // The child process is there so that what the progress line writes to standard error can be
    // captured. The times are passed in, so nothing has to wait.
    const auto r = testing_support::runForked([] {
        SweepProgress p = startSweepProgress(true, 10, 100.0);
        showSweepProgress(p, 1, 101.0);
        showSweepProgress(p, 3, 102.5);
        // Only 0.1 s after the line for sweep 3, so this one is dropped; sweep 6, at 0.5 s after
        // it, is shown.
        showSweepProgress(p, 4, 102.6);
        showSweepProgress(p, 6, 103.0);
        // Again just 0.1 s after the line before, but this is sweep 10 of 10 and must appear
        // regardless.
        showSweepProgress(p, 10, 103.1);
        endSweepProgress(p);
        // With the display off nothing may be written, not even five seconds in, nor may the end
        // clear a line that was never drawn.
        SweepProgress quiet = startSweepProgress(false, 10, 100.0);
        showSweepProgress(quiet, 5, 105.0);
        endSweepProgress(quiet);
        return 0;
    });
    // Each line starts with a carriage return and overwrites the one before. The 32 blanks more
    // than cover the 14 characters of "sweep 10 of 10", and the last return leaves the cursor at
    // the start.
    EXPECT_EQ(r.err, "\rsweep 3 of 10\rsweep 6 of 10\rsweep 10 of 10\r" + std::string(32, ' ') + "\r");
}

// --memory counts what the blocked sweeps keep beside the arrays (a ring
// for each sweep of a group in every thread, rows on cache lines): their
// grid fits the budget with it, where the plain sweeps' grid would not.
TEST(Memory, CountsTheBlockedSweepsRings) {
    const char* argv[] = {"relaxbench-mpi", "--memory", "64M", "--time-block", "8", "--sweeps", "8"};
    RunOptions blocked;
    std::string reason;
    ASSERT_TRUE(parseRunOptions(7, argv, blocked, reason)) << reason;
    // A copy that differs only in the time block, so any difference between the two grids comes
    // from the blocked sweeps' storage.
    RunOptions plain = blocked;
    plain.timeBlock = 1;
    constexpr std::int64_t budget = std::int64_t(64) << 20;
    constexpr std::int32_t threads = 4;
    GridExtents blockedGrid{}, plainGrid{};
    // The hosts' names and their budgets are parallel lists, here with one entry each; the budget
    // is the 64M of the command line in bytes.
    ASSERT_TRUE(sizeGridToMemory(blocked, threads, {"host"}, {budget}, blockedGrid, reason)) << reason;
    ASSERT_TRUE(sizeGridToMemory(plain, threads, {"host"}, {budget}, plainGrid, reason)) << reason;
    EXPECT_LT(blockedGrid.jmax, plainGrid.jmax);
    // Both grids are measured with the blocked sweeps' workspace, the plain one too; its own
    // smaller need would say nothing about whether the rings were counted.
    const SweepWorkspace w = sweepWorkspace(8, 8, threads);
    const auto bytesOf = [&](const GridExtents& g) {
        return blockBytes(g.imax, g.jmax, g.kmax, threads, false, w.ringsPerThread, w.rowsOnLines);
    };
    EXPECT_LE(bytesOf(blockedGrid), budget);
    // Shows that the smaller grid was needed: with the rings added, the plain grid goes over the
    // budget.
    EXPECT_GT(bytesOf(plainGrid), budget);
}

}  // namespace
