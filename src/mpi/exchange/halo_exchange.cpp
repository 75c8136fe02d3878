/*
 * Moves the halo rows by nonblocking messages while the update passes run. After one
 * prepareHaloExchange, each swap goes through startHaloExchange, then awaitHaloPlane from every
 * thread's pass, then completeHaloExchange. The threads meet in arrivedFor, which the master alone
 * writes once the exchange is prepared: a number below the reader's sweep means the rows are still
 * old, so nothing has to be reset between sweeps.
 */
#include "mpi/exchange/halo_exchange.h"

#include <climits>

#include "platform/platform.h"
#include "mpi/exchange/spin_wait.h"

namespace {

// Appends, so the list must come in empty. MPI matches messages of one peer and tag in the order
// posted, so both ranks must cut the same rows in the same order.
void prepareMessages(std::vector<HaloMessage>& messages, const GridBlock& b, const std::vector<HaloTransfer>& transfers) {
    for (const HaloTransfer& t : transfers)
        for (const RowRectangle& r : t.rectangles)
            for (const FloatRuns& runs : messagesOf(runsOf(b, r), INT_MAX)) {
                HaloMessage m{t.peer, t.tag, runs, planeSpanOf(b, runs), {}};
                // A single run is contiguous and travels straight from or into solution. Several
                // runs need a buffer: 3 runs of 100 floats take 300.
                if (runs.count > 1) m.staging.resize(std::size_t(runs.length * runs.count));
                messages.push_back(std::move(m));
            }
}

float* bufferOf(HaloMessage& m) { return m.staging.empty() ? m.runs.start : m.staging.data(); }

// Fits an int because prepareMessages cuts at INT_MAX floats.
int floatsOf(const HaloMessage& m) { return int(m.runs.length * m.runs.count); }

// Master thread: the receive's rows in place, for the other threads too.
void markArrived(HaloExchange& e, std::size_t n, std::int32_t sweep) {
    HaloMessage& m = e.receives[n];
    if (!m.staging.empty()) unpackRuns(m.staging.data(), m.runs);
    // Release, after the unpacking: a thread that reads this number with acquire also sees the
    // rows. Stored earlier, it would let that thread read old ones.
    e.arrivedFor[n].store(sweep, std::memory_order_release);
}

void completeReceive(HaloExchange& e, std::size_t n, std::int32_t sweep) {
    // Relaxed is enough, as the master reads back its own store.
    if (e.arrivedFor[n].load(std::memory_order_relaxed) >= sweep) return;
    const double start = MPI_Wtime();
    awaitWithin(e.receiveRequests[n], *e.watchdog, Awaited::haloFrom, e.receives[n].peer);
    e.waitedSeconds += MPI_Wtime() - start;
    markArrived(e, n, sweep);
}

// Master thread, between planes: whatever has come is put in place.
void progressExchange(HaloExchange& e, std::int32_t sweep) {
    for (std::size_t n = 0; n < e.receives.size(); ++n) {
        if (e.arrivedFor[n].load(std::memory_order_relaxed) >= sweep) continue;
        int done = 0;
        MPI_Test(&e.receiveRequests[n], &done, MPI_STATUS_IGNORE);
        if (done != 0) markArrived(e, n, sweep);
    }
    int done = 0;
    // Called to let MPI move the sends on; the answer is not needed, as completeHaloExchange waits
    // for each of them.
    MPI_Testall(int(e.sendRequests.size()), e.sendRequests.data(), &done, MPI_STATUSES_IGNORE);
}

}  // namespace

void prepareHaloExchange(HaloExchange& e, const GridBlock& block, const RankShare& share, const Watchdog& watchdog) {
    e.comm = watchdog.comm;
    // Kept as a pointer, so the watchdog must outlive the exchange, and later changes to its sweep
    // or limit reach the waits here.
    e.watchdog = &watchdog;
    e.waitedSeconds = 0.0;
    prepareMessages(e.receives, block, share.receives);
    prepareMessages(e.sends, block, share.sends);
    e.receiveRequests.assign(e.receives.size(), MPI_REQUEST_NULL);
    e.sendRequests.assign(e.sends.size(), MPI_REQUEST_NULL);
    e.arrivedFor.reset(new std::atomic<std::int32_t>[e.receives.size()]);
    // Readers in sweep 1 pass at once; the messages started after that sweep's copy pass are
    // marked 2.
    for (std::size_t n = 0; n < e.receives.size(); ++n) e.arrivedFor[n].store(1);
}

void startHaloExchange(HaloExchange& e) {
    for (std::size_t n = 0; n < e.receives.size(); ++n) {
        HaloMessage& m = e.receives[n];
        MPI_Irecv(bufferOf(m), floatsOf(m), MPI_FLOAT, m.peer, m.tag, e.comm, &e.receiveRequests[n]);
    }
    for (std::size_t n = 0; n < e.sends.size(); ++n) {
        HaloMessage& m = e.sends[n];
        if (!m.staging.empty()) packRuns(m.runs, m.staging.data());
        MPI_Isend(bufferOf(m), floatsOf(m), MPI_FLOAT, m.peer, m.tag, e.comm, &e.sendRequests[n]);
    }
}

void awaitHaloPlane(void* context, std::int32_t k) {
    HaloReader& r = *static_cast<HaloReader*>(context);
    HaloExchange& e = *r.exchange;
    for (std::size_t n = 0; n < e.receives.size(); ++n) {
        const PlaneSpan p = e.receives[n].planes;
        // A message filling planes 1 to 40 holds up the first of them that a pass reaches, and the
        // later ones find it arrived.
        if (k < p.first || k > p.last) continue;
        // Another thread waits: the master gets there, at a plane of its own
        // pass or after it.
        if (r.master)
            completeReceive(e, n, r.sweep);
        else
            awaitAtLeastTimed(e.arrivedFor[n], r.sweep, r.waited);
    }
    if (r.master) progressExchange(e, r.sweep);
}

void completeHaloExchange(HaloExchange& e, std::int32_t sweep) {
    // Receives first, since marking them frees threads still spinning in awaitHaloPlane.
    for (std::size_t n = 0; n < e.receives.size(); ++n) completeReceive(e, n, sweep);
    const double start = MPI_Wtime();
    for (std::size_t n = 0; n < e.sends.size(); ++n)
        awaitWithin(e.sendRequests[n], *e.watchdog, Awaited::haloTakenBy, e.sends[n].peer);
    e.waitedSeconds += MPI_Wtime() - start;
}
