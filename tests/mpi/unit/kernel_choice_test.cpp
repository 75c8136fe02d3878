// The kernel every rank runs: the fastest of the set that all ranks offer,
// and the offers a test reads in place of a rank's CPU.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mpi/setup/kernel_choice.h"

namespace {

using enum RelaxKernel;

struct ChoiceCase {
    const char* name;
    std::vector<std::vector<RelaxKernel>> ranks;  // each rank's kernels
    RelaxKernel fastest;
    // An index into ranks, or -1 where each of them has avx2.
    int firstWithoutAvx2;
};

class KernelChoice : public testing::TestWithParam<ChoiceCase> {};

// The fastest kernel of the ranks' common set, never the fastest of one
// rank that another cannot run.
TEST_P(KernelChoice, FastestThatEveryRankRuns) {
    // The sets are kept in rank order, since firstRankWithout answers with a position in this
    // vector.
    std::vector<KernelSet> sets;
    for (const auto& kernels : GetParam().ranks) sets.push_back(kernelSetOf(kernels));
    EXPECT_EQ(commonFastestKernel(sets), GetParam().fastest);
    EXPECT_EQ(firstRankWithout(sets, avx2), GetParam().firstWithoutAvx2);
    // Each case gives scalar to all its ranks, so the common set is never empty and this search
    // finds no one.
    EXPECT_EQ(firstRankWithout(sets, scalar), -1);
}

// An Arm rank and an x86 rank share only scalar, so neither neon nor avx2 may win there. The
// expected rank follows the order: 0 with the Arm first, 1 with it second. The case names become
// test names, so they must be unique and hold only letters, digits and underscores.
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

// The kernels are given out of order, which shows that the text follows the set's own order and
// not the caller's.
TEST(KernelChoice, SetsReadAsTheirKernelsSlowestFirst) {
    EXPECT_EQ(kernelSetText(kernelSetOf(std::vector{avx2, scalar, sse2})), "scalar, sse2, avx2");
    EXPECT_EQ(kernelSetText(kernelSetOf(std::vector{scalar})), "scalar");
    EXPECT_EQ(allKernelNames(), "scalar, sse2, avx2 or neon");
}

// Refused cases leave rank and kernels at their defaults; the test returns before it would read
// them.
struct OfferCase {
    const char* text;
    bool accepted;
    int rank;
    std::vector<RelaxKernel> kernels;
};

// Quotes make stray spaces in the text visible when a case fails.
void PrintTo(const OfferCase& c, std::ostream* os) { *os << '\'' << c.text << '\''; }

class TestKernels : public testing::TestWithParam<OfferCase> {};

TEST_P(TestKernels, OneRankAndASetWithScalar) {
    const OfferCase& c = GetParam();
    OfferedKernels offered{};
    ASSERT_EQ(parseOfferedKernels(c.text, offered), c.accepted);
    if (!c.accepted) return;
    EXPECT_EQ(offered.rank, c.rank);
    EXPECT_EQ(offered.kernels, kernelSetOf(c.kernels));
}

// The order of the names does not matter, as "12:neon,scalar" shows, but scalar must be among
// them, so "1:sse2" is refused. The rank is plain digits: a sign, a space or a number too large
// for an int is refused. So are an empty name between or after commas, an unknown name and another
// separator.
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

}  // namespace
