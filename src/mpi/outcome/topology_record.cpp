// The topology record as text: between ranks, and in the report's header.
#include <cstdio>
#include <sstream>

#include "mpi/outcome/host_topology.h"

namespace {

// Past the end this returns an empty string and leaves the stream failed, which decodedTopology
// tests once after its last read.
std::string lineOf(std::istringstream& in) {
    std::string line;
    std::getline(in, line);
    return line;
}

std::string plural(std::int64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// 32 KiB, 1.5 MiB, 23.5 GiB: the largest unit that leaves a whole number
// or more.
std::string binaryBytes(std::int64_t bytes) {
    const char* units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
    double value = double(bytes);
    std::size_t unit = 0;
    // The second condition stops at TiB, so larger values stay in that unit instead of running off
    // the array.
    while (value >= 1024.0 && unit + 1 < std::size(units)) {
        value /= 1024.0;
        ++unit;
    }
    char text[32];
    // Whole values lose the decimal: 32768 prints as 32 KiB, 1572864 as 1.5 MiB.
    std::snprintf(text, sizeof text, value == double(std::int64_t(value)) ? "%.0f %s" : "%.1f %s", value, units[unit]);
    return text;
}

}  // namespace

// Writes six lines: counts, caches, loads, processor model, system, kernel. decodedTopology reads
// them by position, so the two must change together. No topology becomes an empty text.
std::string encodedTopology(const std::optional<HostTopology>& topology) {
    if (!topology) return {};
    const HostTopology& t = *topology;
    std::ostringstream out;
    out << t.packages << ' ' << t.cores << ' ' << t.hardwareThreads << ' ' << t.numaNodes << ' ' << t.memoryBytes
        << '\n';
    for (const CacheLevel& c : t.caches) out << c.level << ' ' << c.bytes << ' ' << c.count << ' ';
    out << '\n';
    // Without three loads the line is still written, but empty, so the texts after it keep their
    // places. Seventeen significant digits bring a double back exactly.
    char loads[96] = "";
    if (t.loadAverage.size() == 3)
        std::snprintf(loads, sizeof loads, "%.17g %.17g %.17g", t.loadAverage[0], t.loadAverage[1], t.loadAverage[2]);
    out << loads << '\n';
    // The texts come last, one a line, so that spaces in them need nothing.
    for (const std::string* text : {&t.cpuModel, &t.os, &t.kernel}) {
        // A line break inside a text would shift the lines after it, so it becomes a space.
        for (const char c : *text) out << (c == '\n' || c == '\r' ? ' ' : c);
        out << '\n';
    }
    return out.str();
}

std::optional<HostTopology> decodedTopology(const std::string& text) {
    std::istringstream in(text);
    HostTopology t{};
    std::istringstream counts(lineOf(in));
    // An empty text fails here, which turns a missing topology back into none.
    if (!(counts >> t.packages >> t.cores >> t.hardwareThreads >> t.numaNodes >> t.memoryBytes)) return std::nullopt;
    std::istringstream caches(lineOf(in));
    // Reads triples until one is incomplete; an empty line gives no caches.
    for (CacheLevel c{}; caches >> c.level >> c.bytes >> c.count;) t.caches.push_back(c);
    std::istringstream loads(lineOf(in));
    for (double load = 0.0; loads >> load;) t.loadAverage.push_back(load);
    // A partial set is dropped, so the list holds three loads or none.
    if (t.loadAverage.size() != 3) t.loadAverage.clear();
    t.cpuModel = lineOf(in);
    t.os = lineOf(in);
    t.kernel = lineOf(in);
    // An empty kernel line still reads well because its newline is there; a text cut off before
    // that line fails and is rejected whole.
    if (!in) return std::nullopt;
    return t;
}

// Returns exactly two lines, which the report's header indexes. The first might read "1 package, 4
// cores, 8 threads, 1 NUMA node, 16 GiB; caches L2 4 x 1 MiB".
std::vector<std::string> topologySummary(const HostTopology& t) {
    std::string counts = plural(t.packages, "package", "packages") + ", " + plural(t.cores, "core", "cores") + ", " +
                         plural(t.hardwareThreads, "thread", "threads") + ", " +
                         plural(t.numaNodes, "NUMA node", "NUMA nodes") + ", " + binaryBytes(t.memoryBytes);
    for (std::size_t n = 0; n < t.caches.size(); ++n) {
        counts.append(n == 0 ? "; caches L" : ", L").append(std::to_string(t.caches[n].level));
        counts.append(" ").append(std::to_string(t.caches[n].count)).append(" x ").append(binaryBytes(t.caches[n].bytes));
    }
    std::string system = t.cpuModel.empty() ? "cpu model unknown" : t.cpuModel;
    // The kernel is shown only behind a known system name.
    if (!t.os.empty()) system += ", " + t.os + (t.kernel.empty() ? "" : " " + t.kernel);
    if (t.loadAverage.size() == 3) {
        char load[64];
        std::snprintf(load, sizeof load, ", load %.2f %.2f %.2f", t.loadAverage[0], t.loadAverage[1], t.loadAverage[2]);
        system += load;
    }
    return {counts, system};
}
