// relaxbench-mpi: the console program's sweeps on one grid shared out
// among MPI ranks and the OpenMP threads of each, with the same gosa and
// solution bit for bit, whatever the number of ranks and threads and the
// decomposition.
#include <mpi.h>
#include <omp.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <initializer_list>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kernel/problem.h"
#include "mpi/sweep/decomposed_sweeps.h"
#include "mpi/setup/escaped_text.h"
#include "mpi/setup/exit_statuses.h"
#include "mpi/outcome/host_facts.h"
#include "mpi/sweep/interruption.h"
#include "mpi/setup/kernel_choice.h"
#include "mpi/outcome/known_answers.h"
#include "mpi/setup/memory_sizing.h"
#include "platform/platform.h"
#include "mpi/outcome/repetitions.h"
#include "mpi/setup/run_options.h"
#include "mpi/setup/build_facts.h"
#include "mpi/outcome/run_context.h"
#include "mpi/outcome/run_report.h"
#include "mpi/sweep/blocked_sweeps.h"
#include "mpi/sweep/wavefront_tiles.h"
#include "mpi/setup/decomposition_choice.h"
#include "mpi/exchange/grid_order_chain.h"
#include "mpi/outcome/verdict.h"
#include "mpi/outcome/whole_grid_check.h"

namespace {

constexpr int bytesTag = 5;
// Gives one rank another set of kernels than its CPU's, for tests of
// mixed hosts on one: "1:scalar,sse2".
constexpr const char* testKernelsVariable = "RELAXBENCH_MPI_TEST_KERNELS";
// Makes the MPI library seem to offer less thread support than it does,
// for tests of the refusal: "single" or "funneled".
constexpr const char* testThreadLevelVariable = "RELAXBENCH_MPI_TEST_THREAD_LEVEL";
// Flips one bit of rank 0's solution after that timed repetition (1-based),
// for tests of the verdict: "2".
constexpr const char* testFlipVariable = "RELAXBENCH_MPI_TEST_FLIP";
// Makes one rank stop sending before the halos of one sweep of the first
// repetition, for tests of the watchdog: "RANK:SWEEP".
constexpr const char* testStallVariable = "RELAXBENCH_MPI_TEST_STALL";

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
    return refusedStatus;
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

// Every rank's text of at most 63 bytes, on every rank.
std::vector<std::string> gatheredTexts(const std::string& own, const Ranks& r) {
    constexpr std::size_t width = 64;
    char mine[width] = {};
    own.copy(mine, width - 1);
    std::vector<char> all(std::size_t(r.count) * width);
    MPI_Allgather(mine, int(width), MPI_CHAR, all.data(), int(width), MPI_CHAR, r.comm);
    std::vector<std::string> texts;
    for (int n = 0; n < r.count; ++n) texts.emplace_back(all.data() + std::size_t(n) * width);
    return texts;
}

std::vector<std::int64_t> gatheredCounts(std::int64_t own, const Ranks& r) {
    std::vector<std::int64_t> all(std::size_t(r.count));
    MPI_Allgather(&own, 1, MPI_INT64_T, all.data(), 1, MPI_INT64_T, r.comm);
    return all;
}

std::string mpiLibrary() {
    char version[MPI_MAX_LIBRARY_VERSION_STRING] = {};
    int length = 0;
    MPI_Get_library_version(version, &length);
    const std::string text(version);
    return text.substr(0, text.find_first_of("\r\n"));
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
                 " wants RANK:NAME,NAME... with a rank of this run and scalar among the names, not '" + escapedText(testText) + "'";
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

// Whether an MPI launcher started this process, whose parent may then be
// the launcher passing its output on (Open MPI, MPICH's Hydra, PMIx). Read
// before MPI_Init, which sets the same variables for a run without one.
bool startedByLauncher() {
    for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMI_SIZE", "PMIX_RANK"})
        if (platform::environmentValue(name) != nullptr) return true;
    return false;
}

bool launched = false;

// Rank 0: the report, or why it could not be written, on standard error.
bool writeReport(const std::string& report) {
    int errorNumber = 0;
    if ((!launched || platform::writePastParent(platform::Stream::output, errorNumber)) &&
        platform::writeAll(platform::Stream::output, report.data(), report.size(), errorNumber))
        return true;
    char reason[256] = "unknown error\n";
    if (errorNumber != 0) platform::systemErrorText(errorNumber, reason, sizeof reason);
    std::string line = "relaxbench-mpi: the report could not be written to standard output: " + std::string(reason);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    line += '\n';
    int ignored = 0;
    platform::writeAll(platform::Stream::error, line.data(), line.size(), ignored);
    return false;
}

// Rank 0, for --verify: whether the whole grid fits its host's available
// memory beside the blocks of the ranks there; every rank must call it.
bool wholeGridFitsOn(std::int64_t whole, std::int64_t blocksThere, const std::string& host, std::string& reason) {
    const std::int64_t available = platform::availableMemoryBytes();
    if (whole >= 0 && (available < 0 || whole <= available - blocksThere)) return true;
    reason = "--verify needs " + bytesText(whole) + " on host " + host +
             " for the whole grid beside the ranks' blocks there (" + bytesText(blocksThere) + "), and the host has " +
             bytesText(available) + " available";
    return false;
}

// For --verify, on every rank: false on rank 0, with the reason, when the
// whole grid does not fit there.
bool wholeGridFits(const RunOptions& options, std::int64_t ownBytes, const std::vector<std::string>& hosts,
                   const Ranks& r, std::string& reason) {
    std::vector<std::int64_t> bytes(r.rank == 0 ? std::size_t(r.count) : 0);
    MPI_Gather(&ownBytes, 1, MPI_INT64_T, bytes.data(), 1, MPI_INT64_T, 0, r.comm);
    if (r.rank != 0) return true;
    std::int64_t there = 0;
    for (std::size_t n = 0; n < bytes.size(); ++n)
        if (hosts[n] == hosts[0]) there += bytes[n];
    return wholeGridFitsOn(wholeGridBytes(options.imax, options.jmax, options.kmax), there, hosts[0], reason);
}

struct TestHooks {
    bool valid;
    std::string text;
    std::int32_t flipRepetition;  // 0 for none
    int stallRank;                // -1 for none
    std::int32_t stallSweep;
};

// Both test variables, read by rank 0 for all.
TestHooks testHooks(const Ranks& r) {
    TestHooks hooks{true, "", 0, -1, 0};
    if (r.rank == 0) {
        if (const char* flip = platform::environmentValue(testFlipVariable); flip != nullptr && *flip != '\0') {
            const std::string_view text = flip;
            const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), hooks.flipRepetition);
            hooks.valid = status == std::errc() && end == text.data() + text.size() && hooks.flipRepetition > 0;
            hooks.text = text;
        }
        if (const char* stall = platform::environmentValue(testStallVariable); stall != nullptr && *stall != '\0') {
            const std::string_view text = stall;
            const std::size_t colon = text.find(':');
            const auto [end, status] = std::from_chars(text.data(), text.data() + colon, hooks.stallRank);
            const auto [end2, status2] =
                std::from_chars(text.data() + colon + 1, text.data() + text.size(), hooks.stallSweep);
            hooks.valid = hooks.valid && colon != std::string_view::npos && status == std::errc() &&
                          end == text.data() + colon && status2 == std::errc() && end2 == text.data() + text.size() &&
                          hooks.stallRank >= 0 && hooks.stallRank < r.count && hooks.stallSweep > 1;
            if (!hooks.valid && hooks.text.empty()) hooks.text = text;
        }
    }
    int fields[4] = {hooks.valid ? 1 : 0, hooks.flipRepetition, hooks.stallRank, hooks.stallSweep};
    MPI_Bcast(fields, 4, MPI_INT, 0, r.comm);
    hooks.valid = fields[0] == 1;
    hooks.flipRepetition = fields[1];
    hooks.stallRank = fields[2];
    hooks.stallSweep = fields[3];
    return hooks;
}

