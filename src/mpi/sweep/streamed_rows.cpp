/*
 * Takes a thread's rows from its share of the plain sweeps, or cuts the box's planes evenly among
 * the threads for the blocked ones.
 */
#include "mpi/sweep/streamed_rows.h"

#include "mpi/decompose/thread_share.h"

std::vector<RowRange> streamedRowsOf(const GridBlock& b, const RankShare& share, std::int32_t threads,
                                     std::int32_t thread, bool blocked) {
    if (!blocked) {
        const bool alone = share.receives.empty() && share.sends.empty();
        return threadShareOf(b, share.rows, threads, thread, alone).passes;
    }
    const OwnedBox& box = share.box;
    std::vector<RowRange> rows;
    // This RowRange counts K planes, not rows; the box's bounds are inclusive, hence the + 1.
    const RowRange planes = evenShare({box.firstK, box.lastK - box.firstK + 1}, threads, thread);
    for (std::int64_t k = planes.first; k < planes.first + planes.count; ++k)
        rows.push_back({interiorRowOf(b, box.firstJ, std::int32_t(k)), box.lastJ - box.firstJ + 1});
    return rows;
}
