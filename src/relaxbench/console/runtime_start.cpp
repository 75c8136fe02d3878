/*
 * Prepares the process once, with settings, output and stack walking ready before the handlers
 * that may need them are installed.
 */
#include "platform/platform.h"
#include "relaxbench/console/runtime_env.h"

namespace {
bool initialised = false;
}

void initialiseRuntime() {
    if (initialised) return;
    runtimeSettings();  // read now, before any handler can need them
    platform::prepareStandardOutput();
    platform::prepareStackWalk();
    platform::handleConsoleEvents(onConsoleEvent);
    platform::handleProcessorFaults(reportProcessorFault);
    platform::clearFloatingPointFlags();
    platform::maskFloatingPointExceptions();
    // Set last, once every step has run.
    initialised = true;
}
