#include "slab_decomposition.h"

Slab slabOf(std::int32_t kmax, std::int32_t ranks, std::int32_t rank) {
    const std::int32_t interior = kmax - 2;
    const std::int32_t base = interior / ranks;
    const std::int32_t extra = interior % ranks;
    const std::int32_t before = rank * base + (rank < extra ? rank : extra);
    return {2 + before, base + (rank < extra ? 1 : 0)};
}
