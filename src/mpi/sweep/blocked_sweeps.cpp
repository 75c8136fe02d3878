#include "mpi/sweep/blocked_sweeps.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "mpi/exchange/grid_order_chain.h"
#include "mpi/exchange/halo_exchange.h"
#include "mpi/sweep/interruption.h"
#include "platform/platform.h"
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
// previous group, the tiles above far enough in it.
void runTile(Wavefront& w, const Group& g, const Group* previous, std::int32_t tile, std::int32_t thread) {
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
        if (tile > 0) awaitAtLeast(w.stepsDone[std::size_t(tile - 1)].done, g.firstStep + m + 1);
        if (above >= 0) awaitAtLeast(w.stepsDone[std::size_t(above)].done, stepsAboveBefore(*previous, m));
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

// Master thread: the halo of the solution that the next group reads.
void swapHalo(HaloExchange& exchange, std::int32_t& exchanges) {
    startHaloExchange(exchange);
    completeHaloExchange(exchange, ++exchanges);
}

}  // namespace

SweepsDone runBlockedSweeps(BlockStorage& storage, const RankShare& share, const SweepPlan& plan,
                            Watchdog& watchdog, SweepProgress& progress) {
    const int rank = watchdog.rank;
    const GridBlock& b = storage.block;
    const OwnedBox& box = share.box;
    // One exchange for each solution, as the groups end in either.
    HaloExchange exchanges[2];
    GridBlock intoNext = b;
    intoNext.solution = b.nextSolution;
    prepareHaloExchange(exchanges[0], b, share, watchdog);
    prepareHaloExchange(exchanges[1], intoNext, share, watchdog);
    std::int32_t exchangesDone[2] = {1, 1};

    // Alone, a rank runs one group after another without waiting for all
    // its tiles between them.
    const bool alone = !box.neighbourBelowJ && !box.neighbourAboveJ && !box.neighbourBelowK && !box.neighbourAboveK;
    Wavefront w{&storage, &box,
                tilingOf(box, plan.timeBlock, plan.sweeps, plan.blockRows, plan.threads),
                plan.kernel, std::min(plan.timeBlock, plan.sweeps), nullptr};
    w.stepsDone.reset(new StepCounter[std::size_t(w.tiling.tiles)]);

    std::vector<ThreadPlacement> placement(std::size_t(plan.threads), {-1, -1});
    double start = 0.0;
    RankTimes times{};
    watchdog.sweep = 0;
    watchdog.sweeps = plan.sweeps;

#pragma omp parallel num_threads(plan.threads)
    {
        const int t = omp_get_thread_num();
        const bool master = t == 0;
        for (std::int32_t n = t; n < w.tiling.tiles; n += plan.threads) firstTouch(storage, share, w.tiling, n, plan.globalKmax);
#pragma omp barrier
        if (master) {
            barrierWithin(watchdog);
            start = MPI_Wtime();
        }
#pragma omp barrier
        double groupStart = start;
        placement[std::size_t(t)].first = platform::currentProcessor();
        std::int64_t steps = 0;
        Group previous{};
        for (std::int32_t before = 0; before < plan.sweeps;) {
            const Group g = groupAt(box, before, plan.timeBlock, plan.sweeps, steps);
            if (alone) {
                for (std::int32_t n = t; n < w.tiling.tiles; n += plan.threads)
                    runTile(w, g, before > 0 ? &previous : nullptr, n, t);
                previous = g;
                steps += g.steps;
                before += g.length;
                if (master) watchdog.sweep = before;
                continue;
            }
            if (master) {
                watchdog.sweep = before + 1;
                if (rank == 0) noteSweep(before + 1);
                if (before > 0) {
                    if (plan.stallAtSweep > 0 && plan.stallAtSweep <= before + 1) stallForEver(rank, before + 1);
                    const double waited = exchanges[before % 2].waitedSeconds;
                    swapHalo(exchanges[before % 2], exchangesDone[before % 2]);
                    times.halo += exchanges[before % 2].waitedSeconds - waited;
                }
            }
#pragma omp barrier
            const double t0 = master ? MPI_Wtime() : 0.0;
            for (std::int32_t n = t; n < w.tiling.tiles; n += plan.threads) runTile(w, g, nullptr, n, t);
            if (master) times.update += MPI_Wtime() - t0;
#pragma omp barrier
            steps += g.steps;
            before += g.length;
            if (master) {
                const double now = MPI_Wtime();
                if ((now - groupStart) / g.length > watchdog.slowestSweep)
                    watchdog.slowestSweep = (now - groupStart) / g.length;
                groupStart = now;
                if (rank == 0) showSweepProgress(progress, before, now);
            }
        }
        if (alone) {
#pragma omp barrier
            if (master) {
                times.update = MPI_Wtime() - start;
                if (rank == 0) showSweepProgress(progress, plan.sweeps, MPI_Wtime());
            }
        }
        if (plan.sweeps % 2 == 1) {
            const double t0 = master ? MPI_Wtime() : 0.0;
            copyBack(b, box, t, plan.threads);
            if (master) times.copy += MPI_Wtime() - t0;
        }
        placement[std::size_t(t)].last = platform::currentProcessor();
    }

    const double chainStart = MPI_Wtime();
    const float gosa = chainedRowSum(share.sumChain, storage.squares, b.imax - 2, watchdog);
    barrierWithin(watchdog);
    const double end = MPI_Wtime();
    times.chain = end - chainStart;
    return {end - start, gosa, std::move(placement), times};
}
