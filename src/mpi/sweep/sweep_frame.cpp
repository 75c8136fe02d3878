/*
 * Brackets a rank's timed sweeps: frameOf resets the watchdog, startSweeps reads the clocks behind
 * a barrier, sweepBegins and sweepsEnd enclose the sweeps under way, and finishSweeps stops the
 * clock behind another barrier. The frame refers to the caller's watchdog and progress, which must
 * outlive it. MPI_Wtime measures the repetition and threadSeconds the threads' parts; readings of
 * the two are not mixed in one difference.
 */
#include "mpi/sweep/sweep_frame.h"

#include <mpi.h>

#include "mpi/exchange/grid_order_chain.h"
#include "mpi/exchange/spin_wait.h"
#include "mpi/sweep/interruption.h"
#include "platform/platform.h"

#include <cstdio>

SweepFrame frameOf(Watchdog& watchdog, SweepProgress& progress, std::int32_t sweeps) {
    watchdog.sweep = 0;
    watchdog.sweeps = sweeps;
    return {watchdog, progress, 0.0, 0.0, 0.0};
}

void threadStartsSweeps(ThreadPlacement& p) {
    p.first = platform::currentProcessor();
    // Holds the starting count until threadEndsSweeps replaces it with the difference.
    p.involuntarySwitches = platform::threadInvoluntarySwitches();
}

void threadEndsSweeps(ThreadPlacement& p) {
    p.last = platform::currentProcessor();
    const std::int64_t switches = platform::threadInvoluntarySwitches();
    // A negative reading at either end means unknown and gives -1; 12 at the start and 15 at the
    // end give 3.
    p.involuntarySwitches = p.involuntarySwitches < 0 || switches < 0 ? -1 : switches - p.involuntarySwitches;
}

void startSweeps(SweepFrame& f) {
    barrierWithin(f.watchdog);
    f.start = MPI_Wtime();
    // Read right after MPI_Wtime, so that both clocks mark the same start.
    f.threadStart = threadSeconds();
    f.sweepStart = f.start;
}

void sweepBegins(SweepFrame& f, std::int32_t sweep) {
    f.watchdog.sweep = sweep;
    if (f.watchdog.rank == 0) noteSweep(sweep);
}

void stallIfAsked(const SweepFrame& f, std::int32_t stallAtSweep, std::int32_t next) {
    // Compares with less-than because sweeps may advance in groups: asked for 6 and called for 5
    // and then 9, it stalls at 9.
    if (stallAtSweep == 0 || next < stallAtSweep) return;
    char line[96];
    const int length = std::snprintf(line, sizeof line, "relaxbench-mpi: test: rank %d stalls before the halos of sweep %d\n",
                                     f.watchdog.rank, next);
    int ignored = 0;
    if (length > 0) platform::writeAll(platform::Stream::error, line, std::size_t(length), ignored);
    for (;;) platform::yieldProcessor();
}

void sweepsEnd(SweepFrame& f, std::int32_t done, std::int32_t count) {
    const double now = MPI_Wtime();
    // A group's time is spread over its sweeps: 4 sweeps in 2 s count as 0.5 s each. The count
    // must not be 0.
    if ((now - f.sweepStart) / count > f.watchdog.slowestSweep) f.watchdog.slowestSweep = (now - f.sweepStart) / count;
    f.sweepStart = now;
    if (f.watchdog.rank == 0) showSweepProgress(f.progress, done, now);
}

void timedBarrier(ThreadTimes& own) {
    const double t0 = threadSeconds();
#pragma omp barrier
    own.threadWait += threadSeconds() - t0;
}

SweepsDone finishSweeps(const SweepFrame& f, const BlockStorage& storage, const RankShare& share,
                        std::vector<ThreadPlacement> placement, std::span<const ThreadTimes> threadTimes) {
    const double chainStart = MPI_Wtime();
    std::vector<ThreadTimes> threads(threadTimes.begin(), threadTimes.end());
    const double threadsEnd = threadSeconds();
    // Start 10.0, first 10.1, last 19.7 and end 20.0 add 0.1 + 0.3 = 0.4 s of waiting.
    for (ThreadTimes& t : threads) t.threadWait += (t.first - f.threadStart) + (threadsEnd - t.last);
    const float gosa = chainedRowSum(share.sumChain, storage.squares, storage.block.imax - 2, f.watchdog);
    // Comes after the row sum, so that the time includes the slowest rank's part in the chain.
    barrierWithin(f.watchdog);
    const double end = MPI_Wtime();
    return {end - f.start, gosa, std::move(placement), rankTimesOf(threads, end - chainStart, end - f.start)};
}
