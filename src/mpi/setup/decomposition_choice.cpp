#include "mpi/setup/decomposition_choice.h"

#include "mpi/decompose/slab_decomposition.h"

#include <algorithm>

const char* const decompositionDefaultText = "2d";

namespace {

std::string ranksText(std::int64_t count) { return std::to_string(count) + (count == 1 ? " rank" : " ranks"); }

std::string slabRefusal(const RunShape& s, std::int32_t ranks) {
    const std::int64_t most = maximumRanks(s.grid.jmax, s.grid.kmax);
    return gridNamed(s) + " has " + std::to_string(std::int64_t(s.grid.jmax - 2) * (s.grid.kmax - 2)) +
           " interior rows and each rank needs at least " + std::to_string(s.grid.jmax - 1) + ", so at most " +
           ranksText(most) + ", but this run has " + std::to_string(ranks);
}

std::string boxRefusal(const RunShape& s, std::int32_t ranks) {
    const std::string rows = gridNamed(s) + " has " + std::to_string(s.grid.jmax - 2) + " x " +
                             std::to_string(s.grid.kmax - 2) + " interior rows (j x k)";
    const std::int64_t most = maximumBoxRanks(s.grid.jmax, s.grid.kmax);
    if (ranks > most)
        return rows + " and each rank needs at least one, so at most " + ranksText(most) + " in 2d, but this run has " +
               std::to_string(ranks);
    return rows + ", and " + ranksText(ranks) + " do not split into Pj x Pk with Pj at most " +
           std::to_string(s.grid.jmax - 2) + " and Pk at most " + std::to_string(s.grid.kmax - 2);
}

// Blocked sweeps fill a halo T rows deep from the rows that each
// neighbour owns, and run T sweeps a plane at a time through the planes.
bool timeBlockFits(const RunShape& s, RankGrid g, std::string& reason) {
    const std::int32_t t = s.timeBlock;
    const OwnedExtents owned = smallestOwned(s.grid.jmax, s.grid.kmax, g);
    const std::string asked = "--time-block " + std::to_string(t) + " on " + gridNamed(s);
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

bool chooseDecomposition(const RunShape& s, std::int32_t ranks, DecompositionChoice& choice, std::string& reason) {
    const bool slabsFit = ranks <= maximumRanks(s.grid.jmax, s.grid.kmax);
    // Blocked, the split that leaves every halo fillable, if any does.
    RankGrid boxes = chooseRankGrid(s.grid.jmax, s.grid.kmax, ranks, s.timeBlock);
    if (boxes.ranksJ == 0) boxes = chooseRankGrid(s.grid.jmax, s.grid.kmax, ranks);
    const bool boxesFit = boxes.ranksJ > 0;
    // Measured side by side on 2 to 15 ranks of one machine, 2d was as fast
    // as 1d or faster at every count but one, within the noise there, and
    // it takes every rank count that 1d does: (1, P) when 1d takes P.
    Decomposition kind = s.asked;
    if (kind == Decomposition::chosen) kind = Decomposition::boxes;
    choice = {kind, kind == Decomposition::slabs ? RankGrid{1, ranks} : boxes,
              boxSharesFor(kind, s.timeBlock)};
    if (kind == Decomposition::slabs && !choice.boxShares && !slabsFit) {
        reason = slabRefusal(s, ranks);
        return false;
    }
    if (kind == Decomposition::boxes && !boxesFit) {
        reason = boxRefusal(s, ranks);
        return false;
    }
    if (kind == Decomposition::slabs && choice.boxShares && ranks > s.grid.kmax - 2) {
        reason = "--time-block " + std::to_string(s.timeBlock) + " takes 1d slabs of whole planes, and " +
                 gridNamed(s) + " has " + std::to_string(s.grid.kmax - 2) + " interior planes, fewer than the " +
                 std::to_string(ranks) + " ranks";
        return false;
    }
    return s.timeBlock == 1 || timeBlockFits(s, choice.grid, reason);
}

bool boxSharesFor(Decomposition kind, std::int32_t timeBlock) {
    return kind == Decomposition::boxes || timeBlock > 1;
}

RankShare shareOf(const RunShape& s, const DecompositionChoice& choice, std::int32_t rank) {
    if (!choice.boxShares)
        return slabShare(s.grid.jmax, s.grid.kmax, choice.grid.ranksK, rank);
    return boxShare(s.grid.jmax, s.grid.kmax, choice.grid, rank, s.timeBlock);
}

BlockExtents largestBlock(const RunShape& s, const DecompositionChoice& choice) {
    if (!choice.boxShares)
        return {s.grid.jmax, largestBlockPlanes(s.grid.jmax, s.grid.kmax, choice.grid.ranksK)};
    // The lower boxes take the extra rows and planes, the middle ones a
    // deep halo on both sides.
    BlockExtents largest{0, 0};
    for (std::int32_t rank = 0; rank < choice.grid.ranksJ * choice.grid.ranksK; ++rank) {
        const BlockExtents e = blockOf(s, choice, rank);
        largest = {std::max(largest.jmax, e.jmax), std::max(largest.kmax, e.kmax)};
    }
    return largest;
}

BlockExtents blockOf(const RunShape& s, const DecompositionChoice& choice, std::int32_t rank) {
    if (!choice.boxShares)
        return {s.grid.jmax, planesOf(s.grid.jmax, slabOf(s.grid.jmax, s.grid.kmax, choice.grid.ranksK, rank)).kmax};
    const BoxExtents e = boxExtents(s.grid.jmax, s.grid.kmax, choice.grid, rank, s.timeBlock);
    return {e.jmax, e.kmax};
}

const char* decompositionName(Decomposition kind) { return kind == Decomposition::boxes ? "2d" : "1d"; }
