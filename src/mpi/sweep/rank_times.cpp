/*
 * Averages the threads' timings into one rank's figures, and adds and scales those as a flat
 * array, so that the arithmetic and the messages share one field order.
 */
#include "mpi/sweep/rank_times.h"

#include <algorithm>

RankTimes rankTimesOf(std::span<const ThreadTimes> threads, double chain, double seconds) {
    RankTimes t{0.0, 0.0, 0.0, 0.0, chain, 0.0, 0.0};
    const auto count = double(threads.size());
    for (const ThreadTimes& own : threads) {
        t.update += own.update / count;
        t.copy += own.copy / count;
        t.halo += own.halo / count;
        t.threadWait += own.threadWait / count;
    }
    const double parts = t.update + t.copy + t.halo + t.threadWait + t.chain;
    // With 10 s and parts of 9.5, other is 0.5 and total 10; with parts of 10.2, other is 0 and
    // total 10.2, so the figures still add up.
    t.other = std::max(seconds - parts, 0.0);
    t.total = parts + t.other;
    return t;
}

std::array<double, rankTimesFigures> figuresOf(const RankTimes& t) {
    return {t.update, t.copy, t.halo, t.threadWait, t.chain, t.other, t.total};
}

// Has to read the order that figuresOf writes, from seven doubles.
RankTimes rankTimesFrom(const double* f) { return {f[0], f[1], f[2], f[3], f[4], f[5], f[6]}; }

RankTimes addedTimes(const RankTimes& a, const RankTimes& b) {
    const auto x = figuresOf(a), y = figuresOf(b);
    std::array<double, rankTimesFigures> sum{};
    for (std::size_t n = 0; n < sum.size(); ++n) sum[n] = x[n] + y[n];
    return rankTimesFrom(sum.data());
}

RankTimes timesPerRepetition(const RankTimes& sum, double count) {
    auto f = figuresOf(sum);
    for (double& v : f) v /= count;
    return rankTimesFrom(f.data());
}
