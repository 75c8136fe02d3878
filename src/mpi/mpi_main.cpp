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
#include "kernel_choice.h"
#include "platform/platform.h"
#include "run_options.h"
#include "run_report.h"
#include "slab_decomposition.h"
#include "solution_checksum.h"

namespace {

constexpr int usageError = 2;
constexpr int checksumTag = 4;
// Gives one rank another set of kernels than its CPU's, for tests of
// mixed hosts on one: "1:scalar,sse2".
constexpr const char* testKernelsVariable = "RELAXBENCH_MPI_TEST_KERNELS";

struct Ranks {
    MPI_Comm comm;
    int rank;
    int count;
};

// The lowest rank that did not get on, or -1; every rank must call it, so
// none is left waiting for one that gave up.
int firstFailedRank(bool ok, const Ranks& r) {
    int first = ok ? r.count : r.rank;
    MPI_Allreduce(MPI_IN_PLACE, &first, 1, MPI_INT, MPI_MIN, r.comm);
    return first < r.count ? first : -1;
}

bool allSucceeded(bool ok, const Ranks& r) { return firstFailedRank(ok, r) < 0; }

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

// Every rank's processor name, on every rank.
std::vector<std::string> processorNames(const Ranks& r) {
    char name[MPI_MAX_PROCESSOR_NAME] = {};
    int length = 0;
    MPI_Get_processor_name(name, &length);
    std::vector<char> names(std::size_t(r.count) * MPI_MAX_PROCESSOR_NAME);
    MPI_Allgather(name, MPI_MAX_PROCESSOR_NAME, MPI_CHAR, names.data(), MPI_MAX_PROCESSOR_NAME, MPI_CHAR, r.comm);
    std::vector<std::string> all;
    for (int n = 0; n < r.count; ++n) all.emplace_back(names.data() + std::size_t(n) * MPI_MAX_PROCESSOR_NAME);
    return all;
}

std::string rankText(int rank, const std::vector<std::string>& hosts) {
    return "rank " + std::to_string(rank) + " on host " + hosts[std::size_t(rank)];
}

// The set that the test variable gives one rank, read by rank 0 for all;
// none (a rank past the last) when it is not set or empty. False when it
// is set to anything else.
bool testKernels(const Ranks& r, OfferedKernels& offered, std::string& text) {
    const char* value = r.rank == 0 ? platform::environmentValue(testKernelsVariable) : nullptr;
    text = value != nullptr ? value : "";
    int fields[3] = {1, r.count, 0};
    if (!text.empty()) {
        fields[0] = parseOfferedKernels(text, offered) && offered.rank < r.count ? 1 : 0;
        fields[1] = offered.rank;
        fields[2] = int(offered.kernels);
    }
    MPI_Bcast(fields, 3, MPI_INT, 0, r.comm);
    offered = {fields[1], KernelSet(fields[2])};
    return fields[0] == 1;
}

// What every rank offers: its CPU's kernels, unless the test variable
// gives it others.
std::vector<KernelSet> offeredKernels(const OfferedKernels& testSet, const Ranks& r) {
    const KernelSet own = r.rank == testSet.rank ? testSet.kernels : kernelSetOf(availableRelaxKernels());
    std::vector<KernelSet> sets(std::size_t(r.count));
    MPI_Allgather(&own, 1, MPI_UINT32_T, sets.data(), 1, MPI_UINT32_T, r.comm);
    return sets;
}

// The kernel that every rank runs: the one asked for, else the fastest they
// share (the hosts' CPUs may differ). False on every rank, with the reason,
// when there is none.
bool chooseKernel(const RunOptions& options, const std::vector<std::string>& hosts, const Ranks& r,
                  RelaxKernel& kernel, std::string& reason) {
    OfferedKernels testSet{};
    std::string testText;
    if (!testKernels(r, testSet, testText)) {
        reason = std::string(testKernelsVariable) +
                 " wants RANK:NAME,NAME... with a rank of this run and scalar among the names, not '" + testText + "'";
        return false;
    }
    const std::vector<KernelSet> offered = offeredKernels(testSet, r);
    kernel = commonFastestKernel(offered);
    if (options.kernelGiven) {
        if (const int lacking = firstRankWithout(offered, options.kernel); lacking >= 0) {
            reason = "--kernel '" + std::string(relaxKernelName(options.kernel)) + "' is not one " +
                     rankText(lacking, hosts) + " runs (" + kernelSetText(offered[std::size_t(lacking)]) + ")";
            return false;
        }
        kernel = options.kernel;
    }
    // Each rank runs the kernel the report names or none: one its CPU
    // lacks would fault and one left out of its build would run as scalar.
    const int lacking = firstFailedRank(holdsKernel(kernelSetOf(availableRelaxKernels()), kernel), r);
    if (lacking >= 0) {
        reason = rankText(lacking, hosts) + " offered " + relaxKernelName(kernel) + " but does not run it";
    }
    return lacking < 0;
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
    if (!allSucceeded(parsed, r)) return refuse(r, error + " (see --help)");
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
    const std::vector<std::string> hosts = processorNames(r);
    RelaxKernel kernel = RelaxKernel::scalar;
    if (std::string reason; !chooseKernel(options, hosts, r, kernel, reason)) return refuse(r, reason);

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
    if (r.rank == 0) {
        const auto distinctHosts = std::int32_t(std::set<std::string>(hosts.begin(), hosts.end()).size());
        const RunResult result{r.count,        distinctHosts,  options.imax, options.jmax,   options.kmax,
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
