/*
 * Wraps the MPI exchanges by which ranks agree on success, pass on a status and collect each
 * other's names, counts and times. The usual shape is a nonblocking operation whose request goes
 * to a watchdog wait, so its buffers must live until that wait returns. Set-up steps build their
 * own watchdog; later ones take the caller's. Collectives match by call order on the communicator,
 * so the ranks must reach them in the same sequence.
 */
#include "mpi/collectives.h"

#include <algorithm>
#include <cstdio>

#include "mpi/setup/exit_statuses.h"

void awaitBeforeSweeps(MPI_Request& request, const Ranks& r, Awaited what, int peer) {
    Watchdog w{r.comm, r.rank, r.timeout, 0.0, 0, 0, {}};
    w.stage = RunStage::setup;
    awaitWithin(request, w, what, peer);
}

namespace {

void awaitShared(MPI_Request& request, const Ranks& r) { awaitBeforeSweeps(request, r, Awaited::everyRankToShare, -1); }

}  // namespace

// A rank that got on offers r.count, which is above any rank, so the minimum is the lowest failed
// one. With ranks 1 and 3 of 4 failing, min(4, 1, 4, 3) is 1; with none failing it is 4 and
// becomes -1.
int firstFailedRank(bool ok, const Ranks& r) {
    int first = ok ? r.count : r.rank;
    MPI_Request request = MPI_REQUEST_NULL;
    MPI_Iallreduce(MPI_IN_PLACE, &first, 1, MPI_INT, MPI_MIN, r.comm, &request);
    awaitShared(request, r);
    return first < r.count ? first : -1;
}

bool allSucceeded(bool ok, const Ranks& r) { return firstFailedRank(ok, r) < 0; }

// The ranks first agree on the failed one, so sender and receiver know each other. Success leaves
// refusal alone; on failure ranks other than 0 keep their own reason in it.
bool allSucceeded(bool ok, const std::string& reason, const Ranks& r, std::string& refusal) {
    constexpr int reasonTag = 6;
    const int failed = firstFailedRank(ok, r);
    if (failed < 0) return true;
    refusal = reason;
    if (failed == 0) return false;
    if (r.rank == failed) MPI_Send(reason.data(), int(reason.size()), MPI_CHAR, 0, reasonTag, r.comm);
    if (r.rank == 0) {
        MPI_Status status;
        // Only the sender knows the text's length, so rank 0 probes for it and sizes the string
        // before receiving.
        MPI_Probe(failed, reasonTag, r.comm, &status);
        int length = 0;
        MPI_Get_count(&status, MPI_CHAR, &length);
        refusal.assign(std::size_t(length), '\0');
        MPI_Recv(refusal.data(), length, MPI_CHAR, failed, reasonTag, r.comm, MPI_STATUS_IGNORE);
    }
    return false;
}

int refuse(const Ranks& r, const std::string& message) {
    if (r.rank == 0) std::fprintf(stderr, "relaxbench-mpi: %s\n", message.c_str());
    MPI_Request request = MPI_REQUEST_NULL;
    MPI_Ibarrier(r.comm, &request);
    awaitBeforeSweeps(request, r, Awaited::everyRank, -1);
    return refusedStatus;
}

// The by-value parameter doubles as the broadcast buffer: what ranks other than 0 passed in is
// overwritten.
int statusOfRankZero(int status, const Ranks& r) {
    MPI_Request request = MPI_REQUEST_NULL;
    MPI_Ibcast(&status, 1, MPI_INT, 0, r.comm, &request);
    awaitBeforeSweeps(request, r, r.rank == 0 ? Awaited::wordTaken : Awaited::statusFrom, 0);
    return status;
}

int statusOfRankZero(int status, const Ranks& r, const Watchdog& w, Awaited what) {
    MPI_Request request = MPI_REQUEST_NULL;
    MPI_Ibcast(&status, 1, MPI_INT, 0, r.comm, &request);
    awaitWithin(request, w, r.rank == 0 ? Awaited::wordTaken : what, 0);
    return status;
}

void sayVerifying(VerifyingWord& word, int sweepsDone, const Ranks& r, const Watchdog& w) {
    // The word before may still be going out of word.sweepsDone, so it must finish before that
    // field is overwritten. On the first call the request is MPI_REQUEST_NULL, with nothing
    // pending.
    awaitWithin(word.request, w, Awaited::wordTaken, 0);
    word.sweepsDone = sweepsDone;
    MPI_Ibcast(&word.sweepsDone, 1, MPI_INT, 0, r.comm, &word.request);
    // No later call completes the last word, so it is waited for here; earlier ones may still be
    // under way on return.
    if (sweepsDone == verified) awaitWithin(word.request, w, Awaited::wordTaken, 0);
}

