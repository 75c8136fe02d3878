#include "mpi/sweep/decomposed_sweeps.h"

#include <mpi.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "mpi/exchange/halo_exchange.h"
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
                 std::atomic<std::int32_t> PassCounts::*pass, std::int32_t sweep, double& waited) {
    for (const std::int32_t u : around) awaitAtLeastTimed(counts[u].*pass, sweep, waited);
}

// What the rank's threads share for the run.
struct PlainRun {
    const BlockStorage& storage;
    const RankShare& share;
    const SweepPlan& plan;
    HaloExchange exchange;
    bool alone;
    std::unique_ptr<PassCounts[]> counts;  // alone
    SweepFrame frame;
    std::vector<ThreadTimes> times;  // per thread
    std::vector<ThreadPlacement> placement;
};

// How a thread takes its share of a sweep's copy pass: after a barrier
// with the others, or alone, waiting only for the threads around it.
struct ThreadPasses {
    ThreadShare mine;
    std::vector<std::int32_t> around;  // alone
    CopyOrder order;                   // alone
};

ThreadPasses passesOf(const PlainRun& run, int thread) {
    const GridBlock& b = run.storage.block;
    const std::int32_t threads = run.plan.threads;
    if (!run.alone) return {threadShareOf(b, run.share.rows, threads, thread, false), {}, {}};
    return {threadShareOf(b, run.share.rows, threads, thread, true),
            threadsAround(b, run.share.rows, threads, thread, true), copyOrderOf(b, run.share.rows, threads, thread, true)};
}

void copyRows(PlainRun& run, const std::vector<RowRange>& rows, ThreadTimes& own) {
    const double t0 = threadSeconds();
    for (const RowRange r : rows) copyPass(run.storage.block, r);
    own.copy += threadSeconds() - t0;
}

// The seconds the thread has waited for halo rows so far.
// The master's figure, written by the master alone. Read through a call
// the compiler keeps, as it may otherwise load it on every thread and
// pick the value after, a read the thread sanitizer rightly reports.
[[gnu::noinline]] double masterHaloWaited(const HaloExchange& exchange) { return exchange.waitedSeconds; }

double haloWaited(const PlainRun& run, const HaloReader& reader) {
    return reader.master ? masterHaloWaited(run.exchange) : reader.waited;
}

// The update pass of one sweep, apart from its waits for halo rows; the
// master then completes the exchange.
void updateSweep(PlainRun& run, const ThreadPasses& p, UpdatePass& pass, const HaloReader& reader, ThreadTimes& own) {
    const std::int32_t sweep = reader.sweep;
    double* const squares = sweep == run.plan.sweeps ? run.storage.squares : nullptr;
    // The earlier sweeps sum their rows locally, as the console program
    // does, so that every sweep does the same work; only the last one's
    // sum counts, and it is finished in grid order afterwards.
    float localSum = 0.0f;
    if (reader.master) sweepBegins(run.frame, sweep);
    const double waited = haloWaited(run, reader);
    const double t0 = threadSeconds();
    updateShare(run.plan, pass, p.mine, squares, run.share.rows.first, localSum);
    own.update += threadSeconds() - t0 - (haloWaited(run, reader) - waited);
    if (reader.master) completeHaloExchange(run.exchange, sweep);
}

void copySweep(PlainRun& run, const ThreadPasses& p, std::int32_t sweep, int thread, ThreadTimes& own) {
    if (run.alone) {
        run.counts[std::size_t(thread)].updated.store(sweep, std::memory_order_release);
        copyRows(run, p.order.unshared, own);
        awaitPasses(run.counts.get(), p.around, &PassCounts::updated, sweep, own.threadWait);
        copyRows(run, p.order.shared, own);
        run.counts[std::size_t(thread)].copied.store(sweep, std::memory_order_release);
        return;
    }
    timedBarrier(own);
    copyRows(run, p.mine.passes, own);
    timedBarrier(own);
}

void runThread(PlainRun& run, int thread) {
    const bool master = thread == 0;
    const ThreadPasses p = passesOf(run, thread);
    firstTouch(run.storage, run.share, run.plan, thread, p.mine);
    HaloReader reader{&run.exchange, master, 1};
    UpdatePass pass{run.storage.block, run.storage.scratch[std::size_t(thread)], nullptr, awaitHaloPlane, &reader, {}};
#pragma omp barrier
    if (master) startSweeps(run.frame);
#pragma omp barrier
    threadStartsSweeps(run.placement[std::size_t(thread)]);
    ThreadTimes& own = run.times[std::size_t(thread)];
    own.first = threadSeconds();
    for (std::int32_t sweep = 1; sweep <= run.plan.sweeps; ++sweep) {
        reader.sweep = sweep;
        if (run.alone) awaitPasses(run.counts.get(), p.around, &PassCounts::copied, sweep - 1, own.threadWait);
        updateSweep(run, p, pass, reader, own);
        copySweep(run, p, sweep, thread, own);
        if (master) {
            stallIfAsked(run.frame, run.plan.stallAtSweep, sweep + 1);
            if (sweep < run.plan.sweeps) startHaloExchange(run.exchange);
            sweepsEnd(run.frame, sweep, 1);
        }
    }
    threadEndsSweeps(run.placement[std::size_t(thread)]);
    // The last to finish is waited for here, not unseen at the team's end.
    timedBarrier(own);
    own.halo = haloWaited(run, reader);
    own.last = threadSeconds();
}

}  // namespace

SweepsDone runDecomposedSweeps(BlockStorage& storage, const RankShare& share, const SweepPlan& plan,
                               Watchdog& watchdog, SweepProgress& progress) {
    const bool alone = share.receives.empty() && share.sends.empty();
    PlainRun run{storage,
                 share,
                 plan,
                 {},
                 alone,
                 std::unique_ptr<PassCounts[]>(new PassCounts[std::size_t(plan.threads)]),
                 frameOf(watchdog, progress, plan.sweeps),
                 std::vector<ThreadTimes>(std::size_t(plan.threads), ThreadTimes{}),
                 std::vector<ThreadPlacement>(std::size_t(plan.threads), {-1, -1, -1})};
    prepareHaloExchange(run.exchange, storage.block, share, watchdog);
#pragma omp parallel num_threads(plan.threads)
    runThread(run, omp_get_thread_num());
    return finishSweeps(run.frame, storage, share, std::move(run.placement), run.times);
}
