// The platform layer on Windows: console control events. The system calls
// the handler on a thread of its own, which the computation never waits
// for; the handler and everything it calls use static storage only.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform.h"
#include "platform_windows_console.h"

namespace platform {
namespace {

struct ControlEvent {
    DWORD type;
    ConsoleEvent event;
};

constexpr ControlEvent controlEvents[] = {
    {CTRL_C_EVENT, ConsoleEvent::interrupt},         {CTRL_BREAK_EVENT, ConsoleEvent::breakKey},
    {CTRL_CLOSE_EVENT, ConsoleEvent::windowClosed},  {CTRL_LOGOFF_EVENT, ConsoleEvent::logOff},
    {CTRL_SHUTDOWN_EVENT, ConsoleEvent::shutDown},
};

// The system starts an event's thread a moment after the console read that
// the event ended has returned; this long is surely enough for it to come.
constexpr DWORD eventArrivalMs = 500;

ConsoleEventHandler consoleEventHandler;

// Set once an event has come: the process ends then, by the handler or by
// the system's default handling.
HANDLE eventDelivered;

// The thread that carries out the end under way; 0 while there is none.
volatile LONG endingThread;

// Alertable, so that a call queued to a thread that waits here runs: that
// is how a test sees it wait.
[[noreturn]] void waitForTheEnd() {
    for (;;) SleepEx(INFINITE, TRUE);
}

// FALSE passes the event on to the next handler, in the end the system's
// default one.
BOOL WINAPI onControlEvent(DWORD type) {
    for (const ControlEvent& c : controlEvents) {
        if (c.type != type) continue;
        SetEvent(eventDelivered);
        holdOffInterruptions();
        return consoleEventHandler(c.event) ? TRUE : FALSE;
    }
    return FALSE;
}

}  // namespace

// A process started in a new process group ignores control-C until it says
// otherwise; every event is to reach the handler.
void handleConsoleEvents(ConsoleEventHandler handler) {
    consoleEventHandler = handler;
    eventDelivered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(onControlEvent, TRUE);
}

// The first thread to get here carries out the end; any other waits here
// for it, so that the end it would start never begins. (Were they let on,
// the one that lost here could win the diagnostic and take it for its own.)
void holdOffInterruptions() {
    const LONG self = LONG(GetCurrentThreadId());
    const LONG first = InterlockedCompareExchange(&endingThread, self, 0);
    if (first != 0 && first != self) waitForTheEnd();
}

// The ending thread gets here after a fault inside its own diagnostic, and
// before each of its writes; any other thread waits once an end is under
// way. ExitProcess ends a waiting thread too.
void awaitEndUnderWay() {
    const DWORD ending = DWORD(endingThread);
    if (ending == 0 || ending == GetCurrentThreadId()) return;
    waitForTheEnd();
}

long settleConsoleRead(long outcome) {
    if (outcome > 0) return outcome;
    if (WaitForSingleObject(eventDelivered, eventArrivalMs) == WAIT_OBJECT_0) waitForTheEnd();
    return outcome;
}

namespace {

StopRequestHandler stopRequestHandler;

BOOL WINAPI onStopEvent(DWORD type) {
    stopRequestHandler(type == CTRL_C_EVENT ? StopRequest::interrupt : StopRequest::terminate);
    return FALSE;
}

}  // namespace

void waitInHandler(double seconds) { Sleep(DWORD(seconds * 1000.0)); }

void handleStopRequests(StopRequestHandler handler) {
    stopRequestHandler = handler;
    SetConsoleCtrlHandler(onStopEvent, TRUE);
}

}  // namespace platform