// Takes one broadcast for each sayVerifying call: the words 1, 2 and -1 take three rounds.
void awaitVerified(const Ranks& r, const Watchdog& w) {
    for (int sweepsDone = 0; sweepsDone != verified;) {
        MPI_Request request = MPI_REQUEST_NULL;
        MPI_Ibcast(&sweepsDone, 1, MPI_INT, 0, r.comm, &request);
        awaitWithin(request, w, Awaited::verifyingBy, 0);
    }
}

// Only rank 0 and from exchange a message, and none is needed when from is 0. Ranks other than 0
// get their own count back.
std::int64_t countOnRankZero(std::int64_t own, int from, const Ranks& r) {
    constexpr int countTag = 5;
    if (from == 0) return own;
    MPI_Request request = MPI_REQUEST_NULL;
    if (r.rank == from) {
        MPI_Isend(&own, 1, MPI_INT64_T, 0, countTag, r.comm, &request);
        awaitBeforeSweeps(request, r, Awaited::countTakenBy, 0);
    }
    if (r.rank == 0) {
        MPI_Irecv(&own, 1, MPI_INT64_T, from, countTag, r.comm, &request);
        awaitBeforeSweeps(request, r, Awaited::countFrom, from);
    }
    return own;
}

std::vector<std::string> processorNames(const Ranks& r) {
    char name[MPI_MAX_PROCESSOR_NAME] = {};
    int length = 0;
    MPI_Get_processor_name(name, &length);
    std::vector<char> names(std::size_t(r.count) * MPI_MAX_PROCESSOR_NAME);
    MPI_Request request = MPI_REQUEST_NULL;
    MPI_Iallgather(name, MPI_MAX_PROCESSOR_NAME, MPI_CHAR, names.data(), MPI_MAX_PROCESSOR_NAME, MPI_CHAR, r.comm,
                   &request);
    awaitShared(request, r);
    std::vector<std::string> all;
    // Each name has a slot of fixed width, rank n's starting at n times that width, and is read up
    // to its terminating null.
    for (int n = 0; n < r.count; ++n) all.emplace_back(names.data() + std::size_t(n) * MPI_MAX_PROCESSOR_NAME);
    return all;
}

std::vector<std::string> gatheredTexts(const std::string& own, const Ranks& r) {
    constexpr std::size_t width = 64;
    char mine[width] = {};
    // copy adds no terminator; the zeroed array supplies it, as at most 63 of its 64 bytes are
    // filled. A text of 70 bytes arrives as its first 63.
    own.copy(mine, width - 1);
    std::vector<char> all(std::size_t(r.count) * width);
    MPI_Request request = MPI_REQUEST_NULL;
    MPI_Iallgather(mine, int(width), MPI_CHAR, all.data(), int(width), MPI_CHAR, r.comm, &request);
    awaitShared(request, r);
    std::vector<std::string> texts;
    for (int n = 0; n < r.count; ++n) texts.emplace_back(all.data() + std::size_t(n) * width);
    return texts;
}

std::vector<std::int64_t> gatheredCounts(std::int64_t own, const Ranks& r) {
    std::vector<std::int64_t> all(std::size_t(r.count));
    MPI_Request request = MPI_REQUEST_NULL;
    MPI_Iallgather(&own, 1, MPI_INT64_T, all.data(), 1, MPI_INT64_T, r.comm, &request);
    awaitShared(request, r);
    return all;
}

std::vector<KernelSet> gatheredKernelSets(KernelSet own, const Ranks& r) {
    std::vector<KernelSet> all(std::size_t(r.count));
    MPI_Request request = MPI_REQUEST_NULL;
    // The sets travel as raw 32-bit values, so KernelSet must keep the size of MPI_UINT32_T.
    MPI_Iallgather(&own, 1, MPI_UINT32_T, all.data(), 1, MPI_UINT32_T, r.comm, &request);
    awaitShared(request, r);
    return all;
}

std::vector<std::int64_t> countsOnRankZero(std::int64_t own, const Ranks& r) {
    // MPI uses the receive buffer only at the root, so the other ranks can pass an empty one.
    std::vector<std::int64_t> all(r.rank == 0 ? std::size_t(r.count) : 0);
    MPI_Request request = MPI_REQUEST_NULL;
    MPI_Igather(&own, 1, MPI_INT64_T, all.data(), 1, MPI_INT64_T, 0, r.comm, &request);
    awaitShared(request, r);
    return all;
}

