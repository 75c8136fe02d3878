/*
 * Folds rows into a running state with no closing step, so 5 rows and then 3 more give the same as
 * 8 at once.
 */
#include "mpi/exchange/solution_checksum.h"

#include <bit>

std::uint64_t continueChecksum(std::uint64_t state, const GridBlock& b, std::int64_t first, std::int64_t count) {
    constexpr std::uint64_t prime = 0x100000001b3u;
    for (std::int64_t n = first; n < first + count; ++n) {
        // j runs fastest: with jmax 10, row 23 is j = 4, k = 3.
        const auto j = std::int32_t(1 + n % b.jmax);
        const auto k = std::int32_t(1 + n / b.jmax);
        const float* row = b.solution + blockOffset(b, 1, j, k);
        for (std::int32_t i = 0; i < b.imax; ++i) {
            const auto bits = std::bit_cast<std::uint32_t>(row[i]);
            for (int byte = 0; byte < 4; ++byte) state = (state ^ ((bits >> (8 * byte)) & 0xffu)) * prime;
        }
    }
    return state;
}
