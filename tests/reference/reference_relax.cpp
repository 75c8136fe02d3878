/*
 * Runs Jacobi sweeps over the interior of the shared grid: a sweep computes each new value from
 * solution alone, writes it to nextSolution, and copies the interior back once all points are
 * done. Of gosa only the last sweep's sum of squared corrections remains, since each sweep starts
 * it at zero. The order of operations and the roundings are part of the result.
 */
#include "reference/reference_relax.h"

#include "relaxbench/bench/grid.h"

// Every arithmetic result is a double; only the store into nextSolution and
// the row's store into gosa round to single. The build forbids contraction,
// so each product and sum is rounded on its own.
void referenceRelax(std::int32_t loopCount, float& gosa) {
    // With no sweeps asked for, gosa keeps the caller's value instead of becoming zero.
    if (loopCount <= 0) return;
    const double omega = grid.relaxationFactor;
    const std::int32_t imax = grid.imax;
    const std::int32_t jmax = grid.jmax;
    const std::int32_t kmax = grid.kmax;
    const Coefficients& c = grid.coef;
    const float* p = grid.solution;

    for (std::int32_t sweep = 0; sweep < loopCount; ++sweep) {
        gosa = 0.0f;
        for (std::int32_t k = 2; k <= kmax - 1; ++k) {
            for (std::int32_t j = 2; j <= jmax - 1; ++j) {
                // The sum passes through single precision between rows, so the row grouping
                // matters: at gosa 1, three squares of 2^-25 in one row raise it to 1 + 2^-23, but
                // one in each of three rows leaves it at 1.
                double rowSum = gosa;
                for (std::int32_t i = 2; i <= imax - 1; ++i) {
                    const std::int32_t n = gridIndex(i, j, k);
                    const std::int32_t J = rowStride;
                    const std::int32_t K = planeStride;
                    const double s0 =
                        double(c.fwdI[n]) * p[n + 1] + double(c.fwdJ[n]) * p[n + J] +
                        double(c.fwdK[n]) * p[n + K] +
                        double(c.crossIJ[n]) *
                            ((double(p[n + 1 + J]) - p[n + 1 - J]) - p[n - 1 + J] + p[n - 1 - J]) +
                        double(c.crossJK[n]) *
                            ((double(p[n + J + K]) - p[n - J + K]) - p[n + J - K] + p[n - J - K]) +
                        double(c.crossIK[n]) *
                            ((double(p[n + 1 + K]) - p[n - 1 + K]) - p[n + 1 - K] + p[n - 1 - K]) +
                        double(c.bwdI[n]) * p[n - 1] + double(c.bwdJ[n]) * p[n - J] +
                        double(c.bwdK[n]) * p[n - K] + double(grid.sourceTerm[n]);
                    // For finite values a zero mask makes the correction zero, so the point keeps
                    // its value and adds nothing to gosa.
                    const double correction =
                        (s0 * c.diagScale[n] - p[n]) * double(grid.updateMask[n]);
                    rowSum = rowSum + correction * correction;
                    grid.nextSolution[n] = static_cast<float>(p[n] + omega * correction);
                }
                gosa = static_cast<float>(rowSum);
            }
        }
        for (std::int32_t k = 2; k <= kmax - 1; ++k)
            for (std::int32_t j = 2; j <= jmax - 1; ++j)
                for (std::int32_t i = 2; i <= imax - 1; ++i)
                    grid.solution[gridIndex(i, j, k)] = grid.nextSolution[gridIndex(i, j, k)];
    }
}