// The test hook's corruption: the lowest bit of the rank's first interior
// point.
void flipOneBit(const GridBlock& b, const RankShare& share) {
    const RowPlace p = placeOfRow(b, share.rows.first);
    float& value = b.solution[blockOffset(b, 2, p.j, p.k)];
    value = std::bit_cast<float>(std::bit_cast<std::uint32_t>(value) ^ 1u);
}

// Every rank's times, on rank 0.
std::vector<RankTimes> gatheredTimes(const RankTimes& own, const Ranks& r) {
    const double mine[4] = {own.update, own.copy, own.halo, own.chain};
    std::vector<double> all(r.rank == 0 ? 4 * std::size_t(r.count) : 0);
    MPI_Gather(mine, 4, MPI_DOUBLE, all.data(), 4, MPI_DOUBLE, 0, r.comm);
    std::vector<RankTimes> times;
    for (std::size_t n = 0; n < all.size(); n += 4) times.push_back({all[n], all[n + 1], all[n + 2], all[n + 3]});
    return times;
}

// What the largest block of the blocked sweeps takes beyond the plain
// sweeps' in the same kind of arrays: its deeper halo, the rings of planes
// and any padding of rows to cache lines.
std::int64_t timeBlockExtraBytes(const RunOptions& options, const DecompositionChoice& decomposition,
                                 std::int32_t threads) {
    if (options.timeBlock == 1) return 0;
    RunOptions plain = options;
    plain.timeBlock = 1;
    const BlockExtents blocked = largestBlock(options, decomposition);
    const BlockExtents unblocked = largestBlock(plain, decomposition);
    const SweepWorkspace w = sweepWorkspace(options.timeBlock, options.sweeps, threads);
    return blockBytes(options.imax, blocked.jmax, blocked.kmax, threads, false, w.ringsPerThread, w.rowsOnLines) -
           blockBytes(options.imax, unblocked.jmax, unblocked.kmax, threads, false);
}

