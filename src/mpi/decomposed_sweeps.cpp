#include "decomposed_sweeps.h"

#include <omp.h>

#include <algorithm>

#include "grid_order_chain.h"
#include "halo_exchange.h"
#include "platform/platform.h"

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
    std::fill_n(s.planes, 3 * b.planeStride, 0.0);
    std::fill_n(s.rowSquares, 2 * b.rowStride, 0.0);
    std::fill_n(squares, rows.count * (b.imax - 2), 0.0);
}

}  // namespace

SweepsDone runDecomposedSweeps(BlockStorage& storage, const RankShare& share, const SweepPlan& plan, MPI_Comm comm,
                               SweepProgress& progress) {
    int rank = 0;
    MPI_Comm_rank(comm, &rank);
    HaloExchange exchange;
    prepareHaloExchange(exchange, storage.block, share, comm);
    const GridBlock& b = storage.block;
    const std::int32_t rowLength = b.imax - 2;
    std::vector<ThreadPlacement> placement(std::size_t(plan.threads), {-1, -1});
    double start = 0.0;

#pragma omp parallel num_threads(plan.threads)
    {
        const int t = omp_get_thread_num();
        const bool master = t == 0;
        const RowRange mine = evenShare(share.rows, plan.threads, t);
        double* const squares = storage.squares + (mine.first - share.rows.first) * rowLength;
        firstTouch(storage, share, plan, t, mine, squares);
        HaloReader reader{&exchange, master, 1};
        UpdatePass pass{b, storage.scratch[std::size_t(t)], nullptr, awaitHaloPlane, &reader, mine};
#pragma omp barrier
        if (master) {
            MPI_Barrier(comm);
            start = MPI_Wtime();
        }
#pragma omp barrier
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
            updatePass(plan.kernel, pass, localSum);
            if (master) completeHaloExchange(exchange, sweep);
#pragma omp barrier
            copyPass(b, mine);
#pragma omp barrier
            if (master) {
                if (!last) startHaloExchange(exchange);
                if (rank == 0) showSweepProgress(progress, sweep, MPI_Wtime());
            }
        }
        placement[std::size_t(t)].last = platform::currentProcessor();
    }

    const float gosa = chainedRowSum(share.sumChain, storage.squares, rowLength, comm);
    MPI_Barrier(comm);
    return {MPI_Wtime() - start, gosa, std::move(placement)};
}
