/*
 * Owns the single grid and presents it as a block of pointers into its arrays, through which
 * initialiseGrid clears and then initialises them.
 */
#include <algorithm>

#include "relaxbench/bench/grid.h"

Grid grid;

GridBlock gridBlock() {
    Coefficients& c = grid.coef;
    return {{c.fwdI, c.fwdJ, c.fwdK, c.diagScale, c.crossIJ, c.crossJK, c.crossIK, c.bwdI, c.bwdJ, c.bwdK},
            grid.sourceTerm, grid.updateMask, grid.solution, grid.nextSolution,
            grid.imax, grid.jmax, grid.kmax, rowStride, planeStride, grid.relaxationFactor, &grid};
}

void initialiseGrid() {
    const GridBlock b = gridBlock();
    const CoefficientFields& c = b.coef;
    // The count is gridPoints whatever the active extents, so no old values survive outside them.
    for (float* field : {b.updateMask, b.sourceTerm, b.solution, c.bwdK, c.bwdJ, c.bwdI, c.crossIK, c.crossJK,
                         c.crossIJ, c.diagScale, c.fwdK, c.fwdJ, c.fwdI})
        std::fill_n(field, gridPoints, 0.0f);
    initialiseBlock(b, 1, grid.kmax);
}
