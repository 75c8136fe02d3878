// relaxbench-mpi: the console program's sweeps on one grid shared out
// among MPI ranks and the OpenMP threads of each, with the same gosa and
// solution bit for bit, whatever the number of ranks and threads and the
// decomposition. The run's phases in the order they come.
#include <mpi.h>
#include <omp.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kernel/problem.h"
#include "mpi/collectives.h"
#include "mpi/exchange/grid_order_chain.h"
#include "mpi/outcome/host_facts.h"
#include "mpi/outcome/bound_figures.h"
#include "mpi/outcome/host_topology.h"
#include "mpi/outcome/known_answers.h"
#include "mpi/outcome/placement_warnings.h"
#include "mpi/outcome/repetitions.h"
#include "mpi/outcome/report_delivery.h"
#include "mpi/outcome/run_context.h"
#include "mpi/outcome/run_report.h"
#include "mpi/outcome/steadiness.h"
#include "mpi/outcome/verdict.h"
#include "mpi/outcome/whole_grid_check.h"
#include "mpi/report_relay.h"
#include "mpi/setup/block_layouts.h"
#include "mpi/setup/build_facts.h"
#include "mpi/setup/escaped_text.h"
#include "mpi/setup/exit_statuses.h"
#include "mpi/setup/host_bytes.h"
#include "mpi/setup/kernel_choice.h"
#include "mpi/setup/memory_sizing.h"
#include "mpi/setup/resolved_run.h"
#include "mpi/setup/run_options.h"
#include "mpi/sweep/blocked_sweeps.h"
#include "mpi/sweep/bound_passes.h"
#include "mpi/sweep/decomposed_sweeps.h"
#include "mpi/sweep/interruption.h"
#include "mpi/sweep/streaming_rows.h"
#include "mpi/sweep/wavefront_tiles.h"
#include "mpi/test_hooks.h"
#include "platform/platform.h"

