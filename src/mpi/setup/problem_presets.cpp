#include "mpi/setup/problem_presets.h"

namespace {

// Bytes are those of the fourteen arrays. The largest runs fewer sweeps,
// so that a repetition takes seconds on one machine rather than minutes,
// and its known answer can be checked in the tests.
constexpr ProblemPreset presets[] = {
    {"l2", 32, 16, 16, 200, "0.46 MB, within one core's L2 cache"},
    {"l3", 64, 32, 32, 200, "3.7 MB, within a processor's L3 cache"},
    {"default", 128, 64, 64, 200, "29 MB, the console program's problem"},
    {"dram", 256, 128, 128, 200, "235 MB, memory beside caches under 59 MB"},
    {"huge", 640, 320, 320, 20, "3.7 GB, for a whole machine's memory or a cluster's"},
};

}  // namespace

std::span<const ProblemPreset> problemPresets() { return presets; }

bool presetNamed(std::string_view name, ProblemPreset& preset) {
    for (const ProblemPreset& p : presets)
        if (name == p.name) {
            preset = p;
            return true;
        }
    return false;
}

std::string presetNames() {
    std::string text;
    const std::size_t count = std::size(presets);
    for (std::size_t n = 0; n < count; ++n)
        text += (n == 0 ? "" : n + 1 == count ? " or " : ", ") + std::string(presets[n].name);
    return text;
}
