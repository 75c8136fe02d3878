#include "mpi/decompose/slab_decomposition.h"

#include <algorithm>

namespace {

std::int64_t interiorRows(std::int32_t jmax, std::int32_t kmax) { return std::int64_t(jmax - 2) * (kmax - 2); }

// A block's whole row (j, k), boundary rows counted.
std::int64_t wholeRow(std::int32_t jmax, RowPlace p) { return std::int64_t(p.k - 1) * jmax + (p.j - 1); }

// What the rank below reaches of a slab that starts at row first, and
// what the slab reaches of it: the rest of the plane before, and the rows
// of the first plane up to first, boundary rows left out. Seen from above
// the same holds with the planes the other way round, so both ends use it.
struct Reach {
    std::vector<RowRectangle> theirs;  // held below, read by this slab
    std::vector<RowRectangle> ours;    // held here, read below
};

Reach reachBelow(RowPlace first, std::int32_t lastInner) {
    if (first.j == 2)
        return {{{2, lastInner, first.k - 1, first.k - 1}}, {{2, lastInner, first.k, first.k}}};
    return {{{first.j - 1, lastInner, first.k - 1, first.k - 1}, {2, first.j - 1, first.k, first.k}},
            {{first.j, lastInner, first.k, first.k}, {2, first.j, first.k + 1, first.k + 1}}};
}

Reach reachAbove(RowPlace last, std::int32_t lastInner) {
    if (last.j == lastInner)
        return {{{2, lastInner, last.k + 1, last.k + 1}}, {{2, lastInner, last.k, last.k}}};
    return {{{last.j + 1, lastInner, last.k, last.k}, {2, last.j + 1, last.k + 1, last.k + 1}},
            {{last.j, lastInner, last.k - 1, last.k - 1}, {2, last.j, last.k, last.k}}};
}

}  // namespace

std::int64_t maximumRanks(std::int32_t jmax, std::int32_t kmax) {
    return std::max<std::int64_t>(1, interiorRows(jmax, kmax) / (jmax - 1));
}

Slab slabOf(std::int32_t jmax, std::int32_t kmax, std::int32_t ranks, std::int32_t rank) {
    const RowRange share = evenShare({0, interiorRows(jmax, kmax)}, ranks, rank);
    return {share.first, share.count};
}

SlabPlanes planesOf(std::int32_t jmax, const Slab& slab) {
    const std::int64_t perPlane = jmax - 2;
    const auto firstK = std::int32_t(2 + slab.firstRow / perPlane);
    const auto lastK = std::int32_t(2 + (slab.firstRow + slab.rows - 1) / perPlane);
    return {firstK - 1, lastK - firstK + 3, {slab.firstRow - std::int64_t(firstK - 2) * perPlane, slab.rows}};
}

std::int32_t largestBlockPlanes(std::int32_t jmax, std::int32_t kmax, std::int32_t ranks) {
    std::int32_t largest = 0;
    for (std::int32_t r = 0; r < ranks; ++r) largest = std::max(largest, planesOf(jmax, slabOf(jmax, kmax, ranks, r)).kmax);
    return largest;
}

RankShare slabShare(std::int32_t jmax, std::int32_t kmax, std::int32_t ranks, std::int32_t rank) {
    const SlabPlanes planes = planesOf(jmax, slabOf(jmax, kmax, ranks, rank));
    RankShare s{planes.firstPlane, 1, jmax, planes.kmax, planes.rows, {}, {}, {}, {}};
    GridBlock b{};
    b.jmax = jmax;
    b.kmax = planes.kmax;
    const RowPlace first = placeOfRow(b, planes.rows.first);
    const RowPlace last = placeOfRow(b, planes.rows.first + planes.rows.count - 1);
    if (rank > 0) {
        Reach r = reachBelow(first, jmax - 1);
        s.receives.push_back({rank - 1, haloTag(0, 1), std::move(r.theirs)});
        s.sends.push_back({rank - 1, haloTag(0, -1), std::move(r.ours)});
    }
    if (rank + 1 < ranks) {
        Reach r = reachAbove(last, jmax - 1);
        s.receives.push_back({rank + 1, haloTag(0, -1), std::move(r.theirs)});
        s.sends.push_back({rank + 1, haloTag(0, 1), std::move(r.ours)});
    }
    const int below = rank > 0 ? rank - 1 : -1;
    const int above = rank + 1 < ranks ? rank + 1 : -1;
    s.sumChain.push_back({0, planes.rows.count, below, above});
    // The whole rows from this slab's first up to the next one's first; the
    // ends of the grid with the first and the last slab.
    const std::int64_t from = rank == 0 ? 0 : wholeRow(jmax, first);
    const std::int64_t to = rank + 1 == ranks ? std::int64_t(planes.kmax) * jmax
                                              : wholeRow(jmax, placeOfRow(b, planes.rows.first + planes.rows.count));
    s.checksumChain.push_back({from, to - from, below, above});
    return s;
}
