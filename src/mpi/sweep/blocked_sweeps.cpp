#include "mpi/sweep/blocked_sweeps.h"

#include <mpi.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "mpi/exchange/halo_exchange.h"
#include "mpi/exchange/spin_wait.h"
#include "mpi/sweep/wavefront_tiles.h"

namespace {

// Each on cache lines of its own: tiles' counters side by side made every
// step of one tile a miss for all of its neighbours' waits.
struct alignas(128) StepCounter {
    std::atomic<std::int64_t> done{0};
};

struct Wavefront {
    const BlockStorage* storage;
    const OwnedBox* box;
    Tiling tiling;
    RelaxKernel kernel;
    std::int32_t rings;  // per thread: a group's sweeps at most
    std::unique_ptr<StepCounter[]> stepsDone;  // per tile
};

// Without a barrier between groups (a rank with no neighbour: no halo to
// swap), step m of a group's sweep 1 reads the last group's answer at the
// plane above, and its sweeps overwrite rows that group still read: the
// tiles above write and read those rows, skewed down as far as that
// group's length, by their step m + length. The highest of those tiles
// having got there, all below it have.
std::int64_t stepsAboveBefore(const Group& previous, std::int32_t m) {
    return std::min<std::int64_t>(previous.firstStep + m + previous.length + 1, previous.firstStep + previous.steps);
}

std::int32_t highestTileReaching(const Tiling& t, std::int32_t tile, std::int32_t length) {
    if (tile + 1 >= t.tiles) return -1;
    const std::int32_t reach = tileStart(t, tile + 1) + length + 1;
    std::int32_t q = tile + 1;
    while (q + 1 < t.tiles && tileStart(t, q + 1) <= reach) ++q;
    return q;
}

// Step m of a group runs sweep s over plane firstPlane + m - (s - 1), so
// that it reads the planes around it as sweep s - 1 left them; the tile
// below must have finished the same step, and without a barrier since the
// previous group, the tiles above far enough in it: those waits go to
// `waited`.
void runTile(Wavefront& w, const Group& g, const Group* previous, std::int32_t tile, std::int32_t thread,
             double& waited) {
    const BlockStorage& storage = *w.storage;
    const GridBlock& b = storage.block;
    const std::int32_t rowLength = b.imax - 2;
    const std::int32_t boxRows = w.box->lastJ - w.box->firstJ + 1;
    std::vector<LevelBox> levels;
    std::vector<Span> rows;
    std::vector<bool> started(std::size_t(g.length), false);  // the sweep's ring holds planes
    // The earlier sweeps sum their rows as the plain ones do, each through
    // the tile's planes; only the last sweep's squares count.
    std::vector<float> sums(std::size_t(g.length), 0.0f);
    for (std::int32_t s = 1; s <= g.length; ++s) {
        levels.push_back(levelBox(*w.box, g.length, s));
        rows.push_back(tileRows(w.tiling, tile, s, levels.back().j));
    }
    const std::int32_t firstPlane = levels[0].k.first;
    const std::int32_t above = previous != nullptr ? highestTileReaching(w.tiling, tile, previous->length) : -1;
    for (std::int32_t m = 0; m < g.steps; ++m) {
        if (tile > 0) awaitAtLeastTimed(w.stepsDone[std::size_t(tile - 1)].done, g.firstStep + m + 1, waited);
        if (above >= 0) awaitAtLeastTimed(w.stepsDone[std::size_t(above)].done, stepsAboveBefore(*previous, m), waited);
        for (std::int32_t s = 1; s <= g.length; ++s) {
            const std::int32_t k = firstPlane + m - (s - 1);
            const Span r = rows[s - 1];
            if (k < levels[s - 1].k.first || k > levels[s - 1].k.last || r.empty()) continue;
            const bool lastSweep = g.last && s == g.length;
            double* squares = lastSweep ? storage.squares + (std::int64_t(k - w.box->firstK) * boxRows +
                                                             (r.first - w.box->firstJ)) * rowLength
                                        : nullptr;
            // Odd sweeps write nextSolution, even ones solution.
            const UpdatePass pass{b,
                                  storage.scratch[std::size_t(thread) * std::size_t(w.rings) + std::size_t(s - 1)],
                                  squares,
                                  nullptr,
                                  nullptr,
                                  {interiorRowOf(b, r.first, k), r.last - r.first + 1},
                                  started[s - 1],
                                  k < levels[s - 1].k.last,
                                  (g.before + s) % 2 == 0};
            started[s - 1] = true;
            updatePass(w.kernel, pass, sums[std::size_t(s - 1)]);
        }
        w.stepsDone[std::size_t(tile)].done.store(g.firstStep + m + 1, std::memory_order_release);
    }
}

// The whole rows of every plane from the tile's first row to the next
// tile's first (the first and the last tile also the block's ends), both
// solutions alike: the even sweeps read nextSolution's boundary and halo.
void firstTouch(const BlockStorage& storage, const RankShare& share, const Tiling& tiling, std::int32_t tile,
                std::int32_t globalKmax) {
    const GridBlock& b = storage.block;
    const std::int32_t first = tile == 0 ? 1 : tileStart(tiling, tile);
    const std::int32_t last = tile + 1 == tiling.tiles ? b.jmax : tileStart(tiling, tile + 1) - 1;
    if (first > last) return;
    for (std::int32_t k = 1; k <= b.kmax; ++k) {
        initialiseBlockRows(b, std::int64_t(k - 1) * b.jmax + (first - 1), last - first + 1, share.firstPlane,
                            globalKmax);
        const std::ptrdiff_t from = blockOffset(b, 1, first, k);
        std::copy_n(b.solution + from, b.rowStride * (last - first + 1), b.nextSolution + from);
    }
}

// After an odd count of sweeps the answer is in nextSolution: this thread's
// planes of the box back into solution.
void copyBack(const GridBlock& b, const OwnedBox& box, std::int32_t thread, std::int32_t threads) {
    const RowRange planes = evenShare({box.firstK, box.lastK - box.firstK + 1}, threads, thread);
    for (std::int64_t k = planes.first; k < planes.first + planes.count; ++k)
        copyPass(b, {interiorRowOf(b, box.firstJ, std::int32_t(k)), box.lastJ - box.firstJ + 1});
}

// What the rank's threads share for the run.
struct BlockedRun {
    const BlockStorage& storage;
    const RankShare& share;
    const SweepPlan& plan;
    Wavefront& wavefront;
    // One exchange for each solution, as the groups end in either.
    HaloExchange exchanges[2];
    std::int32_t exchangesDone[2];
    SweepFrame frame;
    std::vector<ThreadTimes> times;  // per thread
    std::vector<ThreadPlacement> placement;
};

// Alone, a rank runs one group after another without waiting for all its
// tiles between them.
bool aloneIn(const OwnedBox& box) {
    return !box.neighbourBelowJ && !box.neighbourAboveJ && !box.neighbourBelowK && !box.neighbourAboveK;
}

// The thread's tiles of a group: update, but for their waits for other
// tiles.
void runTiles(BlockedRun& run, const Group& g, const Group* previous, std::int32_t thread) {
    ThreadTimes& own = run.times[std::size_t(thread)];
    const double waited = own.threadWait;
    const double t0 = threadSeconds();
    for (std::int32_t n = thread; n < run.wavefront.tiling.tiles; n += run.plan.threads)
        runTile(run.wavefront, g, previous, n, thread, own.threadWait);
    own.update += threadSeconds() - t0 - (own.threadWait - waited);
}

// Master thread: the halo of the solution that the next group reads.
void swapHalo(BlockedRun& run, std::int32_t before) {
    HaloExchange& exchange = run.exchanges[before % 2];
    const double waited = exchange.waitedSeconds;
    startHaloExchange(exchange);
    completeHaloExchange(exchange, ++run.exchangesDone[before % 2]);
    run.times[0].halo += exchange.waitedSeconds - waited;
}

// Master thread, as a group begins: the test hook, the frame, and with
// neighbours the halo that the group's sweeps read.
void beginGroup(BlockedRun& run, std::int32_t before, bool withHalos) {
    if (before > 0) stallIfAsked(run.frame, run.plan.stallAtSweep, before + 1);
    sweepBegins(run.frame, before + 1);
    if (before > 0 && withHalos) swapHalo(run, before);
}

void runGroupsAlone(BlockedRun& run, std::int32_t thread) {
    const SweepPlan& plan = run.plan;
    const bool master = thread == 0;
    std::int64_t steps = 0;
    Group previous{};
    for (std::int32_t before = 0; before < plan.sweeps;) {
        const Group g = groupAt(run.share.box, before, plan.timeBlock, plan.sweeps, steps);
        if (master) beginGroup(run, before, false);
        runTiles(run, g, before > 0 ? &previous : nullptr, thread);
        previous = g;
        steps += g.steps;
        before += g.length;
        if (master) sweepsEnd(run.frame, before, g.length);
    }
    // Every tile done before any copies back.
    timedBarrier(run.times[std::size_t(thread)]);
}

void runGroupsWithHalos(BlockedRun& run, std::int32_t thread) {
    const SweepPlan& plan = run.plan;
    const bool master = thread == 0;
    std::int64_t steps = 0;
    for (std::int32_t before = 0; before < plan.sweeps;) {
        const Group g = groupAt(run.share.box, before, plan.timeBlock, plan.sweeps, steps);
        if (master) beginGroup(run, before, true);
        timedBarrier(run.times[std::size_t(thread)]);
        runTiles(run, g, nullptr, thread);
        timedBarrier(run.times[std::size_t(thread)]);
        steps += g.steps;
        before += g.length;
        if (master) sweepsEnd(run.frame, before, g.length);
    }
}

void runThread(BlockedRun& run, std::int32_t thread) {
    const SweepPlan& plan = run.plan;
    const bool master = thread == 0;
    for (std::int32_t n = thread; n < run.wavefront.tiling.tiles; n += plan.threads)
        firstTouch(run.storage, run.share, run.wavefront.tiling, n, plan.globalKmax);
#pragma omp barrier
    if (master) startSweeps(run.frame);
#pragma omp barrier
    threadStartsSweeps(run.placement[std::size_t(thread)]);
    run.times[std::size_t(thread)].first = threadSeconds();
    if (aloneIn(run.share.box))
        runGroupsAlone(run, thread);
    else
        runGroupsWithHalos(run, thread);
    ThreadTimes& own = run.times[std::size_t(thread)];
    if (plan.sweeps % 2 == 1) {
        const double t0 = threadSeconds();
        copyBack(run.storage.block, run.share.box, thread, plan.threads);
        own.copy += threadSeconds() - t0;
    }
    threadEndsSweeps(run.placement[std::size_t(thread)]);
    // The last to finish is waited for here, not unseen at the team's end.
    timedBarrier(own);
    own.last = threadSeconds();
}

}  // namespace

SweepsDone runBlockedSweeps(BlockStorage& storage, const RankShare& share, const SweepPlan& plan,
                            Watchdog& watchdog, SweepProgress& progress) {
    const GridBlock& b = storage.block;
    Wavefront w{&storage, &share.box, plan.tiling, plan.kernel, std::min(plan.timeBlock, plan.sweeps), nullptr};
    w.stepsDone.reset(new StepCounter[std::size_t(w.tiling.tiles)]);
    BlockedRun run{storage, share, plan, w, {}, {1, 1}, frameOf(watchdog, progress, plan.sweeps),
                   std::vector<ThreadTimes>(std::size_t(plan.threads), ThreadTimes{}),
                   std::vector<ThreadPlacement>(std::size_t(plan.threads), {-1, -1, -1})};
    GridBlock intoNext = b;
    intoNext.solution = b.nextSolution;
    prepareHaloExchange(run.exchanges[0], b, share, watchdog);
    prepareHaloExchange(run.exchanges[1], intoNext, share, watchdog);
#pragma omp parallel num_threads(plan.threads)
    runThread(run, omp_get_thread_num());
    return finishSweeps(run.frame, storage, share, std::move(run.placement), run.times);
}
