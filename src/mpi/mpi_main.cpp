// relaxbench-mpi: the console program's sweeps on one grid shared out
// among MPI ranks and the OpenMP threads of each, with the same gosa and
// solution bit for bit, whatever the number of ranks and threads and the
// decomposition.
#include <mpi.h>
#include <omp.h>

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
#include "decomposition_choice.h"
#include "grid_order_chain.h"

namespace {

constexpr int usageError = 2;
constexpr int bytesTag = 5;
// Gives one rank another set of kernels than its CPU's, for tests of
// mixed hosts on one: "1:scalar,sse2".
constexpr const char* testKernelsVariable = "RELAXBENCH_MPI_TEST_KERNELS";
// Makes the MPI library seem to offer less thread support than it does,
// for tests of the refusal: "single" or "funneled".
constexpr const char* testThreadLevelVariable = "RELAXBENCH_MPI_TEST_THREAD_LEVEL";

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

// How many threads the OpenMP runtime gives a team of that size.
std::int32_t threadsGiven(std::int32_t wanted) {
    int given = 0;
#pragma omp parallel num_threads(wanted)
    {
#pragma omp single
        given = omp_get_num_threads();
    }
    return given;
}

std::string levelName(int level) {
    switch (level) {
        case MPI_THREAD_SINGLE: return "MPI_THREAD_SINGLE";
        case MPI_THREAD_FUNNELED: return "MPI_THREAD_FUNNELED";
        case MPI_THREAD_SERIALIZED: return "MPI_THREAD_SERIALIZED";
        default: return "MPI_THREAD_MULTIPLE";
    }
}

// Every rank's threads' processors, on rank 0, by rank and thread.
std::vector<ThreadPlace> placementOf(const std::vector<ThreadPlacement>& own, const std::vector<std::string>& hosts,
                                     const Ranks& r) {
    std::vector<int> mine;
    for (const ThreadPlacement& p : own) mine.insert(mine.end(), {p.first, p.last});
    std::vector<int> all(r.rank == 0 ? mine.size() * std::size_t(r.count) : 0);
    MPI_Gather(mine.data(), int(mine.size()), MPI_INT, all.data(), int(mine.size()), MPI_INT, 0, r.comm);
    std::vector<ThreadPlace> places;
    for (std::size_t n = 0; n < all.size(); n += 2) {
        const auto rank = std::int32_t(n / mine.size());
        const auto thread = std::int32_t(n % mine.size() / 2);
        places.push_back({rank, thread, hosts[std::size_t(rank)], all[n], all[n + 1]});
    }
    return places;
}

std::string bytesText(std::int64_t bytes) {
    return bytes < 0 ? std::string("more than 9223372036854775807 bytes") : std::to_string(bytes) + " bytes";
}

int run(int argc, char** argv, const Ranks& r, int threadLevel) {
    RunOptions options;
    std::string error;
    const bool parsed = parseRunOptions(argc, argv, options, error);
    if (!allSucceeded(parsed, r)) return refuse(r, error + " (see --help)");
    if (options.help) {
        if (r.rank == 0) std::fputs(runOptionsUsage().c_str(), stdout);
        return 0;
    }
    if (threadLevel < MPI_THREAD_FUNNELED) {
        return refuse(r, "the MPI library offers threads " + levelName(threadLevel) + ", and the threads of a rank need " +
                             levelName(MPI_THREAD_FUNNELED) + " (only the main thread calls MPI)");
    }
    std::int32_t threads = options.threads;
    // Under Slurm, `srun -c N` says how many processors a task has.
    const char* variable = "OMP_NUM_THREADS";
    const char* value = platform::environmentValue(variable);
    if (value == nullptr || *value == '\0') {
        variable = "SLURM_CPUS_PER_TASK";
        value = platform::environmentValue(variable);
    }
    if (threads == 0 && !allSucceeded(threadsFromEnvironment(value, threads), r)) {
        return refuse(r, std::string(variable) +
                             " wants a whole number of threads from 1 to 2147483647 (its first level), not '" +
                             std::string(value != nullptr ? value : "") + "'");
    }
    if (const std::int32_t given = threadsGiven(threads); !allSucceeded(given == threads, r)) {
        return refuse(r, "the OpenMP runtime gives a rank " + std::to_string(given) + " of the " +
                             std::to_string(threads) + " threads asked for (see OMP_THREAD_LIMIT)");
    }
    DecompositionChoice decomposition{};
    if (std::string reason; !chooseDecomposition(options, r.count, decomposition, reason)) return refuse(r, reason);
    const std::vector<std::string> hosts = processorNames(r);
    RelaxKernel kernel = RelaxKernel::scalar;
    if (std::string reason; !chooseKernel(options, hosts, r, kernel, reason)) return refuse(r, reason);

    // Every rank lays its block out alike, so that the rows they swap match.
    const BlockExtents largest = largestBlock(options, decomposition);
    const bool inRecord = fitsRecord(options.imax, largest.jmax, largest.kmax);
    const BlockExtents own = blockOf(options, decomposition, r.rank);
    BlockStorage storage;
    const bool allocated = allocateBlock(options.imax, own.jmax, own.kmax, relaxationFactorValue, inRecord, threads, storage);
    if (const int failed = firstFailedRank(allocated, r); failed >= 0) {
        const std::int64_t bytes = r.rank == failed ? blockBytes(options.imax, own.jmax, own.kmax, threads, inRecord) : 0;
        std::int64_t reported = bytes;
        if (failed != 0) {
            if (r.rank == failed) MPI_Send(&reported, 1, MPI_INT64_T, 0, bytesTag, r.comm);
            if (r.rank == 0) MPI_Recv(&reported, 1, MPI_INT64_T, failed, bytesTag, r.comm, MPI_STATUS_IGNORE);
        }
        return refuse(r, "--grid " + gridText(options) + ": the block of " + rankText(failed, hosts) + " needs " +
                             bytesText(reported) + ", which cannot be allocated");
    }
    const RankShare share = shareOf(options, decomposition, r.rank);

    SweepProgress progress =
        startSweepProgress(r.rank == 0 && platform::standardErrorReachesTerminal(), options.sweeps, MPI_Wtime());
    const SweepPlan plan{kernel, options.sweeps, threads, options.kmax};
    const SweepsDone done = runDecomposedSweeps(storage, share, plan, r.comm, progress);
    endSweepProgress(progress);

    const std::uint64_t checksum = chainedChecksum(share.checksumChain, storage.block, r.comm);
    std::vector<ThreadPlace> placement = placementOf(done.placement, hosts, r);
    if (r.rank == 0) {
        const auto distinctHosts = std::int32_t(std::set<std::string>(hosts.begin(), hosts.end()).size());
        const RunResult result{r.count,
                               distinctHosts,
                               threads,
                               decompositionName(decomposition.kind),
                               decomposition.grid.ranksJ,
                               decomposition.grid.ranksK,
                               options.imax,
                               options.jmax,
                               options.kmax,
                               options.sweeps,
                               relaxKernelName(kernel),
                               done.seconds,
                               done.gosa,
                               checksum,
                               compilerName(),
                               processorModel(),
                               std::move(placement)};
        const std::string report = options.json ? jsonReport(result) : textReport(result);
        std::fwrite(report.data(), 1, report.size(), stdout);
        std::fflush(stdout);
    }
    return 0;
}

// The thread support that the test variable makes the library seem to
// offer, where it names a level below what it does offer.
int testedThreadLevel(int provided) {
    const char* value = platform::environmentValue(testThreadLevelVariable);
    if (value == nullptr) return provided;
    const std::string level = value;
    const int asked = level == "single" ? MPI_THREAD_SINGLE : level == "funneled" ? MPI_THREAD_FUNNELED : provided;
    return asked < provided ? asked : provided;
}

}  // namespace

int main(int argc, char** argv) {
    int provided = MPI_THREAD_SINGLE;
    MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
    Ranks ranks{MPI_COMM_WORLD, 0, 1};
    MPI_Comm_rank(ranks.comm, &ranks.rank);
    MPI_Comm_size(ranks.comm, &ranks.count);
    platform::initialiseFloatingPoint();
    const int status = run(argc, argv, ranks, testedThreadLevel(provided));
    MPI_Finalize();
    return status;
}
