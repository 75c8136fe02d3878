#include "mpi/decompose/box_decomposition.h"

namespace {

struct Box {
    RowRange j;  // global interior rows, from row 2 as 0
    RowRange k;
};

Box boxOf(std::int32_t jmax, std::int32_t kmax, RankGrid g, std::int32_t pj, std::int32_t pk) {
    return {evenShare({0, jmax - 2}, g.ranksJ, pj), evenShare({0, kmax - 2}, g.ranksK, pk)};
}

// The grid-order chain over planes: within a plane the ranks of a k band in
// j order, then the next plane, then the next band. A rank's planes are its
// segments; this finds who comes before and after plane kk of rank (pj, pk)
// that holds planes firstK..lastK of its block.
struct Neighbours {
    int from;
    int to;
};

Neighbours chainNeighbours(RankGrid g, std::int32_t pj, std::int32_t pk, std::int32_t kk, std::int32_t firstK,
                           std::int32_t lastK) {
    const auto rankAt = [&g](std::int32_t j, std::int32_t k) { return int(k * g.ranksJ + j); };
    Neighbours n{-1, -1};
    if (pj > 0)
        n.from = rankAt(pj - 1, pk);
    else if (kk > firstK)
        n.from = rankAt(g.ranksJ - 1, pk);
    else if (pk > 0)
        n.from = rankAt(g.ranksJ - 1, pk - 1);
    if (pj + 1 < g.ranksJ)
        n.to = rankAt(pj + 1, pk);
    else if (kk < lastK)
        n.to = rankAt(0, pk);
    else if (pk + 1 < g.ranksK)
        n.to = rankAt(0, pk + 1);
    return n;
}

// A rank's segments in order, each run that just continues on the same
// rank merged into the one before, so that a k band of one rank in j is one
// segment.
void appendSegment(std::vector<ChainSegment>& chain, ChainSegment s, int rank) {
    if (!chain.empty()) {
        ChainSegment& last = chain.back();
        if (last.to == rank && s.from == rank && last.firstRow + last.rows == s.firstRow) {
            last.rows += s.rows;
            last.to = s.to;
            return;
        }
    }
    chain.push_back(s);
}

// How deep the block reaches past the box on each side: the halo's depth
// towards a neighbour, the one boundary row at the grid's edge.
struct Reach {
    std::int32_t belowJ, aboveJ, belowK, aboveK;
};

Reach reachOf(RankGrid g, std::int32_t pj, std::int32_t pk, std::int32_t depth) {
    return {pj > 0 ? depth : 1, pj + 1 < g.ranksJ ? depth : 1, pk > 0 ? depth : 1, pk + 1 < g.ranksK ? depth : 1};
}

}  // namespace

BoxExtents boxExtents(std::int32_t jmax, std::int32_t kmax, RankGrid g, std::int32_t rank, std::int32_t depth) {
    const std::int32_t pj = rank % g.ranksJ;
    const std::int32_t pk = rank / g.ranksJ;
    const Box box = boxOf(jmax, kmax, g, pj, pk);
    const Reach r = reachOf(g, pj, pk, depth);
    return {std::int32_t(box.j.count + r.belowJ + r.aboveJ), std::int32_t(box.k.count + r.belowK + r.aboveK)};
}

OwnedExtents smallestOwned(std::int32_t jmax, std::int32_t kmax, RankGrid g) {
    return {(jmax - 2) / g.ranksJ, (kmax - 2) / g.ranksK};
}

std::int64_t maximumBoxRanks(std::int32_t jmax, std::int32_t kmax) { return std::int64_t(jmax - 2) * (kmax - 2); }

RankGrid chooseRankGrid(std::int32_t jmax, std::int32_t kmax, std::int32_t ranks, std::int32_t depth) {
    RankGrid best{0, 0};
    std::int64_t bestRows = 0;
    for (std::int32_t pj = 1; pj <= ranks; ++pj) {
        if (ranks % pj != 0) continue;
        const std::int32_t pk = ranks / pj;
        if (pj > jmax - 2 || pk > kmax - 2) continue;
        if ((pj > 1 && (jmax - 2) / pj < depth) || (pk > 1 && (kmax - 2) / pk < depth)) continue;
        const Box largest = boxOf(jmax, kmax, {pj, pk}, 0, 0);
        // Its boundary row and its halo towards the next box.
        const auto reach = [depth](std::int32_t parts) { return 1 + (parts > 1 ? depth : 1); };
        const std::int64_t rows = (largest.j.count + reach(pj)) * (largest.k.count + reach(pk));
        if (best.ranksJ == 0 || rows < bestRows) {
            best = {pj, pk};
            bestRows = rows;
        }
    }
    return best;
}

