/*
 * Renders one RunResult as text lines or as a JSON object by appending finished fragments to a
 * string. textReport and jsonReport are the ways in. Both take the median, minimum and maximum
 * seconds from spreadOf and hand them to mflopsOf, and both work out noise and steadiness afresh
 * from the same repetitions and rank times, so their figures agree. The helpers come in pairs, one
 * for text and one for JSON, which differ mainly in how they show an unknown value.
 */
#include "mpi/outcome/run_report.h"

#include <bit>
#include <cmath>
#include <cstdio>

#include "mpi/setup/escaped_text.h"
#include "format/number_fields.h"
#include "kernel/problem.h"
#include "mpi/outcome/repetitions.h"
#include "mpi/outcome/steadiness.h"

namespace {

// The result holds at most 255 characters, and snprintf drops the rest without a sign. Callers
// therefore pass numbers and short literals through it and join texts of unbounded length with +.
// The format is a run-time value, so each argument's type has to match it by hand, as the casts to
// long long for %lld do.
std::string printed(const char* format, auto... values) {
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

std::string gosaField(float gosa) {
    char field[realFieldWidth];
    formatRealField(gosa, field);
    // The length is given outright, so the string takes the full field width and does not look for
    // a terminating zero.
    return {field, sizeof field};
}

// The bit pattern tells apart values that print alike in decimal: 1.0f gives 0x3F800000.
std::string gosaBits(float gosa) { return printed("0x%08X", std::bit_cast<std::uint32_t>(gosa)); }

std::string checksumText(std::uint64_t checksum) {
    // Padded to sixteen digits, so 255 becomes 0x00000000000000FF. The JSON report puts it in
    // quotes, since many readers hold numbers as doubles, which are exact up to 53 bits.
    return printed("0x%016llX", static_cast<unsigned long long>(checksum));
}

// The quote is the one character escaped here: a"b becomes "a\"b". The others go through as
// escapedText leaves them.
std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : escapedText(text)) {
        if (c == '"') out += '\\';
        out += c;
    }
    return out + '"';
}

// Each figure's min, mean and max over the ranks.
struct OverRanks {
    double min, mean, max;
};

// The member pointer chooses the figure, so one loop serves every column of RankTimes. The first
// rank sets min and max whatever its value; otherwise the starting 0.0 would stay as the minimum
// of positive times. Ranks with 1, 2 and 6 seconds give 1 / 3 / 6, and no ranks give zeros.
OverRanks overRanks(const std::vector<RankTimes>& times, double RankTimes::*field) {
    OverRanks o{0.0, 0.0, 0.0};
    for (std::size_t n = 0; n < times.size(); ++n) {
        const double v = times[n].*field;
        o.min = n == 0 || v < o.min ? v : o.min;
        o.max = n == 0 || v > o.max ? v : o.max;
        o.mean += v / double(times.size());
    }
    return o;
}

std::string timesLine(const char* name, const std::vector<RankTimes>& times, double RankTimes::*field) {
    const OverRanks o = overRanks(times, field);
    return printed("   %-11s : %.6f / %.6f / %.6f\n", name, o.min, o.mean, o.max);
}

// The rank is the entry's position in rankTimes, so that vector has to stay in rank order.
std::string rankTimesJson(std::size_t rank, const RankTimes& t) {
    return printed("{\"rank\": %zu, \"update\": %.9g, \"copy\": %.9g, \"halo_wait\": %.9g, \"chain_wait\": %.9g, "
                   "\"thread_wait\": %.9g, \"other\": %.9g, \"total\": %.9g}",
                   rank, t.update, t.copy, t.halo, t.chain, t.threadWait, t.other, t.total);
}

// Compares the two ends of the timed sweeps, so a thread that left and came back counts as
// unmoved, as does one unknown at both ends.
bool moved(const ThreadPlace& p) { return p.first != p.last; }

