// The command line of the decomposed program.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/problem.h"
#include "kernel/relax_kernel.h"

struct RunOptions {
    std::int32_t imax = problemImax;  // active extents
    std::int32_t jmax = problemJmax;
    std::int32_t kmax = problemKmax;
    std::int32_t sweeps = loopCount;
    bool kernelGiven = false;  // else the fastest kernel every rank runs
    RelaxKernel kernel = RelaxKernel::scalar;  // any kernel: the ranks check that they run it
    bool json = false;
    bool help = false;
};

// Reads argv[1..argc-1] into options. On a bad option or value returns
// false with a one-line reason.
bool parseRunOptions(int argc, const char* const* argv, RunOptions& options, std::string& error);

// The text of --help.
std::string runOptionsUsage();
