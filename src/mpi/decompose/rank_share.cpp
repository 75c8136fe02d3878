/*
 * Pure integer arithmetic for splitting runs of rows and numbering them.
 */
#include "mpi/decompose/rank_share.h"

#include <algorithm>

// Ten rows from 0 in 4 parts start at 0, 3, 6 and 8.
RowRange evenShare(RowRange all, std::int64_t parts, std::int64_t part) {
    const std::int64_t base = all.count / parts;
    const std::int64_t extra = all.count % parts;
    return {all.first + part * base + std::min(part, extra), base + (part < extra ? 1 : 0)};
}

// Row (2, 2) is number 0; k is widened before the product can overflow.
std::int64_t interiorRowOf(const GridBlock& b, std::int32_t j, std::int32_t k) {
    return std::int64_t(k - 2) * (b.jmax - 2) + (j - 2);
}