std::int32_t movedThreads(const RunResult& r) {
    std::int32_t count = 0;
    for (const ThreadPlace& p : r.placement) count += moved(p) ? 1 : 0;
    return count;
}

std::string cpuText(int cpu) { return cpu < 0 ? std::string("unknown") : std::to_string(cpu); }

// An unknown processor becomes null rather than a word, so the JSON key holds a number or null.
std::string cpuJson(int cpu) { return cpu < 0 ? std::string("null") : std::to_string(cpu); }

// A thread that began on processor 3 and ended on 5 reads "rank 1 thread 0 : vm cpu 3, moved to
// 5"; one that stayed names its processor once.
std::string placementLine(const ThreadPlace& p) {
    std::string line =
        printed("   rank %d thread %d : ", p.rank, p.thread) + escapedText(p.host) + " cpu " + cpuText(p.first);
    return line + (moved(p) ? ", moved to " + cpuText(p.last) : std::string()) + "\n";
}

// Unlike the text line, this gives the last processor even when it equals the first. A negative
// count of switches means not counted and becomes null, which keeps it distinct from a counted 0.
std::string placementJson(const ThreadPlace& p) {
    return printed("{\"rank\": %d, \"thread\": %d, \"host\": ", p.rank, p.thread) + jsonString(p.host) +
           ", \"cpu_first\": " + cpuJson(p.first) + ", \"cpu_last\": " + cpuJson(p.last) +
           ", \"involuntary_switches\": " +
           (p.involuntarySwitches < 0 ? std::string("null") : std::to_string(p.involuntarySwitches)) + "}";
}

std::string jsonStrings(const std::vector<std::string>& texts) {
    std::string j = "[";
    for (std::size_t n = 0; n < texts.size(); ++n) j += (n == 0 ? "" : ", ") + jsonString(texts[n]);
    return j + "]";
}

// A host without a topology yields a bare null in place of the object, so the key is present for
// every host.
std::string topologyJson(const std::optional<HostTopology>& topology) {
    if (!topology) return "null";
    const HostTopology& t = *topology;
    std::string j = printed("{\"packages\": %d, \"cores\": %d, \"hardware_threads\": %d, \"numa_nodes\": %d, ",
                            t.packages, t.cores, t.hardwareThreads, t.numaNodes);
    j += printed("\"memory_bytes\": %lld, \"caches\": [", static_cast<long long>(t.memoryBytes));
    // Each cache level has its own printed call, so the buffer's limit applies to one level and
    // not to the whole list.
    for (std::size_t n = 0; n < t.caches.size(); ++n)
        j += printed(n == 0 ? "{\"level\": %d, \"bytes\": %lld, \"count\": %d}"
                            : ", {\"level\": %d, \"bytes\": %lld, \"count\": %d}",
                     t.caches[n].level, static_cast<long long>(t.caches[n].bytes), t.caches[n].count);
    const auto textOrNull = [](const std::string& text) { return text.empty() ? std::string("null") : jsonString(text); };
    j += "], \"cpu_model\": " + textOrNull(t.cpuModel) + ", \"os\": " + textOrNull(t.os) +
         ", \"kernel\": " + textOrNull(t.kernel) + ", \"load_average\": ";
    // The test for three loads also guards the indexing; any other number of them becomes null.
    j += t.loadAverage.size() == 3
             ? printed("[%.6g, %.6g, %.6g]", t.loadAverage[0], t.loadAverage[1], t.loadAverage[2])
             : std::string("null");
    return j + "}";
}

// The header's lines of the hosts' machines, " machine : vm: 1 package, ...".
std::string machineLines(const std::vector<HostContext>& hosts) {
    std::string t;
    for (const HostContext& h : hosts) {
        if (!h.topology) {
            t += " machine : " + escapedText(h.name) + ": not known (built without hwloc)\n";
            continue;
        }
        // topologySummary returns two lines, the counts and then the system, and both are indexed
        // here without a check. Escaping comes after it, because the summary has the host's own
        // texts built in.
        const std::vector<std::string> lines = topologySummary(*h.topology);
        t += " machine : " + escapedText(h.name) + ": " + escapedText(lines[0]) + "\n";
        t += "           " + escapedText(lines[1]) + "\n";
    }
    return t;
}

