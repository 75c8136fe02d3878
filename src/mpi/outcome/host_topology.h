// What a host is made of, as the report gives it: packages, cores,
// hardware threads, NUMA nodes, memory, caches, the processor's model, the
// system and its load as the run starts. Read from the topology library
// where the build has it (host_topology.cpp, the only file that calls it),
// and sent to rank 0 as text, one host's by its first rank.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The caches of one level of one size (two entries for a level whose
// caches differ, as on processors with two kinds of core).
struct CacheLevel {
    std::int32_t level;
    std::int64_t bytes;  // of one cache
    std::int32_t count;
};

struct HostTopology {
    std::int32_t packages;
    std::int32_t cores;
    std::int32_t hardwareThreads;
    std::int32_t numaNodes;
    std::int64_t memoryBytes;
    std::vector<CacheLevel> caches;  // data or unified, by level
    std::string cpuModel;            // empty where not known
    std::string os;                  // empty where not known
    std::string kernel;              // empty where not known
    std::vector<double> loadAverage;  // over 1, 5 and 15 minutes; empty where not known
};

// Whether this build reads the topology at all.
bool topologyReadable();

// This host's topology, with the system and its load now; none where the
// build has no topology library or the library fails.
std::optional<HostTopology> loadHostTopology();

// The record as text and back, to send it between ranks; decoding text
// that is empty or malformed gives none.
std::string encodedTopology(const std::optional<HostTopology>& topology);
std::optional<HostTopology> decodedTopology(const std::string& text);

// One or two lines for the report's header, without the host's name or a
// line end: "1 package, 15 cores, ... ; caches L1 15 x 32 KiB ..." and then
// "AMD EPYC, Linux 6.1.0, load 1.20 0.90 0.80".
std::vector<std::string> topologySummary(const HostTopology& topology);
