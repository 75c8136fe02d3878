// The environment variables through which the tests make a run fail in
// ways a healthy machine does not: read by rank 0 for all. Calls MPI.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/grid_block.h"
#include "mpi/collectives.h"
#include "mpi/decompose/rank_share.h"
#include "mpi/setup/kernel_choice.h"

// Gives one rank another set of kernels than its CPU's, for tests of
// mixed hosts on one: "1:scalar,sse2".
inline constexpr const char* testKernelsVariable = "RELAXBENCH_MPI_TEST_KERNELS";

// The set that the variable gives one rank; none (a rank past the last)
// when it is not set or empty. False, with its text, when it is set to
// anything else.
bool testKernels(const Ranks& r, OfferedKernels& offered, std::string& text);

struct TestHooks {
    bool valid;
    std::string text;             // the value that is not valid
    std::int32_t flipRepetition;  // 0 for none
    int stallRank;                // -1 for none
    std::int32_t stallSweep;      // 0 with stallVerifying
    bool stallVerifying;
};

// Flips one bit of rank 0's solution after that timed repetition (1-based),
// for tests of the verdict; and makes one rank stop sending before the
// halos of one sweep of the first repetition ("1:3"), or while rank 0
// verifies ("1:verify"), for tests of the watchdog.
TestHooks testHooks(const Ranks& r);

// With --verify, where the hooks ask it of this rank: says so, then stops
// for ever (rank 0 after its first sweep over the whole grid).
void stallWhileVerifyingIfAsked(const TestHooks& hooks, int rank);

// Whether RELAXBENCH_MPI_TEST_PROGRESS asks for the progress line from the
// first sweep and at every sweep, so that a test sees it however fast the
// machine (rank 0's own environment).
bool progressAtOnce();

// Why the hooks are not valid.
std::string testHooksRefusal(const TestHooks& hooks);

// The hook's corruption: the lowest bit of the rank's first interior point.
void flipOneBit(const GridBlock& b, const RankShare& share);

// The thread support that a variable makes the library seem to offer,
// where it names a level below what it does offer ("single" or "funneled"),
// for tests of the refusal.
int testedThreadLevel(int provided);
