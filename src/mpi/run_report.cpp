/*
 * Formats one RunResult, either as lines for a reader or as a single JSON object on one line. Both
 * reports take their rate from mflopsOf and their hexadecimal fields from the same helpers, so
 * that the two agree on a run. Nothing here measures or writes: the reports come back as strings.
 */
#include "run_report.h"

#include <bit>
#include <cmath>
#include <cstdio>

#include "kernel/problem.h"
#include "format/number_fields.h"

namespace {

std::string printed(const char* format, auto... values) {
    char text[256];
    // snprintf cuts what passes 255 characters, so text of unknown length, such as host or
    // compiler names, is joined on outside this call.
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

std::string gosaField(float gosa) {
    char field[realFieldWidth];
    formatRealField(gosa, field);
    // The field is taken by its full width, so it needs no terminating null.
    return {field, sizeof field};
}

// Gives the exact value where decimal digits might round it: 1.0f prints as 0x3F800000.
std::string gosaBits(float gosa) { return printed("0x%08X", std::bit_cast<std::uint32_t>(gosa)); }

std::string checksumText(std::uint64_t checksum) {
    // The cast matches %llX, since uint64_t is unsigned long on some platforms.
    return printed("0x%016llX", static_cast<unsigned long long>(checksum));
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += {'\\', c};
        else if (static_cast<unsigned char>(c) < 0x20)
            out += printed("\\u%04x", unsigned(c));
        else
            out += c;
    }
    return out + '"';
}

// Compares only the two recorded processors, so a thread that left and came back does not count as
// moved.
bool moved(const ThreadPlace& p) { return p.first != p.last; }

std::int32_t movedThreads(const RunResult& r) {
    std::int32_t count = 0;
    for (const ThreadPlace& p : r.placement) count += moved(p) ? 1 : 0;
    return count;
}

std::string cpuText(int cpu) { return cpu < 0 ? std::string("unknown") : std::to_string(cpu); }

// An unknown processor is null here, where the text report says "unknown", so that the field holds
// a number or nothing.
std::string cpuJson(int cpu) { return cpu < 0 ? std::string("null") : std::to_string(cpu); }

std::string placementLine(const ThreadPlace& p) {
    std::string line = printed("   rank %d thread %d : ", p.rank, p.thread) + p.host + " cpu " + cpuText(p.first);
    return line + (moved(p) ? ", moved to " + cpuText(p.last) : std::string()) + "\n";
}

std::string placementJson(const ThreadPlace& p) {
    return printed("{\"rank\": %d, \"thread\": %d, \"host\": ", p.rank, p.thread) + jsonString(p.host) +
           ", \"cpu_first\": " + cpuJson(p.first) + ", \"cpu_last\": " + cpuJson(p.last) + "}";
}

}  // namespace

double mflopsOf(const RunResult& r) {
    // Each factor becomes a double before the product, which could pass 2^31 in 32-bit integers.
    const double points = double(r.imax - 2) * double(r.jmax - 2) * double(r.kmax - 2);
    // A 10x10x10 grid has 512 interior points; at 34 flops each, 1000 sweeps in one second give
    // 17.408. A time of zero gives 0 instead of a division by zero, which JSON could not hold.
    return r.seconds > 0.0 ? points * flopsPerPoint * r.sweeps / r.seconds * 1.0e-6 : 0.0;
}

std::string textReport(const RunResult& r) {
    const double mflops = mflopsOf(r);
    std::string t;
    t += printed(" ranks : %d   hosts : %d\n", r.ranks, r.hosts);
    t += printed(" threads : %d per rank, %d in all\n", r.threads, r.threads * r.ranks);
    t += " decomposition : " + r.decomposition + printed(", %d x %d ranks (j x k)\n", r.ranksJ, r.ranksK);
    t += printed(" grid : %dx%dx%d   sweeps : %d\n", r.imax, r.jmax, r.kmax, r.sweeps);
    t += " kernel : " + r.kernel + "\n";
    t += printed(" seconds : %.6f\n", r.seconds);
    t += printed(" MFLOPS : %.2f   per rank : %.2f\n", mflops, mflops / r.ranks);
    t += " Gosa :" + gosaField(r.gosa) + " (" + gosaBits(r.gosa) + ")\n";
    t += " checksum : " + checksumText(r.checksum) + "\n";
    t += " compiler : " + r.compiler + "\n";
    t += " cpu : " + r.cpu + "\n";
    t += printed(" placement (processor at the start of the sweeps; %d moved) :\n", movedThreads(r));
    for (const ThreadPlace& p : r.placement) t += placementLine(p);
    return t;
}

std::string jsonReport(const RunResult& r) {
    const double mflops = mflopsOf(r);
    std::string j = "{";
    j += printed("\"ranks\": %d, \"hosts\": %d, ", r.ranks, r.hosts);
    j += printed("\"grid\": [%d, %d, %d], \"sweeps\": %d, ", r.imax, r.jmax, r.kmax, r.sweeps);
    j += "\"kernel\": " + jsonString(r.kernel) + ", ";
    j += printed("\"seconds\": %.9g, \"mflops\": %.6g, \"mflops_per_rank\": %.6g, ", r.seconds, mflops,
                 mflops / r.ranks);
    // JSON has no NaN or infinity.
    j += std::isfinite(r.gosa) ? printed("\"gosa\": %.9g, ", double(r.gosa)) : std::string("\"gosa\": null, ");
    // When gosa is null the bits still tell an infinity from a NaN. Both hexadecimal fields are
    // strings, as JSON has no hexadecimal numbers and many readers would round a 64-bit one to a
    // double.
    j += "\"gosa_bits\": \"" + gosaBits(r.gosa) + "\", ";
    j += "\"checksum\": \"" + checksumText(r.checksum) + "\", ";
    j += "\"compiler\": " + jsonString(r.compiler) + ", ";
    j += "\"cpu\": " + jsonString(r.cpu) + ", ";
    j += printed("\"threads\": %d, \"mflops_per_thread\": %.6g, ", r.threads, mflops / (double(r.ranks) * r.threads));
    j += "\"decomposition\": " + jsonString(r.decomposition) + printed(", \"rank_grid\": [%d, %d], ", r.ranksJ, r.ranksK);
    j += printed("\"threads_moved\": %d, \"placement\": [", movedThreads(r));
    // The separator goes before each entry but the first, so no comma trails; an empty placement
    // gives [].
    for (std::size_t n = 0; n < r.placement.size(); ++n) j += (n == 0 ? "" : ", ") + placementJson(r.placement[n]);
    j += "]}\n";
    return j;
}
