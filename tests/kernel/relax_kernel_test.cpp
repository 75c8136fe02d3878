// Every kernel this CPU can run against the literal loop, bit for bit: gosa
// and both whole solution arrays after each sweep; on the one grid and on a
// block of separate, padded arrays, the form a rank's slab takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <limits>
#include <ostream>
#include <tuple>
#include <vector>

#include "kernel/relax_kernel.h"

#include "support/grid_state.h"
#include "reference/reference_relax.h"

namespace {

struct Solutions {
    std::vector<float> solution;
    std::vector<float> nextSolution;
};

Solutions saveSolutions() {
    return {{grid.solution, grid.solution + gridPoints}, {grid.nextSolution, grid.nextSolution + gridPoints}};
}

void restoreSolutions(const Solutions& s) {
    std::copy(s.solution.begin(), s.solution.end(), grid.solution);
    std::copy(s.nextSolution.begin(), s.nextSolution.end(), grid.nextSolution);
}

// Each sweep of the kernel starts where the reference's previous one ended
// and must end as the reference's does. Checking after every sweep matters:
// a wrong low bit of one sweep can be swamped in the next. Returns the last
// sweep's gosa.
std::uint32_t expectKernelMatchesReference(RelaxKernel kernel, std::int32_t sweeps) {
    EXPECT_TRUE(forceRelaxKernel(kernel));
    float expectedGosa = -1.0f;
    for (std::int32_t s = 0; s < sweeps; ++s) {
        const Solutions before = saveSolutions();
        referenceRelax(1, expectedGosa);
        const Solutions expected = saveSolutions();
        restoreSolutions(before);
        float gosa = -1.0f;
        relax(1, gosa);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(gosa), std::bit_cast<std::uint32_t>(expectedGosa)) << "sweep " << s;
        EXPECT_EQ(firstDifference(grid.solution, expected.solution.data()), -1) << "sweep " << s;
        EXPECT_EQ(firstDifference(grid.nextSolution, expected.nextSolution.data()), -1) << "sweep " << s;
        if (testing::Test::HasFailure()) break;
    }
    return std::bit_cast<std::uint32_t>(expectedGosa);
}

struct Sweeps {
    std::int32_t count;
};

void PrintTo(Sweeps s, std::ostream* os) { *os << s.count << " sweeps"; }

class StandardProblem : public testing::TestWithParam<std::tuple<RelaxKernel, Sweeps>> {};

TEST_P(StandardProblem, MatchesReferenceAndKnownSum) {
    const auto [kernel, sweeps] = GetParam();
    configureStandard(128, 64, 64);
    EXPECT_EQ(expectKernelMatchesReference(kernel, sweeps.count), sweeps.count == 1 ? 0x3B5FF080u : 0x3ADD5188u);
}

INSTANTIATE_TEST_SUITE_P(Kernels, StandardProblem,
                         testing::Combine(testing::ValuesIn(availableRelaxKernels().begin(),
                                                            availableRelaxKernels().end()),
                                          testing::Values(Sweeps{1}, Sweeps{200})),
                         printedName);

struct RandomCase {
    std::int32_t imax, jmax, kmax;
    std::uint32_t seed;
    std::int32_t sweeps;
};

// Row lengths around every vector width and remainder, a row through the
// last declared column, and the whole declared box.
constexpr RandomCase randomCases[] = {
    {3, 3, 3, 11, 3},   {4, 3, 3, 12, 3},  {5, 3, 3, 13, 3},  {6, 3, 3, 14, 3},   {7, 3, 3, 15, 3},
    {129, 3, 3, 16, 3}, {10, 5, 4, 17, 3}, {37, 6, 9, 18, 3}, {129, 65, 65, 19, 2},
};

// Shown by its extents, which tell the cases apart.
void PrintTo(const RandomCase& c, std::ostream* os) { *os << c.imax << 'x' << c.jmax << 'x' << c.kmax; }

class RandomData : public testing::TestWithParam<std::tuple<RelaxKernel, RandomCase>> {};

TEST_P(RandomData, MatchesReference) {
    const auto [kernel, c] = GetParam();
    randomiseGrid(c.imax, c.jmax, c.kmax, c.seed);
    expectKernelMatchesReference(kernel, c.sweeps);
}

INSTANTIATE_TEST_SUITE_P(Kernels, RandomData,
                         testing::Combine(testing::ValuesIn(availableRelaxKernels().begin(),
                                                            availableRelaxKernels().end()),
                                          testing::ValuesIn(randomCases)),
                         printedName);

