#include "streaming_pass.h"

#include <cstring>

#include "relaxbench/bench/grid.h"

void streamingPass() {
    const Coefficients& c = grid.coef;
    const std::int32_t count = grid.imax - 2;
    for (std::int32_t k = 2; k <= grid.kmax - 1; ++k)
        for (std::int32_t j = 2; j <= grid.jmax - 1; ++j) {
            // Element-wise single additions only keep the loads: they
            // vectorise and cost far less than the traffic. Naming the
            // members lets the compiler see that no two arrays overlap.
            for (std::int32_t n = gridIndex(2, j, k), end = n + count; n < end; ++n)
                grid.nextSolution[n] = grid.solution[n] + c.fwdI[n] + c.fwdJ[n] + c.fwdK[n] + c.diagScale[n] +
                                       c.crossIJ[n] + c.crossJK[n] + c.crossIK[n] + c.bwdI[n] + c.bwdJ[n] +
                                       c.bwdK[n] + grid.sourceTerm[n] + grid.updateMask[n];
        }
    for (std::int32_t k = 2; k <= grid.kmax - 1; ++k)
        for (std::int32_t j = 2; j <= grid.jmax - 1; ++j) {
            const std::int32_t n = gridIndex(2, j, k);
            std::memcpy(grid.solution + n, grid.nextSolution + n, sizeof(float) * std::size_t(count));
        }
}
