// How relaxbench-mpi shares the grid out, checked against the stencil's
// reach without MPI: every interior row belongs to one rank; each rank
// receives exactly the rows its stencils read that others hold (as many
// sweeps deep as the blocked sweeps run between exchanges), from their
// holders, and every send matches its receive row for row; and the chains
// of gosa and the checksum run through all rows in grid order.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mpi/decompose/box_decomposition.h"
#include "mpi/setup/decomposition_choice.h"
#include "mpi/decompose/rank_share.h"
#include "mpi/decompose/slab_decomposition.h"

namespace {

using GlobalRow = std::pair<std::int32_t, std::int32_t>;  // (k, j): sorts in grid order

struct ShareCase {
    std::int32_t jmax, kmax;
    std::int32_t ranks;
    Decomposition kind;
    std::int32_t timeBlock = 1;  // the halo's depth
};

std::string nameOf(const ShareCase& c) {
    return std::to_string(c.jmax) + "x" + std::to_string(c.kmax) + "_" + std::to_string(c.ranks) + "_ranks_" +
           decompositionName(c.kind) + (c.timeBlock > 1 ? "_time_block_" + std::to_string(c.timeBlock) : "");
}

RunShape shapeOf(const ShareCase& c) {
    RunOptions o;
    o.jmax = c.jmax;
    o.kmax = c.kmax;
    o.decomposition = c.kind;
    o.timeBlock = c.timeBlock;
    return shapeOf(o, askedGrid(o));
}

void PrintTo(const ShareCase& c, std::ostream* os) { *os << nameOf(c); }

DecompositionChoice choiceOf(const ShareCase& c) {
    DecompositionChoice choice{};
    std::string reason;
    EXPECT_TRUE(chooseDecomposition(shapeOf(c), c.ranks, choice, reason)) << reason;
    return choice;
}

std::vector<RankShare> sharesOf(const ShareCase& c) {
    const DecompositionChoice choice = choiceOf(c);
    EXPECT_EQ(choice.kind, c.kind);
    std::vector<RankShare> shares;
    for (std::int32_t r = 0; r < c.ranks; ++r) shares.push_back(shareOf(shapeOf(c), choice, r));
    return shares;
}

GlobalRow globalOf(const RankShare& s, std::int32_t j, std::int32_t k) {
    return {s.firstPlane + k - 1, s.firstRowJ + j - 1};
}

// The block's interior row n, as its rows number them.
GlobalRow interiorRow(const RankShare& s, std::int64_t n) {
    return globalOf(s, std::int32_t(2 + n % (s.jmax - 2)), std::int32_t(2 + n / (s.jmax - 2)));
}

GlobalRow wholeRow(const RankShare& s, std::int64_t n) {
    return globalOf(s, std::int32_t(1 + n % s.jmax), std::int32_t(1 + n / s.jmax));
}

// Boxes start at row and plane 2 of their block or beyond; slabs have none.
bool hasBox(const RankShare& s) { return s.box.firstJ > 0; }

// The rank's own row n, as the row sum numbers them: a box's plane by
// plane (a run of the block's interior rows only where the halo is one row
// deep), a slab's as the block's interior rows from its first.
GlobalRow ownRow(const RankShare& s, std::int64_t n) {
    if (!hasBox(s)) return interiorRow(s, s.rows.first + n);
    const std::int32_t rowsJ = s.box.lastJ - s.box.firstJ + 1;
    return globalOf(s, s.box.firstJ + std::int32_t(n % rowsJ), s.box.firstK + std::int32_t(n / rowsJ));
}

std::vector<GlobalRow> rowsOf(const RankShare& s, const std::vector<RowRectangle>& rectangles) {
    std::vector<GlobalRow> rows;
    for (const RowRectangle& r : rectangles) {
        EXPECT_TRUE(r.firstJ >= 1 && r.lastJ <= s.jmax && r.firstK >= 1 && r.lastK <= s.kmax);
        for (std::int32_t k = r.firstK; k <= r.lastK; ++k)
            for (std::int32_t j = r.firstJ; j <= r.lastJ; ++j) rows.push_back(globalOf(s, j, k));
    }
    return rows;
}

bool interior(const ShareCase& c, GlobalRow g) {
    return g.first >= 2 && g.first <= c.kmax - 1 && g.second >= 2 && g.second <= c.jmax - 1;
}

class Shares : public testing::TestWithParam<ShareCase> {};

TEST_P(Shares, EveryInteriorRowHasOneRankAndTheSharesDifferByOneRowAtMost) {
    const ShareCase& c = GetParam();
    const std::vector<RankShare> shares = sharesOf(c);
    std::map<GlobalRow, int> owner;
    for (std::size_t r = 0; r < shares.size(); ++r)
        for (std::int64_t n = 0; n < shares[r].rows.count; ++n) {
            const GlobalRow g = ownRow(shares[r], n);
            EXPECT_TRUE(interior(c, g));
            EXPECT_TRUE(owner.emplace(g, int(r)).second) << "row j " << g.second << " k " << g.first << " twice";
        }
    EXPECT_EQ(std::int64_t(owner.size()), std::int64_t(c.jmax - 2) * (c.kmax - 2));
    if (c.kind == Decomposition::slabs && c.timeBlock > 1) {
        // Blocked, 1d takes whole planes.
        for (const RankShare& s : shares) EXPECT_EQ(s.box.lastJ - s.box.firstJ + 1, c.jmax - 2);
        const auto [fewest, most] = std::minmax_element(shares.begin(), shares.end(), [](const auto& a, const auto& b) {
            return a.box.lastK - a.box.firstK < b.box.lastK - b.box.firstK;
        });
        EXPECT_LE(most->box.lastK - most->box.firstK - (fewest->box.lastK - fewest->box.firstK), 1);
    } else if (c.kind == Decomposition::slabs) {
        const auto [fewest, most] = std::minmax_element(shares.begin(), shares.end(), [](const auto& a, const auto& b) {
            return a.rows.count < b.rows.count;
        });
        EXPECT_LE(most->rows.count - fewest->rows.count, 1);
    }
}

// What each rank's stencils read of rows others hold, over the sweeps it
// runs between exchanges, is what it receives, each row once, from the rank
// holding it; every send lands on the same rows of the receiving rank's
// block, message by message.
TEST_P(Shares, EachRankReceivesWhatItsStencilsReadFromTheRankHoldingIt) {
    const ShareCase& c = GetParam();
    const std::vector<RankShare> shares = sharesOf(c);
    std::map<GlobalRow, int> owner;
    for (std::size_t r = 0; r < shares.size(); ++r)
        for (std::int64_t n = 0; n < shares[r].rows.count; ++n) owner[ownRow(shares[r], n)] = int(r);
    const int reach = c.timeBlock;
    for (std::size_t r = 0; r < shares.size(); ++r) {
        const RankShare& s = shares[r];
        std::set<GlobalRow> needed;
        for (std::int64_t n = 0; n < s.rows.count; ++n) {
            const GlobalRow g = ownRow(s, n);
            for (int dk = -reach; dk <= reach; ++dk)
                for (int dj = -reach; dj <= reach; ++dj) {
                    const GlobalRow reached{g.first + dk, g.second + dj};
                    if (interior(c, reached) && owner.at(reached) != int(r)) needed.insert(reached);
                }
        }
        std::set<GlobalRow> received;
        for (const HaloTransfer& t : s.receives)
            for (const GlobalRow g : rowsOf(s, t.rectangles)) {
                EXPECT_TRUE(received.insert(g).second) << "rank " << r << " receives j " << g.second << " k " << g.first
                                                       << " twice";
                EXPECT_EQ(owner.at(g), t.peer) << "rank " << r << " j " << g.second << " k " << g.first;
            }
        EXPECT_EQ(received, needed) << "rank " << r;
        for (const HaloTransfer& t : s.sends) {
            const RankShare& peer = shares[std::size_t(t.peer)];
            const auto match = std::find_if(peer.receives.begin(), peer.receives.end(), [&](const HaloTransfer& x) {
                return x.peer == int(r) && x.tag == t.tag;
            });
            ASSERT_NE(match, peer.receives.end()) << "rank " << r << " sends to " << t.peer << " unreceived";
            EXPECT_EQ(rowsOf(s, t.rectangles), rowsOf(peer, match->rectangles)) << r << " to " << t.peer;
            ASSERT_EQ(t.rectangles.size(), match->rectangles.size());
            for (std::size_t m = 0; m < t.rectangles.size(); ++m) {
                const RowRectangle a = t.rectangles[m];
                const RowRectangle b = match->rectangles[m];
                EXPECT_EQ(a.lastJ - a.firstJ, b.lastJ - b.firstJ);
                EXPECT_EQ(a.lastK - a.firstK, b.lastK - b.firstK);
            }
            for (const GlobalRow g : rowsOf(s, t.rectangles)) EXPECT_EQ(owner.at(g), int(r));
        }
    }
}

// Follows a chain from its start, segment by segment, through the ranks.
std::vector<GlobalRow> followChain(const std::vector<RankShare>& shares,
                                   std::vector<ChainSegment> RankShare::*chain, bool whole) {
    std::vector<std::size_t> next(shares.size(), 0);
    std::vector<GlobalRow> visited;
    int rank = 0;
    int from = -1;
    while (rank >= 0) {
        const std::vector<ChainSegment>& segments = shares[std::size_t(rank)].*chain;
        std::size_t& at = next[std::size_t(rank)];
        if (at == segments.size()) {
            ADD_FAILURE() << "rank " << rank << " has no segment left";
            break;
        }
        const ChainSegment s = segments[at++];
        EXPECT_TRUE(s.from == from || (s.from == rank && from == rank)) << "rank " << rank << " from " << s.from;
        const RankShare& share = shares[std::size_t(rank)];
        for (std::int64_t n = 0; n < s.rows; ++n)
            visited.push_back(whole ? wholeRow(share, s.firstRow + n) : ownRow(share, s.firstRow + n));
        from = rank;
        rank = s.to;
    }
    EXPECT_EQ(from, int(shares.size()) - 1) << "the chain ends on the last rank";
    for (std::size_t r = 0; r < shares.size(); ++r) EXPECT_EQ(next[r], (shares[r].*chain).size()) << "rank " << r;
    return visited;
}

TEST_P(Shares, ChainsRunThroughEveryRowInGridOrder) {
    const ShareCase& c = GetParam();
    const std::vector<RankShare> shares = sharesOf(c);
    std::vector<GlobalRow> interiorRows, wholeRows;
    for (std::int32_t k = 1; k <= c.kmax; ++k)
        for (std::int32_t j = 1; j <= c.jmax; ++j) {
            wholeRows.push_back({k, j});
            if (interior(c, {k, j})) interiorRows.push_back({k, j});
        }
    EXPECT_EQ(followChain(shares, &RankShare::sumChain, false), interiorRows);
    EXPECT_EQ(followChain(shares, &RankShare::checksumChain, true), wholeRows);
}

// The box of a rank's own rows within its block: the halo's depth beyond
// it towards each neighbour, one boundary row at the grid's edge, so that
// the block is what its extents say without building the share; its rows
// start where the share's rows say and, one row deep, run on as the plain
// sweeps take them.
TEST_P(Shares, TheBlockReachesTheHalosDepthPastTheBox) {
    const ShareCase& c = GetParam();
    const RunShape o = shapeOf(c);
    const DecompositionChoice choice = choiceOf(c);
    const std::vector<RankShare> shares = sharesOf(c);
    BlockExtents largest{0, 0};
    for (std::size_t r = 0; r < shares.size(); ++r) {
        const RankShare& s = shares[r];
        const BlockExtents block = blockOf(o, choice, std::int32_t(r));
        EXPECT_EQ(block.jmax, s.jmax) << "rank " << r;
        EXPECT_EQ(block.kmax, s.kmax) << "rank " << r;
        largest = {std::max(largest.jmax, s.jmax), std::max(largest.kmax, s.kmax)};
        if (!hasBox(s)) continue;
        const OwnedBox& b = s.box;
        const BoxExtents extents = boxExtents(c.jmax, c.kmax, choice.grid, std::int32_t(r), c.timeBlock);
        EXPECT_EQ(extents.jmax, s.jmax) << "rank " << r;
        EXPECT_EQ(extents.kmax, s.kmax) << "rank " << r;
        const auto beyond = [&c](bool neighbour) { return neighbour ? c.timeBlock : 1; };
        EXPECT_EQ(b.firstJ - 1, beyond(b.neighbourBelowJ)) << "rank " << r;
        EXPECT_EQ(s.jmax - b.lastJ, beyond(b.neighbourAboveJ)) << "rank " << r;
        EXPECT_EQ(b.firstK - 1, beyond(b.neighbourBelowK)) << "rank " << r;
        EXPECT_EQ(s.kmax - b.lastK, beyond(b.neighbourAboveK)) << "rank " << r;
        const GlobalRow first = ownRow(s, 0), last = ownRow(s, s.rows.count - 1);
        EXPECT_EQ(b.neighbourBelowJ, first.second > 2) << "rank " << r;
        EXPECT_EQ(b.neighbourAboveJ, last.second < c.jmax - 1) << "rank " << r;
        EXPECT_EQ(b.neighbourBelowK, first.first > 2) << "rank " << r;
        EXPECT_EQ(b.neighbourAboveK, last.first < c.kmax - 1) << "rank " << r;
        EXPECT_EQ(s.rows.count, std::int64_t(b.lastJ - b.firstJ + 1) * (b.lastK - b.firstK + 1)) << "rank " << r;
        EXPECT_EQ(interiorRow(s, s.rows.first), first) << "rank " << r;
        if (c.timeBlock == 1)
            for (std::int64_t n = 0; n < s.rows.count; ++n)
                ASSERT_EQ(interiorRow(s, s.rows.first + n), ownRow(s, n)) << "rank " << r << " row " << n;
    }
    const BlockExtents chosen = largestBlock(o, choice);
    EXPECT_EQ(chosen.jmax, largest.jmax);
    EXPECT_EQ(chosen.kmax, largest.kmax);
}

// Both decompositions on the odd grids and the default one, up to their
// limits; 7x5 gives slabs of the fewest rows allowed, mostly across a
// plane's end. The blocked sweeps' halos wherever the ranks own as many
// rows as they are deep, 1d being boxes of whole planes then.
std::vector<ShareCase> shareCases() {
    std::vector<ShareCase> cases;
    const std::pair<std::int32_t, std::int32_t> extents[] = {{64, 64}, {17, 29}, {5, 40}, {40, 40}, {3, 40}, {40, 3}, {5, 9}};
    for (const auto& [j, k] : extents) {
        for (const std::int32_t ranks : {1, 2, 3, 4, 5, 7, 15, 61})
            if (ranks <= maximumRanks(j, k)) cases.push_back({j, k, ranks, Decomposition::slabs});
        for (const std::int32_t ranks : {1, 2, 3, 4, 6, 12, 15, 18, 64})
            if (chooseRankGrid(j, k, ranks).ranksJ > 0) cases.push_back({j, k, ranks, Decomposition::boxes});
        for (const std::int32_t timeBlock : {2, 3, 4, 7})
            for (const Decomposition kind : {Decomposition::slabs, Decomposition::boxes})
                for (const std::int32_t ranks : {1, 2, 3, 4, 6, 12}) {
                    const ShareCase c{j, k, ranks, kind, timeBlock};
                    DecompositionChoice choice{};
                    std::string reason;
                    if (chooseDecomposition(shapeOf(c), ranks, choice, reason)) cases.push_back(c);
                }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Grids, Shares, testing::ValuesIn(shareCases()),
                         [](const auto& info) { return nameOf(info.param); });

// A grid of more interior rows than 32 bits count, shared by thousands of
// ranks: each share starts where the one before ends, and the last ends
// with the grid.
TEST(LargeGrids, SharesOfMoreRowsThanThirtyTwoBitsCountFollowOnWithoutGaps) {
    constexpr std::int32_t extent = 70000;
    constexpr std::int64_t rows = std::int64_t(extent - 2) * (extent - 2);
    static_assert(rows > UINT32_MAX);
    EXPECT_EQ(maximumRanks(extent, extent), rows / (extent - 1));
    EXPECT_EQ(maximumBoxRanks(extent, extent), rows);
    const auto globalRow = [](const RankShare& s, std::int64_t n) {
        const GlobalRow g = interiorRow(s, n);
        return std::int64_t(g.first - 2) * (extent - 2) + (g.second - 2);
    };
    std::int64_t next = 0;
    for (const std::int32_t r : {0, 1, 2}) {
        const RankShare s = slabShare(extent, extent, 1000, r);
        EXPECT_EQ(globalRow(s, s.rows.first), next) << r;
        next = globalRow(s, s.rows.first + s.rows.count - 1) + 1;
    }
    const RankShare last = slabShare(extent, extent, 1000, 999);
    EXPECT_EQ(globalRow(last, last.rows.first + last.rows.count - 1), rows - 1);
    EXPECT_EQ(last.checksumChain.back().firstRow + last.checksumChain.back().rows, std::int64_t(last.kmax) * extent);

    const RankGrid g = chooseRankGrid(extent, extent, 10000);
    EXPECT_EQ(g.ranksJ, 100);
    EXPECT_EQ(g.ranksK, 100);
    const RankShare corner = boxShare(extent, extent, g, 9999);
    EXPECT_EQ(corner.firstRowJ + corner.jmax - 1, extent);
    EXPECT_EQ(corner.firstPlane + corner.kmax - 1, extent);
    std::int64_t summed = 0;
    for (const ChainSegment& c : corner.sumChain) summed += c.rows;
    EXPECT_EQ(summed, corner.rows.count);
}

TEST(EvenShare, WholeRowsTheLowerPartsOneMore) {
    EXPECT_EQ(evenShare({10, 7}, 3, 0).first, 10);
    EXPECT_EQ(evenShare({10, 7}, 3, 0).count, 3);
    EXPECT_EQ(evenShare({10, 7}, 3, 1).first, 13);
    EXPECT_EQ(evenShare({10, 7}, 3, 2).first, 15);
    EXPECT_EQ(evenShare({10, 7}, 3, 2).count, 2);
    EXPECT_EQ(evenShare({4, 2}, 5, 4).count, 0);  // more threads than rows: some get none
    EXPECT_EQ(evenShare({4, 2}, 5, 4).first, 6);
}

}  // namespace