// The grid's active box copied into separate arrays with rows and planes
// padded, so that a stride mixed up with the grid's shows; or into one
// allocation, the arrays at the offsets of one of the kernels' spacings.
class PaddedBlock {
public:
    PaddedBlock(std::int32_t rowPadding, std::int32_t planePadding, bool spaced = false) {
        const std::ptrdiff_t rs = grid.imax + rowPadding;
        const std::ptrdiff_t ps = rs * grid.jmax + planePadding;
        const std::ptrdiff_t length = ps * grid.kmax;
        GridBlock from = gridBlock();
        float* sources[spacedArrays];
        spacedArraysOf(from, sources);
        const std::ptrdiff_t spacing =
            spaced ? *std::find_if(std::begin(arraySpacings), std::end(arraySpacings),
                                   [length](std::ptrdiff_t s) { return s >= length; })
                   : length + 16;
        const auto offset = [spaced, spacing](int a) { return spaced ? spacedOffset(spacing, a) : spacing * a; };
        storage_.assign(std::size_t(offset(spacedArrays - 1) + spacing), -7.0f);
        float* copies[spacedArrays];
        for (int a = 0; a < spacedArrays; ++a) copies[a] = storage_.data() + offset(a);
        block_ = {{copies[0], copies[1], copies[2], copies[3], copies[4], copies[5], copies[6], copies[7], copies[8],
                   copies[9]},
                  copies[11], copies[13], copies[10], copies[12], grid.imax, grid.jmax, grid.kmax, rs, ps,
                  grid.relaxationFactor, nullptr};
        forEachPoint([&](std::ptrdiff_t n, std::int32_t g) {
            for (int a = 0; a < spacedArrays; ++a) copies[a][n] = sources[a][g];
        });
        planes_.assign(std::size_t(ringLength(block_)), 0.0);
        rowSquares_.assign(std::size_t(2 * rs), 0.0);
        squares_.assign(std::size_t(std::max<std::int64_t>(interiorPoints(block_), 1)), 0.0);
    }

    // Both solutions equal the grid's over the active box.
    bool matchesGrid() const {
        bool same = true;
        forEachPoint([&](std::ptrdiff_t n, std::int32_t g) {
            same = same && std::bit_cast<std::uint32_t>(block_.solution[n]) ==
                               std::bit_cast<std::uint32_t>(grid.solution[g]) &&
                   std::bit_cast<std::uint32_t>(block_.nextSolution[n]) ==
                       std::bit_cast<std::uint32_t>(grid.nextSolution[g]);
        });
        return same;
    }

    UpdatePass pass(bool storeSquares) {
        return {block_,  {planes_.data(), rowSquares_.data()}, storeSquares ? squares_.data() : nullptr, nullptr,
                nullptr, allInteriorRows(block_)};
    }
    const GridBlock& block() const { return block_; }
    const double* squares() const { return squares_.data(); }

private:
    template <class Visit>
    void forEachPoint(Visit visit) const {
        for (std::int32_t k = 1; k <= grid.kmax; ++k)
            for (std::int32_t j = 1; j <= grid.jmax; ++j)
                for (std::int32_t i = 1; i <= grid.imax; ++i) visit(blockOffset(block_, i, j, k), gridIndex(i, j, k));
    }

    std::vector<float> storage_;
    std::vector<double> planes_, rowSquares_, squares_;
    GridBlock block_{};
};

class ArrayBlock : public testing::TestWithParam<std::tuple<RelaxKernel, RandomCase>> {};

// Every sweep sums its rows in the pass, except the last, which stores its
// squares and sums them afterwards: both must give the reference's gosa.
TEST_P(ArrayBlock, MatchesReferenceSummingInThePassOrAfterIt) {
    const auto [kernel, c] = GetParam();
    randomiseGrid(c.imax, c.jmax, c.kmax, c.seed);
    PaddedBlock padded(3, 5);
    ASSERT_EQ(arraySpacing(padded.block()), 0);
    for (std::int32_t s = 0; s < c.sweeps; ++s) {
        const bool last = s + 1 == c.sweeps;
        float expected = -1.0f;
        referenceRelax(1, expected);
        float gosa = 0.0f;
        updatePass(kernel, padded.pass(last), gosa);
        copyPass(padded.block(), allInteriorRows(padded.block()));
        if (last) {
            const GridBlock& b = padded.block();
            const std::int64_t rows = interiorPoints(b) == 0 ? 0 : std::int64_t(b.jmax - 2) * (b.kmax - 2);
            gosa = continueRowSums(0.0f, padded.squares(), rows, b.imax - 2);
        }
        EXPECT_EQ(std::bit_cast<std::uint32_t>(gosa), std::bit_cast<std::uint32_t>(expected)) << "sweep " << s;
        EXPECT_TRUE(padded.matchesGrid()) << "sweep " << s;
        if (testing::Test::HasFailure()) break;
    }
}

