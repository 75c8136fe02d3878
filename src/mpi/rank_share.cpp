#include "rank_share.h"

#include <algorithm>

RowRange evenShare(RowRange all, std::int64_t parts, std::int64_t part) {
    const std::int64_t base = all.count / parts;
    const std::int64_t extra = all.count % parts;
    return {all.first + part * base + std::min(part, extra), base + (part < extra ? 1 : 0)};
}
