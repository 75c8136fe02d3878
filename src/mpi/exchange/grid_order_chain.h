// Values that must run through the grid's rows in grid order, whichever
// rank and thread holds them: the last sweep's ordered row sum and the
// solution's checksum. Each rank takes its segments in turn, continuing
// from the rank before each and handing on to the rank after; the value
// ends on the last rank, which gives it to all.
#pragma once

#include <mpi.h>

#include <cstdint>
#include <vector>

#include "kernel/grid_block.h"
#include "mpi/decompose/rank_share.h"
#include "mpi/exchange/watchdog.h"

// squares: the rank's interior rows in order, rowLength each.
float chainedRowSum(const std::vector<ChainSegment>& chain, const double* squares, std::int32_t rowLength,
                    const Watchdog& watchdog);

std::uint64_t chainedChecksum(const std::vector<ChainSegment>& chain, const GridBlock& block,
                              const Watchdog& watchdog);
