#include "mpi_runs.h"

#include <bit>
#include <cstdio>
#include <regex>

#include "mpi/decompose/block_storage.h"
#include "support/grid_state.h"
#include "mpi/exchange/solution_checksum.h"

// CI runs as root, which Open MPI refuses unless told otherwise. Open MPI
// does not free all it allocates, some of it in plugins unloaded by the
// exit, so sanitizer builds check addresses but not leaks here; and a
// block too large must come back as a failed allocation there too. The
// messaging layer named is the one Open MPI picks here without hardware
// for another; naming it spares each of the suite's many launches the
// loading and probing of the others, a third of a launch's time.
const std::vector<std::string> mpiEnvironment{"OMPI_ALLOW_RUN_AS_ROOT=1", "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1",
                                              "ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1",
                                              "OMPI_MCA_pml=ob1"};

testing_support::ChildRun mpiRun(int ranks, const std::vector<std::string>& options,
                                 const std::vector<std::string>& launcherOptions,
                                 const std::vector<std::string>& environment) {
    testing_support::ChildRun run;
    run.arguments = {"-u", "OMP_NUM_THREADS", "-u", "SLURM_CPUS_PER_TASK"};
    run.arguments.insert(run.arguments.end(), environment.begin(), environment.end());
    run.arguments.insert(run.arguments.end(),
                         {RELAXBENCH_MPIEXEC, "--oversubscribe", "--quiet", "-n", std::to_string(ranks)});
    run.arguments.insert(run.arguments.end(), launcherOptions.begin(), launcherOptions.end());
    run.arguments.push_back(RELAXBENCH_MPI_PROGRAM);
    run.arguments.insert(run.arguments.end(), options.begin(), options.end());
    run.environment = mpiEnvironment;
    return run;
}

testing_support::ChildResult runRanks(int ranks, const std::vector<std::string>& options,
                                      const std::vector<std::string>& launcherOptions,
                                      const std::vector<std::string>& environment) {
    return testing_support::runChild("/usr/bin/env", mpiRun(ranks, options, launcherOptions, environment));
}

Outcome singleProcess(std::int32_t imax, std::int32_t jmax, std::int32_t kmax, std::int32_t sweeps,
                      RelaxKernel kernel) {
    float gosa = 0.0f;
    if (imax <= mimax && jmax <= mjmax && kmax <= mkmax) {
        configureStandard(imax, jmax, kmax);
        EXPECT_TRUE(forceRelaxKernel(kernel));
        relax(sweeps, gosa);
        return {std::bit_cast<std::uint32_t>(gosa), continueChecksum(checksumStart, gridBlock(), 0, kmax * jmax)};
    }
    BlockStorage whole;
    EXPECT_TRUE(allocateBlock(imax, jmax, kmax, 0.8f, false, 1, whole));
    initialiseBlockRows(whole.block, 0, std::int64_t(jmax) * kmax, 1, kmax);
    const UpdatePass pass{whole.block, whole.scratch[0], nullptr, nullptr, nullptr, allInteriorRows(whole.block)};
    for (std::int32_t s = 0; s < sweeps; ++s) {
        gosa = 0.0f;
        updatePass(kernel, pass, gosa);
        copyPass(whole.block, pass.rows);
    }
    return {std::bit_cast<std::uint32_t>(gosa),
            continueChecksum(checksumStart, whole.block, 0, std::int64_t(kmax) * jmax)};
}

std::string jsonValue(const std::string& json, const std::string& key) {
    std::smatch m;
    const std::regex field("\"" + key + "\": (\"[^\"]*\"|[^,}]*)");
    return std::regex_search(json, m, field) ? m[1].str() : "(missing)";
}

std::string hex(std::uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "\"0x%0*llX\"", digits, static_cast<unsigned long long>(value));
    return text;
}

std::string withoutMachineWarnings(const std::string& err) {
    static const std::regex warning("relaxbench-mpi: warning: (the whole problem fits in the last-level caches|"
                                    "threads share CPU|[0-9]+ threads? (was|were) pre-empted|the figure is unsteady:)[^\n]*\n");
    return std::regex_replace(err, warning, "");
}

std::string withoutLoadWarnings(const std::string& err) {
    static const std::regex warning(
        "relaxbench-mpi: warning: ([0-9]+ threads? (was|were) pre-empted|the figure is unsteady:)[^\n]*\n");
    return std::regex_replace(err, warning, "");
}
