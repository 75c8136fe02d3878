// The bound's passes stream every interior row of the grid once over all
// the ranks and threads, plain or blocked: no rank's share is cut short
// (a blocked share's rows are a box within a deeper halo) and no halo row
// is streamed as well.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <utility>

#include "mpi/setup/decomposition_choice.h"
#include "mpi/sweep/streamed_rows.h"

namespace {

// One way of dividing a grid: the ranks split it by decomposition, each rank's share is split over
// threads, and a timeBlock above 1 asks for the blocked rows.
struct StreamCase {
    GridExtents grid;
    std::int32_t ranks, threads, timeBlock;
    Decomposition decomposition;
};

// gtest finds this by argument-dependent lookup and shows, say, "33x17x29, 3 x 2, T 1". The
// decomposition is left out, so cases that differ only in it would print alike.
void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.grid.imax << "x" << c.grid.jmax << "x" << c.grid.kmax << ", " << c.ranks << " x " << c.threads << ", T "
        << c.timeBlock;
}

class StreamedRows : public testing::TestWithParam<StreamCase> {};

TEST_P(StreamedRows, CoverTheGridsInteriorRowsOnce) {
    const StreamCase& c = GetParam();
    RunOptions options;
    options.timeBlock = c.timeBlock;
    options.decomposition = c.decomposition;
    const RunShape shape = shapeOf(options, c.grid);
    DecompositionChoice choice{};
    std::string reason;
    ASSERT_TRUE(chooseDecomposition(shape, c.ranks, choice, reason)) << reason;
    std::map<std::pair<std::int32_t, std::int32_t>, int> streamed;  // global (j, k)
    for (std::int32_t rank = 0; rank < c.ranks; ++rank) {
        const RankShare share = shareOf(shape, choice, rank);
        // Only the extents are set and the array pointers stay null, so this block serves to
        // number rows, not to reach data.
        GridBlock b{};
        b.imax = c.grid.imax;
        b.jmax = share.jmax;
        b.kmax = share.kmax;
        for (std::int32_t t = 0; t < c.threads; ++t)
            for (const RowRange rows : streamedRowsOf(b, share, c.threads, t, c.timeBlock > 1))
                forEachRow(b, rows, [&](std::int32_t j, std::int32_t k) {
                    // Local rows and planes count from 1, and the share gives the global index of
                    // the first: with firstPlane 6, local plane 2 is global plane 7. All ranks
                    // thus meet in one map.
                    ++streamed[{share.firstRowJ + j - 1, share.firstPlane + k - 1}];
                });
    }
    // For 33x17x29 this is 15 x 27 = 405 rows. The size alone would let a halo row stand in for a
    // missing one; the range check below rules that out.
    EXPECT_EQ(streamed.size(), std::size_t(c.grid.jmax - 2) * std::size_t(c.grid.kmax - 2));
    for (const auto& [row, count] : streamed) {
        EXPECT_EQ(count, 1) << "row " << row.first << ", plane " << row.second;
        EXPECT_TRUE(row.first >= 2 && row.first < c.grid.jmax && row.second >= 2 && row.second < c.grid.kmax)
            << "row " << row.first << ", plane " << row.second;
    }
}

INSTANTIATE_TEST_SUITE_P(Shares, StreamedRows,
                         testing::Values(StreamCase{{33, 17, 29}, 1, 3, 1, Decomposition::chosen},
                                         StreamCase{{33, 17, 29}, 3, 2, 1, Decomposition::slabs},
                                         StreamCase{{33, 17, 29}, 4, 2, 1, Decomposition::boxes},
                                         StreamCase{{33, 17, 29}, 1, 2, 3, Decomposition::chosen},
                                         StreamCase{{33, 17, 29}, 4, 3, 3, Decomposition::boxes},
                                         StreamCase{{17, 45, 7}, 4, 2, 2, Decomposition::boxes},
                                         StreamCase{{17, 45, 29}, 6, 2, 3, Decomposition::boxes}));

}  // namespace
