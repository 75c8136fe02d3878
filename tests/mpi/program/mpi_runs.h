// What the tests of relaxbench-mpi share: running it through the real
// launcher, the single process's answer to compare with, and reading the
// JSON report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/relax_kernel.h"
#include "support/child_process.h"

extern const std::vector<std::string> mpiEnvironment;

// mpiexec -n ranks relaxbench-mpi options..., with OMP_NUM_THREADS and
// SLURM_CPUS_PER_TASK unset
// unless the environment sets them.
testing_support::ChildRun mpiRun(int ranks, const std::vector<std::string>& options,
                                 const std::vector<std::string>& launcherOptions = {},
                                 const std::vector<std::string>& environment = {});

testing_support::ChildResult runRanks(int ranks, const std::vector<std::string>& options,
                                      const std::vector<std::string>& launcherOptions = {},
                                      const std::vector<std::string>& environment = {});

// An unoptimised sanitizer build sweeps tens of times slower: there a run
// of many sweeps takes a few, which show the same halos and row sums, and
// the known answers after 200 are left to the optimised builds.
constexpr std::int32_t sweepsInThisBuild(std::int32_t sweeps) {
    return RELAXBENCH_SLOW_BUILD && sweeps > 20 ? 20 : sweeps;
}

struct Outcome {
    std::uint32_t gosaBits;
    std::uint64_t checksum;
};

// The same sweeps in one process through the same kernel: the console
// program's own grid where the problem fits it, else one block of it all.
Outcome singleProcess(std::int32_t imax, std::int32_t jmax, std::int32_t kmax, std::int32_t sweeps,
                      RelaxKernel kernel);

// The value of a key of a flat JSON object, as written, or "(missing)".
std::string jsonValue(const std::string& json, const std::string& key);

// Standard error without the warnings of what the run met on the machine:
// that the problem fits the cache, that threads shared processors (as the
// launcher's default binding makes them in runs of several threads a rank)
// or that other work pre-empted them, and that the figure is unsteady.
std::string withoutMachineWarnings(const std::string& err);

// Standard error without the warnings a loaded machine alone may cause:
// that the figure is unsteady, or that other work pre-empted the threads.
std::string withoutLoadWarnings(const std::string& err);

// "\"0x...\"", as the JSON report writes bits.
std::string hex(std::uint64_t value, int digits);
