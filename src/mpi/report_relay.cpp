/*
 * Picks one rank to write the report and carries the text there from rank 0 in three tagged
 * messages: its length, its characters, and back whether the write succeeded. The two sides post
 * matching calls in the same order, and each call is waited for under the watchdog before the
 * next.
 */
#include "mpi/report_relay.h"

#include <cstdint>

namespace {

constexpr int lengthTag = 21;
constexpr int reportTag = 22;
constexpr int writtenTag = 23;

}  // namespace

int reportWriter(bool parentIsLauncher, const Ranks& r) {
    // The flag is negated so that a rank under the launcher counts as failed, and the search for
    // the lowest failed rank finds it; a negative result, no such rank, becomes 0.
    const int writer = firstFailedRank(!parentIsLauncher, r);
    return writer < 0 ? 0 : writer;
}

bool relayReport(const std::string& report, int writer, const Ranks& r, const Watchdog& w,
                 const std::function<bool(const std::string&)>& write) {
    if (r.rank != 0 && r.rank != writer) return true;
    MPI_Request request = MPI_REQUEST_NULL;
    int written = 0;
    if (r.rank == 0) {
        // The length goes first because the writer sizes its buffer from it before it can post the
        // second receive.
        std::int64_t length = std::int64_t(report.size());
        MPI_Isend(&length, 1, MPI_INT64_T, writer, lengthTag, r.comm, &request);
        awaitWithin(request, w, Awaited::countTakenBy, writer);
        MPI_Isend(report.data(), int(length), MPI_CHAR, writer, reportTag, r.comm, &request);
        awaitWithin(request, w, Awaited::countTakenBy, writer);
        // The writer may wait as long as a watched wait for the launcher.
        Watchdog longer = w;
        longer.limitTimes *= 2.0;
        MPI_Irecv(&written, 1, MPI_INT, writer, writtenTag, r.comm, &request);
        awaitWithin(request, longer, Awaited::countFrom, writer);
        return written != 0;
    }
    std::int64_t length = 0;
    MPI_Irecv(&length, 1, MPI_INT64_T, 0, lengthTag, r.comm, &request);
    awaitWithin(request, w, Awaited::statusFrom, 0);
    std::string text(std::size_t(length), '\0');
    MPI_Irecv(text.data(), int(length), MPI_CHAR, 0, reportTag, r.comm, &request);
    awaitWithin(request, w, Awaited::statusFrom, 0);
    // A failed write is reported to rank 0 alone; the writer itself still returns true.
    written = write(text) ? 1 : 0;
    MPI_Isend(&written, 1, MPI_INT, 0, writtenTag, r.comm, &request);
    awaitWithin(request, w, Awaited::countTakenBy, 0);
    return true;
}
