#include "decomposed_sweeps.h"

#include "halo_exchange.h"

namespace {

constexpr int rowSumTag = 3;

// The last sweep's rows in grid order run through every rank in turn: each
// continues the sum from the rank below it and hands it on. Only this sweep's
// sum is reported, so the earlier sweeps never wait for one another's.
float chainedRowSum(const SlabStorage& slab, MPI_Comm comm, int rank, int ranks) {
    const GridBlock& b = slab.block;
    float gosa = 0.0f;
    if (rank > 0) MPI_Recv(&gosa, 1, MPI_FLOAT, rank - 1, rowSumTag, comm, MPI_STATUS_IGNORE);
    const std::int64_t rows = std::int64_t(b.jmax - 2) * (b.kmax - 2);
    gosa = continueRowSums(gosa, slab.squares, rows, b.imax - 2);
    if (rank + 1 < ranks) MPI_Send(&gosa, 1, MPI_FLOAT, rank + 1, rowSumTag, comm);
    MPI_Bcast(&gosa, 1, MPI_FLOAT, ranks - 1, comm);
    return gosa;
}

}  // namespace

SweepsDone runDecomposedSweeps(SlabStorage& slab, RelaxKernel kernel, std::int32_t sweeps, MPI_Comm comm,
                               SweepProgress& progress) {
    int rank = 0;
    int ranks = 1;
    MPI_Comm_rank(comm, &rank);
    MPI_Comm_size(comm, &ranks);
    // The halo planes start out right: every rank initialised them itself.
    HaloExchange exchange = haloExchangeFor(slab.block, comm, rank, ranks);
    UpdatePass pass{slab.block, slab.scratch, nullptr, awaitHaloPlane, &exchange};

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
        copyPass(slab.block);
        if (!last) startHaloExchange(exchange);
        if (rank == 0) showSweepProgress(progress, sweep, MPI_Wtime());
    }
    const float gosa = chainedRowSum(slab, comm, rank, ranks);
    MPI_Barrier(comm);
    return {MPI_Wtime() - start, gosa};
}
