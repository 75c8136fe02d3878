// Where one rank's time went in the timed sweeps, seconds per repetition.
// Each thread times its own parts: the update pass apart from its waits
// for halo rows, the copy pass, the waits for halo rows (the master's for
// the messages and for its sends to be taken, the others' for the master
// to put the rows in place), and the waits for the rank's other threads
// (barriers, the passes or tiles of the threads around it, and the team's
// start and end). A rank's
// part is the mean of its threads'; then come the master's grid-order row
// sum with the closing barrier, which every thread waits through, and what
// is left of the repetition: other (the halo sends, the progress line, the
// clock itself).
#pragma once

#include <array>
#include <cstddef>
#include <span>

// One thread's, on cache lines of its own, as every thread adds to its
// own as it goes.
struct alignas(128) ThreadTimes {
    double update;
    double copy;
    double halo;
    double threadWait;
    // On the threads' clock, where its own timing began and ended: the time
    // before and after, at the team's start and end, is a wait for the
    // others too.
    double first;
    double last;
};

struct RankTimes {
    double update;
    double copy;
    double halo;
    double threadWait;
    double chain;
    double other;  // total less the parts above, never below 0
    double total;  // the rank's repetition, barrier to barrier, or the parts' sum if larger
};

// The rank's repetition of `seconds`, from its threads' parts and the
// chain's.
RankTimes rankTimesOf(std::span<const ThreadTimes> threads, double chain, double seconds);

// Sums over repetitions, and their mean over `count` of them.
RankTimes addedTimes(const RankTimes& a, const RankTimes& b);
RankTimes timesPerRepetition(const RankTimes& sum, double count);

// The seven figures in the order above, for a message between ranks.
inline constexpr std::size_t rankTimesFigures = 7;
std::array<double, rankTimesFigures> figuresOf(const RankTimes& t);
RankTimes rankTimesFrom(const double* figures);
