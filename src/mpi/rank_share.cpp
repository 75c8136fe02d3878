/*
 * Shares a run of rows evenly by arithmetic alone, and widens a thread's run of interior rows to
 * the whole grid's rows, so that threads tile boundary rows too.
 */
#include "rank_share.h"

#include <algorithm>

RowRange evenShare(RowRange all, std::int64_t parts, std::int64_t part) {
    const std::int64_t base = all.count / parts;
    const std::int64_t extra = all.count % parts;
    // 10 rows in 4 parts: counts 3, 3, 2, 2, starting 0, 3, 6 and 8 past all.first.
    return {all.first + part * base + std::min(part, extra), base + (part < extra ? 1 : 0)};
}

namespace {

std::int64_t wholeRowOf(const GridBlock& b, std::int64_t interiorRow) {
    const RowPlace p = placeOfRow(b, interiorRow);
    return std::int64_t(p.k - 1) * b.jmax + (p.j - 1);
}

}  // namespace

RowRange wholeRowsOf(const GridBlock& b, RowRange rows, bool firstThread, bool lastThread) {
    const std::int64_t from = firstThread ? 0 : wholeRowOf(b, rows.first);
    // A run ends where the next thread's first interior row lies, so the boundary rows between go
    // to the earlier thread.
    const std::int64_t to = lastThread ? std::int64_t(b.jmax) * b.kmax : wholeRowOf(b, rows.first + rows.count);
    return {from, to - from};
}
