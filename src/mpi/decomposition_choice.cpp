/*
 * Settles how the ranks divide the interior rows, as slabs of planes (1d) or as a Pj x Pk grid of
 * boxes (2d), and then answers what each rank holds under that division. chooseDecomposition comes
 * first and yields either a choice or the text of a refusal. The share and extent functions take
 * that choice as accepted, without checking it again, and branch on its kind to the slab or the
 * box arithmetic.
 */
#include "decomposition_choice.h"

#include "slab_decomposition.h"

const char* const decompositionDefaultText = "2d";

namespace {

std::string gridText(const RunOptions& o) {
    return std::to_string(o.imax) + "x" + std::to_string(o.jmax) + "x" + std::to_string(o.kmax);
}

std::string ranksText(std::int64_t count) { return std::to_string(count) + (count == 1 ? " rank" : " ranks"); }

std::string slabRefusal(const RunOptions& o, std::int32_t ranks) {
    const std::int64_t most = maximumRanks(o.jmax, o.kmax);
    // The cast widens the first factor, so the product of two 32-bit sizes is taken in 64 bits.
    return "--grid " + gridText(o) + " has " + std::to_string(std::int64_t(o.jmax - 2) * (o.kmax - 2)) +
           " interior rows and each rank needs at least " + std::to_string(o.jmax - 1) + ", so at most " +
           ranksText(most) + ", but this run has " + std::to_string(ranks);
}

std::string boxRefusal(const RunOptions& o, std::int32_t ranks) {
    const std::string rows = "--grid " + gridText(o) + " has " + std::to_string(o.jmax - 2) + " x " +
                             std::to_string(o.kmax - 2) + " interior rows (j x k)";
    const std::int64_t most = maximumBoxRanks(o.jmax, o.kmax);
    // Two different failures: more ranks than rows, or a count that has no fitting pair of
    // factors. On 5 x 5 interior rows, 7 ranks are few enough, but 1 x 7 and 7 x 1 both pass 5.
    if (ranks > most)
        return rows + " and each rank needs at least one, so at most " + ranksText(most) + " in 2d, but this run has " +
               std::to_string(ranks);
    return rows + ", and " + ranksText(ranks) + " do not split into Pj x Pk with Pj at most " +
           std::to_string(o.jmax - 2) + " and Pk at most " + std::to_string(o.kmax - 2);
}

}  // namespace

bool chooseDecomposition(const RunOptions& o, std::int32_t ranks, DecompositionChoice& choice, std::string& reason) {
    const bool slabsFit = ranks <= maximumRanks(o.jmax, o.kmax);
    const RankGrid boxes = chooseRankGrid(o.jmax, o.kmax, ranks);
    const bool boxesFit = boxes.ranksJ > 0;
    // Measured side by side on 2 to 15 ranks of one machine, 2d was as fast
    // as 1d or faster at every count but one, within the noise there, and
    // it takes every rank count that 1d does: (1, P) when 1d takes P.
    Decomposition kind = o.decomposition;
    if (kind == Decomposition::chosen) kind = Decomposition::boxes;
    // A kind asked for by name is refused when it does not fit, even if the other would, and
    // choice then stays as it was.
    if (kind == Decomposition::slabs && !slabsFit) {
        reason = slabRefusal(o, ranks);
        return false;
    }
    if (kind == Decomposition::boxes && !boxesFit) {
        reason = boxRefusal(o, ranks);
        return false;
    }
    // Slabs are stored as a 1 x ranks grid, so ranksK is the slab count that the functions below
    // pass on.
    choice = {kind, kind == Decomposition::slabs ? RankGrid{1, ranks} : boxes};
    return true;
}

RankShare shareOf(const RunOptions& o, const DecompositionChoice& choice, std::int32_t rank) {
    if (choice.kind == Decomposition::slabs) return slabShare(o.jmax, o.kmax, choice.grid.ranksK, rank);
    return boxShare(o.jmax, o.kmax, choice.grid, rank);
}

BlockExtents largestBlock(const RunOptions& o, const DecompositionChoice& choice) {
    if (choice.kind == Decomposition::slabs) return {o.jmax, largestBlockPlanes(o.jmax, o.kmax, choice.grid.ranksK)};
    // The lower boxes take the extra rows and planes.
    return blockOf(o, choice, 0);
}

BlockExtents blockOf(const RunOptions& o, const DecompositionChoice& choice, std::int32_t rank) {
    // A slab spans the whole of j, so only its number of planes depends on the rank.
    if (choice.kind == Decomposition::slabs)
        return {o.jmax, planesOf(o.jmax, slabOf(o.jmax, o.kmax, choice.grid.ranksK, rank)).kmax};
    const BoxExtents e = boxExtents(o.jmax, o.kmax, choice.grid, rank);
    return {e.jmax, e.kmax};
}

const char* decompositionName(Decomposition kind) { return kind == Decomposition::boxes ? "2d" : "1d"; }
