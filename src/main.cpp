// The process entry: start-up in its fixed order, then the benchmark.
#include "bench/driver.h"
#include "console/runtime_env.h"

int main() {
    platform::initialiseFloatingPoint();
    recordStopwatchWallClockBase();
    initialiseRuntime();
    createStopwatchLock();
    checkDivider();
    runBenchmark();
}