// Two values can be absent separately: the deviation with fewer than two repetitions, the
// coefficient when the mean is not above zero. A coefficient of 0.0125 prints as 1.25%.
std::string noiseLine(const Noise& n, std::size_t repetitions) {
    if (!n.stddev) return " noise : undefined with one timed repetition\n";
    return printed(" noise : standard deviation %.6f s (sample, of %zu repetitions), coefficient of variation ", *n.stddev,
                   repetitions) +
           (n.cv ? printed("%.2f%%\n", *n.cv * 100.0) : std::string("undefined\n"));
}

// The reasons are empty for a steady run, so the loop adds nothing to "yes"; two reasons come out
// as "no: first; second".
std::string steadyLine(const Steadiness& s) {
    std::string line = s.steady ? " steady : yes" : " steady : no: ";
    for (std::size_t n = 0; n < s.reasons.size(); ++n) line += (n == 0 ? "" : "; ") + s.reasons[n];
    return line + "\n";
}

std::string optionalJson(const std::optional<double>& v) { return v ? printed("%.9g", *v) : std::string("null"); }

// The fragment ends with a comma and a space, so another key must follow it. contextJson does the
// reverse and begins with the comma, so it must come after a complete value.
std::string noiseJson(const RunResult& r) {
    const Noise n = noiseOf(r.seconds);
    const Steadiness s = steadinessOf(r.seconds, r.rankTimes);
    std::string j = "\"seconds_stddev\": " + optionalJson(n.stddev) + ", \"seconds_cv\": " + optionalJson(n.cv) +
                    ", \"steady\": " + (s.steady ? "true" : "false") + ", \"unsteady_reasons\": [";
    for (std::size_t k = 0; k < s.reasons.size(); ++k) j += (k == 0 ? "" : ", ") + jsonString(s.reasons[k]);
    return j + "], ";
}

// The context's keys, for the end of the JSON object: ", \"schema\": 1, ...".
std::string contextJson(const RunContext& c) {
    std::string j = ", \"schema\": " + std::to_string(reportSchemaVersion) + ", \"date\": " + jsonString(c.date);
    j += ", \"command_line\": [";
    for (std::size_t n = 0; n < c.commandLine.size(); ++n) j += (n == 0 ? "" : ", ") + jsonString(c.commandLine[n]);
    j += "], \"grid_source\": " + jsonString(c.gridSource) + ", \"host_list\": [";
    // Hosts keep the order of the context's list. An unknown cache size, held as a negative
    // number, becomes null.
    for (std::size_t n = 0; n < c.hosts.size(); ++n) {
        const HostContext& h = c.hosts[n];
        j += (n == 0 ? "{\"name\": " : ", {\"name\": ") + jsonString(h.name) + ", \"ranks\": " +
             std::to_string(h.ranks) + ", \"cpu\": " + jsonString(h.cpu) + ", \"last_level_cache_bytes\": " +
             (h.lastLevelCacheBytes < 0 ? std::string("null") : std::to_string(h.lastLevelCacheBytes)) +
             ", \"topology\": " + topologyJson(h.topology) + "}";
    }
    j += "], \"mpi_library\": " + jsonString(c.mpiLibrary) + ", \"compiler_flags\": " + jsonString(c.compilerFlags) +
         ", \"revision\": " + jsonString(c.revision) + ", \"grid_bytes_per_rank\": [";
    for (std::size_t n = 0; n < c.gridBytes.size(); ++n) j += (n == 0 ? "" : ", ") + std::to_string(c.gridBytes[n]);
    j += "], \"fits_in_cache\": " + std::string(c.fitsInCache ? "true" : "false");
    return j;
}

}  // namespace

