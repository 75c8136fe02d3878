#include "decomposed_sweeps.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>

#include "grid_order_chain.h"
#include "halo_exchange.h"
#include "interruption.h"
#include "platform/platform.h"
#include "spin_wait.h"

namespace {

// The thread's rows of every array, the boundary and halo rows up to the
// next thread's first row, and its working storage, written first by the
// thread that will use them.
void firstTouch(const BlockStorage& storage, const RankShare& share, const SweepPlan& plan, int thread,
                RowRange rows, double* squares) {
    const GridBlock& b = storage.block;
    const RowRange whole = wholeRowsOf(b, rows, thread == 0, thread + 1 == plan.threads);
    initialiseBlockRows(b, whole.first, whole.count, share.firstPlane, plan.globalKmax);
    const SweepScratch& s = storage.scratch[std::size_t(thread)];
    std::fill_n(s.planes, ringLength(b), 0.0);
    std::fill_n(s.rowSquares, 2 * b.rowStride, 0.0);
    std::fill_n(squares, rows.count * (b.imax - 2), 0.0);
}

// A rank alone swaps no halo, so its threads need not all meet twice a
// sweep: each waits only for the threads whose rows its stencils reach
// (one plane and one row on either side of its own), before its update
// pass for their copy passes of the sweep before, and before its copy pass
// for their update passes, which read the rows it overwrites.
struct alignas(128) PassCounts {
    std::atomic<std::int32_t> updated{0};
    std::atomic<std::int32_t> copied{0};
};

struct Reach {
    int first;
    int last;
};

Reach reachOf(const GridBlock& b, RowRange all, int threads, int thread) {
    const RowRange mine = evenShare(all, threads, thread);
    const std::int64_t from = mine.first - (b.jmax - 1);
    const std::int64_t to = mine.first + mine.count - 1 + (b.jmax - 1);
    Reach r{thread, thread};
    for (int u = 0; u < threads; ++u) {
        const RowRange theirs = evenShare(all, threads, u);
        if (theirs.count == 0 || theirs.first > to || theirs.first + theirs.count - 1 < from) continue;
        r.first = std::min(r.first, u);
        r.last = std::max(r.last, u);
    }
    return r;
}

void awaitPasses(const PassCounts* counts, Reach reach, std::atomic<std::int32_t> PassCounts::*pass,
                 std::int32_t sweep) {
    for (int u = reach.first; u <= reach.last; ++u) awaitAtLeast(counts[u].*pass, sweep);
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
        const Reach reach = reachOf(b, share.rows, plan.threads, t);
        const RowRange mine = evenShare(share.rows, plan.threads, t);
        double* const squares = storage.squares + (mine.first - share.rows.first) * rowLength;
        firstTouch(storage, share, plan, t, mine, squares);
        HaloReader reader{&exchange, master, 1};
        UpdatePass pass{b, storage.scratch[std::size_t(t)], nullptr, awaitHaloPlane, &reader, mine};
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
            pass.squares = last ? squares : nullptr;
            float localSum = 0.0f;
            if (alone) awaitPasses(counts.get(), reach, &PassCounts::copied, sweep - 1);
            if (master) {
                watchdog.sweep = sweep;
                if (rank == 0) noteSweep(sweep);
                const double waited = exchange.waitedSeconds;
                const double t0 = MPI_Wtime();
                updatePass(plan.kernel, pass, localSum);
                const double t1 = MPI_Wtime();
                times.update += t1 - t0 - (exchange.waitedSeconds - waited);
                completeHaloExchange(exchange, sweep);
            } else {
                updatePass(plan.kernel, pass, localSum);
            }
            if (alone) {
                counts[std::size_t(t)].updated.store(sweep, std::memory_order_release);
                awaitPasses(counts.get(), reach, &PassCounts::updated, sweep);
            } else {
#pragma omp barrier
            }
            if (master) {
                const double t0 = MPI_Wtime();
                copyPass(b, mine);
                times.copy += MPI_Wtime() - t0;
            } else {
                copyPass(b, mine);
            }
            if (alone) {
                counts[std::size_t(t)].copied.store(sweep, std::memory_order_release);
            } else {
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
