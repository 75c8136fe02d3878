// A 64-bit checksum of the active solution in grid order: FNV-1a over the
// four bytes of each value's IEEE single bit pattern, least significant
// byte first, for i fastest, then j, then k, over the whole active box.
// Each rank continues the state where the rank before it in grid order left
// off.
#pragma once

#include <cstdint>

#include "kernel/grid_block.h"

inline constexpr std::uint64_t checksumStart = 0xcbf29ce484222325u;

// The state after count whole rows of block's solution, boundary rows
// included, from row first on: row (j, k) is number (k - 1) * jmax + (j - 1).
std::uint64_t continueChecksum(std::uint64_t state, const GridBlock& block, std::int64_t first, std::int64_t count);
