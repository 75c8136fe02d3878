/*
 * Solves the whole grid as one block with the scalar kernel, to give a reference answer for a
 * decomposed run.
 */
#include "mpi/outcome/whole_grid_check.h"

#include <bit>

#include "mpi/decompose/block_storage.h"
#include "kernel/problem.h"
#include "mpi/exchange/solution_checksum.h"

std::int64_t wholeGridBytes(std::int32_t imax, std::int32_t jmax, std::int32_t kmax) {
    return blockBytes(imax, jmax, kmax, 1, false);
}

bool wholeGridAnswer(std::int32_t imax, std::int32_t jmax, std::int32_t kmax, std::int32_t sweeps,
                     const std::function<void(std::int32_t)>& afterSweep, Answer& answer) {
    BlockStorage whole;
    // A failed allocation returns before the answer is touched.
    if (!allocateBlock(imax, jmax, kmax, relaxationFactorValue, false, 1, whole)) return false;
    const GridBlock& b = whole.block;
    initialiseBlockRows(b, 0, std::int64_t(jmax) * kmax, 1, kmax);
    const UpdatePass pass{b, whole.scratch[0], nullptr, nullptr, nullptr, allInteriorRows(b)};
    float gosa = 0.0f;
    for (std::int32_t s = 0; s < sweeps; ++s) {
        // Reset for each sweep, so the answer carries the last sweep's value alone.
        gosa = 0.0f;
        updatePass(RelaxKernel::scalar, pass, gosa);
        // The copy follows the update, so the next sweep starts from the new values.
        copyPass(b, pass.rows);
        afterSweep(s + 1);
    }
    // The checksum covers all jmax * kmax rows, multiplied in 64 bits.
    answer = {std::bit_cast<std::uint32_t>(gosa), continueChecksum(checksumStart, b, 0, std::int64_t(jmax) * kmax)};
    return true;
}