namespace {

// Per neighbour direction: the halo rows it fills here, and the rows next
// to it that it reads of ours, depth deep.
void addHaloMessages(RankShare& s, RankGrid g, std::int32_t pj, std::int32_t pk, std::int32_t depth) {
    const std::int32_t j0 = s.box.firstJ, j1 = s.box.lastJ, k0 = s.box.firstK, k1 = s.box.lastK;
    const auto rowsAt = [&](int d, bool halo) {
        if (d < 0) return halo ? std::pair{j0 - depth, j0 - 1} : std::pair{j0, j0 + depth - 1};
        if (d > 0) return halo ? std::pair{j1 + 1, j1 + depth} : std::pair{j1 - depth + 1, j1};
        return std::pair{j0, j1};
    };
    const auto planesAt = [&](int d, bool halo) {
        if (d < 0) return halo ? std::pair{k0 - depth, k0 - 1} : std::pair{k0, k0 + depth - 1};
        if (d > 0) return halo ? std::pair{k1 + 1, k1 + depth} : std::pair{k1 - depth + 1, k1};
        return std::pair{k0, k1};
    };
    for (int dk = -1; dk <= 1; ++dk)
        for (int dj = -1; dj <= 1; ++dj) {
            if ((dj == 0 && dk == 0) || pj + dj < 0 || pj + dj >= g.ranksJ || pk + dk < 0 || pk + dk >= g.ranksK)
                continue;
            const int peer = (pk + dk) * g.ranksJ + pj + dj;
            const auto [hj0, hj1] = rowsAt(dj, true);
            const auto [hk0, hk1] = planesAt(dk, true);
            const auto [oj0, oj1] = rowsAt(dj, false);
            const auto [ok0, ok1] = planesAt(dk, false);
            s.receives.push_back({peer, haloTag(-dj, -dk), {{hj0, hj1, hk0, hk1}}});
            s.sends.push_back({peer, haloTag(dj, dk), {{oj0, oj1, ok0, ok1}}});
        }
}

// Gosa takes the box's rows plane by plane; the checksum the whole rows,
// the grid's boundary rows and planes with the boxes at its edges.
void addChains(RankShare& s, RankGrid g, std::int32_t pj, std::int32_t pk, std::int32_t rank) {
    const std::int32_t j0 = s.box.firstJ, j1 = s.box.lastJ, k0 = s.box.firstK, k1 = s.box.lastK;
    const std::int32_t jc = j1 - j0 + 1;
    for (std::int32_t kk = k0; kk <= k1; ++kk) {
        const Neighbours n = chainNeighbours(g, pj, pk, kk, k0, k1);
        appendSegment(s.sumChain, {std::int64_t(kk - k0) * jc, jc, n.from, n.to}, rank);
    }
    const std::int32_t firstK = pk == 0 ? 1 : k0;
    const std::int32_t lastK = pk + 1 == g.ranksK ? k1 + 1 : k1;
    const std::int32_t firstJ = pj == 0 ? 1 : j0;
    const std::int32_t lastJ = pj + 1 == g.ranksJ ? j1 + 1 : j1;
    for (std::int32_t kk = firstK; kk <= lastK; ++kk) {
        const Neighbours n = chainNeighbours(g, pj, pk, kk, firstK, lastK);
        appendSegment(s.checksumChain,
                      {std::int64_t(kk - 1) * s.jmax + (firstJ - 1), lastJ - firstJ + 1, n.from, n.to}, rank);
    }
}

}  // namespace

RankShare boxShare(std::int32_t jmax, std::int32_t kmax, RankGrid g, std::int32_t rank, std::int32_t depth) {
    const std::int32_t pj = rank % g.ranksJ;
    const std::int32_t pk = rank / g.ranksJ;
    const Box box = boxOf(jmax, kmax, g, pj, pk);
    const auto jc = std::int32_t(box.j.count);
    const auto kc = std::int32_t(box.k.count);
    const Reach reach = reachOf(g, pj, pk, depth);
    const std::int32_t blockJmax = jc + reach.belowJ + reach.aboveJ;
    // The box in the block's numbering.
    const std::int32_t j0 = reach.belowJ + 1, j1 = reach.belowJ + jc;
    const std::int32_t k0 = reach.belowK + 1, k1 = reach.belowK + kc;
    const std::int64_t firstOwnRow = std::int64_t(k0 - 2) * (blockJmax - 2) + (j0 - 2);
    RankShare s{std::int32_t(box.k.first + 2 - reach.belowK),
                std::int32_t(box.j.first + 2 - reach.belowJ),
                blockJmax,
                kc + reach.belowK + reach.aboveK,
                {firstOwnRow, std::int64_t(jc) * kc},
                {},
                {},
                {},
                {},
                {j0, j1, k0, k1, pj > 0, pj + 1 < g.ranksJ, pk > 0, pk + 1 < g.ranksK}};
    addHaloMessages(s, g, pj, pk, depth);
    addChains(s, g, pj, pk, rank);
    return s;
}
