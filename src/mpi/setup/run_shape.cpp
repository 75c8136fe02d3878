#include "mpi/setup/run_shape.h"

std::string gridText(const GridExtents& g) {
    return std::to_string(g.imax) + "x" + std::to_string(g.jmax) + "x" + std::to_string(g.kmax);
}

GridExtents askedGrid(const RunOptions& o) { return {o.imax, o.jmax, o.kmax}; }

RunShape shapeOf(const RunOptions& o, const GridExtents& grid) {
    return {grid, o.sweeps, o.timeBlock, o.decomposition};
}
