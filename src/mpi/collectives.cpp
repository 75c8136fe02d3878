#include "mpi/collectives.h"

#include <cstdio>

#include "mpi/setup/exit_statuses.h"

int firstFailedRank(bool ok, const Ranks& r) {
    int first = ok ? r.count : r.rank;
    MPI_Allreduce(MPI_IN_PLACE, &first, 1, MPI_INT, MPI_MIN, r.comm);
    return first < r.count ? first : -1;
}

bool allSucceeded(bool ok, const Ranks& r) { return firstFailedRank(ok, r) < 0; }

bool allSucceeded(bool ok, const std::string& reason, const Ranks& r, std::string& refusal) {
    constexpr int reasonTag = 6;
    const int failed = firstFailedRank(ok, r);
    if (failed < 0) return true;
    refusal = reason;
    if (failed == 0) return false;
    if (r.rank == failed) MPI_Send(reason.data(), int(reason.size()), MPI_CHAR, 0, reasonTag, r.comm);
    if (r.rank == 0) {
        MPI_Status status;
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
    MPI_Barrier(r.comm);
    return refusedStatus;
}

int statusOfRankZero(int status, const Ranks& r) {
    MPI_Bcast(&status, 1, MPI_INT, 0, r.comm);
    return status;
}

std::int64_t countOnRankZero(std::int64_t own, int from, const Ranks& r) {
    constexpr int countTag = 5;
    if (from == 0) return own;
    if (r.rank == from) MPI_Send(&own, 1, MPI_INT64_T, 0, countTag, r.comm);
    if (r.rank == 0) MPI_Recv(&own, 1, MPI_INT64_T, from, countTag, r.comm, MPI_STATUS_IGNORE);
    return own;
}

std::vector<std::string> processorNames(const Ranks& r) {
    char name[MPI_MAX_PROCESSOR_NAME] = {};
    int length = 0;
    MPI_Get_processor_name(name, &length);
    std::vector<char> names(std::size_t(r.count) * MPI_MAX_PROCESSOR_NAME);
    MPI_Allgather(name, MPI_MAX_PROCESSOR_NAME, MPI_CHAR, names.data(), MPI_MAX_PROCESSOR_NAME, MPI_CHAR, r.comm);
    std::vector<std::string> all;
    for (int n = 0; n < r.count; ++n) all.emplace_back(names.data() + std::size_t(n) * MPI_MAX_PROCESSOR_NAME);
    return all;
}

std::vector<std::string> gatheredTexts(const std::string& own, const Ranks& r) {
    constexpr std::size_t width = 64;
    char mine[width] = {};
    own.copy(mine, width - 1);
    std::vector<char> all(std::size_t(r.count) * width);
    MPI_Allgather(mine, int(width), MPI_CHAR, all.data(), int(width), MPI_CHAR, r.comm);
    std::vector<std::string> texts;
    for (int n = 0; n < r.count; ++n) texts.emplace_back(all.data() + std::size_t(n) * width);
    return texts;
}

std::vector<std::int64_t> gatheredCounts(std::int64_t own, const Ranks& r) {
    std::vector<std::int64_t> all(std::size_t(r.count));
    MPI_Allgather(&own, 1, MPI_INT64_T, all.data(), 1, MPI_INT64_T, r.comm);
    return all;
}

std::vector<KernelSet> gatheredKernelSets(KernelSet own, const Ranks& r) {
    std::vector<KernelSet> all(std::size_t(r.count));
    MPI_Allgather(&own, 1, MPI_UINT32_T, all.data(), 1, MPI_UINT32_T, r.comm);
    return all;
}

std::vector<std::int64_t> countsOnRankZero(std::int64_t own, const Ranks& r) {
    std::vector<std::int64_t> all(r.rank == 0 ? std::size_t(r.count) : 0);
    MPI_Gather(&own, 1, MPI_INT64_T, all.data(), 1, MPI_INT64_T, 0, r.comm);
    return all;
}

std::vector<RankTimes> gatheredTimes(const RankTimes& own, const Ranks& r) {
    const double mine[4] = {own.update, own.copy, own.halo, own.chain};
    std::vector<double> all(r.rank == 0 ? 4 * std::size_t(r.count) : 0);
    MPI_Gather(mine, 4, MPI_DOUBLE, all.data(), 4, MPI_DOUBLE, 0, r.comm);
    std::vector<RankTimes> times;
    for (std::size_t n = 0; n < all.size(); n += 4) times.push_back({all[n], all[n + 1], all[n + 2], all[n + 3]});
    return times;
}

std::vector<ThreadPlace> placementOf(const std::vector<ThreadPlacement>& own, const std::vector<std::string>& hosts,
                                     const Ranks& r) {
    std::vector<int> mine;
    for (const ThreadPlacement& p : own) mine.insert(mine.end(), {p.first, p.last});
    std::vector<int> all(r.rank == 0 ? mine.size() * std::size_t(r.count) : 0);
    MPI_Gather(mine.data(), int(mine.size()), MPI_INT, all.data(), int(mine.size()), MPI_INT, 0, r.comm);
    std::vector<ThreadPlace> places;
    for (std::size_t n = 0; n < all.size(); n += 2) {
        const auto rank = std::int32_t(n / mine.size());
        const auto thread = std::int32_t(n % mine.size() / 2);
        places.push_back({rank, thread, hosts[std::size_t(rank)], all[n], all[n + 1]});
    }
    return places;
}

std::string mpiLibrary() {
    char version[MPI_MAX_LIBRARY_VERSION_STRING] = {};
    int length = 0;
    MPI_Get_library_version(version, &length);
    const std::string text(version);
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
