// The benchmark's problem: the grid both programs relax by default, how
// many sweeps, how many operations each interior point costs a sweep, and
// the relaxation factor.
#pragma once

#include <cstdint>

// The active extents.
inline constexpr std::int32_t problemImax = 128;
inline constexpr std::int32_t problemJmax = 64;
inline constexpr std::int32_t problemKmax = 64;

inline constexpr std::int32_t loopCount = 200;
inline constexpr std::int32_t flopsPerPoint = 34;
inline constexpr float relaxationFactorValue = 0.8f;  // 0x3F4CCCCD
