// The all-core streaming pass: relaxbench-mpi's bound, on its own. Every
// rank and thread takes the share of the grid that the run gives it, lays
// it out, initialises and places it as the run does, then times the
// streaming pass that relaxbench-mpi times after its sweeps (the same
// function): one warm pass, then --sweeps passes, each behind a barrier
// of every rank, the slowest rank's time counting. Prints the fastest
// pass's bytes per second. Takes relaxbench-mpi's --grid, --sweeps,
// --threads and --decomposition; prints one JSON object.
#include <mpi.h>
#include <omp.h>

#include <cstdio>
#include <string>

#include "mpi/decompose/block_storage.h"
#include "mpi/decompose/rank_share.h"
#include "mpi/decompose/thread_share.h"
#include "mpi/setup/block_layouts.h"
#include "mpi/setup/decomposition_choice.h"
#include "mpi/setup/run_options.h"
#include "mpi/sweep/bound_passes.h"
#include "mpi/sweep/streaming_rows.h"
#include "kernel/problem.h"
#include "platform/platform.h"

namespace {

int refuse(int rank, const std::string& reason) {
    if (rank == 0) std::fprintf(stderr, "relaxbench_mpi_streaming: %s\n", reason.c_str());
    MPI_Barrier(MPI_COMM_WORLD);
    return 2;
}

// Each thread first touches the rows it streams, as the sweeps' threads do.
void initialise(const BlockStorage& storage, const RankShare& share, std::int32_t threads, std::int32_t kmax) {
    const GridBlock& b = storage.block;
    const bool alone = share.receives.empty() && share.sends.empty();
#pragma omp parallel num_threads(threads)
    for (const RowRange whole : threadShareOf(b, share.rows, threads, omp_get_thread_num(), alone).wholeRows)
        initialiseBlockRows(b, whole.first, whole.count, share.firstPlane, kmax);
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
    BlockStorage storage;
    int allocated = allocateBlock(blockLayoutOf(shape, choice, rank, threads), relaxationFactorValue, storage) ? 1 : 0;
    MPI_Allreduce(MPI_IN_PLACE, &allocated, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
    if (allocated == 0) return refuse(rank, "a block cannot be allocated");
    initialise(storage, share, threads, o.kmax);

    const Watchdog watchdog{MPI_COMM_WORLD, rank, 0.0, 0.0, 0, o.sweeps, {}, RunStage::report};
    const PassTimes times = timeBoundPasses(storage, share, threads, shape.timeBlock > 1, {o.sweeps, o.sweeps, 0.0}, watchdog);
    if (rank == 0) {
        const std::int64_t bytes = bytesPerSweep(o.imax, o.jmax, o.kmax);
        std::printf("{\"ranks\": %d, \"threads\": %d, \"decomposition\": \"%s\", \"grid\": [%d, %d, %d], "
                    "\"passes\": %d, \"bytes_per_pass\": %lld, \"seconds\": %.9g, \"bytes_per_second\": %.6g, "
                    "\"gb_per_s\": %.6g}\n",
                    ranks, threads, decompositionName(choice.kind), o.imax, o.jmax, o.kmax, times.passes,
                    static_cast<long long>(bytes), times.best, double(bytes) / times.best,
                    double(bytes) / times.best * 1.0e-9);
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
