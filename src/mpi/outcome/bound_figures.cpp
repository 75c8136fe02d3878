/*
 * Turns sweep and streaming-pass timings into rates and their quotient, then prints them as a text
 * line or a JSON object. The arithmetic is done once, in boundFiguresOf, so both printers work
 * from the same numbers.
 */
#include "mpi/outcome/bound_figures.h"

#include <cstdio>

namespace {

// Zero or negative seconds give a rate of 0, not an infinity that JSON could not carry.
double gbPerS(double bytes, double seconds) { return seconds > 0.0 ? bytes / seconds * 1.0e-9 : 0.0; }

}  // namespace

BoundFigures boundFiguresOf(std::int64_t bytesPerSweep, std::int32_t sweeps, double medianSeconds,
                            const PassTimes& passes, bool fitsInCache) {
    // The product is taken in double, so it cannot overflow an integer: 2e8 bytes times 200 sweeps
    // in 8 s is 5 GB/s; beside a 0.02 s pass, 10 GB/s, the fraction is 0.5.
    const double sweepsRate = gbPerS(double(bytesPerSweep) * sweeps, medianSeconds);
    const double passRate = gbPerS(double(bytesPerSweep), passes.best);
    // Filled by position, so the order must follow the struct's fields.
    return {bytesPerSweep, sweepsRate, passRate, passRate > 0.0 ? sweepsRate / passRate : 0.0, fitsInCache,
            passes.best, passes.passes, passes.seconds};
}

std::string boundLine(const std::optional<BoundFigures>& bound) {
    if (!bound) return {};
    const BoundFigures& b = *bound;
    char line[320];
    std::snprintf(line, sizeof line,
                  " bound : %.1f%% of the streaming pass, %s: sweeps %.2f GB/s, pass %.2f GB/s (best of %d), %lld "
                  "bytes a sweep\n",
                  b.fraction * 100.0,
                  b.cache ? "a cache bound (the problem fits the last-level caches)" : "a memory bound",
                  b.sweepsGbPerS, b.passGbPerS, b.passes, static_cast<long long>(b.bytesPerSweep));
    return line;
}

std::string boundJson(const std::optional<BoundFigures>& bound) {
    if (!bound) return "null";
    const BoundFigures& b = *bound;
    char json[384];
    std::snprintf(json, sizeof json,
                  "{\"bytes_per_sweep\": %lld, \"sweeps_gb_per_s\": %.6g, \"pass_gb_per_s\": %.6g, \"fraction\": %.6g, "
                  "\"level\": \"%s\", \"seconds\": %.9g, \"passes\": %d, \"total_seconds\": %.9g}",
                  static_cast<long long>(b.bytesPerSweep), b.sweepsGbPerS, b.passGbPerS, b.fraction,
                  b.cache ? "cache" : "memory", b.seconds, b.passes, b.totalSeconds);
    return json;
}
