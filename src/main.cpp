// The process entry: start-up in its fixed order, then the benchmark.
#include "bench/driver.h"

int main() {
    recordStopwatchWallClockBase();
    createStopwatchLock();
    runBenchmark();
}
