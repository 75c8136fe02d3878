// Named problems, from one that fits a core's L2 cache to one of several
// GB, each with the sweeps it runs by default. All keep the default
// problem's shape (I = 2J = 2K), so that their figures compare.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct ProblemPreset {
    const char* name;
    std::int32_t imax, jmax, kmax;
    std::int32_t sweeps;
    const char* purpose;  // for --help
};

std::span<const ProblemPreset> problemPresets();

// After the list: no preset is beyond every processor's caches, and the
// run says when one is not beyond its hosts'.
inline constexpr const char* presetsNote =
    "A run whose blocks fit its hosts' last-level caches measures the caches, whatever the preset: it warns so "
    "and names a grid for the memory (--memory 50% on any machine).";

// False when there is none of that name.
bool presetNamed(std::string_view name, ProblemPreset& preset);

// "l2, l3, default, dram or huge".
std::string presetNames();