namespace {

std::string rankText(int rank, const std::vector<std::string>& hosts) {
    return "rank " + std::to_string(rank) + " on host " + escapedText(hosts[std::size_t(rank)]);
}

std::string bytesText(std::int64_t bytes) {
    return bytes < 0 ? std::string("more than 9223372036854775807 bytes") : std::to_string(bytes) + " bytes";
}

// Only the launcher that the user started holds the user's streams.
bool parentIsLauncher = false;

OutputRoute outputRoute(const RunOptions& options) {
    return {.pastParent = parentIsLauncher,
            .waitSeconds = options.timeout > 0.0 ? options.timeout : defaultTimeoutSeconds};
}

// --help or --version: rank 0 writes the usage or the version.
int writeUsage(const RunOptions& options, const Ranks& r) {
    const std::string text = options.help ? runOptionsUsage() : runOptionsVersion();
    const bool written = r.rank != 0 || writeToStandardOutput(text, outputRoute(options));
    return statusOfRankZero(written ? 0 : unwrittenReportStatus, r);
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

// ---- Setting up: what the user asked, resolved the same on every rank.

// The threads of each rank: --threads, else from the environment; false on
// every rank, with the reason, when the library or the runtime cannot give
// them.
bool resolveThreads(const RunOptions& options, int threadLevel, const Ranks& r, std::int32_t& threads,
                    std::string& refusal) {
    if (!allSucceeded(threadLevel >= MPI_THREAD_FUNNELED, r)) {
        refusal = "the MPI library offers threads " + levelName(threadLevel) + ", and the threads of a rank need " +
                  levelName(MPI_THREAD_FUNNELED) + " (only the main thread calls MPI)";
        return false;
    }
    threads = options.threads;
    // Under Slurm, `srun -c N` says how many processors a task has.
    const char* variable = "OMP_NUM_THREADS";
    const char* value = platform::environmentValue(variable);
    const bool levels = value != nullptr && *value != '\0';  // OMP_NUM_THREADS's, of nested teams
    if (!levels) {
        variable = "SLURM_CPUS_PER_TASK";
        value = platform::environmentValue(variable);
    }
    // Each rank reads its own environment and runtime: the reason is the
    // lowest failing rank's.
    const std::string rank = std::to_string(r.rank);
    if (threads == 0 && !allSucceeded(threadsFromEnvironment(value, levels, threads),
                                      std::string(variable) + (r.rank == 0 ? "" : " of rank " + rank) +
                                          " wants a whole number of threads from 1 to " +
                                          std::to_string(mostThreadsPerRank) + (levels ? " (its first level)" : "") +
                                          ", not '" + escapedText(value != nullptr ? value : "") + "'",
                                      r, refusal))
        return false;
    const std::int32_t given = threadsGiven(threads);
    return allSucceeded(given == threads,
                        "the OpenMP runtime gives " + (r.rank == 0 ? "a rank" : "rank " + rank) + " " +
                            std::to_string(given) + " of the " + std::to_string(threads) +
                            " threads asked for (see OMP_THREAD_LIMIT)",
                        r, refusal);
}

// The grid as asked, or for --memory sized to every host's budget.
bool resolveGrid(const RunOptions& options, std::int32_t threads, const std::vector<std::string>& hosts,
                 const Ranks& r, GridExtents& grid, std::string& refusal) {
    grid = askedGrid(options);
    if (options.gridSource != GridSource::memory) return true;
    std::int64_t budget = options.memoryBytes;
    if (options.memoryPercent > 0.0) {
        const std::int64_t available = platform::availableMemoryBytes();
        budget = available < 0 ? -1 : std::int64_t(double(available) * options.memoryPercent / 100.0);
    }
    const std::vector<std::int64_t> budgets = gatheredCounts(budget, r);
    if (const auto lacking = std::find(budgets.begin(), budgets.end(), -1); lacking != budgets.end()) {
        refusal = options.gridSourceText + ": the available memory of " +
                  rankText(int(lacking - budgets.begin()), hosts) + " is not known";
        return false;
    }
    // Every rank comes to the same grid.
    return sizeGridToMemory(options, threads, hosts, budgets, grid, refusal);
}

// The kernel that every rank runs: the one asked for, else the fastest they
// share (the hosts' CPUs may differ). False on every rank, with the reason,
// when there is none.
bool chooseKernel(const RunOptions& options, const std::vector<std::string>& hosts, const Ranks& r,
                  RelaxKernel& kernel, std::string& refusal) {
    OfferedKernels testSet{};
    std::string testText;
    if (!testKernels(r, testSet, testText)) {
        refusal = std::string(testKernelsVariable) +
                  " wants RANK:NAME,NAME... with a rank of this run and scalar among the names, not '" +
                  escapedText(testText) + "'";
        return false;
    }
    // What every rank offers: its CPU's kernels, unless the test variable
    // gives it others.
    const std::vector<KernelSet> offered =
        gatheredKernelSets(r.rank == testSet.rank ? testSet.kernels : kernelSetOf(availableRelaxKernels()), r);
    kernel = commonFastestKernel(offered);
    if (options.kernelGiven) {
        if (const int lacking = firstRankWithout(offered, options.kernel); lacking >= 0) {
            refusal = "--kernel '" + std::string(relaxKernelName(options.kernel)) + "' is not one " +
                      rankText(lacking, hosts) + " runs (" + kernelSetText(offered[std::size_t(lacking)]) + ")";
            return false;
        }
        kernel = options.kernel;
    }
    // Each rank runs the kernel the report names or none: one its CPU
    // lacks would fault and one left out of its build would run as scalar.
    const int lacking = firstFailedRank(holdsKernel(kernelSetOf(availableRelaxKernels()), kernel), r);
    if (lacking >= 0) refusal = rankText(lacking, hosts) + " offered " + relaxKernelName(kernel) + " but does not run it";
    return lacking < 0;
}

bool resolveRun(const RunOptions& options, std::int32_t threads, const std::vector<std::string>& hosts,
                const Ranks& r, ResolvedRun& run, std::string& refusal) {
    GridExtents grid{};
    if (!resolveGrid(options, threads, hosts, r, grid, refusal)) return false;
    run.shape = shapeOf(options, grid);
    run.threads = threads;
    return chooseDecomposition(run.shape, r.count, run.decomposition, refusal) &&
           chooseKernel(options, hosts, r, run.kernel, refusal);
}

// ---- The rank's block, and what every rank checks before the sweeps.

bool allocateOwnBlock(const ResolvedRun& run, const BlockLayout& layout, const std::vector<std::string>& hosts,
                      const Ranks& r, BlockStorage& storage, std::string& refusal) {
    const int failed = firstFailedRank(allocateBlock(layout, relaxationFactorValue, storage), r);
    if (failed < 0) return true;
    const std::int64_t bytes = countOnRankZero(r.rank == failed ? blockBytes(layout) : 0, failed, r);
    refusal = gridNamed(run.shape) + ": the block of " + rankText(failed, hosts) + " needs " +
              bytesText(bytes) + ", which cannot be allocated";
    return false;
}

// For --verify, on every rank: false, with the reason, when the whole grid
// does not fit rank 0's host's available memory beside the blocks of the
// ranks there.
bool wholeGridFits(const ResolvedRun& run, std::int64_t ownBytes, const std::vector<std::string>& hosts,
                   const Ranks& r, std::string& refusal) {
    const std::vector<std::int64_t> bytes = countsOnRankZero(ownBytes, r);
    bool fits = true;
    if (r.rank == 0) {
        const std::int64_t there = bytesOnHost(hosts[0], hosts, bytes);
        const std::int64_t whole = wholeGridBytes(run.shape.grid.imax, run.shape.grid.jmax, run.shape.grid.kmax);
        const std::int64_t available = platform::availableMemoryBytes();
        fits = whole >= 0 && (available < 0 || whole <= available - there);
        if (!fits)
            refusal = "--verify needs " + bytesText(whole) + " on host " + escapedText(hosts[0]) +
                      " for the whole grid beside the ranks' blocks there (" + bytesText(there) +
                      "), and the host has " + bytesText(available) + " available";
    }
    return allSucceeded(fits, r);
}

// What the JSON report says of the run's setting; rank 0 warns when the
// blocks fit the caches.
RunContext contextOf(const RunOptions& options, const std::vector<std::string>& commandLine, const ResolvedRun& run,
                     const RankShare& share, const std::vector<std::string>& hosts, const Ranks& r) {
    RunContext context{.date = utcDate(),
                       .commandLine = commandLine,
                       .gridSource = options.gridSourceText,
                       .hosts = {},
                       .mpiLibrary = mpiLibrary(),
                       .compilerFlags = buildCompilerFlags,
                       .revision = buildRevision,
                       .gridBytes = gatheredCounts(gridBytesOf(run.shape.grid.imax, share.jmax, share.kmax), r),
                       .fitsInCache = false};
    context.hosts = hostsOf(hosts, gatheredTexts(processorModel(), r), gatheredCounts(platform::lastLevelCacheBytes(), r));
    // One rank a host reads its topology, which takes milliseconds.
    addTopologies(context.hosts, hosts,
                  textsOnRankZero(firstOnHost(r.rank, hosts) ? encodedTopology(loadHostTopology()) : "", r));
    context.fitsInCache = fitsInCache(context.hosts, hosts, context.gridBytes);
    if (r.rank == 0 && context.fitsInCache) {
        const std::string line = "relaxbench-mpi: " + cacheWarning(context.hosts, hosts, context.gridBytes) + "\n";
        std::fputs(line.c_str(), stderr);
    }
    return context;
}

// The blocked sweeps' tiles: of the rows asked, or sized to what a thread
// has of the caches: its share of the last-level cache that every rank of
// the host shares, and its own second-level one. None for the plain sweeps.
Tiling tilingFor(const RunOptions& options, const ResolvedRun& run, const RankShare& share,
                 const std::vector<std::string>& hosts, const Ranks& r) {
    if (run.shape.timeBlock == 1) return {};
    const auto ranksHere = std::int32_t(std::count(hosts.begin(), hosts.end(), hosts[std::size_t(r.rank)]));
    const std::int64_t sharedCache = platform::lastLevelCacheBytes();
    const std::int64_t threadCache =
        sharedCache < 0 ? -1
                        : sharedCache / (std::int64_t(ranksHere) * run.threads) +
                              std::max<std::int64_t>(platform::coreCacheBytes(), 0);
    const RunShape& s = run.shape;
    const std::int32_t rows = options.blockRows > 0
                                  ? options.blockRows
                                  : tileRowsFor(threadCache, s.grid.imax, std::min(s.timeBlock, s.sweeps));
    return tilingOf(share.box, s.timeBlock, s.sweeps, rows, run.threads);
}

// ---- The sweeps: warm-ups, then timed repetitions until enough.

struct TimedSweeps {
    std::vector<Repetition> repetitions;  // the warm-ups' first
    std::vector<ThreadPlacement> placement;  // the last timed repetition's
    RankTimes times;                      // per timed repetition
};

// A timed repetition's placement, its threads' pre-emptions added to those
// of the timed repetitions before it.
std::vector<ThreadPlacement> withSwitchesOfBoth(std::vector<ThreadPlacement> latest,
                                                const std::vector<ThreadPlacement>& before) {
    for (std::size_t t = 0; t < before.size() && t < latest.size(); ++t) {
        std::int64_t& switches = latest[t].involuntarySwitches;
        switches = switches < 0 || before[t].involuntarySwitches < 0 ? -1 : switches + before[t].involuntarySwitches;
    }
    return latest;
}

SweepsDone sweepOnce(const ResolvedRun& run, const SweepPlan& plan, BlockStorage& storage, const RankShare& share,
                     Watchdog& watchdog, SweepProgress& progress) {
    return run.shape.timeBlock > 1 ? runBlockedSweeps(storage, share, plan, watchdog, progress)
                                   : runDecomposedSweeps(storage, share, plan, watchdog, progress);
}

// Of a wait that spans rank 0's own waits for the others.
Watchdog spanningRankZero(Watchdog watchdog) {
    watchdog.limitTimes = 2.0;
    return watchdog;
}

TimedSweeps repeatSweeps(const RunOptions& options, const ResolvedRun& run, BlockStorage& storage,
                         const RankShare& share, const Tiling& tiling, const TestHooks& hooks, const Ranks& r,
                         Watchdog& watchdog) {
    TimedSweeps timed{{}, {}, {}};
    double timedSeconds = 0.0;
    SweepProgress progress =
        startSweepProgress(r.rank == 0 && platform::standardErrorReachesTerminal(),
                           {options.sweeps, options.warmup, options.repeat, options.minTime}, MPI_Wtime(),
                           progressAtOnce());
    for (std::int32_t n = 1;; ++n) {
        const bool warmup = n <= options.warmup;
        const std::int32_t count = n - options.warmup;
        // One count for the watchdog's line and the interruption's.
        watchdog.repetition = repetitionCountOf(n, options.warmup, options.repeat);
        if (r.rank == 0) noteRepetition(watchdog.repetition, options.sweeps);
        beginRepetitionProgress(progress, watchdog.repetition);
        const SweepPlan plan{.kernel = run.kernel,
                             .sweeps = options.sweeps,
                             .threads = run.threads,
                             .globalKmax = run.shape.grid.kmax,
                             .stallAtSweep = n == 1 && r.rank == hooks.stallRank ? hooks.stallSweep : 0,
                             .timeBlock = run.shape.timeBlock,
                             .tiling = tiling};
        const SweepsDone done = sweepOnce(run, plan, storage, share, watchdog, progress);
        endRepetitionProgress(progress, warmup ? 0.0 : done.seconds);
        if (!warmup && count == hooks.flipRepetition && r.rank == 0) flipOneBit(storage.block, share);
        const std::uint64_t checksum = chainedChecksum(share.checksumChain, storage.block, watchdog);
        timed.repetitions.push_back({done.seconds, std::bit_cast<std::uint32_t>(done.gosa), checksum});
        if (warmup) continue;
        timed.placement = withSwitchesOfBoth(done.placement, timed.placement);
        timed.times = addedTimes(timed.times, done.times);
        timedSeconds += done.seconds;
        // Rank 0's clock decides for all.
        const int another = wantsAnotherRepetition(count, timedSeconds, options.repeat, options.minTime) ? 1 : 0;
        if (statusOfRankZero(another, r, spanningRankZero(watchdog), Awaited::repeatingFrom) == 0) break;
    }
    clearSweepProgress(progress);
    const auto count = double(std::int32_t(timed.repetitions.size()) - options.warmup);
    timed.times = timesPerRepetition(timed.times, count);
    return timed;
}

// ---- The bound: the streaming pass on the same split, after the sweeps
// (it overwrites the solution), unless --no-bound.

std::optional<PassTimes> boundPasses(const RunOptions& options, const ResolvedRun& run, const BlockStorage& storage,
                                     const RankShare& share, const TimedSweeps& timed, const Ranks& r,
                                     Watchdog watchdog) {
    if (!options.bound) return std::nullopt;
    if (r.rank == 0) noteDone();
    watchdog.stage = RunStage::report;
    double timedSeconds = 0.0;
    for (std::size_t n = std::size_t(options.warmup); n < timed.repetitions.size(); ++n)
        timedSeconds += timed.repetitions[n].seconds;
    return timeBoundPasses(storage, share, run.threads, run.shape.timeBlock > 1, boundPassRule(timedSeconds),
                           watchdog);
}

// ---- The outcome: the verdict and rank 0's report.

// Rank 0, for --verify: the whole grid's answer, else why there is none;
// the others hear of every sweep of it.
std::optional<Answer> verifiedAnswer(const RunOptions& options, const ResolvedRun& run, const TestHooks& hooks,
                                     const Ranks& r, const Watchdog& watchdog, std::string& note) {
    const GridExtents& g = run.shape.grid;
    VerifyingWord word;
    const auto afterSweep = [&](std::int32_t done) {
        stallWhileVerifyingIfAsked(hooks, r.rank);
        sayVerifying(word, done, r, watchdog);
    };
    Answer a{};
    const bool whole = wholeGridAnswer(g.imax, g.jmax, g.kmax, options.sweeps, afterSweep, a);
    sayVerifying(word, verified, r, watchdog);
    if (whole) return a;
    note = " (--verify: the whole grid could not be allocated)";
    return std::nullopt;
}

// The others, for --verify: one core sweeps the whole grid, all the ranks'
// threads' shares, so each of its sweeps may take that many times theirs.
void awaitVerifiedAnswer(const ResolvedRun& run, const TestHooks& hooks, const Ranks& r, Watchdog watchdog) {
    stallWhileVerifyingIfAsked(hooks, r.rank);
    watchdog.limitTimes = double(r.count) * run.threads;
    awaitVerified(r, watchdog);
}

std::optional<Answer> knownAnswer(const RunOptions& options, const ResolvedRun& run) {
    const GridExtents& g = run.shape.grid;
    if (Answer a{}; knownAnswerFor(g.imax, g.jmax, g.kmax, options.sweeps, a)) return a;
    return std::nullopt;
}

RunResult resultOf(const RunOptions& options, const ResolvedRun& run, const Tiling& tiling, const TimedSweeps& timed,
                   const std::string& verdictText, std::vector<ThreadPlace> placement,
                   std::vector<RankTimes> rankTimes, RunContext context, const std::vector<std::string>& hosts,
                   const std::optional<PassTimes>& passes, const Ranks& r) {
    const std::span<const Repetition> timedOnes = std::span(timed.repetitions).subspan(std::size_t(options.warmup));
    const GridExtents& g = run.shape.grid;
    std::optional<BoundFigures> bound;
    if (passes)
        bound = boundFiguresOf(bytesPerSweep(g.imax, g.jmax, g.kmax), options.sweeps,
                               spreadOf(secondsOf(timedOnes)).median, *passes, context.fitsInCache);
    return {.ranks = r.count,
            .hosts = std::int32_t(std::set<std::string>(hosts.begin(), hosts.end()).size()),
            .threads = run.threads,
            .decomposition = decompositionName(run.decomposition.kind),
            .ranksJ = run.decomposition.grid.ranksJ,
            .ranksK = run.decomposition.grid.ranksK,
            .imax = run.shape.grid.imax,
            .jmax = run.shape.grid.jmax,
            .kmax = run.shape.grid.kmax,
            .sweeps = options.sweeps,
            .kernel = relaxKernelName(run.kernel),
            .timeBlock = run.shape.timeBlock,
            .blockRows = run.shape.timeBlock > 1 ? largestTileRows(tiling) : 0,
            .timeBlockExtraBytes = timeBlockExtraBytes(run.shape, run.decomposition, run.threads),
            .seconds = secondsOf(timedOnes),
            .warmups = options.warmup,
            .gosa = std::bit_cast<float>(timed.repetitions.back().gosaBits),
            .checksum = timed.repetitions.back().checksum,
            .compiler = compilerName(),
            .cpu = processorModel(),
            .placement = std::move(placement),
            .rankTimes = std::move(rankTimes),
            .result = verdictText,
            .context = std::move(context),
            .bound = bound,
            .placementWarnings = {}};
}

PlacementSetting placementSetting(const RunResult& result) {
    const char* procBind = platform::environmentValue("OMP_PROC_BIND");
    double seconds = 0.0;
    for (const double s : result.seconds) seconds += s;
    return {procBind != nullptr ? procBind : "", seconds};
}

// Every rank: the verdict and the report on rank 0; the status on all.
// Every wait here is watched, as the sweeps' are; the others' waits for
// rank 0 span its own waits for them, and get twice the limit.
int reportRun(const RunOptions& options, const ResolvedRun& run, const Tiling& tiling, const TimedSweeps& timed,
              const std::optional<PassTimes>& passes, RunContext context, const std::vector<std::string>& hosts,
              const TestHooks& hooks, const Ranks& r, Watchdog watchdog, int writer) {
    watchdog.stage = RunStage::report;
    const Watchdog spanning = spanningRankZero(watchdog);
    std::optional<Answer> verified;
    std::string verifyNote;
    if (r.rank == 0) options.verify ? noteVerifying() : noteDone();
    if (options.verify && r.rank == 0) {
        verified = verifiedAnswer(options, run, hooks, r, watchdog, verifyNote);
        noteDone();
    }
    if (options.verify && r.rank != 0) awaitVerifiedAnswer(run, hooks, r, watchdog);
    auto [placement, rankTimes] =
        outcomesOnRankZero(timed.times, timed.placement, hosts, r, r.rank == 0 ? watchdog : spanning);
    // Past rank 0's host daemon, to the rank that can see a failed write.
    const bool relayed = writer != 0 && reportToStandardOutput(options);
    std::string report;
    int status = 0;
    if (r.rank == 0) {
        const Verdict verdict = verdictOf(timed.repetitions, options.warmup, knownAnswer(options, run), verified);
        RunResult result =
            resultOf(options, run, tiling, timed, verdict.text + (verdict.kind == VerdictKind::unverified ? verifyNote : ""),
                     std::move(placement), std::move(rankTimes), std::move(context), hosts, passes, r);
        result.placementWarnings = placementWarnings(result.placement, result.context.hosts, placementSetting(result));
        std::fputs(placementWarningLine(result.placementWarnings).c_str(), stderr);
        status = verdict.kind == VerdictKind::fail ? failedVerdictStatus : 0;
        std::fputs(unsteadyWarning(steadinessOf(result.seconds, result.rankTimes)).c_str(), stderr);
        if (relayed) report = standardOutputReport(options, result);
        else if (!deliverReport(options, result, outputRoute(options))) status = unwrittenReportStatus;
    }
    const auto write = [&](const std::string& text) { return writeToStandardOutput(text, outputRoute(options)); };
    if (relayed && !relayReport(report, writer, r, watchdog, write)) status = unwrittenReportStatus;
    return statusOfRankZero(status, r, spanning, Awaited::statusFrom);
}

int run(int argc, char** argv, Ranks r, int threadLevel, const std::vector<std::string>& commandLine) {
    RunOptions options;
    std::string refusal;
    if (!allSucceeded(parseRunOptions(argc, argv, options, refusal), r)) return refuse(r, refusal + " (see --help)");
    r.timeout = options.timeout;
    if (options.help || options.version) return writeUsage(options, r);
    // A file that cannot be made is told before the sweeps, not after.
    if (statusOfRankZero(r.rank == 0 && !reportFilesCanBeMade(options) ? unwrittenReportStatus : 0, r) != 0)
        return unwrittenReportStatus;
    const int writer = reportWriter(parentIsLauncher, r);
    std::int32_t threads = 0;
    if (!resolveThreads(options, threadLevel, r, threads, refusal)) return refuse(r, refusal);
    const std::vector<std::string> hosts = processorNames(r);
    ResolvedRun run{};
    if (!resolveRun(options, threads, hosts, r, run, refusal)) return refuse(r, refusal);

    // Every rank lays its block out alike, so that the rows they swap match.
    const BlockLayout layout = blockLayoutOf(run.shape, run.decomposition, r.rank, threads);
    BlockStorage storage;
    if (!allocateOwnBlock(run, layout, hosts, r, storage, refusal)) return refuse(r, refusal);
    const RankShare share = shareOf(run.shape, run.decomposition, r.rank);
    if (options.verify && !wholeGridFits(run, blockBytes(layout), hosts, r, refusal)) return refuse(r, refusal);
    RunContext context = contextOf(options, commandLine, run, share, hosts, r);
    const TestHooks hooks = testHooks(r);
    if (!hooks.valid) return refuse(r, testHooksRefusal(hooks));

    const Tiling tiling = tilingFor(options, run, share, hosts, r);
    Watchdog watchdog{r.comm, r.rank, options.timeout, 0.0, 0, options.sweeps, {}};
    const TimedSweeps timed = repeatSweeps(options, run, storage, share, tiling, hooks, r, watchdog);
    const std::optional<PassTimes> passes = boundPasses(options, run, storage, share, timed, r, watchdog);
    return reportRun(options, run, tiling, timed, passes, std::move(context), hosts, hooks, r, watchdog, writer);
}

}  // namespace

int main(int argc, char** argv) {
    parentIsLauncher = parentIsTheLauncher();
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
    if (int ignored = 0; parentIsLauncher && ranks.rank == 0)
        platform::writePastParent(platform::Stream::error, ignored);
    sayWhereOnInterruption(ranks.rank == 0);
    const int status = run(argc, argv, ranks, testedThreadLevel(provided), commandLine);
    MPI_Finalize();
    return status;
}
