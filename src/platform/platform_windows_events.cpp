// The platform layer on Windows: console control events. The system calls
// the handler on a thread of its own, which the computation never waits
// for; the handler and everything it calls use static storage only.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform.h"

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

ConsoleEventHandler consoleEventHandler;

// The thread that carries out the end under way; 0 while there is none.
volatile LONG endingThread;

// FALSE passes the event on to the next handler, in the end the system's
// default one.
BOOL WINAPI onControlEvent(DWORD type) {
    for (const ControlEvent& c : controlEvents)
        if (c.type == type) return consoleEventHandler(c.event) ? TRUE : FALSE;
    return FALSE;
}

}  // namespace

// A process started in a new process group ignores control-C until it says
// otherwise; every event is to reach the handler.
void handleConsoleEvents(ConsoleEventHandler handler) {
    consoleEventHandler = handler;
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(onControlEvent, TRUE);
}

void holdOffInterruptions() { InterlockedCompareExchange(&endingThread, LONG(GetCurrentThreadId()), 0); }

// Every console event comes on a thread of its own, so a later one waits
// here while the first finishes; ExitProcess ends the waiting thread too.
void awaitEndUnderWay() {
    if (DWORD(endingThread) == GetCurrentThreadId()) return;
    for (;;) Sleep(INFINITE);
}

}  // namespace platform
