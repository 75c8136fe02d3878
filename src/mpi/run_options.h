// The command line of the decomposed program.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/problem.h"
#include "kernel/relax_kernel.h"

// How the grid's interior rows are shared among the ranks: slabs are runs
// of rows in grid order (1d), boxes split j and k both (2d).
enum class Decomposition : std::uint8_t { chosen, slabs, boxes };

struct RunOptions {
    std::int32_t imax = problemImax;  // active extents
    std::int32_t jmax = problemJmax;
    std::int32_t kmax = problemKmax;
    std::int32_t sweeps = loopCount;
    bool kernelGiven = false;  // else the fastest kernel every rank runs
    RelaxKernel kernel = RelaxKernel::scalar;  // any kernel: the ranks check that they run it
    std::int32_t threads = 0;  // per rank; 0: OMP_NUM_THREADS, else SLURM_CPUS_PER_TASK, else 1
    Decomposition decomposition = Decomposition::chosen;  // chosen: the one measured faster
    bool json = false;
    bool help = false;
};

// Reads argv[1..argc-1] into options. On a bad option or value returns
// false with a one-line reason.
bool parseRunOptions(int argc, const char* const* argv, RunOptions& options, std::string& error);

// The thread count when --threads is not given, from the value of
// OMP_NUM_THREADS, or where that is unset or empty SLURM_CPUS_PER_TASK
// (null when it is not set): its first level, as OpenMP reads it ("4" or
// "4,2"), or 1 when it is not set or empty. False on anything else.
bool threadsFromEnvironment(const char* value, std::int32_t& threads);

// The text of --help.
std::string runOptionsUsage();
