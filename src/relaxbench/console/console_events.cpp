/*
 * Turns a console event into the end of the run: the event is looked up in the table, its name
 * goes into a diagnostic, and its number becomes the exit status.
 */
#include "relaxbench/bench/driver.h"
#include "relaxbench/console/runtime_env.h"

namespace {

constexpr conditionCode programAborting = 0x800000C8;

struct HandledEvent {
    platform::ConsoleEvent event;
    const char* name;
    std::uint32_t status;  // the event's number
};

constexpr HandledEvent handledEvents[] = {
    {platform::ConsoleEvent::interrupt, "control-C", 0},
    {platform::ConsoleEvent::breakKey, "control-BREAK", 1},
    {platform::ConsoleEvent::windowClosed, "window-CLOSE", 2},
};

}  // namespace

bool onConsoleEvent(platform::ConsoleEvent event) {
    for (const HandledEvent& handled : handledEvents) {
        if (handled.event != event) continue;
        issueDiagnostic(programAborting, {DiagnosticArgument::of(handled.name)});
        // This does not return, so false is reached only for events outside the table.
        endRun(handled.status);
    }
    return false;
}
