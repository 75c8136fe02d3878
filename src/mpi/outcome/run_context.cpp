#include "mpi/outcome/run_context.h"

#include <ctime>

std::int64_t gridBytesOf(std::int32_t imax, std::int32_t jmax, std::int32_t kmax) {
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
        if (!seen) hosts.push_back({names[r], 1, cpus[r], caches[r]});
    }
    return hosts;
}

namespace {

std::int64_t bytesOn(const std::string& host, const std::vector<std::string>& names,
                     const std::vector<std::int64_t>& bytes) {
    std::int64_t sum = 0;
    for (std::size_t r = 0; r < names.size(); ++r)
        if (names[r] == host) sum += bytes[r];
    return sum;
}

}  // namespace

bool fitsInCache(const std::vector<HostContext>& hosts, const std::vector<std::string>& names,
                 const std::vector<std::int64_t>& bytes) {
    for (const HostContext& h : hosts)
        if (h.lastLevelCacheBytes < 0 || bytesOn(h.name, names, bytes) > h.lastLevelCacheBytes) return false;
    return !hosts.empty();
}

std::string cacheWarning(const std::vector<HostContext>& hosts, const std::vector<std::string>& names,
                         const std::vector<std::int64_t>& bytes) {
    const HostContext* fullest = nullptr;
    double fullestShare = -1.0;
    for (const HostContext& h : hosts) {
        const double share = double(bytesOn(h.name, names, bytes)) / double(h.lastLevelCacheBytes);
        if (share > fullestShare) {
            fullestShare = share;
            fullest = &h;
        }
    }
    if (fullest == nullptr) return {};
    return "warning: the whole problem fits in the last-level caches (" +
           std::to_string(bytesOn(fullest->name, names, bytes)) + " bytes of blocks on host " + fullest->name +
           ", which has " + std::to_string(fullest->lastLevelCacheBytes) +
           " bytes of them), so this run measures the cache, not the memory";
}

std::string utcDate() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    char text[32] = "unknown";
    if (const std::tm* utc = std::gmtime(&now); utc != nullptr) {
        parts = *utc;
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    }
    return text;
}

std::string contextJson(const RunContext& c, std::string (*jsonString)(const std::string&)) {
    std::string j = ", \"schema\": " + std::to_string(reportSchemaVersion) + ", \"date\": " + jsonString(c.date);
    j += ", \"command_line\": [";
    for (std::size_t n = 0; n < c.commandLine.size(); ++n) j += (n == 0 ? "" : ", ") + jsonString(c.commandLine[n]);
    j += "], \"grid_source\": " + jsonString(c.gridSource) + ", \"host_list\": [";
    for (std::size_t n = 0; n < c.hosts.size(); ++n) {
        const HostContext& h = c.hosts[n];
        j += (n == 0 ? "{\"name\": " : ", {\"name\": ") + jsonString(h.name) + ", \"ranks\": " +
             std::to_string(h.ranks) + ", \"cpu\": " + jsonString(h.cpu) + ", \"last_level_cache_bytes\": " +
             (h.lastLevelCacheBytes < 0 ? std::string("null") : std::to_string(h.lastLevelCacheBytes)) + "}";
    }
    j += "], \"mpi_library\": " + jsonString(c.mpiLibrary) + ", \"compiler_flags\": " + jsonString(c.compilerFlags) +
         ", \"revision\": " + jsonString(c.revision) + ", \"grid_bytes_per_rank\": [";
    for (std::size_t n = 0; n < c.gridBytes.size(); ++n) j += (n == 0 ? "" : ", ") + std::to_string(c.gridBytes[n]);
    j += "], \"fits_in_cache\": " + std::string(c.fitsInCache ? "true" : "false");
    return j;
}
