// The decomposition a run takes: the one asked for or measured faster, or
// the reason the ranks are refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mpi/setup/decomposition_choice.h"
#include "mpi/setup/run_options.h"
#include "mpi/setup/run_shape.h"

namespace {

// One row of the table. Whether the case is accepted decides how its outcome is read: as the kind
// and the grid Pj x Pk, or as the whole text of the refusal.
struct ChoiceCase {
    std::int32_t jmax, kmax, ranks;
    Decomposition asked;
    bool accepted;
    std::string outcome;  // "1d 1x4", or the reason
};

// googletest finds this overload by argument-dependent lookup and names a failing case by its grid
// and ranks instead of the struct's bytes.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.jmax << "x" << c.kmax << " " << c.ranks; }

class Choice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(Choice, AskedForOrMeasuredFasterElseTheReason) {
    const ChoiceCase& c = GetParam();
    RunOptions o;
    o.imax = 8;
    o.jmax = c.jmax;
    o.kmax = c.kmax;
    o.decomposition = c.asked;
    // The expected refusals quote "--grid 8x8x5", so the shape must say that the grid came from
    // that option.
    o.gridSource = GridSource::grid;
    DecompositionChoice choice{};
    std::string reason;
    ASSERT_EQ(chooseDecomposition(shapeOf(o, askedGrid(o)), c.ranks, choice, reason), c.accepted) << reason;
    if (c.accepted)
        EXPECT_EQ(std::string(decompositionName(choice.kind)) + " " + std::to_string(choice.grid.ranksJ) + "x" +
                      std::to_string(choice.grid.ranksK),
                  c.outcome);
    else
        EXPECT_EQ(reason, c.outcome);
}

using enum Decomposition;

// With 8 rows and 5 planes, 6 x 3 = 18 rows are interior. At 7 a rank, slabs have room for 18 / 7
// = 2 ranks, so 3 are refused in 1d, while the free choice turns to 2d 3x1. 17 is prime and would
// need 17 ranks along one direction, above both 6 and 3. 8 x 4 leaves 12 rows and room for one
// slab, which also covers the singular "1 rank".
INSTANTIATE_TEST_SUITE_P(
    Ranks, Choice,
    testing::Values(
        ChoiceCase{64, 64, 4, slabs, true, "1d 1x4"}, ChoiceCase{64, 64, 4, boxes, true, "2d 2x2"},
        ChoiceCase{64, 64, 15, chosen, true, "2d 3x5"}, ChoiceCase{64, 64, 61, chosen, true, "2d 1x61"},
        ChoiceCase{8, 5, 3, slabs, false,
                   "--grid 8x8x5 has 18 interior rows and each rank needs at least 7, so at most 2 ranks, but this run "
                   "has 3"},
        ChoiceCase{8, 5, 3, chosen, true, "2d 3x1"},
        ChoiceCase{8, 5, 19, chosen, false,
                   "--grid 8x8x5 has 6 x 3 interior rows (j x k) and each rank needs at least one, so at most 18 ranks "
                   "in 2d, but this run has 19"},
        ChoiceCase{8, 5, 17, boxes, false,
                   "--grid 8x8x5 has 6 x 3 interior rows (j x k), and 17 ranks do not split into Pj x Pk with Pj at "
                   "most 6 and Pk at most 3"},
        ChoiceCase{8, 4, 2, slabs, false,
                   "--grid 8x8x4 has 12 interior rows and each rank needs at least 7, so at most 1 rank, but this run "
                   "has 2"}),
    [](const auto& info) { return "case_" + std::to_string(info.index); });

// A refusal names the grid by what the user gave, never by an option the
// user did not give.
TEST(Choice, NamesTheGridByWhatTheUserGave) {
    struct Case {
        std::vector<const char*> arguments;
        // Written out rather than computed, so that the --memory case does not depend on the host
        // that runs the test.
        GridExtents grid;  // as resolved
        const char* named;
    };
    const Case cases[] = {
        {{"--grid", "8x4x4"}, {8, 4, 4}, "--grid 8x4x4"},
        {{}, {128, 64, 64}, "the default grid 128x64x64"},
        {{"--preset", "l2"}, {32, 16, 16}, "--preset l2 (grid 32x16x16)"},
        {{"--memory", "10T"}, {8824, 4412, 4412}, "--memory 10T (grid 8824x4412x4412)"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"relaxbench-mpi"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        RunOptions o;
        std::string error;
        ASSERT_TRUE(parseRunOptions(int(argv.size()), argv.data(), o, error)) << error;
        const RunShape shape = shapeOf(o, c.grid);
        EXPECT_EQ(gridNamed(shape), c.named);
        DecompositionChoice choice{};
        // 1 << 30 ranks exceed even the largest grid's 4410 x 4410 = 19448100 interior rows, so
        // each case is refused and leaves a message to read.
        ASSERT_FALSE(chooseDecomposition(shape, 1 << 30, choice, error));
        // rfind from position 0 can match only at the start, so this compares the message's
        // opening and leaves the rest free.
        EXPECT_EQ(error.rfind(std::string(c.named) + " has ", 0), 0u) << error;
    }
}

}  // namespace
