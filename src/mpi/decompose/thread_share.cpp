#include "mpi/decompose/thread_share.h"

#include "mpi/decompose/box_decomposition.h"

namespace {

// Slabs thinner than this many planes share too many of their rows; at
// this thickness or more they run faster than boxes, whose streams through
// every array restart at each plane's first row. Measured on 128x64x64:
// 4 and 8 threads ran 30% and 10% slower in boxes, 15 threads 5-10% faster.
constexpr std::int32_t thinSlab = 6;

std::int64_t wholeRowOf(const GridBlock& b, std::int32_t j, std::int32_t k) {
    return std::int64_t(k - 1) * b.jmax + (j - 1);
}

// The rows as a rectangle, where they are one: whole planes of the
// interior, or a run within one plane.
bool asBox(const GridBlock& b, RowRange rows, RowRectangle& box) {
    const RowPlace first = placeOfRow(b, rows.first);
    const RowPlace last = placeOfRow(b, rows.first + rows.count - 1);
    box = {first.j, last.j, first.k, last.k};
    return first.k == last.k || (first.j == 2 && last.j == b.jmax - 1);
}

ThreadShare runShare(const GridBlock& b, RowRange rows, std::int32_t threads, std::int32_t thread) {
    const RowRange mine = evenShare(rows, threads, thread);
    ThreadShare s{{mine}, {}, {1, 0, 1, 0}};
    if (mine.count == 0) return s;
    const RowPlace first = placeOfRow(b, mine.first);
    const RowPlace next = placeOfRow(b, mine.first + mine.count);
    const RowPlace last = placeOfRow(b, mine.first + mine.count - 1);
    const std::int64_t from = thread == 0 ? 0 : wholeRowOf(b, first.j, first.k);
    // Threads past the last row have none: the last with rows takes the end.
    const bool toTheEnd = mine.first + mine.count == rows.first + rows.count;
    const std::int64_t to = toTheEnd ? std::int64_t(b.jmax) * b.kmax : wholeRowOf(b, next.j, next.k);
    s.wholeRows.push_back({from, to - from});
    s.bounds = first.k == last.k ? RowRectangle{first.j, last.j, first.k, last.k}
                                 : RowRectangle{2, b.jmax - 1, first.k, last.k};
    return s;
}

ThreadShare boxShareOf(const GridBlock& b, const RowRectangle& rows, RankGrid grid, std::int32_t thread) {
    const std::int32_t tj = thread % grid.ranksJ, tk = thread / grid.ranksJ;
    const RowRange j = evenShare({rows.firstJ, rows.lastJ - rows.firstJ + 1}, grid.ranksJ, tj);
    const RowRange k = evenShare({rows.firstK, rows.lastK - rows.firstK + 1}, grid.ranksK, tk);
    const RowRectangle box{std::int32_t(j.first), std::int32_t(j.first + j.count - 1), std::int32_t(k.first),
                           std::int32_t(k.first + k.count - 1)};
    ThreadShare s{{}, {}, box};
    for (std::int32_t plane = box.firstK; plane <= box.lastK; ++plane)
        s.passes.push_back({interiorRowOf(b, box.firstJ, plane), j.count});
    // The boundary rows and planes beside the rank's box go to the threads
    // at its edges.
    const std::int32_t j0 = tj == 0 ? 1 : box.firstJ;
    const std::int32_t j1 = tj + 1 == grid.ranksJ ? b.jmax : box.lastJ;
    const std::int32_t k0 = tk == 0 ? 1 : box.firstK;
    const std::int32_t k1 = tk + 1 == grid.ranksK ? b.kmax : box.lastK;
    for (std::int32_t plane = k0; plane <= k1; ++plane) s.wholeRows.push_back({wholeRowOf(b, j0, plane), j1 - j0 + 1});
    return s;
}

// Row (j, k) lies within a row and a plane of r's rows.
bool within(const RowRectangle& r, std::int32_t j, std::int32_t k) {
    return r.firstJ <= r.lastJ && j >= r.firstJ - 1 && j <= r.lastJ + 1 && k >= r.firstK - 1 && k <= r.lastK + 1;
}

// Adds row to the last run where it follows it, else as a run of its own.
void append(std::vector<RowRange>& runs, std::int64_t row) {
    if (!runs.empty() && runs.back().first + runs.back().count == row)
        ++runs.back().count;
    else
        runs.push_back({row, 1});
}

}  // namespace

ThreadShare threadShareOf(const GridBlock& b, RowRange rows, std::int32_t threads, std::int32_t thread, bool boxes) {
    RowRectangle box{};
    if (boxes && rows.count > 0 && asBox(b, rows, box) && box.lastK - box.firstK + 1 < thinSlab * threads) {
        const RankGrid grid = chooseRankGrid(box.lastJ - box.firstJ + 3, box.lastK - box.firstK + 3, threads);
        if (grid.ranksJ > 0) return boxShareOf(b, box, grid, thread);
    }
    return runShare(b, rows, threads, thread);
}

std::vector<std::int32_t> threadsAround(const GridBlock& b, RowRange rows, std::int32_t threads,
                                        std::int32_t thread, bool boxes) {
    const RowRectangle mine = threadShareOf(b, rows, threads, thread, boxes).bounds;
    std::vector<std::int32_t> around;
    if (mine.firstJ > mine.lastJ) return around;
    for (std::int32_t u = 0; u < threads; ++u) {
        const RowRectangle theirs = threadShareOf(b, rows, threads, u, boxes).bounds;
        if (u == thread || theirs.firstJ > theirs.lastJ) continue;
        if (theirs.firstJ <= mine.lastJ + 1 && mine.firstJ <= theirs.lastJ + 1 && theirs.firstK <= mine.lastK + 1 &&
            mine.firstK <= theirs.lastK + 1)
            around.push_back(u);
    }
    return around;
}

CopyOrder copyOrderOf(const GridBlock& b, RowRange rows, std::int32_t threads, std::int32_t thread, bool boxes) {
    const ThreadShare mine = threadShareOf(b, rows, threads, thread, boxes);
    std::vector<RowRectangle> others;
    for (const std::int32_t u : threadsAround(b, rows, threads, thread, boxes))
        others.push_back(threadShareOf(b, rows, threads, u, boxes).bounds);
    CopyOrder order;
    for (const RowRange pass : mine.passes) {
        for (std::int64_t row = pass.first; row < pass.first + pass.count; ++row) {
            const RowPlace at = placeOfRow(b, row);
            bool read = false;
            for (const RowRectangle& r : others) read = read || within(r, at.j, at.k);
            append(read ? order.shared : order.unshared, row);
        }
    }
    return order;
}
