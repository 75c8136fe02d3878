/*
 * Folds the solution's planes into a running checksum, so planes taken in order over several calls
 * give the same state as one call.
 */
#include "solution_checksum.h"

#include <bit>

std::uint64_t continueChecksum(std::uint64_t state, const GridBlock& b, std::int32_t kFirst, std::int32_t kLast) {
    constexpr std::uint64_t prime = 0x100000001b3u;
    for (std::int32_t k = kFirst; k <= kLast; ++k)
        for (std::int32_t j = 1; j <= b.jmax; ++j) {
            const float* row = b.solution + blockOffset(b, 1, j, k);
            for (std::int32_t i = 0; i < b.imax; ++i) {
                const auto bits = std::bit_cast<std::uint32_t>(row[i]);
                // Low byte first by shifting, so the host's byte order doesn't matter.
                for (int byte = 0; byte < 4; ++byte) state = (state ^ ((bits >> (8 * byte)) & 0xffu)) * prime;
            }
        }
    return state;
}
