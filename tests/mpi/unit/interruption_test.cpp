// The line an interrupted run ends with.
#include <gtest/gtest.h>

#include <string>

#include "mpi/sweep/interruption.h"

namespace {

TEST(InterruptionLine, NamesTheSweepAndTheRepetition) {
    char line[160];
    // The function returns the text's length, which bounds the string built here.
    EXPECT_EQ(std::string(line, interruptionLine(line, 37, 200, {2, 5, false})),
              "relaxbench-mpi: interrupted at sweep 37 of 200, repetition 2 of 5\n");
    // The largest 32-bit sweep count gives the longest number; the flag turns "repetition" into
    // "warm-up".
    EXPECT_EQ(std::string(line, interruptionLine(line, 0, 2147483647, {1, 1, true})),
              "relaxbench-mpi: interrupted at sweep 0 of 2147483647, warm-up 1 of 1\n");
}

}  // namespace
