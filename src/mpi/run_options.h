// The command line of the decomposed program.
#pragma once

#include <cstdint>
#include <string>

#include "bench/relax_kernel.h"

struct RunOptions {
    std::int32_t imax = 128;  // active extents
    std::int32_t jmax = 64;
    std::int32_t kmax = 64;
    std::int32_t sweeps = 200;
    bool kernelGiven = false;  // else the fastest kernel every rank runs
    RelaxKernel kernel = RelaxKernel::scalar;
    bool json = false;
    bool help = false;
};

// Reads argv[1..argc-1] into options. On a bad option or value returns
// false with a one-line reason.
bool parseRunOptions(int argc, const char* const* argv, RunOptions& options, std::string& error);

extern const char* const runOptionsUsage;
