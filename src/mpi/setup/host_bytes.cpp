/*
 * Adds up the counts of one host's ranks, giving -1 on a negative count or overflow there; other
 * hosts' counts are ignored, and a host without ranks gives 0.
 */
#include "mpi/setup/host_bytes.h"

std::int64_t bytesOnHost(const std::string& host, const std::vector<std::string>& hosts,
                         const std::vector<std::int64_t>& bytes) {
    std::int64_t sum = 0;
    for (std::size_t r = 0; r < hosts.size(); ++r)
        if (hosts[r] == host && (bytes[r] < 0 || __builtin_add_overflow(sum, bytes[r], &sum))) return -1;
    return sum;
}
