// Which rows of a rank's block each of its threads streams in the bound's
// passes: its own rows of the sweeps, so that it reads the pages it placed.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/grid_block.h"
#include "mpi/decompose/rank_share.h"

// The rows that one of a rank's threads streams: those it updates in the
// plain sweeps; in the blocked ones (blocked), whose rows are a box within
// a deeper halo, its planes of the box, as it copies them back.
std::vector<RowRange> streamedRowsOf(const GridBlock& block, const RankShare& share, std::int32_t threads,
                                     std::int32_t thread, bool blocked);
