// The checksum of the final solution, and its chain over planes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "mpi/exchange/solution_checksum.h"

namespace {

// i + 10 j + 100 k on a 3 x 2 x 2 box, stored with padded rows and planes;
// the value was computed independently from the definition.
TEST(Checksum, FollowsTheDefinitionAndChainsOverPlanes) {
    std::vector<float> storage(5 * 3 * 4, -1.0f);
    GridBlock b{};
    b.solution = storage.data();
    b.imax = 3;
    b.jmax = 2;
    b.kmax = 2;
    b.rowStride = 5;
    b.planeStride = 12;
    for (std::int32_t k = 1; k <= 2; ++k)
        for (std::int32_t j = 1; j <= 2; ++j)
            for (std::int32_t i = 1; i <= 3; ++i) b.solution[blockOffset(b, i, j, k)] = float(i + 10 * j + 100 * k);
    EXPECT_EQ(continueChecksum(checksumStart, b, 0, 4), 0x43958c85f73376c3u);
    EXPECT_EQ(continueChecksum(continueChecksum(checksumStart, b, 0, 3), b, 3, 1), 0x43958c85f73376c3u);
}

}  // namespace
