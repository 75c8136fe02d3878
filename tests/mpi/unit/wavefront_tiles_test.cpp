// The shape of the temporally blocked sweeps, checked without running a
// kernel: the groups add up to the run's sweeps; in each group the tiles
// cover every sweep's rows and planes once and nothing beyond them; and
// every row a sweep reads holds what the sweep before it wrote there,
// whatever order the threads take the tiles in, so long as each tile's
// step waits for the same step of the tile below.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "mpi/decompose/box_decomposition.h"
#include "mpi/decompose/rank_share.h"
#include "mpi/sweep/wavefront_tiles.h"

namespace {

// Sweep s of a group, one tile's rows of plane k, at step m of the group.
struct Pass {
    std::int32_t tile;
    std::int32_t step;
    std::int32_t sweep;
    std::int32_t k;
    Span rows;
};

std::string textOf(const Pass& p) {
    return "tile " + std::to_string(p.tile) + " sweep " + std::to_string(p.sweep) + " plane " + std::to_string(p.k) +
           " step " + std::to_string(p.step);
}

// The passes of a group as the blocked sweeps run them: at step m, sweep s
// over plane firstPlane + m - (s - 1) where that plane is one of its level.
std::vector<Pass> passesOf(const OwnedBox& box, const Tiling& t, const Group& g) {
    std::vector<Pass> passes;
    const std::int32_t firstPlane = levelBox(box, g.length, 1).k.first;
    for (std::int32_t n = 0; n < t.tiles; ++n)
        for (std::int32_t m = 0; m < g.steps; ++m)
            for (std::int32_t s = 1; s <= g.length; ++s) {
                const LevelBox level = levelBox(box, g.length, s);
                const std::int32_t k = firstPlane + m - (s - 1);
                const Span rows = tileRows(t, n, s, level.j);
                if (k >= level.k.first && k <= level.k.last && !rows.empty()) passes.push_back({n, m, s, k, rows});
            }
    return passes;
}

// Whether a surely comes before b: in one tile, at an earlier step or an
// earlier sweep of the step; in a higher tile, whose step m starts once the
// tile below has finished its step m, at a step no earlier. Nothing orders
// a higher tile's pass before a lower one's.
bool surelyBefore(const Pass& a, const Pass& b) {
    if (a.tile == b.tile) return a.step < b.step || (a.step == b.step && a.sweep < b.sweep);
    return a.tile < b.tile && a.step <= b.step;
}

bool within(Span s, std::int32_t x) { return x >= s.first && x <= s.last; }

// The rows of the first fault found, and how many there were.
struct Faults {
    int count = 0;
    std::string first;
    void add(const std::string& what) {
        if (count++ == 0) first = what;
    }
};

// Every row of sweep s's level is in one tile's rows, the tiles in order,
// and every tile's rows of it are on each of the level's planes once.
void checkCoverage(const OwnedBox& box, const Tiling& t, const Group& g, const std::vector<Pass>& passes,
                   Faults& faults) {
    for (std::int32_t s = 1; s <= g.length; ++s) {
        const LevelBox level = levelBox(box, g.length, s);
        std::int32_t next = level.j.first;
        for (std::int32_t n = 0; n < t.tiles; ++n) {
            const Span rows = tileRows(t, n, s, level.j);
            if (rows.empty()) continue;
            if (rows.first != next || rows.last > level.j.last)
                faults.add("sweep " + std::to_string(s) + " tile " + std::to_string(n) + " rows " +
                           std::to_string(rows.first) + ".." + std::to_string(rows.last) + " after row " +
                           std::to_string(next - 1));
            next = rows.last + 1;
            std::int32_t plane = level.k.first;
            for (const Pass& p : passes)
                if (p.tile == n && p.sweep == s && p.k == plane) ++plane;
            if (plane != level.k.last + 1)
                faults.add("sweep " + std::to_string(s) + " tile " + std::to_string(n) + " stops before plane " +
                           std::to_string(plane));
        }
        if (next != level.j.last + 1)
            faults.add("sweep " + std::to_string(s) + " leaves rows from " + std::to_string(next));
    }
}

// The row (j, k) of the block as sweep s reads it, from the array that
// sweep s - 1 wrote: inside sweep s - 1's level, its write comes surely
// before the read, and every other write there surely before that one or
// after the read; the group's start is the halo as the exchange left it.
// Outside, the grid's boundary, which nothing writes. Why not, or nullptr;
// `other` the pass that may come between.
const char* faultOfRead(const OwnedBox& box, const RankShare& share, const Group& g, const std::vector<Pass>& passes,
                        const std::vector<std::vector<std::size_t>>& writes, const Pass& r, std::int32_t j,
                        std::int32_t k, const Pass*& other) {
    if (j < 1 || j > share.jmax || k < 1 || k > share.kmax) return "outside the block";
    const auto at = [&share](std::int32_t parity, std::int32_t j, std::int32_t k) {
        return (std::size_t(parity) * std::size_t(share.kmax) + std::size_t(k - 1)) * std::size_t(share.jmax) +
               std::size_t(j - 1);
    };
    const std::vector<std::size_t>& written = writes[at((r.sweep - 1) % 2, j, k)];
    const LevelBox level = levelBox(box, g.length, r.sweep - 1);
    if (!within(level.j, j) || !within(level.k, k)) {
        const bool boundary = (j < box.firstJ && !box.neighbourBelowJ) || (j > box.lastJ && !box.neighbourAboveJ) ||
                              (k < box.firstK && !box.neighbourBelowK) || (k > box.lastK && !box.neighbourAboveK);
        if (!boundary || !written.empty() || !writes[at(r.sweep % 2, j, k)].empty())
            return "outside the level before it and not the untouched boundary";
        return nullptr;
    }
    const Pass* previous = nullptr;
    for (const std::size_t w : written)
        if (passes[w].sweep == r.sweep - 1) previous = &passes[w];
    if (r.sweep > 1 && previous == nullptr) return "which no sweep wrote";
    if (r.sweep > 1 && !surelyBefore(*previous, r)) {
        other = previous;
        return "perhaps before it is written by ";
    }
    for (const std::size_t w : written) {
        other = &passes[w];
        if (other != previous && !(previous && surelyBefore(*other, *previous)) && !surelyBefore(r, *other))
            return "perhaps after it is written by ";
    }
    other = nullptr;
    return nullptr;
}

void checkGroup(const OwnedBox& box, const RankShare& share, const Tiling& t, const Group& g, Faults& faults) {
    const std::vector<Pass> passes = passesOf(box, t, g);
    checkCoverage(box, t, g, passes, faults);
    // The passes that write each row of each array: odd sweeps one, even
    // ones the other.
    std::vector<std::vector<std::size_t>> writes(2 * std::size_t(share.jmax) * std::size_t(share.kmax));
    for (std::size_t n = 0; n < passes.size(); ++n) {
        const Pass& p = passes[n];
        for (std::int32_t j = p.rows.first; j <= p.rows.last; ++j)
            writes[(std::size_t(p.sweep % 2) * std::size_t(share.kmax) + std::size_t(p.k - 1)) *
                       std::size_t(share.jmax) +
                   std::size_t(j - 1)]
                .push_back(n);
    }
    for (const Pass& r : passes)
        for (std::int32_t k = r.k - 1; k <= r.k + 1; ++k)
            for (std::int32_t j = r.rows.first - 1; j <= r.rows.last + 1; ++j) {
                const Pass* other = nullptr;
                if (const char* fault = faultOfRead(box, share, g, passes, writes, r, j, k, other))
                    faults.add(textOf(r) + " reads row " + std::to_string(j) + " of plane " + std::to_string(k) +
                               ", " + fault + (other ? textOf(*other) : ""));
            }
}

struct WavefrontCase {
    std::int32_t jmax, kmax;
    std::int32_t ranks;
};

std::string nameOf(const WavefrontCase& c) {
    return std::to_string(c.jmax) + "x" + std::to_string(c.kmax) + "_" + std::to_string(c.ranks) + "_ranks";
}

void PrintTo(const WavefrontCase& c, std::ostream* os) { *os << nameOf(c); }

// The rows asked and the threads, which take a tile each at least.
struct TileChoice {
    std::int32_t rowsWanted;  // 0: one tile a thread
    std::int32_t threads;
};

class Wavefront : public testing::TestWithParam<WavefrontCase> {};

// Every rank's box for groups of T, runs that end in a shorter group or
// within the first; one tile, one a thread, of one row, of
// two, of more rows than the box has, and more threads than rows.
TEST_P(Wavefront, TilesCoverEachSweepOnceAndReadWhatTheSweepBeforeWrote) {
    const WavefrontCase& c = GetParam();
    int checked = 0;
    for (const std::int32_t timeBlock : {2, 3, 4, 7}) {
        const RankGrid grid = chooseRankGrid(c.jmax, c.kmax, c.ranks, timeBlock);
        if (grid.ranksJ == 0) continue;
        for (std::int32_t rank = 0; rank < c.ranks; ++rank) {
            const RankShare share = boxShare(c.jmax, c.kmax, grid, rank, timeBlock);
            for (const std::int32_t sweeps : std::set{1, timeBlock - 1, timeBlock, timeBlock + 1, 2 * timeBlock + 1})
                for (const TileChoice tiles : {TileChoice{0, 1}, {0, 3}, {1, 1}, {2, 3}, {1000, 3}, {0, 8}}) {
                        const std::int32_t threads = tiles.threads;
                        SCOPED_TRACE("rank " + std::to_string(rank) + " of " + std::to_string(grid.ranksJ) + " x " +
                                     std::to_string(grid.ranksK) + ", time block " + std::to_string(timeBlock) +
                                     ", " + std::to_string(sweeps) + " sweeps, rows asked " + std::to_string(tiles.rowsWanted) + ", " +
                                     std::to_string(threads) + " threads");
                        const Tiling t =
                            tilingOf(share.box, timeBlock, sweeps, tiles.rowsWanted, threads);
                        EXPECT_GE(t.tiles, threads);
                        Faults faults;
                        std::int32_t before = 0;
                        std::int64_t steps = 0;
                        while (before < sweeps) {
                            const Group g = groupAt(share.box, before, timeBlock, sweeps, steps);
                            ASSERT_GE(g.length, 1);
                            ASSERT_LE(g.length, timeBlock);
                            EXPECT_EQ(g.before, before);
                            EXPECT_EQ(g.firstStep, steps);
                            EXPECT_EQ(g.last, before + g.length == sweeps);
                            checkGroup(share.box, share, t, g, faults);
                            before += g.length;
                            steps += g.steps;
                        }
                        EXPECT_EQ(before, sweeps);
                        EXPECT_EQ(faults.count, 0) << faults.first;
                        ++checked;
                    }
        }
    }
    EXPECT_GT(checked, 0);
}

// Boxes with neighbours on no side, on one, on both, across the corners;
// 5x9 splits into planes as deep as the halo at most.
INSTANTIATE_TEST_SUITE_P(Boxes, Wavefront,
                         testing::Values(WavefrontCase{17, 29, 1}, WavefrontCase{17, 29, 2}, WavefrontCase{17, 29, 3},
                                         WavefrontCase{17, 29, 4}, WavefrontCase{40, 3, 3}, WavefrontCase{5, 40, 3},
                                         WavefrontCase{5, 9, 2}, WavefrontCase{20, 20, 6}, WavefrontCase{24, 24, 9}),
                         [](const auto& info) { return nameOf(info.param); });

}  // namespace

