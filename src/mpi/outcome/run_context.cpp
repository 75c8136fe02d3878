/*
 * Turns lists held by rank into one entry per host and weighs the ranks' blocks against each
 * host's caches. hostsOf builds the entries without a topology, and addTopologies fills that in
 * afterwards. The host name alone joins hosts to ranks, so the later calls need the same names in
 * the same rank order.
 */
#include "mpi/outcome/run_context.h"

#include <ctime>

#include "mpi/outcome/memory_advice.h"
#include "mpi/setup/escaped_text.h"
#include "mpi/setup/host_bytes.h"

std::int64_t gridBytesOf(std::int32_t imax, std::int32_t jmax, std::int32_t kmax) {
    // The 64-bit factor stands left of the extents, so the product is not cut to 32 bits: 1024 x
    // 512 x 512 with four-byte floats gives 56 * 268435456 = 15032385536.
    return 14 * std::int64_t(sizeof(float)) * imax * jmax * kmax;
}

std::vector<HostContext> hostsOf(const std::vector<std::string>& names, const std::vector<std::string>& cpus,
                                 const std::vector<std::int64_t>& caches) {
    std::vector<HostContext> hosts;
    for (std::size_t r = 0; r < names.size(); ++r) {
        bool seen = false;
        for (HostContext& h : hosts)
            if (h.name == names[r]) {
                ++h.ranks;
                seen = true;
            }
        // The host's first rank supplies processor and cache size, later ones raise the count:
        // names a, b, a give a with 2 ranks, then b with 1.
        if (!seen) hosts.push_back({names[r], 1, cpus[r], caches[r], std::nullopt});
    }
    return hosts;
}

bool fitsInCache(const std::vector<HostContext>& hosts, const std::vector<std::string>& names,
                 const std::vector<std::int64_t>& bytes) {
    for (const HostContext& h : hosts)
        if (h.lastLevelCacheBytes < 0 || bytesOnHost(h.name, names, bytes) > h.lastLevelCacheBytes) return false;
    // The loop passes an empty list, which must not count as fitting.
    return !hosts.empty();
}

// The text asserts the fit without checking it, so it holds where fitsInCache returned true.
// Shares of 0.75 and 0.8 name the second host; a tie keeps the earlier.
std::string cacheWarning(const std::vector<HostContext>& hosts, const std::vector<std::string>& names,
                         const std::vector<std::int64_t>& bytes) {
    const HostContext* fullest = nullptr;
    double fullestShare = -1.0;
    for (const HostContext& h : hosts) {
        const double share = double(bytesOnHost(h.name, names, bytes)) / double(h.lastLevelCacheBytes);
        if (share > fullestShare) {
            fullestShare = share;
            fullest = &h;
        }
    }
    if (fullest == nullptr) return {};
    return "warning: the whole problem fits in the last-level caches (" +
           std::to_string(bytesOnHost(fullest->name, names, bytes)) + " bytes of blocks on host " +
           escapedText(fullest->name) +
           ", which has " + std::to_string(fullest->lastLevelCacheBytes) +
           " bytes of them), so this run measures the cache, not the memory; " +
           memoryAdvice(fullest->lastLevelCacheBytes, fullest->ranks, std::int32_t(names.size()));
}

void addTopologies(std::vector<HostContext>& hosts, const std::vector<std::string>& names,
                   const std::vector<std::string>& topologies) {
    for (HostContext& h : hosts)
        for (std::size_t r = 0; r < names.size() && r < topologies.size(); ++r)
            if (names[r] == h.name) {
                // An empty text decodes to no topology.
                h.topology = decodedTopology(topologies[r]);
                break;
            }
}

bool firstOnHost(int rank, const std::vector<std::string>& names) {
    for (int r = 0; r < rank; ++r)
        if (names[std::size_t(r)] == names[std::size_t(rank)]) return false;
    return true;
}

std::string utcDate() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    char text[32] = "unknown";
    if (const std::tm* utc = std::gmtime(&now); utc != nullptr) {
        // Later calls may overwrite the storage gmtime points to, hence the copy.
        parts = *utc;
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    }
    return text;
}
