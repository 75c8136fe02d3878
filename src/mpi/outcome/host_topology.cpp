// The one file that calls the topology library. Built without it, the
// topology is never known.
#include "mpi/outcome/host_topology.h"

#include "platform/platform.h"

#if RELAXBENCH_WITH_HWLOC

#include <hwloc.h>

namespace {

// The system and its load, which the platform layer reads.
void addSystem(HostTopology& t) {
    char name[128] = {};
    char release[128] = {};
    if (platform::systemRelease(name, sizeof name, release, sizeof release)) {
        t.os = name;
        t.kernel = release;
    }
    double one = 0.0, five = 0.0, fifteen = 0.0;
    if (platform::loadAverages(one, five, fifteen)) t.loadAverage = {one, five, fifteen};
}

std::int32_t countOf(hwloc_topology_t topology, hwloc_obj_type_t type) {
    const int count = hwloc_get_nbobjs_by_type(topology, type);
    return count < 0 ? 0 : std::int32_t(count);
}

// Each level's data and unified caches, grouped by size.
std::vector<CacheLevel> cachesOf(hwloc_topology_t topology) {
    std::vector<CacheLevel> caches;
    for (const hwloc_obj_type_t type : {HWLOC_OBJ_L1CACHE, HWLOC_OBJ_L2CACHE, HWLOC_OBJ_L3CACHE, HWLOC_OBJ_L4CACHE,
                                        HWLOC_OBJ_L5CACHE}) {
        const std::size_t first = caches.size();
        for (hwloc_obj_t c = hwloc_get_next_obj_by_type(topology, type, nullptr); c != nullptr;
             c = hwloc_get_next_obj_by_type(topology, type, c)) {
            const auto bytes = std::int64_t(c->attr->cache.size);
            bool counted = false;
            for (std::size_t n = first; n < caches.size(); ++n)
                if (caches[n].bytes == bytes) {
                    ++caches[n].count;
                    counted = true;
                }
            if (!counted) caches.push_back({std::int32_t(c->attr->cache.depth), bytes, 1});
        }
    }
    return caches;
}

// The model the library read (on x86 from the processor, elsewhere from
// the system); on Arm, where that may be missing, the implementer and the
// part, which name the design.
std::string cpuModelOf(hwloc_topology_t topology) {
    hwloc_obj_t package = hwloc_get_obj_by_type(topology, HWLOC_OBJ_PACKAGE, 0);
    if (package == nullptr) package = hwloc_get_root_obj(topology);
    if (const char* model = hwloc_obj_get_info_by_name(package, "CPUModel"); model != nullptr) return model;
    const char* implementer = hwloc_obj_get_info_by_name(package, "CPUImplementer");
    const char* part = hwloc_obj_get_info_by_name(package, "CPUPartNumber");
    if (implementer != nullptr && part != nullptr) return std::string("implementer ") + implementer + " part " + part;
    return {};
}

}  // namespace

bool topologyReadable() { return true; }

std::optional<HostTopology> loadHostTopology() {
    hwloc_topology_t topology = nullptr;
    if (hwloc_topology_init(&topology) != 0) return std::nullopt;
    // What the report needs and no more, for a quick load at every start:
    // no devices, and the processor's own discovery left out, which binds
    // the thread to each processor in turn to ask it.
    hwloc_topology_set_io_types_filter(topology, HWLOC_TYPE_FILTER_KEEP_NONE);
    hwloc_topology_set_icache_types_filter(topology, HWLOC_TYPE_FILTER_KEEP_NONE);
    hwloc_topology_set_type_filter(topology, HWLOC_OBJ_MISC, HWLOC_TYPE_FILTER_KEEP_NONE);
    hwloc_topology_set_components(topology, HWLOC_TOPOLOGY_COMPONENTS_FLAG_BLACKLIST, "x86");
    if (hwloc_topology_load(topology) != 0) {
        hwloc_topology_destroy(topology);
        return std::nullopt;
    }
    HostTopology t{.packages = countOf(topology, HWLOC_OBJ_PACKAGE),
                   .cores = countOf(topology, HWLOC_OBJ_CORE),
                   .hardwareThreads = countOf(topology, HWLOC_OBJ_PU),
                   .numaNodes = countOf(topology, HWLOC_OBJ_NUMANODE),
                   .memoryBytes = std::int64_t(hwloc_get_root_obj(topology)->total_memory),
                   .caches = cachesOf(topology),
                   .cpuModel = cpuModelOf(topology),
                   .os = {},
                   .kernel = {},
                   .loadAverage = {}};
    hwloc_topology_destroy(topology);
    addSystem(t);
    return t;
}

#else

bool topologyReadable() { return false; }

std::optional<HostTopology> loadHostTopology() { return std::nullopt; }

#endif
