#include "mpi/sweep/bound_passes.h"

#include <mpi.h>
#include <omp.h>

#include <algorithm>

#include "mpi/sweep/streamed_rows.h"
#include "mpi/sweep/streaming_rows.h"

namespace {

// No barrier between the two: a row's streams read only its own points.
void streamShare(const GridBlock& b, const std::vector<RowRange>& mine) {
    for (const RowRange rows : mine) streamRows(b, rows);
    for (const RowRange rows : mine) copyPass(b, rows);
}

// The largest of every rank's seconds, watched: the same on all.
double largestOverRanks(double seconds, const Watchdog& watchdog) {
    double largest = 0.0;
    MPI_Request request = MPI_REQUEST_NULL;
    MPI_Iallreduce(&seconds, &largest, 1, MPI_DOUBLE, MPI_MAX, watchdog.comm, &request);
    awaitWithin(request, watchdog, Awaited::everyRank, -1);
    return largest;
}

}  // namespace

PassTimes timeBoundPasses(const BlockStorage& storage, const RankShare& share, std::int32_t threads, bool blocked,
                          const PassRule& rule, const Watchdog& watchdog) {
    const GridBlock& b = storage.block;
    const double start = MPI_Wtime();
    // Every rank's clock gave its own budget: they take one, so that they
    // time as many passes.
    const PassRule common{rule.least, rule.most, largestOverRanks(rule.budgetSeconds, watchdog)};
    PassTimes times{0.0, 0, 0.0};
    double passStart = 0.0;
    double timed = 0.0;
    bool another = true;
#pragma omp parallel num_threads(threads)
    {
        const std::vector<RowRange> mine = streamedRowsOf(b, share, threads, omp_get_thread_num(), blocked);
        streamShare(b, mine);
        while (another) {
#pragma omp barrier
#pragma omp master
            {
                barrierWithin(watchdog);
                passStart = MPI_Wtime();
            }
#pragma omp barrier
            streamShare(b, mine);
#pragma omp barrier
#pragma omp master
            {
                const double seconds = largestOverRanks(MPI_Wtime() - passStart, watchdog);
                times.best = times.passes == 0 ? seconds : std::min(times.best, seconds);
                ++times.passes;
                timed += seconds;
                another = wantsAnotherPass(common, times.passes, timed);
            }
#pragma omp barrier
        }
    }
    times.seconds = MPI_Wtime() - start;
    return times;
}
