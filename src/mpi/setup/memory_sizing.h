// --memory: the largest grid of the default problem's shape (2n x n x n)
// whose blocks, with their working storage, fit a budget of bytes on every
// host (the bytes their pages take, which a block in the console
// program's record does not all touch): the same on each, or a share of each host's available memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mpi/setup/run_options.h"
#include "mpi/setup/run_shape.h"

// hosts and budgets by rank (a host's budget is the least any of its ranks
// gives). Sets the grid and returns true; false with the reason when not
// even the smallest grid that the ranks can share fits.
bool sizeGridToMemory(const RunOptions& asked, std::int32_t threads, const std::vector<std::string>& hosts,
                      const std::vector<std::int64_t>& budgets, GridExtents& grid, std::string& reason);
