/*
 * Estimates the time left from the mean pace since the start and redraws one terminal line with
 * it. startSweepProgress comes first; then, for a repetition, beginRepetitionProgress sets what
 * the line names, showSweepProgress runs as sweeps end, and endRepetitionProgress adds the
 * repetition to the totals behind the next estimates. The times passed in as now must come from
 * one clock.
 */
#include "mpi/sweep/sweep_progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/platform.h"

namespace {

void writeError(const char* text, std::size_t length) {
    int errorNumber = 0;
    if (length > 0) platform::writeAll(platform::Stream::error, text, length, errorNumber);
}

// Timed repetitions still to come after `done` of them, which took about
// `seconds`, each taking about `each`.
double timedAfter(const ProgressPlan& plan, std::int32_t done, double seconds, double each) {
    const double byCount = std::max(plan.repeat - done, 0);
    const double byTime = seconds < plan.minTime && each > 0.0 ? std::ceil((plan.minTime - seconds) / each) : 0.0;
    // The larger demand wins: with repeat 5, minTime 30 and 2 done in 8 s at 4 s each, the count
    // asks for 3 and the time for ceil(22 / 4) = 6, so 6 are to come.
    return std::max(byCount, byTime);
}

std::size_t appendLeft(char* text, std::size_t at, double seconds) {
    // Both forms round up: 119.5 s shows as 120 s, and 121 s as 3 min.
    const int length = seconds < 120.0 ? std::snprintf(text + at, 32, ", about %.0f s left", std::ceil(seconds))
                                       : std::snprintf(text + at, 32, ", about %.0f min left", std::ceil(seconds / 60.0));
    return at + std::size_t(std::max(length, 0));
}

}  // namespace

SweepProgress startSweepProgress(bool enabled, ProgressPlan plan, double now, bool atOnce) {
    return {enabled, plan, atOnce ? 0.0 : progressAfterSeconds, atOnce ? 0.0 : progressEverySeconds, now, {}, 0, 0.0,
            -1.0, 0};
}

void beginRepetitionProgress(SweepProgress& p, RepetitionCount repetition) { p.repetition = repetition; }

double secondsLeft(const SweepProgress& p, std::int32_t done, double now) {
    const std::int64_t swept = p.sweepsBefore + done;
    // Before a sweep has ended there is no pace to divide by.
    if (swept <= 0) return 0.0;
    const double perSweep = (now - p.start) / double(swept);
    const double perRepetition = perSweep * p.plan.sweeps;
    const RepetitionCount& r = p.repetition;
    // During warm-up 1 of 2 with repeat 5 and no minTime, 1 + 5 = 6 repetitions follow. A timed
    // repetition under way is counted here as done at the mean pace; its remaining sweeps are
    // added below.
    const double after = r.warmup ? (r.of - r.number) + timedAfter(p.plan, 0, 0.0, perRepetition)
                                  : timedAfter(p.plan, r.number, p.timedSeconds + perRepetition, perRepetition);
    return perSweep * (double(p.plan.sweeps - done) + after * p.plan.sweeps);
}

void showSweepProgress(SweepProgress& p, std::int32_t done, double now) {
    if (!p.enabled || now - p.start < p.afterSeconds) return;
    // A repetition's last sweep is shown even within the interval, so that the line does not stop
    // short of the full count.
    if (p.lastShown >= 0.0 && now - p.lastShown < p.everySeconds && done != p.plan.sweeps) return;
    char text[256];
    text[0] = '\r';
    std::size_t at = appendRunPlace(text, 1, done, p.plan.sweeps, p.repetition);
    at = appendLeft(text, at, secondsLeft(p, done, now));
    // Leaves out the carriage return, which takes no column, and is taken before the padding, so
    // the next line covers only visible text.
    const std::size_t length = at - 1;
    // Spaces over what a longer line before left.
    while (at - 1 < p.shownLength && at < sizeof text) text[at++] = ' ';
    writeError(text, at);
    p.lastShown = now;
    p.shownLength = length;
    noteTerminalLine(length);
}

void endRepetitionProgress(SweepProgress& p, double seconds) {
    p.sweepsBefore += p.plan.sweeps;
    // A warm-up's sweeps count towards the pace, but its seconds do not count towards minTime.
    if (!p.repetition.warmup) p.timedSeconds += seconds;
}

void clearSweepProgress(SweepProgress& p) {
    if (p.shownLength == 0) return;
    clearTerminalLine();
    p.shownLength = 0;
}
