// The process entry: start-up in its fixed order, then the benchmark.
#include "relaxbench/bench/driver.h"
#include "relaxbench/console/runtime_env.h"

int main() {
    platform::initialiseFloatingPoint();
    recordStopwatchWallClockBase();
    initialiseRuntime();
    createStopwatchLock();
    checkDivider();
    runBenchmark();
}
