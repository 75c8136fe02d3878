// How many streaming passes the bound takes, and what they measured. The
// fastest pass is the bound: a pass does a fixed amount of work, and only
// what is not the machine's own speed (another job, a pre-empted thread,
// a page fault) makes one slower, never faster.
#pragma once

#include <cstdint>

// At least `least` timed passes and at most `most`, more than `least` only
// while their seconds stay within `budgetSeconds`.
struct PassRule {
    std::int32_t least;
    std::int32_t most;
    double budgetSeconds;
};

// relaxbench-mpi's: 3 to 10 timed passes, within a fiftieth of the timed
// sweeps' seconds once there are 3. A pass moves a sweep's bytes and
// takes no longer than a sweep, so the bound costs at most one warm pass
// and three timed ones, or a fiftieth of the timed sweeps and two passes.
PassRule boundPassRule(double timedSweepsSeconds);

// `done` timed passes have taken `seconds` in all: whether to time another.
bool wantsAnotherPass(const PassRule& rule, std::int32_t done, double seconds);

struct PassTimes {
    double best;          // the fastest timed pass, each the slowest rank's
    std::int32_t passes;  // timed, after one warm pass
    double seconds;       // all of them, the warm pass and the barriers included
};
