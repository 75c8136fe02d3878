#include "mpi/sweep/sweep_progress.h"

#include <cstdio>

#include "platform/platform.h"

namespace {

void writeError(const char* text, int length) {
    int errorNumber = 0;
    if (length > 0) platform::writeAll(platform::Stream::error, text, std::size_t(length), errorNumber);
}

}  // namespace

SweepProgress startSweepProgress(bool enabled, std::int32_t total, double now) {
    return {enabled, total, now, -1.0};
}

void showSweepProgress(SweepProgress& p, std::int32_t done, double now) {
    if (!p.enabled || now - p.start < progressAfterSeconds) return;
    if (p.lastShown >= 0.0 && now - p.lastShown < progressEverySeconds && done != p.total) return;
    char text[64];
    writeError(text, std::snprintf(text, sizeof text, "\rsweep %d of %d", done, p.total));
    p.lastShown = now;
}

void endSweepProgress(const SweepProgress& p) {
    if (p.lastShown < 0.0) return;
    char text[64];
    writeError(text, std::snprintf(text, sizeof text, "\r%32s\r", ""));
}
