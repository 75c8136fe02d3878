// How long a rank has waited for another, counting only the time it was
// there to look. The waiting rank looks again every few microseconds; a
// look long after the one before means the rank itself was not running
// (stopped and resumed, or not given a processor), and that time says
// nothing of the rank it waits for. So a rank resumed after a stop starts
// its wait over, and blames no neighbour for its own stop, while the ranks
// that kept running name it as the one late.
#pragma once

struct WaitClock {
    double lastLook;  // seconds, the clock's own
    double waited;    // the time counted so far
};

WaitClock startWaitClock(double now);

// The longest time between two looks that still counts as waiting: a
// quarter of the limit, at most a second.
double longestLookGap(double limit);

// A look at now: the time since the last look counts unless it is longer
// than longestLookGap(limit). Returns the time counted so far.
double lookAt(WaitClock& clock, double now, double limit);