double mflopsOf(const RunResult& r, double seconds) {
    // The outermost layer on each side is left out, hence the 2 taken off each extent. Converting
    // before multiplying keeps large grids from overflowing 32 bits. At 34 flops a point, 102 x
    // 102 x 102 has 1000000 interior points, and 10 sweeps in 2 seconds give 170 MFLOPS.
    const double points = double(r.imax - 2) * double(r.jmax - 2) * double(r.kmax - 2);
    // Zero seconds give 0 instead of an infinity, which the JSON report could not hold.
    return seconds > 0.0 ? points * flopsPerPoint * r.sweeps / seconds * 1.0e-6 : 0.0;
}

// The headline speed comes from the median repetition, so one slow or fast outlier does not move
// it much. The result line is appended last, after the per-rank times.
std::string textReport(const RunResult& r) {
    const Spread seconds = spreadOf(r.seconds);
    const double mflops = mflopsOf(r, seconds.median);
    std::string t = machineLines(r.context.hosts);
    t += printed(" ranks : %d   hosts : %d\n", r.ranks, r.hosts);
    t += printed(" threads : %d per rank, %d in all\n", r.threads, r.threads * r.ranks);
    t += " decomposition : " + r.decomposition + printed(", %d x %d ranks (j x k)\n", r.ranksJ, r.ranksK);
    t += printed(" grid : %dx%dx%d   sweeps : %d\n", r.imax, r.jmax, r.kmax, r.sweeps);
    t += " kernel : " + r.kernel + "\n";
    // A time block of 1 means the plain sweeps, which have no tiles, so the row and byte figures
    // are left out.
    if (r.timeBlock == 1)
        t += " time block : 1 (the plain sweeps)\n";
    else
        t += printed(" time block : %d (temporally blocked sweeps, tiles of %d rows; %lld bytes more a rank)\n",
                     r.timeBlock, r.blockRows, static_cast<long long>(r.timeBlockExtraBytes));
    t += printed(" repetitions : %zu timed, after %d untimed warm-up%s\n", r.seconds.size(), r.warmups,
                 r.warmups == 1 ? "" : "s");
    t += printed(" seconds : %.6f (median; min %.6f, max %.6f)\n", seconds.median, seconds.min, seconds.max);
    // Time and speed run opposite ways: the longest repetition gives the lowest MFLOPS, so
    // seconds.max feeds min and seconds.min feeds max. jsonReport swaps them likewise.
    t += printed(" MFLOPS : %.2f (median; min %.2f, max %.2f)   per rank : %.2f\n", mflops,
                 mflopsOf(r, seconds.max), mflopsOf(r, seconds.min), mflops / r.ranks);
    t += boundLine(r.bound);
    t += noiseLine(noiseOf(r.seconds), r.seconds.size());
    t += steadyLine(steadinessOf(r.seconds, r.rankTimes));
    t += " Gosa :" + gosaField(r.gosa) + " (" + gosaBits(r.gosa) + ")\n";
    t += " checksum : " + checksumText(r.checksum) + "\n";
    t += " compiler : " + r.compiler + "\n";
    t += " cpu : " + escapedText(r.cpu) + "\n";
    t += printed(" placement (processor at the start of the sweeps; %d moved) :\n", movedThreads(r));
    for (const ThreadPlace& p : r.placement) t += placementLine(p);
    // The columns below are spread over ranks, not over repetitions: each rank's figure is already
    // an average over its timed repetitions.
    t += " time per repetition in seconds, min / mean / max over the ranks :\n";
    t += timesLine("update", r.rankTimes, &RankTimes::update);
    t += timesLine("copy", r.rankTimes, &RankTimes::copy);
    t += timesLine("halo wait", r.rankTimes, &RankTimes::halo);
    t += timesLine("chain wait", r.rankTimes, &RankTimes::chain);
    t += timesLine("thread wait", r.rankTimes, &RankTimes::threadWait);
    t += timesLine("other", r.rankTimes, &RankTimes::other);
    t += timesLine("total", r.rankTimes, &RankTimes::total);
    t += "result: " + r.result + "\n";
    return t;
}

