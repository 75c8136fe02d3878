#include "platform/platform.h"
#include "relaxbench/console/runtime_env.h"

namespace {

RuntimeSettings settings;
bool settingsRead = false;

}  // namespace

// Start-up reads them before any handler exists, so a handler never reaches
// the environment (or the dynamic linker behind it).
const RuntimeSettings& runtimeSettings() {
    if (!settingsRead) {
        settings.runFlawedDivider = envFlagSet("QRV_RUN_FLAWED_PENTIUM");
        settings.disableStackTrace = envFlagSet("QRV_DISABLE_STACK_TRACE");
        settings.disableDiagnosticDisplay = envFlagSet("QRV_DISABLE_DIAGNOSTIC_DISPLAY");
        settings.ignoreExceptions = envFlagSet("QRV_IGNORE_EXCEPTIONS");
        settings.diagnosticLogFile = platform::environmentValue("QRV_DIAGNOSTIC_LOG_FILE");
        settings.errorStreamFile = platform::environmentValue("QRVT0");
        settingsRead = true;
    }
    return settings;
}
