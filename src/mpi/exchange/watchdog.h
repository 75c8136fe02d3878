// A rank that waits too long for another: a link that went down, a rank
// that hangs. Every wait of a rank on another goes through here, so that
// the run ends with a message naming whom it waited for and when, instead
// of spinning for ever.
#pragma once

#include <mpi.h>

#include <cstdint>

#include "mpi/exchange/run_place.h"

struct Watchdog {
    MPI_Comm comm;
    int rank;
    double timeout;        // --timeout, or 0 for the default
    double slowestSweep;   // seconds, so far
    std::int32_t sweep;    // the sweep under way, 0 before the first
    std::int32_t sweeps;   // of a repetition
    RepetitionCount repetition;
};

// The longest a wait may take now: --timeout where given, else the default
// or 100 times the slowest sweep so far, whichever is longer.
double waitLimit(const Watchdog& watchdog);

enum class Awaited { haloFrom, haloTakenBy, chainFrom, chainTakenBy, everyRank };

// Waits for the request. Past the limit, writes one line naming the rank
// waited for and what for, and aborts the job with its own status.
void awaitWithin(MPI_Request& request, const Watchdog& watchdog, Awaited what, int peer);

// MPI_Barrier, watched.
void barrierWithin(const Watchdog& watchdog);
