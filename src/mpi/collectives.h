// The driver's collective steps: what every rank must call together, so
// that none is left waiting for one that gave up, and what the ranks
// gather of each other. Calls MPI.
#pragma once

#include <mpi.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mpi/exchange/watchdog.h"
#include "mpi/outcome/run_report.h"
#include "mpi/setup/kernel_choice.h"
#include "mpi/sweep/sweep_frame.h"

struct Ranks {
    MPI_Comm comm;
    int rank;
    int count;
    double timeout = 0.0;  // --timeout once read, else 0 for the default
};

// A wait of the setting up, before the sweeps: through the watchdog, as
// theirs are.
void awaitBeforeSweeps(MPI_Request& request, const Ranks& r, Awaited what, int peer);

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

// The same, each rank waiting for it through the watchdog (what: what the
// others wait for).
int statusOfRankZero(int status, const Ranks& r, const Watchdog& w, Awaited what);

// --verify: rank 0 says how far its sweeps over the whole grid got, after
// each of them and once with `verified` at the end, so that the others can
// tell a long check from a rank that stopped. One word at a time.
struct VerifyingWord {
    MPI_Request request = MPI_REQUEST_NULL;
    int sweepsDone = 0;
};
inline constexpr int verified = -1;
void sayVerifying(VerifyingWord& word, int sweepsDone, const Ranks& r, const Watchdog& w);

// Every other rank: until rank 0 has said `verified`.
void awaitVerified(const Ranks& r, const Watchdog& w);

// A rank's count, on rank 0.
std::int64_t countOnRankZero(std::int64_t own, int from, const Ranks& r);

// Every rank's processor name, text (of at most 63 bytes), count or
// kernels, on every rank.
std::vector<std::string> processorNames(const Ranks& r);
std::vector<std::string> gatheredTexts(const std::string& own, const Ranks& r);
std::vector<std::int64_t> gatheredCounts(std::int64_t own, const Ranks& r);
std::vector<KernelSet> gatheredKernelSets(KernelSet own, const Ranks& r);

// Every rank's count on rank 0 (empty elsewhere).
std::vector<std::int64_t> countsOnRankZero(std::int64_t own, const Ranks& r);

// Every rank's text, of any length, on rank 0 (empty elsewhere).
std::vector<std::string> textsOnRankZero(const std::string& own, const Ranks& r);

// Every rank's times and threads' processors, on rank 0 (empty elsewhere),
// each rank waited for through the watchdog.
struct RankOutcomes {
    std::vector<ThreadPlace> placement;
    std::vector<RankTimes> times;
};
RankOutcomes outcomesOnRankZero(const RankTimes& times, const std::vector<ThreadPlacement>& placement,
                                const std::vector<std::string>& hosts, const Ranks& r, const Watchdog& w);

// The first line of the library's version.
std::string mpiLibrary();

// "MPI_THREAD_FUNNELED".
std::string levelName(int level);