// A rank updates only its own rows, which may start and end inside a plane:
// update passes over consecutive row ranges, each continuing gosa, then
// their copy passes, must give what one pass over all rows gives. A grid of
// one row splits into an empty range, the row, and another empty range.
TEST_P(ArrayBlock, ConsecutiveRowRangesAddUpToTheWholePass) {
    const auto [kernel, c] = GetParam();
    randomiseGrid(c.imax, c.jmax, c.kmax, c.seed);
    PaddedBlock padded(1, 2);
    const RowRange all = allInteriorRows(padded.block());
    float expected = -1.0f;
    referenceRelax(1, expected);
    const std::int64_t cuts[] = {0, all.count / 3, all.count / 3 + 1, all.count};
    float gosa = 0.0f;
    for (int part = 0; part < 3; ++part) {
        UpdatePass pass = padded.pass(false);
        pass.rows = {cuts[part], cuts[part + 1] - cuts[part]};
        updatePass(kernel, pass, gosa);
    }
    for (int part = 0; part < 3; ++part) copyPass(padded.block(), {cuts[part], cuts[part + 1] - cuts[part]});
    EXPECT_EQ(std::bit_cast<std::uint32_t>(gosa), std::bit_cast<std::uint32_t>(expected));
    EXPECT_TRUE(padded.matchesGrid());
}

// A pass over no rows, wherever they would start, changes neither solution
// and leaves gosa as it was.
TEST_P(ArrayBlock, AnEmptyRowRangeChangesNothingAndLeavesGosaAlone) {
    const auto [kernel, c] = GetParam();
    randomiseGrid(c.imax, c.jmax, c.kmax, c.seed);
    PaddedBlock padded(0, 3);
    const RowRange all = allInteriorRows(padded.block());
    for (const std::int64_t first : {std::int64_t(0), all.count / 2, all.count}) {
        UpdatePass pass = padded.pass(false);
        pass.rows = {first, 0};
        float gosa = 0.25f;
        updatePass(kernel, pass, gosa);
        copyPass(padded.block(), pass.rows);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(gosa), std::bit_cast<std::uint32_t>(0.25f)) << "from row " << first;
        EXPECT_TRUE(padded.matchesGrid()) << "from row " << first;
    }
}

// The blocked sweeps run a sweep as one-plane passes through one scratch,
// each going on with the ring and the row sum the one before left, over
// the same rows of every plane, and take the two solutions in turn: the
// same bits as one pass, in whichever array the pass writes.
void expectPlaneByPlaneMatchesReference(RelaxKernel kernel, PaddedBlock& padded, bool intoSolution) {
    const GridBlock& b = padded.block();
    if (interiorPoints(b) == 0) return;
    const std::ptrdiff_t length = b.planeStride * b.kmax;
    // Written into solution, the pass reads the grid's solution from nextSolution.
    if (intoSolution) std::swap_ranges(b.solution, b.solution + length, b.nextSolution);
    float expected = -1.0f;
    referenceRelax(1, expected);
    float gosa = 0.0f;
    for (std::int32_t k = 2; k < b.kmax; ++k) {
        UpdatePass pass = padded.pass(false);
        pass.rows = {std::int64_t(k - 2) * (b.jmax - 2), b.jmax - 2};
        pass.ringContinues = k > 2;
        pass.leavesLastRow = k + 1 < b.kmax;
        pass.intoSolution = intoSolution;
        updatePass(kernel, pass, gosa);
    }
    if (intoSolution) std::swap_ranges(b.solution, b.solution + length, b.nextSolution);
    copyPass(b, allInteriorRows(b));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(gosa), std::bit_cast<std::uint32_t>(expected));
    EXPECT_TRUE(padded.matchesGrid());
}

TEST_P(ArrayBlock, PlaneByPlanePassesIntoEitherSolutionAddUpToOnePass) {
    const auto [kernel, c] = GetParam();
    for (const bool intoSolution : {false, true}) {
        randomiseGrid(c.imax, c.jmax, c.kmax, c.seed);
        PaddedBlock padded(2, 3);
        expectPlaneByPlaneMatchesReference(kernel, padded, intoSolution);
    }
}

// The arrays at a spacing's offsets take the kernels' other path, which
// addresses every stream from one register: the same bits as the literal
// loop.
class SpacedBlock : public testing::TestWithParam<std::tuple<RelaxKernel, RandomCase>> {};

