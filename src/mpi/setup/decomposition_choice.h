// Which decomposition a run takes, and how its ranks split the grid: the
// one asked for, else the one measured faster (2d), or the reason why the
// ranks are too many for it.
#pragma once

#include <cstdint>
#include <string>

#include "mpi/decompose/box_decomposition.h"
#include "mpi/decompose/rank_share.h"
#include "mpi/setup/run_shape.h"

struct DecompositionChoice {
    Decomposition kind;  // slabs or boxes, as the report names it
    RankGrid grid;       // slabs: 1 x ranks
    // The shares are boxes: in 2d, and for the blocked sweeps always, as
    // their halo is T rows deep; their slabs are boxes of whole planes.
    bool boxShares;
};

// The rule of the shares' kind, here alone.
bool boxSharesFor(Decomposition kind, std::int32_t timeBlock);

// What --help says of the default.
extern const char* const decompositionDefaultText;

// False, with the reason, when the ranks are more than the decomposition
// can use, or do not split into Pj x Pk in 2d.
bool chooseDecomposition(const RunShape& shape, std::int32_t ranks, DecompositionChoice& choice,
                         std::string& reason);

RankShare shareOf(const RunShape& shape, const DecompositionChoice& choice, std::int32_t rank);

// The extents of the largest block any rank holds, which decide the layout
// that all of them take.
struct BlockExtents {
    std::int32_t jmax;
    std::int32_t kmax;
};
BlockExtents largestBlock(const RunShape& shape, const DecompositionChoice& choice);

// The extents of one rank's block, found without building its share, so
// that its storage can be refused before anything else is built for it.
BlockExtents blockOf(const RunShape& shape, const DecompositionChoice& choice, std::int32_t rank);

// "1d" or "2d".
const char* decompositionName(Decomposition kind);
