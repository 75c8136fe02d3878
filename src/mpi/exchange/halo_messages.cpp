/*
 * Turns a rectangle of rows into evenly spaced runs of floats, cuts these to a size limit, and
 * copies them to and from a packed buffer. Both copies use the same order and leave out the gaps
 * between runs, so one undoes the other.
 */
#include "mpi/exchange/halo_messages.h"

#include <algorithm>
#include <cstring>

FloatRuns runsOf(const GridBlock& b, RowRectangle r) {
    // The last row adds imax instead of a full stride: with rowStride 80 and imax 65, rows 2 to 4
    // give 80 * 2 + 65 = 225 floats.
    return {b.solution + blockOffset(b, 1, r.firstJ, r.firstK), b.rowStride * (r.lastJ - r.firstJ) + b.imax,
            r.lastK - r.firstK + 1, b.planeStride};
}

std::vector<FloatRuns> messagesOf(FloatRuns runs, std::int64_t limit) {
    std::vector<FloatRuns> messages;
    if (runs.length <= limit) {
        // With limit 1000 and runs of 300, three fit a message, so 7 runs go as 3, 3 and 1.
        const std::int64_t group = std::max<std::int64_t>(1, limit / runs.length);
        for (std::int64_t n = 0; n < runs.count; n += group)
            messages.push_back({runs.start + runs.stride * n, runs.length, std::min(group, runs.count - n), runs.stride});
        return messages;
    }
    // With limit 1000, a run of 2500 goes as 1000, 1000 and 500, each a message of one run.
    for (std::int64_t n = 0; n < runs.count; ++n)
        for (std::int64_t at = 0; at < runs.length; at += limit)
            messages.push_back({runs.start + runs.stride * n + at, std::min(limit, runs.length - at), 1, runs.stride});
    return messages;
}

PlaneSpan planeSpanOf(const GridBlock& b, FloatRuns runs) {
    const std::ptrdiff_t first = runs.start - b.solution;
    const std::ptrdiff_t last = first + runs.stride * (runs.count - 1) + runs.length - 1;
    // Planes count from 1: with a plane stride of 1000, offset 2010 lies in plane 3.
    return {std::int32_t(first / b.planeStride + 1), std::int32_t(last / b.planeStride + 1)};
}

void packRuns(FloatRuns runs, float* to) {
    for (std::int64_t n = 0; n < runs.count; ++n)
        std::memcpy(to + runs.length * n, runs.start + runs.stride * n, sizeof(float) * std::size_t(runs.length));
}

void unpackRuns(const float* from, FloatRuns runs) {
    for (std::int64_t n = 0; n < runs.count; ++n)
        std::memcpy(runs.start + runs.stride * n, from + runs.length * n, sizeof(float) * std::size_t(runs.length));
}
