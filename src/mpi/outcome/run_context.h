// The context of a run that the JSON report carries, so that two reports
// can be compared knowing what each ran on: the hosts, the MPI library, the
// build, the sizes and the cache.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mpi/outcome/host_topology.h"

// The version of the JSON report's layout; report.schema.json describes it.
inline constexpr int reportSchemaVersion = 1;

struct HostContext {
    std::string name;
    std::int32_t ranks;
    std::string cpu;
    std::int64_t lastLevelCacheBytes;  // all of the host's last-level caches; -1 unknown
    std::optional<HostTopology> topology;  // none without the topology library
};

struct RunContext {
    std::string date;  // UTC, ISO 8601
    std::vector<std::string> commandLine;
    std::string gridSource;  // "default", "--grid", "--preset dram", "--memory 75%"
    std::vector<HostContext> hosts;  // in the order of their first rank
    std::string mpiLibrary;          // the first line of MPI_Get_library_version
    std::string compilerFlags;
    std::string revision;
    std::vector<std::int64_t> gridBytes;  // by rank
    bool fitsInCache;  // on every host, its ranks' blocks fit its last-level caches
};

// The bytes of a block's fourteen arrays, which every sweep reads: what
// must fit the cache for the sweeps to run from it. Without the working
// storage, and without the padding of the console program's record.
std::int64_t gridBytesOf(std::int32_t imax, std::int32_t jmax, std::int32_t kmax);

// Every rank's host name, processor model and last-level cache, gathered by
// host.
std::vector<HostContext> hostsOf(const std::vector<std::string>& names, const std::vector<std::string>& cpus,
                                 const std::vector<std::int64_t>& caches);

// Whether on every host the blocks of its ranks (bytes by rank, hosts by
// rank) fit its last-level caches; false where a cache size is unknown.
bool fitsInCache(const std::vector<HostContext>& hosts, const std::vector<std::string>& names,
                 const std::vector<std::int64_t>& bytes);

// The blocks' bytes on the host where they come nearest to filling its
// caches, for the warning: which host, how many bytes, how large its
// caches, and what to run for the memory instead.
std::string cacheWarning(const std::vector<HostContext>& hosts, const std::vector<std::string>& names,
                         const std::vector<std::int64_t>& bytes);

// Each host's topology, from the text its first rank sent (texts by rank,
// empty from the others).
void addTopologies(std::vector<HostContext>& hosts, const std::vector<std::string>& names,
                   const std::vector<std::string>& topologies);

// Whether the rank is its host's first, the one that reads its topology.
bool firstOnHost(int rank, const std::vector<std::string>& names);

// Now, UTC, as "2026-12-23T20:31:05Z".
std::string utcDate();
