// The all-core streaming pass: relaxbench-mpi's run with the arithmetic
// left out. Every rank and thread takes the share of the grid that the run
// gives it, initialises it as the run does, then streams the arrays its
// share of each sweep touches and copies its rows, sweep after sweep, all
// at once and without waiting for one another between sweeps. Its
// MFLOPS-equivalent (34 operations per interior point and sweep over the
// wall-clock seconds) is the bound the run is measured against on the same
// split. Takes relaxbench-mpi's --grid, --sweeps, --threads and
// --decomposition; prints one JSON object.
#include <mpi.h>
#include <omp.h>

#include <cstdio>
#include <string>

#include "mpi/decompose/block_storage.h"
#include "mpi/setup/decomposition_choice.h"
#include "kernel/problem.h"
#include "platform/platform.h"
#include "mpi/decompose/rank_share.h"
#include "mpi/setup/run_options.h"
#include "streaming_rows.h"
#include "mpi/decompose/thread_share.h"

namespace {

int refuse(int rank, const std::string& reason) {
    if (rank == 0) std::fprintf(stderr, "relaxbench_mpi_streaming: %s\n", reason.c_str());
    MPI_Barrier(MPI_COMM_WORLD);
    return 2;
}

int run(int argc, char** argv, int rank, int ranks) {
    RunOptions o;
    std::string reason;
    if (!parseRunOptions(argc, argv, o, reason)) return refuse(rank, reason);
    std::int32_t threads = o.threads;
    if (threads == 0 && !threadsFromEnvironment(platform::environmentValue("OMP_NUM_THREADS"), true, threads))
        return refuse(rank, "OMP_NUM_THREADS is not a thread count");
    const RunShape shape = shapeOf(o, askedGrid(o));
    DecompositionChoice choice{};
    if (!chooseDecomposition(shape, ranks, choice, reason)) return refuse(rank, reason);
    const RankShare share = shareOf(shape, choice, rank);
    const BlockExtents largest = largestBlock(shape, choice);
    BlockStorage storage;
    int allocated = allocateBlock(o.imax, share.jmax, share.kmax, relaxationFactorValue,
                                  fitsRecord(o.imax, largest.jmax, largest.kmax), threads, storage)
                        ? 1
                        : 0;
    MPI_Allreduce(MPI_IN_PLACE, &allocated, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
    if (allocated == 0) return refuse(rank, "a block cannot be allocated");

    const GridBlock& b = storage.block;
    double seconds = 0.0;
#pragma omp parallel num_threads(threads)
    {
        const int t = omp_get_thread_num();
        const bool alone = share.receives.empty() && share.sends.empty();
        const ThreadShare mine = threadShareOf(b, share.rows, threads, t, alone);
        for (const RowRange whole : mine.wholeRows)
            initialiseBlockRows(b, whole.first, whole.count, share.firstPlane, o.kmax);
#pragma omp barrier
#pragma omp master
        {
            MPI_Barrier(MPI_COMM_WORLD);
            seconds = MPI_Wtime();
        }
#pragma omp barrier
        for (std::int32_t sweep = 0; sweep < o.sweeps; ++sweep) {
            for (const RowRange rows : mine.passes) streamRows(b, rows);
            for (const RowRange rows : mine.passes) copyPass(b, rows);
        }
#pragma omp barrier
#pragma omp master
        {
            MPI_Barrier(MPI_COMM_WORLD);
            seconds = MPI_Wtime() - seconds;
        }
    }
    if (rank == 0) {
        const double points = double(o.imax - 2) * double(o.jmax - 2) * double(o.kmax - 2);
        std::printf("{\"ranks\": %d, \"threads\": %d, \"decomposition\": \"%s\", \"grid\": [%d, %d, %d], "
                    "\"sweeps\": %d, \"seconds\": %.9g, \"mflops_equivalent\": %.6g}\n",
                    ranks, threads, decompositionName(choice.kind), o.imax, o.jmax, o.kmax, o.sweeps, seconds,
                    points * flopsPerPoint * o.sweeps / seconds * 1.0e-6);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int provided = MPI_THREAD_SINGLE;
    MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
    int rank = 0;
    int ranks = 1;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &ranks);
    const int status = provided < MPI_THREAD_FUNNELED ? refuse(rank, "no MPI_THREAD_FUNNELED") : run(argc, argv, rank, ranks);
    MPI_Finalize();
    return status;
}
