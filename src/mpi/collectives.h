// The driver's collective steps: what every rank must call together, so
// that none is left waiting for one that gave up, and what the ranks
// gather of each other. Calls MPI.
#pragma once

#include <mpi.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mpi/outcome/run_report.h"
#include "mpi/setup/kernel_choice.h"
#include "mpi/sweep/sweep_frame.h"

struct Ranks {
    MPI_Comm comm;
    int rank;
    int count;
};

// The lowest rank that did not get on, or -1.
int firstFailedRank(bool ok, const Ranks& r);
bool allSucceeded(bool ok, const Ranks& r);

// Whether every rank got on; where one did not, the lowest such rank's
// reason (made by it, of its own values) reaches rank 0 as the refusal.
bool allSucceeded(bool ok, const std::string& reason, const Ranks& r, std::string& refusal);

// Rank 0 alone says why; the barrier keeps every rank from ending, and the
// launcher from stopping the others, before it has. Returns the status.
int refuse(const Ranks& r, const std::string& message);

// Rank 0's status, on every rank.
int statusOfRankZero(int status, const Ranks& r);

// A rank's count, on rank 0.
std::int64_t countOnRankZero(std::int64_t own, int from, const Ranks& r);

// Every rank's processor name, text (of at most 63 bytes), count or
// kernels, on every rank.
std::vector<std::string> processorNames(const Ranks& r);
std::vector<std::string> gatheredTexts(const std::string& own, const Ranks& r);
std::vector<std::int64_t> gatheredCounts(std::int64_t own, const Ranks& r);
std::vector<KernelSet> gatheredKernelSets(KernelSet own, const Ranks& r);

// Every rank's count, times or threads' processors, on rank 0 (empty
// elsewhere).
std::vector<std::int64_t> countsOnRankZero(std::int64_t own, const Ranks& r);
std::vector<RankTimes> gatheredTimes(const RankTimes& own, const Ranks& r);
std::vector<ThreadPlace> placementOf(const std::vector<ThreadPlacement>& own, const std::vector<std::string>& hosts,
                                     const Ranks& r);

// The first line of the library's version.
std::string mpiLibrary();

// "MPI_THREAD_FUNNELED".
std::string levelName(int level);
