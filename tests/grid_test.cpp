/*
 * Runs the 128x64x64 problem through relax and pins gosa's exact float bits after the first sweep
 * and, carrying on from that state, after 200.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "bench/grid.h"

namespace {

void configure(std::int32_t imax, std::int32_t jmax, std::int32_t kmax) {
    grid.imax = imax;
    grid.jmax = jmax;
    grid.kmax = kmax;
    grid.relaxationFactor = 0.8f;
    initialiseGrid();
}

TEST(Relax, StandardProblemGivesTheKnownSums) {
    configure(128, 64, 64);
    float gosa = 0.0f;
    relax(1, gosa);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(gosa), 0x3B5FF080u);
    relax(199, gosa);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(gosa), 0x3ADD5188u);
}

}  // namespace
