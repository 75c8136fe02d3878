#include "mpi/sweep/decomposed_sweeps.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>

#include "mpi/exchange/grid_order_chain.h"
#include "mpi/exchange/halo_exchange.h"
#include "mpi/sweep/interruption.h"
#include "platform/platform.h"
#include "mpi/exchange/spin_wait.h"
#include "mpi/decompose/thread_share.h"

namespace {

// The thread's rows of every array, the boundary and halo rows up to the
// next thread's first row, and its working storage, written first by the
// thread that will use them.
void firstTouch(const BlockStorage& storage, const RankShare& share, const SweepPlan& plan, int thread,
                const ThreadShare& mine) {
    const GridBlock& b = storage.block;
    for (const RowRange whole : mine.wholeRows)
        initialiseBlockRows(b, whole.first, whole.count, share.firstPlane, plan.globalKmax);
    const SweepScratch& s = storage.scratch[std::size_t(thread)];
    std::fill_n(s.planes, ringLength(b), 0.0);
    std::fill_n(s.rowSquares, 2 * b.rowStride, 0.0);
    for (const RowRange rows : mine.passes)
        std::fill_n(storage.squares + (rows.first - share.rows.first) * (b.imax - 2), rows.count * (b.imax - 2), 0.0);
}

// The update pass over the thread's rows, pass by pass, each plane of a
// box going on from the ring and the row sum of the one before; on the
// last sweep every row's squares land in the rank's grid order.
void updateShare(const SweepPlan& plan, UpdatePass& pass, const ThreadShare& mine, double* rankSquares,
                 std::int64_t rankFirstRow, float& sum) {
    const std::int32_t rowLength = pass.block.imax - 2;
    const bool storing = rankSquares != nullptr;
    for (std::size_t p = 0; p < mine.passes.size(); ++p) {
        pass.rows = mine.passes[p];
        pass.ringContinues = p > 0;
        pass.leavesLastRow = p + 1 < mine.passes.size();
        pass.squares = storing ? rankSquares + (pass.rows.first - rankFirstRow) * rowLength : nullptr;
        updatePass(plan.kernel, pass, sum);
    }
}

// A rank alone swaps no halo, so its threads need not all meet twice a
// sweep: each waits only for the threads whose rows its stencils reach
// (one plane and one row on either side of its own), before its update
// pass for their copy passes of the sweep before, and before copying the
// rows they read for their update passes; the rest it copies at once.
struct alignas(128) PassCounts {
    std::atomic<std::int32_t> updated{0};
    std::atomic<std::int32_t> copied{0};
};

void awaitPasses(const PassCounts* counts, const std::vector<std::int32_t>& around,
                 std::atomic<std::int32_t> PassCounts::*pass, std::int32_t sweep) {
    for (const std::int32_t u : around) awaitAtLeast(counts[u].*pass, sweep);
}

}  // namespace

[[noreturn]] void stallForEver(int rank, std::int32_t sweep) {
    char line[96];
    const int length =
        std::snprintf(line, sizeof line, "relaxbench-mpi: test: rank %d stalls before the halos of sweep %d\n", rank, sweep);
    int ignored = 0;
    if (length > 0) platform::writeAll(platform::Stream::error, line, std::size_t(length), ignored);
    for (;;) platform::yieldProcessor();
}

SweepsDone runDecomposedSweeps(BlockStorage& storage, const RankShare& share, const SweepPlan& plan,
                               Watchdog& watchdog, SweepProgress& progress) {
    const int rank = watchdog.rank;
    HaloExchange exchange;
    prepareHaloExchange(exchange, storage.block, share, watchdog);
    const GridBlock& b = storage.block;
    const std::int32_t rowLength = b.imax - 2;
    std::vector<ThreadPlacement> placement(std::size_t(plan.threads), {-1, -1});
    double start = 0.0;
    RankTimes times{};
    watchdog.sweep = 0;
    watchdog.sweeps = plan.sweeps;
    const bool alone = share.receives.empty() && share.sends.empty();
    const std::unique_ptr<PassCounts[]> counts(new PassCounts[std::size_t(plan.threads)]);

#pragma omp parallel num_threads(plan.threads)
    {
        const int t = omp_get_thread_num();
        const bool master = t == 0;
        const ThreadShare mine = threadShareOf(b, share.rows, plan.threads, t, alone);
        const std::vector<std::int32_t> around = alone ? threadsAround(b, share.rows, plan.threads, t, alone)
                                                       : std::vector<std::int32_t>{};
        const CopyOrder order = alone ? copyOrderOf(b, share.rows, plan.threads, t, alone) : CopyOrder{};
        const auto copy = [&](const std::vector<RowRange>& rows) {
            const double t0 = master ? MPI_Wtime() : 0.0;
            for (const RowRange r : rows) copyPass(b, r);
            if (master) times.copy += MPI_Wtime() - t0;
        };
        firstTouch(storage, share, plan, t, mine);
        HaloReader reader{&exchange, master, 1};
        UpdatePass pass{b, storage.scratch[std::size_t(t)], nullptr, awaitHaloPlane, &reader, {}};
#pragma omp barrier
        if (master) {
            barrierWithin(watchdog);
            start = MPI_Wtime();
        }
#pragma omp barrier
        double sweepStart = start;  // once the master has set it
        placement[std::size_t(t)].first = platform::currentProcessor();
        for (std::int32_t sweep = 1; sweep <= plan.sweeps; ++sweep) {
            const bool last = sweep == plan.sweeps;
            // The earlier sweeps sum their rows locally, as the console
            // program does, so that every sweep does the same work; only
            // the last one's sum counts, and it is finished in grid order
            // below.
            reader.sweep = sweep;
            double* const squares = last ? storage.squares : nullptr;
            float localSum = 0.0f;
            if (alone) awaitPasses(counts.get(), around, &PassCounts::copied, sweep - 1);
            if (master) {
                watchdog.sweep = sweep;
                if (rank == 0) noteSweep(sweep);
                const double waited = exchange.waitedSeconds;
                const double t0 = MPI_Wtime();
                updateShare(plan, pass, mine, squares, share.rows.first, localSum);
                const double t1 = MPI_Wtime();
                times.update += t1 - t0 - (exchange.waitedSeconds - waited);
                completeHaloExchange(exchange, sweep);
            } else {
                updateShare(plan, pass, mine, squares, share.rows.first, localSum);
            }
            if (alone) {
                counts[std::size_t(t)].updated.store(sweep, std::memory_order_release);
                copy(order.unshared);
                awaitPasses(counts.get(), around, &PassCounts::updated, sweep);
                copy(order.shared);
                counts[std::size_t(t)].copied.store(sweep, std::memory_order_release);
            } else {
#pragma omp barrier
                copy(mine.passes);
#pragma omp barrier
            }
            if (master) {
                if (sweep + 1 == plan.stallAtSweep) stallForEver(rank, sweep + 1);
                if (!last) startHaloExchange(exchange);
                const double now = MPI_Wtime();
                if (now - sweepStart > watchdog.slowestSweep) watchdog.slowestSweep = now - sweepStart;
                sweepStart = now;
                if (rank == 0) showSweepProgress(progress, sweep, now);
            }
        }
        placement[std::size_t(t)].last = platform::currentProcessor();
    }

    const double chainStart = MPI_Wtime();
    const float gosa = chainedRowSum(share.sumChain, storage.squares, rowLength, watchdog);
    barrierWithin(watchdog);
    const double end = MPI_Wtime();
    times.chain = end - chainStart;
    times.halo = exchange.waitedSeconds;
    return {end - start, gosa, std::move(placement), times};
}
