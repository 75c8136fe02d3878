// The command line of the decomposed program.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/problem.h"
#include "kernel/relax_kernel.h"

// How the grid's interior rows are shared among the ranks: slabs are runs
// of rows in grid order (1d), boxes split j and k both (2d).
enum class Decomposition : std::uint8_t { chosen, slabs, boxes };

// Where the grid comes from: the default problem, --grid, --preset or
// --memory (a size in bytes, or a percentage of the available memory).
enum class GridSource : std::uint8_t { defaultProblem, grid, preset, memory };

struct RunOptions {
    std::int32_t imax = problemImax;  // active extents
    std::int32_t jmax = problemJmax;
    std::int32_t kmax = problemKmax;
    std::int32_t sweeps = loopCount;
    bool sweepsGiven = false;  // else the preset's, where one is given
    GridSource gridSource = GridSource::defaultProblem;
    std::string gridSourceText = "default";  // "--grid", "--preset dram", "--memory 75%"
    std::int64_t memoryBytes = 0;     // --memory SIZE, per host
    double memoryPercent = 0.0;       // --memory PERCENT of each host's available memory
    bool kernelGiven = false;  // else the fastest kernel every rank runs
    RelaxKernel kernel = RelaxKernel::scalar;  // any kernel: the ranks check that they run it
    std::int32_t threads = 0;  // per rank; 0: OMP_NUM_THREADS, else SLURM_CPUS_PER_TASK, else 1
    Decomposition decomposition = Decomposition::chosen;  // chosen: the one measured faster
    std::int32_t repeat = 5;   // timed repetitions, at least
    std::int32_t warmup = 1;   // untimed repetitions before them
    double minTime = 0.0;      // seconds the timed repetitions add up to, at least
    // Sweeps run plane by plane as a wavefront between halo exchanges: 1
    // for the plain sweeps, each a pass over the whole block.
    std::int32_t timeBlock = 1;
    // Rows (along j) of a tile of the wavefront; 0: sized to the cache.
    std::int32_t blockRows = 0;
    bool verify = false;       // the whole grid in one process on rank 0 after the timed runs
    bool bound = true;         // the streaming pass after the timed runs, beside their figure
    double timeout = 0.0;      // seconds a rank waits for another; 0: the default below
    bool json = false;
    // --output and --json-output: the text and the JSON report in files,
    // in place of standard output's report; empty: none.
    std::string outputPath;
    std::string jsonOutputPath;
    bool help = false;
    bool version = false;
};

// A rank that waits longer than this for a halo or the chain gives up,
// unless --timeout says otherwise; or 100 times the slowest sweep so far,
// where that is longer.
inline constexpr double defaultTimeoutSeconds = 60.0;

// Reads argv[1..argc-1] into options, as setup/option_table describes
// them. On a bad option or value returns false with a one-line reason.
bool parseRunOptions(int argc, const char* const* argv, RunOptions& options, std::string& error);

// The most threads a rank takes, whatever asks for them: more than the
// hardware threads of any one machine, and far below the counts at which
// an OpenMP runtime fails inside (100,000 crash it, 2^31 - 1 exhaust its
// memory). The runtime's own limit (OMP_THREAD_LIMIT) may be lower.
inline constexpr std::int32_t mostThreadsPerRank = 4096;

// The thread count when --threads is not given, from the value of
// OMP_NUM_THREADS (levels: its first level, as OpenMP reads it, "4" or
// "4,2"), or where that is unset or empty SLURM_CPUS_PER_TASK (a plain
// count); 1 when it is not set (null) or empty. False on anything else,
// a count above mostThreadsPerRank included.
bool threadsFromEnvironment(const char* value, bool levels, std::int32_t& threads);

// The text of --help, from the option table.
std::string runOptionsUsage();

// The text of --version: the project's version and the revision built.
std::string runOptionsVersion();
