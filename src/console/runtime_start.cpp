/*
 * Prepares the process once: the flag is set after the last step, so any call after a completed
 * one returns at once.
 */
#include "platform/platform.h"
#include "runtime_env.h"

namespace {
bool initialised = false;
}

void initialiseRuntime() {
    if (initialised) return;
    runtimeSettings();
    platform::prepareStandardOutput();
    platform::prepareStackWalk();
    platform::handleConsoleEvents(onConsoleEvent);
    platform::handleProcessorFaults(reportProcessorFault);
    platform::clearFloatingPointFlags();
    platform::maskFloatingPointExceptions();
    initialised = true;
}