// The default tiles: what a thread has of the caches (its share of the
// shared one and its own) holds one tile of 17 rows of 512x256x256 for
// each of 15 threads at T = 4, which ran 6-10% faster than two of 9; at
// T = 8 a tile keeps twice as much, so two. The whole default problem's
// rows are one tile on one core; unknown caches give a tile a thread.
TEST(TileRows, OneTileAThreadWhereItsRowsFitWhatTheThreadHasOfTheCaches) {
    constexpr std::int64_t shared = 32 << 20, own = 1 << 20;
    const OwnedBox large{2, 257, 2, 257, false, false, false, false};
    const OwnedBox standard{2, 63, 2, 63, false, false, false, false};
    struct Case {
        OwnedBox box;
        std::int32_t imax, timeBlock, threads;
        std::int64_t cache;
        std::int32_t tiles;
    };
    for (const Case c : {Case{large, 512, 4, 15, shared / 15 + own, 15}, Case{large, 512, 8, 15, shared / 15 + own, 30},
                         Case{standard, 128, 8, 1, shared + own, 1}, Case{standard, 128, 8, 15, shared / 15 + own, 15},
                         Case{large, 512, 4, 15, -1, 15}, Case{large, 512, 4, 3, 1000, 66}}) {
        const Tiling t = tilingOf(c.box, c.timeBlock, 40, tileRowsFor(c.cache, c.imax, c.timeBlock), c.threads);
        EXPECT_EQ(t.tiles, c.tiles) << c.imax << " T " << c.timeBlock << " on " << c.threads << " threads";
    }
}
