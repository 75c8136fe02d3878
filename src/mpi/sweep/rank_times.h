// Where one rank's time went in the timed sweeps, seconds per repetition,
// as its master thread saw it: the update pass apart from its waits for
// halo rows, the copy pass, the waits for halo rows (and for its sends to
// be taken), and the grid-order row sum with the closing barrier. The rest
// of a repetition is waiting for the rank's other threads.
#pragma once

struct RankTimes {
    double update;
    double copy;
    double halo;
    double chain;
};
