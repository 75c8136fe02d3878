/*
 * Ends the process after finishing the report channel if it was opened; the atomic exchange admits
 * only the first caller.
 */
#include <atomic>

#include "relaxbench/console/report_line.h"
#include "relaxbench/bench/driver.h"

namespace {
std::atomic<bool> exitHandlersRan{false};
}

void runExitHandlers() {
    if (exitHandlersRan.exchange(true)) return;
    if (reportChannel.opened) finishReportChannel();
}

void endRun(std::uint32_t status) {
    runExitHandlers();
    platform::exitProcess(status);
}
