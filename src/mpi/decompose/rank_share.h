// What one rank holds of the grid, whichever way the grid is shared out:
// its block (its own rows with the rows around them that its stencils
// read), the rows it updates, what it swaps with which neighbour after each
// sweep, and its place in the grid-order chains that finish gosa and the
// checksum. Everything is in the block's own numbering.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/grid_block.h"

// Rows firstJ..lastJ of planes firstK..lastK of a block, whole along i.
struct RowRectangle {
    std::int32_t firstJ, lastJ;
    std::int32_t firstK, lastK;
};

// The rows that go to one neighbour, or come from it, after each sweep:
// one message per rectangle, in this order. The tag names the direction of
// travel, so that a receive matches the neighbour's send.
struct HaloTransfer {
    int peer;
    int tag;
    std::vector<RowRectangle> rectangles;
};

// A run of consecutive rows of a grid-order chain that this rank adds in
// one go: the sum (or state) arrives from one rank and goes on to another.
// -1 for neither: the chain starts or ends here; this rank's own number
// where it just continues.
struct ChainSegment {
    std::int64_t firstRow;
    std::int64_t rows;
    int from;
    int to;
};

// A box of rows, firstJ..lastJ of planes firstK..lastK, in a block's own
// numbering, and which of its sides have a neighbouring rank's rows
// beyond them, not the grid's boundary.
struct OwnedBox {
    std::int32_t firstJ, lastJ;
    std::int32_t firstK, lastK;
    bool neighbourBelowJ, neighbourAboveJ;
    bool neighbourBelowK, neighbourAboveK;
};

struct RankShare {
    // The block: planes firstPlane.. and rows firstRowJ.. of the grid, both
    // global 1-based indices of its plane 1 and row 1.
    std::int32_t firstPlane;
    std::int32_t firstRowJ;
    std::int32_t jmax;
    std::int32_t kmax;
    // The rank's interior rows; where the halo is deeper than one row,
    // only the first of them (they are a box, not a run).
    RowRange rows;
    std::vector<HaloTransfer> receives;
    std::vector<HaloTransfer> sends;
    // Its interior rows, numbered from its first, as the ordered row sum
    // takes them.
    std::vector<ChainSegment> sumChain;
    // Its whole rows (boundary rows included, numbered (k - 1) * jmax + j - 1)
    // as the checksum takes them.
    std::vector<ChainSegment> checksumChain;
    // The rows it owns as a box: set by the 2d decomposition only.
    OwnedBox box{};
};

// The tag of a message travelling dj rows and dk planes of ranks away.
constexpr int haloTag(int dj, int dk) { return 10 + (dj + 1) * 3 + (dk + 1); }

// Rows first .. first + count - 1 shared out among parts as evenly as whole
// rows allow, the lower parts taking one more where they do not divide.
RowRange evenShare(RowRange all, std::int64_t parts, std::int64_t part);

// The number of interior row (j, k) of a block, as RowRange counts them.
std::int64_t interiorRowOf(const GridBlock& b, std::int32_t j, std::int32_t k);
