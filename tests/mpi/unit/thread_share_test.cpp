// How a rank's threads share its rows, checked against the stencil's
// reach: every interior row is updated by one thread, in grid order within
// each pass; every whole row is first touched by one; and each thread
// waits for every thread whose rows lie within a row and a plane of its
// own, and copies at once only rows that no other thread reads. Then the
// shape: boxes for thin slabs of a rank alone, runs otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <vector>

#include "mpi/decompose/thread_share.h"

namespace {

struct ShareCase {
    std::int32_t jmax, kmax;
    RowRange rows;  // count -1: the whole interior
    std::int32_t threads;
    bool boxes;
};

void PrintTo(const ShareCase& c, std::ostream* os) {
    *os << c.jmax << "x" << c.kmax << " rows " << c.rows.first << "+" << c.rows.count << " threads " << c.threads
        << (c.boxes ? " boxes" : "");
}

GridBlock blockOf(const ShareCase& c) {
    GridBlock b{};
    b.imax = 8;
    b.jmax = c.jmax;
    b.kmax = c.kmax;
    return b;
}

RowRange rowsOf(const ShareCase& c, const GridBlock& b) { return c.rows.count < 0 ? allInteriorRows(b) : c.rows; }

// The interior rows within one row and one plane of row, itself included.
std::vector<std::int64_t> rowsAround(const GridBlock& b, std::int64_t row) {
    const RowPlace at = placeOfRow(b, row);
    std::vector<std::int64_t> around;
    for (std::int32_t k = std::max(2, at.k - 1); k <= std::min(b.kmax - 1, at.k + 1); ++k)
        for (std::int32_t j = std::max(2, at.j - 1); j <= std::min(b.jmax - 1, at.j + 1); ++j)
            around.push_back(std::int64_t(k - 2) * (b.jmax - 2) + (j - 2));
    return around;
}

class ThreadShares : public testing::TestWithParam<ShareCase> {};

TEST_P(ThreadShares, CoverEveryRowOnceAndWaitForEveryNeighbour) {
    const ShareCase c = GetParam();
    const GridBlock b = blockOf(c);
    const RowRange rows = rowsOf(c, b);
    std::map<std::int64_t, int> updatedBy;  // interior row -> thread
    std::vector<int> touches(std::size_t(b.jmax) * b.kmax, 0);
    for (int t = 0; t < c.threads; ++t) {
        const ThreadShare s = threadShareOf(b, rows, c.threads, t, c.boxes);
        for (const RowRange p : s.passes) {
            for (std::int64_t r = p.first; r < p.first + p.count; ++r) {
                EXPECT_TRUE(updatedBy.emplace(r, t).second) << "row " << r << " twice";
                const RowPlace at = placeOfRow(b, r);
                EXPECT_TRUE(at.j >= s.bounds.firstJ && at.j <= s.bounds.lastJ && at.k >= s.bounds.firstK &&
                            at.k <= s.bounds.lastK)
                    << "row " << r << " outside thread " << t << "'s bounds";
            }
            // A pass within one plane, or one run: the kernel's pass takes
            // rows that follow one another.
            if (s.passes.size() > 1) EXPECT_EQ(placeOfRow(b, p.first).k, placeOfRow(b, p.first + p.count - 1).k);
        }
        for (std::size_t p = 1; p < s.passes.size(); ++p) {
            EXPECT_GT(s.passes[p].first, s.passes[p - 1].first);  // grid order
            EXPECT_EQ(s.passes[p].count, s.passes[0].count);      // the ring continues over the same rows
        }
        for (const RowRange w : s.wholeRows)
            for (std::int64_t r = w.first; r < w.first + w.count; ++r) ++touches[std::size_t(r)];
    }
    ASSERT_EQ(std::int64_t(updatedBy.size()), rows.count);
    EXPECT_EQ(updatedBy.begin()->first, rows.first);
    EXPECT_EQ(updatedBy.rbegin()->first, rows.first + rows.count - 1);
    EXPECT_TRUE(std::all_of(touches.begin(), touches.end(), [](int n) { return n == 1; }));

    for (const auto& [row, owner] : updatedBy) {
        const std::vector<std::int32_t> around = threadsAround(b, rows, c.threads, owner, c.boxes);
        for (const std::int64_t near : rowsAround(b, row)) {
            const auto other = updatedBy.find(near);
            if (other == updatedBy.end() || other->second == owner) continue;
            EXPECT_NE(std::find(around.begin(), around.end(), other->second), around.end())
                << "thread " << owner << " does not wait for thread " << other->second << " at row " << near;
        }
    }
}

TEST_P(ThreadShares, CopyAtOnceOnlyRowsNoOtherThreadReads) {
    const ShareCase c = GetParam();
    const GridBlock b = blockOf(c);
    const RowRange rows = rowsOf(c, b);
    std::map<std::int64_t, int> owner;
    for (int t = 0; t < c.threads; ++t)
        for (const RowRange p : threadShareOf(b, rows, c.threads, t, c.boxes).passes)
            for (std::int64_t r = p.first; r < p.first + p.count; ++r) owner[r] = t;
    for (int t = 0; t < c.threads; ++t) {
        const CopyOrder order = copyOrderOf(b, rows, c.threads, t, c.boxes);
        std::int64_t copied = 0;
        for (const RowRange r : order.shared) copied += r.count;
        for (const RowRange run : order.unshared)
            for (std::int64_t r = run.first; r < run.first + run.count; ++r, ++copied) {
                ASSERT_EQ(owner[r], t);
                for (const std::int64_t near : rowsAround(b, r)) {
                    const auto other = owner.find(near);
                    EXPECT_TRUE(other == owner.end() || other->second == t)
                        << "row " << r << " of thread " << t << " is read by thread " << other->second;
                }
            }
        EXPECT_EQ(copied, std::count_if(owner.begin(), owner.end(), [t](const auto& o) { return o.second == t; }));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ThreadShares,
    testing::Values(ShareCase{64, 64, {0, -1}, 15, true}, ShareCase{64, 64, {0, -1}, 15, false},
                    ShareCase{64, 64, {0, -1}, 4, true}, ShareCase{20, 9, {0, -1}, 6, true},
                    ShareCase{5, 40, {0, -1}, 5, true}, ShareCase{40, 5, {0, -1}, 5, true},
                    ShareCase{5, 5, {0, -1}, 13, true},      // more threads than rows
                    ShareCase{10, 12, {13, 50}, 7, true},    // a run from inside a plane to inside another
                    ShareCase{10, 12, {17, 5}, 3, true},     // rows of one plane
                    ShareCase{64, 64, {0, -1}, 11, true}));  // a prime count: slabs

TEST(ThreadShares, BoxesForThinSlabsOfARankAloneRunsOtherwise) {
    GridBlock b{};
    b.imax = 130;
    b.jmax = 64;
    b.kmax = 64;
    const auto passesOf = [&](std::int32_t threads, bool boxes) {
        return threadShareOf(b, allInteriorRows(b), threads, 0, boxes).passes.size();
    };
    EXPECT_EQ(passesOf(15, true), 13u);  // 3 x 5 boxes of 21 rows by 12 or 13 planes
    EXPECT_EQ(threadShareOf(b, allInteriorRows(b), 15, 0, true).passes[0].count, 21);
    EXPECT_EQ(passesOf(15, false), 1u);  // a rank with neighbours: slabs
    EXPECT_EQ(passesOf(8, true), 1u);    // slabs of eight planes
}

}  // namespace
