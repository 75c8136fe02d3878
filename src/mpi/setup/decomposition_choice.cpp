#include "mpi/setup/decomposition_choice.h"

#include "mpi/decompose/slab_decomposition.h"

#include <algorithm>

const char* const decompositionDefaultText = "2d";

namespace {

std::string gridText(const RunOptions& o) {
    return std::to_string(o.imax) + "x" + std::to_string(o.jmax) + "x" + std::to_string(o.kmax);
}

std::string ranksText(std::int64_t count) { return std::to_string(count) + (count == 1 ? " rank" : " ranks"); }

std::string slabRefusal(const RunOptions& o, std::int32_t ranks) {
    const std::int64_t most = maximumRanks(o.jmax, o.kmax);
    return "--grid " + gridText(o) + " has " + std::to_string(std::int64_t(o.jmax - 2) * (o.kmax - 2)) +
           " interior rows and each rank needs at least " + std::to_string(o.jmax - 1) + ", so at most " +
           ranksText(most) + ", but this run has " + std::to_string(ranks);
}

std::string boxRefusal(const RunOptions& o, std::int32_t ranks) {
    const std::string rows = "--grid " + gridText(o) + " has " + std::to_string(o.jmax - 2) + " x " +
                             std::to_string(o.kmax - 2) + " interior rows (j x k)";
    const std::int64_t most = maximumBoxRanks(o.jmax, o.kmax);
    if (ranks > most)
        return rows + " and each rank needs at least one, so at most " + ranksText(most) + " in 2d, but this run has " +
               std::to_string(ranks);
    return rows + ", and " + ranksText(ranks) + " do not split into Pj x Pk with Pj at most " +
           std::to_string(o.jmax - 2) + " and Pk at most " + std::to_string(o.kmax - 2);
}

// Blocked sweeps fill a halo T rows deep from the rows that each
// neighbour owns, and run T sweeps a plane at a time through the planes.
bool timeBlockFits(const RunOptions& o, RankGrid g, std::string& reason) {
    const std::int32_t t = o.timeBlock;
    const OwnedExtents owned = smallestOwned(o.jmax, o.kmax, g);
    const std::string asked = "--time-block " + std::to_string(t) + " on --grid " + gridText(o);
    if ((g.ranksJ > 1 && t > owned.rows) || (g.ranksK > 1 && t > owned.planes)) {
        reason = asked + " split " + std::to_string(g.ranksJ) + " x " + std::to_string(g.ranksK) +
                 " (j x k): a rank's halo is " + std::to_string(t) +
                 " rows deep and its neighbour owns as few as " +
                 std::to_string(g.ranksJ > 1 && t > owned.rows ? owned.rows : owned.planes) + " along " +
                 (g.ranksJ > 1 && t > owned.rows ? "j" : "k") + "; use a smaller --time-block or fewer ranks";
        return false;
    }
    return true;
}

}  // namespace

bool chooseDecomposition(const RunOptions& o, std::int32_t ranks, DecompositionChoice& choice, std::string& reason) {
    const bool slabsFit = ranks <= maximumRanks(o.jmax, o.kmax);
    // Blocked, the split that leaves every halo fillable, if any does.
    RankGrid boxes = chooseRankGrid(o.jmax, o.kmax, ranks, o.timeBlock);
    if (boxes.ranksJ == 0) boxes = chooseRankGrid(o.jmax, o.kmax, ranks);
    const bool boxesFit = boxes.ranksJ > 0;
    // Measured side by side on 2 to 15 ranks of one machine, 2d was as fast
    // as 1d or faster at every count but one, within the noise there, and
    // it takes every rank count that 1d does: (1, P) when 1d takes P.
    Decomposition kind = o.decomposition;
    if (kind == Decomposition::chosen) kind = Decomposition::boxes;
    // Blocked slabs are boxes of whole planes, refused below.
    if (kind == Decomposition::slabs && !slabsFit && o.timeBlock == 1) {
        reason = slabRefusal(o, ranks);
        return false;
    }
    if (kind == Decomposition::boxes && !boxesFit) {
        reason = boxRefusal(o, ranks);
        return false;
    }
    choice = {kind, kind == Decomposition::slabs ? RankGrid{1, ranks} : boxes};
    if (o.timeBlock > 1 && kind == Decomposition::slabs && ranks > o.kmax - 2) {
        reason = "--time-block " + std::to_string(o.timeBlock) + " takes 1d slabs of whole planes, and --grid " +
                 gridText(o) + " has " + std::to_string(o.kmax - 2) + " interior planes, fewer than the " +
                 std::to_string(ranks) + " ranks";
        return false;
    }
    return o.timeBlock == 1 || timeBlockFits(o, choice.grid, reason);
}

RankShare shareOf(const RunOptions& o, const DecompositionChoice& choice, std::int32_t rank) {
    if (choice.kind == Decomposition::slabs && o.timeBlock == 1)
        return slabShare(o.jmax, o.kmax, choice.grid.ranksK, rank);
    return boxShare(o.jmax, o.kmax, choice.grid, rank, o.timeBlock);
}

BlockExtents largestBlock(const RunOptions& o, const DecompositionChoice& choice) {
    if (choice.kind == Decomposition::slabs && o.timeBlock == 1)
        return {o.jmax, largestBlockPlanes(o.jmax, o.kmax, choice.grid.ranksK)};
    // The lower boxes take the extra rows and planes, the middle ones a
    // deep halo on both sides.
    BlockExtents largest{0, 0};
    for (std::int32_t rank = 0; rank < choice.grid.ranksJ * choice.grid.ranksK; ++rank) {
        const BlockExtents e = blockOf(o, choice, rank);
        largest = {std::max(largest.jmax, e.jmax), std::max(largest.kmax, e.kmax)};
    }
    return largest;
}

BlockExtents blockOf(const RunOptions& o, const DecompositionChoice& choice, std::int32_t rank) {
    if (choice.kind == Decomposition::slabs && o.timeBlock == 1)
        return {o.jmax, planesOf(o.jmax, slabOf(o.jmax, o.kmax, choice.grid.ranksK, rank)).kmax};
    const BoxExtents e = boxExtents(o.jmax, o.kmax, choice.grid, rank, o.timeBlock);
    return {e.jmax, e.kmax};
}

const char* decompositionName(Decomposition kind) { return kind == Decomposition::boxes ? "2d" : "1d"; }
