// A rank that waits too long for another: a link that went down, a rank
// that hangs. Every wait of a rank on another goes through here, so that
// the run ends with a message naming whom it waited for and when, instead
// of spinning for ever.
#pragma once

#include <mpi.h>

#include <cstdint>

#include "mpi/exchange/run_place.h"

// Where the run is: setting up, sweeping, or the verdict and the report.
enum class RunStage { setup, sweeps, report };

struct Watchdog {
    MPI_Comm comm;
    int rank;
    double timeout;        // --timeout, or 0 for the default
    double slowestSweep;   // seconds, so far
    std::int32_t sweep;    // the sweep under way, 0 before the first
    std::int32_t sweeps;   // of a repetition
    RepetitionCount repetition;
    RunStage stage = RunStage::sweeps;
    // A wait that spans another's watched wait (for rank 0, which waits for
    // the others) gets a longer limit, so that the rank nearest the fault
    // is the one that speaks.
    double limitTimes = 1.0;
};

// The longest a wait may take now: --timeout where given, else the default
// or 100 times the slowest sweep so far, whichever is longer; times
// limitTimes.
double waitLimit(const Watchdog& watchdog);

enum class Awaited {
    haloFrom,
    haloTakenBy,
    chainFrom,
    chainTakenBy,
    everyRank,
    repeatingFrom,  // rank 0's word on another repetition
    verifyingBy,    // rank 0's sweeps over the whole grid
    timesFrom,      // a rank's times and placement, on rank 0
    timesTakenBy,
    statusFrom,     // rank 0's final status
    countFrom,      // a count that rank 0 asked of one rank
    countTakenBy,
    everyRankToShare,  // a collective step of the setting up
    wordFrom,          // of rank 0's broadcast, in the setting up
    wordTaken,      // by every rank, of rank 0's broadcast
};

// Waits for the request. Past the limit, writes one line naming the rank
// waited for and what for, and aborts the job with its own status.
void awaitWithin(MPI_Request& request, const Watchdog& watchdog, Awaited what, int peer);

// MPI_Barrier, watched.
void barrierWithin(const Watchdog& watchdog);
