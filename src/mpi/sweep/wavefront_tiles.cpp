#include "mpi/sweep/wavefront_tiles.h"

#include <algorithm>
#include <cstdint>

LevelBox levelBox(const OwnedBox& b, std::int32_t length, std::int32_t s) {
    const std::int32_t e = length - s;
    return {{b.firstJ - (b.neighbourBelowJ ? e : 0), b.lastJ + (b.neighbourAboveJ ? e : 0)},
            {b.firstK - (b.neighbourBelowK ? e : 0), b.lastK + (b.neighbourAboveK ? e : 0)}};
}

std::int32_t tileStart(const Tiling& t, std::int32_t n) {
    return t.firstJ + std::int32_t(evenShare({0, t.rows}, t.tiles, n).first);
}

Span tileRows(const Tiling& t, std::int32_t n, std::int32_t s, Span level) {
    const std::int32_t first = n == 0 ? level.first : std::max(level.first, tileStart(t, n) - (s - 1));
    const std::int32_t last = n + 1 == t.tiles ? level.last : std::min(level.last, tileStart(t, n + 1) - s);
    return {first, last};
}

std::int32_t tileCountOf(std::int64_t rows, std::int32_t tileRows, std::int32_t threads) {
    // The threads take the tiles in turn: as many for each thread, so that
    // none has one more than the others.
    const std::int64_t wanted = (rows + tileRows - 1) / tileRows;
    return std::int32_t((wanted + threads - 1) / threads * threads);
}

Tiling tilingOf(const OwnedBox& box, std::int32_t timeBlock, std::int32_t sweeps, std::int32_t rowsWanted,
                std::int32_t threads) {
    const LevelBox widest = levelBox(box, std::min(timeBlock, sweeps), 1);
    const std::int64_t rows = widest.j.last - widest.j.first + 1;
    return {widest.j.first, rows, rowsWanted > 0 ? tileCountOf(rows, rowsWanted, threads) : threads};
}

std::int32_t tileRowsFor(std::int64_t cacheBytes, std::int32_t imax, std::int32_t timeBlock) {
    if (cacheBytes <= 0) return 0;
    // While a group runs, a tile keeps T planes of its twelve coefficient,
    // source and mask arrays (each plane serves the T sweeps in turn), about
    // T + 2 planes of both solutions and T rings of three planes in
    // double. Long passes ran faster than tiles small enough for a core's
    // own cache (the whole default problem's rows on one core against
    // tiles of 4 to 31 rows), and one tile a thread of 17 rows on
    // 512x256x256 at T = 4 6-10% faster than two of 9: the budget is what
    // the thread has of the caches.
    const std::int64_t bytesPerRow =
        std::int64_t(imax) * (timeBlock * (12 * 4 + 3 * 8) + (std::int64_t(timeBlock) + 2) * 2 * 4);
    return std::int32_t(std::clamp<std::int64_t>(cacheBytes / bytesPerRow, 4, INT32_MAX));
}

std::int32_t largestTileRows(const Tiling& t) { return std::int32_t(evenShare({0, t.rows}, t.tiles, 0).count); }

Group groupAt(const OwnedBox& box, std::int32_t before, std::int32_t timeBlock, std::int32_t sweeps,
              std::int64_t firstStep) {
    const std::int32_t length = std::min(timeBlock, sweeps - before);
    const Span firstPlanes = levelBox(box, length, 1).k;
    const Span lastPlanes = levelBox(box, length, length).k;
    return {before, length, firstStep, lastPlanes.last - firstPlanes.first + length, before + length == sweeps};
}
