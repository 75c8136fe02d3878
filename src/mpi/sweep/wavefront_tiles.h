// The shape of the temporally blocked sweeps: which rows and planes each
// sweep of a group updates, how the rows along j are cut into tiles, and
// how many steps a group's wavefront takes.
//
// Sweep s of a group of L updates the rank's box widened by L - s rows
// towards every neighbour, so that each sweep leaves right the rows the
// next one reads and the last leaves the box. A tile's rows for sweep s
// are its own skewed s - 1 rows down: it then reads only rows that it or
// the tile below has written, and nothing the tile above writes, so it
// waits for the tile below only.
#pragma once

#include <cstdint>

#include "mpi/decompose/rank_share.h"

// Rows or planes first..last; none when first > last.
struct Span {
    std::int32_t first;
    std::int32_t last;
    bool empty() const { return first > last; }
};

struct LevelBox {
    Span j;
    Span k;
};

// What sweep s (1-based) of a group of `length` sweeps updates of the box.
LevelBox levelBox(const OwnedBox& box, std::int32_t length, std::int32_t s);

// The box's rows along j widened for the deepest group, cut into tiles.
struct Tiling {
    std::int32_t firstJ;
    std::int64_t rows;
    std::int32_t tiles;
};

std::int32_t tileStart(const Tiling& t, std::int32_t tile);

// Tile n's rows for sweep s, within the level's rows: the first and the
// last tile reach to the level's ends.
Span tileRows(const Tiling& t, std::int32_t tile, std::int32_t s, Span level);

// The tiles of a box's rows: a whole number for each thread, at least one.
std::int32_t tileCountOf(std::int64_t rows, std::int32_t tileRows, std::int32_t threads);

// The rows of a tile whose group keeps about cacheBytes in use (what a
// thread has of the caches), at least 4; 0 where the size of the caches is
// not known (cacheBytes 0 or less).
std::int32_t tileRowsFor(std::int64_t cacheBytes, std::int32_t imax, std::int32_t timeBlock);

// The tiling of a box for groups of at most timeBlock sweeps: tiles of
// about rowsWanted rows where given, else one for each thread.
Tiling tilingOf(const OwnedBox& box, std::int32_t timeBlock, std::int32_t sweeps, std::int32_t rowsWanted,
                std::int32_t threads);

// The rows along j of the tiling's largest tile.
std::int32_t largestTileRows(const Tiling& t);

// A group of sweeps: in step m it runs sweep s over plane
// firstPlane + m - (s - 1) (firstPlane: sweep 1's first), so that each
// sweep reads the planes around it as the sweep before left them.
struct Group {
    std::int32_t before;     // sweeps done before it
    std::int32_t length;
    std::int64_t firstStep;  // the steps of the groups before it
    std::int32_t steps;
    bool last;  // its last sweep is the run's
};

Group groupAt(const OwnedBox& box, std::int32_t before, std::int32_t timeBlock, std::int32_t sweeps,
              std::int64_t firstStep);
