// The memory traffic of a share of one sweep without its arithmetic, on a
// block of grid: the bound that a share of the sweep is measured against.
#pragma once

#include "kernel/grid_block.h"

// Reads the rows of the thirteen arrays a sweep reads and writes the rows
// of nextSolution, as the update pass does, for the given rows of the
// block; the copy pass then copies them as a sweep does.
void streamRows(const GridBlock& block, RowRange rows);
