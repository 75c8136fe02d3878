/*
 * Works out a rank's block layout and the bytes it costs, both from the same description of a
 * block kept outside the record. Only blockLayoutOf then decides whether the record is used.
 */
#include "mpi/setup/block_layouts.h"

namespace {

BlockLayout outsideRecord(const RunShape& s, BlockExtents extents, std::int32_t threads) {
    return {s.grid.imax, extents.jmax, extents.kmax, threads, false, sweepWorkspace(s.timeBlock, s.sweeps, threads)};
}

}  // namespace

BlockLayout blockLayoutOf(const RunShape& s, const DecompositionChoice& choice, std::int32_t rank,
                          std::int32_t threads) {
    BlockLayout layout = outsideRecord(s, blockOf(s, choice, rank), threads);
    const BlockExtents largest = largestBlock(s, choice);
    // Tested on the largest block, not this rank's own: if a small block chose the record and a
    // large one could not, their row spacing would differ.
    layout.inRecord = fitsRecord(s.grid.imax, largest.jmax, largest.kmax) && !layout.workspace.rowsOnLines;
    return layout;
}

std::int64_t blockPageBytes(const RunShape& s, const DecompositionChoice& choice, std::int32_t rank,
                            std::int32_t threads) {
    return blockBytes(outsideRecord(s, blockOf(s, choice, rank), threads));
}

std::int64_t timeBlockExtraBytes(const RunShape& s, const DecompositionChoice& choice, std::int32_t threads) {
    if (s.timeBlock == 1) return 0;
    RunShape plain = s;
    plain.timeBlock = 1;
    DecompositionChoice plainChoice = choice;
    // Worked out again for unblocked sweeps, as 1d slabs are box shares only when blocked; the old
    // flag would size the wrong kind of block.
    plainChoice.boxShares = boxSharesFor(choice.kind, 1);
    return blockBytes(outsideRecord(s, largestBlock(s, choice), threads)) -
           blockBytes(outsideRecord(plain, largestBlock(plain, plainChoice), threads));
}
