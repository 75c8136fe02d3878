// The 2d decomposition: the grid's interior rows as a (j, k) rectangle cut
// into rankRowsJ x rankRowsK boxes, one per rank, rows whole along i (the
// kernel's vectors and the ordered sum depend on it). A stencil reaches one
// row and one plane, so a rank swaps rows with up to eight neighbours:
// those beside it in j, in k, and across the four edges. Rank r holds box
// (r mod Pj, r div Pj), so the ranks of one k band follow one another.
#pragma once

#include <cstdint>

#include "mpi/decompose/rank_share.h"

struct RankGrid {
    std::int32_t ranksJ;  // Pj
    std::int32_t ranksK;  // Pk
};

// The split of ranks into Pj x Pk that gives the smallest largest block
// (own rows and the halo around them, which the sweeps convert and swap),
// the split along k preferred on a tie, its faces being contiguous. Pj and
// Pk at most the interior rows and planes; {0, 0} when ranks do not split so.
// With a deeper halo, each rank must own at least that many rows along a
// direction the ranks split, so that its neighbours can fill it.
RankGrid chooseRankGrid(std::int32_t jmax, std::int32_t kmax, std::int32_t ranks, std::int32_t haloDepth = 1);

// The most ranks any split takes: one interior row each.
std::int64_t maximumBoxRanks(std::int32_t jmax, std::int32_t kmax);

// The share of one rank, its halo haloDepth rows deep towards each
// neighbour (one row is what a sweep reads; the temporally blocked sweeps
// read as many as they run between exchanges), one row at the grid's
// boundary.
RankShare boxShare(std::int32_t jmax, std::int32_t kmax, RankGrid grid, std::int32_t rank,
                   std::int32_t haloDepth = 1);

// The extents of that rank's block alone, without its halo and chains.
struct BoxExtents {
    std::int32_t jmax;
    std::int32_t kmax;
};
BoxExtents boxExtents(std::int32_t jmax, std::int32_t kmax, RankGrid grid, std::int32_t rank,
                      std::int32_t haloDepth = 1);

// The fewest rows and planes any rank owns along a direction that the
// ranks split (the grid's interior ones where they do not): the deepest
// halo that its neighbours can fill.
struct OwnedExtents {
    std::int32_t rows;
    std::int32_t planes;
};
OwnedExtents smallestOwned(std::int32_t jmax, std::int32_t kmax, RankGrid grid);
