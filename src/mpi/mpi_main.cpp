// relaxbench-mpi: the console program's sweeps on one grid split into
// slabs along k, one per MPI rank, with the same gosa and solution bit for
// bit, whatever the number of ranks.
#include <mpi.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "kernel/problem.h"
#include "decomposed_sweeps.h"
#include "host_facts.h"
#include "platform/platform.h"
#include "run_options.h"
#include "run_report.h"
#include "slab_decomposition.h"
#include "solution_checksum.h"

namespace {

constexpr int usageError = 2;
constexpr int checksumTag = 4;

struct Ranks {
    MPI_Comm comm;
    int rank;
    int count;
};

// Whether every rank got on; every rank must call it, so none is left
// waiting for one that gave up.
bool allSucceeded(bool ok, const Ranks& r) {
    int all = ok ? 1 : 0;
    MPI_Allreduce(MPI_IN_PLACE, &all, 1, MPI_INT, MPI_MIN, r.comm);
    return all == 1;
}

// Rank 0 alone says why; the barrier keeps every rank from ending, and the
// launcher from stopping the others, before it has.
int refuse(const Ranks& r, const std::string& message) {
    if (r.rank == 0) std::fprintf(stderr, "relaxbench-mpi: %s\n", message.c_str());
    MPI_Barrier(r.comm);
    return usageError;
}

std::string gridText(const RunOptions& o) {
    return std::to_string(o.imax) + "x" + std::to_string(o.jmax) + "x" + std::to_string(o.kmax);
}

// Kernels may differ between hosts: the fastest that every rank runs.
RelaxKernel commonFastestKernel(const Ranks& r) {
    int fastest = int(availableRelaxKernels().back());
    MPI_Allreduce(MPI_IN_PLACE, &fastest, 1, MPI_INT, MPI_MIN, r.comm);
    return RelaxKernel(fastest);
}

std::int32_t distinctHosts(const Ranks& r) {
    char name[MPI_MAX_PROCESSOR_NAME] = {};
    int length = 0;
    MPI_Get_processor_name(name, &length);
    std::vector<char> names(r.rank == 0 ? std::size_t(r.count) * MPI_MAX_PROCESSOR_NAME : 0);
    MPI_Gather(name, MPI_MAX_PROCESSOR_NAME, MPI_CHAR, names.data(), MPI_MAX_PROCESSOR_NAME, MPI_CHAR, 0, r.comm);
    std::set<std::string> hosts;
    for (int n = 0; r.rank == 0 && n < r.count; ++n) hosts.emplace(names.data() + std::size_t(n) * MPI_MAX_PROCESSOR_NAME);
    return std::int32_t(hosts.size());
}

// The active solution in grid order, boundary rows included: each rank
// takes the rows from its first up to the next rank's first, rank 0 also
// those before its first and the last rank those after its last.
std::uint64_t chainedChecksum(const SlabStorage& slab, RowRange rows, const Ranks& r) {
    const GridBlock& b = slab.block;
    const auto wholeRow = [&b](RowPlace p) { return std::int64_t(p.k - 1) * b.jmax + (p.j - 1); };
    const std::int64_t first = r.rank == 0 ? 0 : wholeRow(placeOfRow(b, rows.first));
    const std::int64_t end =
        r.rank + 1 == r.count ? std::int64_t(b.kmax) * b.jmax : wholeRow(placeOfRow(b, rows.first + rows.count));
    std::uint64_t state = checksumStart;
    if (r.rank > 0) MPI_Recv(&state, 1, MPI_UINT64_T, r.rank - 1, checksumTag, r.comm, MPI_STATUS_IGNORE);
    state = continueChecksum(state, b, first, end - first);
    if (r.rank + 1 < r.count) MPI_Send(&state, 1, MPI_UINT64_T, r.rank + 1, checksumTag, r.comm);
    MPI_Bcast(&state, 1, MPI_UINT64_T, r.count - 1, r.comm);
    return state;
}

int run(int argc, char** argv, const Ranks& r) {
    RunOptions options;
    std::string error;
    const bool parsed = parseRunOptions(argc, argv, options, error);
    if (!allSucceeded(parsed, r)) {
        return refuse(r, parsed ? "--kernel names a kernel that not every host runs" : error + " (see --help)");
    }
    if (options.help) {
        if (r.rank == 0) std::fputs(runOptionsUsage().c_str(), stdout);
        return 0;
    }
    if (const std::int32_t most = maximumRanks(options.jmax, options.kmax); r.count > most) {
        return refuse(r, "--grid " + gridText(options) + " has " +
                             std::to_string(std::int64_t(options.jmax - 2) * (options.kmax - 2)) +
                             " interior rows and each rank needs at least " + std::to_string(options.jmax - 1) +
                             ", so at most " + std::to_string(most) + (most == 1 ? " rank" : " ranks") +
                             ", but this run has " + std::to_string(r.count));
    }
    const RelaxKernel kernel = options.kernelGiven ? options.kernel : commonFastestKernel(r);

    const SlabPlanes planes = planesOf(options.jmax, slabOf(options.jmax, options.kmax, r.count, r.rank));
    // Every rank lays its block out alike, so that the spans they swap match.
    const bool inRecord = fitsRecord(options.imax, options.jmax, largestBlockPlanes(options.jmax, options.kmax, r.count));
    SlabStorage storage;
    const bool allocated =
        allocateSlab(options.imax, options.jmax, planes.kmax, relaxationFactorValue, inRecord, storage);
    if (!allSucceeded(allocated, r)) {
        return refuse(r, "--grid " + gridText(options) + ": the storage of a slab cannot be allocated");
    }
    initialiseBlock(storage.block, planes.firstPlane, options.kmax);

    SweepProgress progress =
        startSweepProgress(r.rank == 0 && platform::standardErrorReachesTerminal(), options.sweeps, MPI_Wtime());
    const SweepsDone done = runDecomposedSweeps(storage, planes.rows, kernel, options.sweeps, r.comm, progress);
    endSweepProgress(progress);

    const std::uint64_t checksum = chainedChecksum(storage, planes.rows, r);
    const std::int32_t hosts = distinctHosts(r);
    if (r.rank == 0) {
        const RunResult result{r.count,        hosts,          options.imax, options.jmax,   options.kmax,
                               options.sweeps, relaxKernelName(kernel),      done.seconds,  done.gosa,
                               checksum,       compilerName(), processorModel()};
        const std::string report = options.json ? jsonReport(result) : textReport(result);
        std::fwrite(report.data(), 1, report.size(), stdout);
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    MPI_Init(&argc, &argv);
    Ranks ranks{MPI_COMM_WORLD, 0, 1};
    MPI_Comm_rank(ranks.comm, &ranks.rank);
    MPI_Comm_size(ranks.comm, &ranks.count);
    platform::initialiseFloatingPoint();
    const int status = run(argc, argv, ranks);
    MPI_Finalize();
    return status;
}
