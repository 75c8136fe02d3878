#include "decomposed_sweeps.h"

#include "halo_exchange.h"

namespace {

constexpr int rowSumTag = 3;

// The last sweep's rows in grid order run through every rank in turn: each
// continues the sum from the rank below it and hands it on. Only this sweep's
// sum is reported, so the earlier sweeps never wait for one another's.
float chainedRowSum(const SlabStorage& slab, RowRange rows, MPI_Comm comm, int rank, int ranks) {
    float gosa = 0.0f;
    if (rank > 0) MPI_Recv(&gosa, 1, MPI_FLOAT, rank - 1, rowSumTag, comm, MPI_STATUS_IGNORE);
    gosa = continueRowSums(gosa, slab.squares, rows.count, slab.block.imax - 2);
    if (rank + 1 < ranks) MPI_Send(&gosa, 1, MPI_FLOAT, rank + 1, rowSumTag, comm);
    MPI_Bcast(&gosa, 1, MPI_FLOAT, ranks - 1, comm);
    return gosa;
}

}  // namespace

SweepsDone runDecomposedSweeps(SlabStorage& slab, RowRange rows, RelaxKernel kernel, std::int32_t sweeps,
                               MPI_Comm comm, SweepProgress& progress) {
    int rank = 0;
    int ranks = 1;
    MPI_Comm_rank(comm, &rank);
    MPI_Comm_size(comm, &ranks);
    // The neighbours' rows start out right: every rank initialised them.
    HaloExchange exchange = haloExchangeFor(slab.block, rows, comm, rank, ranks);
    UpdatePass pass{slab.block, slab.scratch, nullptr, awaitHaloPlane, &exchange, rows};

    MPI_Barrier(comm);
    const double start = MPI_Wtime();
    for (std::int32_t sweep = 1; sweep <= sweeps; ++sweep) {
        const bool last = sweep == sweeps;
        // The earlier sweeps sum their rows locally, as the console program
        // does, so that every sweep does the same work; only the last one's
        // sum counts, and it is finished across the ranks below.
        pass.squares = last ? slab.squares : nullptr;
        float localSum = 0.0f;
        updatePass(kernel, pass, localSum);
        finishHaloSends(exchange);
        copyPass(slab.block, rows);
        if (!last) startHaloExchange(exchange);
        if (rank == 0) showSweepProgress(progress, sweep, MPI_Wtime());
    }
    const float gosa = chainedRowSum(slab, rows, comm, rank, ranks);
    MPI_Barrier(comm);
    return {MPI_Wtime() - start, gosa};
}