TEST_P(SpacedBlock, MatchesReferenceSummingInThePassOrAfterIt) {
    const auto [kernel, c] = GetParam();
    randomiseGrid(c.imax, c.jmax, c.kmax, c.seed);
    PaddedBlock spaced(0, 0, true);
    ASSERT_NE(arraySpacing(spaced.block()), 0);
    for (std::int32_t s = 0; s < c.sweeps; ++s) {
        const bool last = s + 1 == c.sweeps;
        float expected = -1.0f;
        referenceRelax(1, expected);
        float gosa = 0.0f;
        updatePass(kernel, spaced.pass(last), gosa);
        copyPass(spaced.block(), allInteriorRows(spaced.block()));
        if (last) gosa = continueRowSums(0.0f, spaced.squares(), allInteriorRows(spaced.block()).count, c.imax - 2);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(gosa), std::bit_cast<std::uint32_t>(expected)) << "sweep " << s;
        EXPECT_TRUE(spaced.matchesGrid()) << "sweep " << s;
        if (testing::Test::HasFailure()) break;
    }
}

TEST_P(SpacedBlock, PlaneByPlanePassesIntoEitherSolutionAddUpToOnePass) {
    const auto [kernel, c] = GetParam();
    for (const bool intoSolution : {false, true}) {
        randomiseGrid(c.imax, c.jmax, c.kmax, c.seed);
        PaddedBlock spaced(0, 0, true);
        expectPlaneByPlaneMatchesReference(kernel, spaced, intoSolution);
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, SpacedBlock,
                         testing::Combine(testing::ValuesIn(availableRelaxKernels().begin(),
                                                            availableRelaxKernels().end()),
                                          testing::ValuesIn(randomCases)),
                         printedName);

INSTANTIATE_TEST_SUITE_P(Kernels, ArrayBlock,
                         testing::Combine(testing::ValuesIn(availableRelaxKernels().begin(),
                                                            availableRelaxKernels().end()),
                                          testing::ValuesIn(randomCases)),
                         printedName);

// The hook sees every plane of solution before the pass reads it, in order,
// so a plane that arrives late can be waited for just in time.
TEST(UpdatePassHook, SeesEachPlaneOnceInOrderBeforeItIsRead) {
    configureStandard(10, 6, 7);
    PaddedBlock padded(0, 0);
    struct Seen {
        std::vector<std::int32_t> planes;
        float* solution;
        std::ptrdiff_t planeStride;
    } seen{{}, padded.block().solution, padded.block().planeStride};
    UpdatePass pass = padded.pass(false);
    pass.hookContext = &seen;
    // A plane not yet announced holds NaN, which would reach gosa if read.
    for (std::ptrdiff_t n = 0; n < 7 * seen.planeStride; ++n) seen.solution[n] = std::numeric_limits<float>::quiet_NaN();
    PaddedBlock fresh(0, 0);
    pass.beforePlane = [](void* context, std::int32_t k) {
        auto& s = *static_cast<Seen*>(context);
        s.planes.push_back(k);
        const float value = static_cast<float>(double((k - 1) * (k - 1)) / 36.0);
        std::fill_n(s.solution + s.planeStride * (k - 1), s.planeStride, value);
    };
    float gosa = 0.0f;
    updatePass(availableRelaxKernels().back(), pass, gosa);
    EXPECT_EQ(seen.planes, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7}));
    float expected = 0.0f;
    updatePass(availableRelaxKernels().back(), fresh.pass(false), expected);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(gosa), std::bit_cast<std::uint32_t>(expected));
}

}  // namespace

// The ring of a block outside a record: the nine rows a point reads lie
// in different cache sets, whatever the block's strides. Rows of 2^n
// doubles put them all in one set, and a 512-point grid swept from the
// caches at half the speed of a 500-point one.
TEST(RingStrides, RowsAnOddNumberOfLinesApartAndPlanesHalfAPageOffAPagesStart) {
    struct Case {
        std::ptrdiff_t rowStride;
        std::int32_t jmax;
        RingStrides expected;
    };
    for (const Case c : {Case{512, 258, {520, 134400}}, Case{128, 64, {136, 8960}}, Case{130, 5, {136, 768}},
                         Case{40, 3, {40, 256}}, Case{7, 5, {8, 256}}, Case{1024, 1, {1032, 1280}}}) {
        GridBlock b{};
        b.rowStride = c.rowStride;
        b.jmax = c.jmax;
        const RingStrides s = ringStridesOf(b);
        EXPECT_EQ(s.row, c.expected.row) << c.rowStride << " x " << c.jmax;
        EXPECT_EQ(s.plane, c.expected.plane) << c.rowStride << " x " << c.jmax;
        EXPECT_GE(s.plane, s.row * c.jmax);
        EXPECT_EQ(ringLength(b), 3 * s.plane);
    }
    GridBlock record{};
    record.record = &grid;
    EXPECT_EQ(ringStridesOf(record).row, rowStride);
    EXPECT_EQ(ringStridesOf(record).plane, planeStride);
}
