/*
 * Sums the short gaps between looks; the caller passes in the time.
 */
#include "mpi/exchange/wait_clock.h"

WaitClock startWaitClock(double now) { return {now, 0.0}; }

double longestLookGap(double limit) { return limit / 4.0 < 1.0 ? limit / 4.0 : 1.0; }

double lookAt(WaitClock& clock, double now, double limit) {
    const double gap = now - clock.lastLook;
    if (gap <= longestLookGap(limit)) clock.waited += gap;
    // Moved on even when the gap was dropped, so a long stop is left out once and counting
    // resumes.
    clock.lastLook = now;
    return clock.waited;
}
