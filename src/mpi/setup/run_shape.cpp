/*
 * Turns the options into the shape the decomposition works from, and names its grid for messages.
 */
#include "mpi/setup/run_shape.h"

std::string gridText(const GridExtents& g) {
    return std::to_string(g.imax) + "x" + std::to_string(g.jmax) + "x" + std::to_string(g.kmax);
}

std::string gridNamed(const RunShape& s) {
    switch (s.source) {
        case GridSource::grid: return "--grid " + gridText(s.grid);
        case GridSource::defaultProblem: return "the default grid " + gridText(s.grid);
        case GridSource::preset:
        case GridSource::memory: break;
    }
    return s.sourceText + " (grid " + gridText(s.grid) + ")";
}

GridExtents askedGrid(const RunOptions& o) { return {o.imax, o.jmax, o.kmax}; }

// The extents come from grid alone, never from o.imax to o.kmax, so a grid sized to memory is
// kept.
RunShape shapeOf(const RunOptions& o, const GridExtents& grid) {
    return {grid, o.gridSource, o.gridSourceText, o.sweeps, o.timeBlock, o.decomposition};
}