// Gathers the lengths first, from which rank 0 lays the texts end to end: lengths 3, 0 and 5 give
// offsets 0, 3 and 3 and a total of 8. Elsewhere lengths is empty, so both loops do nothing.
std::vector<std::string> textsOnRankZero(const std::string& own, const Ranks& r) {
    const std::vector<std::int64_t> lengths = countsOnRankZero(std::int64_t(own.size()), r);
    std::vector<int> counts, offsets;
    std::int64_t total = 0;
    for (const std::int64_t length : lengths) {
        counts.push_back(int(length));
        offsets.push_back(int(total));
        total += length;
    }
    std::vector<char> all(static_cast<std::size_t>(total));
    MPI_Request request = MPI_REQUEST_NULL;
    MPI_Igatherv(own.data(), int(own.size()), MPI_CHAR, all.data(), counts.data(), offsets.data(), MPI_CHAR, 0, r.comm,
                 &request);
    awaitShared(request, r);
    std::vector<std::string> texts;
    for (std::size_t n = 0; n < counts.size(); ++n)
        texts.emplace_back(all.data() + offsets[n], std::size_t(counts[n]));
    return texts;
}

// Each rank packs its time figures, then three numbers per thread. Rank 0 sizes the receives by
// its own message, so the ranks must all have the same number of threads.
RankOutcomes outcomesOnRankZero(const RankTimes& times, const std::vector<ThreadPlacement>& placement,
                                const std::vector<std::string>& hosts, const Ranks& r, const Watchdog& w) {
    // The processors' numbers go as doubles, exactly, so that one message
    // a rank carries all.
    constexpr int outcomeTag = 6;
    const auto figures = figuresOf(times);
    std::vector<double> mine(figures.begin(), figures.end());
    for (const ThreadPlacement& p : placement)
        mine.insert(mine.end(), {double(p.first), double(p.last), double(p.involuntarySwitches)});
    const auto size = int(mine.size());
    if (r.rank != 0) {
        MPI_Request request = MPI_REQUEST_NULL;
        MPI_Isend(mine.data(), size, MPI_DOUBLE, 0, outcomeTag, r.comm, &request);
        awaitWithin(request, w, Awaited::timesTakenBy, 0);
        return {};
    }
    std::vector<double> all(mine.size() * std::size_t(r.count));
    std::copy(mine.begin(), mine.end(), all.begin());
    // Entry 0 stays MPI_REQUEST_NULL, as rank 0 copies its own figures in directly. The receives
    // are all posted before the first wait, so messages may arrive in any order while results are
    // stored by rank.
    std::vector<MPI_Request> requests(std::size_t(r.count), MPI_REQUEST_NULL);
    for (int n = 1; n < r.count; ++n)
        MPI_Irecv(all.data() + std::size_t(n) * mine.size(), size, MPI_DOUBLE, n, outcomeTag, r.comm,
                  &requests[std::size_t(n)]);
    RankOutcomes outcomes;
    for (int n = 0; n < r.count; ++n) {
        awaitWithin(requests[std::size_t(n)], w, Awaited::timesFrom, n);
        const double* own = all.data() + std::size_t(n) * mine.size();
        outcomes.times.push_back(rankTimesFrom(own));
        // Past the time figures, thread t's numbers start at 3 * t: thread 2 has places[6] to
        // places[8].
        const double* places = own + rankTimesFigures;
        for (std::size_t t = 0; t < placement.size(); ++t)
            outcomes.placement.push_back({n, std::int32_t(t), hosts[std::size_t(n)], int(places[3 * t]),
                                          int(places[3 * t + 1]), std::int64_t(places[3 * t + 2])});
    }
    return outcomes;
}

std::string mpiLibrary() {
    char version[MPI_MAX_LIBRARY_VERSION_STRING] = {};
    int length = 0;
    MPI_Get_library_version(version, &length);
    const std::string text(version);
    // Without a line break find_first_of gives npos, and substr keeps the whole text.
    return text.substr(0, text.find_first_of("\r\n"));
}

std::string levelName(int level) {
    switch (level) {
        case MPI_THREAD_SINGLE: return "MPI_THREAD_SINGLE";
        case MPI_THREAD_FUNNELED: return "MPI_THREAD_FUNNELED";
        case MPI_THREAD_SERIALIZED: return "MPI_THREAD_SERIALIZED";
        default: return "MPI_THREAD_MULTIPLE";
    }
}
