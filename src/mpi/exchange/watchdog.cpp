/*
 * Watches nonblocking requests by testing them in a loop instead of blocking inside MPI, which is
 * what lets a wait end at a limit. awaitWithin measures with a WaitClock against waitLimit, and
 * past it giveUp writes one line and ends the job. Limit and message are both read from the
 * Watchdog, so its owner must keep the sweep, stage and slowest time current.
 */
#include "mpi/exchange/watchdog.h"

#include <cstdio>
#include <string>

#include "mpi/exchange/job_end.h"
#include "mpi/exchange/wait_clock.h"
#include "mpi/setup/exit_statuses.h"
#include "platform/platform.h"
#include "mpi/setup/run_options.h"

double waitLimit(const Watchdog& w) {
    const double scaled = 100.0 * w.slowestSweep;
    // A slowest sweep of 3 s asks for 300 s, taken where that exceeds the default. A timeout of 10
    // s with limitTimes 2 gives 20 s, however slow the sweeps.
    const double limit = w.timeout > 0.0 ? w.timeout : scaled > defaultTimeoutSeconds ? scaled : defaultTimeoutSeconds;
    return limit * w.limitTimes;
}

namespace {

std::string awaitedText(Awaited what, int peer) {
    const std::string rank = "rank " + std::to_string(peer);
    switch (what) {
        case Awaited::haloFrom: return "the halo rows from " + rank;
        case Awaited::haloTakenBy: return rank + " to take its halo rows";
        case Awaited::chainFrom: return "the grid-order chain from " + rank;
        case Awaited::chainTakenBy: return rank + " to take the grid-order chain";
        case Awaited::repeatingFrom: return "the word on another repetition from " + rank;
        case Awaited::verifyingBy: return rank + " to sweep the whole grid for --verify";
        case Awaited::timesFrom: return "the times and placement from " + rank;
        case Awaited::timesTakenBy: return rank + " to take the times and placement";
        case Awaited::statusFrom: return "the final status from " + rank;
        case Awaited::wordTaken: return "every rank to take its word";
        case Awaited::countFrom: return "a count from " + rank;
        case Awaited::countTakenBy: return rank + " to take a count";
        case Awaited::everyRankToShare: return "every rank to share what it has";
        case Awaited::wordFrom: return "the word from " + rank;
        // Leaves the switch for the return below; no single peer is named, so peer goes unused.
        case Awaited::everyRank: break;
    }
    return "every rank at a barrier";
}

[[noreturn]] void giveUp(const Watchdog& w, double waited, Awaited what, int peer) {
    char where[128];
    if (w.stage == RunStage::setup) {
        std::snprintf(where, sizeof where, "before the sweeps");
    } else if (w.stage == RunStage::report) {
        std::snprintf(where, sizeof where, "after the sweeps");
    } else {
        char place[96];
        // appendRunPlace returns where its text ends, and the zero goes there; 96 bytes hold its
        // 80 at most and the zero.
        place[appendRunPlace(place, 0, w.sweep, w.sweeps, w.repetition)] = '\0';
        // The comma closes the aside, as in "at sweep 37 of 200, repetition 2 of 5, and ends the
        // run".
        std::snprintf(where, sizeof where, "at %s%s", place, w.repetition.number > 0 ? "," : "");
    }
    char line[400];
    const int length = std::snprintf(line, sizeof line, "relaxbench-mpi: rank %d waited %.1f s for %s %s and ends the run\n",
                                     w.rank, waited, awaitedText(what, peer).c_str(), where);
    int ignored = 0;
    // Before the message, so that it starts on an emptied line.
    clearTerminalLine();
    if (length > 0) platform::writeAll(platform::Stream::error, line, std::size_t(length), ignored);
    endJob(timedOutStatus);
}

}  // namespace

void awaitWithin(MPI_Request& request, const Watchdog& w, Awaited what, int peer) {
    int done = 0;
    // A request already done, or a null one, returns here without a look at the clock.
    MPI_Test(&request, &done, MPI_STATUS_IGNORE);
    if (done != 0) return;
    const double limit = waitLimit(w);
    WaitClock clock = startWaitClock(MPI_Wtime());
    for (;;) {
        // Tested before each look, so a request that has completed is accepted even if the limit
        // has passed meanwhile.
        MPI_Test(&request, &done, MPI_STATUS_IGNORE);
        if (done != 0) return;
        if (const double waited = lookAt(clock, MPI_Wtime(), limit); waited > limit) giveUp(w, waited, what, peer);
    }
}

void barrierWithin(const Watchdog& w) {
    MPI_Request request = MPI_REQUEST_NULL;
    // The nonblocking form gives a request to watch; every rank of the communicator has to call.
    MPI_Ibarrier(w.comm, &request);
    awaitWithin(request, w, Awaited::everyRank, -1);
}
