// What to run instead of a run whose blocks fit the caches: a grid several
// times their size, which leaves them only a small part of each sweep's
// data, so that the sweeps stream from memory.
#pragma once

#include <cstdint>
#include <string>

// How many times a host's last-level caches a grid's blocks there must
// come to before a preset is offered for the memory.
inline constexpr double memoryPresetFactor = 4.0;

// For the cache warning, of the host whose caches the run came nearest to
// filling (cacheBytes, with ranksThere of the run's ranks): the smallest
// preset whose blocks there would be memoryPresetFactor times those caches
// (its share of them) or more, and --memory 50%, which sizes the grid to
// the memory on any machine.
std::string memoryAdvice(std::int64_t cacheBytes, std::int32_t ranksThere, std::int32_t ranks);
