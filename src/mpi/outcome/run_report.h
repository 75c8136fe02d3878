// What a decomposed run reports: as text lines or as one JSON object.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mpi/outcome/bound_figures.h"
#include "mpi/sweep/rank_times.h"
#include "mpi/outcome/run_context.h"

// Where one thread of one rank ran: the processor at the start and at the
// end of the timed sweeps, -1 where the system could not tell; the times
// other work pre-empted it during them, -1 where the system does not count.
struct ThreadPlace {
    std::int32_t rank;
    std::int32_t thread;
    std::string host;
    int first;
    int last;
    std::int64_t involuntarySwitches;
};

struct RunResult {
    std::int32_t ranks;
    std::int32_t hosts;  // distinct processor names
    std::int32_t threads;  // per rank
    std::string decomposition;  // "1d" or "2d"
    std::int32_t ranksJ, ranksK;  // how the ranks split j and k
    std::int32_t imax, jmax, kmax;
    std::int32_t sweeps;
    std::string kernel;
    // The sweeps a group of the temporally blocked sweeps runs, 1 for the
    // plain ones; the rows of their tiles (0 for the plain sweeps); the
    // bytes the largest block takes beyond what the plain sweeps need.
    std::int32_t timeBlock;
    std::int32_t blockRows;
    std::int64_t timeBlockExtraBytes;
    std::vector<double> seconds;  // of every timed repetition, wall clock, barrier to barrier
    std::int32_t warmups;
    float gosa;
    std::uint64_t checksum;
    std::string compiler;
    std::string cpu;
    std::vector<ThreadPlace> placement;  // by rank, then thread
    std::vector<RankTimes> rankTimes;    // by rank, averaged over the timed repetitions
    std::string result;                  // "PASS", "FAIL (why)" or "unverified"
    RunContext context;                  // for the JSON object
    std::optional<BoundFigures> bound;   // none with --no-bound
    std::vector<std::string> placementWarnings;  // of shared processors and pre-emption
};

// Aggregate MFLOPS: 34 flops per interior point and sweep, in that many
// seconds.
double mflopsOf(const RunResult& r, double seconds);

std::string textReport(const RunResult& r);
std::string jsonReport(const RunResult& r);