// Commas are placed by hand: a fragment either ends with one or the next begins with it. Moving or
// adding a key means checking both neighbours, or the object stops being valid JSON.
std::string jsonReport(const RunResult& r) {
    const Spread seconds = spreadOf(r.seconds);
    const double mflops = mflopsOf(r, seconds.median);
    std::string j = "{";
    j += printed("\"ranks\": %d, \"hosts\": %d, ", r.ranks, r.hosts);
    j += printed("\"grid\": [%d, %d, %d], \"sweeps\": %d, ", r.imax, r.jmax, r.kmax, r.sweeps);
    j += "\"kernel\": " + jsonString(r.kernel) + ", ";
    j += printed("\"seconds\": %.9g, \"mflops\": %.6g, \"mflops_per_rank\": %.6g, ", seconds.median, mflops,
                 mflops / r.ranks);
    // JSON has no NaN or infinity.
    j += std::isfinite(r.gosa) ? printed("\"gosa\": %.9g, ", double(r.gosa)) : std::string("\"gosa\": null, ");
    // Written even when gosa is null, so the bits still tell a NaN from an infinity.
    j += "\"gosa_bits\": \"" + gosaBits(r.gosa) + "\", ";
    j += "\"checksum\": \"" + checksumText(r.checksum) + "\", ";
    j += "\"compiler\": " + jsonString(r.compiler) + ", ";
    j += "\"cpu\": " + jsonString(r.cpu) + ", ";
    // The divisor is formed in double, so ranks times threads cannot overflow an int.
    j += printed("\"threads\": %d, \"mflops_per_thread\": %.6g, ", r.threads, mflops / (double(r.ranks) * r.threads));
    j += "\"decomposition\": " + jsonString(r.decomposition) + printed(", \"rank_grid\": [%d, %d], ", r.ranksJ, r.ranksK);
    j += printed("\"time_block\": %d, \"block_rows\": %d, \"time_block_extra_bytes\": %lld, ", r.timeBlock,
                 r.blockRows, static_cast<long long>(r.timeBlockExtraBytes));
    j += "\"bound\": " + boundJson(r.bound) + ", ";
    j += printed("\"threads_moved\": %d, \"placement\": [", movedThreads(r));
    for (std::size_t n = 0; n < r.placement.size(); ++n) j += (n == 0 ? "" : ", ") + placementJson(r.placement[n]);
    j += "], \"placement_warnings\": " + jsonStrings(r.placementWarnings);
    j += printed(", \"seconds_min\": %.9g, \"seconds_max\": %.9g, \"mflops_min\": %.6g, \"mflops_max\": %.6g, ",
                 seconds.min, seconds.max, mflopsOf(r, seconds.max), mflopsOf(r, seconds.min));
    j += noiseJson(r);
    j += printed("\"warmups\": %d, \"repetitions\": [", r.warmups);
    // The raw seconds go out in the order stored, nine significant digits each, so a reader can
    // work out the spread and noise again.
    for (std::size_t n = 0; n < r.seconds.size(); ++n) j += printed(n == 0 ? "%.9g" : ", %.9g", r.seconds[n]);
    j += "], \"rank_times\": [";
    for (std::size_t n = 0; n < r.rankTimes.size(); ++n) j += (n == 0 ? "" : ", ") + rankTimesJson(n, r.rankTimes[n]);
    j += "]";
    // The context brings its own leading comma, and the verdict closes the object.
    j += contextJson(r.context) + ", \"result\": " + jsonString(r.result) + "}\n";
    return j;
}
