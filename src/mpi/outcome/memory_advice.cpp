/*
 * Offers the first preset in the list whose share on the host is large enough beside its caches,
 * and otherwise only the --memory setting.
 */
#include "mpi/outcome/memory_advice.h"

#include <cstdio>

#include "mpi/outcome/run_context.h"
#include "mpi/setup/problem_presets.h"

std::string memoryAdvice(std::int64_t cacheBytes, std::int32_t ranksThere, std::int32_t ranks) {
    const std::string memory = "--memory 50% (half of every host's available memory)";
    std::string text = "for the memory, run a grid several times the caches, whose sweeps stream from memory: ";
    for (const ProblemPreset& p : problemPresets()) {
        // The host's share of the grid by its ranks: with 4 of 16 ranks there, an 8 GB grid counts
        // as 2 GB.
        const double there = double(gridBytesOf(p.imax, p.jmax, p.kmax)) * ranksThere / ranks;
        // A cache size of 0 rules out every preset, which also keeps the division below from
        // dividing by zero.
        if (cacheBytes <= 0 || there < memoryPresetFactor * double(cacheBytes)) continue;
        char times[96];
        std::snprintf(times, sizeof times, " (%.1f times these caches) or ", there / double(cacheBytes));
        return text + "--preset " + p.name + times + memory;
    }
    return text + memory + "; no preset is " + std::to_string(int(memoryPresetFactor)) + " times these caches";
}