int run(int argc, char** argv, const Ranks& r, int threadLevel, const std::vector<std::string>& commandLine) {
    RunOptions options;
    std::string error;
    const bool parsed = parseRunOptions(argc, argv, options, error);
    if (!allSucceeded(parsed, r)) return refuse(r, error + " (see --help)");
    if (options.help) {
        int status = r.rank == 0 && !writeReport(runOptionsUsage()) ? unwrittenReportStatus : 0;
        MPI_Bcast(&status, 1, MPI_INT, 0, r.comm);
        return status;
    }
    if (!allSucceeded(threadLevel >= MPI_THREAD_FUNNELED, r)) {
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
                             escapedText(value != nullptr ? value : "") + "'");
    }
    if (const std::int32_t given = threadsGiven(threads); !allSucceeded(given == threads, r)) {
        return refuse(r, "the OpenMP runtime gives a rank " + std::to_string(given) + " of the " +
                             std::to_string(threads) + " threads asked for (see OMP_THREAD_LIMIT)");
    }
    const std::vector<std::string> hosts = processorNames(r);
    if (options.gridSource == GridSource::memory) {
        std::int64_t budget = options.memoryBytes;
        if (options.memoryPercent > 0.0) {
            const std::int64_t available = platform::availableMemoryBytes();
            budget = available < 0 ? -1 : std::int64_t(double(available) * options.memoryPercent / 100.0);
        }
        const std::vector<std::int64_t> budgets = gatheredCounts(budget, r);
        if (const auto lacking = std::find(budgets.begin(), budgets.end(), -1); lacking != budgets.end())
            return refuse(r, options.gridSourceText + ": the available memory of " +
                                 rankText(int(lacking - budgets.begin()), hosts) + " is not known");
        // Every rank comes to the same grid.
        if (std::string reason; !sizeGridToMemory(options, threads, hosts, budgets, reason)) return refuse(r, reason);
    }
    DecompositionChoice decomposition{};
    if (std::string reason; !chooseDecomposition(options, r.count, decomposition, reason)) return refuse(r, reason);
    RelaxKernel kernel = RelaxKernel::scalar;
    if (std::string reason; !chooseKernel(options, hosts, r, kernel, reason)) return refuse(r, reason);

    // Every rank lays its block out alike, so that the rows they swap match.
    const BlockExtents largest = largestBlock(options, decomposition);
    const SweepWorkspace workspace = sweepWorkspace(options.timeBlock, options.sweeps, threads);
    const bool rowsOnLines = workspace.rowsOnLines;
    const bool inRecord = fitsRecord(options.imax, largest.jmax, largest.kmax) && !rowsOnLines;
    const BlockExtents own = blockOf(options, decomposition, r.rank);
    const std::int32_t rings = workspace.ringsPerThread;
    BlockStorage storage;
    const bool allocated =
        allocateBlock(options.imax, own.jmax, own.kmax, relaxationFactorValue, inRecord, threads, storage, rings,
                      rowsOnLines);
    if (const int failed = firstFailedRank(allocated, r); failed >= 0) {
        const std::int64_t bytes =
            r.rank == failed ? blockBytes(options.imax, own.jmax, own.kmax, threads, inRecord, rings, rowsOnLines) : 0;
        std::int64_t reported = bytes;
        if (failed != 0) {
            if (r.rank == failed) MPI_Send(&reported, 1, MPI_INT64_T, 0, bytesTag, r.comm);
            if (r.rank == 0) MPI_Recv(&reported, 1, MPI_INT64_T, failed, bytesTag, r.comm, MPI_STATUS_IGNORE);
        }
        return refuse(r, "--grid " + gridText(options) + ": the block of " + rankText(failed, hosts) + " needs " +
                             bytesText(reported) + ", which cannot be allocated");
    }
    const RankShare share = shareOf(options, decomposition, r.rank);

    if (std::string reason;
        options.verify &&
        !allSucceeded(wholeGridFits(options, blockBytes(options.imax, own.jmax, own.kmax, threads, inRecord, rings,
                                                       rowsOnLines),
                                    hosts, r, reason),
                      r)) {
        return refuse(r, reason);
    }
    RunContext context{utcDate(), commandLine, options.gridSourceText, {}, mpiLibrary(), buildCompilerFlags,
                       buildRevision, {}, false};
    context.gridBytes = gatheredCounts(gridBytesOf(options.imax, share.jmax, share.kmax), r);
    context.hosts = hostsOf(hosts, gatheredTexts(processorModel(), r), gatheredCounts(platform::lastLevelCacheBytes(), r));
    context.fitsInCache = fitsInCache(context.hosts, hosts, context.gridBytes);
    if (r.rank == 0 && context.fitsInCache) {
        const std::string line = "relaxbench-mpi: " + cacheWarning(context.hosts, hosts, context.gridBytes) + "\n";
        std::fputs(line.c_str(), stderr);
    }
    const TestHooks hooks = testHooks(r);
    if (!hooks.valid) {
        return refuse(r, std::string(testFlipVariable) + " wants a repetition and " + testStallVariable +
                             " RANK:SWEEP, not '" + escapedText(hooks.text) + "'");
    }

    // Blocked tiles as asked, or sized to what a thread has of the caches:
    // its share of the last-level cache that every rank of the host
    // shares, and its own second-level one.
    const auto ranksHere = std::int32_t(std::count(hosts.begin(), hosts.end(), hosts[std::size_t(r.rank)]));
    const std::int64_t sharedCache = platform::lastLevelCacheBytes();
    const std::int64_t threadCache =
        sharedCache < 0 ? -1
                        : sharedCache / (std::int64_t(ranksHere) * threads) +
                              std::max<std::int64_t>(platform::coreCacheBytes(), 0);
    const std::int32_t blockRows =
        options.blockRows > 0 ? options.blockRows
                              : tileRowsFor(threadCache, options.imax, std::min(options.timeBlock, options.sweeps));
    Watchdog watchdog{r.comm, r.rank, options.timeout, 0.0, 0, options.sweeps, 0};
    std::vector<Repetition> repetitions;
    std::vector<ThreadPlacement> ownPlacement;
    RankTimes ownTimes{};
    double timedSeconds = 0.0;
    for (std::int32_t n = 1;; ++n) {
        const bool warmup = n <= options.warmup;
        const std::int32_t timed = n - options.warmup;
        watchdog.repetition = n;
        if (r.rank == 0)
            noteRepetition(warmup ? n : timed, warmup ? options.warmup : std::max(options.repeat, timed), warmup,
                           options.sweeps);
        SweepProgress progress =
            startSweepProgress(r.rank == 0 && platform::standardErrorReachesTerminal(), options.sweeps, MPI_Wtime());
        const SweepPlan plan{kernel,           options.sweeps,     threads,
                             options.kmax,     n == 1 && r.rank == hooks.stallRank ? hooks.stallSweep : 0,
                             options.timeBlock, blockRows};
        const SweepsDone done = options.timeBlock > 1 ? runBlockedSweeps(storage, share, plan, watchdog, progress)
                                                      : runDecomposedSweeps(storage, share, plan, watchdog, progress);
        endSweepProgress(progress);
        if (!warmup && timed == hooks.flipRepetition && r.rank == 0) flipOneBit(storage.block, share);
        const std::uint64_t checksum = chainedChecksum(share.checksumChain, storage.block, watchdog);
        repetitions.push_back({done.seconds, std::bit_cast<std::uint32_t>(done.gosa), checksum});
        if (warmup) continue;
        ownPlacement = done.placement;
        ownTimes = {ownTimes.update + done.times.update, ownTimes.copy + done.times.copy,
                    ownTimes.halo + done.times.halo, ownTimes.chain + done.times.chain};
        timedSeconds += done.seconds;
        // Rank 0's clock decides for all.
        int more = wantsAnotherRepetition(timed, timedSeconds, options.repeat, options.minTime) ? 1 : 0;
        MPI_Bcast(&more, 1, MPI_INT, 0, r.comm);
        if (more == 0) break;
    }
    const auto timedCount = std::int32_t(repetitions.size()) - options.warmup;
    ownTimes = {ownTimes.update / timedCount, ownTimes.copy / timedCount, ownTimes.halo / timedCount,
                ownTimes.chain / timedCount};

    std::optional<Answer> verified;
    std::string verifyNote;
    if (r.rank == 0) options.verify ? noteVerifying() : noteDone();
    if (options.verify && r.rank == 0) {
        if (Answer a{}; wholeGridAnswer(options.imax, options.jmax, options.kmax, options.sweeps, a)) verified = a;
        else verifyNote = " (--verify: the whole grid could not be allocated)";
        noteDone();
    }
    std::vector<ThreadPlace> placement = placementOf(ownPlacement, hosts, r);
    const std::vector<RankTimes> rankTimes = gatheredTimes(ownTimes, r);
    int status = 0;
    if (r.rank == 0) {
        std::optional<Answer> known;
        if (Answer a{}; knownAnswerFor(options.imax, options.jmax, options.kmax, options.sweeps, a)) known = a;
        const Verdict verdict = verdictOf(repetitions, options.warmup, known, verified);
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
                               options.timeBlock,
                               options.timeBlock > 1 ? largestTileRows(tilingOf(share.box, options.timeBlock, options.sweeps,
                                                                                blockRows, threads))
                                                     : 0,
                               timeBlockExtraBytes(options, decomposition, threads),
                               secondsOf(std::span(repetitions).subspan(std::size_t(options.warmup))),
                               options.warmup,
                               std::bit_cast<float>(repetitions.back().gosaBits),
                               repetitions.back().checksum,
                               compilerName(),
                               processorModel(),
                               std::move(placement),
                               rankTimes,
                               verdict.text + (verdict.kind == VerdictKind::unverified ? verifyNote : std::string()),
                               std::move(context)};
        const std::string report = options.json ? jsonReport(result) : textReport(result);
        status = verdict.kind == VerdictKind::fail ? failedVerdictStatus : 0;
        if (!writeReport(report)) status = unwrittenReportStatus;
    }
    MPI_Bcast(&status, 1, MPI_INT, 0, r.comm);
    return status;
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
    launched = startedByLauncher();
    // As given: MPI_Init may take out arguments of its own.
    const std::vector<std::string> commandLine(argv, argv + argc);
    int provided = MPI_THREAD_SINGLE;
    MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
    Ranks ranks{MPI_COMM_WORLD, 0, 1};
    MPI_Comm_rank(ranks.comm, &ranks.rank);
    MPI_Comm_size(ranks.comm, &ranks.count);
    platform::initialiseFloatingPoint();
    platform::prepareStandardOutput();
    // Rank 0's last words reach the terminal even when the launcher, told
    // to stop, no longer passes its ranks' output on.
    if (int ignored = 0; launched && ranks.rank == 0) platform::writePastParent(platform::Stream::error, ignored);
    sayWhereOnInterruption(ranks.rank == 0);
    const int status = run(argc, argv, ranks, testedThreadLevel(provided), commandLine);
    MPI_Finalize();
    return status;
}
