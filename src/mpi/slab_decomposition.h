// The grid's interior planes in k shared out as contiguous slabs, one per
// rank, as evenly as whole planes allow.
#pragma once

#include <cstdint>

struct Slab {
    std::int32_t firstPlane;  // global k of the slab's first interior plane
    std::int32_t planes;      // interior planes it owns, at least 1
};

// At most one rank per interior plane.
constexpr std::int32_t maximumRanks(std::int32_t kmax) { return kmax - 2; }

// For 1 <= ranks <= maximumRanks(kmax); the lower ranks take one more plane
// when the planes do not divide evenly.
Slab slabOf(std::int32_t kmax, std::int32_t ranks, std::int32_t rank);
